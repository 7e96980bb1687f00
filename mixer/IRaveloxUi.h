#pragma once
// What the mixer application asks of its user interface. The application is headless; the screen that shows it
// implements this, and every call does nothing until one does.

#include <cstdint>

#include "base/QvBase.h"
#include "mixer/RaveloxRequests.h"

class QssAppRavelox;

class IRaveloxUi {
public:
    // The dialogs and menus the application opens through the interface.
    enum Dialog : int {
        kContentBrowser = 1,
        kCellContentMenu = 2,
        kContentDialog = 3,
        kTempoRootDialog = 4,
        kMasterEqualiser = 5,
        kFxPresetList = 6,
        kFxSlotEditorUnit = 7,
        kFxSlotEditorNetwork = 8,
        kEffectsEditor = 9,
        kNetworkSetsEditor = 10,
        kPieceEditor = 11,
    };

    virtual ~IRaveloxUi() = default;
    virtual void showAlert(const char* title, const char* message) { (void)title, (void)message; }
    // A question with the buttons "Ok" and "Cancel". The result hears the answer once, now or later, and then
    // deletes itself; a question still open when the application goes is deleted unanswered. Without a screen
    // to ask on the answer is Cancel, at once.
    virtual void showAlertOkCancel(IQvAlertResult* result, int kind, const char* title, const char* message) {
        (void)title, (void)message;
        if (result) result->alertResult(kind, false);
    }
    virtual void repaint() {}
    virtual void updateSoftKeys() {}
    virtual void refreshControlButton(int kind) { (void)kind; }
    virtual void showSplash(const char* pakPath) { (void)pakPath; }
    virtual void openDialog(int dialog) { (void)dialog; }
    // The FX dialog of a slot's unit; enabled is whether the slot plays its FX.
    virtual void openFxDialog(const char* unitName, bool enabled) { (void)unitName, (void)enabled; }
    virtual void postEvent(uint32_t id, intptr_t value, int delayMs) { (void)id, (void)value, (void)delayMs; }
    // Closes the main menu when it is open.
    virtual void closeMainMenu() {}
    // Closes an open FX slot editor without taking its text (a mix opens or the audio format changes).
    virtual void closeFxSlotEditor() {}
    // The units of the cell (column, row), or of every cell when column is -1, are about to go: every editor
    // opened on such a cell closes first, leaving what it has edited in the cell, so that the cell's next
    // units play the edits and no editor holds a unit that has gone.
    virtual void closeCellEditors(int column, int row) { (void)column, (void)row; }
    // Makes a showing visualiser again (its words and settings changed); nothing while none shows.
    virtual void recreateVisualiser() {}
    // Dialogs opened with their open data; an interface that only tells dialogs apart is told which one.
    virtual void openContentDialog(const RaveloxContentDialogOpen& open) {
        (void)open;
        openDialog(kContentDialog);
    }
    // The content selector as item selector `selectorId`; it answers the application's dialogItemSelected.
    virtual void openSampleBrowser(int selectorId, QssAppRavelox* receiver) {
        (void)selectorId, (void)receiver;
        openDialog(kContentBrowser);
    }
    virtual void showFileDialog(const RaveloxFileDialogRequest& request) { (void)request; }
    virtual void showPopupMenu(const RaveloxPopupMenuRequest& request) {
        if (request.dialog) openDialog(request.dialog);
    }
};
