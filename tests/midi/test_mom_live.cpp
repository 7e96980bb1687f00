// The lock-free hand-overs: the ring between one producer and one consumer, and the live renderer that passes
// touches to the audio thread through it.
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "midi/QssMomRLive.h"

namespace {

struct Releaser {
    void operator()(QvBase* b) const { b->release(); }
};

TEST(MomRing, HoldsItsCapacityInOrderAndRefusesBeyond) {
    QssMomRRing<int> ring;
    EXPECT_EQ(ring.front(), nullptr);
    EXPECT_FALSE(ring.push(1)) << "a ring never reset holds nothing";
    ASSERT_TRUE(ring.reset(5));
    ASSERT_EQ(ring.capacity(), 8u);
    for (int round = 0; round < 3; ++round) {  // the indices wrap
        for (int i = 0; i < 8; ++i) ASSERT_TRUE(ring.push(round * 10 + i));
        EXPECT_FALSE(ring.push(99));
        EXPECT_EQ(ring.size(), 8u);
        std::vector<int> got;
        EXPECT_EQ(ring.drain([&](int v) { got.push_back(v); }), 8u);
        for (int i = 0; i < 8; ++i) EXPECT_EQ(got[static_cast<size_t>(i)], round * 10 + i);
        EXPECT_EQ(ring.front(), nullptr);
    }
}

TEST(MomRing, TwoThreadsPassEveryValueInOrder) {
    QssMomRRing<uint64_t> ring;
    ASSERT_TRUE(ring.reset(64));
    constexpr uint64_t kCount = 200000;
    std::thread producer([&] {
        for (uint64_t i = 0; i < kCount;)
            if (ring.push(i)) ++i;
    });
    uint64_t expected = 0;
    while (expected < kCount) {
        if (const uint64_t* v = ring.front()) {
            ASSERT_EQ(*v, expected);
            ring.pop();
            ++expected;
        }
    }
    producer.join();
    EXPECT_EQ(ring.size(), 0u);
}

TEST(MomLive, DueMessagesLeaveInOrderAsTheQueueWouldHaveThem) {
    std::unique_ptr<QssMomRLive, Releaser> live(createLiveRenderer(nullptr));
    ASSERT_NE(live, nullptr);
    std::unique_ptr<QssMomR, Releaser> plain(createMomRenderer(nullptr, nullptr));
    // Note on with a port byte, a program change, a note off; a message for later holds back the one after it.
    struct Sent {
        int status, d1, d2, d3;
        int32_t time;
    };
    const Sent sent[] = {{0x90, 60, 100, 3, 10}, {0xC1, 5, 0, 0, 12}, {0x80, 60, 0, 0, 50}, {0x90, 62, 90, 0, 20}};
    for (const Sent& s : sent) {
        ASSERT_EQ(live->sendMessageBytes(s.status, s.d1, s.d2, s.d3, s.time), 0);
        ASSERT_EQ(plain->sendMessageBytes(s.status, s.d1, s.d2, s.d3, s.time), 0);
    }
    EXPECT_EQ(live->query(0), 4);
    std::vector<QssMomRLive::Message> got;
    EXPECT_EQ(live->takeDue(30, [&](const QssMomRLive::Message& m) { got.push_back(m); }), 2);
    EXPECT_EQ(live->query(0), 2);
    MomEvent* chain = plain->takeEvents(12, 0, 0);
    size_t i = 0;
    for (MomEvent* e = chain; e; e = e->next, ++i) {
        ASSERT_LT(i, got.size());
        EXPECT_EQ(got[i].time, e->time);
        EXPECT_EQ(got[i].word, e->word);
        EXPECT_EQ(got[i].upper, e->upper);
        EXPECT_EQ(got[i].length, e->length);
    }
    EXPECT_EQ(i, got.size());
    plain->freeEventChain(chain);
    live->discardQueued();
    EXPECT_EQ(live->query(0), 0);
}

TEST(MomLive, AFullRingDropsAndCountsAndLongMessagesStayOffIt) {
    std::unique_ptr<QssMomRLive, Releaser> live(createLiveRenderer(nullptr));
    ASSERT_NE(live, nullptr);
    for (size_t i = 0; i < QssMomRLive::kCapacity; ++i) ASSERT_EQ(live->sendShortMessage(0x403C90, 0), 0);
    EXPECT_EQ(live->sendShortMessage(0x403C90, 0), -1);
    EXPECT_EQ(live->droppedMessages(), 1u);
    // A system message goes to the base queue, which the blocks never read.
    ASSERT_EQ(live->sendShortMessage(0xF8, 0), 0);
    int taken = live->takeDue(0, [](const QssMomRLive::Message& m) { EXPECT_EQ(m.length, 3); });
    EXPECT_EQ(taken, static_cast<int>(QssMomRLive::kCapacity));
    EXPECT_EQ(live->query(0), 1);
    if (MomEvent* rest = live->takeEvents(-1, 0, 0)) live->freeEventChain(rest);
}

}  // namespace
