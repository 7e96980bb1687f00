#include "app/ContentComp.h"

#include <atomic>
#include <cstring>

#include "app/QvWidgetJuceComponentAdaptor.h"
#include "app/RaveloxPictures.h"
#include "app/RaveloxWindow.h"
#include "base/QvContext.h"
#include "base/QvFile.h"
#include "base/QvHosts.h"
#include "base/QvPlatform.h"
#include "base/QvString.h"
#include "mixer/QssAppRavelox.h"
#include "sound/QssContext.h"
#include "ui/Qv2dComponent_Juce.h"

namespace {

struct CommandRow {
    int id;
    const char* shortName;
    const char* category;
};

// Every command but the devices', in the order the command list gives them.
constexpr CommandRow kCommands[] = {
    {ContentComp::kExit, "Exit", "File"},
    {ContentComp::kUserGuide, "Online User Guide", "Help"},
    {ContentComp::kForum, "Ravelox Forum", "Help"},
    {ContentComp::kAbout, "About Ravelox", "Help"},
    {ContentComp::kRestoreWindowSize, "Restore Window Size", "Options"},
    {ContentComp::kShowUserContent, "Show the User_Content folder", "Options"},
    {ContentComp::kCheckForUpdate, "Check for Update when Ravelox Starts", "Options"},
    {ContentComp::kOmbrilePage, "Ombrile - Generative Music Lab", "Help"},
    {ContentComp::kDralunePage, "Dralune - Cut-Up Word Shuffler", "Help"},
};

juce::String toJuce(const QvString& s) {
    return juce::String::fromUTF8(s.c_str(), s.length());
}

// A sub-menu with an item for each name of the list (at most the commands there are), ids from the first.
juce::PopupMenu deviceMenu(juce::ApplicationCommandManager* manager, const QvStringArray& names, int firstId) {
    juce::PopupMenu menu;
    const int n = std::min(names.count(), ContentComp::kDeviceCommands);
    for (int i = 0; i < n; ++i) menu.addCommandItem(manager, firstId + i, toJuce(names.at(i)));
    return menu;
}

void sizeMixer(QssAppRavelox* mixer, int w, int h) {
    mixer->setSize(w, h);
}

std::atomic<RaveloxMixerSizer> gMixerSizer{nullptr};

}  // namespace

void raveloxSetMixerSizer(RaveloxMixerSizer sizer) {
    gMixerSizer.store(sizer, std::memory_order_release);
}

juce::String ContentComp::pageUrl(int command) {
    const juce::String home = juce::String("https://") + kQvHostHome;
    switch (command) {
        case kUserGuide: return home + "/ravelox/guide/";
        case kForum: return home + "/forum/ravelox/";
        case kOmbrilePage: return home + "/ombrile/";
        case kDralunePage: return home + "/dralune/";
        default: return {};
    }
}

ContentComp::ContentComp(ravelox_Window* w) : window(w) {
    juce::LookAndFeel::setDefaultLookAndFeel(&window->lookAndFeel);
    if (window->soundContext) window->soundContext->setHostCallback(&ContentComp::hostCallback, this);
}

ContentComp::~ContentComp() {
    // The mixer may report soft keys after the window is gone; nobody hears them then.
    if (window->soundContext) window->soundContext->setHostCallback(nullptr, nullptr);
    deleteAllChildren();
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
}

bool ContentComp::hosted() const {
    return window->form.hostedInPlugin;
}

// ---------------------------------------------------------------- menus

juce::StringArray ContentComp::getMenuBarNames() {
    juce::StringArray names;
    if (!hosted()) names.add("File");
    names.add("Options");
    names.add("Help");
    return names;
}

juce::PopupMenu ContentComp::getMenuForIndex(int, const juce::String& menuName) {
    juce::ApplicationCommandManager* manager = window->commandManager.get();
    juce::PopupMenu menu;
    if (menuName == "File") {
        if (!hosted()) menu.addCommandItem(manager, kExit);
    } else if (menuName == "Options") {
        if (!hosted()) menu.addCommandItem(manager, kRestoreWindowSize);
        menu.addCommandItem(manager, kShowUserContent);
        menu.addCommandItem(manager, kCheckForUpdate);
        if (!hosted() && window->context) {
            menu.addSeparator();
            menu.addSubMenu("Output Devices",
                            deviceMenu(manager, window->context->getOutputDeviceNames(), kFirstOutputDevice));
            menu.addSubMenu("Input Devices",
                            deviceMenu(manager, window->context->getInputDeviceNames(), kFirstInputDevice));
        }
    } else if (menuName == "Help") {
        menu.addCommandItem(manager, kUserGuide);
        menu.addCommandItem(manager, kForum);
        menu.addCommandItem(manager, kAbout);
        juce::PopupMenu tools;
        tools.addCommandItem(manager, kOmbrilePage);
        tools.addCommandItem(manager, kDralunePage);
        menu.addSubMenu("Quorvane Creativity Tools", tools);
    }
    return menu;
}

// ---------------------------------------------------------------- commands

juce::ApplicationCommandTarget* ContentComp::getNextCommandTarget() {
    return findFirstTargetParentComponent();
}

void ContentComp::getAllCommands(juce::Array<juce::CommandID>& commands) {
    for (const CommandRow& row : kCommands) {
        // The window size belongs to the host in a plug-in, and so does quitting.
        if (hosted() && (row.id == kExit || row.id == kRestoreWindowSize)) continue;
        commands.add(row.id);
    }
    for (int i = 0; i < kDeviceCommands; ++i) commands.add(kFirstOutputDevice + i);
    for (int i = 0; i < kDeviceCommands; ++i) commands.add(kFirstInputDevice + i);
}

bool ContentComp::deviceOf(int id, DeviceCommand& out) const {
    QvContext* context = window->context;
    if (!context) return false;
    if (id >= kFirstOutputDevice && id < kFirstOutputDevice + kDeviceCommands) {
        out = {&context->getOutputDeviceNames(), &context->getOutputDeviceName(), id - kFirstOutputDevice};
        return true;
    }
    if (id >= kFirstInputDevice && id < kFirstInputDevice + kDeviceCommands) {
        out = {&context->getInputDeviceNames(), &context->getInputDeviceName(), id - kFirstInputDevice};
        return true;
    }
    return false;
}

void ContentComp::getCommandInfo(juce::CommandID id, juce::ApplicationCommandInfo& info) {
    DeviceCommand device;
    if (deviceOf(id, device)) {
        if (device.index < device.names->count()) {
            const QvString& name = device.names->at(device.index);
            info.setInfo(toJuce(name), {}, "Options", 0);
            info.setTicked(name.compare(*device.current) == 0);
        } else {
            info.setInfo("Dummy", {}, "Options", 0);
        }
        return;
    }
    if (hosted() && (id == kExit || id == kRestoreWindowSize)) return;
    for (const CommandRow& row : kCommands) {
        if (row.id != id) continue;
        info.setInfo(row.shortName, {}, row.category, 0);
        if (id == kExit) info.addDefaultKeypress('q', juce::ModifierKeys::altModifier);
        if (id == kCheckForUpdate) info.setTicked(window->preferences.checkForUpdateAtStart);
        return;
    }
}

bool ContentComp::perform(const InvocationInfo& info) {
    const int id = info.commandID;
    DeviceCommand device;
    if (deviceOf(id, device)) {
        // The program's device plays the system's default whatever the name; the choice is kept for the
        // preferences.
        if (device.index < device.names->count()) *device.current = device.names->at(device.index);
        return true;
    }
    switch (id) {
        case kExit:
            if (!hosted()) qvRequestQuit();
            return true;
        case kRestoreWindowSize:
            window->setFullScreen(false);
            window->setContentComponentSize(kDefaultWidth, kDefaultHeight);
            return true;
        case kShowUserContent: {
            QvFile folder = getDocumentsFolder(window->context);
            folder.appendPath(kUserContentFolder);
            shellOpen(folder.c_str());
            return true;
        }
        case kCheckForUpdate:
            window->preferences.checkForUpdateAtStart = !window->preferences.checkForUpdateAtStart;
            if (window->commandManager) window->commandManager->commandStatusChanged();
            return true;
        case kAbout:
            showSplash(kAboutSplashMs);
            return true;
        case kUserGuide:
        case kForum:
        case kOmbrilePage:
        case kDralunePage:
            openUrl(window->context, pageUrl(id).toRawUTF8());
            return true;
        default:
            return false;
    }
}

// ---------------------------------------------------------------- splash

void ContentComp::showSplash(uint32_t durationMs) {
    delete window->splash;  // its destructor clears the window's field
    auto* splash = new QvSplashScreen_Ravelox(this, window, QvSplashScreen_Ravelox::kVersion, raveloxSplashLogo(),
                                              window->form.hostedInPlugin);
    window->splash = splash;
    splash->show(QvSplashScreen_Ravelox::kTitle, raveloxSplashBackground(), getWidth(), getHeight(), durationMs);
}

// ---------------------------------------------------------------- soft keys

intptr_t ContentComp::hostCallback(void* self, void* callback, void* argument, int32_t firstCommand,
                                   const char* firstLabel, int32_t secondCommand, const char* secondLabel) {
    if (self)
        static_cast<ContentComp*>(self)->setSoftKeys(callback, argument, firstCommand, firstLabel, secondCommand,
                                                     secondLabel);
    return 0;
}

void ContentComp::setSoftKeys(void* callback, void* callbackArgument, int firstCommand, const char* firstLabel,
                              int secondCommand, const char* secondLabel) {
    // The window's own Exit stands for the mixer's.
    auto label = [](const char* text) {
        return text && std::strcmp(text, "Exit") != 0 ? juce::String::fromUTF8(text) : juce::String();
    };
    softKeys.callback = callback;
    softKeys.callbackArgument = callbackArgument;
    softKeys.firstCommand = firstCommand;
    softKeys.secondCommand = secondCommand;
    softKeys.firstLabel = label(firstLabel);
    softKeys.secondLabel = label(secondLabel);
    menuItemsChanged();
}

// ---------------------------------------------------------------- layout

void ContentComp::resized() {
    ++resizeCount;
    if (window->adaptor) {
        int w = getWidth(), h = getHeight();
        // Sized for the window's own title bar against the menu bar; with the toolkit's title bar of 26
        // pixels it comes out as the content's height.
        if (!hosted()) h += window->getTitleBarHeight() - kMenuBarHeight - 2;
        window->adaptor->setSize(w, h);
    }
    if (resizeCount == 2 && !hosted()) {
        if (QssAppRavelox* mixer = window->app) {
            RaveloxMixerSizer sizer = gMixerSizer.load(std::memory_order_acquire);
            (sizer ? sizer : &sizeMixer)(mixer, window->getWidth(), window->getHeight());
        }
    }
    if (!window->started && getWidth() > 0 && getHeight() > 0) {
        window->started = true;
        const juce::ComponentBoundsConstrainer* limits = window->getConstrainer();
        window->setResizeLimits(ravelox_Window::kMinimumWidth, ravelox_Window::kMinimumHeight,
                                limits ? limits->getMaximumWidth() : 0x3fffffff,
                                limits ? limits->getMaximumHeight() : 0x3fffffff);
    }
    if (QvSplashScreen* splash = window->splash) {
        if (splash->getWidth() != getWidth() || splash->getHeight() != getHeight()) delete splash;
    }
}
