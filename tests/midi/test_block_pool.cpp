// The block pool behind event records, composed notes and list nodes: it grows on the configuring thread while
// other threads take and give, and an exhausted pool either falls back to the allocator or refuses.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "base/QvThread.h"
#include "midi/MomBlockPool.h"
#include "midi/QssMomR.h"
#include "midi/QvMidiEventList.h"

namespace {

std::vector<void*> takeAll(MomBlockPool& pool) {
    std::vector<void*> out;
    while (void* p = pool.take()) out.push_back(p);
    return out;
}

TEST(BlockPool, ARefusingPoolCountsMissesAndGrowsOnRequest) {
    alignas(std::max_align_t) static unsigned char storage[4 * MomBlockPool::stride(24)];
    static std::atomic<uint32_t> links[4];
    MomBlockPool pool;
    pool.adopt(storage, links, 24, 4);
    pool.setAllocatesWhenEmpty(false);
    std::vector<void*> taken = takeAll(pool);
    EXPECT_EQ(taken.size(), 4u);
    EXPECT_EQ(pool.overflowCount(), 1u);

    ASSERT_TRUE(pool.reserve(20));
    EXPECT_EQ(pool.capacity(), 20u);
    EXPECT_TRUE(pool.reserve(10));  // already held
    EXPECT_EQ(pool.capacity(), 20u);
    for (void* p : takeAll(pool)) taken.push_back(p);
    ASSERT_EQ(taken.size(), 20u);
    EXPECT_EQ(std::set<void*>(taken.begin(), taken.end()).size(), 20u);
    for (void* p : taken) {
        EXPECT_TRUE(pool.owns(p));
        std::memset(p, 0xAB, 24);
    }
    for (void* p : taken) pool.give(p);
    EXPECT_EQ(takeAll(pool).size(), 20u);  // the blocks are lost on purpose: the pool's storage goes with it
}

TEST(BlockPool, AnAllocatingPoolHandsOutForeignBlocksAndFreesThem) {
    MomBlockPool pool;
    ASSERT_TRUE(pool.create(40, 2));
    void* a = pool.take();
    void* b = pool.take();
    void* c = pool.take();  // from the allocator
    ASSERT_NE(c, nullptr);
    EXPECT_FALSE(pool.owns(c));
    EXPECT_EQ(pool.overflowCount(), 1u);
    pool.give(c);
    pool.give(b);
    pool.give(a);
    pool.give(nullptr);
}

// An audio thread never reaches the allocator through an empty pool, whatever the pool says: it gets null, and
// the pool counts the drop. Any other thread still gets a block from the allocator.
TEST(BlockPool, AnEmptyPoolDropsOnAnAudioThreadAndAllocatesElsewhere) {
    MomBlockPool pool;
    ASSERT_TRUE(pool.create(40, 2));
    void* a = pool.take();
    void* b = pool.take();
    ASSERT_TRUE(a && b);
    {
        QvAudioThreadScope audio;
        {
            QvAudioThreadScope nested;
            EXPECT_EQ(pool.take(), nullptr);
        }
        EXPECT_TRUE(QvAudioThreadScope::active());
        EXPECT_EQ(pool.take(), nullptr);
    }
    EXPECT_EQ(pool.droppedCount(), 2u);
    void* c = pool.take();
    ASSERT_NE(c, nullptr);
    EXPECT_FALSE(pool.owns(c));
    EXPECT_EQ(pool.overflowCount(), 3u);
    EXPECT_EQ(pool.droppedCount(), 2u);
    for (void* p : {a, b, c}) pool.give(p);
}

// The two pools the audio thread makes MIDI events from, the input lists' and the renderers' shared one, taken
// dry on an audio thread: the next event is dropped and counted there, and made from the allocator elsewhere.
TEST(BlockPool, TheEventPoolsDropOnAnAudioThread) {
    QvMidiEventList list;
    QssMomR* queue = createMomRenderer(nullptr, nullptr);
    ASSERT_TRUE(queue);
    const uint8_t note[3] = {0x90, 60, 100};
    const uint64_t listDropped = QvMidiEventList::droppedEvents();
    const uint64_t queueDropped = QssHeap::sharedPool().droppedCount();
    int listEvents = 0, queueEvents = 0;
    constexpr int kBeyondEveryPool = 100000;
    {
        QvAudioThreadScope audio;
        while (listEvents < kBeyondEveryPool && list.addShortEvent(listEvents, note, 3)) ++listEvents;
        while (queueEvents < kBeyondEveryPool && queue->sendMessageBytes(0x90, 60, 100, 0, queueEvents) == 0)
            ++queueEvents;
    }
    EXPECT_GT(listEvents, 1000);
    EXPECT_LT(listEvents, kBeyondEveryPool);
    EXPECT_GT(queueEvents, 1000);
    EXPECT_LT(queueEvents, kBeyondEveryPool);
    EXPECT_EQ(QvMidiEventList::droppedEvents(), listDropped + 1);
    EXPECT_EQ(QssHeap::sharedPool().droppedCount(), queueDropped + 1);
    EXPECT_TRUE(list.addShortEvent(0, note, 3)) << "from the allocator";
    EXPECT_EQ(queue->sendMessageBytes(0x90, 60, 100, 0, 0), 0) << "from the allocator";
    EXPECT_EQ(list.getCount(), listEvents + 1);
    list.clear();
    queue->freeEventChain(queue->takeEvents(-1, 0, 0));
    queue->release();
}

// A taker on another thread never gets a block twice while the pool grows under it.
TEST(BlockPool, GrowsWhileAnotherThreadTakesAndGives) {
    MomBlockPool pool;
    ASSERT_TRUE(pool.create(16, 8));
    pool.setAllocatesWhenEmpty(false);
    std::atomic<bool> stop{false};
    std::atomic<int> clashes{0};
    std::thread worker([&] {
        std::vector<uint64_t*> held;
        uint64_t stamp = 1;
        while (!stop.load()) {
            for (int i = 0; i < 64; ++i)
                if (auto* p = static_cast<uint64_t*>(pool.take())) {
                    *p = stamp;
                    held.push_back(p);
                }
            for (uint64_t* p : held) {
                if (*p != stamp) ++clashes;
                pool.give(p);
            }
            held.clear();
            ++stamp;
        }
    });
    for (uint32_t total = 16; total <= 4096; total *= 2) {
        ASSERT_TRUE(pool.reserve(total));
        std::this_thread::yield();
    }
    stop.store(true);
    worker.join();
    EXPECT_EQ(clashes.load(), 0);
    EXPECT_GE(pool.capacity(), 4096u);
}

}  // namespace
