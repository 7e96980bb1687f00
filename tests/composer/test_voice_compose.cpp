#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "base/QvContext.h"
#include "base/QvRandom.h"
#include "composer/NPattern.h"
#include "composer/ObComposer.h"
#include "composer/ObPiece.h"
#include "composer/ObPlayingFile.h"
#include "composer/ObRule.h"
#include "composer/ObTime.h"
#include "composer/ObVoice.h"
#include "piece/OmbrileFile.h"
#include "composer/VoiceCompose.h"
#include "composer/VoiceComposedNote.h"
#include "composer/VoiceHarmony.h"
#include "midi/QvMidiEventList.h"

namespace {

struct Msg {
    int64_t time;
    int status, data1, data2;
    int32_t tag;
    int kind() const { return status & 0xF0; }
    bool isOn() const { return kind() == 0x90 && data2 > 0; }
    bool isOff() const { return kind() == 0x80 || (kind() == 0x90 && data2 == 0); }
};

std::vector<Msg> drain(QvMidiEventList* list) {
    std::vector<Msg> out;
    qv_midi_event* chain = list->takeUntil(-1);
    for (qv_midi_event* e = chain; e; e = e->next)
        out.push_back(
            {e->time, e->bytes[0], e->length > 1 ? e->bytes[1] : -1, e->length > 2 ? e->bytes[2] : -1, e->tag});
    QvMidiEventList::deleteEvents(chain);
    return out;
}

std::vector<Msg> only(const std::vector<Msg>& msgs, bool (Msg::*test)() const) {
    std::vector<Msg> out;
    for (const Msg& m : msgs)
        if ((m.*test)()) out.push_back(m);
    return out;
}

std::vector<VoiceComposedNote*> notesOf(Voice* v) {
    std::vector<VoiceComposedNote*> out;
    for (TQvElementListWalker<VoiceComposedNote> walk(v->composedNotes); VoiceComposedNote* n = walk.next();)
        out.push_back(n);
    return out;
}

class VoiceComposeTest : public ::testing::Test {
protected:
    void SetUp() override {
        installPlayingFileHooks();
        installPieceApplyHandlers();
        installVoiceApplyHandler();
        obSetStrictHarmony(false);
        obSetGlobalHarmony(false);
        doc = std::make_unique<Ombrile_File>(&context, nullptr, 0);
        doc->startPlaying();
        ASSERT_NE(doc->getPlayingFile(), nullptr);
        composer = doc->getPlayingFile()->getComposer();
        ASSERT_NE(composer, nullptr);
        composer->lengthTicks = 1000 * 240;
        voice = voiceOf(doc->objectByType(kPieceTypeVoice)->instanceAt(1));
        ASSERT_NE(voice, nullptr);
        ASSERT_GE(voice->midiChannel, 0);
        ASSERT_NE(voice->rhythmRule, nullptr);
        ASSERT_NE(voice->scaleRule, nullptr);
        ASSERT_NE(voice->nextNoteRule, nullptr);
        set("Pitch", "36");
        set("Pitch Range", "48");
        set("Phrase Length", "1");
        set("Phrase Length Range", "0");
        set("Phrase Gaps", "0");
        set("Phrase Gaps Range", "0");
        set("Phrase Note Rest %", "0");
        drain(doc->getPlayingFile()->getPostedEvents());
        qvEngineRandom().setSeed(12345);
    }
    void TearDown() override {
        if (doc) doc->stopPlaying();
        obSetStrictHarmony(false);
    }

    static Voice* voiceOf(Ombrile_File_ObjectInstance* instance) {
        return instance ? static_cast<Voice*>(instance->getRuntimeObject()) : nullptr;
    }
    static void set(Voice* v, const char* name, const char* text) {
        Ombrile_File_ParameterInstance* value = v->getInstance()->parameterInstanceByName(name);
        ASSERT_NE(value, nullptr) << name;
        value->setValue(text);
    }
    void set(const char* name, const char* text) { set(voice, name, text); }
    static void weights(BaseRule* rule, std::vector<double> w) {
        for (int i = 0; i < rule->count; ++i) rule->setRuleValue(i, i < int(w.size()) ? w[i] : 0.0);
    }
    // Only one rhythm duration (index into 240, 180, 120, 90, 60, ...).
    void rhythm(int slot) {
        std::vector<double> w(9, 0.0);
        w[slot] = 1.0;
        weights(voice->rhythmRule, w);
    }
    Voice* addVoice(const char* name) {
        return voiceOf(doc->addNewInstance(doc->objectByType(kPieceTypeVoice), name, nullptr));
    }
    int64_t t(int64_t ticks) const { return timeFromTicks(composer->timeBase(), ticks); }
    // Composes the voice's own line up to (and including events starting at) endTick.
    std::vector<Msg> composeTo(Voice* v, int64_t endTick) {
        composeVoiceNotes(*v, 0, t(endTick), &list, 0, nullptr, false, false, false);
        return drain(&list);
    }
    std::vector<Msg> composeTo(int64_t endTick) { return composeTo(voice, endTick); }

    QvContext context{"Ravelox"};
    std::unique_ptr<Ombrile_File> doc;
    Composer* composer = nullptr;
    Voice* voice = nullptr;
    QvMidiEventList list;
};

TEST_F(VoiceComposeTest, RhythmUsesTheRestOfTheBarWhenNoWeightFits) {
    rhythm(0);  // only 240
    VoiceComposeState& st = voice->states[0];
    st.nextTick = 120;
    st.barPosition = 120;
    composeTo(239);
    std::vector<VoiceComposedNote*> notes = notesOf(voice);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0]->start, 120);
    EXPECT_EQ(notes[0]->duration, 120);
    EXPECT_EQ(notes[0]->offset, 120);
    // From the bar line on the 240 fits again.
    composeTo(480);
    notes = notesOf(voice);
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(notes[1]->start, 240);
    EXPECT_EQ(notes[1]->duration, 240);
    EXPECT_EQ(notes[2]->start, 480);
}

TEST_F(VoiceComposeTest, DefaultPatternIsOneSilentRestABar) {
    set("Voice Type", "fp");
    const std::vector<Msg> msgs = composeTo(4 * 240 - 1);
    const std::vector<VoiceComposedNote*> notes = notesOf(voice);
    ASSERT_EQ(notes.size(), 4u);
    for (size_t i = 0; i < notes.size(); ++i) {
        EXPECT_EQ(notes[i]->start, int64_t(i) * 240);
        EXPECT_EQ(notes[i]->duration, 240);
        EXPECT_EQ(notes[i]->noteOn, 0);
    }
    EXPECT_TRUE(only(msgs, &Msg::isOn).empty());
    EXPECT_TRUE(only(msgs, &Msg::isOff).empty());
}

TEST_F(VoiceComposeTest, PhraseOfFourThenOneRestWithoutNoteOffAndIntervalFromTheLastSoundingPitch) {
    set("Phrase Length", "4");
    set("Phrase Gaps", "1");
    rhythm(4);                                                // 60 ticks
    weights(voice->scaleRule, std::vector<double>(12, 1.0));  // every class
    weights(voice->nextNoteRule, {0, 0, 1.0});                // steps of 2
    set("Harmonize?", "No");
    set("Pitch", "0");
    set("Pitch Range", "127");
    // The first draw falls inside the phrase.
    voice->states[0].phase = 0;
    voice->states[0].phraseTarget = 4;
    voice->states[0].phraseCount = 0;

    const std::vector<Msg> msgs = composeTo(8 * 60);
    const std::vector<VoiceComposedNote*> notes = notesOf(voice);
    ASSERT_EQ(notes.size(), 9u);
    const int expected[] = {1, 1, 1, 1, 0, 1, 1, 1, 1};
    for (size_t i = 0; i < notes.size(); ++i) EXPECT_EQ(notes[i]->noteOn, expected[i]) << i;
    // The rest keeps the pitch it follows; the note after it moves by 2 from that pitch.
    EXPECT_EQ(notes[4]->pitch, notes[3]->pitch);
    for (size_t i = 1; i < notes.size(); ++i) {
        if (i == 4) continue;
        const int from = notes[i == 5 ? 3 : i - 1]->pitch;
        EXPECT_EQ(std::abs(notes[i]->pitch - from), 2) << i;
    }

    const std::vector<Msg> ons = only(msgs, &Msg::isOn);
    ASSERT_EQ(ons.size(), 8u);
    // Every sounding note but the last is ended at the next event; the rest ends nothing. (The first event also
    // ends the level's reference pitch, which never sounded.)
    std::vector<int64_t> offTimes;
    for (const Msg& off : only(msgs, &Msg::isOff))
        if (off.time > 0) offTimes.push_back(off.time);
    EXPECT_EQ(offTimes, (std::vector<int64_t>{t(60), t(120), t(180), t(240), t(360), t(420), t(480)}));
    for (const Msg& on : ons) {
        EXPECT_EQ(on.tag, voice->voiceId);
        EXPECT_LT(on.data1, 128);
    }
    EXPECT_LT(voice->states[0].lastPitch, 128);
}

TEST_F(VoiceComposeTest, ScaleAndNextNoteRulesKeepOnePitchClassWithinTheRange) {
    set("Pitch", "48");
    set("Pitch Range", "24");
    set("Voice Root", "C");
    set("Harmonize?", "No");
    rhythm(6);  // 30 ticks
    weights(voice->scaleRule, {1, 0, 0, 0, 1, 0, 0, 1});
    weights(voice->nextNoteRule, {1});
    for (uint32_t seed : {1u, 2u, 3u, 99u}) {
        voice->composedNotes.clear();
        voice->states[0].reset(0, composer->timeBase());
        qvEngineRandom().setSeed(seed);
        composeTo(40 * 30);
        const std::vector<VoiceComposedNote*> notes = notesOf(voice);
        ASSERT_GT(notes.size(), 30u);
        const int pc = notes[0]->pitch % 12;
        EXPECT_TRUE(pc == 0 || pc == 4 || pc == 7) << notes[0]->pitch;
        for (VoiceComposedNote* n : notes) {
            ASSERT_EQ(n->noteOn, 1);
            EXPECT_EQ(n->pitch % 12, pc);
            EXPECT_GE(n->pitch, 48);
            EXPECT_LE(n->pitch, 72);
        }
    }
}

TEST_F(VoiceComposeTest, ChordLevelsSoundAndLoweredDepthReleasesTheTopLevel) {
    set("Chord Depth", "3");
    set("Chord Depth Range", "0");
    set("Chord Depth Percent", "100");
    set("Chord Strategy", "Semitone Shift");
    set("Chord Shift/Interval", "4");
    set("Chord Shift/Interval Range", "0");
    set("Pitch", "0");
    set("Pitch Range", "127");
    rhythm(2);  // 120 ticks
    const int ch = voice->midiChannel;

    std::vector<Msg> msgs = composeTo(240);
    std::vector<Msg> ons = only(msgs, &Msg::isOn);
    ASSERT_EQ(ons.size(), 9u);  // three events of three levels
    for (size_t e = 0; e < 3; ++e) {
        const int base = ons[e * 3].data1;
        EXPECT_EQ(ons[e * 3 + 1].data1, voice->fitToRange(base + 4));
        EXPECT_EQ(ons[e * 3 + 2].data1, voice->fitToRange(ons[e * 3 + 1].data1 + 4));
        for (int l = 0; l < 3; ++l) EXPECT_EQ(ons[e * 3 + l].time, t(int64_t(e) * 120));
    }
    EXPECT_EQ(voice->topChordLevel, 2);
    const int held2 = voice->states[2].lastPitch;
    ASSERT_GE(held2, 0);

    set("Chord Depth", "2");
    msgs = composeTo(360);
    ons = only(msgs, &Msg::isOn);
    ASSERT_EQ(ons.size(), 2u);
    bool released = false;
    for (const Msg& m : msgs)
        released |= m.isOff() && m.status == (0x80 | ch) && m.data1 == held2 && m.time == t(240) + 1;
    EXPECT_TRUE(released);
    EXPECT_EQ(voice->topChordLevel, 1);
}

TEST_F(VoiceComposeTest, ChordDepthBeyondTheStateTableIsCapped) {
    voice->chordDepth = 60;
    voice->chordDepthRange = 40;
    voice->chordDepthPercent = 100;
    rhythm(0);
    composeTo(240);
    EXPECT_EQ(voice->topChordLevel, kVoiceChordLevels - 1);
}

TEST_F(VoiceComposeTest, ArticulationEndsTheNoteEarlyAndAgainAtTheNextEvent) {
    set("Articulation Minimum", "50");
    set("Articulation Range", "0");
    rhythm(4);  // 60 ticks
    const std::vector<Msg> msgs = composeTo(60);
    const std::vector<Msg> ons = only(msgs, &Msg::isOn);
    ASSERT_EQ(ons.size(), 2u);
    std::vector<int64_t> offTimes;
    for (const Msg& m : msgs)
        if (m.isOff() && m.data1 == ons[0].data1) offTimes.push_back(m.time);
    ASSERT_GE(offTimes.size(), 2u);
    EXPECT_EQ(offTimes[0], t(30));
    EXPECT_EQ(offTimes[1], t(60));
}

TEST_F(VoiceComposeTest, ControllersInsteadOfNotes) {
    const struct {
        const char* ccForOff;
        int noteOffs;
        int offControllers;
    } cases[] = {{"No", 2, 0}, {"Yes", 0, 2}};
    rhythm(4);
    for (const auto& c : cases) {
        voice->states[0].reset(0, composer->timeBase());
        set("MIDI CC instead of Note?", "Yes");
        set("MIDI CC Note On Value", "20");
        set("MIDI CC Note Off Value", "21");
        set("MIDI CC for Note Off?", c.ccForOff);
        const std::vector<Msg> msgs = composeTo(120);
        int noteOffs = 0, onCc = 0, offCc = 0;
        for (const Msg& m : msgs) {
            EXPECT_NE(m.kind(), 0x90);
            if (m.time == 0) continue;  // the reference pitch before the first note
            noteOffs += m.kind() == 0x80;
            onCc += m.kind() == 0xB0 && m.data1 == 20;
            offCc += m.kind() == 0xB0 && m.data1 == 21;
        }
        EXPECT_EQ(onCc, 2) << c.ccForOff;
        EXPECT_EQ(noteOffs, c.noteOffs) << c.ccForOff;
        EXPECT_EQ(offCc, c.offControllers) << c.ccForOff;
    }
}

TEST_F(VoiceComposeTest, FollowerPercentZeroOnlyRestsAndSemitoneShiftFollows) {
    Voice* follower = addVoice("Follower");
    ASSERT_NE(follower, nullptr);
    set(follower, "Voice Type", "Follows");
    set(follower, "Follow Named Voice", voice->getInstance()->getName());
    ASSERT_EQ(follower->followedVoice, voice);
    set(follower, "Follow Strategy", "Semitone Shift");
    set(follower, "Follow Shift/Interval", "7");
    set(follower, "Follow Shift/Interval Range", "-3");
    set(follower, "Pitch", "0");
    set(follower, "Pitch Range", "127");
    rhythm(4);

    set(follower, "Follow Percent", "0");
    composeTo(240);
    for (VoiceComposedNote* n : notesOf(follower)) EXPECT_EQ(n->noteOn, 0);
    EXPECT_EQ(notesOf(follower).size(), notesOf(voice).size());

    set(follower, "Follow Percent", "100");
    follower->composedNotes.clear();
    voice->composedNotes.clear();
    composeTo(20 * 60);
    const std::vector<VoiceComposedNote*> lead = notesOf(voice);
    const std::vector<VoiceComposedNote*> follow = notesOf(follower);
    ASSERT_EQ(lead.size(), follow.size());
    ASSERT_GT(lead.size(), 10u);
    for (size_t i = 0; i < lead.size(); ++i) {
        EXPECT_EQ(follow[i]->start, lead[i]->start);
        EXPECT_EQ(follow[i]->duration, lead[i]->duration);
        const int up = follow[i]->pitch - lead[i]->pitch;
        EXPECT_TRUE(up >= 4 && up <= 7) << lead[i]->pitch << " -> " << follow[i]->pitch;
    }
}

TEST_F(VoiceComposeTest, RepeatBarCopiesTheBarBefore) {
    set("Voice Type", "rb");
    set("Repeat Bars Percent", "100");
    set("Repeat Bar History", "1");
    set("Repeat Bar History Range", "0");
    set("Repeat For Bars", "1");
    set("Repeat For Bars Range", "0");
    weights(voice->rhythmRule, {0, 0, 1, 0, 1, 0, 1});
    composeTo(6 * 240 - 1);
    std::map<int64_t, std::vector<std::pair<int64_t, int>>> bars;  // bar -> (offset, pitch) ...
    for (VoiceComposedNote* n : notesOf(voice)) bars[n->bar].push_back({n->offset * 1000 + n->duration, n->pitch});
    ASSERT_EQ(bars.size(), 6u);
    for (int64_t b = 2; b < 6; ++b) EXPECT_EQ(bars[b], bars[1]) << "bar " << b;
}

TEST_F(VoiceComposeTest, FixedPitchesAboveTheKeyboardAreFolded) {
    set("Voice Type", "fp");
    set("Patterns", "<100 F120 60 20 60 -130 120 7>");
    const std::vector<Msg> msgs = composeTo(3 * 240 - 1);
    std::map<int, int> balance;
    for (const Msg& m : msgs) {
        EXPECT_LT(m.data1, 128);
        EXPECT_LT(m.data2, 128);
        if (m.isOn()) ++balance[m.data1];
        if (m.isOff() && balance[m.data1] > 0) --balance[m.data1];
    }
    const std::vector<Msg> ons = only(msgs, &Msg::isOn);
    ASSERT_FALSE(ons.empty());
    EXPECT_EQ(ons[0].data1, 116);  // 140 down an octave
    EXPECT_EQ(ons[1].data1, 127);  // the rest between them sends nothing
    // Every key but the one still held was released.
    int open = 0;
    for (const auto& [key, count] : balance) open += count;
    EXPECT_EQ(open, 1);
}

TEST_F(VoiceComposeTest, MutatingPatternTakesTheRhythmRuleAndWritesItBack) {
    set("Voice Type", "fp");
    set("Patterns", "<100 R 60 60 60 60>");
    set("Mutate No. Bars", "1");
    set("Mutate No. Bars Range", "0");
    set("Mutation factor", "1000");
    set("Mutation of Rhythm", "Yes");
    rhythm(2);  // 120 ticks
    qvEngineRandom().setSeed(3);
    composeTo(239);
    std::vector<int64_t> composed;
    for (VoiceComposedNote* n : notesOf(voice)) composed.push_back(n->duration);
    EXPECT_EQ(composed, (std::vector<int64_t>{120, 120}));
    ASSERT_NE(voice->currentPattern, nullptr);
    SubPattern* group = voice->currentPattern->currentGroupOf();
    ASSERT_NE(group, nullptr);
    std::vector<int64_t> written;
    for (TQvElementListWalker<SubPatternNode> walk(group->elements); SubPatternNode* e = walk.next();)
        written.push_back(e->duration());
    EXPECT_EQ(written, (std::vector<int64_t>{120, 120}));
}

TEST_F(VoiceComposeTest, StrictHarmonySilencesAGivenPitchOutsideTheScale) {
    set("Voice Type", "fp");
    set("Voice Root", "C");
    set("Harmonize?", "No");
    set("Patterns", "<100 F60 240 1>");  // C#
    weights(voice->scaleRule, {1, 0, 1, 0, 1, 1, 0, 1, 0, 1, 0, 1});
    const struct {
        bool strict;
        int noteOns;
    } cases[] = {{false, 2}, {true, 0}};
    for (const auto& c : cases) {
        obSetStrictHarmony(c.strict);
        voice->states[0].reset(0, composer->timeBase());
        voice->composedNotes.clear();
        const std::vector<Msg> msgs = composeTo(240);
        EXPECT_EQ(int(only(msgs, &Msg::isOn).size()), c.noteOns) << c.strict;
        for (VoiceComposedNote* n : notesOf(voice)) EXPECT_EQ(n->pitch, 61);
    }
}

TEST_F(VoiceComposeTest, DamperIsPressedAgainAtTheBarLine) {
    set("Damper/Hold (64)", "100");
    set("Damper Release", "Yes");
    rhythm(2);  // 120 ticks: every second event ends on a bar line
    drain(doc->getPlayingFile()->getPostedEvents());
    composeTo(480);
    std::vector<int64_t> presses;
    for (const Msg& m : drain(doc->getPlayingFile()->getPostedEvents()))
        if (m.kind() == 0xB0 && m.data1 == 64 && m.data2 == 100) presses.push_back(m.time);
    EXPECT_EQ(presses, (std::vector<int64_t>{t(240), t(480)}));
}

TEST_F(VoiceComposeTest, ListeningVoiceEchoesItsInputSilently) {
    set("Voice Type", "Listening");
    VoiceComposedNote input(doc->getId(), 0, 0, 0, 64, VoiceComposedNote::kHeld, 1, 1, 90, nullptr);
    VoiceComposedNote* made = composeVoiceNotes(*voice, 0, 1, &list, 0, &input, false, false, true);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->pitch, 64);
    EXPECT_EQ(made->duration, VoiceComposedNote::kHeld);
    EXPECT_EQ(made->noteOn, 1);
    EXPECT_TRUE(only(drain(&list), &Msg::isOn).empty());
}

// With no list node left the note is dropped: nothing refers to it afterwards, and the voice goes on.
TEST_F(VoiceComposeTest, ANoteWithoutAListNodeIsDropped) {
    static const TQvElementList<VoiceComposedNote>::NodeAllocator kEmpty{[]() -> void* { return nullptr; },
                                                                         [](void*) {}};
    voice->composedNotes.setNodeAllocator(&kEmpty);
    VoiceComposedNote* made = composeVoiceNotes(*voice, 0, 240, &list, 0, nullptr, false, false, false);
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(voice->composedNotes.firstNode(), nullptr);
    EXPECT_FALSE(appendComposedNote(voice->composedNotes, new VoiceComposedNote(1, 10, 0, 10, 60, 5, 1, 1, 90, nullptr)));
    voice->composedNotes.setNodeAllocator(composedNoteNodeAllocator());
}

TEST_F(VoiceComposeTest, HeldNotesCloseWhenTheNextHeldNoteArrives) {
    ComposedNoteHistory notes;
    notes.setOwnsElements(true);
    appendComposedNote(notes, new VoiceComposedNote(1, 10, 0, 10, 60, VoiceComposedNote::kHeld, 1, 1, 90, nullptr));
    appendComposedNote(notes, new VoiceComposedNote(1, 20, 0, 20, 62, 5, 1, 1, 90, nullptr));
    appendComposedNote(notes, new VoiceComposedNote(1, 30, 0, 30, 64, VoiceComposedNote::kHeld, 1, 1, 90, nullptr));
    std::vector<int64_t> durations;
    for (TQvElementListWalker<VoiceComposedNote> walk(notes); VoiceComposedNote* n = walk.next();)
        durations.push_back(n->duration);
    EXPECT_EQ(durations, (std::vector<int64_t>{20, 5, VoiceComposedNote::kHeld}));
}

}  // namespace
