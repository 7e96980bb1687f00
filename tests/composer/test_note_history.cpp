// The facts a voice's note history keeps so that harmonising voices can skip notes that cannot sound.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "composer/VoiceComposedNote.h"

namespace {

VoiceComposedNote* note(int64_t start, int64_t bar, int64_t duration) {
    return new VoiceComposedNote(1, start, bar, 0, 60, duration, 1, 1, 90, nullptr);
}

std::vector<int64_t> startsFrom(const ComposedNoteHistory::Node* n) {
    std::vector<int64_t> out;
    for (; n; n = n->next) out.push_back(n->element->start);
    return out;
}

std::vector<int64_t> starts(const ComposedNoteHistory& h) {
    return startsFrom(h.firstNode());
}

TEST(NoteHistory, FirstSoundingNoteHonoursTheLongestDuration) {
    ComposedNoteHistory h;
    h.append(note(0, 0, 100));  // long: still sounds at 60 although later notes have ended
    h.append(note(10, 0, 5));
    h.append(note(20, 0, 5));
    h.append(note(200, 1, 5));
    h.append(note(210, 1, 5));
    ASSERT_TRUE(h.isStartOrdered());
    EXPECT_EQ(h.durationBound(), 100);
    EXPECT_EQ(startsFrom(h.firstSoundingAt(60)), (std::vector<int64_t>{0, 10, 20, 200, 210}));
    EXPECT_EQ(startsFrom(h.firstSoundingAt(150)), (std::vector<int64_t>{200, 210}));
    EXPECT_EQ(h.firstSoundingAt(400), nullptr);

    // Dropping the first bar takes the long note with it, and the bound becomes exact again.
    h.dropBarsBefore(1);
    EXPECT_EQ(starts(h), (std::vector<int64_t>{200, 210}));
    EXPECT_EQ(h.durationBound(), 5);
    EXPECT_EQ(startsFrom(h.firstSoundingAt(208)), (std::vector<int64_t>{210}));
}

// The look starts where the previous one ended; in any order of ticks, with appends, trims and removals in
// between, it finds what a walk over the whole history finds. Trims that walk only the old bars drop every
// note of them, also once bars stepped back, and keep the bound exact.
TEST(NoteHistory, FirstSoundingNoteMatchesAWholeWalkAtAnyTickOrder) {
    ComposedNoteHistory h;
    uint32_t seed = 99;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    int64_t start = 0;
    for (int step = 0; step < 4000; ++step) {
        start += next(4);
        // Bars follow the start, but a change of meter halfway makes them step back once.
        const int64_t bar = step < 2000 ? start / 100 : start / 150;
        h.append(note(start, bar, 1 + next(60)));
        if (next(40) == 0) {
            const int64_t keep = bar - 1;
            h.dropBarsBefore(keep);
            int64_t longest = 0;
            for (const ComposedNoteHistory::Node* n = h.firstNode(); n; n = n->next) {
                ASSERT_GE(n->element->bar, keep) << step;
                longest = std::max(longest, n->element->duration);
            }
            ASSERT_EQ(h.durationBound(), longest) << step;
        }
        if (next(300) == 0) delete h.removeLast();
        ASSERT_TRUE(h.isStartOrdered());
        const int64_t tick = start - 80 + static_cast<int64_t>(next(200));
        const ComposedNoteHistory::Node* expected = nullptr;
        for (const ComposedNoteHistory::Node* n = h.firstNode(); n; n = n->next)
            if (n->element->start > tick - h.durationBound()) {
                expected = n;
                break;
            }
        ASSERT_EQ(h.firstSoundingAt(tick), expected) << step;
    }
}

TEST(NoteHistory, OrderIsLostByAnEarlierStartAndRegainedWhenItIsDropped) {
    ComposedNoteHistory h;
    h.append(note(100, 1, 5));
    h.append(note(50, 0, 5));
    EXPECT_FALSE(h.isStartOrdered());
    h.dropBarsBefore(1);
    EXPECT_TRUE(h.isStartOrdered());
    h.append(nullptr);
    EXPECT_FALSE(h.isStartOrdered());
    h.clear();
    EXPECT_TRUE(h.isStartOrdered());
    EXPECT_EQ(h.durationBound(), 0);
}

TEST(NoteHistory, RepeatedTrimsDropNotesOfOldBarsAppendedSinceTheLast) {
    ComposedNoteHistory h;
    h.append(note(0, 0, 5));
    h.append(note(240, 1, 5));
    h.dropBarsBefore(1);
    EXPECT_EQ(starts(h), (std::vector<int64_t>{240}));
    h.dropBarsBefore(1);
    EXPECT_EQ(starts(h), (std::vector<int64_t>{240}));
    // A note of an old bar arriving after the trim (a repeated bar copies old bars) is still dropped.
    h.append(note(480, 0, 5));
    h.dropBarsBefore(1);
    EXPECT_EQ(starts(h), (std::vector<int64_t>{240}));
    h.dropBarsBefore(2);
    EXPECT_TRUE(starts(h).empty());
}

}  // namespace
