#pragma once
// The mixer's main menu: a full-screen dialog of large buttons over the mixer for the file actions, recording,
// help and settings, the visualiser, playing and the master volume. While it lives it is the current main
// menu, which others close through closeMainMenu.

#include "ui/QvStdDialogs.h"

class QvGadget_Button;
class QvGadget_Slider_Base;
class RaveloxScreen;

class RaveloxMenuDialog : public QvStdDialog {
public:
    static constexpr const char* kLayout = "quorvane/gadgets/ravelox_menu/gui.xml";

    explicit RaveloxMenuDialog(RaveloxScreen& screen);
    ~RaveloxMenuDialog() override;
    const char* getName() const override { return "RaveloxMenuDialog"; }

    // Loads the layout (the given path instead of kLayout, for a test's own) and sets the buttons up. False
    // when the layout does not load.
    bool build(const char* layout = nullptr);
    bool handleEvent(QvKeyEvent* event) override;
    // A closing menu is no longer the current one, though it goes a tick later.
    void close() override;
    void setUpHostSoftKeys() override;
    void onGadgetPressed(QvWidget* gadget) override;
    void onSliderMoved(QvGadget* gadget, int position) override;

    // The open main menu (the last one opened), or null.
    static RaveloxMenuDialog* current();
    // The open main menu over this screen, or null: each instance of the plug-in has a screen of its own, and
    // one's menu is none of the other's business.
    static RaveloxMenuDialog* current(const RaveloxScreen& screen);

private:
    void visualiserAction();
    void showPlaying(bool playing);

    RaveloxScreen& screen;
    QvGadget_Button *visualiserButton = nullptr, *mixerButton = nullptr, *newButton = nullptr,
                    *openButton = nullptr, *saveButton = nullptr, *importButton = nullptr, *exportButton = nullptr,
                    *moreButton = nullptr, *helpButton = nullptr, *settingsButton = nullptr,
                    *previewButton = nullptr, *vizSettingsButton = nullptr, *playButton = nullptr,
                    *stopButton = nullptr;
    QvGadget_Slider_Base* volume = nullptr;
};

// Makes, builds and shows the main menu over the screen; a menu whose layout does not load is released and
// the screen stays as it was. The menu, or null.
RaveloxMenuDialog* createMainMenuDialog(RaveloxScreen& screen, const char* layout = nullptr);
// Closes the open main menu, if any.
void closeMainMenu();
// Closes the main menu over this screen, if any.
void closeMainMenu(const RaveloxScreen& screen);
