// Envelope tables and their three text forms.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "legacy/Envelope.h"

namespace {

TEST(Envelope, HexTableIsHeldAndQuantised) {
    Envelope e("E00FF7F", 127, 0, 0);
    EXPECT_EQ(e.levels[0], 0);
    EXPECT_EQ(e.levels[1], 127);
    EXPECT_EQ(e.levels[2], 127);
    for (int i = 3; i <= 100; ++i) EXPECT_EQ(e.levels[i], 0) << i;

    Envelope q("E64", 127, 0, 9);
    EXPECT_EQ(q.levels[0], 90);

    Envelope m("E05", 127, 1, 0);
    EXPECT_EQ(m.levels[0], 6);
    EXPECT_EQ(m.levels[1], 1);
    EXPECT_EQ(m.levels[100], 1);

    // Surplus pairs keep rewriting the last level; an odd digit keeps only its high part; other
    // characters count as 0.
    std::string full = "E";
    for (int i = 0; i < 101; ++i) full += "01";
    Envelope surplus((full + "0A0").c_str(), 127, 0, 0);
    EXPECT_EQ(surplus.levels[99], 1);
    EXPECT_EQ(surplus.levels[100], 0);
    Envelope junk("Ez1", 127, 0, 0);
    EXPECT_EQ(junk.levels[0], 1);
}

TEST(Envelope, PlainNumberAndWrittenForms) {
    Envelope e("64", 127, 0, 0);
    for (int i = 0; i <= 100; ++i) EXPECT_EQ(e.levels[i], 64);
    char out[Envelope::kTextSize];
    e.writeText(out, sizeof out, 1);
    EXPECT_STREQ(out, "64");
    e.writeText(out, sizeof out, 0);
    std::string expected = "E";
    for (int i = 0; i < 101; ++i) expected += "40";
    EXPECT_EQ(std::string(out), expected);

    Envelope back(out, 127, 0, 0);
    for (int i = 0; i <= 100; ++i) EXPECT_EQ(back.levels[i], 64);

    char small[203];
    std::memset(small, 'x', sizeof small);
    e.writeText(small, sizeof small, 0);
    EXPECT_EQ(small[0], 'x');
    e.writeText(nullptr, 300, 0);
}

TEST(Envelope, BreakpointLists) {
    Envelope ramp("< 0 0 100 100 >", 127, 0, 0);
    for (int p = 0; p <= 100; ++p) EXPECT_EQ(ramp.levels[p], p) << p;

    Envelope half("< 0 0 50 100 >", 127, 0, 0);
    for (int p = 0; p <= 50; ++p) EXPECT_EQ(half.levels[p], 2 * p) << p;
    for (int p = 51; p <= 100; ++p) EXPECT_EQ(half.levels[p], 100) << p;

    Envelope late("< 10 100 100 100 >", 127, 0, 0);
    EXPECT_EQ(late.levels[0], 9);  // the ramp runs from 0 at -1
    for (int p = 10; p <= 100; ++p) EXPECT_EQ(late.levels[p], 100) << p;

    Envelope odd("< 0 0 100 100", 127, 0, 0);  // five words: ignored
    EXPECT_EQ(odd.levels[50], 0);

    Envelope backwards("< 50 10 40 20 >", 127, 0, 0);  // only the point (50, 10)
    EXPECT_EQ(backwards.pointCount, 1u);
    EXPECT_EQ(backwards.levels[100], 10);

    Envelope held("< 0 500 100 -5 >", 127, 0, 0);
    EXPECT_EQ(held.levels[0], 127);
    EXPECT_EQ(held.levels[100], 0);
}

TEST(Envelope, IndexesOutsideTheSpan) {
    Envelope e("< 0 0 100 100 >", 127, 0, 0);
    EXPECT_EQ(e.envelopeValueAt(-5), 0);
    EXPECT_EQ(e.envelopeValueAt(150), 100);
    EXPECT_EQ(e.setLevel(101, 5), 0);
    EXPECT_EQ(e.setLevel(-1, 5), 0);
    EXPECT_EQ(e.setLevel(100, 5), 1);
    e.readText(nullptr);
    EXPECT_EQ(e.levels[100], 5);
}

}  // namespace
