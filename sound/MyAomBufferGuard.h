#pragma once
// Scoped hold of the output mixer's lock for one session operation, with the deferred device stop.
//
// Stopping the platform output waits for its callback thread, and that thread waits for the
// sound-system lock to render: so the stop that the last stopped buffer asks for must run only
// once this thread no longer holds the lock. The device side sets the pending flag under the lock;
// the guard carries the stop out after unlocking. A guard nested inside another hold of the lock
// leaves the stop pending for the outermost one. Other threads may run session operations while
// the stop is under way: a buffer they start is started again once the output has stopped.

#include <cstdint>

class QssContext;
class QvDeviceAudio;

// The device side's deferred stop (the output mixer's device side holds one). Every field changes
// only under the sound-system lock.
struct AomDeferredStop {
    QvDeviceAudio* device = nullptr;  // the bound platform device; null while unbound
    uint8_t stopPending = 0;
    // A guard is stopping the output outside the lock: no one else may start or stop it meanwhile.
    uint8_t stopping = 0;
    // A buffer started while the output was stopping: the stopping guard starts it again.
    uint8_t restart = 0;
};

// What the guard needs of the output mixer server; AomServer derives from it.
class AomGuardedServer {
public:
    explicit AomGuardedServer(QssContext* context) : guardContext(context) {}
    virtual ~AomGuardedServer() = default;
    AomGuardedServer(const AomGuardedServer&) = delete;
    AomGuardedServer& operator=(const AomGuardedServer&) = delete;

    // The sound-system lock of the server's context.
    void lock();
    void unlock();
    QssContext* soundContext() const { return guardContext; }

    // Set by the server once its device side exists; null before.
    AomDeferredStop* deferredStop = nullptr;

private:
    QssContext* guardContext;
};

class MyAomBufferGuardLockScoped {
public:
    explicit MyAomBufferGuardLockScoped(AomGuardedServer* server);
    ~MyAomBufferGuardLockScoped();
    MyAomBufferGuardLockScoped(const MyAomBufferGuardLockScoped&) = delete;
    MyAomBufferGuardLockScoped& operator=(const MyAomBufferGuardLockScoped&) = delete;

private:
    AomGuardedServer* server;
};
