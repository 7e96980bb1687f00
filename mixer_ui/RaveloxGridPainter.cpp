#include "mixer_ui/RaveloxGridPainter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "content/ContentNames.h"
#include "fx/FxNetwork.h"
#include "mixer/QssAppRavelox.h"
#include "sound/QssContext.h"
#include "ui/QvGraphics.h"
#include "ui/QvGuiAdaptor.h"

namespace {

// Resource ids of the skin's pictures that the grid draws.
enum SkinPicture : int {
    kPictureMute = 6,
    kPictureSolo = 7,
    kPictureSkip = 8,
    kPictureSilent = 9,
    kPictureRuleLoop = 10,
    kPictureRuleSequence = 11,
    kPictureRuleOneShot = 12,
    kPictureRuleTap = 13,
    kPictureGenerative = 16,
    kPictureRepeat = 17,
    kPictureBlank = 18,
    kPicturePanelTop = 24,
    kPictureMenu = 26,
    kPictureVisualSettings = 27,
    kPictureSplash = 30,
};

constexpr float kDisabledOpacity = 0.4f;

bool isNumber(const std::string& t) {
    if (t.empty()) return false;
    for (char c : t)
        if (c < '0' || c > '9') return false;
    return true;
}

RaveloxCellRect offset(const RaveloxCellRect& cell, const SkinRect& r) { return {cell.x + r.x, cell.y + r.y, r.w, r.h}; }

QvRect qvRect(const RaveloxCellRect& r) { return QvRect{r.x, r.y, r.w, r.h}; }

RaveloxCellRect rectOf(const SkinRect& r) { return {r.x, r.y, r.w, r.h}; }

// The track rules' picture: 9 a tap track, 1 a sequence, 2 one shot, anything else a loop.
int rulePicture(int rule) {
    switch (rule) {
        case QssAppRavelox::kTapTrackRule: return kPictureRuleTap;
        case 1: return kPictureRuleSequence;
        case 2: return kPictureRuleOneShot;
        default: return kPictureRuleLoop;
    }
}

}  // namespace

RaveloxGridPainter::~RaveloxGridPainter() { releaseAll(); }

void RaveloxGridPainter::releaseAll() {
    for (auto& [text, s] : styles)
        if (s.picture) s.picture->release();
    styles.clear();
    for (auto& [size, f] : fonts)
        if (f) f->release();
    fonts.clear();
}

void RaveloxGridPainter::useSkin(const RaveloxSkin* s) {
    if (s == skin) return;
    releaseAll();
    skin = s;
}

QvFont* RaveloxGridPainter::font(int size) {
    auto it = fonts.find(size);
    if (it != fonts.end()) return it->second;
    QvFont* f = getCachedFont(adaptor, size);
    fonts.emplace(size, f);
    return f;
}

const RaveloxGridPainter::Style& RaveloxGridPainter::style(const char* styleText) {
    const std::string_view key(styleText ? styleText : "");
    auto it = styles.find(key);
    if (it != styles.end()) return it->second;
    Style s;
    s.text = RaveloxStyle::parse(styleText);
    if (adaptor && !s.text.picture.empty()) s.picture = adaptor->getCachedImage(s.text.picture.c_str());
    return styles.emplace(std::string(key), s).first->second;
}

RaveloxCellRect RaveloxGridPainter::cellRect(const mm_cellinfo& cell) {
    return {cell.left, cell.top, cell.width, cell.height};
}

void RaveloxGridPainter::drawInset(QvGraphicsContext* g, const QvImage* image, double inset,
                                   const RaveloxCellRect& box, float opacity) {
    if (!image) return;
    if (!(inset >= 0.0) || inset >= 0.8) inset = 0.0;
    const int dx = static_cast<int>(box.w * inset), dy = static_cast<int>(box.h * inset);
    g->drawImageKeepAspect(image, QvRect{box.x + dx, box.y + dy, box.w - 2 * dx, box.h - 2 * dy}, opacity);
}

void RaveloxGridPainter::drawSlot(QvGraphicsContext* g, int id, const RaveloxCellRect& box, float opacity) {
    if (!skin) return;
    const QvImage* image = skin->imageSlot(id).image;
    if (image) drawInset(g, image, image->getInset(), box, opacity);
}

std::string RaveloxGridPainter::buttonKey(QssAppRavelox& app, int column, int, int kind) {
    switch (kind) {
        case kCellVolumePanToggle: return app.volumeCellsShowPan ? "pan" : "volume";
        case kCellMuteSoloMode: return app.msmt == 2 ? "solo" : "mute";
        case kCellPlayStop: return app.isPlaying() ? "stop" : "play";
        case kCellRecordMix: return app.mixRecordQueue() ? "rec-on" : "rec-off";
        case kCellMixSettings: return "mixsettings";
        case kCellRecordMic: return "mic";
        case kCellEqualiser: return "eq";
        case kCellVideo: return "video";
        case kCellStoreRecall: return app.msss == 1 ? "storerecall-on" : "storerecall-off";
        case kCellClear: return "clear-off";
        case kCellTools: return "tools-off";
        case kCellColumnLock: {
            const AudioGrid* grid = app.getGrid();
            const int lock = grid ? column - grid->firstTrackColumn : -1;
            if (lock < 0 || lock > 3) return "";
            return "lock" + std::to_string(lock + 1) + (app.globalLockColumn == lock ? "-on" : "-off");
        }
        default: return "";
    }
}

void RaveloxGridPainter::drawStyleText(QvGraphicsContext* g, QssAppRavelox& app, const RaveloxStyle& s,
                                       const RaveloxCellRect& box, float opacity) {
    if (s.text.empty()) return;
    const char* text = isNumber(s.text) ? app.appText(atoi(s.text.c_str())) : s.text.c_str();
    // A style's font size is in design pixels, as the skin's own sizes were before it was scaled.
    const int size = s.fontSize > 0 ? static_cast<int>(s.fontSize * skin->scaleY) : skin->ui.fontcell;
    g->drawTextInBox(font(size), qvRect(box), text, -1, QV_ALIGN_CENTRE_X | QV_ALIGN_CENTRE_Y,
                     colourWithOpacity(s.hasColour ? s.colour : 0xFFFFFF, opacity));
}

void RaveloxGridPainter::paintGrid(QvGraphicsContext* g, QssAppRavelox& app, int width, int height) {
    useSkin(app.getSkin());
    if (!skin) {
        g->fillRect(0, 0, 0x000000, width, height);
        return;
    }
    if (const QvImage* blank = skin->imageSlot(kPictureBlank).image)
        g->drawImageIfAny(blank, 0, 0, width, height, 1.0f);
    else
        g->fillRect(0, 0, 0x000000, width, height);
    const std::vector<int>& lines = skin->cellLines;
    for (size_t i = 0; i + 4 < lines.size(); i += 5)
        g->drawLine(lines[i], lines[i + 1], lines[i + 4], lines[i + 2], lines[i + 3], 1);
    paintTopBar(g, app);
    AudioGrid* grid = app.getGrid();
    for (int row = 0; row < grid->rows; ++row) {
        for (int column = 0; column < grid->visibleColumns; ++column) {
            mm_cellinfo* cell = app.cellAt(column, row);
            if (cell && cell->kind != kCellNone) paintCell(g, app, column, row, *cell);
        }
    }
}

void RaveloxGridPainter::paintTopBar(QvGraphicsContext* g, QssAppRavelox& app) {
    for (int i = 0; i < skin->hotAreaCount; ++i) {
        const RaveloxHotArea& a = skin->hotAreas[i];
        drawSlot(g, kPicturePanelTop, {a.x, a.y, a.w, a.h});
    }
    drawSlot(g, kPictureMenu, rectOf(skin->draw.menuButton));
    drawSlot(g, kPictureVisualSettings, rectOf(skin->draw.visSetButton));
    char text[48];
    std::snprintf(text, sizeof text, "%d  %s", app.tempo.bpm, app.rootName.c_str());
    g->drawText(font(skin->ui.fonttempo), skin->draw.rtx, skin->draw.rty, text, skin->colours.tempotextc);
}

void RaveloxGridPainter::paintCell(QvGraphicsContext* g, QssAppRavelox& app, int column, int row, mm_cellinfo& cell) {
    const std::string key = buttonKey(app, column, row, cell.kind);
    if (!key.empty()) {
        auto it = skin->cellButtonStyles.find(key);
        if (it != skin->cellButtonStyles.end()) {
            const Style& s = style(it->second.c_str());
            drawInset(g, s.picture, s.text.hasInset ? s.text.inset : 0.0, cellRect(cell));
        }
        return;
    }
    switch (cell.kind) {
        case kCellContent: paintContentCell(g, app, column, row, cell); break;
        case kCellGlobalFx:
        case kCellTrackFx: paintFxCell(g, app, column, row, cell); break;
        case kCellTrackVolume:
        case kCellTrackMuteSolo:
        case kCellTrackRules: paintTrackCell(g, app, row, cell); break;
        default: break;
    }
}

void RaveloxGridPainter::paintContentCell(QvGraphicsContext* g, QssAppRavelox& app, int column, int row,
                                          mm_cellinfo& cell) {
    const RaveloxCellRect box = cellRect(cell);
    const int track = app.trackOfRow(row);
    if (track >= 0) g->fillRect(box.x, box.y, skin->trackColour(track), box.w, box.h);
    const CellVariableData& data = cell.data;
    const char* path = data.contentPath.c_str();
    if (*path) {
        const char* slash = strrchr(path, '/');
        int bytes = 0, characters = 0;
        if (const char* name = contentDisplayName(slash ? slash + 1 : path, &bytes, &characters, 1))
            g->drawTextInBox(font(skin->ui.fontcell), QvRect{box.x + 4, box.y + 2, box.w - 8, box.h - 4}, name,
                             characters, QV_ALIGN_CENTRE_Y, skin->contentTextColour(path, contentExtension(path)));
    }
    const int border = skin->ui.boxborderwidth;
    if (data.missing) g->drawRect(box.x, box.y, skin->kitMissingColour, box.w, box.h, border);
    const AudioGrid* grid = app.getGrid();
    if (track >= 0 && app.trackLocked[static_cast<size_t>(track)] == column - grid->firstTrackColumn)
        g->drawRect(box.x + border, box.y + border, skin->kitLockedColour, box.w - 2 * border, box.h - 2 * border,
                    border);
    if (data.skipState == 1) drawSlot(g, kPictureSkip, box);
    if (data.skipState == 2) drawSlot(g, kPictureSilent, box);
    if (data.generativeLength > 0) drawCounter(g, kPictureGenerative, offset(box, skin->draw.gen), data.generativeLength);
    if (data.repeatCount > 1) drawCounter(g, kPictureRepeat, offset(box, skin->draw.repeat), data.repeatCount);
}

void RaveloxGridPainter::drawCounter(QvGraphicsContext* g, int picture, const RaveloxCellRect& icon, int value) {
    drawSlot(g, picture, icon);
    char number[12];
    std::snprintf(number, sizeof number, "%d", value);
    g->drawTextInBox(font(icon.h), QvRect{icon.x - 2 * icon.w, icon.y, 2 * icon.w - 2, icon.h}, number, -1,
                     QV_ALIGN_RIGHT | QV_ALIGN_CENTRE_Y, skin->colours.filecelltextc);
}

void RaveloxGridPainter::paintFxCell(QvGraphicsContext* g, QssAppRavelox& app, int column, int row,
                                     mm_cellinfo& cell) {
    const RaveloxCellRect box = cellRect(cell);
    const int slot = app.fxSlotOfCell(column, row, cell.kind);
    const bool disabled = slot >= 0 && static_cast<size_t>(slot) < app.fxDisabled.size() &&
                          app.fxDisabled[static_cast<size_t>(slot)] == 1;
    const float opacity = disabled ? kDisabledOpacity : 1.0f;
    const bool global = cell.kind == kCellGlobalFx;
    g->fillRect(box.x, box.y, colourWithOpacity(global ? skin->colours.mainfxfillc : skin->colours.trackfxfillc, opacity),
                box.w, box.h);
    QvString text;
    bool empty = false;
    skin->fxCellStyle(fxLabelText(app, column, row, cell).c_str(), text, &empty);
    const Style& s = style(text.c_str());
    drawInset(g, s.picture, s.text.hasInset ? s.text.inset : 0.0, box, opacity);
    RaveloxStyle words = s.text;
    if (!words.hasColour) {
        words.hasColour = true;
        words.colour = global ? skin->colours.mainfxtextc : skin->colours.trackfxtextc;
    }
    drawStyleText(g, app, words, box, opacity);
}

std::string RaveloxGridPainter::fxLabelText(QssAppRavelox& app, int column, int row, const mm_cellinfo& cell) {
    const char* own = cell.data.contentPath.c_str();
    const QssFxM* network = *own && *own != '<' ? app.slotNetwork(app.fxSlotOfCell(column, row, cell.kind)) : nullptr;
    if (!network) return own;
    std::string units = "<fxm>";
    for (int n = 1; n < network->nodeCount(); ++n)
        if (const QssFxMNode* node = network->node(n); node && node->classPath)
            units += std::string("<unit t=\"") + node->classPath + "\"/>";
    return units + "</fxm>";
}

void RaveloxGridPainter::paintTrackCell(QvGraphicsContext* g, QssAppRavelox& app, int row, mm_cellinfo& cell) {
    const int track = app.trackOfRow(row);
    if (track < 0) return;
    const size_t t = static_cast<size_t>(track);
    const RaveloxCellRect box = cellRect(cell);
    switch (cell.kind) {
        case kCellTrackVolume: {
            const RaveloxVolCell& v = skin->volCell;
            const int w = v.w > 0 ? v.w : box.w, h = v.volpixheight > 0 ? v.volpixheight : box.h;
            const int x = box.x + v.x, y = box.y + v.y;
            g->fillRect(x, y, skin->colours.volbarfillc, w * app.trackVolume[t] / 127, h);
            g->drawRect(x, y, skin->colours.volbarfillc, w, h, 1);
            const int pan = x + (w - 2) * app.trackPan[t] / 127;
            g->fillRect(pan, y, skin->colours.panbarfillc, 2, h);
            break;
        }
        case kCellTrackMuteSolo:
            if (app.trackMuteSolo[t] == 3) drawSlot(g, kPictureMute, box);
            if (app.trackMuteSolo[t] == 2) drawSlot(g, kPictureSolo, box);
            break;
        case kCellTrackRules:
            drawSlot(g, rulePicture(app.trackRule[t]), box);
            break;
        default:
            break;
    }
}

void RaveloxGridPainter::paintSplash(QvGraphicsContext* g, QssAppRavelox& app, const char* pakPath) {
    useSkin(app.getSkin());
    if (!skin) return;
    const RaveloxCellRect box = rectOf(skin->ksplash.box);
    g->fillRect(box.x, box.y, skin->ksplash.c, box.w, box.h);
    const int title = skin->ui.fonttitle;
    drawInset(g, skin->imageSlot(kPictureSplash).image, 0.1, {box.x, box.y, box.w, box.h - 2 * title});
    for (const RaveloxPak& pak : app.getPaks()) {
        if (pakPath && pak.path.compareNoCase(pakPath) == 0) {
            g->drawTextInBox(font(title), QvRect{box.x, box.y + box.h - 2 * title, box.w, 2 * title},
                             pak.displayName.c_str(), -1, QV_ALIGN_CENTRE_X | QV_ALIGN_CENTRE_Y,
                             skin->colours.titletextc);
            break;
        }
    }
}

void RaveloxGridPainter::paintLive(QvGraphicsContext* g, QssAppRavelox& app, const RaveloxCellRect* selectedBox) {
    if (!skin) return;
    const AudioGrid* grid = app.getGrid();
    // The server tells which cell each track plays (the audio thread moves it on, under the lock); the bar
    // marks it.
    if (const IRaveloxMixerServer* server = app.getMixerServer(); server && app.isPlaying()) {
        const RaveloxDraw& d = skin->draw;
        for (int t = 0; t < grid->trackCount; ++t) {
            int c = -1;
            {
                SoundLock hold(app.getSoundContext());
                c = server->playingCell(t);
            }
            if (c < 0) continue;
            const int column = grid->firstTrackColumn + c, row = grid->firstTrackRow + t;
            // A track resting in an empty (or missing) cell shows no bar.
            const mm_cellinfo* cell = app.cellAt(column, row);
            if (!cell || cell->data.contentPath.isEmpty() || cell->data.missing) continue;
            const RaveloxCellRect bar = offset(cellRect(*cell), d.bar);
            const bool locked = static_cast<size_t>(t) < app.trackLocked.size() &&
                                app.trackLocked[static_cast<size_t>(t)] == c;
            // A loop held on its track, a composition without an end, or any other cell.
            const char* path = cell->data.contentPath.c_str();
            bool isContent = false;
            int count = 0;
            const bool endless = cell->data.generativeLength == 0 &&
                                 contentFlagsFromName(nullptr, path, contentExtension(path), &isContent, &count) >= 5;
            const QvColour colour = locked ? d.barcLoop : endless ? d.barcInf : d.barcGeneral;
            g->fillRect(bar.x, bar.y, colour, bar.w, bar.h);
        }
    }
    if (selectedBox) {
        // Four bars rather than a frame: a frame goes through a rectangle list of the toolkit, which allocates.
        const RaveloxCellRect& b = *selectedBox;
        const int t = std::min(skin->ui.boxborderwidth, std::min(b.w, b.h) / 2);
        const QvColour c = skin->ui.focuscol;
        g->fillRect(b.x, b.y, c, b.w, t);
        g->fillRect(b.x, b.y + b.h - t, c, b.w, t);
        g->fillRect(b.x, b.y + t, c, t, b.h - 2 * t);
        g->fillRect(b.x + b.w - t, b.y + t, c, t, b.h - 2 * t);
    }
}
