#include "base/QvMutex.h"

#include <mutex>
#include <new>

#include "base/QvAudioThreadGuard.h"
#include "base/QvThread.h"

namespace {

class QvMutex_Internal_Recursive final : public QvMutex_Internal {
public:
    void enter() override { mutex.lock(); }
    bool tryEnter() override { return mutex.try_lock(); }
    void leave() override { mutex.unlock(); }

private:
    std::recursive_mutex mutex;
};

}  // namespace

QvMutex_Internal* createMutexInternal() {
    return new (std::nothrow) QvMutex_Internal_Recursive();
}

QvMutex::QvMutex() : internal(createMutexInternal()) {}

QvMutex::~QvMutex() {
    delete internal;
}

void QvMutex::lock() {
    if (!internal) return;
    if (QvAudioThreadScope::active()) {
        if (internal->tryEnter()) return;
        qvCountAudioThreadLockWait();
    }
    internal->enter();
}

void QvMutex::unlock() {
    if (internal) internal->leave();
}

QvCriticalSection& qvGlobalCriticalSection() {
    static QvCriticalSection section;
    return section;
}
