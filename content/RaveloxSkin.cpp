#include "content/RaveloxSkin.h"

#include <tinyxml.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/QvAttributes.h"
#include "base/QvContext.h"
#include "base/QvFileSystem.h"
#include "content/ContentNames.h"
#include "ui/QvGuiAdaptor.h"
#include "ui/QvWidget.h"
#include "ui/QvXml.h"
#include "ui/StringResource.h"

namespace {

// Values derived from the skin file's numbers are worked in 64 bits and held to the range of an int, since the
// file may hold any int.
int clampToInt(int64_t v) {
    return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// last - first + extra.
int spanOf(int first, int last, int extra) {
    return clampToInt(static_cast<int64_t>(last) - first + extra);
}

// One element of skin.xml, found by its whole name, with readers that note the attributes it lacks.
class SkinElement {
public:
    SkinElement(const char* text, int length, const char* elementName, std::vector<std::string>* absentList)
        : name(elementName), absent(absentList) {
        start = SkinBase::findElement(text, length, elementName, &span);
    }
    bool present() const { return start != nullptr; }

    int num(const char* attribute, int def) {
        QvString v;
        return text(attribute, v) ? parseIntOrHex(v.c_str()) : def;
    }
    uint32_t colour(const char* attribute, uint32_t def) {
        return static_cast<uint32_t>(num(attribute, static_cast<int>(def)));
    }
    // The raw value, empty when absent.
    std::string value(const char* attribute) {
        QvString v;
        text(attribute, v);
        return std::string(v.c_str(), static_cast<size_t>(v.length()));
    }
    bool text(const char* attribute, QvString& out) {
        const bool found = getAttributeString(start, span, attribute, out, nullptr);
        if (!found && absent) absent->push_back(std::string(name) + "/" + attribute);
        return found;
    }
    void rect(const char* prefix, SkinRect& r) {
        static const char* const suffix[] = {"x", "y", "w", "h"};
        int* fields[] = {&r.x, &r.y, &r.w, &r.h};
        for (int i = 0; i < 4; ++i) *fields[i] = num((std::string(prefix) + suffix[i]).c_str(), 0);
    }
    // Decimal pairs "a,b:c,d" into values (at most capacity values); the pairs read.
    int pairs(const char* attribute, int* values, int capacity) {
        QvString present;
        if (!text(attribute, present)) return 0;
        int count = 0;
        getAttributePairs(start, span, attribute, values, capacity, &count);
        return count;
    }
    // Groups of perGroup numbers (hexadecimal allowed); a short group is left out.
    void groups(const char* attribute, std::vector<int>& out, int perGroup) {
        std::vector<int> read;
        std::string pattern = std::string(attribute) + "=\"";
        appendAttributeIntGroups(start, span, pattern.c_str(), read, perGroup);
        read.resize(read.size() - read.size() % static_cast<size_t>(perGroup));
        out.insert(out.end(), read.begin(), read.end());
    }

private:
    const char* name;
    std::vector<std::string>* absent;
    const char* start = nullptr;
    int span = 0;
};

// A decimal number at p (blanks and a sign allowed), saturated to int; p moves past it. False without digits.
bool readNumber(const char*& p, int* out) {
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') ++p;
    bool negative = false;
    if (*p == '-' || *p == '+') negative = *p++ == '-';
    if (*p < '0' || *p > '9') return false;
    long long v = 0;
    while (*p >= '0' && *p <= '9') {
        if (v < 0x7FFFFFFFLL) v = v * 10 + (*p - '0');
        ++p;
    }
    if (v > 0x7FFFFFFFLL) v = 0x7FFFFFFFLL;
    *out = static_cast<int>(negative ? -v : v);
    return true;
}

// "a" or "a-b" ending at end; false when it is neither or the range runs backwards.
bool readRange(const char* p, const char* end, int* first, int* last) {
    std::string field(p, static_cast<size_t>(end - p));
    const char* q = field.c_str();
    if (!readNumber(q, first)) return false;
    while (*q == ' ') ++q;
    *last = *first;
    if (*q == '-') {
        ++q;
        if (!readNumber(q, last)) return false;
    }
    return *last >= *first;
}

// The cell list: "columns,rows,code" entries split by ':'; each of columns and rows is n or first-last.
template <typename Apply>
void readCellList(const std::string& value, Apply apply) {
    const char* p = value.c_str();
    const char* end = p + value.size();
    while (p < end) {
        const char* colon = static_cast<const char*>(memchr(p, ':', static_cast<size_t>(end - p)));
        const char* entryEnd = colon ? colon : end;
        const char* c1 = static_cast<const char*>(memchr(p, ',', static_cast<size_t>(entryEnd - p)));
        const char* c2 = c1 ? static_cast<const char*>(memchr(c1 + 1, ',', static_cast<size_t>(entryEnd - c1 - 1)))
                            : nullptr;
        if (!c2) return;
        int col0, col1, row0, row1;
        if (!readRange(p, c1, &col0, &col1) || !readRange(c1 + 1, c2, &row0, &row1)) return;
        std::string codeText(c2 + 1, static_cast<size_t>(entryEnd - c2 - 1));
        apply(col0, col1, row0, row1, qvAtol(codeText.c_str()));
        if (!colon) return;
        p = colon + 1;
    }
}

int scaled(int v, float factor) {
    float r = static_cast<float>(v) * factor;
    if (r != r) return 0;
    if (r >= 2147483520.0f) return INT32_MAX;
    if (r <= -2147483520.0f) return INT32_MIN;
    return static_cast<int>(r);
}

const RaveloxResource kResources[] = {
    {23, "screens", "rvx_panel_bottom.png"},
    {24, "screens", "rvx_panel_top.png"},
    {18, "mixerblank", "rvx_blank.png"},
    {0, "generic", "backgrounds/rvx_load.png"},
    {19, "screens", "rvx_close.png"},
    {20, "overlays", "rvx_alert.png"},
    {2, "moteicon", "mxr_mote_1.png"},
    {3, "moteicon", "mxr_mote_2.png"},
    {4, "moteicon", "mxr_mote_3.png"},
    {5, "moteicon", "mxr_mote_4.png"},
    {6, "trackmute", "mxr_flag_mute_on.png"},
    {7, "tracksolo", "mxr_flag_solo_on.png"},
    {8, "skipcell", "mxr_skip.png"},
    {9, "silentcell", "mxr_silent.png"},
    {10, "trackrule-loop", "mxr_flag_spot_default.png"},
    {11, "trackrule-sequence", "mxr_flag_sequence.png"},
    {12, "trackrule-oneshot", "mxr_flag_spot_oneshot.png"},
    {13, "trackrule-tap", "mxr_flag_tap.png"},
    {15, "colour-infinitecellindicator", "mxr_cell_infinite.png"},
    {16, "genicon", "mxr_cell_genbars.png"},
    {17, "repeaticon", "mxr_cell_repeats.png"},
    {22, "generic", "icons/custom/previewListIcon.png"},
    {26, "generic", "icons/custom/menu.png"},
    {27, "generic", "icons/custom/vis-settings.png"},
    {28, "ravelox-wordmark", "qv-ravelox-wordmark-tm.png"},
    {30, "splash", "icon.png"},
};
constexpr int kResourceRows = static_cast<int>(sizeof(kResources) / sizeof(kResources[0]));

// Pictures whose style the overlay map may give.
bool isOverlayResource(int id) {
    return (id >= 2 && id <= 13) || id == 16 || id == 17 || id == 18 || id == 28;
}

bool hasPngExtension(const char* name) {
    const char* dot = strrchr(name, '.');
    return dot && strcasecmp(dot, ".png") == 0;
}

}  // namespace

// ---------------------------------------------------------------- fonts

MyFont::~MyFont() {
    if (font) font->release();
}

void MyFont::reset(QvFont* f) {
    if (font == f) return;
    if (font) font->release();
    font = f;
}

QvFont* getCachedFont(QvGuiAdaptor* adaptor, int size) {
    return adaptor ? adaptor->getFont(size, true) : nullptr;
}

QvFont* getCachedFont(QvWidget* widget, int size) {
    return getCachedFont(widget ? widget->getGuiAdaptor() : nullptr, size);
}

// ---------------------------------------------------------------- the style maps' keys

const char* const RaveloxSkin::kFxCellKeys[][2] = {
    {"amplifier", "amp"},      {"c/envelope", "envelope"}, {"c/lfo", "lfo"},
    {"chorus", "chorus"},      {"compressor", "compressor"}, {"delay", "delay"},
    {"distortion", "distortion"}, {"equaliser", "equaliser"}, {"fastreverb", "reverbfast"},
    {"filter", "filter"},      {"overdrive", "overdrive"}, {"reverb", "reverb"},
    {"tg/dsynth", "dsynth"},   {"tg/osc", "oscillator"},   {"tg/particle", "particle"},
    {"tg", "wavetable"},       {"c/amplifier", "amp"},     {"j/c", "junction"},
    {"c/random", "random"},    {"j", "junction"},          {"empty", "empty"},
    {nullptr, nullptr},
};

const char* const RaveloxSkin::kCellButtonKeys[] = {
    "volume", "pan", "solo", "mute", "play", "stop", "rec-on", "rec-off", "mixsettings", "mic", "eq", "video",
    "storerecall-on", "storerecall-off", "lock1-on", "lock1-off", "lock2-on", "lock2-off", "lock3-on", "lock3-off",
    "lock4-on", "lock4-off", "clear-on", "clear-off", "tools-on", "tools-off", nullptr,
};

const char* const RaveloxSkin::kOverlayKeys[] = {
    "trackrule-oneshot", "trackrule-sequence", "trackrule-loop", "trackrule-tap", "trackmute", "tracksolo",
    "moteicon", "genicon", "repeaticon", "silentcell", "skipcell", "ravelox-wordmark", "mixerblank", nullptr,
};

const char* const RaveloxSkin::kOmbrileCellKeys[] = {
    "ombrile_voice", "ombrile_voice_rhythmic", "ombrile_voice_ambient", "ombrile_voice_follows",
    "ombrile_voice_repeatbar", "ombrile_voice_fixedpattern", "ombrile_voice_listening", "ombrile_midi",
    "ombrile_synth", "ombrile_trackfx", "ombrile_globalfx", "ombrile_sample_dls", "ombrile_sample_audio", nullptr,
};

// ---------------------------------------------------------------- life

RaveloxSkin::RaveloxSkin(QvContext* c, QvGuiAdaptor* a, const char* folder) : SkinBase(c, a, folder) {}

RaveloxSkin::~RaveloxSkin() {
    releaseImages();
    for (QvImage* image : preloaded) image->release();
    preloaded.clear();
    delete strings;
}

void RaveloxSkin::releaseImages() {
    for (RaveloxImageSlot& slot : slots) {
        if (slot.image) slot.image->release();
        slot = RaveloxImageSlot();
    }
}

uint32_t RaveloxSkin::trackColour(int track) const {
    return track >= 0 && track < kMaxTracks ? trackSpecs[track].colour : 0;
}

// ---------------------------------------------------------------- load

int RaveloxSkin::load(const char* skinPath, const char* skinClass, int flag) {
    int length = 0;
    char* text = readSkinXml(skinPath, &length, skinClass);
    if (qvIsErrorResult(text) || !text) return QV_ERROR;

    delete strings;
    QvString catalogue;
    catalogue.format("%s/messages", skinFolder.c_str());
    strings = new StringResource(catalogue.c_str(), context);
    if (strings->getStatus() < 0) {
        delete strings;
        strings = nullptr;
    }

    clearSingleUsePosition(kCellTools);
    clearSingleUsePosition(8);
    clearSingleUsePosition(9);
    listStyle = RaveloxListStyle();

    int r = parseSkin(text, length, flag);
    qvFree(text);
    if (r < 0) return r;

    listStyle.scrollBarHeight = 39;
    listStyle.fixedColours[0] = 0xFF0000;
    listStyle.fixedColours[1] = 0xFFFF00;
    listStyle.fixedColours[2] = 0xFF0000;
    listStyle.fixedColours[3] = 0x0000FF;
    listStyle.fixedValue = 0xFF000000;
    spare.reset();
    spare.kind = kCellBlank;
    spare.subKind = kCellBlank;
    spare.left = globalVolumeArea.x0;
    spare.right = globalVolumeArea.x1;
    spare.top = globalVolumeArea.y0;
    spare.bottom = globalVolumeArea.y1;
    spare.width = spanOf(spare.left, spare.right, 1);
    spare.height = spanOf(spare.top, spare.bottom, 1);

    preloadFolderImages();

    if (getDesignWidth() > 0 && getDesignHeight() > 0 &&
        (getDesignWidth() != getSurfaceWidth() || getDesignHeight() != getSurfaceHeight()))
        scaleToSurface();
    return QV_OK;
}

int RaveloxSkin::parseSkin(const char* text, int length, int) {
    if (!text || length <= 0) return QV_ERROR;
    absent.clear();
    int r = parseGridElements(text, length);
    if (r < 0) return r;
    parseStyleMaps(text, length);
    return QV_OK;
}

int RaveloxSkin::parseGridElements(const char* text, int length) {
    std::vector<std::string>* missing = &absent;

    SkinElement grid(text, length, "grid", missing);
    if (!grid.present()) return QV_ERROR;
    visibleColumns = grid.num("viscellsx", 0);
    rows = grid.num("cellsy", 0);
    // The bounds tables hold 20 columns and 20 rows; a grid without cells is no grid.
    if (visibleColumns < 1 || visibleColumns >= kMaxColumns || rows < 1 || rows > kMaxRows) return QV_ERROR;
    columns = visibleColumns + 1;
    serverColumns = columns;
    createCells(columns, rows);

    SkinElement cellList(text, length, "celllist", missing);
    if (!cellList.present()) return QV_ERROR;
    auto applyKinds = [this](bool sub) {
        return [this, sub](int c0, int c1, int r0, int r1, int code) {
            if (c1 < 0 || r1 < 0 || c0 >= columns || r0 >= rows) return;
            for (int r = r0 < 0 ? 0 : r0; r <= r1 && r < rows; ++r)
                for (int c = c0 < 0 ? 0 : c0; c <= c1 && c < columns; ++c)
                    sub ? setCellSubKind(c, r, code) : setCellKind(c, r, code);
        };
    };
    readCellList(cellList.value("value"), applyKinds(false));

    // Hot areas: up to five "x,y,w,h,k"; any fault leaves none.
    hotAreaCount = 0;
    {
        std::string magic = cellList.value("magic");
        RaveloxHotArea areas[kMaxHotAreas];
        int count = 0;
        bool ok = !magic.empty();
        const char* p = magic.c_str();
        const char* end = p + magic.size();
        while (ok && p < end) {
            if (count == kMaxHotAreas) {
                ok = false;
                break;
            }
            const char* colon = static_cast<const char*>(memchr(p, ':', static_cast<size_t>(end - p)));
            const char* entryEnd = colon ? colon : end;
            std::string entry(p, static_cast<size_t>(entryEnd - p));
            int fields[4] = {};
            const char* q = entry.c_str();
            for (int i = 0; i < 4 && ok; ++i) {
                fields[i] = qvAtol(q);
                const char* comma = strchr(q, ',');
                if (!comma) ok = false;
                else q = comma + 1;
            }
            if (!ok || !*q) {
                ok = false;
                break;
            }
            areas[count++] = {fields[0], fields[1], fields[2], fields[3], *q};
            if (!colon) break;
            p = colon + 1;
        }
        if (ok) {
            for (int i = 0; i < count; ++i) hotAreas[i] = areas[i];
            hotAreaCount = count;
        }
    }

    SkinElement advList(text, length, "celladvlist", nullptr);
    if (advList.present()) readCellList(advList.value("value"), applyKinds(true));

    SkinElement boundsX(text, length, "cellboundsx", missing);
    if (!boundsX.present()) return QV_ERROR;
    SkinElement boundsY(text, length, "cellboundsy", missing);
    if (!boundsY.present()) return QV_ERROR;
    {
        // One pair more than the tables hold tells a list that is too long.
        int values[2 * (kMaxColumns + 1)] = {};
        int n = boundsX.pairs("value", values, 2 * (kMaxColumns + 1));
        if (n > kMaxColumns) return QV_ERROR;
        memcpy(columnBounds, values, sizeof(columnBounds));
        memset(values, 0, sizeof(values));
        n = boundsY.pairs("value", values, 2 * (kMaxRows + 1));
        if (n > kMaxRows) return QV_ERROR;
        memcpy(rowBounds, values, sizeof(rowBounds));
    }

    trackCount = grid.num("trackcount", 0);
    cellsPerTrack = grid.num("cellsintrack", 0);
    // A track has no more cells than the grid can hold; a count beyond it would only send the mixer round
    // loops of cells that never exist.
    if (trackCount < 1 || trackCount > kMaxTracks || cellsPerTrack < 1 || cellsPerTrack > kMaxColumns * kMaxRows)
        return QV_ERROR;
    serverCellsPerTrack = cellsPerTrack;
    trackSlots = cellsPerTrack + 1;
    firstTrackColumn = grid.num("firsttrackcellx", 0);
    firstTrackRow = grid.num("firsttrackcelly", 0);
    fxColumn = grid.num("fxcolind", 0);
    {
        // "colour,label,textId,alignment" or "colour,label" entries; a fault keeps what was read before it.
        std::string tracks = grid.value("tracks");
        const char* p = tracks.c_str();
        const char* end = p + tracks.size();
        for (int t = 0; t < kMaxTracks && p < end; ++t) {
            const char* comma = strchr(p, ',');
            const char* colon = strchr(p, ':');
            if (!comma || (colon && colon < comma)) break;
            uint32_t colour = static_cast<uint32_t>(parseIntOrHex(p));
            const char* label = comma + 1;
            const char* labelEnd = label + strcspn(label, ",:\"");
            if (labelEnd == label) break;
            RaveloxTrackStyle style{colour, -1, 0};
            p = labelEnd;
            if (*p == ',') {
                const char* idText = p + 1;
                const char* alignComma = strchr(idText, ',');
                const char* entryEnd = strchr(idText, ':');
                if (!alignComma || (entryEnd && entryEnd < alignComma)) break;
                style.labelTextId = qvAtol(idText);
                style.labelAlignment = qvAtol(alignComma + 1);
                p = entryEnd ? entryEnd : end;
            }
            trackSpecs[t] = style;
            if (*p != ':') break;
            ++p;
        }
    }
    kitLockedColour = grid.colour("kitlockedc", 0xB0DF08);
    kitMissingColour = grid.colour("kitmissingc", 0xFF0000);

    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            mm_cellinfo* cell = cellRecord(c, r);
            cell->left = columnBounds[c][0];
            cell->right = columnBounds[c][1];
            cell->width = spanOf(cell->left, cell->right, 1);
            cell->top = rowBounds[r][0];
            cell->bottom = rowBounds[r][1];
            cell->height = spanOf(cell->top, cell->bottom, 1);
        }
    }

    SkinElement lines(text, length, "celllines", nullptr);
    if (lines.present()) lines.groups("value", cellLines, 5);

    specialRow = -1;
    helpPanel = RaveloxPanel();
    SkinElement panel(text, length, "helppanel", nullptr);
    if (panel.present()) {
        int v[2] = {};
        if (panel.pairs("x", v, 2) > 0) helpPanel.x0 = v[0], helpPanel.x1 = v[1];
        v[0] = v[1] = 0;
        if (panel.pairs("y", v, 2) > 0) helpPanel.y0 = v[0], helpPanel.y1 = v[1];
    }

    SkinElement vol(text, length, "volcell", missing);
    if (!vol.present()) return QV_ERROR;
    volCell.cellind = vol.num("cellind", 0);
    volCell.volpixheight = vol.num("volpixheight", 0);
    volCell.y = vol.num("y", 0);
    volCell.x = vol.num("x", 0);
    volCell.w = vol.num("w", 0);
    volCell.alwaysshowslider = vol.num("alwaysshowslider", 0);
    volCell.increment = vol.num("increment", 10);

    SkinElement lst(text, length, "list", missing);
    if (!lst.present()) return QV_ERROR;
    lst.rect("", list.box);
    listStyle.backgroundColour = lst.colour("lbc", 0xFFFFFF);
    listStyle.textColour = lst.colour("ltc", 0);
    list.lstbc = lst.colour("lstbc", 0xD2D8D4);
    list.lsttc = lst.colour("lsttc", 0x505050);
    list.lst2bc = lst.colour("lst2bc", 0xD2D8D4);
    list.lst2tc = lst.colour("lst2tc", 0x505050);
    list.lstecbc = lst.colour("lstecbc", 0xD2D8D4);
    list.lstectc = lst.colour("lstectc", 0x505050);
    list.lsbfc = lst.colour("lsbfc", 0xD6D6D6);
    list.lsbbc = lst.colour("lsbbc", 0x505050);
    list.lsbdrf = lst.num("lsbdrf", 0);
    list.lsbdrc = lst.colour("lsbdrc", 0);
    list.lsgbc = lst.colour("lsgbc", 0x505050);
    list.lsgfc = lst.colour("lsgfc", 0x9CA6A5);
    listStyle.leph = lst.num("leph", 2);
    listStyle.cornerTransparentColour = lst.colour("lcorner_transparentcolour", 0);
    listStyle.grabberTransparentColour = lst.colour("lgrabber_transparentcolour", 0);
    listStyle.itemDepth = lst.num("litemdepth", 0);
    listStyle.separatorFlag = lst.num("lseparatorflag", 0);
    listStyle.separatorColour = lst.colour("lseparatorcolour", 0);

    SkinElement ks(text, length, "ksplash", missing);
    if (!ks.present()) return QV_ERROR;
    ks.rect("", ksplash.box);
    ksplash.c = ks.colour("c", 0);

    SkinElement sp(text, length, "splash", missing);
    if (!sp.present()) return QV_ERROR;
    sp.rect("version", splash.version.box);
    splash.version.f = sp.num("versionf", 0);
    splash.version.c = sp.colour("versionc", 0);
    sp.text("iconpath", splash.iconPath);  // empty when absent
    sp.rect("icon", splash.icon);
    RaveloxCaption* captions[] = {&splash.string1, &splash.string2};
    const char* const captionNames[] = {"string1", "string2"};
    for (int i = 0; i < 2; ++i) {
        std::string n = captionNames[i];
        sp.rect(n.c_str(), captions[i]->box);
        captions[i]->f = sp.num((n + "f").c_str(), 0);
        captions[i]->c = sp.colour((n + "c").c_str(), 0);
        captions[i]->m = sp.num((n + "m").c_str(), 0);
    }

    SkinElement vs(text, length, "vis", missing);
    if (!vs.present()) return QV_ERROR;
    vs.rect("", vis);

    SkinElement dr(text, length, "draw", missing);
    if (!dr.present()) return QV_ERROR;
    dr.rect("menubutton", draw.menuButton);
    dr.rect("vissetbutton", draw.visSetButton);
    dr.rect("cancelbutton", draw.cancelButton);
    dr.rect("visbutton", draw.visButton);
    dr.rect("helptext", draw.helpText);
    dr.rect("timetext", draw.timeText);
    draw.trackvx = dr.num("trackvx", 0);
    draw.trackvy = dr.num("trackvy", 0);
    draw.playx = dr.num("playx", 0);
    draw.playy = dr.num("playy", 0);
    draw.recx = dr.num("recx", 0);
    draw.recy = dr.num("recy", 0);
    draw.rtx = dr.num("rtx", 0);
    draw.rty = dr.num("rty", 0);
    listStyle.scrollBarWidth = dr.num("sbw", 0);
    draw.midioffx = dr.num("midioffx", 0);
    draw.pbx = dr.num("pbx", 0);
    draw.pby = dr.num("pby", 0);
    draw.pbc = dr.colour("pbc", 0);
    draw.pbf = dr.num("pbf", 0);
    draw.pbsi = dr.num("pbsi", 0);
    draw.pba = dr.num("pba", 3);
    draw.mote1x = dr.num("mote1x", 0);
    draw.mote2x = dr.num("mote2x", 0);
    draw.mote3x = dr.num("mote3x", 0);
    draw.mote4x = dr.num("mote4x", 0);
    draw.motey = dr.num("motey", 0);
    draw.moteh = dr.num("moteh", 0);
    dr.rect("bar", draw.bar);
    draw.barcGeneral = dr.colour("barc-general", 0xFF);
    draw.barcInf = dr.colour("barc-inf", 0xFF);
    draw.barcLoop = dr.colour("barc-loop", 0xFF);
    draw.gen = {dr.num("genx", 0), dr.num("geny", 0), dr.num("genw", 0), dr.num("genh", 0)};
    draw.repeat = {dr.num("repeatx", 0), dr.num("repeaty", 0), dr.num("repeatw", 0), dr.num("repeath", 0)};
    draw.cellplay = dr.colour("cellplay", 0xFF);

    SkinElement u(text, length, "ui", missing);
    if (!u.present()) return QV_ERROR;
    ui.fontmainmenu = u.num("fontmainmenu", 0);
    ui.fontlist = u.num("fontlist", 0);
    ui.fontcell = u.num("fontcell", 0);
    ui.fonttempo = u.num("fonttempo", 0);
    ui.fonttitle = u.num("fonttitle", 0);
    ui.fonttime = u.num("fonttime", 0);
    ui.fonthelp = u.num("fonthelp", 0);
    ui.fontviewhelp = u.num("fontviewhelp", ui.fontlist);
    ui.helpitemdepth = lst.num("helpitemdepth", clampToInt(2 * static_cast<int64_t>(ui.fontviewhelp)));
    ui.focuscol = u.colour("focuscol", 0);
    ui.tfocuscol = u.colour("tfocuscol", ui.focuscol);
    ui.focuslockcol = u.colour("focuslockcol", 0);
    ui.macrotargcol = u.colour("macrotargcol", 0);
    ui.specialcol = u.colour("specialcol", 0);
    ui.nonreccol = u.colour("nonreccol", 0);
    ui.boxborderwidth = u.num("boxborderwidth", 1);
    ui.focuswidth = 1;

    colours = RaveloxColours();
    SkinElement col(text, length, "colours", missing);
    if (col.present()) {
        colours.titletextc = col.colour("titletextc", 0);
        colours.timetextc = col.colour("timetextc", 0);
        colours.helptextc = col.colour("helptextc", 0);
        colours.fxbarfillc = col.colour("fxbarfillc", 0);
        colours.volbarfillc = col.colour("volbarfillc", ui.specialcol);
        colours.panbarfillc = col.colour("panbarfillc", 0xFF0000);
        colours.tempotextc = col.colour("tempotextc", 0);
        colours.keytextc = col.colour("keytextc", ui.specialcol);
        colours.filecelltextc = col.colour("filecelltextc", 0);
        colours.ombrilecelltextc = col.colour("ombrilecelltextc", 0);
        colours.mainfxtextc = col.colour("mainfxtextc", 0);
        colours.trackfxtextc = col.colour("trackfxtextc", 0);
        colours.mainfxfillc = col.colour("mainfxfillc", 0);
        colours.trackfxfillc = col.colour("trackfxfillc", 0xA0A0A0);
        colours.timetextfillc = col.colour("timetextfillc", 0);
        colours.cfxtextc = col.colour("cfxtextc", 0xFF);
    } else {
        colours.volbarfillc = colours.keytextc = ui.specialcol;
    }

    close = RaveloxClose();
    SkinElement cl(text, length, "close", missing);
    if (cl.present()) {
        close.tfs = cl.num("tfs", 9);
        close.tc = cl.colour("tc", 0);
        close.ta = cl.num("ta", 0);
        close.ox = cl.num("ox", 0);
        close.oy = cl.num("oy", 0);
        close.tx = cl.num("tx", 0);
        close.ty = cl.num("ty", 0);
        close.ts = cl.num("ts", clampToInt(static_cast<int64_t>(close.tfs) + 2));
        const char* const ids[] = {"ti1", "ti2", "ti3", "ti4"};
        for (int i = 0; i < 4; ++i) close.ti[i] = cl.num(ids[i], -1);
    }
    return QV_OK;
}

void RaveloxSkin::parseStyleMaps(const char* text, int length) {
    fxCellStyles.clear();
    cellButtonStyles.clear();
    cellOverlays.clear();
    ombrileCellStyles.clear();
    const std::string copy = xmlLibraryText(text, length);
    TiXmlDocument doc;
    doc.Parse(copy.c_str(), nullptr, TIXML_ENCODING_UTF8);
    const TiXmlElement* root = doc.FirstChildElement("mmskin");
    if (!root) return;
    auto fill = [root](const char* element, StyleMap& map, const char* const* keys, const char* const* attributes,
                       int stride) {
        const TiXmlElement* e = root->FirstChildElement(element);
        if (!e) return;
        for (int i = 0; keys[i * stride]; ++i) {
            const char* v = e->Attribute(attributes[i * stride]);
            if (v) map.emplace(keys[i * stride], QvString(v));
        }
    };
    fill("fxcell", fxCellStyles, &kFxCellKeys[0][0], &kFxCellKeys[0][1], 2);
    fill("cellbuttons", cellButtonStyles, kCellButtonKeys, kCellButtonKeys, 1);
    fill("celloverlays", cellOverlays, kOverlayKeys, kOverlayKeys, 1);
    fill("ombrilecells", ombrileCellStyles, kOmbrileCellKeys, kOmbrileCellKeys, 1);
}

void RaveloxSkin::scaleToSurface() {
    const float sx = static_cast<float>(getSurfaceWidth()) / static_cast<float>(getDesignWidth());
    const float sy = static_cast<float>(getSurfaceHeight()) / static_cast<float>(getDesignHeight());
    scaleX = sx;
    scaleY = sy;
    auto X = [sx](auto&... v) { ((v = scaled(v, sx)), ...); };
    auto Y = [sy](auto&... v) { ((v = scaled(v, sy)), ...); };
    auto rect = [&](SkinRect& r) {
        X(r.x, r.w);
        Y(r.y, r.h);
    };
    scaleBaseValues(sx, sy);

    for (auto& b : columnBounds) X(b[0], b[1]);
    for (auto& b : rowBounds) Y(b[0], b[1]);
    for (mm_cellinfo& cell : cells) {
        X(cell.left, cell.right);
        Y(cell.top, cell.bottom);
        cell.width = spanOf(cell.left, cell.right, 0);
        cell.height = spanOf(cell.top, cell.bottom, 0);
    }
    X(draw.midioffx, draw.playx, draw.recx, draw.rtx, draw.trackvx, draw.pbx);
    Y(draw.playy, draw.recy, draw.rty, draw.trackvy, draw.pby, draw.pbf);
    for (SkinRect* r : {&draw.menuButton, &draw.visSetButton, &draw.cancelButton, &draw.visButton, &draw.helpText,
                        &draw.timeText, &draw.bar, &draw.gen, &draw.repeat})
        rect(*r);
    X(draw.mote1x, draw.mote2x, draw.mote3x, draw.mote4x);
    Y(draw.motey, draw.moteh);
    X(ui.boxborderwidth);
    Y(ui.fontmainmenu, ui.fontlist, ui.fontcell, ui.fonttempo, ui.fonttitle, ui.fonttime, ui.fonthelp,
      ui.fontviewhelp, ui.helpitemdepth);
    X(globalVolumeArea.x0, globalVolumeArea.x1, helpPanel.x0, helpPanel.x1, spare.left, spare.right, spare.width);
    Y(globalVolumeArea.y0, globalVolumeArea.y1, helpPanel.y0, helpPanel.y1, spare.top, spare.bottom, spare.height);
    rect(list.box);
    rect(ksplash.box);
    rect(splash.version.box);
    rect(splash.icon);
    rect(splash.string1.box);
    rect(splash.string2.box);
    rect(vis);
    for (int i = 0; i < hotAreaCount; ++i) {
        X(hotAreas[i].x, hotAreas[i].w);
        Y(hotAreas[i].y, hotAreas[i].h);
    }
    X(listStyle.scrollBarWidth);
    Y(listStyle.itemDepth);
    Y(volCell.volpixheight, volCell.y);
    X(volCell.x, volCell.w);
    X(close.ox, close.tx);
    Y(close.tfs, close.oy, close.ty);
    for (size_t i = 0; i + 4 < cellLines.size(); i += 5) {
        X(cellLines[i], cellLines[i + 2]);
        Y(cellLines[i + 1], cellLines[i + 3]);
    }
}

// ---------------------------------------------------------------- pictures, styles and texts

int RaveloxSkin::resourceIdAt(int index) {
    return index >= 0 && index < kResourceRows ? kResources[index].id : -1;
}

int RaveloxSkin::resourceCount() {
    return kResourceRows;
}

const RaveloxResource* RaveloxSkin::resourcePath(int id, QvString& out) const {
    const RaveloxResource* row = nullptr;
    for (const RaveloxResource& r : kResources)
        if (r.id == id) row = &r;
    if (!row) return nullptr;
    if (isOverlayResource(id)) {
        auto it = cellOverlays.find(row->key);
        if (it != cellOverlays.end()) {
            out = it->second;
            return row;
        }
    } else if (id == 30) {
        out = splash.iconPath;
        return row;
    }
    out.format("[skin]/%s/%s", row->key, row->file);
    return row;
}

const RaveloxImageSlot& RaveloxSkin::imageSlot(int id) const {
    static const RaveloxImageSlot none;
    return id >= 0 && id < kResourceSlots ? slots[id] : none;
}

RaveloxStyle RaveloxStyle::parse(const char* style) {
    RaveloxStyle out;
    const char* p = style ? style : "";
    for (bool first = true; *p; first = false) {
        const char* semi = strchr(p, ';');
        std::string item(p, semi ? static_cast<size_t>(semi - p) : strlen(p));
        p = semi ? semi + 1 : p + item.size();
        const size_t eq = item.find('=');
        if (eq == std::string::npos) {
            if (first) out.picture = item;
            continue;
        }
        const std::string key = item.substr(0, eq), value = item.substr(eq + 1);
        if (key == "i" && !value.empty()) {
            out.picture = value;
        } else if (key == "p") {
            out.hasInset = true;
            out.inset = qvAtof(value.c_str());
        } else if (key == "m") {
            out.text = value;
        } else if (key == "t") {
            out.t = static_cast<int>(strtol(value.c_str(), nullptr, 0));
        } else if (key == "f") {
            out.fontSize = static_cast<int>(strtol(value.c_str(), nullptr, 0));
        } else if (key == "c" && !value.empty()) {
            out.hasColour = true;
            out.colour = static_cast<uint32_t>(strtoul(value.c_str(), nullptr, 16));
        }
    }
    return out;
}

bool RaveloxSkin::loadImages() {
    imageRows = 0;
    for (const RaveloxResource& row : kResources) {
        QvString text;
        resourcePath(row.id, text);
        const RaveloxStyle style = RaveloxStyle::parse(text.c_str());
        RaveloxImageSlot& slot = slots[row.id];
        slot.width = slot.height = 0;
        if (adaptor && adaptor->replaceImage(style.picture.c_str(), &slot.image)) {
            slot.width = slot.image->getWidth();
            slot.height = slot.image->getHeight();
            if (style.hasInset) slot.image->setInset(static_cast<float>(style.inset));
        }
        ++imageRows;
    }
    return true;
}

void RaveloxSkin::preloadFolderImages() {
    for (QvImage* image : preloaded) image->release();
    preloaded.clear();
    QvFileSystem* fs = context ? context->getFileSystem() : nullptr;
    if (!adaptor || !fs || skinFolder.isEmpty()) return;
    adaptor->lock();
    // Folders below the skin, breadth first; the depth bound keeps a folder that lists itself from looping.
    std::vector<std::pair<std::string, int>> folders{{skinFolder.c_str(), 0}};
    for (size_t i = 0; i < folders.size(); ++i) {
        const std::string folder = folders[i].first;
        const int depth = folders[i].second;
        QV_DIR* dir = fs->openDir(folder.c_str());
        if (!dir) continue;
        while (const QV_DIR_Entry* e = dir->next()) {
            const char* name = e->name.c_str();
            if (name[0] == '.' || name[0] == 0) continue;
            std::string path = folder + "/" + name;
            if (e->isDirectory) {
                if (depth < 16) folders.emplace_back(path, depth + 1);
            } else if (hasPngExtension(name)) {
                if (QvImage* image = adaptor->getCachedImage(path.c_str())) preloaded.push_back(image);
            }
        }
        dir->release();
    }
    adaptor->unlock();
}

intptr_t RaveloxSkin::query(int code, intptr_t arg) {
    if (code != QV_SKIN_QUERY_CELL_WIDTH && code != QV_SKIN_QUERY_CELL_HEIGHT) return SkinBase::query(code, arg);
    const mm_cellinfo* cell = cells.empty() ? nullptr : cellRecord(firstTrackColumn, firstTrackRow);
    if (!cell) return 0;
    // In the skin's own pixels: whoever draws a box of that size scales it to the surface it draws on.
    const float scale = code == QV_SKIN_QUERY_CELL_WIDTH ? scaleX : scaleY;
    const int size = code == QV_SKIN_QUERY_CELL_WIDTH ? cell->width : cell->height;
    return scale > 0.0f ? static_cast<int>(static_cast<float>(size) / scale + 0.5f) : size;
}

void RaveloxSkin::fxCellStyle(const char* fxText, QvString& outStyle, bool* outIsEmpty) const {
    outStyle.clear();
    if (outIsEmpty) *outIsEmpty = false;
    const char* name = fxTextUnitName(fxText ? fxText : "");
    std::string key;
    if (!name || !*name) {
        if (outIsEmpty) *outIsEmpty = true;
        key = "empty";
    } else {
        key.assign(name, strcspn(name, "\""));
    }
    auto it = fxCellStyles.find(key);
    if (it != fxCellStyles.end()) outStyle = it->second;
}

const char* RaveloxSkin::textById(int id, int* outLength) const {
    if (outLength) *outLength = 0;
    if (!strings) return nullptr;
    const char* text = strings->lookup(id);
    if (outLength && text) *outLength = static_cast<int>(strlen(text));
    return text;
}

uint32_t RaveloxSkin::contentTextColour(const char* contentPath, const char* extension) const {
    bool isContent = false;
    int count = -1;
    const int kind = contentFlagsFromName(nullptr, contentPath, extension, &isContent, &count);
    return (kind & 4) ? colours.ombrilecelltextc : colours.filecelltextc;
}
