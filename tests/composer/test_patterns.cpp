#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "composer/NPattern.h"
#include "composer/NPatternScale.h"

namespace {

std::vector<int64_t> durations(SubPattern* group) {
    std::vector<int64_t> out;
    for (TQvElementListWalker<SubPatternNode> w(group->elements); SubPatternNode* e = w.next();)
        out.push_back(e->duration());
    return out;
}

std::string currentText(const NPattern& p) {
    return p.currentGroupOf() ? p.currentGroupOf()->displayText.c_str() : "";
}

}  // namespace

TEST(Patterns, ParseResultsAndShapes) {
    struct Case {
        const char* text;
        bool ok;
        int groups;
        int sequences;
    };
    const Case cases[] = {
        {"<100 B 240 0>", true, 1, 0},
        {"  <100   R  60  60> junk <50 F60 60 1>", true, 2, 0},
        {"<s100.m R 1.2 2.1> <100 R 240>", true, 1, 1},
        // Unclosed groups are refused whole, also behind or around a complete one.
        {"<100 R 60 60", false, 0, 0},
        {"<100 R 240> <100 R 60", false, 0, 0},
        {"<100 R 60 <100 R 60>", false, 0, 0},
        {"no group at all", false, 0, 0},
        {"", false, 0, 0},
        // Groups without a (valid) mode are dropped.
        {"<100>", false, 0, 0},
        {"<100 X 60 60>", false, 0, 0},
        {"<s100 B 1> <100 R 60>", true, 1, 0},
        {"<s100 R 1>", false, 0, 1},
        // A negative weight fails but keeps what parsed.
        {"<-5 R 60> <10 R 60>", false, 2, 0},
        {"<s-1 R 1> <10 R 60>", false, 1, 1},
    };
    for (const Case& c : cases) {
        NPattern p;
        EXPECT_EQ(p.parse(c.text), c.ok) << c.text;
        EXPECT_EQ(p.groupCount(), c.groups) << c.text;
        EXPECT_EQ(p.sequenceCount(), c.sequences) << c.text;
        EXPECT_EQ(p.getGroups().count(), c.groups) << c.text;
    }
    NPattern none;
    EXPECT_FALSE(none.parse(nullptr));
    EXPECT_EQ(none.restart(), 0);
    EXPECT_EQ(none.nextElement(), nullptr);
    EXPECT_EQ(none.mode(), 0);
    EXPECT_EQ(none.basePitch(), 60);
}

TEST(Patterns, ReparseDropsCursorsIntoTheOldGroups) {
    NPattern p;
    ASSERT_TRUE(p.parse("<s100 R 1.2> <100 R 60>"));
    p.restart();
    ASSERT_NE(p.nextElement(), nullptr);
    EXPECT_FALSE(p.parse("<100 R"));
    EXPECT_EQ(p.currentGroupOf(), nullptr);
    EXPECT_EQ(p.currentSequenceOf(), nullptr);
    EXPECT_FALSE(p.elementTaken());
    EXPECT_EQ(p.nextElement(), nullptr);
}

TEST(Patterns, ValueTokens) {
    struct Case {
        const char* token;
        int a, b, c, d;
    };
    const Case cases[] = {
        {"240", 240, 0, 100, 0},       {"60.50", 60, 0, 50, 0},
        {"60.100-20", 60, 0, 100, 20}, {"-60", -60, 60, 100, 0},
        {"1-2.3-4", 1, 2, 3, 4},       {"x", 0, 0, 100, 0},
        {"2.0", 2, 0, 0, 0},           {"99999999999", INT_MAX, 0, 100, 0},
    };
    for (const Case& c : cases) {
        SubPatternValue v;
        v.clear();
        v.parse(c.token);
        EXPECT_EQ(v.a, c.a) << c.token;
        EXPECT_EQ(v.b, c.b) << c.token;
        EXPECT_EQ(v.c, c.c) << c.token;
        EXPECT_EQ(v.d, c.d) << c.token;
    }
}

TEST(Patterns, ElementsByMode) {
    NPattern p;
    ASSERT_TRUE(p.parse("<100 B 240 0>"));
    EXPECT_EQ(p.restart(), kPatternDegrees);
    SubPatternNode* e = p.nextElement();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->duration(), 240);
    EXPECT_FALSE(e->isNote);
    EXPECT_TRUE(p.elementTaken());
    EXPECT_EQ(p.nextElement(), nullptr);

    ASSERT_TRUE(p.parse("<100 R 60 60 -60 60>"));
    EXPECT_EQ(p.restart(), kPatternRhythm);
    std::vector<bool> notes;
    while (SubPatternNode* n = p.nextElement()) {
        EXPECT_EQ(n->duration(), 60);
        notes.push_back(n->isNote);
    }
    EXPECT_EQ(notes, (std::vector<bool>{true, true, false, true}));

    ASSERT_TRUE(p.parse("<100 F60 60 1 60 4 60 7>"));
    EXPECT_EQ(p.restart(), kPatternFixed);
    EXPECT_EQ(p.basePitch(), 60);
    std::vector<int> pitches;
    while (SubPatternNode* n = p.nextElement()) {
        EXPECT_TRUE(n->isNote);
        pitches.push_back(p.basePitch() + n->value2.a);
    }
    EXPECT_EQ(pitches, (std::vector<int>{61, 64, 67}));

    ASSERT_TRUE(p.parse("<100 F60 60 0>"));
    p.restart();
    e = p.nextElement();
    ASSERT_NE(e, nullptr);
    EXPECT_FALSE(e->isNote);

    // A trailing unpaired token still makes an element, with no pitch.
    ASSERT_TRUE(p.parse("<100 B 60 1 120>"));
    EXPECT_EQ(p.getGroups().firstNode()->element->elementCount, 2);
    EXPECT_EQ(p.getGroups().firstNode()->element->elements.last()->value2.a, 0);
}

TEST(Patterns, SequencePlaysGroupsInOrderAndStartsAgain) {
    NPattern p;
    ASSERT_TRUE(p.parse("<s100 R 1.2 2.1> <100 R 240> <100 R 60 60 60 60>"));
    const std::string g1 = "<100 R 240>", g2 = "<100 R 60 60 60 60>";
    const std::vector<std::string> expected = {g1, g1, g2, g1, g1, g2, g1};
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(p.restart(), kPatternRhythm);
        EXPECT_EQ(currentText(p), expected[i]) << i;
        EXPECT_FALSE(p.elementTaken());
    }
    // Plays of 0 hold the group for as long as the sequence stays current.
    ASSERT_TRUE(p.parse("<s100 R 2.0 1.1> <100 R 240> <100 R 120 120>"));
    for (int i = 0; i < 5; ++i) {
        p.restart();
        EXPECT_EQ(currentText(p), "<100 R 120 120>");
    }
    // A group number out of range falls back to the weighted choice of the groups.
    ASSERT_TRUE(p.parse("<s100 R 9> <100 R 240>"));
    p.restart();
    EXPECT_EQ(currentText(p), "<100 R 240>");
}

TEST(Patterns, WeightedGroupChoice) {
    NPattern p;
    ASSERT_TRUE(p.parse("<50 R 240> <50 R 120 120>"));
    for (uint32_t seed = 1; seed < 200; ++seed) {
        p.getRandom().setSeed(seed);
        QvRandom mirror(seed);
        const int r = mirror.nextBelow(100);
        p.restart();
        EXPECT_EQ(currentText(p), r <= 50 ? "<50 R 240>" : "<50 R 120 120>") << r;
    }
    // A group of weight 0 is never chosen, not even by a draw of 0.
    ASSERT_TRUE(p.parse("<0 R 240> <100 R 60>"));
    for (uint32_t seed = 1; seed < 200; ++seed) {
        p.getRandom().setSeed(seed);
        p.restart();
        EXPECT_EQ(currentText(p), "<100 R 60>");
    }
}

TEST(Patterns, Velocities) {
    NPattern p;
    ASSERT_TRUE(p.parse("<100 R 60.50 60.100-20 60.300 60.0 -60.10>"));
    p.restart();
    SubPatternNode* half = p.nextElement();
    SubPatternNode* spread = p.nextElement();
    SubPatternNode* loud = p.nextElement();
    SubPatternNode* silent = p.nextElement();
    SubPatternNode* rest = p.nextElement();
    EXPECT_EQ(p.elementVelocity(half, 100), 50);
    EXPECT_EQ(p.elementVelocity(loud, 100), 127);
    EXPECT_EQ(p.elementVelocity(silent, 100), 1);
    EXPECT_EQ(p.elementVelocity(rest, 100), 100);
    int low = 1000, high = 0;
    for (int i = 0; i < 400; ++i) {
        const int v = p.elementVelocity(spread, 100);
        low = std::min(low, v);
        high = std::max(high, v);
    }
    EXPECT_EQ(low, 100);
    EXPECT_EQ(high, 119);
}

TEST(Patterns, MutationMergesAndSplitsKeepingTheGroupLength) {
    struct Case {
        const char* text;
        int skip;  // elements taken before the mutated one
        int duration;
        std::vector<int64_t> after;
        int64_t next;  // duration of the element taken next, 0 for none
    };
    const Case cases[] = {
        {"<100 R 60 60 60 60>", 0, 90, {90, 30, 60, 60}, 30}, {"<100 R 60 60 60 60>", 0, 120, {120, 60, 60}, 60},
        {"<100 R 60 60 60 60>", 1, 150, {60, 150, 30}, 30},   {"<100 R 60 60 60 60>", 2, 500, {60, 60, 500}, 0},
        {"<100 R 120 120>", 0, 40, {40, 80, 120}, 80},        {"<100 R 120 120>", 1, 120, {120, 120}, 0},
    };
    for (const Case& c : cases) {
        NPattern p;
        ASSERT_TRUE(p.parse(c.text));
        p.restart();
        for (int i = 0; i < c.skip; ++i) p.nextElement();
        SubPatternNode* e = p.nextElement();
        ASSERT_NE(e, nullptr);
        p.recordMutation(e, 64, c.duration, true, 0);
        EXPECT_EQ(durations(p.currentGroupOf()), c.after) << c.text << " " << c.duration;
        EXPECT_EQ(p.currentGroupOf()->elementCount, static_cast<int>(c.after.size()));
        SubPatternNode* n = p.nextElement();
        EXPECT_EQ(n ? n->duration() : 0, c.next) << c.text << " " << c.duration;
    }
}

TEST(Patterns, MutationWritesPitchByMode) {
    NPattern p;
    ASSERT_TRUE(p.parse("<100 F60 120.70 1 60 4>"));
    p.restart();
    SubPatternNode* e = p.nextElement();
    p.recordMutation(e, 67, 60, true, 0);
    EXPECT_EQ(e->value2.a, 7);
    EXPECT_TRUE(e->isNote);
    // The split-off rest of the element keeps its pitch and velocity.
    SubPatternNode* copy = p.nextElement();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->duration(), 60);
    EXPECT_EQ(copy->value2.a, 1);
    EXPECT_EQ(copy->value.c, 70);

    ASSERT_TRUE(p.parse("<100 B 60 1 60 3>"));
    p.restart();
    e = p.nextElement();
    p.recordMutation(e, 64, 60, true, 5);
    EXPECT_EQ(e->value2.a, 5);
    p.recordMutation(e, 64, 60, false, 5);
    EXPECT_EQ(e->value2.a, 0);
    EXPECT_FALSE(e->isNote);

    // An element from elsewhere, or no current group, changes nothing.
    SubPatternNode stranger;
    stranger.value.a = 60;
    p.recordMutation(&stranger, 64, 30, true, 1);
    EXPECT_EQ(durations(p.currentGroupOf()), (std::vector<int64_t>{60, 60}));
}

TEST(Patterns, GroupAndSequenceTexts) {
    NPattern p;
    ASSERT_TRUE(p.parse("<s10 R 1> <100 B 240 0> <5 R 60>"));
    QvString text;
    EXPECT_TRUE(p.groupText(0, text));
    EXPECT_STREQ(text.c_str(), "<100 B 240 0>");
    EXPECT_TRUE(p.groupText(1, text));
    EXPECT_STREQ(text.c_str(), "<5 R 60>");
    EXPECT_FALSE(p.groupText(2, text));
    EXPECT_FALSE(p.groupText(-1, text));
    EXPECT_TRUE(p.sequenceText(0, text));
    EXPECT_STREQ(text.c_str(), "<s10 R 1>");
    EXPECT_FALSE(p.sequenceText(1, text));
    EXPECT_EQ(p.groupWeightSum(), 105);
    EXPECT_EQ(p.sequenceWeightSum(), 10);
}

namespace {

// The walks the routines replace, semitone by semitone, for small inputs.
int walkDegreeToPitch(const int32_t* w, int root, int low, int n) {
    while (root > low + 11) root -= 12;
    int count = 0;
    for (int p = root, i = 0; p < root + 12 * 40; ++p, i = (i + 1) % 12)
        if (w[i] > 0 && ++count == n) return p;
    return root;
}

int walkPitchToDegree(const int32_t* w, int root, int low, int pitch) {
    while (root > low + 11) root -= 12;
    int d = pitch - root;
    while (d < 0) d += 12;
    int count = 0, firstTwelve = 0;
    for (int i = 0; i <= d; ++i)
        if (w[i % 12] > 0) {
            ++count;
            if (i < 12) ++firstTwelve;
        }
    for (int i = d + 1; i < 12; ++i)
        if (w[i] > 0) ++firstTwelve;
    return firstTwelve ? count : 1;
}

int walkInterval(const int32_t* w, int root, int source, int steps) {
    if (steps == 0) return source;
    const int dir = steps > 0 ? 1 : -1, n = std::abs(steps);
    int pitch = source, pc = ((source - root) % 12 + 12) % 12, count = 0;
    for (int i = 0; i < 12 * 40; ++i) {
        pitch += dir;
        pc = (pc + dir + 12) % 12;
        if (w[pc] > 0 && ++count == n) return pitch;
        if (i == 11 && count == 0) return source;
    }
    return source;
}

}  // namespace

TEST(Patterns, ScaleDegreesWorkByOctaves) {
    const int32_t major[12] = {1, 0, 1, 0, 1, 1, 0, 1, 0, 1, 0, 1};
    const int32_t triad[12] = {0, 0, 0, 0, 5, 0, 0, 9, 0, 0, 0, 0};  // the root itself does not count
    const int32_t none[12] = {};
    for (const int32_t* w : {major, triad, none}) {
        for (int root : {56, 60, 68}) {
            for (int low : {-20, 0, 48, 60}) {
                for (int n = 1; n <= 30; ++n)
                    EXPECT_EQ(scaleDegreeToPitch(w, root, low, n), walkDegreeToPitch(w, root, low, n))
                        << root << " " << n;
                for (int pitch = 0; pitch <= 127; pitch += 7)
                    EXPECT_EQ(scalePitchToDegree(w, root, low, pitch), walkPitchToDegree(w, root, low, pitch)) << pitch;
            }
            for (int source = 40; source <= 80; source += 3)
                for (int steps = -20; steps <= 20; ++steps)
                    EXPECT_EQ(scaleIntervalPitch(w, root, source, steps), walkInterval(w, root, source, steps));
        }
    }
    // C major: two scale steps from E is G, from B the D above; the root is degree 1 and back.
    EXPECT_EQ(scaleIntervalPitch(major, 60, 64, 2), 67);
    EXPECT_EQ(scaleIntervalPitch(major, 60, 71, 2), 74);
    EXPECT_EQ(scalePitchToDegree(major, 60, 60, 60), 1);
    EXPECT_EQ(scaleDegreeToPitch(major, 60, 60, 1), 60);
    // Degrees and intervals of any size answer at once; a degree below 1 gives the lowered root.
    EXPECT_EQ(scaleDegreeToPitch(major, 60, 60, 7 * 1000 + 1), 60 + 12 * 1000);
    EXPECT_EQ(scaleDegreeToPitch(major, 60, 0, INT_MAX), INT_MAX);
    EXPECT_EQ(scaleDegreeToPitch(major, 60, 0, 0), 0);
    EXPECT_EQ(scaleDegreeToPitch(major, 60, 0, -5), 0);
    EXPECT_EQ(scalePitchToDegree(major, 60, 60, 60 + 12 * 1000), 7 * 1000 + 1);
    EXPECT_EQ(scaleIntervalPitch(major, 60, 60, -7 * 1000), 60 - 12 * 1000);
    EXPECT_EQ(scaleIntervalPitch(major, 60, 60, INT_MIN), INT_MIN);
    EXPECT_EQ(lowerByOctaves(1000000007, 71), 1000000007 - 12 * ((1000000007 - 71 + 11) / 12));
    EXPECT_LE(lowerByOctaves(1000000007, 71), 71);
    EXPECT_GT(lowerByOctaves(1000000007, 71), 59);
}
