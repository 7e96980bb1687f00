#include "mixer_ui/RaveloxScreen.h"

#include "content/RaveloxSkin.h"
#include "mixer/QssAppRavelox.h"
#include "sound/QssContext.h"
#include "ui/QvGraphics.h"
#include "ui/QvGuiAdaptor.h"
#include "ui/QvHostSurface.h"
#include "ui/QvKeys.h"
#include "ui/QvStdDialogs.h"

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
    // Boxes and menus go before the application they would answer.
    while (!getChildren().empty()) {
        QvWidget* child = getChildren().back();
        removeChild(child);
        child->release();
    }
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
    return true;
}

void RaveloxScreen::mouseUp(const QvMouseEvent& e) {
    const Target p = pressed;
    pressed = Target();
    if (p.kind != Target::None && targetAt(e.x, e.y) == p) act(p);
}

void RaveloxScreen::act(const Target& t) {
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
    const int column = app->selectedColumn, row = app->selectedRow;
    if (app->handleEvent(static_cast<int>(event->code), event->data)) {
        app->selectCell(column, row);
        updateSoftKeys();
        return true;
    }
    if (!isKeyboardKey(event->code) || app->isEditorOpen()) return false;
    if (splashShown) {
        hideSplash();
        return true;
    }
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
            openPart(kMainMenu);
            return true;
        default:
            return false;
    }
}

void RaveloxScreen::surfaceTick() {
    if (!app) return;
    app->update();
    QssContext* sound = getSoundContext();
    const int dialogs = sound ? sound->openDialogCount() : 0;
    // The last dialog took its keys along: the screen's come back.
    if (dialogs == 0 && (keysOwed || lastDialogCount > 0)) updateSoftKeys();
    lastDialogCount = dialogs;
    if (app->isPlaying() && !app->isEditorOpen()) QvWidget::repaint();
}

void RaveloxScreen::resizeHook() {
    if (!app) return;
    app->setSize(getWidth(), getHeight());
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

void RaveloxScreen::openDialog(int dialog) { unwired.push_back(dialog); }

void RaveloxScreen::openPart(Part part) { unwired.push_back(part); }

void RaveloxScreen::openFxDialog(const char* unitName, bool enabled) {
    unwired.push_back(kFxDialog);
    fxDialogNames.push_back(std::string(unitName ? unitName : "") + (enabled ? " on" : " off"));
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
