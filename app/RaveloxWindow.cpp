#include "app/RaveloxWindow.h"

#include "app/ContentComp.h"
#include "app/QvWidgetJuceComponentAdaptor.h"
#include "base/QvContext.h"
#include "base/QvString.h"
#include "mixer/QssAppRavelox.h"
#include "sound/QssContext.h"
#include "ui/Qv2dComponent_Juce.h"

namespace {

void registerCommands(juce::ApplicationCommandManager& manager, juce::ApplicationCommandTarget* first,
                      juce::ApplicationCommandTarget* second) {
    manager.registerAllCommandsForTarget(first);
    manager.registerAllCommandsForTarget(second);
}

}  // namespace

ravelox_Window::ravelox_Window(QssContext* sound)
    : ravelox_Window(sound, kPluginWidth, kPluginHeight, RaveloxWindowForm{true, true}) {}

ravelox_Window::ravelox_Window(QssContext* sound, int width, int height, const RaveloxWindowForm& f)
    : juce::DocumentWindow("Ravelox", juce::Colour(kBackgroundColour), juce::DocumentWindow::allButtons,
                           !f.hostedInPlugin),
      soundContext(sound),
      context(sound ? sound->getQvContext() : nullptr),
      form(f) {
    if (form.hostedInPlugin) {
        // The host's editor gives it a place and sets its title bar again.
        setResizable(false, false);
        setTitleBarHeight(0);
    } else {
        setResizable(true, false);
    }

    // The program's audio device always opens the system's default devices; these names label them in the
    // Options menu and the preferences.
    if (!form.hostedInPlugin && soundContext) {
        soundContext->getAudioDevice();
        if (context) {
            context->getOutputDeviceNames().append("Wave Out");
            context->getInputDeviceNames().append("Wave In");
            context->getOutputDeviceName() = "Wave Out";
            context->getInputDeviceName() = "Wave In";
        }
    }
    loadPreferences();

    commandManager = std::make_unique<juce::ApplicationCommandManager>();
    content = new ContentComp(this);
    setContentOwned(content, false);
    // The menu bar goes in before the content area takes its size, so that the content area stays exactly
    // width x height and the surface is laid out once for it.
    setMenuBarModel(content);
    content->startCountingResizes();
    setContentComponentSize(width, height);

    adaptor = std::make_unique<QvWidgetJuceComponentAdaptor_Ravelox>(content, context, "Ravelox", width, height, 1);
    app = adaptor->getApp();
    if (app) app->pluginForm = form.hostedInPlugin;

    juce::ApplicationCommandTarget* application = juce::JUCEApplication::getInstance();
    registerCommands(*commandManager, content, application);
    addKeyListener(commandManager->getKeyMappings());
    content->setApplicationCommandManagerToWatch(commandManager.get());
    // Commands reach the content whichever component has the focus; what it does not know goes on to the
    // application object.
    commandManager->setFirstCommandTarget(content);
    setContentComponentSize(width, height);
    registerCommands(*commandManager, application, content);
    commandManager->getKeyMappings()->resetToDefaultMappings();

    // Visible first: only a component on the screen can take the keyboard focus.
    setVisible(true);
    adaptor->grabFocus();
    // Key presses go to the drawing surface, not the window.
    if (getPeer()) setWantsKeyboardFocus(false);
    content->showSplash(ContentComp::kStartSplashMs);
}

ravelox_Window::~ravelox_Window() {
    savePreferences();
    setMenuBarModel(nullptr);
    if (commandManager) removeKeyListener(commandManager->getKeyMappings());
    app = nullptr;
    adaptor.reset();
    clearContentComponent();
    content = nullptr;
    commandManager.reset();
}

void ravelox_Window::restoreAppState(const QvString& text) {
    if (app) app->readAppState(text.c_str(), text.length());
}

void ravelox_Window::setMenuBarModel(juce::MenuBarModel* model) {
    if (form.menuBarHidden) return;
    setMenuBar(model, ContentComp::kMenuBarHeight);
}

void ravelox_Window::loadPreferences() {
    preferences.load(context, form.hostedInPlugin);
}

bool ravelox_Window::savePreferences() {
    return preferences.save(context);
}

void ravelox_Window::closeButtonPressed() {
    if (form.hostedInPlugin) {
        setVisible(false);
        return;
    }
    qvRequestQuit();
}
