#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "midi/QssMomR.h"

namespace {

struct Releaser {
    void operator()(QvBase* b) const { b->release(); }
};
using MomPtr = std::unique_ptr<QssMomR, Releaser>;

MomPtr makeCollector() {
    MomPtr r(createMomRenderer(nullptr, nullptr));
    EXPECT_NE(r, nullptr);
    return r;
}

struct Taken {
    int32_t time;
    int32_t length;
    uint32_t word;
    uint32_t message;
    bool operator==(const Taken&) const = default;
};

std::vector<Taken> drain(QssMom& mom, MomEvent* chain) {
    std::vector<Taken> out;
    for (MomEvent* e = chain; e; e = e->next) out.push_back({e->time, e->length, e->word, momEventMessage(e)});
    mom.freeEventChain(chain);
    return out;
}

TEST(MomQueue, EqualTimesKeepSendOrderAndTakingStopsAtTheTime) {
    MomPtr r = makeCollector();
    ASSERT_EQ(r->sendShortMessage(0x401090, 10), 0);
    ASSERT_EQ(r->sendShortMessage(0x402090, 5), 0);
    ASSERT_EQ(r->sendShortMessage(0x403090, 10), 0);
    EXPECT_EQ(r->query(0), 3);
    EXPECT_EQ(r->query(33), 10);
    auto all = drain(*r, r->takeEvents(-1, 0, 0));
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].word, 0x402090u);
    EXPECT_EQ(all[1].word, 0x401090u);
    EXPECT_EQ(all[2].word, 0x403090u);
    EXPECT_EQ(r->query(0), 0);
    EXPECT_EQ(r->query(33), 0);

    r->sendShortMessage(0x90, 5);
    EXPECT_EQ(r->takeEvents(4, 0, 0), nullptr);
    EXPECT_EQ(r->query(0), 1);
    EXPECT_EQ(drain(*r, r->takeEvents(5, 0, 0)).size(), 1u);
    EXPECT_EQ(r->query(0), 0);
    EXPECT_EQ(r->takeEvents(5, 0, 0), nullptr);
}

TEST(MomQueue, PackingByMessageLength) {
    struct Case {
        uint32_t message;
        int32_t length;
        uint32_t word;
    };
    // Status 0xC3 with data 0x40, 0x7F keeps two bytes; a data byte in the status place keeps all four.
    const Case cases[] = {
        {0x7F40C3, 2, 0x40C3},     {0x7F40D0, 2, 0x40D0},       {0x7F4090, 3, 0x7F4090},
        {0x12345680, 3, 0x345680}, {0x7F40E5, 3, 0x7F40E5},     {0x7F40B0, 3, 0x7F40B0},
        {0x64, 4, 0x64},           {0x11223344, 4, 0x11223344}, {0x7F40F8, 4, 0x7F40F8},
    };
    MomPtr r = makeCollector();
    for (const Case& c : cases) {
        r->sendShortMessage(static_cast<int32_t>(c.message), 0);
        auto got = drain(*r, r->takeEvents(-1, 0, 0));
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].length, c.length) << std::hex << c.message;
        EXPECT_EQ(got[0].word, c.word) << std::hex << c.message;
        EXPECT_EQ(got[0].message, c.message) << std::hex << c.message;
    }
    r->sendData(0x3456, 1, 0);
    auto one = drain(*r, r->takeEvents(-1, 0, 0));
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].word, 0x56u);
    EXPECT_EQ(one[0].message, 0x56u);
}

TEST(MomQueue, PortByteAndDlsPatchFlagSurviveTheQueue) {
    MomPtr r = makeCollector();
    // Program change 5 on channel 2 of port 1 asking for a DLS patch (bit 16), as a MIDI file sends it.
    r->sendShortMessage(0x010105C2, 0);
    // Note-on on port 3 through the byte form; data 2 is masked to its byte by the packing.
    r->sendMessageBytes(0x91, 60, 0x17F, 3, 1);
    MomEvent* chain = r->takeEvents(-1, 0, 0);
    ASSERT_NE(chain, nullptr);
    ASSERT_NE(chain->next, nullptr);
    EXPECT_EQ(chain->length, 2);
    EXPECT_EQ(chain->word, 0x05C2u);
    EXPECT_EQ(momEventMessage(chain), 0x010105C2u);
    EXPECT_EQ(momEventPort(chain), 1);
    EXPECT_EQ(chain->next->word, 0x7F3C91u);
    EXPECT_EQ(momEventPort(chain->next), 3);

    // Handing a chain back keeps both.
    MomPtr other = makeCollector();
    EXPECT_EQ(other->sendEventChain(chain), 2);
    r->freeEventChain(chain);
    auto back = drain(*other, other->takeEvents(-1, 0, 0));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].message, 0x010105C2u);
    EXPECT_EQ(back[1].message, 0x037F3C91u);
}

TEST(MomQueue, LongMessagesAndChainsCopiedBack) {
    MomPtr r = makeCollector();
    const uint8_t sysex[] = {0xF0, 0x7F, 0x7F, 0x04, 0x01, 0x00, 0x7F, 0xF7};
    ASSERT_EQ(r->sendData(reinterpret_cast<intptr_t>(sysex), sizeof(sysex), 3), 0);
    r->sendShortMessage(0x90, 2);
    MomEvent* chain = r->takeEvents(-1, 0, 0);
    ASSERT_NE(chain, nullptr);
    ASSERT_NE(chain->next, nullptr);
    EXPECT_EQ(chain->time, 2);
    MomEvent* sx = chain->next;
    EXPECT_EQ(sx->length, 8);
    EXPECT_EQ(std::vector<uint8_t>(momEventBytes(sx), momEventBytes(sx) + 8), std::vector<uint8_t>(sysex, sysex + 8));
    EXPECT_EQ(r->sendEventChain(chain), 2);
    r->freeEventChain(chain);
    chain = r->takeEvents(-1, 0, 0);
    ASSERT_NE(chain, nullptr);
    ASSERT_NE(chain->next, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(momEventBytes(chain->next), momEventBytes(chain->next) + 8),
              std::vector<uint8_t>(sysex, sysex + 8));
    // A chain may be freed through any music object.
    MomPtr other = makeCollector();
    other->freeEventChain(chain);
    EXPECT_EQ(r->sendData(0, 8, 0), QV_ERROR);
}

TEST(MomQueue, TimeScaleArmsAtTheFirstTakeAndScalesTakenTimes) {
    MomPtr r = makeCollector();
    for (int32_t t : {900, 1000, 1150, 1200, 1201}) r->sendShortMessage(0x90, t);
    r->setTimeScale(200000);
    auto first = drain(*r, r->takeEvents(1000, 0, 0));
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].time, 800);  // 1000 + (900 - 1000) * 2
    EXPECT_EQ(first[1].time, 1000);
    auto second = drain(*r, r->takeEvents(1100, 0, 0));
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second[0].time, 1300);
    EXPECT_EQ(second[1].time, 1400);
    EXPECT_EQ(r->query(0), 1);

    // A rebase re-anchors the origin at the next take.
    r->rebaseTimeScale();
    EXPECT_EQ(r->takeEvents(1101, 0, 0), nullptr);      // effective 1101, the event at 1201 waits
    auto third = drain(*r, r->takeEvents(1151, 0, 0));  // effective 1101 + 100
    ASSERT_EQ(third.size(), 1u);
    EXPECT_EQ(third[0].time, 1301);

    // Taking everything leaves the times alone.
    r->sendShortMessage(0x90, 5000);
    EXPECT_EQ(drain(*r, r->takeEvents(-1, 0, 0))[0].time, 5000);
}

struct Notified {
    int calls = 0;
    void* user = nullptr;
    void* first = reinterpret_cast<void*>(1);
};
Notified gNotified;
void onDrained(void* first, MomNotifyPayload* payload) {
    ++gNotified.calls;
    gNotified.first = first;
    gNotified.user = payload->userData;
}

TEST(MomQueue, DrainedNotification) {
    int user = 0;
    StreamOpenRecord rec{};
    rec.size = sizeof(rec);
    rec.mode = 1;
    rec.notifyCallback = onDrained;
    rec.notifyUserData = &user;
    gNotified = Notified{};
    MomPtr r(createMomRenderer(nullptr, &rec));
    ASSERT_NE(r, nullptr);
    r->sendShortMessage(0x90, 1);
    r->notifyIfDrained(0);  // still queued
    EXPECT_EQ(gNotified.calls, 0);
    r->reset();
    EXPECT_EQ(r->query(0), 0);
    r->notifyIfDrained(0);
    EXPECT_EQ(gNotified.calls, 1);
    EXPECT_EQ(gNotified.first, nullptr);
    EXPECT_EQ(gNotified.user, &user);
    EXPECT_EQ(r->control(5, 0), 0);
    r->notifyIfDrained(0);
    EXPECT_EQ(gNotified.calls, 1);
    r->notifyIfDrained(1);
    EXPECT_EQ(gNotified.calls, 2);

    // Mode 0 keeps the callback silent.
    rec.mode = 0;
    MomPtr quiet(createMomRenderer(nullptr, &rec));
    quiet->notifyIfDrained(1);
    EXPECT_EQ(gNotified.calls, 2);
}

TEST(MomQueue, QueriesControlsAndUnsupportedOperations) {
    MomPtr r(createMomRenderer(reinterpret_cast<QssContext*>(0x1234), nullptr));
    EXPECT_EQ(r->query(42), 0x1234);
    EXPECT_EQ(r->query(7), 0);
    EXPECT_EQ(r->control(9, 77), 9);
    EXPECT_EQ(r->mapBank(nullptr), -996);
    EXPECT_EQ(r->position(), 0);
    EXPECT_EQ(r->start(), 0);
    char name[16];
    EXPECT_EQ(makeObjectName(name, sizeof(name), "AOMSes", 12), 8);
    EXPECT_STREQ(name, "AOMSes12");
    EXPECT_EQ(makeObjectName(name, 5, "AOMBuf", 3), 4);
    EXPECT_STREQ(name, "AOMB");
}

TEST(MomQueue, VoiceLimiter) {
    MomLockHolder lock;
    int32_t instances = 0, active = 0;
    {
        MomPtr a = makeCollector(), b = makeCollector();
        EXPECT_TRUE(a->acquireVoice());  // no limiter: always
        a->attachVoiceLimiter(&lock, &instances, 2, &active);
        b->attachVoiceLimiter(&lock, &instances, 2, &active);
        EXPECT_EQ(instances, 2);
        EXPECT_TRUE(a->acquireVoice());
        EXPECT_TRUE(b->acquireVoice());
        EXPECT_FALSE(a->acquireVoice());
        EXPECT_EQ(active, 2);
        a->releaseVoice();  // the failed acquire cleared a's holding flag
        EXPECT_EQ(active, 2);
        b->releaseVoice();
        EXPECT_EQ(active, 1);
    }
    EXPECT_EQ(instances, 0);
}

TEST(MomQueue, ProducersOnOtherThreadsWhileTheConsumerTakes) {
    MomPtr r = makeCollector();
    constexpr int kPerProducer = 20000;
    auto produce = [&](int id) {
        for (int i = 0; i < kPerProducer; ++i) r->sendShortMessage(0x90 | id << 8 | (i & 0x7F) << 16, i);
    };
    std::thread a(produce, 1), b(produce, 2);
    int seen[3] = {0, 0, 0};
    int32_t lastTime = -1;
    bool ordered = true;
    for (int32_t now = 0; seen[1] + seen[2] < 2 * kPerProducer; now += 50) {
        MomEvent* chain = r->takeEvents(now, 0, 0);
        for (MomEvent* e = chain; e; e = e->next) {
            const int id = (e->word >> 8) & 0xFF;
            ordered = ordered && (id == 1 || id == 2) && (e->word >> 16) == static_cast<uint32_t>(seen[id] & 0x7F);
            ++seen[id & 3];
            // Late arrivals may be due before what was already taken, but never out of order within a take.
            if (e != chain) ordered = ordered && e->time >= lastTime;
            lastTime = e->time;
        }
        r->freeEventChain(chain);
        if (now > 4 * kPerProducer) now = 4 * kPerProducer;  // keep draining once the producers are past
    }
    a.join();
    b.join();
    EXPECT_TRUE(ordered);
    EXPECT_EQ(seen[1], kPerProducer);
    EXPECT_EQ(seen[2], kPerProducer);
    EXPECT_EQ(r->query(0), 0);
}

}  // namespace
