#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "base/QvContext.h"
#include "composer/SharedClock.h"
#include "composer/VoiceComposedNote.h"

namespace {

constexpr int64_t kHeld = VoiceComposedNote::kHeld;

// A harmonic note-on of the given start and duration unless the flags say otherwise.
VoiceComposedNote note(int64_t start, int64_t duration, int pitch = 60, uint8_t harmonic = 1, uint8_t on = 1) {
    return VoiceComposedNote(7, start, 3, 5, pitch, duration, harmonic, on, 90, nullptr);
}

std::vector<int64_t> ends(const SharedClock& clock) {
    std::vector<int64_t> out;
    for (VoiceComposedNote* n : clock) out.push_back(n->end());
    return out;
}

TEST(SharedClock, RegistersWithItsContextAndClears) {
    QvContext context{"Ravelox"};
    {
        SharedClock clock(&context);
        EXPECT_EQ(context.getSharedService(), &clock);
        EXPECT_FALSE(clock.isRunning());
        EXPECT_EQ(clock.getTempo(), 60);
        clock.start(true);
        EXPECT_TRUE(clock.isRunning());
        EXPECT_TRUE(clock.isDrivenByMixer());
        VoiceComposedNote n = note(0, 60);
        clock.publishNote(&n, 1000, 0);
        clock.start(false);  // a second start clears first
        EXPECT_EQ(clock.noteCount(), 0);
        EXPECT_FALSE(clock.isDrivenByMixer());
        clock.publishNote(&n, 1000, 0);
        clock.clear();
        EXPECT_EQ(clock.noteCount(), 0);
        EXPECT_FALSE(clock.isRunning());
        clock.publishNote(&n, 1000, 0);  // deleted with the clock (ASan checks)
    }
    EXPECT_EQ(context.getSharedService(), nullptr);
}

TEST(SharedClock, PoolStaysOrderedByEnd) {
    SharedClock clock(nullptr);
    for (int64_t end : {480, 240, 360}) {
        VoiceComposedNote n = note(end - 60, 60);
        clock.publishNote(&n, 10000, 0);
    }
    EXPECT_EQ(ends(clock), (std::vector<int64_t>{240, 360, 480}));
    clock.dropEndedBefore(360);
    EXPECT_EQ(ends(clock), (std::vector<int64_t>{480}));

    // Equal ends: the newer goes in front of the older.
    VoiceComposedNote same = note(400, 80, 61);
    clock.publishNote(&same, 10000, 0);
    EXPECT_EQ(clock.noteAt(0)->pitch, 61);
    EXPECT_EQ(clock.noteAt(5), nullptr);
}

TEST(SharedClock, PublishedCopies) {
    struct Case {
        const char* what;
        int64_t start, duration, length, offset;
        uint8_t harmonic, on;
        bool published;
        int64_t wantStart, wantDuration;
    } cases[] = {
        {"plain", 100, 60, 1000, 0, 1, 1, true, 100, 60},
        {"shifted by the mixer start", 100, 60, 1000, 960, 1, 1, true, 1060, 60},
        {"cut at the piece length", 970, 60, 1000, 0, 1, 1, true, 970, 30},
        {"starts at the piece length", 1000, 60, 1000, 0, 1, 1, false, 0, 0},
        {"held notes are not cut", 990, kHeld, 1000, 0, 1, 1, true, 990, kHeld},
        {"not harmonic", 100, 60, 1000, 0, 0, 1, false, 0, 0},
        {"note-off", 100, 60, 1000, 0, 1, 0, false, 0, 0},
    };
    for (const Case& c : cases) {
        SharedClock clock(nullptr);
        VoiceComposedNote n = note(c.start, c.duration, 64, c.harmonic, c.on);
        clock.publishNote(&n, c.length, c.offset);
        ASSERT_EQ(clock.noteCount(), c.published ? 1 : 0) << c.what;
        if (!c.published) continue;
        const VoiceComposedNote* copy = clock.noteAt(0);
        EXPECT_NE(copy, &n) << c.what;
        EXPECT_EQ(copy->start, c.wantStart) << c.what;
        EXPECT_EQ(copy->duration, c.wantDuration) << c.what;
        EXPECT_EQ(copy->bar, -1) << c.what;
        EXPECT_EQ(copy->offset, -1) << c.what;
        EXPECT_EQ(copy->pitch, 64) << c.what;
        EXPECT_EQ(copy->velocity, 90) << c.what;
        EXPECT_EQ(copy->documentId, 7) << c.what;
    }
}

TEST(SharedClock, HeldNotesCloseTheEarlierOnes) {
    SharedClock clock(nullptr);
    VoiceComposedNote first = note(100, kHeld, 60);
    VoiceComposedNote shortNote = note(0, 500, 62);
    VoiceComposedNote second = note(240, kHeld, 64);
    clock.publishNote(&first, 100000, 0);
    clock.publishNote(&shortNote, 100000, 0);  // in front of the held note, although it ends later than 100
    ASSERT_EQ(clock.noteAt(0)->pitch, 62);
    clock.publishNote(&second, 100000, 0);
    ASSERT_EQ(clock.noteCount(), 3);
    EXPECT_EQ(clock.noteAt(1)->pitch, 60);
    EXPECT_EQ(clock.noteAt(1)->duration, 140);
    EXPECT_EQ(clock.noteAt(2)->pitch, 64);
    EXPECT_EQ(clock.noteAt(2)->duration, kHeld);
}

TEST(SharedClock, FollowTrimsOnlyWithoutTheMixer) {
    SharedClock clock(nullptr);
    for (int64_t end : {100, 200, 300}) {
        VoiceComposedNote n = note(end - 50, 50);
        clock.publishNote(&n, 10000, 0);
    }
    // No mixer drives the clock: the composition's own blocks trim what ended a beat ago.
    clock.follow(260, 120);
    EXPECT_EQ(clock.getPosition(), 260);
    EXPECT_EQ(clock.getTempo(), 120);
    EXPECT_EQ(ends(clock), (std::vector<int64_t>{300}));

    clock.start(true);
    VoiceComposedNote n = note(0, 10);
    clock.publishNote(&n, 10000, 0);
    ASSERT_EQ(clock.noteCount(), 2);
    clock.follow(5000, 90);  // the mixer's clock: untouched, and the mixer's blocks do the trimming
    EXPECT_EQ(clock.getPosition(), 260);
    EXPECT_EQ(clock.getTempo(), 120);
    EXPECT_EQ(clock.noteCount(), 2);
}

TEST(SharedClock, FullPoolDropsTheNoteThatEndsFirst) {
    SharedClock clock(nullptr);
    for (int i = 0; i < SharedClock::kPoolCapacity + 10; ++i) {
        VoiceComposedNote n = note(i, 10);
        clock.publishNote(&n, 1 << 30, 0);
    }
    ASSERT_EQ(clock.noteCount(), SharedClock::kPoolCapacity);
    EXPECT_EQ(clock.noteAt(0)->start, 10);
    EXPECT_EQ(clock.noteAt(SharedClock::kPoolCapacity - 1)->start, SharedClock::kPoolCapacity + 9);
}

}  // namespace

// The index a look for sounding notes starts from never passes a note that still sounds, whatever mix of held
// notes (which end out of order once closed), drops and a full pool the clock has seen.
TEST(SharedClockSearch, NeverSkipsANoteThatStillSounds) {
    SharedClock clock(nullptr);
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    int64_t now = 0;
    for (int step = 0; step < 20000; ++step) {
        now += next(3);
        const int64_t duration = next(10) == 0 ? kHeld : 1 + next(200);
        VoiceComposedNote n = note(now, duration, 60 + static_cast<int>(next(12)));
        clock.publishNote(&n, INT32_MAX, 0);
        if (step < 10000 && next(50) == 0) clock.dropEndedBefore(now - 100);  // then it fills
        if (step % 97 != 0) continue;
        const int64_t* e = clock.noteEnds();
        for (int i = 0; i < clock.noteCount(); ++i) ASSERT_EQ(e[i], clock.noteAt(i)->end()) << step;
        for (int64_t t : {now - 300, now - 50, now, now + 150, now + kHeld}) {
            const int first = clock.firstEndingAtOrAfter(t);
            for (int i = 0; i < first; ++i) ASSERT_LT(e[i], t) << step << " at " << t;
        }
    }
    EXPECT_EQ(clock.noteCount(), SharedClock::kPoolCapacity);
}

namespace {

// The kept answers of soundingOthers against a look over the whole pool, while several documents publish,
// held notes close, the pool fills and old notes are dropped.
TEST(SharedClockSounding, KeptAnswersMatchALookOverThePool) {
    SharedClock clock(nullptr);
    uint32_t seed = 4242;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    int64_t now = 0;
    for (int step = 0; step < 10000; ++step) {
        now += next(2);
        const int32_t doc = static_cast<int32_t>(1 + next(3));
        const int64_t duration = next(200) == 0 ? kHeld : 1 + next(120);
        VoiceComposedNote n(doc, now + next(40), 0, 0, 40 + static_cast<int>(next(40)), duration, 1, 1, 90, nullptr);
        clock.publishNote(&n, INT32_MAX, 0);
        if (step < 4000 && next(30) == 0) clock.dropEndedBefore(now - 60);
        // A few spans asked again and again, as the voices of one composition do.
        const int64_t t0 = now - static_cast<int64_t>(next(3)) * 15;
        const int64_t t1 = t0 + 15;
        const int32_t asker = static_cast<int32_t>(1 + next(3));
        std::vector<uint8_t> expected;
        uint16_t set = 0;
        for (const VoiceComposedNote* p : clock) {
            if (p->documentId == asker || p->end() < t0 || p->start > t1) continue;
            expected.push_back(static_cast<uint8_t>(p->pitch % 12));
            set = static_cast<uint16_t>(set | 1u << (p->pitch % 12));
        }
        const SharedClock::Sounding got = clock.soundingOthers(asker, t0, t1);
        ASSERT_EQ(std::vector<uint8_t>(got.classes, got.classes + got.count), expected) << step;
        ASSERT_EQ(got.set, set) << step;
    }
    EXPECT_EQ(clock.noteCount(), SharedClock::kPoolCapacity);
}

}  // namespace
