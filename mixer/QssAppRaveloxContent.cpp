// Content handling on the application: pak folder listings, the preview player, the file stream of a streamed
// cell, the content dialog, the content selector, the file dialog and the cell content menu.

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "base/QvContext.h"
#include "base/QvFile.h"
#include "base/QvFileSystem.h"
#include "content/ContentNames.h"
#include "content/ListList.h"
#include "mixer/QssAppRavelox.h"
#include "sound/QssCodecRegistry.h"
#include "sound/QssContext.h"
#include "sound/QssStreamPlayer.h"
#include "sound/QssStreamRecord.h"
#include "sound/QssStreamUnit.h"

namespace {

constexpr const char* kPaksPrefix = "quorvane/ravelox/paks/";
constexpr int kPakHomeTextId = 1162;
constexpr int kMenuTitleTextId = 625;

// The process-wide preview: one player and the path it plays.
std::unique_ptr<AudioFilePlayer> previewPlayer;
std::string previewPath;

void* readPreviewFile(void* argument, const char* path, int* size) {
    auto* app = static_cast<QssAppRavelox*>(argument);
    if (!app || !app->getContext()) return nullptr;
    return app->getContext()->getFileSystem()->loadFile(path, size);
}

// At most the given bytes, cut on a whole UTF-8 character.
std::string bounded(const std::string& text, size_t bytes) {
    if (text.size() <= bytes) return text;
    size_t n = bytes;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    return text.substr(0, n);
}

// The catalogue text with its "%d" replaced by the number; the text is data, never a format.
std::string withNumber(const char* text, int number) {
    std::string out(text ? text : "");
    const size_t at = out.find("%d");
    if (at != std::string::npos) out.replace(at, 2, std::to_string(number));
    return out;
}

}  // namespace

// ---- Pak folder listings ----

const char* QssAppRavelox::pakHomeLabel() {
    pakHome = appText(kPakHomeTextId);
    if (hasCurrentPak) pakHome.append(pak.displayName.c_str());
    return pakHome.c_str();
}

const char* const* QssAppRavelox::makePakFolderExtraEntries(const char*) {
    for (const char*& entry : pakExtraTable) entry = nullptr;
    pakExtraTable[0] = pakHomeLabel();
    return pakExtraTable;
}

int QssAppRavelox::hidePakMessagesFilter(void*, const char* path) {
    if (!path) return 1;
    if (path[0] == '/') ++path;
    const size_t prefix = std::strlen(kPaksPrefix);
    if (std::strncmp(path, kPaksPrefix, prefix) != 0) return 1;
    const char* name = path + prefix;
    if (!name[0]) return 1;
    const char* slash = std::strchr(name + 1, '/');
    return slash && std::strcmp(slash, "/messages") == 0 ? 0 : 1;
}

void QssAppRavelox::listPakFolder(ListList* list, const char* folder, int takeListFolder, int flags) {
    if (!list) return;
    std::string chosen;
    if (folder) {
        chosen = folder;
    } else if (takeListFolder == 1) {
        chosen = list->currentFolder();
    } else {
        chosen = lastContentFolder.c_str();
        QvFileInfo info;
        if (chosen.empty() || !context || context->getFileSystem()->getFileInfo(chosen.c_str(), &info) != 0)
            chosen = hasCurrentPak ? pak.path.c_str() : "";
    }
    const char* const* extras = makePakFolderExtraEntries(chosen.c_str());
    list->fillFromFolder(chosen.c_str(), &QssAppRavelox::contentFileFilter, this, extras, flags,
                         &QssAppRavelox::hidePakMessagesFilter);
}

// ---- Preview ----

int QssAppRavelox::startContentPreview(const char* path) {
    const int allowed = checkPakPath(path, 1, 0);
    if (allowed != 0) return allowed;
    if (!path || !path[0]) return -999;
    AudioFilePlayerDesc desc;
    desc.path = path;
    desc.context = sound;
    desc.loader = &readPreviewFile;
    desc.loaderArgument = this;
    fillStreamOpenParams(this, &desc.playerTemplate);
    desc.playerTemplate.format.size = 0;
    previewPlayer = std::make_unique<AudioFilePlayer>(&desc);
    if (previewPlayer->status() != 0 || !previewPlayer->player()) {
        previewPlayer.reset();
        return -999;
    }
    previewPlayer->play();
    previewPath = path;
    return 0;
}

bool QssAppRavelox::stopContentPreview() {
    if (!previewPlayer) return false;
    previewPlayer.reset();
    previewPath.clear();
    return true;
}

const char* QssAppRavelox::contentPreviewPath() { return previewPath.c_str(); }

// ---- The file stream of a streamed cell ----

QssAppLibGenericstream* createCachedContentStream(QssAppRavelox* app, const char* path) {
    if (!app || !path || !path[0]) return nullptr;
    StreamOpenRecord player{};
    fillStreamOpenParams(app, &player);
    player.mode = 0;
    QssFxPOpenRecord fxOpen;
    fxOpen.userData = app->getSoundContext();
    const QssBlockFormat format = mixerBlockFormat(app);
    const QssAudioFormat target{32, app->sampleRate, app->channelCount, 0};
    QssGenericstreamOpenRecord record;
    record.path = path;
    record.midiPlayerRecord = &player;
    record.fxOpen = &fxOpen;
    record.blockFormat = &format;
    record.context = app->getSoundContext();
    record.targetFormat = &target;
    record.midiLevel = 0x1000000;
    record.audioLevel = 0x1000000;
    return createGenericstream(&record);
}

// ---- Dialogs ----

void QssAppRavelox::openContentDialog() {
    pendingContentAction = -1;
    mm_cellinfo* cell = selectedCell();
    if (!cell || cell->kind != kCellContent) return;
    const CellVariableData& data = cell->data;
    RaveloxContentDialogOpen open;
    const char* path = data.contentPath.c_str();
    const char* slash = std::strrchr(path, '/');
    const char* fileName = slash ? slash + 1 : path;
    int length = 0, characters = 0;
    const char* shown = contentDisplayName(fileName, &length, &characters, 0);
    open.title = shown ? std::string(shown, static_cast<size_t>(length)) : std::string(fileName);
    if (data.skipState == 0 && data.contentPath.isNotEmpty()) {
        const QvFile parent = QvFile(context, path).getParent();
        const std::string folder = parent.c_str();
        const size_t cut = folder.rfind('/');
        open.pakName = cut == std::string::npos ? folder : folder.substr(cut + 1);
        if (folder.find("/paks/") != std::string::npos) {
            for (const RaveloxPak& p : paks) {
                if (p.path.compareNoCase(folder.c_str()) != 0) continue;
                open.infoLink = p.infoLink.c_str();
                if (p.displayName.isNotEmpty()) open.pakName = p.displayName.c_str();
                break;
            }
        }
    }
    const int track = trackOfRow(selectedRow);
    open.locked = track >= 0 && trackLocked[static_cast<size_t>(track)] == selectedColumn - grid->firstTrackColumn;
    scratchGenerativeBars = data.generativeLength;
    scratchGenerativeRange = data.generativeRange;
    scratchRepeatCount = data.repeatCount;
    scratchRepeatRange = data.repeatRange;
    open.contentUnit = data.contentUnit;
    open.generativeBars = &scratchGenerativeBars;
    open.generativeRange = &scratchGenerativeRange;
    open.repeatCount = &scratchRepeatCount;
    open.repeatRange = &scratchRepeatRange;
    ui->openContentDialog(open);
}

void QssAppRavelox::openSampleBrowser() { ui->openSampleBrowser(3, this); }

void QssAppRavelox::browseCellContent() {
    static const Codecs codecs;
    RaveloxFileDialogRequest request;
    request.mode1 = 2;
    request.mode2 = 2;
    request.startFolder = hasCurrentPak ? pak.path.c_str() : "";
    request.rootFolder = kPaksFolder;
    QvString filter;
    codecs.buildFileFilter(filter);
    request.filter = filter.c_str();
    request.contextValue = reinterpret_cast<intptr_t>(sound);
    fileDialogReceiver.app = this;
    request.receiver = &fileDialogReceiver;
    ui->showFileDialog(request);
}

void QssAppRavelox::FileDialogReceiver::fileDialogResult(int result, const char* path) {
    if (result == 2 && app && path) app->setSelectedCellFile(path);
}

void QssAppRavelox::setSelectedCellFile(const char* path) {
    ui->updateSoftKeys();
    if (!path || checkPakPath(path, 1, 0) != 0) return;
    const std::string whole(path);
    const size_t slash = whole.rfind('/');
    lastContentFolder = bounded(slash == std::string::npos ? std::string() : whole.substr(0, slash), 255).c_str();
    if (selectedRow >= 0 && selectedRow < static_cast<int>(rememberedListRows.size()))
        rememberedListRows[static_cast<size_t>(selectedRow)] = currentList ? currentList->selectedIndex() : -1;
    setCellFile(selectedColumn, selectedRow, whole.c_str());
    ui->updateSoftKeys();
    ui->repaint();
}

void QssAppRavelox::reloadCellContent(int column, int row) {
    mm_cellinfo* cell = cellAt(column, row);
    if (!cell) return;
    const std::string path = cell->data.contentPath.c_str();
    const std::string clearText = appText(kClearTextId);
    setCellFile(column, row, clearText.empty() ? "[CLEAR]" : clearText.c_str());
    setCellFile(column, row, path.c_str());
}

int QssAppRavelox::moveCellContent(const char* from, const char* to) {
    if (!grid || !from || !*from || !to || !*to) return 0;
    int moved = 0;
    for (int row = 0; row < grid->rows; ++row) {
        for (int column = 0; column < grid->columns; ++column) {
            mm_cellinfo* cell = cellAt(column, row);
            if (!cell || cell->kind != kCellContent || cell->data.contentPath.compare(from) != 0) continue;
            cell->data.contentPath = to;
            if (cell->data.cacheEntry) loadCell(column, row);
            ++moved;
        }
    }
    if (moved) ui->repaint();
    return moved;
}

// ---- Menus ----

const RaveloxMenuItem* QssAppRavelox::cellContentMenuItems() {
    static const RaveloxMenuItem items[] = {{2, 500, {}}, {3, 460, {}}, {4, 461, {}}, {5, 561, {}}, {6, 1151, {}},
                                            {-1, 0, {}}};
    return items;
}

void QssAppRavelox::showCellContentMenu() {
    showPopupMenu(0, cellContentMenuItems(), kMenuTitleTextId, 0, 0, nullptr, &QssAppRavelox::cellContentMenuHandler,
                  IRaveloxUi::kCellContentMenu);
}

void QssAppRavelox::resolveMenuTexts(std::vector<RaveloxMenuItem>& items) {
    for (RaveloxMenuItem& item : items) {
        if (item.id == -1) break;
        if (item.textId > 0) item.text = appText(item.textId);
    }
}

void QssAppRavelox::showPopupMenu(int menuId, const RaveloxMenuItem* items, int titleTextId, intptr_t valueA,
                                  intptr_t valueB, const int* position, RaveloxMenuCallback callback, int dialog) {
    RaveloxPopupMenuRequest request;
    for (const RaveloxMenuItem* item = items; item && item->id != -1; ++item) request.items.push_back(*item);
    if (!callback) resolveMenuTexts(request.items);
    request.title = appText(titleTextId);
    request.callback = callback;
    request.owner = this;
    request.valueA = valueA;
    request.valueB = valueB;
    if (position) {
        request.hasPosition = true;
        request.x = position[0];
        request.y = position[1];
    }
    request.menuId = menuId;
    request.dialog = dialog;
    ui->showPopupMenu(request);
}

int QssAppRavelox::cellContentMenuHandler(RaveloxMenuCall& call) {
    QssAppRavelox* app = call.app;
    if (!app || !call.item) return -996;
    mm_cellinfo* cell = app->selectedCell();
    const int id = call.item->id;
    if (call.flags & 1) {
        switch (id) {
            case 2: call.text = app->appText(500); return 0;
            case 3: call.text = app->appText(460); return 0;
            case 4: call.text = app->appText(461); return 0;
            case 5: call.text = withNumber(app->appText(561), cell ? cell->data.streamSkipMs : 0); return 0;
            case 6: call.text = app->appText(cell && cell->data.streamFlag == 1 ? 1150 : 1151); return 0;
            default: return -999;
        }
    }
    if (!(call.flags & (2 | 4 | 8)) || !cell) return -996;
    const int column = app->selectedColumn, row = app->selectedRow;
    switch (id) {
        case 2:
            app->browseCellContent();
            return 0;
        case 3: {
            app->clearCell(column, row, 0);
            // A track always keeps one content cell that is not skipped.
            const AudioGrid* grid = app->getGrid();
            int skipped = 0;
            for (int c = 0; c < grid->cellsPerTrack; ++c) {
                const mm_cellinfo* other = app->cellAt(grid->firstTrackColumn + c, row);
                if (other && other->data.skipState == 1) ++skipped;
            }
            if (skipped + 1 < grid->cellsPerTrack) cell->data.skipState = 1;
            app->bindCellToServer(cell);
            return 0;
        }
        case 4:
            app->clearCell(column, row, 0);
            cell->data.skipState = 2;
            app->bindCellToServer(cell);
            return 0;
        case 5: {
            const int skip = cell->data.streamSkipMs + ((call.flags & 2) ? -10 : 10);
            cell->data.streamSkipMs = skip < 0 ? 0 : skip;
            app->bindCellToServer(cell);
            return 2;
        }
        case 6:
            cell->data.streamFlag = cell->data.streamFlag == 1 ? 0 : 1;
            app->options.micrec.lemrl2 = cell->data.streamFlag;
            app->reloadCellContent(column, row);
            return 2;
        default:
            return -996;
    }
}
