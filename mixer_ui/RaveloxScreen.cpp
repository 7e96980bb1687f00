#include "mixer_ui/RaveloxScreen.h"

#include <algorithm>

#include "content/RaveloxSkin.h"
#include "base/QvFile.h"
#include "base/QvPlatform.h"
#include "base/QvReplaceFile.h"
#include "base/QvStream.h"
#include "content/ListList.h"
#include "mixer/QssAppRavelox.h"
#include "mixer/RaveloxMixFiles.h"
#include "mixer_ui/FxSlotEditor.h"
#include "mixer_ui/RaveloxFxDialog.h"
#include "mixer_ui/RaveloxMasterEqualiser.h"
#include "mixer_ui/RaveloxNewDialog.h"
#include "mixer_ui/RaveloxShareFilesDialog.h"
#include "mixer_ui/RaveloxVisualiserHost.h"
#include "mixer_ui/QssAppHelpViewer.h"
#include "mixer_ui/RaveloxListView.h"
#include "mixer_ui/RaveloxMenuDialog.h"
#include "mixer_ui/RaveloxRecordDialogs.h"
#include "mixer_ui/RaveloxVisualSettingsDialog.h"
#include "sound/QvDeviceAudio.h"
#include "sound/QssContext.h"
#include "ui/QvGraphics.h"
#include "ui/QvGuiAdaptor.h"
#include "ui/QvHostSurface.h"
#include "ui/QvKeys.h"
#include "ui/QvStdDialogs.h"
#include "ui/QvUiPath.h"

namespace {

// Answers the application's question unless the screen is going, when the question goes unanswered.
struct Question final : IQvAlertResult {
    Question(IQvAlertResult* target, const bool* closing) : target(target), closing(closing) {}
    void alertResult(int kind, bool confirmed) override {
        IQvAlertResult* t = target;
        const bool going = *closing;
        delete this;
        if (going)
            delete t;
        else
            t->alertResult(kind, confirmed);
    }
    IQvAlertResult* target;
    const bool* closing;
};

bool contains(const SkinRect& r, int x, int y) { return r.w > 0 && r.h > 0 && x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h; }

bool isKeyboardKey(uint32_t code) { return code >= QV_KEY_CHARACTER && code <= QV_KEY_ESCAPE; }

}  // namespace

// A pop-up menu of the application: the request it came with, kept as long as the menu may ask.
struct RaveloxScreen::MenuBridge {
    RaveloxPopupMenuRequest request;
    std::vector<QvPopupMenuItem> items;
    QvWidgetHandle menu;

    static int call(void* context, int flag, int itemId, QvString* text) {
        auto* bridge = static_cast<MenuBridge*>(context);
        const RaveloxMenuItem* item = nullptr;
        for (const RaveloxMenuItem& i : bridge->request.items)
            if (i.id == itemId) item = &i;
        if (!item || !bridge->request.callback) return -996;
        RaveloxMenuCall c;
        c.item = item;
        c.flags = flag;
        c.app = bridge->request.owner;
        const int result = bridge->request.callback(c);
        if ((flag & QV_POPUP_TEXT) && text) text->set(c.text.c_str());
        return result;
    }
};

RaveloxScreen::RaveloxScreen(QvHostSurface* surface) : QvWidget(surface), painter(getGuiAdaptor()) {}

RaveloxScreen::~RaveloxScreen() {
    closingDown = true;
    closeNetworkDialog();
    // The visualiser goes first; the host stays while an open chooser may still answer it.
    if (visualisers) visualisers->dropVisualiser();
    if (app && app->fxSlotEditor) {
        static_cast<FxSlotEditor*>(app->fxSlotEditor)->discard();
        app->fxSlotEditor = nullptr;
    }
    if (app) discardMasterEqualiserEditor(app.get());
    ::closeMainMenu(*this);
    if (app && app->mixList) app->mixList->setListGadget(nullptr);
    if (app && app->currentList) app->currentList->setListGadget(nullptr);
    listViewAdapter.reset();
    if (listFont) listFont->release();
    // Boxes and menus go before the application they would answer.
    while (!getChildren().empty()) {
        QvWidget* child = getChildren().back();
        removeChild(child);
        child->release();
    }
    visualisers.reset();
    app.reset();
    menus.clear();
    delete layer;
}

bool RaveloxScreen::start() {
    QssContext* sound = getSoundContext();
    QvHostSurface* surface = getHostSurface();
    if (!sound || !surface || app) return false;
    app = std::make_unique<QssAppRavelox>(getContext(), surface->getWidth(), surface->getHeight(), getGuiAdaptor(),
                                          this);
    if (!app->start(sound)) {
        app.reset();
        return false;
    }
    // A desktop: pointer and keyboard, no touch.
    app->touch = 0;
    app->keyboard = 1;
    // The list the screen shows in place of the grid: the skin's list box, hidden until a list is shown.
    if (const RaveloxSkin* skin = app->getSkin()) {
        QvGadgetCreate record;
        record.x = skin->list.box.x, record.y = skin->list.box.y;
        record.width = skin->list.box.w, record.height = skin->list.box.h;
        record.fontSize = skin->ui.fontlist > 0 ? skin->ui.fontlist : 24;
        QvListOptions options;
        options.rowHeight = skin->listStyle.itemDepth > 0 ? skin->listStyle.itemDepth : 48;
        options.keepOpen = true;
        listGadgetWidget = createListGadget(surface, record, options);
        if (listGadgetWidget) {
            listGadgetWidget->setLayoutName("screenlist");
            listGadgetWidget->setEventTarget(&RaveloxScreen::listStatus, this);
            addChild(listGadgetWidget, 0);
            listGadgetWidget->setVisible(false);
            listViewAdapter = std::make_unique<RaveloxListView>(listGadgetWidget, ContentListKind::Mixes, skin);
            if (getGuiAdaptor()) listFont = getGuiAdaptor()->getFont(record.fontSize, true);
            listViewAdapter->setFonts(listFont, listFont);
            if (app->mixList) app->mixList->setListGadget(listViewAdapter.get());
        }
    }
    RaveloxVisualiserHost::Links links;
    links.showMainMenu = [this] { openPart(kMainMenu); };
    links.showVisualSettings = [this] { openPart(kVisualSettings); };
    links.askNewRandomMix = [this] {
        keysOwed = true;
        ::showAlertYesNo(this, new IQvAlertResult_NewRandomNoDialog(*this, false, false), 0, "New mix?",
                         "Do you want to create a new random mix?");
    };
    visualisers = std::make_unique<RaveloxVisualiserHost>(app.get(), this, std::move(links));
    updateSoftKeys();
    return true;
}

// ---------------------------------------------------------------- painting

void RaveloxScreen::repaint() {
    layerDirty = true;
    QvWidget::repaint();
}

void RaveloxScreen::paint(QvGraphicsContext* g) {
    const int w = getWidth(), h = getHeight();
    // An open editor stands in for the grid.
    if (!app || w <= 0 || h <= 0 || app->isEditorOpen()) return;
    // A full-screen visualiser covers the grid.
    if (visualisers && visualisers->coversScreen()) return;
    auto paintGrid = [&](QvGraphicsContext* target) {
        painter.paintGrid(target, *app, w, h);
        if (splashShown) painter.paintSplash(target, *app, splashPak.c_str());
        ++gridPaints;
    };
    // The grid is drawn into a picture of the screen's size when it changed; otherwise only the picture and
    // the live marks over it are drawn.
    if (layer && (layer->getWidth() != w || layer->getHeight() != h)) {
        delete layer;
        layer = nullptr;
    }
    if (!layer && getGuiAdaptor()) {
        layer = getGuiAdaptor()->createBitmap(w, h, false);
        layerDirty = true;
    }
    if (layer) {
        if (layerDirty) {
            QvGraphicsContext* target = layer->openContext();
            paintGrid(target);
            layer->closeContext(target);
            layerDirty = false;
        }
        layer->drawInto(g, 0, 0, w, h, 0, 0, w, h, 1.0f);
    } else {
        paintGrid(g);
    }
    if (splashShown) return;
    RaveloxCellRect box;
    painter.paintLive(g, *app, selectedBox(&box) ? &box : nullptr);
}

bool RaveloxScreen::selectedBox(RaveloxCellRect* box) const {
    const RaveloxSkin* skin = app ? app->getSkin() : nullptr;
    if (!skin) return false;
    const SkinRect* r = nullptr;
    if (hot.kind == Target::Box) {
        const SkinRect* boxes[] = {&skin->draw.menuButton, &skin->draw.visSetButton, &skin->draw.visButton};
        r = boxes[hot.index];
    } else if (hot.kind == Target::Hot) {
        const RaveloxHotArea& a = skin->hotAreas[hot.index];
        *box = {a.x, a.y, a.w, a.h};
        return true;
    }
    if (r) {
        *box = {r->x, r->y, r->w, r->h};
        return true;
    }
    mm_cellinfo* cell = app->selectedCell();
    if (!cell || cell->kind == kCellNone) return false;
    *box = RaveloxGridPainter::cellRect(*cell);
    return true;
}

void RaveloxScreen::showSplash(const char* pakPath) {
    splashShown = true;
    splashSince = qvGetTimeMs();
    splashPak = pakPath ? pakPath : "";
    repaint();
}

void RaveloxScreen::hideSplash() {
    splashShown = false;
    repaint();
}

void RaveloxScreen::refreshControlButton(int) { repaint(); }

// ---------------------------------------------------------------- pointer and keys

RaveloxScreen::Target RaveloxScreen::targetAt(int x, int y) const {
    Target t;
    const RaveloxSkin* skin = app ? app->getSkin() : nullptr;
    if (!skin) return t;
    const SkinRect* boxes[] = {&skin->draw.menuButton, &skin->draw.visSetButton, &skin->draw.visButton};
    for (int i = 0; i < 3; ++i) {
        if (contains(*boxes[i], x, y)) {
            t.kind = Target::Box;
            t.index = i;
            return t;
        }
    }
    AudioGrid* grid = app->getGrid();
    for (int row = 0; row < grid->rows; ++row) {
        for (int column = 0; column < grid->visibleColumns; ++column) {
            const mm_cellinfo* cell = app->cellAt(column, row);
            if (!cell || cell->kind == kCellNone) continue;
            if (x >= cell->left && x <= cell->right && y >= cell->top && y <= cell->bottom) {
                t.kind = Target::Cell;
                t.column = column;
                t.row = row;
                return t;
            }
        }
    }
    for (int i = 0; i < skin->hotAreaCount; ++i) {
        const RaveloxHotArea& a = skin->hotAreas[i];
        if (contains(SkinRect{a.x, a.y, a.w, a.h}, x, y)) {
            t.kind = Target::Hot;
            t.index = i;
            return t;
        }
    }
    return t;
}

bool RaveloxScreen::cellAtPoint(int x, int y, int* column, int* row) const {
    const Target t = targetAt(x, y);
    if (t.kind != Target::Cell) return false;
    *column = t.column;
    *row = t.row;
    return true;
}

void RaveloxScreen::select(const Target& t) {
    if (!(t.kind == Target::Cell && t.column == app->selectedColumn && t.row == app->selectedRow)) volumeEditing = false;
    if (t.kind == Target::Cell) {
        app->selectCell(t.column, t.row);
        hot = Target();
    } else {
        app->selectCell(-1, -1);
        hot = t;
    }
    // The selection is one of the live marks: the grid stays as it is.
    QvWidget::repaint();
}

bool RaveloxScreen::mouseDown(const QvMouseEvent& e) {
    if (!app) return false;
    if (splashShown) {
        hideSplash();
        pressed = Target();
        return true;
    }
    const Target t = targetAt(e.x, e.y);
    if (t.kind == Target::None) return false;
    select(t);
    pressed = t;
    if (t.kind == Target::Cell && app->cellKind(t.column, t.row) == kCellTrackVolume)
        setVolumeCell(t.row, volumeAtX(t.column, t.row, e.x));
    return true;
}

void RaveloxScreen::mouseDrag(const QvMouseEvent& e) {
    if (!app || pressed.kind != Target::Cell || app->cellKind(pressed.column, pressed.row) != kCellTrackVolume) return;
    setVolumeCell(pressed.row, volumeAtX(pressed.column, pressed.row, e.x));
}

int RaveloxScreen::volumeAtX(int column, int row, int x) const {
    const mm_cellinfo* cell = app->cellAt(column, row);
    const RaveloxSkin* skin = app->getSkin();
    if (!cell || !skin) return volumeCellValue(row);
    // The bar as the painter draws it.
    const RaveloxCellRect box = RaveloxGridPainter::cellRect(*cell);
    const int w = skin->volCell.w > 0 ? skin->volCell.w : box.w;
    const int left = box.x + skin->volCell.x;
    if (w <= 1) return volumeCellValue(row);
    return std::clamp(((x - left) * 127 + (w - 1) / 2) / (w - 1), 0, 127);
}

int RaveloxScreen::volumeCellValue(int row) const {
    const int track = app->trackOfRow(row);
    if (track < 0) return 0;
    const size_t t = static_cast<size_t>(track);
    return app->volumeCellsShowPan ? app->trackPan[t] : app->trackVolume[t];
}

void RaveloxScreen::setVolumeCell(int row, int value) {
    const int track = app->trackOfRow(row);
    if (track < 0) return;
    if (app->volumeCellsShowPan)
        app->setTrackPan(track, value);
    else
        app->setTrackVolume(track, value);
    repaint();
}

bool RaveloxScreen::volumeEditKey(uint32_t code) {
    const int column = app->selectedColumn, row = app->selectedRow;
    if (app->cellKind(column, row) != kCellTrackVolume) {
        volumeEditing = false;
        return false;
    }
    const int step = app->getSkin() && app->getSkin()->volCell.increment > 0 ? app->getSkin()->volCell.increment : 10;
    switch (code) {
        case QV_KEY_ENTER:
            volumeEditing = !volumeEditing;
            repaint();
            return true;
        case QV_KEY_UP:
        case QV_KEY_DOWN:
            if (!volumeEditing) return false;
            setVolumeCell(row, volumeCellValue(row) + (code == QV_KEY_UP ? step : -step));
            return true;
        case QV_KEY_ESCAPE:
            if (!volumeEditing) return false;
            volumeEditing = false;
            repaint();
            return true;
        default:
            volumeEditing = false;
            return false;
    }
}

void RaveloxScreen::mouseUp(const QvMouseEvent& e) {
    const Target p = pressed;
    pressed = Target();
    if (p.kind != Target::None && targetAt(e.x, e.y) == p) act(p);
}

void RaveloxScreen::act(const Target& t) {
    // In record-target mode a tap anywhere but on a cell only leaves the mode.
    if (t.kind != Target::Cell && app->gridMode == 9 && takeRecordTargetTap(*this, -1, -1)) return;
    switch (t.kind) {
        case Target::Cell:
            actOnCell(t.column, t.row);
            break;
        case Target::Box: {
            static const Part parts[] = {kMainMenu, kVisualSettings, kVisualiser};
            openPart(parts[t.index]);
            break;
        }
        default:
            break;
    }
}

void RaveloxScreen::actOnCell(int column, int row) {
    // In record-target mode the tap chooses the microphone's cell.
    if (takeRecordTargetTap(*this, column, row)) return;
    const int kind = app->cellKind(column, row);
    app->selectCell(column, row);
    switch (kind) {
        case kCellMixSettings:
        case kCellGlobalFx:
        case kCellEqualiser:
        case kCellContent:
        case kCellTrackFx:
            app->runSelectedCellAction();
            break;
        case kCellPlayStop:
            if (app->isPlaying())
                app->stop();
            else
                app->play();
            // Binding the cells to the server selects each in turn: the play cell stays the selected one.
            app->selectCell(column, row);
            updateSoftKeys();
            break;
        case kCellRecordMix:
            openPart(kMixRecording);
            break;
        case kCellRecordMic:
            openPart(kMicRecording);
            break;
        case kCellTrackMuteSolo:
            app->toggleMuteSolo(app->trackOfRow(row));
            break;
        case kCellStoreRecall:
            app->storeRecallMuteSolo();
            break;
        case kCellColumnLock: {
            const int lock = column - app->getGrid()->firstTrackColumn;
            app->globalLockColumn = app->globalLockColumn == lock ? -1 : lock;
            refreshControlButton(kCellColumnLock);
            break;
        }
        case kCellVolumePanToggle:
            app->volumeCellsShowPan = !app->volumeCellsShowPan;
            break;
        case kCellMuteSoloMode:
            app->msmt = app->msmt == 3 ? 2 : 3;
            refreshControlButton(kCellMuteSoloMode);
            break;
        default:
            break;
    }
    repaint();
}

bool RaveloxScreen::moveSelection(int dc, int dr) {
    AudioGrid* grid = app->getGrid();
    int column = app->selectedColumn, row = app->selectedRow;
    if (app->cellKind(column, row) == kCellNone || column >= grid->visibleColumns) {
        // Nothing selected yet: the first track's first cell, else the first cell there is.
        for (int r = 0; r < grid->rows; ++r)
            for (int c = 0; c < grid->visibleColumns; ++c)
                if (app->cellKind(c, r) != kCellNone &&
                    (app->cellKind(grid->firstTrackColumn, grid->firstTrackRow) == kCellNone ||
                     (c == grid->firstTrackColumn && r == grid->firstTrackRow))) {
                    select(Target{Target::Cell, c, r, -1});
                    return true;
                }
        return false;
    }
    for (column += dc, row += dr; column >= 0 && row >= 0 && column < grid->visibleColumns && row < grid->rows;
         column += dc, row += dr) {
        if (app->cellKind(column, row) != kCellNone) {
            select(Target{Target::Cell, column, row, -1});
            return true;
        }
    }
    return false;
}

bool RaveloxScreen::handleEvent(QvKeyEvent* event) {
    if (!app || !event) return false;
    if (visualisers && visualisers->handleEvent(event->code, event->data)) return true;
    if (networkDialogEvent(event->code)) return true;
    if (event->code == kClosePieceEditorEvent) {
        closePieceEditor();
        return true;
    }
    // The first key only takes the splash away.
    if (splashShown && (isKeyboardKey(event->code) || event->code == kMenuKey || event->code == kPlayStopKey)) {
        hideSplash();
        return true;
    }
    const int column = app->selectedColumn, row = app->selectedRow;
    if (app->handleEvent(static_cast<int>(event->code), event->data)) {
        app->selectCell(column, row);
        updateSoftKeys();
        syncListView();
        return true;
    }
    if (app->viewMode != 0) return listKey(event);
    if (event->code == kMenuKey && !app->isEditorOpen()) {
        showMainMenu();
        return true;
    }
    if (!isKeyboardKey(event->code) || app->isEditorOpen()) return false;
    if (hot.kind == Target::None && volumeEditKey(event->code)) return true;
    switch (event->code) {
        case QV_KEY_LEFT: moveSelection(-1, 0); return true;
        case QV_KEY_RIGHT: moveSelection(1, 0); return true;
        case QV_KEY_UP: moveSelection(0, -1); return true;
        case QV_KEY_DOWN: moveSelection(0, 1); return true;
        case QV_KEY_ENTER:
            if (hot.kind != Target::None)
                act(hot);
            else if (app->cellKind(app->selectedColumn, app->selectedRow) != kCellNone)
                actOnCell(app->selectedColumn, app->selectedRow);
            return true;
        case QV_KEY_ESCAPE:
            if (app->gridMode == 9) {
                // Escape leaves record-target mode, and only that.
                takeRecordTargetTap(*this, -1, -1);
                return true;
            }
            openPart(kMainMenu);
            return true;
        default:
            return false;
    }
}

void RaveloxScreen::surfaceTick() {
    if (!app) return;
    if (splashShown && qvGetTimeMs() - splashSince >= kSplashMs) hideSplash();
    app->update();
    syncListView();
    QssContext* sound = getSoundContext();
    const int dialogs = sound ? sound->openDialogCount() : 0;
    // The last dialog took its keys along: the screen's come back.
    if (dialogs == 0 && (keysOwed || lastDialogCount > 0)) updateSoftKeys();
    lastDialogCount = dialogs;
    if (visualisers && visualisers->isShown())
        visualisers->tick();
    else if (app->isPlaying() && !app->isEditorOpen())
        QvWidget::repaint();
}

void RaveloxScreen::resizeHook() {
    if (!app) return;
    app->setSize(getWidth(), getHeight());
    // The dialogs over the screen cover it at every size; the list stays in the skin's list box.
    for (QvWidget* child : std::vector<QvWidget*>(getChildren().begin(), getChildren().end()))
        if (child->isDialog()) child->setSize(getWidth(), getHeight());
    if (const RaveloxSkin* skin = app->getSkin(); skin && listGadgetWidget) {
        listGadgetWidget->setPosition(skin->list.box.x, skin->list.box.y);
        listGadgetWidget->setSize(skin->list.box.w, skin->list.box.h);
    }
    repaint();
}

// ---------------------------------------------------------------- the application's user interface

void RaveloxScreen::updateSoftKeys() {
    QssContext* sound = getSoundContext();
    // An open dialog or editor shows keys of its own.
    if (!app || !sound || closingDown || sound->openDialogCount() > 0 || app->isEditorOpen()) return;
    keysOwed = false;
    const char* first = app->viewMode != 0 ? "Done" : "Menu";
    const char* second = app->isPlaying() ? "Stop" : "Play";
    app->setHostSoftKeys(first, first, static_cast<int>(kMenuKey), second, second, static_cast<int>(kPlayStopKey));
}

void RaveloxScreen::showAlert(const char* title, const char* message) {
    if (closingDown) return;
    keysOwed = true;
    ::showAlert(this, title, message);
}

void RaveloxScreen::showAlertOkCancel(IQvAlertResult* result, int kind, const char* title, const char* message) {
    if (!result) return;
    if (closingDown) {
        delete result;
        return;
    }
    keysOwed = true;
    ::showAlertOkCancel(this, new Question(result, &closingDown), kind, title, message);
}

void RaveloxScreen::openDialog(int dialog) {
    if (dialog == IRaveloxUi::kFxSlotEditorUnit && !closingDown) {
        // Nothing opens for a unit without an editor: the screen keeps its keys.
        if (!openFxSlotUnitEditor(this)) updateSoftKeys();
        return;
    }
    if (dialog == IRaveloxUi::kMasterEqualiser && !closingDown) {
        // The editor takes the keys; they come back when it has gone.
        keysOwed = true;
        if (!openMasterEqualiserEditor(this)) updateSoftKeys();
        return;
    }
    if (openCellDialog(dialog)) return;
    if (openFxDialogs(dialog)) return;
    if (openNetworkDialog(dialog)) return;
    if (dialog == IRaveloxUi::kPieceEditor) {
        openPieceEditor();
        return;
    }
    unwired.push_back(dialog);
}

bool RaveloxScreen::openFxDialogs(int dialog) {
    if (closingDown) return false;
    switch (dialog) {
        case IRaveloxUi::kFxPresetList:
            keysOwed = true;
            showFxPresetList(*this);
            return true;
        case IRaveloxUi::kFxSlotEditorNetwork:
            if (!openFxSlotNetworkEditor(this)) updateSoftKeys();
            return true;
        default:
            return false;
    }
}

void RaveloxScreen::closeFxSlotEditor() {
    if (app && app->fxSlotEditor) static_cast<FxSlotEditor*>(app->fxSlotEditor)->closeEditor();
}

void RaveloxScreen::closeCellEditors(int column, int row) {
    if (closingDown || !app) return;
    closeNetworkDialogKeepingEdits(column, row);
    closePieceEditorKeepingEdits(column, row);
    // The slot networks go only all together.
    if (column < 0 && app->fxSlotEditor) static_cast<FxSlotEditor*>(app->fxSlotEditor)->closeKeepingEdits();
    updateSoftKeys();
}

QvStream* RaveloxScreen::openFxmStream(QvDialog*, const char* path, const char* mode) {
    // Only files of the Documents tree: a dialog's path never reaches past it.
    if (!path || !*path || !mode || qvPathLeavesFolder(path) || !getContext()) return nullptr;
    const QvFile file(getContext(), resolveDocumentsFile(getContext(), path, false));
    if (mode[0] == 'w') return createFileReplaceStream(file, true);
    if (mode[0] == 'r') return createFileReadStream(file);
    return nullptr;
}

void RaveloxScreen::recreateVisualiser() {
    if (visualisers) visualisers->recreate();
}

void RaveloxScreen::openPart(Part part) {
    if (part == kVisualiser) {
        selectVisualiserOrChoose();
        return;
    }
    if (part == kMainMenu) {
        showMainMenu();
        return;
    }
    if (part == kVisualSettings) {
        openVisualSettingsDialog(*this);
        return;
    }
    if (part == kMixRecording) {
        if (!closingDown) {
            keysOwed = true;
            showMixdownRecordDialog(*this);
        }
        return;
    }
    if (part == kMicRecording) {
        if (!closingDown) askRecordCell(*this);
        return;
    }
    unwired.push_back(part);
}

void RaveloxScreen::openFxDialog(const char* unitName, bool enabled) {
    if (closingDown) return;
    keysOwed = true;
    createFxDialog(*this, unitName, enabled);
}

void RaveloxScreen::postEvent(uint32_t id, intptr_t value, int delayMs) {
    if (QvHostSurface* surface = getHostSurface()) surface->queueEvent(getSerial(), id, value, delayMs);
}

void RaveloxScreen::showFileDialog(const RaveloxFileDialogRequest& request) {
    QvFileDialogRequest r;
    r.startFolder = request.startFolder.c_str();
    r.rootFolder = request.rootFolder.c_str();
    r.filter = request.filter.c_str();
    r.result = request.receiver;
    // The application's receiver tells the answer by the code it asked with.
    r.requestId = request.mode1;
    keysOwed = true;
    ::showFileDialog(this, r);
}

void RaveloxScreen::showPopupMenu(const RaveloxPopupMenuRequest& request) {
    QvHostSurface* surface = getHostSurface();
    menus.remove_if([surface](const std::unique_ptr<MenuBridge>& b) { return !surface->resolve(b->menu.serial); });
    auto bridge = std::make_unique<MenuBridge>();
    bridge->request = request;
    for (const RaveloxMenuItem& item : bridge->request.items) bridge->items.push_back({item.id, item.text.c_str()});
    QvPopupMenuRequest r;
    r.items = bridge->items.data();
    r.count = static_cast<int>(bridge->items.size());
    r.title = bridge->request.title.c_str();
    if (request.callback) {
        r.callback = &MenuBridge::call;
        r.callbackContext = bridge.get();
    } else {
        r.owner = request.receiver;
    }
    r.menuId = request.menuId;
    r.hasPosition = request.hasPosition;
    r.x = request.x;
    r.y = request.y;
    keysOwed = true;
    if (QvDialog_PopupMenu* menu = ::showPopupMenu(this, r)) {
        bridge->menu = menu->getHandle();
        menus.push_back(std::move(bridge));
    }
}

// ---------------------------------------------------------------- the main menu and its actions

void RaveloxScreen::showMainMenu(const char* layout) {
    if (!app || closingDown || RaveloxMenuDialog::current(*this)) return;
    keysOwed = true;
    createMainMenuDialog(*this, layout);
}

void RaveloxScreen::closeMainMenu() { ::closeMainMenu(*this); }

int RaveloxScreen::selectVisualiserOrChoose() {
    if (!visualisers) {
        unwired.push_back(kVisualiser);
        return 0;
    }
    return visualisers->selectVisualiserOrChoose();
}

namespace {

int moreMenuHandler(RaveloxMenuCall& call) {
    if (!call.app || !call.item) return -996;
    if (call.flags & 1) {
        call.text = call.app->moreMenuItemText(*call.item);
        return 0;
    }
    if (auto* screen = dynamic_cast<RaveloxScreen*>(call.app->getUi())) screen->runMoreAction(call.item->id);
    return 0;
}

// The question whether the link goes inside a message for posting (Yes) or alone (No).
struct LinkForm final : IQvAlertResult {
    LinkForm(std::string link, std::string message) : link(std::move(link)), message(std::move(message)) {}
    void alertResult(int, bool confirmed) override {
        const std::string text = confirmed ? message + " " + link : link;
        setClipboardText(text.c_str());
        delete this;
    }
    std::string link, message;
};

std::string percentEncoded(const std::string& text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~' || c == '/' || c == ':') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

}  // namespace

void RaveloxScreen::runMoreAction(int item) {
    switch (item) {
        case kMoreShareFiles:
            keysOwed = true;
            showShareFilesDialog(this);
            break;
        case kMoreMail: shareMix(2); break;
        case kMoreQuit: runMenuAction(8); break;
        default: break;
    }
}

void RaveloxScreen::runMenuAction(int code) {
    if (!app) return;
    switch (code) {
        case 1:
            app->chosenPak = nullptr;
            keysOwed = true;
            createNewDialog(*this);
            break;
        case 2:
            app->mixes().showPakMixList();
            syncListView();
            break;
        case 3:
            app->mixes().saveMix(app->mixPath.c_str(), nullptr, false);
            break;
        case 4: {
            int length = 0;
            char* text = getClipboardText(&length);
            const int result = app->importMixText(text ? text : "", true);
            qvFree(text);
            // A text without a mix link is no import either.
            if (result == 2) showAlert("Import failed", "Format error");
            repaint();
            break;
        }
        case 5:
            shareMix(0);
            break;
        case 6: {
            static const RaveloxMenuItem items[] = {
                {kMoreShareFiles, 1333, {}}, {kMoreMail, 1334, {}}, {kMoreQuit, 1335, {}}, {-1, 0, {}}};
            app->showPopupMenu(0, items, 0, 0, 0, nullptr, &moreMenuHandler, 0);
            break;
        }
        case 8:
            if (QvHostSurface* surface = getHostSurface()) surface->requestClose();
            break;
        case 10:
            openPart(kMixRecording);
            break;
        default:
            break;
    }
}

void RaveloxScreen::shareMix(int mode) {
    if (!app) return;
    QvStream_ReadWrite_Memory* stream = createMemoryStream(0);
    if (!stream) return;
    std::string link;
    if (app->mixes().exportMix(app->mixPath.c_str(), stream)) {
        int size = 0;
        unsigned char* bytes = readStreamToBuffer(stream, &size);
        if (bytes) link.assign(reinterpret_cast<const char*>(bytes), static_cast<size_t>(size));
        qvFree(bytes);
    }
    stream->release();
    if (link.empty()) {
        showAlert("Export failed", "The mix could not be made into a link: nothing was exported.");
        return;
    }
    const std::string name = app->displayName.c_str();
    if (mode == 0) {
        keysOwed = true;
        ::showAlertYesNo(this, new LinkForm(link, "Listen to my mix " + name + ":"), 0, "Share the mix",
                         "Copy the link inside a message for posting?\n(No copies the link alone.)");
    } else if (mode == 2) {
        const std::string url = "mailto:?subject=" + percentEncoded("Ravelox mix " + name) +
                                "&body=" + percentEncoded(link);
        openUrl(getContext(), url.c_str());
    }
}

std::unique_ptr<QssAppHelpViewer> RaveloxScreen::createHelpViewer(ListList* list, QvGadget_List* gadget) {
    if (!app || !list) return nullptr;
    const RaveloxSkin* skin = app->getSkin();
    QssAppHelpViewerSetup setup;
    setup.catalogue = app->getStrings();
    setup.list = list;
    setup.gadget = gadget;
    setup.platformTags = "plat_desktop_linux;plat_desktop";
    setup.normalFont = setup.boldFont = listFont;
    setup.version = app->versionText.c_str();
    setup.nameText = "Ravelox";
    setup.pText = "Quorvane";
    if (skin) {
        // Appended piece by piece: a literal in front of a string trips a false -Wrestrict in GCC 12.
        setup.platformTags += ';';
        setup.platformTags += skin->help.tags.c_str();
        setup.textColour = skin->listStyle.textColour;
        setup.backgroundColour = skin->listStyle.backgroundColour;
        setup.helpLinkColour = skin->help.hpc;
        setup.webLinkColour = skin->help.uc;
        setup.selectionColour = skin->help.fc;
        setup.ruleColour = skin->help.hrc;
        setup.barWidth = skin->help.hbwi;
        setup.textIndent = skin->help.hbwh;
    }
    setup.rowWidth = gadget ? static_cast<int>(gadget->sendMessage(QV_LIST_ROW_WIDTH, 0)) : 0;
    if (QvHostSurface* surface = getHostSurface()) {
        setup.surfaceWidth = surface->getWidth();
        setup.surfaceHeight = surface->getHeight();
    }
    return std::make_unique<QssAppHelpViewer>(setup);
}

RaveloxScreen::OutputLimits RaveloxScreen::outputLimits() const {
    // The device's own format list: its default output format is the highest it offers.
    OutputLimits limits;
    int inRate = 0, inChannels = 0, frames = 0, buffers = 0;
    if (const QssContext* sound = app ? app->getSoundContext() : nullptr)
        sound->audioFormat(&limits.rate, &limits.channels, &inRate, &inChannels, &frames, &buffers);
    else
        getDefaultAudioFormat(&limits.rate, &limits.channels, &inRate, &inChannels, &frames, &buffers);
    return limits;
}

// ---------------------------------------------------------------- the list in place of the grid

void RaveloxScreen::syncListView() {
    if (!app || !listGadgetWidget) return;
    // Views 2 to 4 show the current list, which fills the screen's gadget from its next fill on.
    if (app->viewMode >= 2 && app->viewMode <= 4 && app->currentList && app->currentList != app->mixList.get() &&
        app->currentList->listGadget() != listViewAdapter.get())
        app->currentList->setListGadget(listViewAdapter.get());
    const bool wanted = app->viewMode != 0;
    if (wanted == listShown) return;
    listShown = wanted;
    listGadgetWidget->setVisible(wanted);
    if (wanted) listGadgetWidget->grabFocus();
    updateSoftKeys();
    repaint();
}

void RaveloxScreen::listStatus(QvGadget*, void* context, int code, int) {
    auto* screen = static_cast<RaveloxScreen*>(context);
    if (code != QV_STATUS_LIST_ACTIVATED || !screen->app) return;
    if (screen->app->viewMode == 1) screen->app->mixes().onMixListChosen();
    screen->syncListView();
}

bool RaveloxScreen::listKey(QvKeyEvent* event) {
    switch (event->code) {
        case QV_KEY_ESCAPE:
        case kMenuKey:
            app->viewMode = 0;
            syncListView();
            return true;
        case QV_KEY_LEFT:
        case QV_KEY_RIGHT:
            if (app->viewMode == 1) app->mixes().onMixListEvent();
            return true;
        case QV_KEY_UP:
        case QV_KEY_DOWN:
        case QV_KEY_ENTER:
            return listGadgetWidget && listGadgetWidget->handleEvent(event);
        default:
            return false;
    }
}

// ---------------------------------------------------------------- the holder

QvWidget* RaveloxScreenHolder::createApplication(QvHostSurface* surface) {
    auto* screen = new RaveloxScreen(surface);
    screen->attach();
    if (!screen->start()) {
        screen->release();
        return nullptr;
    }
    return screen;
}
