#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "base/QvMutex.h"
#include "base/QvThread.h"

namespace {

using Clock = std::chrono::steady_clock;

long msSince(Clock::time_point t) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
}

template <typename Pred>
bool waitFor(Pred pred, int ms = 10000) {
    auto start = Clock::now();
    while (!pred()) {
        if (msSince(start) > ms) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Locked twice on one thread, the lock stays closed to another thread until the second unlock.
template <typename Lock>
void checkReentrant() {
    Lock lock;
    lock.lock();
    lock.lock();
    std::atomic<bool> entered{false};
    std::thread other([&] {
        lock.lock();
        entered = true;
        lock.unlock();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(entered);
    lock.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(entered);
    lock.unlock();
    other.join();
    EXPECT_TRUE(entered);
    // Free again for this thread too.
    lock.lock();
    lock.unlock();
}

TEST(QvMutex, ReentrantForTheHolderExclusiveForOthers) {
    checkReentrant<QvMutex>();
    checkReentrant<QvMutexCriticalSection>();
    checkReentrant<QvCriticalSection>();
}

TEST(QvMutex, ScopedLockHoldsTheProcessWideSection) {
    QvCriticalSection& global = qvGlobalCriticalSection();
    EXPECT_EQ(&global, &qvGlobalCriticalSection());
    std::atomic<bool> entered{false};
    std::thread other;
    {
        QvScopedLock guard(&global);
        QvScopedLock nested(&global);
        QvScopedLock none(nullptr);
        other = std::thread([&] {
            QvScopedLock g(&global);
            entered = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(entered);
    }
    other.join();
    EXPECT_TRUE(entered);
}

TEST(QvThread, PriorityLevels) {
    const int expected[][2] = {{0, 10}, {1, 8}, {2, 6}, {3, 5},  {4, 4},   {5, 3},
                               {6, 2},  {7, 1}, {8, 5}, {-1, 5}, {1000, 5}};
    for (const auto& e : expected) EXPECT_EQ(qvThreadPriorityForLevel(e[0]), e[1]) << e[0];
}

struct Shared {
    std::atomic<int> rounds{0};
    std::atomic<bool> returned{false};
    std::atomic<QvThread*> seen{nullptr};
    int sleepBeforeReturnMs = 0;
};

int pollingBody(QvThread* thread, void* arg) {
    auto* s = static_cast<Shared*>(arg);
    s->seen = thread;
    thread->setPriority(2);  // from the thread itself
    while (!thread->threadShouldExit()) {
        ++s->rounds;
        thread->sleep(5);
    }
    s->returned = true;
    return 0;
}

int stubbornBody(QvThread* thread, void* arg) {
    auto* s = static_cast<Shared*>(arg);
    s->seen = thread;
    thread->sleep(s->sleepBeforeReturnMs);  // ignores the exit request
    s->returned = true;
    return 0;
}

TEST(QvThread, StartsRunsAndStopsWithinTheBound) {
    Shared s;
    QvThread* t = createThread("HTTPServer", pollingBody, &s);
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t->getName(), "HTTPServer");
    t->setPriority(7);  // before the start, from another thread
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(t->isRunning());
    EXPECT_EQ(s.rounds, 0);

    t->start();
    ASSERT_TRUE(waitFor([&] { return s.rounds >= 3; }));
    EXPECT_TRUE(t->isRunning());
    EXPECT_EQ(s.seen.load(), t);

    auto stopAt = Clock::now();
    t->stop(-1);
    EXPECT_LT(msSince(stopAt), QvThread::kDefaultStopTimeoutMs);
    EXPECT_TRUE(s.returned);
    EXPECT_FALSE(t->isRunning());
    delete t;
}

TEST(QvThread, DeletingARunningThreadEndsItsBody) {
    Shared s;
    QvThread* t = createThread("worker", pollingBody, &s);
    ASSERT_NE(t, nullptr);
    t->start();
    ASSERT_TRUE(waitFor([&] { return s.rounds >= 1; }));
    auto at = Clock::now();
    delete t;
    EXPECT_LT(msSince(at), QvThread::kDefaultStopTimeoutMs);
    EXPECT_TRUE(s.returned);
}

TEST(QvThread, BodyThatReturnsLeavesTheThreadStopped) {
    Shared s;
    s.sleepBeforeReturnMs = 0;
    QvThread* t = createThread(nullptr, stubbornBody, &s);
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t->getName(), "");
    t->start();
    ASSERT_TRUE(waitFor([&] { return s.returned && !t->isRunning(); }));
    t->stop(0);  // stopping a finished thread is harmless
    delete t;
}

TEST(QvThread, NegativeStopTimeoutWaitsForASlowBody) {
    Shared s;
    s.sleepBeforeReturnMs = 300;
    QvThread* t = createThread("slow", stubbornBody, &s);
    ASSERT_NE(t, nullptr);
    t->start();
    ASSERT_TRUE(waitFor([&] { return s.seen.load() != nullptr; }));
    t->stop(-1);
    // Not ended by force: the body ran to its end inside the default timeout.
    EXPECT_TRUE(s.returned);
    EXPECT_FALSE(t->isRunning());
    delete t;
}

}  // namespace
