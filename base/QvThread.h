#pragma once
// Worker threads. The interface hides the GUI library's thread class from the code that runs on it.

#include <string>

#include "base/QvAudioThreadGuard.h"

class QvThread {
public:
    // Stopping with a negative timeout waits this long before the thread is ended by force.
    static constexpr int kDefaultStopTimeoutMs = 2000;

    explicit QvThread(const char* threadName) : name(threadName ? threadName : "") {}
    virtual ~QvThread() = default;
    QvThread(const QvThread&) = delete;
    QvThread& operator=(const QvThread&) = delete;

    virtual void sleep(int ms) = 0;
    virtual void start() = 0;
    // Asks the body to end and waits up to timeoutMs (kDefaultStopTimeoutMs when negative).
    virtual void stop(int timeoutMs) = 0;
    virtual bool threadShouldExit() = 0;
    // Level 0 is the most urgent, 7 the least; other levels give the normal priority.
    virtual void setPriority(int level) { (void)level; }
    virtual bool isRunning() { return false; }

    const char* getName() const { return name.c_str(); }

protected:
    std::string name;
};

// The body of a thread: called once on the new thread with the thread's interface and the caller's argument.
// It should poll threadShouldExit and sleep between rounds. Its result is not used.
using QvThreadFunction = int (*)(QvThread* thread, void* argument);

// A new stopped thread named `name` (the platform thread gets the same name); null when memory is exhausted.
// Delete it to stop it: the destructor waits up to kDefaultStopTimeoutMs.
QvThread* createThread(const char* name, QvThreadFunction threadFunction, void* argument);

// Priority on the 0 (lowest) .. 10 (highest) scale for a level of QvThread::setPriority.
int qvThreadPriorityForLevel(int level);

// While one lives on a thread, that thread renders audio: code that would otherwise fall back to the general
// allocator does without instead (a pool that is empty drops what it was asked for). Scopes nest.
class QvAudioThreadScope {
public:
    QvAudioThreadScope() {
        if (++depth() == 1) qvTellAudioThreadObserver(true);
    }
    ~QvAudioThreadScope() {
        if (--depth() == 0) qvTellAudioThreadObserver(false);
    }
    QvAudioThreadScope(const QvAudioThreadScope&) = delete;
    QvAudioThreadScope& operator=(const QvAudioThreadScope&) = delete;
    static bool active() { return depth() > 0; }

private:
    static int& depth() {
        thread_local int d = 0;
        return d;
    }
};
