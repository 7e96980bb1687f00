#include "base/QvMutex.h"

#include <mutex>
#include <new>

namespace {

class QvMutex_Internal_Recursive final : public QvMutex_Internal {
public:
    void enter() override { mutex.lock(); }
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
    if (internal) internal->enter();
}

void QvMutex::unlock() {
    if (internal) internal->leave();
}

QvCriticalSection& qvGlobalCriticalSection() {
    static QvCriticalSection section;
    return section;
}
