// What note-ons and taps give (rings, words, nothing), how often words come, the movement to death, the
// list's bound and the overlay's purge.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/QvRandom.h"
#include "mixer/RaveloxOptions.h"
#include "mixer_ui/NoteParticles.h"
#include "tests/mixer_ui/VisualTestSupport.h"

namespace {

constexpr int kW = 640, kH = 920;

struct Particles {
    FakeClock clock;
    RaveloxVisualOptions options;
    QvString custom;
    QvString bank = "stone river night light bright day way sun fun dances chances";
    int fontsMade = 0;
    std::unique_ptr<NoteParticles> particles;

    Particles() { qvVisualRandom().setSeed(4242); }
    NoteParticles& make() {
        NoteParticles::Setup s;
        s.options = &options;
        s.customWords = &custom;
        s.wordBank = &bank;
        s.makeWordFont = [this] {
            ++fontsMade;
            return new LyricTestFont(30);
        };
        s.wordColour = [] { return 0xFF102030u; };
        particles = std::make_unique<NoteParticles>(s);
        particles->generator().random().setSeed(77);
        particles->regenerateLyrics();
        return *particles;
    }
};

enum Gives { Nothing, Rain, Word };

Gives kindOf(VisualNoteOnParticle* p) {
    if (!p) return Nothing;
    return dynamic_cast<VisualNoteOnParticle_LyricWord*>(p) ? Word : Rain;
}

}  // namespace

TEST(NoteParticles, AMusicNoteOnGivesWhatTheSettingsAllow) {
    struct Case {
        int wd, wdm, gwwsm, me, te;
        const char* shape;
        Gives gives;
    } cases[] = {
        {0, 0, 1, 1, 1, "Rain", Rain},   {0, 0, 1, 1, 1, "None", Nothing}, {0, 0, 1, 1, 1, "Circle", Rain},
        {0, 0, 1, 1, 0, "Rain", Nothing}, {0, 0, 1, 0, 1, "Rain", Nothing}, {1, 0, 1, 1, 1, "Rain", Word},
        {1, 1, 0, 1, 1, "Rain", Rain},   {1, 1, 1, 1, 1, "None", Word},    {1, 0, 0, 0, 1, "Rain", Nothing},
    };
    for (const Case& c : cases) {
        Particles t;
        t.options.wd = c.wd;
        t.options.wdm = c.wdm;
        t.options.gwwsm = c.gwwsm;
        t.options.me = c.me;
        t.options.te = c.te;
        t.options.shape = c.shape;
        NoteParticles& p = t.make();
        VisualNoteOnParticle* got = p.noteOn(60, 100, nullptr, kW, kH);
        EXPECT_EQ(kindOf(got), c.gives) << c.wd << c.wdm << c.gwwsm << c.me << c.te << " " << c.shape;
        if (got) {
            EXPECT_FALSE(got->isPlaced());
            got->release();
        }
        EXPECT_EQ(p.count(), 0);
    }
}

TEST(NoteParticles, WordsComeAtMostEveryTwoSecondsAndRingsBetween) {
    Particles t;
    t.options.wd = 1;
    t.options.wdm = 0;
    t.options.rm = 0;
    t.custom = "one two three four five six seven";
    NoteParticles& p = t.make();
    std::vector<uint32_t> wordTimes;
    int rings = 0;
    for (int i = 0; i < 100; ++i) {
        int before = p.painter().wordIndex();
        p.onMusicNoteOn(60 * 256 + 100, kW, kH);
        VisualNoteOnParticle* last = p.at(p.count() - 1);
        if (kindOf(last) == Word) {
            wordTimes.push_back(FakeClock::now);
        } else {
            ++rings;
            EXPECT_EQ(p.painter().wordIndex(), before) << "a ring moved the painter";
        }
        t.clock.advance(150);
    }
    ASSERT_GE(wordTimes.size(), 7u);
    for (size_t i = 1; i < wordTimes.size(); ++i) EXPECT_GE(wordTimes[i] - wordTimes[i - 1], 2000u);
    EXPECT_EQ(rings + static_cast<int>(wordTimes.size()), 100);
    EXPECT_EQ(p.count(), 30);
}

TEST(NoteParticles, ATapGivesARingAtOnceAndAHeldWordKeptOnScreen) {
    struct Case {
        int x, y;
        int wantX, wantY;
    } cases[] = {
        // "stone" etc. are 10 px a byte; a word tapped at the left edge starts at 0; at y 0 it moves down by
        // H / 15 + font height / 2 = 61 + 15.
        {0, 0, -1, 76},
        {320, 500, 320, 500},
        {kW, 500, -2, 500},
    };
    for (const Case& c : cases) {
        Particles t;
        t.options.wd = 1;
        t.options.wdm = 0;
        t.options.rm = 1;
        NoteParticles& p = t.make();
        NoteParticles::Tap tap{c.x, c.y};
        VisualNoteOnParticle* got = p.noteOn(60, 127, &tap, kW, kH);
        ASSERT_EQ(kindOf(got), Word);
        ASSERT_EQ(p.count(), 1);
        EXPECT_EQ(kindOf(p.at(0)), Rain);
        EXPECT_TRUE(p.at(0)->isPlaced());
        EXPECT_EQ(p.at(0)->getX(), c.x);
        auto* word = static_cast<VisualNoteOnParticle_LyricWord*>(got);
        int tw = word->getWordWidth();
        ASSERT_GT(tw, 0);
        int wantX = c.wantX == -1 ? tw / 2 : c.wantX == -2 ? kW - tw / 2 : c.wantX;
        EXPECT_EQ(word->getX(), wantX);
        EXPECT_EQ(word->getY(), c.wantY);
        EXPECT_EQ(colourTransparency(word->getColour()), 0);
        p.hold(got);
    }
}

TEST(NoteParticles, TheThirtyFirstPushesOutTheOldest) {
    Particles t;
    NoteParticles& p = t.make();
    std::vector<VisualNoteOnParticle*> made;
    for (int i = 0; i < 31; ++i) {
        auto* r = new VisualNoteOnParticle_Rain(100, FakeClock::now, qvVisualRandom());
        made.push_back(r);
        if (i == 1) r->retain();  // watched after it leaves
        p.addParticle(r);
    }
    EXPECT_EQ(p.count(), 30);
    EXPECT_EQ(p.at(0), made[1]);
    EXPECT_EQ(p.at(29), made[30]);
    p.addParticle(new VisualNoteOnParticle_Rain(100, FakeClock::now, qvVisualRandom()));
    EXPECT_EQ(made[1]->getRefCount(), 1);  // only the test's reference is left
    made[1]->release();
}

TEST(NoteParticles, ARainOfStartWidthFiveDiesAtItsFirstDraw) {
    FakeClock clock;
    qvVisualRandom().setSeed(1);
    RecordingContext g;
    for (int i = 0; i < 20; ++i) {
        VisualNoteOnParticle_Rain r(1, FakeClock::now, qvVisualRandom());  // velocity 1: the minimum width
        r.update(kW, kH, qvVisualRandom());
        EXPECT_EQ(r.getWidth(), 1);
        r.draw(&g, kW, kH, FakeClock::now);
        EXPECT_TRUE(r.isDead());
    }
    EXPECT_TRUE(g.calls.empty());
}

TEST(NoteParticles, ARingDriftsShrinksAndFades) {
    FakeClock clock;
    qvVisualRandom().setSeed(9);
    VisualNoteOnParticle_Rain* made = nullptr;
    do {  // one wide enough to draw
        if (made) made->release();
        made = new VisualNoteOnParticle_Rain(127, FakeClock::now, qvVisualRandom());
        made->update(kW, kH, qvVisualRandom());
    } while (made->getWidth() < 20);
    VisualNoteOnParticle_Rain& r = *made;
    RecordingContext g;
    int startW = r.getWidth();
    r.update(kW, kH, qvVisualRandom());
    EXPECT_LT(r.getScale(), 1.0f);
    EXPECT_LE(r.getWidth(), startW);
    r.draw(&g, kW, kH, FakeClock::now + 2000);
    ASSERT_GE(g.count('e'), 2);
    EXPECT_EQ(colourTransparency(g.calls[0].colour), 2000 * 255 / 4000);
    EXPECT_EQ(colourTransparency(g.calls[1].colour), 2000 * 255 / 8000);
    g.calls.clear();
    r.draw(&g, kW, kH, FakeClock::now + 6000);
    EXPECT_TRUE(r.isDead());
    EXPECT_TRUE(g.calls.empty());
    made->release();
}

TEST(NoteParticles, TheOverlayPurgesOnlyTheDeadAtTheFront) {
    Particles t;
    NoteParticles& p = t.make();
    // First a ring that dies at its first draw, then a live one, then another that dies.
    auto tiny = [&] { return new VisualNoteOnParticle_Rain(1, FakeClock::now, qvVisualRandom()); };
    p.addParticle(tiny());
    p.addParticle(new VisualNoteOnParticle_Rain(127, FakeClock::now, qvVisualRandom()));
    p.addParticle(tiny());
    RecordingContext g;
    p.drawOverlay(&g, nullptr, kW, kH);  // the tiny ones die at their first draw
    ASSERT_EQ(p.count(), 3);
    ASSERT_TRUE(p.at(0)->isDead());
    p.drawOverlay(&g, nullptr, kW, kH);
    ASSERT_EQ(p.count(), 2);  // the dead one behind the live one waits
    EXPECT_FALSE(p.at(0)->isDead());
    EXPECT_TRUE(p.at(1)->isDead());
}

TEST(NoteParticles, UsedUpWordsStartANewVerseAtItsFirstWord) {
    Particles t;
    t.options.wdm = 1;
    t.options.rm = 1;
    NoteParticles& p = t.make();
    const WordMap& map = p.generator().wordMap();
    int total = 0;
    for (int l = 0; l < map.lineCount(); ++l) total += map.wordCount(l);
    std::vector<std::string> firstVerse;
    for (int i = 0; i < total; ++i) firstVerse.push_back(p.nextLyricWord());
    EXPECT_EQ(firstVerse[0], map.entry(0, 0).c_str());
    std::string next = p.nextLyricWord();
    EXPECT_EQ(p.cursorLine(), 0);
    EXPECT_EQ(p.cursorWord(), 0);
    EXPECT_EQ(next, map.entry(0, 0).c_str());
}
