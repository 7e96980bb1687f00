#include "app/UpdateCheck.h"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "app/QvSplashScreen.h"
#include "app/RaveloxWindow.h"
#include "base/QvHosts.h"
#include "base/QvPlatform.h"

namespace {

constexpr int kTimeoutMs = 5000;
constexpr int kMaxBodyBytes = 1024;
constexpr int kMaxRedirects = 5;

// The number atol would read at the start of the text: blanks, a sign, digits. Saturates instead of
// overflowing, so a published text of forty digits is merely large.
int64_t leadingNumber(const char* s) {
    while (*s == ' ' || (*s >= '\t' && *s <= '\r')) ++s;
    bool negative = false;
    if (*s == '+' || *s == '-') negative = *s++ == '-';
    int64_t value = 0;
    for (; *s >= '0' && *s <= '9'; ++s) {
        const int digit = *s - '0';
        value = value > (INT64_MAX - digit) / 10 ? INT64_MAX : value * 10 + digit;
    }
    return negative ? -value : value;
}

// The text after the next "." of the text, or null when it has none.
const char* afterDot(const char* s) {
    const char* dot = s ? std::strchr(s, '.') : nullptr;
    return dot ? dot + 1 : nullptr;
}

// A download that can be cancelled from another thread: the stream is known only while it exists.
struct FetchControl {
    std::mutex mutex;
    juce::WebInputStream* stream = nullptr;
    bool cancelled = false;

    void cancel() {
        std::lock_guard<std::mutex> lock(mutex);
        cancelled = true;
        if (stream) stream->cancel();
    }
};

// The body of a 200 answer, at most kMaxBodyBytes of it; false otherwise.
bool download(const juce::URL& url, std::string& body, FetchControl* control) {
    juce::WebInputStream stream(url, false);
    stream.withConnectionTimeout(kTimeoutMs).withNumRedirectsToFollow(kMaxRedirects);
    if (control) {
        std::lock_guard<std::mutex> lock(control->mutex);
        if (control->cancelled) return false;
        control->stream = &stream;
    }
    char buffer[kMaxBodyBytes + 1];
    int total = 0;
    bool ok = stream.connect(nullptr) && stream.getStatusCode() == 200;
    while (ok && total <= kMaxBodyBytes) {
        const int n = stream.read(buffer + total, kMaxBodyBytes + 1 - total);
        if (n <= 0) break;
        total += n;
    }
    ok = ok && !stream.isError() && total <= kMaxBodyBytes;
    if (control) {
        std::lock_guard<std::mutex> lock(control->mutex);
        control->stream = nullptr;
    }
    if (ok) body.assign(buffer, static_cast<size_t>(total));
    return ok;
}

QvString fetchNewer(const QvString& location, const QvString& current, FetchControl* control) {
    std::string body;
    if (!download(juce::URL(juce::String::fromUTF8(location.c_str())), body, control)) return {};
    std::string published;
    for (char c : body)
        if (c != '\r' && c != '\n') published += c;
    // A NUL would end the text early; a version never holds one.
    if (published.empty() || published.find('\0') != std::string::npos) return {};
    if (!isNewerVersion(published.c_str(), current.c_str())) return {};
    return QvString(published.c_str());
}

void showToolkitBox(const QvString& title, const QvString& message, std::function<void(bool)> answer) {
    juce::AlertWindow::showOkCancelBox(
        juce::MessageBoxIconType::QuestionIcon, juce::String::fromUTF8(title.c_str()),
        juce::String::fromUTF8(message.c_str()), {}, {}, nullptr,
        juce::ModalCallbackFunction::create([answer = std::move(answer)](int result) { answer(result != 0); }));
}

std::atomic<RaveloxUpdateAlert> gAlert{nullptr};

}  // namespace

QvString raveloxVersionFileLocation() {
    const char* custom = std::getenv("RAVELOX_UPDATE_URL");
    if (custom && *custom) return QvString(custom);
    QvString location;
    location.format("https://%s/ravelox_version.txt", kQvHostMixes);
    return location;
}

QvString raveloxHomePageLocation() {
    QvString location;
    location.format("https://%s/", kQvHostHome);
    return location;
}

bool isNewerVersion(const char* published, const char* current) {
    if (!published || !current) return false;
    const int64_t major = leadingNumber(published), ownMajor = leadingNumber(current);
    if (major != ownMajor) return major > ownMajor;
    const char* minorText = afterDot(published);
    if (!minorText) return false;
    const char* ownMinorText = afterDot(current);
    const int64_t minor = leadingNumber(minorText), ownMinor = ownMinorText ? leadingNumber(ownMinorText) : 0;
    if (minor != ownMinor) return minor > ownMinor;
    const char* patchText = afterDot(minorText);
    if (!patchText) return false;
    const char* ownPatchText = afterDot(ownMinorText);
    return leadingNumber(patchText) > (ownPatchText ? leadingNumber(ownPatchText) : 0);
}

QvString fetchNewerVersion(const QvString& versionFileLocation, const QvString& currentVersion) {
    return fetchNewer(versionFileLocation, currentVersion, nullptr);
}

void raveloxSetUpdateAlert(RaveloxUpdateAlert alert) {
    gAlert.store(alert, std::memory_order_release);
}

struct RaveloxUpdateCheck::State {
    FetchControl control;
    std::thread thread;
    juce::Component::SafePointer<juce::Component> window;
    // Held while the thread posts its answer: once a check is abandoned nothing more is posted, so a thread
    // left running never reaches a toolkit that its host has shut down meanwhile.
    std::mutex posting;
    std::atomic<bool> abandoned{false};
    // Message thread only.
    bool done = false;
    QvString newer;

    void abandon();
};

RaveloxUpdateCheck::RaveloxUpdateCheck(juce::Component* window, const QvString& versionFileLocation,
                                       const QvString& currentVersion)
    : state(std::make_shared<State>()) {
    state->window = window;
    // The thread holds the state until the message thread has taken the answer, so neither outlives it.
    state->thread = std::thread([s = state, location = versionFileLocation, current = currentVersion] {
        pthread_setname_np(pthread_self(), "UpdateCheck");
        // The network's own time-outs are checked once a second: the whole download gets the five seconds,
        // and the answer goes to the message thread when they are up, whether or not the download ended.
        auto download = std::async(std::launch::async, [&] { return fetchNewer(location, current, &s->control); });
        QvString newer;
        if (download.wait_for(std::chrono::milliseconds(kTimeoutMs)) == std::future_status::ready)
            newer = download.get();
        else
            s->control.cancel();
        std::lock_guard<std::mutex> hold(s->posting);
        if (s->abandoned) return;
        juce::MessageManager::callAsync([s, newer] {
            if (s->abandoned) return;
            s->done = true;
            s->newer = newer;
            if (newer.isEmpty() || s->window == nullptr) return;
            QvString message;
            message.format("Ravelox %s is now available.\nWould you like to visit the Quorvane site to download it?",
                           newer.c_str());
            RaveloxUpdateAlert alert = gAlert.load(std::memory_order_acquire);
            (alert ? alert : &showToolkitBox)("Ravelox update is available!", message, [](bool ok) {
                if (ok) openUrl(raveloxHomePageLocation().c_str());
            });
        });
    });
}

void RaveloxUpdateCheck::State::abandon() {
    std::lock_guard<std::mutex> hold(posting);
    abandoned = true;
}

RaveloxUpdateCheck::~RaveloxUpdateCheck() {
    state->abandon();
    state->control.cancel();
    if (state->thread.joinable()) state->thread.join();
}

void RaveloxUpdateCheck::abandon(std::unique_ptr<RaveloxUpdateCheck> check) {
    if (!check) return;
    check->state->abandon();
    check->state->control.cancel();
    // The thread holds the state itself; it only finds the check abandoned.
    if (check->state->thread.joinable()) check->state->thread.detach();
}

bool RaveloxUpdateCheck::isDone() const {
    return state->done;
}

QvString RaveloxUpdateCheck::getNewerVersion() const {
    return state->newer;
}

std::unique_ptr<RaveloxUpdateCheck> checkForUpdate(juce::Component* window) {
    return std::make_unique<RaveloxUpdateCheck>(window, raveloxVersionFileLocation(),
                                                QvString(QvSplashScreen_Ravelox::kVersion));
}

std::unique_ptr<RaveloxUpdateCheck> checkForUpdateAtStart(ravelox_Window& window) {
    if (!window.getCheckForUpdateAtStart()) return nullptr;
    return checkForUpdate(&window);
}
