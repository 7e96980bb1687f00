#pragma once
// What the audio thread must never do, counted where it happens: a lock of ours that was not free at once
// (QvMutex counts it) and a read of a disk file (the base file layer counts it, see QvFileReads.h). The counts
// run in every build; they cost a thread-local test on each lock and read. A test that counts allocations too
// is told when a thread starts and stops rendering audio, through the observer.

#include <cstdint>

// Calls on the audio thread, since the process started.
int64_t qvAudioThreadLockWaits();
int64_t qvAudioThreadFileReads();

// Told on a thread as it begins rendering audio (true) and as it ends (false); outermost scopes only. One at
// a time; null removes it. Install it before the audio thread runs.
using QvAudioThreadObserver = void (*)(bool rendering);
void qvSetAudioThreadObserver(QvAudioThreadObserver observer);

// The counting sides, for the lock wrapper, the file layer and the scope.
void qvCountAudioThreadLockWait();
void qvCountAudioThreadFileRead();
void qvTellAudioThreadObserver(bool rendering);
