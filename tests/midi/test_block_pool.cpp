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

#include "midi/MomBlockPool.h"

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
