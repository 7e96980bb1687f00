#pragma once
// The program's top-level window: the content component with the menus and commands, the widget adaptor that
// hosts the mixer's drawing surface and the mixer application object, the splash while it is up, and the
// shell's preferences. The stand-alone program makes one at start-up and deletes it at shutdown; a plug-in
// builds the same window in its editor, in its own form.

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include "app/QvSplashScreen.h"
#include "app/RaveloxLookAndFeel.h"
#include "app/RaveloxPreferences.h"

class ContentComp;
class QvContext;
class QvString;
class QssAppRavelox;
class QssContext;
class QvWidgetJuceComponentAdaptor_Ravelox;

// How a plug-in's window differs from the program's.
struct RaveloxWindowForm {
    // No device name lists (stored names are taken as they are), no File menu, no Exit or Restore Window
    // Size, the close button only hides, and the surface is sized to the content as it is.
    bool hostedInPlugin = false;
    // The window never gets a menu bar.
    bool menuBarHidden = false;
};

class ravelox_Window : public juce::DocumentWindow, public IQvSplashScreenListener {
public:
    static constexpr juce::uint32 kBackgroundColour = 0xFFFF6600;
    static constexpr int kMinimumWidth = 150, kMinimumHeight = 200;

    // width and height are the size of the content area. The mixer is made and started, the splash shown
    // for two seconds and the window made visible.
    ravelox_Window(QssContext* soundContext, int width, int height, const RaveloxWindowForm& form = {});
    // The plug-in's form: both switches set, a fixed content of kPluginWidth x kPluginHeight, no place on
    // the desktop until the host's editor adopts it, not resizable and no title bar. Its mixer opens the
    // starter mix stopped and leaves the autosave alone; the preferences are the stand-alone program's.
    explicit ravelox_Window(QssContext* soundContext);
    static constexpr int kPluginWidth = 320, kPluginHeight = 460;
    // Saves the preferences first, then removes the menu bar, the adaptor with the mixer and the content.
    ~ravelox_Window() override;

    // The state text's bytes to the mixer; nothing without one.
    void restoreAppState(const QvString& text);
    // Unless the menu bar is hidden: the model's menu bar (24 pixels), or none for null.
    void setMenuBarModel(juce::MenuBarModel* model);
    void loadPreferences();
    bool savePreferences();

    void closeButtonPressed() override;
    void splashScreenClosed() override { splash = nullptr; }

    QssContext* getSoundContext() const { return soundContext; }
    QvContext* getContext() const { return context; }
    QvWidgetJuceComponentAdaptor_Ravelox* getAdaptor() const { return adaptor.get(); }
    ContentComp* getContent() const { return content; }
    QvSplashScreen* getSplash() const { return splash; }
    QssAppRavelox* getApp() const { return app; }
    juce::ApplicationCommandManager* getCommandManager() const { return commandManager.get(); }
    RaveloxPreferences& getPreferences() { return preferences; }
    bool isHostedInPlugin() const { return form.hostedInPlugin; }
    bool isStarted() const { return started; }
    bool getCheckForUpdateAtStart() const { return preferences.checkForUpdateAtStart; }
    raveloxLookAndFeel& getRaveloxLookAndFeel() { return lookAndFeel; }

private:
    friend class ContentComp;

    QssContext* soundContext;
    QvContext* context;
    RaveloxWindowForm form;
    bool started = false;
    raveloxLookAndFeel lookAndFeel;
    RaveloxPreferences preferences;
    std::unique_ptr<juce::ApplicationCommandManager> commandManager;
    ContentComp* content = nullptr;  // owned through the content slot
    std::unique_ptr<QvWidgetJuceComponentAdaptor_Ravelox> adaptor;
    QvSplashScreen* splash = nullptr;  // deletes itself; its destructor clears this
    QssAppRavelox* app = nullptr;      // the adaptor's
};
