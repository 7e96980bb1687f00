#pragma once
// Re-entrant locks. Logic never touches the platform primitives directly: it goes through these wrappers.

#include <cstddef>

// The platform lock behind a QvMutex.
class QvMutex_Internal {
public:
    virtual ~QvMutex_Internal() = default;
    virtual void enter() = 0;
    // Takes the lock only when it is free (or this thread holds it already).
    virtual bool tryEnter() = 0;
    virtual void leave() = 0;
};

// A new platform lock, re-entrant for the thread that holds it; null when memory is exhausted.
QvMutex_Internal* createMutexInternal();

// A lock that the holding thread may take again; every lock needs its unlock on the same thread.
// When the platform lock cannot be made the mutex stays usable as a no-op.
// On the audio thread a lock that is not free at once is counted (qvAudioThreadLockWaits) before it waits.
// lock/unlock make it BasicLockable, so std::lock_guard<QvMutex> works.
class QvMutex {
public:
    QvMutex();
    virtual ~QvMutex();
    QvMutex(const QvMutex&) = delete;
    QvMutex& operator=(const QvMutex&) = delete;

    void lock();
    void unlock();

private:
    QvMutex_Internal* internal = nullptr;
};

// The lock member of every element list.
class QvMutexCriticalSection {
public:
    QvMutexCriticalSection() = default;
    virtual ~QvMutexCriticalSection() = default;
    QvMutexCriticalSection(const QvMutexCriticalSection&) = delete;
    QvMutexCriticalSection& operator=(const QvMutexCriticalSection&) = delete;

    void lock() { mutex.lock(); }
    void unlock() { mutex.unlock(); }

private:
    QvMutex mutex;
};

// The same shape as QvMutexCriticalSection, kept apart for process-wide locks.
class QvCriticalSection {
public:
    QvCriticalSection() = default;
    virtual ~QvCriticalSection() = default;
    QvCriticalSection(const QvCriticalSection&) = delete;
    QvCriticalSection& operator=(const QvCriticalSection&) = delete;

    void lock() { mutex.lock(); }
    void unlock() { mutex.unlock(); }

private:
    QvMutex mutex;
};

// The process-wide lock (for example around the plug-in's list of audio devices). Made on first use, so it
// exists before anything that runs at start-up can ask for it, and destroyed at exit.
QvCriticalSection& qvGlobalCriticalSection();

// Holds a QvCriticalSection for the lifetime of the scope; a null section is accepted and does nothing.
class QvScopedLock {
public:
    explicit QvScopedLock(QvCriticalSection* section) : section(section) {
        if (section) section->lock();
    }
    ~QvScopedLock() {
        if (section) section->unlock();
    }
    QvScopedLock(const QvScopedLock&) = delete;
    QvScopedLock& operator=(const QvScopedLock&) = delete;

private:
    QvCriticalSection* section;
};
