#pragma once
// The main window's content: the parent of the mixer's drawing surface and of the splash, which it sizes as
// the window changes; the window's menu bar and the target of every menu command. The menus hold the shell's
// own commands (quit, window size, update check, device choice, web links, the about screen); everything
// else happens on the mixer's surface.

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

class QvString;
class QvStringArray;
class QssAppRavelox;
class ravelox_Window;

// Tells the mixer the window's size, which its layout and skin follow. Tests install a recorder; null
// restores the mixer's own.
using RaveloxMixerSizer = void (*)(QssAppRavelox* mixer, int width, int height);
void raveloxSetMixerSizer(RaveloxMixerSizer sizer);

class ContentComp : public juce::Component, public juce::MenuBarModel, public juce::ApplicationCommandTarget {
public:
    enum Command : int {
        kUserGuide = 8233,
        kForum = 8240,
        kAbout = 8241,
        kCheckForUpdate = 8245,
        kRestoreWindowSize = 8246,
        kShowUserContent = 8247,
        kOmbrilePage = 8248,
        kDralunePage = 8249,
        kExit = 8262,
        kFirstOutputDevice = 8288,
        kFirstInputDevice = 8320,
    };
    static constexpr int kDeviceCommands = 10;
    static constexpr int kDefaultWidth = 480, kDefaultHeight = 690;
    static constexpr int kStartSplashMs = 2000;
    static constexpr uint32_t kAboutSplashMs = 0x7FFFFFFF;
    static constexpr int kMenuBarHeight = 24;
    static constexpr const char* kUserContentFolder = "quorvane/ravelox/paks/User_Content";

    // The web pages the Help menu opens.
    static juce::String pageUrl(int command);

    // Makes the window's look the default of every component and becomes the host callback of the window's
    // sound-system context, through which the mixer reports its soft keys.
    explicit ContentComp(ravelox_Window* window);
    ~ContentComp() override;

    // ---- Menu bar ----
    juce::StringArray getMenuBarNames() override;
    juce::PopupMenu getMenuForIndex(int index, const juce::String& menuName) override;
    void menuItemSelected(int, int) override {}

    // ---- Commands ----
    juce::ApplicationCommandTarget* getNextCommandTarget() override;
    void getAllCommands(juce::Array<juce::CommandID>& commands) override;
    void getCommandInfo(juce::CommandID id, juce::ApplicationCommandInfo& info) override;
    bool perform(const InvocationInfo& info) override;

    // Replaces a splash that is up by a new one, over the whole component, for the time.
    void showSplash(uint32_t durationMs);

    // The mixer's soft keys: a label "Exit" or a missing one is kept empty. The menu bar is rebuilt.
    void setSoftKeys(void* callback, void* callbackArgument, int firstCommand, const char* firstLabel,
                     int secondCommand, const char* secondLabel);
    struct SoftKeys {
        juce::String firstLabel, secondLabel;
        int firstCommand = -1, secondCommand = -1;
        void* callback = nullptr;
        void* callbackArgument = nullptr;
    };
    const SoftKeys& getSoftKeys() const { return softKeys; }

    // Resizes counted from the moment the window sets its content area: the second one tells the mixer the
    // window's size. The sizes the window passes through while it is built before that are not counted.
    int getResizeCount() const { return resizeCount; }
    void startCountingResizes() { resizeCount = 0; }
    void resized() override;

private:
    static intptr_t hostCallback(void* self, void* callback, void* argument, int32_t firstCommand,
                                 const char* firstLabel, int32_t secondCommand, const char* secondLabel);
    bool hosted() const;
    // A device command's list, the kind's current name and the index in the list.
    struct DeviceCommand {
        QvStringArray* names = nullptr;
        QvString* current = nullptr;
        int index = 0;
    };
    // False for other commands.
    bool deviceOf(int id, DeviceCommand& out) const;

    ravelox_Window* window;
    juce::TooltipWindow tooltips{nullptr, 700};
    int resizeCount = 0;
    SoftKeys softKeys;
};
