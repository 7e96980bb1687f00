#pragma once
// The visual settings of the mix over a live preview of its visualiser: which visualiser and particle shape
// show, the custom words and how they are shown, which events make particles, and whether the last track
// plays on taps. Lists, boxes and radios act at once on the mix and on the defaults new mixes start with;
// the words reach the mix when the dialog closes. Its buttons also lead back to the visualiser, the mixer
// and the main menu, play and stop, open, save and share the mix, and move the words through the clipboard.

#include <cstdint>

#include "mixer/RaveloxOptions.h"
#include "ui/QvStdDialogs.h"

class QvGadget_Button;
class QvGadget_Checkbox;
class QvGadget_List;
class QvGadget_TextArea;
class RaveloxScreen;

class RaveloxVisualSettingsDialog : public QvStdDialog {
public:
    static constexpr const char* kLayout = "quorvane/gadgets/visualsettings/gui.xml";
    static constexpr int kMaxWords = 140;
    // The preview's frame clock.
    static constexpr uint32_t kFrameEvent = 0x7FFF86EA;
    static constexpr int kFrameMs = 50;
    // What a close leads to.
    enum CloseType : int {
        kToMainMenu = 0,
        kToVisualiser = 1,
        kToMixer = 2,
        kToSaveMix = 3,
        kToOwnMixes = 5,
        kToMixdownRecording = 6,
    };

    explicit RaveloxVisualSettingsDialog(RaveloxScreen& screen);
    ~RaveloxVisualSettingsDialog() override;
    const char* getName() const override { return "RaveloxVisualSettingsDialog"; }
    // The open dialog, or null.
    static RaveloxVisualSettingsDialog* current();

    bool build();
    void addChild(QvWidget* child, int layer = 0) override;
    void removeChild(QvWidget* child) override;
    bool handleEvent(QvKeyEvent* event) override;
    void setUpHostSoftKeys() override;
    void onGadgetPressed(QvWidget* gadget) override;
    void onStatus(QvGadget* gadget, int code) override;
    void close() override;

    // Stores the words and closes, then goes where the type says.
    void closeWith(int type);
    // Puts back what the mix had at opening (the defaults changed meanwhile stay) and shows the visualiser.
    void revert();
    // The boxes, radios and list rows as they stand become the defaults of new mixes.
    void saveAsDefaults();

    QvGadget* gadget(const char* name) const { return findGadget(name); }
    int coveringChildren() const { return covering; }

private:
    void recreatePreview();
    void closePreview();
    void showPlaying(bool playing);
    void setBox(QvGadget_Checkbox* box, int state);
    bool ticked(QvGadget_Checkbox* box) const;
    void setFlag(int RaveloxVisualOptions::*field, int state);

    RaveloxScreen& screen;
    RaveloxVisualOptions saved;
    bool savedTapAuto = true;
    int covering = 0;
    bool frameClockRunning = false;
    bool built = false;

    QvGadget_Button *visButton = nullptr, *mixerButton = nullptr, *playButton = nullptr, *stopButton = nullptr,
                    *openButton = nullptr, *tweetButton = nullptr, *saveButton = nullptr, *cancelButton = nullptr,
                    *defaultsButton = nullptr, *importButton = nullptr, *exportButton = nullptr,
                    *clearButton = nullptr;
    QvGadget_List *visualiserList = nullptr, *shapeList = nullptr;
    QvGadget* panel = nullptr;
    QvGadget_TextArea* words = nullptr;
    QvGadget_Checkbox *wordbank = nullptr, *showLyric = nullptr, *messageRadio = nullptr, *wordsRadio = nullptr,
                      *extraWords = nullptr, *jumbled = nullptr, *musicEvents = nullptr, *tapEvents = nullptr,
                      *tapAuto = nullptr;
};

// Makes, builds and shows the dialog over the screen; null (nothing left) when it does not build.
RaveloxVisualSettingsDialog* openVisualSettingsDialog(RaveloxScreen& screen);
// Closes an open visual settings dialog with type 0 (which opens the main menu).
void closeVisualSettingsDialog();

// "New mix?" answered: with the close flag the settings dialog and the main menu it opens go; a random mix
// of the current pak is made; with the show flag the visualiser shows again.
class IQvAlertResult_NewRandomNoDialog : public IQvAlertResult {
public:
    IQvAlertResult_NewRandomNoDialog(RaveloxScreen& screen, bool showVisualiser, bool closeVisualSettings)
        : screen(screen), showVisualiser(showVisualiser), closeVisualSettings(closeVisualSettings) {}
    void alertResult(int kind, bool confirmed) override;

private:
    RaveloxScreen& screen;
    bool showVisualiser, closeVisualSettings;
};

// "Save settings as new defaults?" answered: confirmed, the dialog's settings become the defaults.
class IQvAlertResult_VisSettingsSaveAsDefaults : public IQvAlertResult {
public:
    explicit IQvAlertResult_VisSettingsSaveAsDefaults(RaveloxVisualSettingsDialog* dialog) : dialog(dialog) {}
    void alertResult(int kind, bool confirmed) override;

private:
    RaveloxVisualSettingsDialog* dialog;
};
