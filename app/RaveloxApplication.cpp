#include "app/RaveloxApplication.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "app/QvWidgetJuceComponentAdaptor.h"
#include "app/RaveloxCommandLine.h"
#include "app/RaveloxWindow.h"
#include "app/SharingServer.h"
#include "app/UpdateCheck.h"
#include "base/QvContext.h"
#include "base/QvPlatform.h"
#include "base/QvString.h"
#include "mixer/RaveloxPendingOpen.h"
#include "sound/QssContext.h"

namespace {

std::atomic<int> gQuitSignal{0};

extern "C" void onQuitSignal(int signal) { gQuitSignal.store(signal); }

}  // namespace

juce::String raveloxNoDisplayLine() {
    return "Ravelox needs an X display and found none (DISPLAY is unset or unreachable); without a screen, "
           "start it as: xvfb-run -a " +
           juce::File::getSpecialLocation(juce::File::currentExecutableFile).getFullPathName();
}

// SIGTERM and SIGINT only set a flag; the message thread sees it and quits the way the window's close does,
// so that shutdown saves what it saves.
class RaveloxApplication::SignalWatch : private juce::Timer {
public:
    explicit SignalWatch(RaveloxApplication& owner) : app(owner) {
        struct sigaction action {};
        action.sa_handler = &onQuitSignal;
        sigemptyset(&action.sa_mask);
        sigaction(SIGTERM, &action, nullptr);
        sigaction(SIGINT, &action, nullptr);
        startTimer(50);
    }
    ~SignalWatch() override { stopTimer(); }

private:
    void timerCallback() override {
        if (gQuitSignal.exchange(0) == 0) return;
        stopTimer();
        app.systemRequestedQuit();
    }
    RaveloxApplication& app;
};

RaveloxApplication::RaveloxApplication() = default;
RaveloxApplication::~RaveloxApplication() = default;

void RaveloxApplication::initialise(const juce::String& commandLine) {
    if (!raveloxDisplayReachable()) {
        std::fprintf(stderr, "%s\n", raveloxNoDisplayLine().toRawUTF8());
        setApplicationReturnValue(1);
        quit();
        return;
    }
    // Not the one text, in which a file's name with blanks would read as several words: the arguments.
    (void)commandLine;
    std::vector<std::string> args;
    for (const juce::String& arg : getCommandLineParameterArray()) args.push_back(arg.toStdString());
    // Our own one-instance rule: a later start hands its arguments to the running one and ends.
    const RaveloxInstance::Role role = instance.claim(packArguments(args), [](const std::string& packed) {
        juce::MessageManager::callAsync([packed] {
            if (auto* app = dynamic_cast<RaveloxApplication*>(juce::JUCEApplicationBase::getInstance()))
                app->openArguments(unpackArguments(packed));
        });
    });
    if (role == RaveloxInstance::kHandedOver || role == RaveloxInstance::kNoAnswer) {
        if (role == RaveloxInstance::kNoAnswer)
            std::fprintf(stderr, "Ravelox is already running (%s) but did not answer within 2 s.\n",
                         instance.folder().c_str());
        setApplicationReturnValue(role == RaveloxInstance::kHandedOver ? 0 : 1);
        quit();
        return;
    }
    signalWatch = std::make_unique<SignalWatch>(*this);
    // Copies and pastes reach other programs through the display; the in-process store stays for runs without one.
    qvInstallJuceClipboard();

    juce::Desktop::getInstance();
    const RaveloxWindowSize size = readCommandLine(args, largestScreen()).size;
    context = new QvContext("Ravelox");
    soundContext = new QssContext;
    soundContext->init(context);

    openArguments(args);

    // The sharing dialog starts its server through this service; nothing listens until then.
    raveloxInstallSharingService();
    window = new ravelox_Window(soundContext, size.width, size.height);
    window->centreWithSize(window->getWidth(), window->getHeight());
    window->setVisible(true);
    window->restoreAppState(QvString());
    if (window->getCheckForUpdateAtStart()) checkForUpdate();
}

void RaveloxApplication::shutdown() {
    signalWatch.reset();
    // No more hand-overs once the window goes.
    instance.release();
    // A download still running is cancelled and no box follows once the window is gone.
    updateCheck.reset();
    delete window;
    window = nullptr;
    raveloxRemoveSharingService();
    if (soundContext) soundContext->release();
    soundContext = nullptr;
    delete context;
    context = nullptr;
}

void RaveloxApplication::anotherInstanceStarted(const juce::String& commandLine) {
    QvString text(commandLine.unquoted().toRawUTF8());
    if (text.length() > 0) handleUrl(text);
}

void RaveloxApplication::openArguments(const std::vector<std::string>& args) {
    const std::string line = readCommandLine(args, RaveloxWindowSize{0, 0}).openText;
    QvString text(juce::String::fromUTF8(line.data(), static_cast<int>(line.size())).trim().toRawUTF8());
    if (text.length() > 0) handleUrl(text);
}

RaveloxWindowSize RaveloxApplication::largestScreen() {
    RaveloxWindowSize largest{0, 0};
    for (const juce::Displays::Display& display : juce::Desktop::getInstance().getDisplays().displays) {
        largest.width = std::max(largest.width, display.totalArea.getWidth());
        largest.height = std::max(largest.height, display.totalArea.getHeight());
    }
    return largest;
}

void RaveloxApplication::systemRequestedQuit() {
    if (window && window->getAdaptor()) window->getAdaptor()->markClosing();
    quit();
}

void RaveloxApplication::openUrl(const char* text) {
    QvString copy(text);
    handleUrl(copy);
}

void RaveloxApplication::handleUrl(QvString& text) { handleOpenText(context, text, PendingOpenRequest::process()); }

void RaveloxApplication::checkForUpdate() {
    if (window) updateCheck = ::checkForUpdate(window);
}
