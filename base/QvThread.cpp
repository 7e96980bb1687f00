#include "base/QvThread.h"

#include <juce_core/juce_core.h>

#include <new>

int qvThreadPriorityForLevel(int level) {
    static constexpr int kPriorities[] = {10, 8, 6, 5, 4, 3, 2, 1};
    if (level < 0 || level > 7) return 5;
    return kPriorities[level];
}

namespace {

// The platform class offers five priorities; map the 0..10 scale onto them around its normal one.
juce::Thread::Priority toJucePriority(int priority) {
    if (priority >= 10) return juce::Thread::Priority::highest;
    if (priority >= 8) return juce::Thread::Priority::high;
    if (priority >= 4) return juce::Thread::Priority::normal;
    if (priority >= 2) return juce::Thread::Priority::low;
    return juce::Thread::Priority::background;
}

class QvThread_Juce final : public juce::Thread, public QvThread {
public:
    QvThread_Juce(const char* threadName, QvThreadFunction function, void* arg)
        : juce::Thread(juce::String::fromUTF8(threadName ? threadName : "")),
          QvThread(threadName),
          threadFunction(function),
          argument(arg) {}

    ~QvThread_Juce() override { stopThread(kDefaultStopTimeoutMs); }

    void run() override {
        if (threadFunction) threadFunction(this, argument);
    }

    void sleep(int ms) override { juce::Thread::sleep(ms); }
    void start() override { startThread(toJucePriority(priority)); }
    void stop(int timeoutMs) override { stopThread(timeoutMs < 0 ? kDefaultStopTimeoutMs : timeoutMs); }
    bool threadShouldExit() override { return juce::Thread::threadShouldExit(); }
    bool isRunning() override { return isThreadRunning(); }

    // The platform only changes the priority of the calling thread; from elsewhere the level applies at the
    // next start.
    void setPriority(int level) override {
        priority = qvThreadPriorityForLevel(level);
        if (juce::Thread::getCurrentThread() == static_cast<juce::Thread*>(this))
            juce::Thread::setPriority(toJucePriority(priority));
    }

private:
    QvThreadFunction threadFunction;
    void* argument;
    int priority = 5;
};

}  // namespace

QvThread* createThread(const char* name, QvThreadFunction threadFunction, void* argument) {
    return new (std::nothrow) QvThread_Juce(name, threadFunction, argument);
}
