#pragma once
// The mixer on screen: the application widget of a surface. It makes and starts the mixer application with
// the surface's GUI adaptor and answers everything the application asks of its user interface: boxes and
// menus, posted events, soft keys, the splash, and the dialogs (those that later parts of the program open
// are only recorded until they are). It paints the grid, selects a cell when it is pressed and acts when
// it is released, moves the selection with the arrow keys and acts on Enter.

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "editors/IWembricFxmOpen.h"
#include "editors/IOmbrileFileEditor.h"
#include "mixer/IRaveloxUi.h"
#include "mixer_ui/RaveloxGridPainter.h"
#include "ui/QvGadgetList.h"
#include "ui/QvWidget.h"
#include "ui/QvWidgetAppAdaptor.h"

class QssAppRavelox;
class QvDrawableBitmap;
class RaveloxVisualiserHost;

class RaveloxScreen : public QvWidget, public IRaveloxUi, public IWembricFxmOpen, public IOmbrileFileEditor {
public:
    // What the screen opens that later parts of the program provide (beside the application's dialogs).
    enum Part : int {
        kMainMenu = 101,
        kVisualSettings = 102,
        kVisualiser = 103,
        kMixRecording = 104,
        kMicRecording = 105,
        kFxDialog = 106,
        kNewMixDialog = 107,
        kShareFilesDialog = 108,
    };

    explicit RaveloxScreen(QvHostSurface* surface);
    ~RaveloxScreen() override;
    const char* getName() const override { return "RaveloxScreen"; }

    // Makes the application at the surface's size and starts it on the sound-system context. False when it
    // cannot start.
    bool start();
    QssAppRavelox* getApp() const { return app.get(); }
    // The visualiser operations (made with the application).
    RaveloxVisualiserHost* getVisualisers() const { return visualisers.get(); }

    // ---- The widget ----
    void paint(QvGraphicsContext* g) override;
    bool mouseDown(const QvMouseEvent& e) override;
    void mouseUp(const QvMouseEvent& e) override;
    // A drag along a volume cell's bar that the press began there sets the cell's value.
    void mouseDrag(const QvMouseEvent& e) override;
    // Keys, and the events posted to the application.
    bool handleEvent(QvKeyEvent* event) override;
    // The application's periodic update, and a repaint while cells play.
    void surfaceTick() override;
    void resizeHook() override;
    void setUpHostSoftKeys() override { updateSoftKeys(); }
    bool takesMouse() const override { return true; }
    // Both the widget's and the interface's: the grid is drawn again.
    void repaint() override;

    // ---- The application's user interface ----
    void showAlert(const char* title, const char* message) override;
    void showAlertOkCancel(IQvAlertResult* result, int kind, const char* title, const char* message) override;
    // The screen's soft keys while no dialog is open: "Menu" (or "Done" over a list) and "Play" or "Stop".
    void updateSoftKeys() override;
    void refreshControlButton(int kind) override;
    void showSplash(const char* pakPath) override;
    void openDialog(int dialog) override;
    void openFxDialog(const char* unitName, bool enabled) override;
    // Delivered to the application's handleEvent after the delay, on a tick of the surface.
    void postEvent(uint32_t id, intptr_t value, int delayMs) override;
    void closeMainMenu() override;
    void closeFxSlotEditor() override;
    // Editors on a cell close, keeping their edits in it, before its units go: none follows a unit across.
    void closeCellEditors(int column, int row) override;
    void recreateVisualiser() override;
    void showFileDialog(const RaveloxFileDialogRequest& request) override;
    void showPopupMenu(const RaveloxPopupMenuRequest& request) override;
    // The cell dialogs: the content dialog, the content browser, and the mix settings through openDialog.
    void openContentDialog(const RaveloxContentDialogOpen& open) override;
    void openSampleBrowser(int selectorId, QssAppRavelox* receiver) override;

    // Opens what the screen's own boxes, cells and keys lead to.
    void openPart(Part part);

    // ---- The piece editor over the selected cell's composition (mixer_ui/RaveloxPieceEditor.cpp) ----
    static constexpr uint32_t kClosePieceEditorEvent = 0x7FFF86EC;
    void openPieceEditor();
    static void onPieceEditorOk(void* screen, QvDialog* dialog, intptr_t user);
    static void onPieceEditorCancel(void* screen, QvDialog* dialog, intptr_t user);
    bool loadPiece(mm_cellinfo* cell, const char* file, const void* data, int length) override;
    void lockSoundSystem() override;
    void unlockSoundSystem() override;
    // The piece editor open now, or null.
    QvDialog* pieceEditor() const;

    // ---- The main menu and what it leads to ----
    // Opens the main menu over the screen (a layout given for a test's own menu).
    void showMainMenu(const char* layout = nullptr);
    // The menu's actions: 1 the new-mix dialog, 2 the user's own mixes, 3 save, 4 import from the clipboard,
    // 5 export, 6 the pop-up of further actions, 7 nothing, 8 quit, 10 the mix-down recording dialog.
    void runMenuAction(int code);
    // The mix's link: 0 to the clipboard (asked whether inside a message for posting or alone), 2 by e-mail.
    void shareMix(int mode);
    // The visualiser, or its chooser when the current one is not available: 1 when the chooser opened.
    int selectVisualiserOrChoose();
    // A help viewer over the list and its gadget, its rows in the screen's list font (normal and bold).
    std::unique_ptr<class QssAppHelpViewer> createHelpViewer(class ListList* list, QvGadget_List* gadget);
    // The audio device's highest rate and channel count.
    struct OutputLimits {
        int rate = 44100, channels = 2;
    };
    OutputLimits outputLimits() const;
    // The further actions of the More pop-up: share files, the mix by e-mail, quit.
    static constexpr int kMoreShareFiles = 1, kMoreMail = 2, kMoreQuit = 3;
    void runMoreAction(int item);
    // The list shown in place of the grid while the view mode is not 0 (null when none).
    class RaveloxListView* listView() const { return listViewAdapter.get(); }
    QvGadget_List* listGadget() const { return listGadgetWidget; }
    // Shows or hides the list for the application's view mode.
    void syncListView();

    // ---- The application's file opener, which the FX slot editor hands the network editor ----
    // Paths below the Documents folder only: absolute paths and ".." are refused.
    QvStream* openFxmStream(QvDialog* dialog, const char* path, const char* mode) override;

    // ---- What the tests look at ----
    // The dialogs and parts asked for that nothing opens yet, in order.
    const std::vector<int>& unwiredCalls() const { return unwired; }
    bool isSplashShown() const { return splashShown; }
    bool isVolumeEditing() const { return volumeEditing; }
    // Times the grid was drawn anew (not just its live marks).
    int gridPaintCount() const { return gridPaints; }
    // The screen's hit test: the cell at a point of the widget (column, row) or false.
    bool cellAtPoint(int x, int y, int* column, int* row) const;

    static constexpr uint32_t kMenuKey = 0x7FFF831D;
    static constexpr uint32_t kPlayStopKey = 0x7FFF831E;

private:
    // What a press lands on: a cell, one of the top bar's boxes, or a hot area.
    struct Target {
        enum Kind { None, Cell, Box, Hot } kind = None;
        int column = -1, row = -1;  // a cell
        int index = -1;             // a box (0 menu, 1 visual settings, 2 visualiser) or a hot area
        bool operator==(const Target& o) const {
            return kind == o.kind && column == o.column && row == o.row && index == o.index;
        }
    };
    Target targetAt(int x, int y) const;
    void select(const Target& t);
    void act(const Target& t);
    void actOnCell(int column, int row);
    bool moveSelection(int dc, int dr);
    // A volume cell shows and sets the track's volume, or its pan after the toggle of row 0.
    void setVolumeCell(int row, int value);
    int volumeCellValue(int row) const;
    // The value at x along the bar of the volume cell.
    int volumeAtX(int column, int row, int x) const;
    // Up and Down step the selected volume cell until Select or Escape; false for other keys, which end it.
    bool volumeEditKey(uint32_t code);
    bool selectedBox(RaveloxCellRect* box) const;
    void hideSplash();

    std::unique_ptr<QssAppRavelox> app;
    std::unique_ptr<RaveloxVisualiserHost> visualisers;
    RaveloxGridPainter painter;
    QvDrawableBitmap* layer = nullptr;
    bool layerDirty = true;
    int gridPaints = 0;
    bool splashShown = false;
    // The splash goes by itself after this long, or at the first press or key, which do nothing else.
    static constexpr uint32_t kSplashMs = 2000;
    uint32_t splashSince = 0;
    std::string splashPak;
    Target pressed, hot;
    bool volumeEditing = false;
    std::vector<int> unwired;
    bool closingDown = false;
    int lastDialogCount = 0;
    // A dialog was opened since the screen last set its soft keys: they come back when none is open.
    bool keysOwed = false;
    struct MenuBridge;
    std::list<std::unique_ptr<MenuBridge>> menus;
    QvGadget_List* listGadgetWidget = nullptr;
    std::unique_ptr<class RaveloxListView> listViewAdapter;
    QvFont* listFont = nullptr;
    bool listShown = false;
    static void listStatus(QvGadget* gadget, void* context, int code, int);
    bool listKey(QvKeyEvent* event);
    // Opens the cell dialog that openDialog names; false for any other.
    bool openCellDialog(int dialog);
    // The preset list and the slot editor's network side; false for a dialog they are not.
    bool openFxDialogs(int dialog);
    // The network sets and effect lines dialogs of the selected synth-layer cell (RaveloxScreenNetworkDialogs.cpp);
    // false for any other dialog.
    bool openNetworkDialog(int dialog);
    // Closes an open one while what it works on still stands.
    void closeNetworkDialog();
    // Closes an open one on the cell (every cell for column -1), its edits kept in the cell as OK keeps them.
    void closeNetworkDialogKeepingEdits(int column, int row);
    // The event by which an answered network dialog closes; false for any other.
    bool networkDialogEvent(uint32_t code);
    std::shared_ptr<struct RaveloxNetworkSession> networkSession;

public:
    // The open network sets or effect lines dialog, or null.
    QvDialog* networkDialog() const;

private:
    // What the open piece editor works on (shared: its type is the opener's own).
    std::shared_ptr<struct RaveloxPieceEditorSession> pieceSession;
    void closePieceEditor();
    void closePieceEditorKeepingEdits(int column, int row);
};

// Makes a dialog of the screen's, builds it (with the arguments given) and opens it over the screen; null,
// and nothing left behind, when it does not build.
template <class Dialog, class... BuildArgs>
Dialog* openOverScreen(RaveloxScreen& screen, BuildArgs&&... buildArgs) {
    auto* dialog = new Dialog(screen);
    dialog->initWidget();
    if (!dialog->build(std::forward<BuildArgs>(buildArgs)...)) {
        dialog->release();
        return nullptr;
    }
    dialog->open(&screen);
    return dialog;
}

// The holder a toolkit component attaches: its application object is a started RaveloxScreen.
class RaveloxScreenHolder : public QvWidget_AppAdaptor {
public:
    explicit RaveloxScreenHolder(QvContext* context) : QvWidget_AppAdaptor(context, 0) {}

protected:
    QvWidget* createApplication(QvHostSurface* surface) override;
};
