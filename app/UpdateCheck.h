#pragma once
// The start-up check for a newer release, run by the program and by the plug-in alike. The published version
// is a small text file on the mixes host; when it names a newer release than ours, a box offers to open the
// maker's home page. The download runs on a thread of its own, so the window keeps reacting while it waits;
// the box comes afterwards on the message thread, and only while the window it belongs to still exists.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

#include "base/QvString.h"

class ravelox_Window;

// $RAVELOX_UPDATE_URL when it is set and not empty, else "ravelox_version.txt" on the mixes host.
QvString raveloxVersionFileLocation();
// The page the box offers: the home host's front page.
QvString raveloxHomePageLocation();

// True when the published version is newer than the current one. Each number is read as atol reads it; the
// majors decide first, then the minors (the published text needs a "."), then the patches (it needs a
// second "."); equal versions are not newer.
bool isNewerVersion(const char* published, const char* current);

// The published version text, line breaks removed, when it is newer than currentVersion; else empty.
// A GET with a 5 s time-out; a failed download, an answer other than 200, an empty body or one over 1 KiB
// gives empty. It waits for the network: never call it on the message thread.
QvString fetchNewerVersion(const QvString& versionFileLocation, const QvString& currentVersion);

// Shows the offer box and later, on the message thread, hands over the answer (true for OK). Tests replace
// it; null restores the toolkit's OK / Cancel box.
using RaveloxUpdateAlert = void (*)(const QvString& title, const QvString& message,
                                    std::function<void(bool ok)> answer);
void raveloxSetUpdateAlert(RaveloxUpdateAlert alert);

// One check: the download starts at once; the box follows on the message thread when a newer version came
// and the window is still there. Deleting the check (message thread) cancels a download still running,
// waits for its thread and makes sure no box follows.
class RaveloxUpdateCheck {
public:
    RaveloxUpdateCheck(juce::Component* window, const QvString& versionFileLocation, const QvString& currentVersion);
    ~RaveloxUpdateCheck();
    RaveloxUpdateCheck(const RaveloxUpdateCheck&) = delete;
    // Deletes the check (message thread) without waiting for its thread: the download is cancelled and no
    // box follows, and the thread ends on its own within the download's time-out. For a plug-in instance
    // going while its host's interface waits; the code must stay loaded until then.
    static void abandon(std::unique_ptr<RaveloxUpdateCheck> check);
    RaveloxUpdateCheck& operator=(const RaveloxUpdateCheck&) = delete;

    // Message thread. True once the answer reached the message thread (and the box, if any, was asked for).
    bool isDone() const;
    // The newer version, or empty (also while not done).
    QvString getNewerVersion() const;

    struct State;

private:
    std::shared_ptr<State> state;
};

// The check of both deliverables with our own version and the version file's location: keep the result
// while the window lives (the program's main window, the plug-in's editor).
std::unique_ptr<RaveloxUpdateCheck> checkForUpdate(juce::Component* window);
// The same once the window is up, when its preference asks for the check at start; null when it does not.
std::unique_ptr<RaveloxUpdateCheck> checkForUpdateAtStart(ravelox_Window& window);
