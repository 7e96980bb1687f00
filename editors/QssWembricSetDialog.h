#pragma once
// What the network sets and effect lines dialogs share: both edit a set of networks of a playing synth-layer
// cell, send every change to the cell's synth at once, edit one network at a time in the network editor,
// exchange the set through the clipboard, and show in their line list which notes each line plays.

#include <cstdint>
#include <string>

#include "base/QvString.h"
#include "editors/QssAppWembricDialog_Fxm.h"
#include "editors/QssEditorFactories.h"
#include "editors/WembricEditRecord.h"
#include "players/QssAppLibMidistream.h"

class QvGadget_List;

class QssWembricSetDialog : public QssAppWembricDialog, public IWembricFxmEdit {
public:
    // Posted 50 ms after the network editor answered, and every 500 ms for the monitor.
    static constexpr uint32_t kEditorClosedEvent = 0x7FFF86E9;
    static constexpr uint32_t kMonitorEvent = 0x7FFF86EA;
    static constexpr int kLines = 16;

    explicit QssWembricSetDialog(QvHostSurface* surface) : QssAppWembricDialog(surface) {}
    ~QssWembricSetDialog() override;

    bool handleEvent(QvKeyEvent* event) override;
    void setUpHostSoftKeys() override;
    int onAudioFormat(const void* format) override;
    void close() override;

    void confirm();
    // Sends the opening set again, then reports the cancel.
    void cancel();
    // After Cancel the opening text, else the set with what the open network editor holds.
    char* takeResultText() override;
    void importFromClipboard();
    void exportToClipboard();
    // Rewrites each line's row from the unit's note table.
    void refreshMonitor();

    QvDialog* openUnitEditor(QssAppWembricDialog_Fxm*, const char* editorKey, const QssDialogOpenParams*) override;
    const char* getLastFilePath(QssAppWembricDialog_Fxm*) override;
    void setLastFilePath(QssAppWembricDialog_Fxm*, const char* path) override;

    // ---- What tests and owners read ----
    QssAppWembricDialog_Fxm* networkEditor() const;
    int currentLine() const { return line; }
    bool isCancelled() const { return cancelled; }
    const QvString& initialText() const { return initial; }
    QvGadget_List* lines() const { return lineList; }

protected:
    // Copies the record, loads the layout, finds the line list and keeps the opening text.
    bool buildSet(QvWidget* parent, WembricEditRecord* record, const QssDialogOpenParams* open, const char* layout,
                  const QvGadgetHandlerEntry* handlers, const QvString& opening);
    // Registers the dialog as open, sets its soft keys and starts the monitor.
    void finishBuild();
    // The command to the cell's synth; false without a target.
    bool sendCommand(int code, intptr_t argument);
    bool sendRecord(int code, WembricCommandRecord& record) {
        return sendCommand(code, reinterpret_cast<intptr_t>(&record));
    }
    // Opens the network editor on text (closing an open one first, taking its text).
    void openNetworkEditor(const QvString& text, int polyphony, int32_t flags);
    // Takes the open editor's text (takeEditorText) and closes it.
    void closeEditorTakingText();
    // Closes it and forgets what it held.
    void dropEditor();
    // Keeps what the open editor holds in the entry it edits, without sending it.
    void takeOpenEditorText();
    // The editor's result: the caller owns it (qvFree).
    virtual void takeEditorText(char* text, int length) = 0;
    virtual bool applySetText(const char* text, int length) = 0;
    virtual void writeSet(QvString& out) = 0;
    virtual bool lineHasNetwork(int line) const = 0;
    virtual const char* mark() const = 0;
    // The line's row without notes: its number, with the mark when the line has a network.
    std::string plainRow(int line) const;
    // The line list's current row as the current line.
    void takeLineFromList();

    WembricEditRecord* record = nullptr;
    QssDialogOpenParams params;
    QvWidgetHandle editorHandle;
    QvGadget_List* lineList = nullptr;
    QvGadget* okButton = nullptr;
    QvGadget* exportButton = nullptr;
    QvGadget* importButton = nullptr;
    int line = 0;
    QvString initial;
    bool cancelled = false;
    ListeningMap monitor;

private:
    static void editorAnswered(void* context, QvDialog*, intptr_t);
    bool stacked = false;
};
