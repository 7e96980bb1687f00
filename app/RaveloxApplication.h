#pragma once
// The program's application object: it reads the command line, makes the process-wide and the sound-system
// contexts and the main window, and takes them down again in the reverse order. Every request from outside
// to open a mix (the command line, a later start's command line, a URL from the desktop) goes through
// handleUrl into the pending-open slot, which the mixer takes on its next update.

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <string>
#include <vector>

#include "app/RaveloxCommandLine.h"
#include "app/RaveloxInstance.h"

class QvContext;
class QvString;
class QssContext;
class ravelox_Window;
class RaveloxUpdateCheck;

// The program's own one-operation interface for URL texts from the platform.
class IQvUrlCallback {
public:
    virtual ~IQvUrlCallback() = default;
    virtual void openUrl(const char* text) = 0;
};

class RaveloxApplication : public juce::JUCEApplication, public IQvUrlCallback {
public:
    RaveloxApplication();
    ~RaveloxApplication() override;

    void initialise(const juce::String& commandLine) override;
    void shutdown() override;
    const juce::String getApplicationName() override { return "Ravelox"; }
    const juce::String getApplicationVersion() override { return "1.0"; }
    // The toolkit's hand-over is empty on this platform: our own (RaveloxInstance) keeps one instance.
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted(const juce::String& commandLine) override;
    void systemRequestedQuit() override;
    void unhandledException(const std::exception*, const juce::String&, int) override {}

    void openUrl(const char* text) override;
    void handleUrl(QvString& text);
    // The arguments of this start or of a later one: what is not a size word goes to handleUrl.
    void openArguments(const std::vector<std::string>& args);
    // The width and the height of the largest screen; 0 without one.
    static RaveloxWindowSize largestScreen();

    // The update check, started once the window shows; its download runs on its own thread, so it never
    // holds up the start or the message thread.
    void checkForUpdate();

    ravelox_Window* getWindow() const { return window; }

private:
    class SignalWatch;

    ravelox_Window* window = nullptr;
    QvContext* context = nullptr;
    QssContext* soundContext = nullptr;
    RaveloxInstance instance;
    std::unique_ptr<SignalWatch> signalWatch;
    std::unique_ptr<RaveloxUpdateCheck> updateCheck;  // kept while the window lives
};

// Whether $DISPLAY names an X display that answers.
bool raveloxDisplayReachable();
// The line the program prints when it finds no X display.
juce::String raveloxNoDisplayLine();
