#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "base/QvContext.h"
#include "base/QvRandom.h"
#include "composer/ObComposer.h"
#include "composer/ObPiece.h"
#include "composer/ObPlayingFile.h"
#include "composer/ObRule.h"
#include "composer/ObVoice.h"
#include "piece/OmbrileFile.h"
#include "composer/SharedClock.h"
#include "composer/VoiceComposedNote.h"
#include "composer/VoiceHarmony.h"
#include "composer/VoiceHarmonyTable.h"
#include "dsp/FixedMath.h"

namespace {

constexpr int32_t kOne = kFixedOne24;
constexpr int32_t kMajor[12] = {kOne, 0, kOne, 0, kOne, kOne, 0, kOne, 0, kOne, 0, kOne};

// Rule weights the test owns; the voice only points at them.
struct TestRules {
    int32_t scale[12] = {};
    int32_t harmony[13] = {};
    int32_t nextNote[13] = {};
    SRule scaleRule{nullptr};
    HRule harmonyRule{nullptr};
    FJRule nextNoteRule{nullptr};

    TestRules() {
        scaleRule.values = scale;
        scaleRule.count = 12;
        harmonyRule.values = harmony;
        harmonyRule.count = 13;
        nextNoteRule.values = nextNote;
        nextNoteRule.count = 13;
        for (int32_t& w : scale) w = kOne;
        for (int32_t& w : harmony) w = kOne;
        for (int32_t& w : nextNote) w = kOne;
    }
    void setScale(std::initializer_list<int> classes) {
        for (int32_t& w : scale) w = 0;
        for (int c : classes) scale[c] = kOne;
    }
    void setNextNote(std::initializer_list<int> intervals) {
        for (int32_t& w : nextNote) w = 0;
        for (int i : intervals) nextNote[i] = kOne;
    }
    void install(Voice* v) {
        v->scaleRule = &scaleRule;
        v->harmonyRule = &harmonyRule;
        v->nextNoteRule = &nextNoteRule;
    }
};

class VoiceHarmonyTest : public ::testing::Test {
protected:
    void SetUp() override {
        installPlayingFileHooks();
        installPieceApplyHandlers();
        installVoiceApplyHandler();
        doc = std::make_unique<Ombrile_File>(&context, nullptr, 0);
        doc->startPlaying();
        ASSERT_NE(doc->getPlayingFile(), nullptr);
        composer = doc->getPlayingFile()->getComposer();
        ASSERT_NE(composer, nullptr);
        voice = voiceOf(doc->objectByType(kPieceTypeVoice)->instanceAt(1));
        ASSERT_NE(voice, nullptr);
        // Only the voices a test makes take part in the harmony.
        TQvElementListWalker<Voice> walk(composer->getVoices());
        while (Voice* v = walk.next()) v->harmonize = false;
        rules.install(voice);
        voice->harmonize = true;
        voice->voiceRoot = 60;
        voice->midiChannel = 0;
        doc->rootChoice = 0;
        doc->pitchOffset = 0;
        setRange(48, 24);
        obSetGlobalHarmony(false);
        obSetStrictHarmony(false);
        qvEngineRandom().setSeed(12345);
    }
    void TearDown() override {
        obSetGlobalHarmony(false);
        obSetStrictHarmony(false);
        if (doc) doc->stopPlaying();
        doc.reset();
    }

    static Voice* voiceOf(Ombrile_File_ObjectInstance* instance) {
        return instance ? static_cast<Voice*>(instance->getRuntimeObject()) : nullptr;
    }
    void setRange(int low, int range) {
        voice->pitch = low;
        voice->pitchRange = range;
    }
    Voice* addHarmonisingVoice(const char* name, int channel) {
        Voice* v = voiceOf(doc->addNewInstance(doc->objectByType(kPieceTypeVoice), name, nullptr));
        if (v) {
            v->harmonize = true;
            v->midiChannel = channel;
        }
        return v;
    }
    static void addNote(Voice* v, int64_t start, int64_t dur, int pitch, uint8_t harmonic = 1, uint8_t on = 1,
                        int32_t docId = 0) {
        v->composedNotes.append(new VoiceComposedNote(docId, start, 0, 0, pitch, dur, harmonic, on, 100, v));
    }
    // Draws the engine generator made since `before`, up to 16.
    static int drawsSince(uint32_t before) {
        QvRandom r(before);
        for (int n = 0; n <= 16; ++n) {
            if (r.getState() == qvEngineRandom().getState()) return n;
            r.next();
        }
        return -1;
    }
    // Classes (relative to the root) that the gathered mask holds.
    static std::set<int> maskOf(const VoiceHarmony& h) {
        std::set<int> out;
        for (int i = 0; i < 12; ++i)
            if (h.mask[i]) out.insert(i);
        return out;
    }

    QvContext context{"Ravelox"};
    std::unique_ptr<Ombrile_File> doc;
    Composer* composer = nullptr;
    Voice* voice = nullptr;
    TestRules rules;
};

TEST(VoiceHarmonyHelpers, FoldKeepsClassAndLandsInMidiRange) {
    const struct {
        int64_t in;
        int out;
    } cases[] = {{0, 0},
                 {127, 127},
                 {-1, 11},
                 {-12, 0},
                 {-13, 11},
                 {128, 116},
                 {131, 119},
                 {132, 120},
                 {200, 116},
                 {-100000, 8},
                 {int64_t(1) << 40, 124}};
    for (const auto& c : cases) {
        EXPECT_EQ(obFoldPitch(c.in), c.out) << c.in;
        EXPECT_EQ(obPitchClass(c.in), obPitchClass(c.out)) << c.in;
    }
}

TEST_F(VoiceHarmonyTest, AddHarmonyMultipliesByIntervalUpToTheSoundingNote) {
    for (int i = 0; i < 13; ++i) rules.harmony[i] = (i + 1) * (kOne / 16);
    const struct { int pitch, root; } cases[] = {{64, 60}, {50, 60}, {60, 60}, {127, 0}, {0, 127}};
    for (const auto& c : cases) {
        uint8_t mask[12] = {};
        int32_t scale[12];
        for (int32_t& w : scale) w = kOne / 2;
        VoiceHarmony::addHarmony(*voice, c.pitch, c.root, mask, scale);
        const int held = obPitchClass(c.pitch - c.root);
        for (int i = 0; i < 12; ++i) {
            const int idx = obPitchClass(held - i);
            EXPECT_EQ(scale[i], mulFixed24(kOne / 2, rules.harmony[idx])) << c.pitch << " class " << i;
            EXPECT_EQ(mask[i], i == held ? 1 : 0) << c.pitch << " class " << i;
        }
    }
}

TEST_F(VoiceHarmonyTest, GatheringTakesOverlappingHarmonicNotesOfHarmonisingVoices) {
    rules.harmony[1] = 0;  // a class a semitone below a sounding note is out
    Voice* other = addHarmonisingVoice("Other", 3);
    Voice* drums = addHarmonisingVoice("Drums", 9);
    Voice* deaf = addHarmonisingVoice("Deaf", 4);
    ASSERT_TRUE(other && drums && deaf);
    deaf->harmonize = false;
    addNote(other, 0, 120, 64);                    // E until 120 (exclusive)
    addNote(other, 200, 50, 67, /*harmonic*/ 0);   // not harmonic
    addNote(other, 200, 50, 69, 1, /*noteOn*/ 0);  // a rest
    addNote(drums, 0, 1000, 62);                   // drum channel
    addNote(deaf, 0, 1000, 65);                    // voice does not harmonise
    addNote(voice, 100, 100, 71);                  // the voice's own history counts too

    const struct {
        int64_t tick, dur;
        std::set<int> held;
    } cases[] = {{0, 10, {4}},   {119, 1, {4, 11}}, {120, 10, {11}}, {90, 10, {4}},
                 {199, 1, {11}}, {200, 40, {}},     {1000, 60, {}}};
    for (const auto& c : cases) {
        VoiceHarmony h;
        h.gather(*voice, c.tick, c.dur);
        EXPECT_EQ(maskOf(h), c.held) << c.tick;
        for (int pc : c.held) EXPECT_EQ(h.scale[obPitchClass(pc - 1)], 0) << c.tick << " below " << pc;
    }

    // Harmonising is off for the voice, for the drum channel, and while the document locks scale overrides.
    for (int variant = 0; variant < 3; ++variant) {
        voice->harmonize = variant != 0;
        voice->midiChannel = variant == 1 ? 9 : 0;
        doc->scaleOverrideLock = variant == 2;
        VoiceHarmony h;
        h.gather(*voice, 0, 10);
        EXPECT_TRUE(maskOf(h).empty()) << variant;
        for (int i = 0; i < 12; ++i) EXPECT_EQ(h.scale[i], rules.scale[i]) << variant;
    }
}

TEST_F(VoiceHarmonyTest, GatheringReadsOtherCompositionsThroughTheMixerStartOffset) {
    SharedClock clock(&context);
    ASSERT_EQ(composer->sharedClock(), &clock);
    const int32_t self = doc->getId();
    VoiceComposedNote mine(self, 1100, -1, -1, 62, 10, 1, 1, 100, nullptr);
    VoiceComposedNote theirs(self + 1, 1100, -1, -1, 64, 10, 1, 1, 100, nullptr);
    VoiceComposedNote later(self + 1, 1120, -1, -1, 67, 10, 1, 1, 100, nullptr);
    clock.publishNote(&mine, 100000, 0);
    clock.publishNote(&theirs, 100000, 0);
    clock.publishNote(&later, 100000, 0);
    doc->mixerStart = 1000;

    const struct {
        bool global, withOthers;
        int64_t tick, dur;
        std::set<int> held;
    } cases[] = {
        {true, true, 100, 5, {4}},  // t0 = 1100: their E, never this document's own D
        {true, true, 110, 5, {4}},  // ends at 1110: inclusive
        {true, true, 111, 9, {7}},  // 1120 = start of the G: inclusive
        {true, true, 95, 4, {}},    // 1095..1099
        {false, true, 100, 5, {}},  // global harmony off
        {true, false, 100, 5, {}},  // the document does not harmonise with others
    };
    for (const auto& c : cases) {
        obSetGlobalHarmony(c.global);
        doc->harmonizeWithOthers = c.withOthers;
        VoiceHarmony h;
        h.gather(*voice, c.tick, c.dur);
        EXPECT_EQ(maskOf(h), c.held) << c.tick << " " << c.global << c.withOthers;
    }
}

TEST_F(VoiceHarmonyTest, GatheringReadsHeldMidiInputExceptDrums) {
    HeldNoteTable& held = composer->midiInHeldNotes();
    held.clear();
    held.setNoteState(1, 2, 65);    // F on channel 3
    held.setNoteState(1, 9, 61);    // drum channel: ignored
    held.setNoteState(1, 15, 127);  // G
    VoiceHarmony h;
    h.gather(*voice, 0, 10);
    EXPECT_EQ(maskOf(h), (std::set<int>{5, 7}));
    held.clear();
}

TEST_F(VoiceHarmonyTest, ListeningVoiceClosesHeldNotesOfTheHistory) {
    Voice* other = addHarmonisingVoice("Other", 3);
    ASSERT_NE(other, nullptr);
    addNote(other, 0, VoiceComposedNote::kHeld, 60);
    addNote(other, 100, VoiceComposedNote::kHeld, 64);
    addNote(other, 100, VoiceComposedNote::kHeld, 67);

    VoiceHarmony h;
    h.gather(*voice, 0, 10);
    EXPECT_EQ(other->composedNotes.firstNode()->element->duration, VoiceComposedNote::kHeld);

    voice->voiceType = kVoiceListening;
    h.gather(*voice, 0, 10);
    TQvElementListWalker<VoiceComposedNote> walk(other->composedNotes);
    EXPECT_EQ(walk.next()->duration, 100);
    EXPECT_EQ(walk.next()->duration, 1);  // a note replaced at the same tick keeps one tick
    EXPECT_EQ(walk.next()->duration, VoiceComposedNote::kHeld);
}

// Many voices' notes, some that start out of order or are held, then notes trimmed, closed, cut and removed, and
// a voice that stops harmonising: at every tick the composition's table gathers exactly what walking the voices'
// histories gathers, also under a harmony rule whose 8.24 products truncate, where only the voices' order and
// then their histories' order give the same weights.
TEST_F(VoiceHarmonyTest, TheTableGathersWhatWalkingTheHistoriesGathers) {
    uint32_t seed = 99;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int64_t>((seed >> 8) % n);
    };
    std::vector<Voice*> voices = {voice};
    std::vector<Ombrile_File_ObjectInstance*> instances;
    for (int i = 0; i < 6; ++i) {
        const std::string name = "Voice " + std::to_string(i);
        instances.push_back(doc->addNewInstance(doc->objectByType(kPieceTypeVoice), name.c_str(), nullptr));
        Voice* v = voiceOf(instances.back());
        ASSERT_NE(v, nullptr);
        v->harmonize = true;
        v->midiChannel = i == 3 ? 9 : i + 1;
        voices.push_back(v);
    }
    int foldable = 0;
    for (Voice* v : voices) {
        for (int n = 0; n < 60; ++n) {
            // The fourth voice's notes come out of order of start.
            const int64_t start = v == voices[4] ? next(400) : n * 7 + next(5);
            const int64_t dur = next(20) == 0 ? VoiceComposedNote::kHeld : 1 + next(80);
            const uint8_t harmonic = next(10) != 0, on = next(10) != 0;
            v->composedNotes.append(new VoiceComposedNote(0, start, start / 100, start % 100,
                                                          36 + static_cast<int>(next(48)), dur, harmonic, on, 100, v));
            foldable += harmonic && on;
        }
    }
    VoiceHarmonyTable& table = composer->harmonyTable();
    ASSERT_TRUE(table.complete());
    EXPECT_EQ(table.noteCount(), foldable);

    int looks = 0, heard = 0;
    auto sameAsWalking = [&](const char* when) {
        for (int64_t tick = -10; tick < 480; tick += 3) {
            for (int64_t dur : {1, 15, 60}) {
                VoiceHarmony fromTable, fromWalk;
                fromTable.gather(*voice, tick, dur);
                fromWalk.gatherFromHistories(*voice, tick, dur);
                ++looks;
                heard += !maskOf(fromWalk).empty();
                ASSERT_EQ(maskOf(fromTable), maskOf(fromWalk)) << when << " at " << tick << "+" << dur;
                for (int i = 0; i < 12; ++i)
                    ASSERT_EQ(fromTable.scale[i], fromWalk.scale[i]) << when << " at " << tick << "+" << dur;
            }
        }
    };
    // Each change falls on spans a composition step has just looked at, whose answers it keeps.
    const int64_t spans[][2] = {{30, 15}, {120, 60}, {250, 1}, {301, 15}};
    auto looksAgainAfter = [&](const char* what, const std::function<void()>& changeNotes) {
        for (const auto& span : spans) {
            VoiceHarmony h;
            h.gather(*voice, span[0], span[1]);
        }
        changeNotes();
        for (const auto& span : spans) {
            VoiceHarmony fromTable, fromWalk;
            fromTable.gather(*voice, span[0], span[1]);
            fromWalk.gatherFromHistories(*voice, span[0], span[1]);
            ++looks;
            ASSERT_EQ(maskOf(fromTable), maskOf(fromWalk)) << what << " at " << span[0] << "+" << span[1];
        }
    };

    for (int i = 0; i < 13; ++i) rules.harmony[i] = kOne - i * 1234567 - 3;  // products that truncate
    sameAsWalking("as composed");
    for (int32_t& w : rules.harmony) w = kOne;  // only which classes sound matters
    {
        VoiceHarmonyTable::Pass pass(table);
        sameAsWalking("in a step");
        for (int k = 0; k < 40; ++k) {
            Voice* v = voices[1 + k % 6];
            looksAgainAfter("a note added", [&] { addNote(v, spans[k % 4][0] - 3 + k % 7, 10, 40 + k); });
        }
        looksAgainAfter("a trim", [&] { voices[1]->composedNotes.dropBarsBefore(2); });
        looksAgainAfter("held notes closed", [&] { voices[2]->composedNotes.closeHeldBefore(250); });
        looksAgainAfter("notes cut", [&] {
            ComposedNoteHistory& h = voices[5]->composedNotes;
            for (ComposedNoteHistory::Node* n = h.firstNode(); n; n = n->next)
                if (n->element->start % 3 == 0) h.setDuration(n, 1 + n->element->duration / 4);
        });
        looksAgainAfter("notes removed", [&] {
            ComposedNoteHistory& h = voices[6]->composedNotes;
            delete h.removeLast();
            for (ComposedNoteHistory::Node* n = h.firstNode(); n;) {
                ComposedNoteHistory::Node* next = n->next;
                VoiceComposedNote* note = n->element;
                if (note->start >= 100 && note->start < 140) {
                    h.removeNode(n);
                    delete note;
                }
                n = next;
            }
        });
        looksAgainAfter("a voice no longer harmonising",
                        [&] { instances[1]->parameterInstanceByName("Harmonize?")->setValue("No"); });
        sameAsWalking("changed in a step");
    }
    for (int i = 0; i < 13; ++i) rules.harmony[i] = kOne - i * 1234567 - 3;
    sameAsWalking("changed");
    EXPECT_TRUE(table.complete());
    EXPECT_EQ(looks, 4 * 164 * 3 + 45 * 4);
    EXPECT_GT(heard, looks / 2) << "most looks find notes";
}

// A table without room for a note, or a history that holds a null element, is incomplete: the histories are
// walked until the note or the element is gone.
TEST_F(VoiceHarmonyTest, AnIncompleteTableLeavesGatheringToTheHistories) {
    VoiceHarmonyTable& table = composer->harmonyTable();
    const int room = table.capacity();
    Voice* other = addHarmonisingVoice("Other", 3);
    ASSERT_NE(other, nullptr);
    for (int i = 0; i < room + 5; ++i) addNote(other, i, 1, 60 + i % 5);
    EXPECT_FALSE(table.complete());
    EXPECT_EQ(table.noteCount(), room);
    VoiceHarmony h;
    h.gather(*voice, room + 3, 1);
    EXPECT_EQ(maskOf(h), std::set<int>{(room + 3) % 5}) << "a note the table has no room for";
    for (int i = 0; i < 5; ++i) delete other->composedNotes.removeLast();
    EXPECT_TRUE(table.complete());
    other->composedNotes.clear();
    EXPECT_EQ(table.noteCount(), 0);

    other->composedNotes.append(nullptr);
    EXPECT_FALSE(table.complete());
    addNote(other, 10000, 10, 64);
    VoiceHarmony behindTheNull;
    behindTheNull.gather(*voice, 10000, 1);
    EXPECT_TRUE(maskOf(behindTheNull).empty()) << "every walk ends at the null element";
    other->composedNotes.removeNode(other->composedNotes.lastNode()->prev);
    EXPECT_TRUE(table.complete());
    VoiceHarmony again;
    again.gather(*voice, 10000, 1);
    EXPECT_EQ(maskOf(again), std::set<int>{4});
}

TEST_F(VoiceHarmonyTest, StartPitchFindsTheNearestWeightedClass) {
    const struct {
        std::initializer_list<int> scale;
        int low, range, pitch;
    } cases[] = {
        {{0}, 48, 0, 48},      // the class of low is weighted
        {{7}, 48, 0, 55},      // five below, raised back over low
        {{2}, 48, 0, 38},      // two above, lowered past the top of the range
        {{1, 11}, 60, 0, 71},  // one below (raised back over low) is tried before one above
        {{}, 48, 24, 60},      // empty scale: the root
    };
    for (const auto& c : cases) {
        rules.setScale(c.scale);
        setRange(c.low, c.range);
        VoiceComposeState st;
        const uint32_t before = qvEngineRandom().getState();
        VoiceHarmony::chooseStartPitch(*voice, st);
        EXPECT_EQ(st.lastPitch, c.pitch) << c.low;
        EXPECT_EQ(drawsSince(before), c.scale.size() ? 2 : 0) << c.low;
    }
}

TEST_F(VoiceHarmonyTest, TriadWithUnisonJumpsKeepsOnePitchClassInRange) {
    rules.setScale({0, 4, 7});
    rules.setNextNote({0});
    for (uint32_t seed : {1u, 77u, 4242u}) {
        qvEngineRandom().setSeed(seed);
        VoiceComposeState st;
        std::set<int> classes;
        bool octaveJump = false;
        for (int event = 0; event < 64; ++event) {
            int pitch = 60;
            bool on = true;
            const int last = st.lastPitch;
            VoiceHarmony h;
            h.choosePitch(*voice, st, event * 60, 60, false, false, pitch, on);
            ASSERT_TRUE(on);
            EXPECT_GE(pitch, 48);
            EXPECT_LE(pitch, 72);
            classes.insert(obPitchClass(pitch - 60));
            if (event > 0 && std::abs(pitch - last) == 12) octaveJump = true;
            st.lastPitch = pitch;
        }
        ASSERT_EQ(classes.size(), 1u) << seed;
        EXPECT_TRUE(*classes.begin() == 0 || *classes.begin() == 4 || *classes.begin() == 7) << seed;
        EXPECT_TRUE(octaveJump) << seed;
    }
}

TEST_F(VoiceHarmonyTest, NextNoteWeightOnTwoMovesByTwo) {
    setRange(0, 127);
    rules.setNextNote({2});
    VoiceComposeState st;
    st.lastPitch = 64;
    bool up = false, down = false;
    for (int event = 0; event < 40; ++event) {
        int pitch = 0;
        bool on = true;
        VoiceHarmony h;
        h.choosePitch(*voice, st, event * 60, 60, false, false, pitch, on);
        ASSERT_TRUE(on);
        ASSERT_EQ(std::abs(pitch - st.lastPitch), 2) << event;
        (pitch > st.lastPitch ? up : down) = true;
        st.lastPitch = pitch;
    }
    EXPECT_TRUE(up && down);
}

TEST_F(VoiceHarmonyTest, EmptyIntervalTableSilencesAtTheRoot) {
    rules.setNextNote({});
    VoiceComposeState st;
    st.lastPitch = 64;
    int pitch = 0;
    bool on = true;
    VoiceHarmony h;
    h.choosePitch(*voice, st, 0, 60, false, false, pitch, on);
    EXPECT_FALSE(on);
    EXPECT_EQ(pitch, 60);
}

TEST_F(VoiceHarmonyTest, ChosenPitchNeverGoesBelowZero) {
    setRange(0, 11);
    rules.setNextNote({0});  // -12, 0 and +12
    VoiceComposeState st;
    for (int event = 0; event < 30; ++event) {
        st.lastPitch = 3;
        int pitch = -1;
        bool on = true;
        VoiceHarmony h;
        h.choosePitch(*voice, st, 0, 60, false, false, pitch, on);
        ASSERT_EQ(pitch, 3);
    }
}

TEST_F(VoiceHarmonyTest, DrawOrderOfThePitchStep) {
    const struct {
        int lastPitch;
        bool given;
        int draws;
    } cases[] = {{kVoiceNothingComposed, false, 3},  // scale choice, pitch range, interval
                 {kVoiceNothingComposed, true, 2},   // start pitch only
                 {62, false, 1},
                 {62, true, 0},
                 {-62, false, 1}};
    for (const auto& c : cases) {
        VoiceComposeState st;
        st.lastPitch = c.lastPitch;
        int pitch = 64;
        bool on = true;
        const uint32_t before = qvEngineRandom().getState();
        VoiceHarmony h;
        h.choosePitch(*voice, st, 0, 60, c.given, false, pitch, on);
        EXPECT_EQ(drawsSince(before), c.draws) << c.lastPitch << " " << c.given;
        if (c.given) EXPECT_EQ(pitch, 64);
    }
}

TEST_F(VoiceHarmonyTest, StrictHarmonySilencesAGivenPitchOutOfHarmony) {
    rules.setScale({0, 2, 4, 5, 7, 9, 11});
    rules.harmony[1] = 0;
    Voice* other = addHarmonisingVoice("Other", 3);
    ASSERT_NE(other, nullptr);
    addNote(other, 0, 240, 65);  // F sounding: E (a semitone below) is out

    const struct {
        int pitch;
        bool strict, followInput, locked, sounds;
    } cases[] = {
        {62, true, false, false, true},                                         // D: in scale and harmony
        {61, true, false, false, false},                                        // C#: not in the scale
        {64, true, false, false, false},                                        // E: zeroed by the harmony
        {64 + 24, true, false, false, false}, {64, false, false, false, true},  // strict off: it sounds
        {64, true, true, false, true},                                          // following input
        {61, true, false, true, true},                                          // scale-override lock
    };
    for (const auto& c : cases) {
        obSetStrictHarmony(c.strict);
        doc->scaleOverrideLock = c.locked;
        VoiceComposeState st;
        st.lastPitch = 60;
        int pitch = c.pitch;
        bool on = true;
        VoiceHarmony h;
        h.choosePitch(*voice, st, 0, 60, true, c.followInput, pitch, on);
        EXPECT_EQ(on, c.sounds) << c.pitch << " strict " << c.strict;
        EXPECT_EQ(pitch, c.pitch);
    }
}

TEST_F(VoiceHarmonyTest, FollowStrategies) {
    rules.setScale({0, 2, 4, 5, 7, 9, 11});
    setRange(48, 36);
    const struct {
        int strategy, shift, range, source, pitch;
    } cases[] = {
        {kVoiceStrategyScaleInterval, 2, 0, 64, 67},   // E -> G
        {kVoiceStrategyScaleInterval, 2, 0, 71, 74},   // B -> D above
        {kVoiceStrategyScaleInterval, -2, 0, 67, 64},  // G -> E
        {kVoiceStrategyScaleInterval, 1, 0, 61, 62},   // off the scale: the next weighted class
        {kVoiceStrategyScaleInterval, 7, 0, 60, 72},   // a whole octave of steps
        {kVoiceStrategyScaleInterval, 15, 0, 60, 74},  // two octaves and a step, folded into the range
        {kVoiceStrategySemitoneShift, 7, 0, 60, 67},
        {kVoiceStrategySemitoneShift, -30, 0, 60, 54},  // folded up into the range
    };
    for (const auto& c : cases) {
        int pitch = -1;
        EXPECT_TRUE(voiceFollowPitch(*voice, c.strategy, c.shift, c.range, c.source, pitch));
        EXPECT_EQ(pitch, c.pitch) << c.strategy << " " << c.shift << " from " << c.source;
    }

    std::set<int> seen;
    for (int i = 0; i < 200; ++i) {
        int pitch = -1;
        ASSERT_TRUE(voiceFollowPitch(*voice, kVoiceStrategySemitoneShift, 7, -3, 60, pitch));
        ASSERT_GE(pitch, 64);
        ASSERT_LE(pitch, 67);
        seen.insert(pitch);
    }
    EXPECT_EQ(seen.size(), 4u);

    // Draws: the scale walk draws its range even when it is 0; the shift only for a range; chordal never.
    const struct {
        int strategy, range, draws;
        bool given;
    } draws[] = {{kVoiceStrategyScaleInterval, 0, 1, true},
                 {kVoiceStrategySemitoneShift, 0, 0, true},
                 {kVoiceStrategySemitoneShift, 2, 1, true},
                 {kVoiceStrategyChordal, 5, 0, false}};
    for (const auto& d : draws) {
        int pitch = 99;
        const uint32_t before = qvEngineRandom().getState();
        EXPECT_EQ(voiceFollowPitch(*voice, d.strategy, 2, d.range, 60, pitch), d.given);
        EXPECT_EQ(drawsSince(before), d.draws) << d.strategy;
        if (!d.given) EXPECT_EQ(pitch, 99);
    }

    rules.setScale({});
    int pitch = -1;
    voiceFollowPitch(*voice, kVoiceStrategyScaleInterval, 3, 0, 62, pitch);
    EXPECT_EQ(pitch, 62);  // nothing to step on: the source stays
}

TEST_F(VoiceHarmonyTest, ScaleDegrees) {
    std::copy(std::begin(kMajor), std::end(kMajor), rules.scale);
    setRange(60, 24);
    const struct { int degree, pitch; } cases[] = {{1, 60}, {3, 64}, {5, 67}, {7, 71}, {8, 72}, {15, 84}};
    for (const auto& c : cases) {
        EXPECT_EQ(voiceDegreeToPitch(*voice, 60, c.degree), c.pitch) << c.degree;
        EXPECT_EQ(voicePitchToDegree(*voice, 60, c.pitch), c.degree) << c.pitch;
    }
    // Off-scale pitches count the weighted classes up to them; a pitch below the root wraps into its octave.
    EXPECT_EQ(voicePitchToDegree(*voice, 60, 61), 1);
    EXPECT_EQ(voicePitchToDegree(*voice, 60, 59), 7);

    // A root above the range is lowered by octaves to at most low + 11.
    setRange(36, 24);
    EXPECT_EQ(voiceDegreeToPitch(*voice, 60, 1), 36);
    EXPECT_EQ(voicePitchToDegree(*voice, 60, 36), 1);

    // Degrees far beyond the scale stay MIDI pitches of the right class.
    const int high = voiceDegreeToPitch(*voice, 60, 2000000000);
    EXPECT_GE(high, 0);
    EXPECT_LE(high, 127);
    EXPECT_EQ(rules.scale[obPitchClass(high - 60)], kOne);

    rules.setScale({});
    EXPECT_EQ(voiceDegreeToPitch(*voice, 60, 3), 36);
    EXPECT_EQ(voicePitchToDegree(*voice, 60, 50), 1);
}

}  // namespace
