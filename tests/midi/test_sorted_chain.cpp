// Inserting into the time-ordered queues from the nearest finger instead of the head: whatever the disorder,
// the takes and clears in between, the chain comes out as a stable sort of what went in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "midi/QssMomR.h"
#include "midi/QvMidiEventList.h"
#include "midi/SortedChainFingers.h"

namespace {

struct Ev {
    int64_t time;
    int serial;
    Ev* next = nullptr;
};

struct Rng {
    uint32_t seed;
    uint32_t operator()(uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    }
};

// The next event's time: mostly in order, often a little behind the latest, sometimes far behind or ahead.
int64_t nextTime(Rng& rng, int64_t now) {
    switch (rng(10)) {
        case 0:
            return now - static_cast<int64_t>(rng(5000));
        case 1:
        case 2:
            return now - static_cast<int64_t>(rng(30));
        case 3:
            return now + static_cast<int64_t>(rng(3000));
        default:
            return now + static_cast<int64_t>(rng(3));
    }
}

TEST(SortedChain, InsertsAsAStableSortWithTakesBetween) {
    std::vector<Ev> store(20000);
    std::vector<std::pair<int64_t, int>> model;  // what is queued, stably sorted
    Ev* head = nullptr;
    Ev* tail = nullptr;
    SortedChainFingers<Ev> fingers;
    Rng rng{7};
    int64_t now = 0;
    for (int i = 0; i < static_cast<int>(store.size()); ++i) {
        now += rng(4);
        Ev* e = &store[static_cast<size_t>(i)];
        e->time = nextTime(rng, now);
        e->serial = i;
        fingers.insert(head, tail, e, e->time);
        model.insert(std::upper_bound(model.begin(), model.end(), std::pair{e->time, INT32_MAX}), {e->time, i});
        if (rng(50) == 0) {
            // Take what is due, as the queues do.
            const int64_t due = now - 200;
            while (head && head->time <= due) head = head->next;
            if (!head) tail = nullptr;
            fingers.forgetUpTo(due);
            model.erase(model.begin(), std::upper_bound(model.begin(), model.end(), std::pair{due, INT32_MAX}));
        } else if (rng(3000) == 0) {
            head = tail = nullptr;
            fingers.clear();
            model.clear();
        }
        if (i % 251 != 0) continue;
        std::vector<std::pair<int64_t, int>> chain;
        for (const Ev* n = head; n; n = n->next) chain.emplace_back(n->time, n->serial);
        ASSERT_EQ(chain, model) << i;
        ASSERT_EQ(tail, model.empty() ? nullptr : &store[static_cast<size_t>(model.back().second)]);
    }
}

// Both queues keep their order through takes that leave fingers on taken events.
TEST(SortedChain, QueuesStayOrderedThroughTakes) {
    QvMidiEventList list;
    QssMomR* renderer = createMomRenderer(nullptr, nullptr);
    ASSERT_NE(renderer, nullptr);
    Rng rng{11};
    int64_t now = 1000;
    std::vector<int64_t> listTimes;
    std::vector<int32_t> rendererTimes;
    std::vector<int64_t> model;  // what is queued, sorted
    std::vector<int64_t> expected;
    for (int i = 0; i < 6000; ++i) {
        now += rng(3);
        const int64_t t = std::max<int64_t>(0, nextTime(rng, now));
        list.addMessage(t, 0x90, 60, 1, 3);
        renderer->sendShortMessage(0x7F3C90, static_cast<int32_t>(t));
        model.insert(std::upper_bound(model.begin(), model.end(), t), t);
        if (rng(40) == 0) {
            const auto due = std::upper_bound(model.begin(), model.end(), now - 100);
            expected.insert(expected.end(), model.begin(), due);
            model.erase(model.begin(), due);
            for (qv_midi_event* c = list.takeUntil(now - 100); c;) {
                listTimes.push_back(c->time);
                qv_midi_event* next = c->next;
                delete c;
                c = next;
            }
            MomEvent* chain = renderer->takeEvents(static_cast<int32_t>(now - 100), 0, 0);
            for (const MomEvent* e = chain; e; e = e->next) rendererTimes.push_back(e->time);
            renderer->freeEventChain(chain);
        }
    }
    for (const qv_midi_event* e = list.getHead(); e; e = e->next) listTimes.push_back(e->time);
    MomEvent* rest = renderer->takeEvents(-1, 0, 0);
    for (const MomEvent* e = rest; e; e = e->next) rendererTimes.push_back(e->time);
    renderer->freeEventChain(rest);
    renderer->release();
    expected.insert(expected.end(), model.begin(), model.end());
    EXPECT_EQ(listTimes, expected);
    ASSERT_EQ(listTimes.size(), 6000u);
    ASSERT_EQ(rendererTimes.size(), 6000u);
    std::vector<int64_t> fromRenderer(rendererTimes.begin(), rendererTimes.end());
    EXPECT_EQ(fromRenderer, listTimes);
}

}  // namespace
