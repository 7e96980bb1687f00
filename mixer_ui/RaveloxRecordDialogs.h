#pragma once
// The recording dialogs over the mixer screen: the microphone recording into a cell and the mix recording,
// live or rendered offline as fast as the machine allows. Both list the recordings folder newest first and
// preview, rename and delete a recording; a recording's side file ("_ravelox.xml", its tempo and root) goes
// wherever the recording goes. The dialogs only drive the application's recorder.

#include <memory>
#include <string>

#include "base/QvString.h"
#include "content/ListList.h"
#include "ui/QvStdDialogs.h"

class QssAppRavelox;
class QvFont;
class QvGadget_Button;
class QvGadget_Checkbox;
class QvGadget_List;
class QvGadget_Text;
class RaveloxListView;
class RaveloxScreen;

// What both recording dialogs share: the recordings list and its delete, rename and preview.
class RaveloxRecordingsDialog : public QvStdDialog, public IEditTextDialogResult {
public:
    explicit RaveloxRecordingsDialog(RaveloxScreen& screen);
    ~RaveloxRecordingsDialog() override;
    // Escape and both soft keys are the close request.
    bool handleEvent(QvKeyEvent* event) override;
    virtual void closeRequest() = 0;
    void setUpHostSoftKeys() override;
    void onStatus(QvGadget* gadget, int code) override;
    void editTextDialogResult(bool confirmed, int requestId, const char* text) override;

    QssAppRavelox* app() const;
    RaveloxScreen& owner() const { return screen; }
    ListList& recordings() { return list; }
    QvGadget_List* recordingsGadget() const { return recordingsList; }

    // The confirmed delete of the recording at that absolute path, with its side file.
    void deleteConfirmed(const std::string& absolutePath);
    // Fills the list from the folder again (a rescan).
    void refill();

protected:
    // The recordings folder of the options (written with the default when empty).
    virtual QvString& folderPath() = 0;
    virtual ListList::FileFilter fileFilter() const = 0;
    // Where the rename box opens.
    virtual QvWidget* renameParent() = 0;
    // After the layout loaded: the list bound, sorted newest first, filled and row 0 selected.
    void bindList();
    void deleteSelected();
    void renameSelected();
    void togglePreview();
    void hideClipboard();

    RaveloxScreen& screen;
    QvGadget_List* recordingsList = nullptr;
    QvGadget_Button *deleteButton = nullptr, *clipboardButton = nullptr, *renameButton = nullptr,
                    *previewButton = nullptr, *settingsButton = nullptr, *okButton = nullptr;

private:
    ListList list;
    std::unique_ptr<RaveloxListView> view;
    QvFont* rowFont = nullptr;
};

class RaveloxMicRecordDialog : public RaveloxRecordingsDialog {
public:
    static constexpr const char* kLayout = "quorvane/gadgets/ravelox_micrecord/gui.xml";
    static constexpr const char* kRecordingTitle = "Recording...";

    explicit RaveloxMicRecordDialog(RaveloxScreen& screen);
    ~RaveloxMicRecordDialog() override;
    const char* getName() const override { return "RaveloxMicRecordDialog"; }
    bool build();
    void onGadgetPressed(QvWidget* gadget) override;
    void close() override;

    // Asks first while the capture records; otherwise stops any preview and closes.
    void closeRequest() override;
    // Stops the recording (into the target cell in record-target mode) and goes back to idle.
    void stopRecording();
    bool showsRecording() const { return recordingShown; }

protected:
    QvString& folderPath() override;
    ListList::FileFilter fileFilter() const override;
    QvWidget* renameParent() override;

private:
    void recordToggle();
    void showIdle();
    void leaveGrid();
    QvGadget_Text* titleGadget = nullptr;
    QvString savedTitle;
    QvGadget_Button *recordButton = nullptr, *stopButton = nullptr;
    bool recordingShown = false;
};

class RaveloxMixdownRecordDialog : public RaveloxRecordingsDialog {
public:
    static constexpr const char* kLayout = "quorvane/gadgets/ravelox_mixdownrecord/gui.xml";

    explicit RaveloxMixdownRecordDialog(RaveloxScreen& screen);
    const char* getName() const override { return "RaveloxMixdownRecordDialog"; }
    bool build();
    void onGadgetPressed(QvWidget* gadget) override;
    // Stops any preview and closes: a live recording runs on without the dialog.
    void closeRequest() override;

    // The answer to the mix-down question: when confirmed, the mix renders offline for the mixdown options'
    // bars at their format into a recording, and the options and the mixer's format come back as they were.
    void runOfflineMixdown(bool confirmed);
    // The answer to the live recording's question, confirmed: the recording starts and the dialog closes, or
    // the start's failure is told over the dialog.
    void startLiveRecording();
    // Whether the question is open (the stop button stands in place of the mix-down button).
    bool asking() const;
    // Blocks the last offline mix-down rendered.
    int renderedBlocks() const { return rendered; }

protected:
    QvString& folderPath() override;
    ListList::FileFilter fileFilter() const override;
    QvWidget* renameParent() override { return this; }

private:
    void showAsking(bool on);
    void syncRecordMode();
    void email();
    QvGadget_Button *mixdownButton = nullptr, *stopButton = nullptr, *recordButton = nullptr,
                    *emailButton = nullptr;
    QvGadget_Checkbox *midiCheckbox = nullptr, *audioCheckbox = nullptr;
    int rendered = 0;
};

// The recordings dialogs over the screen; null when the layout does not load (nothing is shown then).
RaveloxMicRecordDialog* createMicRecordDialog(RaveloxScreen& screen);
RaveloxMixdownRecordDialog* createMixdownRecordDialog(RaveloxScreen& screen);
// Stops playback and opens the mix recording dialog.
RaveloxMixdownRecordDialog* showMixdownRecordDialog(RaveloxScreen& screen);
// "Delete this file?" with Ok and Cancel over the screen.
void confirmDeleteFile(RaveloxScreen& screen, IQvAlertResult* result);
// Whether the recordings dialogs offer e-mail.
bool canSendEmail();

// The microphone's road on the grid: "Select the cell to which you wish to record"; Ok puts the grid into
// record-target mode (9), in which the next content cell tapped opens the microphone dialog for it.
class IQvAlertResult_VoiceSelectCell final : public IQvAlertResult {
public:
    explicit IQvAlertResult_VoiceSelectCell(RaveloxScreen& screen) : screen(screen) {}
    void alertResult(int kind, bool confirmed) override;

private:
    RaveloxScreen& screen;
};
// The mic cell's question; nothing without an audio capture.
void askRecordCell(RaveloxScreen& screen);
// A tap on the grid in record-target mode: a content cell becomes the target and its dialog opens; any other
// cell leaves the mode. True when the tap was taken so.
bool takeRecordTargetTap(RaveloxScreen& screen, int column, int row);
