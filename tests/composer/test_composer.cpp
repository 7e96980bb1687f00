#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "composer/FxPOmbrile.h"
#include "composer/ObComposer.h"
#include "composer/ObLua.h"
#include "composer/ObPiece.h"
#include "composer/ObPlayingFile.h"
#include "composer/ObRule.h"
#include "composer/ObVoice.h"
#include "piece/OmbrileFile.h"
#include "composer/VoiceComposedNote.h"

namespace {

struct Msg {
    int64_t time;
    int status, d1, d2;
    bool operator==(const Msg& o) const { return time == o.time && status == o.status && d1 == o.d1 && d2 == o.d2; }
};

std::vector<Msg> messages(QvMidiEventList* list) {
    std::vector<Msg> out;
    for (qv_midi_event* e = list ? list->getHead() : nullptr; e; e = e->next)
        out.push_back({e->time, e->bytes[0], e->bytes[1], e->bytes[2]});
    return out;
}

class ComposerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        installCompositionRuntime();
    }

    void SetUp() override {
        // A fixed tempo: 120 beats a minute is 115200 units a minute.
        piece(10, "120");
        piece(11, "0");
    }

    Ombrile_File_ObjectInstance* instance(int type, int index = 1) { return doc.objectByType(type)->instanceAt(index); }
    void set(Ombrile_File_ObjectInstance* i, int id, const char* text) { i->parameterInstanceById(id)->setValue(text); }
    void piece(int id, const char* text) { set(instance(kPieceTypePiece), id, text); }
    Ombrile_File_ObjectInstance* add(int type, const char* name) {
        return doc.objectByType(type)->addInstance(name, false, true, nullptr);
    }
    Voice* voiceOf(Ombrile_File_ObjectInstance* i) { return static_cast<Voice*>(i->getRuntimeObject()); }
    Composer* play() {
        doc.startPlaying();
        PlayingFile* file = doc.getPlayingFile();
        return file ? file->getComposer() : nullptr;
    }
    QvMidiEventList* posted() { return doc.getPlayingFile()->getPostedEvents(); }

    Ombrile_File doc{nullptr, nullptr, 0};
};

TEST_F(ComposerTest, ChannelPoolHandsOutChannels) {
    struct VoiceSpec {
        const char* channel;  // "MIDI Channel": 0 automatic, else channel + 1
        bool sharing;
        const char* patch;
    };
    struct Case {
        const char* name;
        std::vector<VoiceSpec> voices;
        // The channels are asked for again during play, in voice order: sharing and the patch are applied after
        // the channel when the piece starts, so only a channel asked for later can be shared.
        bool reapply;
        std::vector<int> channels;
        std::vector<std::pair<int, int>> counts;  // (channel, users)
    };
    const VoiceSpec plain{"0", false, "001-Acoustic Grand Piano"};
    const VoiceSpec shared{"0", true, "001-Acoustic Grand Piano"};
    const VoiceSpec sharedOther{"0", true, "002-Bright Acoustic Piano"};
    const std::vector<int> sixteenChannels{0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15, 0};
    const Case cases[] = {
        {"sixteen automatic voices skip 9 and stack the last on 0",
         std::vector<VoiceSpec>(16, plain),
         false,
         sixteenChannels,
         {{0, 2}, {9, 0}, {10, 1}, {15, 1}}},
        {"asked again they stay where they are",
         std::vector<VoiceSpec>(16, plain),
         true,
         sixteenChannels,
         {{0, 2}, {9, 0}, {10, 1}, {15, 1}}},
        {"a request for the drum channel gets it",
         {{"10", false, "001-Acoustic Grand Piano"}, plain},
         false,
         {9, 0},
         {{9, 1}, {0, 1}}},
        {"sharing voices of one patch stack", {shared, shared}, true, {0, 0}, {{0, 2}, {1, 0}}},
        {"a sharing voice never lands uncounted on a channel it cannot share",
         {plain, shared, sharedOther, shared},
         true,
         {0, 1, 2, 1},
         {{0, 1}, {1, 2}, {2, 1}, {3, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        doc.~Ombrile_File();
        new (&doc) Ombrile_File(nullptr, nullptr, 0);
        std::vector<Ombrile_File_ObjectInstance*> made;
        for (size_t i = 0; i < c.voices.size(); ++i) {
            Ombrile_File_ObjectInstance* v = i == 0 ? instance(kPieceTypeVoice) : add(kPieceTypeVoice, "V");
            set(v, 49, c.voices[i].channel);
            set(v, 60, c.voices[i].sharing ? "Yes" : "No");
            set(v, 48, c.voices[i].patch);
            made.push_back(v);
        }
        Composer* composer = play();
        ASSERT_NE(composer, nullptr);
        if (c.reapply) {
            for (size_t i = 0; i < made.size(); ++i) set(made[i], 49, c.voices[i].channel);
        }
        for (size_t i = 0; i < made.size(); ++i) EXPECT_EQ(voiceOf(made[i])->midiChannel, c.channels[i]) << i;
        for (auto [channel, users] : c.counts) EXPECT_EQ(composer->channelPool().userCount(channel), users) << channel;
    }
}

TEST_F(ComposerTest, ChannelCountsNeverLeak) {
    Ombrile_File_ObjectInstance* first = instance(kPieceTypeVoice);
    Ombrile_File_ObjectInstance* second = add(kPieceTypeVoice, "Second");
    Composer* composer = play();
    ASSERT_NE(composer, nullptr);
    auto total = [&] {
        int sum = 0;
        for (int c = 0; c < 16; ++c) sum += composer->channelPool().userCount(c);
        return sum;
    };
    EXPECT_EQ(total(), 2);
    // Re-applying the channel, automatic or fixed, gives the old one back first.
    for (const char* text : {"0", "0", "5", "5", "0"}) set(first, 49, text);
    EXPECT_EQ(total(), 2);
    set(second, 48, "D036-Kick Drum 1");  // a drum patch moves the voice to channel 9
    EXPECT_EQ(voiceOf(second)->midiChannel, 9);
    EXPECT_EQ(total(), 2);

    // A voice deleted during play gives its channel back, and the channel is reset once it has no user.
    const int channel = voiceOf(second)->midiChannel;
    doc.deleteInstance(second);
    EXPECT_EQ(total(), 1);
    EXPECT_EQ(composer->channelPool().userCount(channel), 0);
    std::vector<Msg> all = messages(posted());
    auto has = [&](int controller) {
        for (const Msg& m : all)
            if (m.status == (0xB0 | channel) && m.d1 == controller && m.time > 0) return true;
        return false;
    };
    EXPECT_TRUE(has(123));
    EXPECT_TRUE(has(121));
    EXPECT_EQ(firstUsedChannel(&doc), voiceOf(first)->midiChannel);
}

TEST_F(ComposerTest, LengthFromSecondsOrBars) {
    struct Case {
        const char* units;
        const char* length;
        const char* gap;
        const char* meter;
        int64_t lengthTicks, lengthAndGapTicks, pieceEnd, pieceEndMs;
    };
    const Case cases[] = {
        // 3 s at 120 bpm are 360 ticks, rounded up to two 4:4 bars.
        {"Seconds", "3", "0", "4:4", 480, 480, 7680, 4000}, {"Seconds", "3", "2", "4:4", 480, 720, 7680, 4000},
        {"Seconds", "3", "3", "4:4", 480, 960, 7680, 4000}, {"Seconds", "4", "0", "4:4", 480, 480, 7680, 4000},
        {"Bars", "2", "1", "6:8", 240, 360, 3840, 2000},    {"Bars", "3", "0", "3:4", 540, 540, 8640, 4500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.units) + " " + c.length + " " + c.meter);
        piece(324, c.units);
        piece(15, c.length);
        piece(16, "0");
        piece(17, c.gap);
        piece(18, "0");
        piece(14, c.meter);
        Composer* composer = play();
        ASSERT_NE(composer, nullptr);
        EXPECT_EQ(composer->lengthTicks, c.lengthTicks);
        EXPECT_EQ(composer->lengthAndGapTicks, c.lengthAndGapTicks);
        EXPECT_EQ(composer->pieceEnd, c.pieceEnd);
        EXPECT_EQ(composer->pieceEndMs(), c.pieceEndMs);
        EXPECT_EQ(doc.getPlayingFile()->pieceEndMs(), c.pieceEndMs);
    }
}

TEST_F(ComposerTest, StepsCountBarsAndProgressSaturates) {
    piece(324, "Bars");
    piece(15, "2");
    piece(16, "0");
    // Only a bar hook: it reports each bar it is called with as controller 20 on channel 1.
    set(instance(kPieceTypeVoice), 316, "function ob_trigger_bar(b) ombrile_Trigger_EmitMidiCC(1, 20, b) end");
    Composer* composer = play();
    ASSERT_NE(composer, nullptr);
    EXPECT_EQ(composer->bar, 0);
    QvMidiEventList queue;
    auto bars = [&] {
        std::vector<int> out;
        for (const Msg& m : messages(posted()))
            if (m.status == 0xB0 && m.d1 == 20) out.push_back(m.d2);
        return out;
    };

    composer->composeSpan(0, 0, &queue, false);  // the first step
    EXPECT_EQ(composer->bar, 1);
    EXPECT_EQ(composer->time, 80);  // 5 ticks
    EXPECT_EQ(composer->progress, 0);
    EXPECT_EQ(bars(), (std::vector<int>{1}));

    composer->composeSpan(0, 3000, &queue, false);  // steps inside the first bar run no hook
    EXPECT_EQ(bars(), (std::vector<int>{1}));

    composer->composeSpan(3000, 3840, &queue, false);  // the step at one bar of two
    EXPECT_EQ(composer->bar, 2);
    EXPECT_EQ(composer->progress, 0x32000000);
    EXPECT_EQ(bars(), (std::vector<int>{1, 2}));

    composer->composeSpan(3840, 4 * 3840, &queue, false);  // past the end the share stays at 100 %
    EXPECT_EQ(composer->progress, 0x64000000);
    EXPECT_EQ(bars(), (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST_F(ComposerTest, ZeroLengthNeverDividesByZero) {
    Composer* composer = play();
    ASSERT_NE(composer, nullptr);
    composer->lengthTicks = 0;
    QvMidiEventList queue;
    composer->composeSpan(0, 160, &queue, false);
    EXPECT_EQ(composer->progress, 0x64000000);
}

TEST_F(ComposerTest, FindRuleByNameOrAtRandomBeforeTheOverride) {
    add(kPieceTypeHarmonyRule, "B");
    add(kPieceTypeHarmonyRule, kOmbrileOverrideRuleName);
    Composer* composer = play();
    ASSERT_NE(composer, nullptr);
    ObRuntimeClass* a = instance(kPieceTypeHarmonyRule, 1)->getRuntimeObject();
    ObRuntimeClass* b = instance(kPieceTypeHarmonyRule, 2)->getRuntimeObject();
    ObRuntimeClass* hidden = instance(kPieceTypeHarmonyRule, 3)->getRuntimeObject();
    ASSERT_TRUE(a && b && hidden);
    std::set<ObRuntimeClass*> seen;
    for (const char* name : {"?", "no such rule"}) {
        for (int i = 0; i < 64; ++i) seen.insert(composer->findRule(name, kPieceTypeHarmonyRule));
    }
    EXPECT_EQ(seen, (std::set<ObRuntimeClass*>{a, b}));
    EXPECT_EQ(composer->findRule("b", kPieceTypeHarmonyRule), b);
    EXPECT_EQ(composer->findRule(kOmbrileOverrideRuleName, kPieceTypeHarmonyRule), hidden);
    EXPECT_EQ(composer->findRule("?", 1), nullptr);
    EXPECT_EQ(composer->findRule("?", kPieceTypeVoice), nullptr);
}

TEST_F(ComposerTest, StopAllAnswersEveryHeldNote) {
    Composer* composer = play();
    ASSERT_NE(composer, nullptr);
    HeldNoteTable& held = composer->emittedHeldNotes();
    held.setNoteState(1, 2, 64);
    held.setNoteState(1, 15, 0);
    held.setNoteState(1, 15, 127);
    held.setNoteState(0, 15, 127);  // answered already
    Voice* voice = voiceOf(instance(kPieceTypeVoice));
    const int64_t t = voice->latestNoteTime() + 1;
    posted()->clear();
    composer->stopAll(true, true);
    std::vector<Msg> all = messages(posted());
    auto count = [&](Msg m) { return std::count(all.begin(), all.end(), m); };
    EXPECT_EQ(count({t, 0x82, 64, 127}), 1);
    EXPECT_EQ(count({t, 0x8F, 0, 127}), 1);
    EXPECT_EQ(count({t, 0x8F, 127, 127}), 0);
    EXPECT_EQ(count({t, 0xB0 | voice->midiChannel, 121, 0}), 1);
    for (int c = 0; c < 16; ++c) EXPECT_EQ(held.counts[c], 0);
    EXPECT_EQ(held.states[2][64], 0);
}

TEST_F(ComposerTest, StopHooksRunWhileEverythingIsAlive) {
    // The stop hooks of the voice and the piece ask for a live rule; they write what they see into the document.
    set(instance(kPieceTypeVoice), 321,
        "function ob_trigger_stop() ombrile_Trigger_Parameter_Set('Notes', "
        "tostring(ombrile_Trigger_GetRuleElement('Scale Rule', 'Default', 0))) end");
    set(instance(kPieceTypePiece), 320,
        "function ob_trigger_stop() ombrile_Trigger_Parameter_Set('Piece Auto Restart', "
        "tostring(ombrile_Trigger_GetEnvelopePercent('Voice', 'Default', 'Volume', 50))) end");
    set(instance(kPieceTypeScaleRule), 7, "1 0 1 0 1 1 0 1 0 1 0 1");
    ASSERT_NE(play(), nullptr);
    doc.stopPlaying();
    EXPECT_STREQ(instance(kPieceTypeVoice)->parameterInstanceById(235)->getText(), "127");
    const std::string seen = instance(kPieceTypePiece)->parameterInstanceById(291)->getText();
    EXPECT_NE(seen, "-1");   // the voice was still live
    EXPECT_NE(seen, "Yes");  // the hook ran
}

TEST_F(ComposerTest, RemovedInstancesAreRebound) {
    Ombrile_File_ObjectInstance* b = add(kPieceTypeHarmonyRule, "B");
    Ombrile_File_ObjectInstance* leader = instance(kPieceTypeVoice);
    Ombrile_File_ObjectInstance* follower = add(kPieceTypeVoice, "Follower");
    piece(26, "B");
    set(follower, 62, "B");
    set(follower, 41, "Default");
    set(follower, 138, "Default");
    Composer* composer = play();
    ASSERT_NE(composer, nullptr);
    Voice* f = voiceOf(follower);
    ObRuntimeClass* bRule = b->getRuntimeObject();
    ASSERT_EQ(static_cast<ObRuntimeClass*>(composer->getPiece()->harmonyRule), bRule);
    ASSERT_EQ(static_cast<ObRuntimeClass*>(f->harmonyRule), bRule);
    ASSERT_EQ(f->followedVoice, voiceOf(leader));
    ASSERT_EQ(f->repeatVoice, voiceOf(leader));

    doc.deleteInstance(b);
    ObRuntimeClass* remaining = instance(kPieceTypeHarmonyRule)->getRuntimeObject();
    EXPECT_EQ(static_cast<ObRuntimeClass*>(composer->getPiece()->harmonyRule), remaining);
    EXPECT_EQ(static_cast<ObRuntimeClass*>(f->harmonyRule), remaining);
    EXPECT_EQ(composer->getHarmonyRules().count(), 1);

    doc.deleteInstance(leader);
    EXPECT_EQ(f->followedVoice, nullptr);
    EXPECT_EQ(f->repeatVoice, nullptr);
    EXPECT_EQ(composer->getVoices().count(), 1);
    EXPECT_EQ(composer->findVoiceByName("Default"), nullptr);
    EXPECT_EQ(composer->findVoiceByName("Follower"), f);
    EXPECT_EQ(composer->findVoiceByName("follower"), nullptr);
}

TEST_F(ComposerTest, CancelledVoicesLoseOnlyTheirWaitingNoteOns) {
    Composer* composer = play();
    ASSERT_NE(composer, nullptr);
    QvMidiEventList queue;
    struct Row {
        int tag, status, d2;
        bool cancelled;
    };
    const Row rows[] = {
        {7, 0x90, 100, true},  {7, 0x93, 0, false},   {7, 0x80, 64, false},
        {8, 0x90, 100, false}, {7, 0xB0, 100, false}, {7, 0x9F, 1, true},
    };
    for (const Row& r : rows) queue.addMessage(5000, static_cast<uint8_t>(r.status), 60, r.d2, 3)->tag = r.tag;
    composer->cancelVoiceNotes(7);
    composer->cancelVoiceNotes(7);
    composer->composeSpan(0, 0, &queue, false);
    size_t i = 0;
    for (qv_midi_event* e = queue.getHead(); e; e = e->next) {
        if (e->time != 5000) continue;
        ASSERT_LT(i, std::size(rows));
        EXPECT_EQ(e->cancelled != 0, rows[i].cancelled) << i;
        ++i;
    }
    EXPECT_EQ(i, std::size(rows));
    // The queue is drained: the next span withdraws nothing more.
    for (qv_midi_event* e = queue.getHead(); e; e = e->next) e->cancelled = 0;
    composer->composeSpan(0, 80, &queue, false);
    for (qv_midi_event* e = queue.getHead(); e; e = e->next) EXPECT_EQ(e->cancelled, 0);
}

TEST_F(ComposerTest, ListeningVoicePassesNotesItCannotFollow) {
    Ombrile_File_ObjectInstance* v = instance(kPieceTypeVoice);
    set(v, 69, "Listening");
    set(v, 49, "3");
    Composer* composer = play();
    ASSERT_NE(composer, nullptr);
    Voice* voice = voiceOf(v);
    ASSERT_EQ(voice->midiChannel, 2);
    auto note = [&](bool on, int pitch, int velocity) {
        voice->listeningQueue.append(
            new VoiceComposedNote(doc.getId(), 0, 0, 0, pitch, VoiceComposedNote::kHeld, on, on, velocity, voice));
    };
    note(false, 60, 0);  // nothing held: passes
    note(true, 62, 90);  // followed
    note(true, 64, 80);  // 62 is held: passes
    note(false, 62, 0);  // releases 62
    QvMidiEventList queue;
    composer->composeSpan(1920, 2000, &queue, false);
    EXPECT_EQ(voice->heldInputPitch, -1);
    EXPECT_EQ(voice->listeningQueue.count(), 0);
    std::vector<Msg> passed;
    for (const Msg& m : messages(&queue))
        if ((m.d1 == 60 || m.d1 == 64) && (m.status & 0xE0) == 0x80) passed.push_back(m);
    EXPECT_EQ(passed, (std::vector<Msg>{{1920, 0x82, 60, 127}, {1920, 0x92, 64, 80}}));
}

TEST_F(ComposerTest, BarHistoryKeepsWhatRepeatsCanReach) {
    Composer* composer = play();
    ASSERT_NE(composer, nullptr);
    Voice* voice = voiceOf(instance(kPieceTypeVoice));
    voice->repeatBarHistory = 1;
    voice->repeatBarHistoryRange = 0;
    voice->composedNotes.clear();
    for (int bar = 0; bar <= 5; ++bar)
        voice->composedNotes.append(new VoiceComposedNote(1, bar * 240, bar, 0, 60, 60, 1, 1, 100, voice));
    voice->states[0].bar = 5;
    composer->trimBarHistory();
    std::vector<int64_t> left;
    for (TQvElementListWalker<VoiceComposedNote> w(voice->composedNotes); VoiceComposedNote* n = w.next();)
        left.push_back(n->bar);
    EXPECT_EQ(left, (std::vector<int64_t>{3, 4, 5}));
}

TEST_F(ComposerTest, PostedDataBytesStaySevenBit) {
    QvMidiEventList queue;
    Composer::postMessage(&queue, 0, 0xB0, 200, 300, 3);
    Composer::postMessage(&queue, 0, 0x40, 1, 2, 3);  // not a status byte: dropped
    Composer::postMessage(&queue, 0, 0xC3, 129, 0, 2);
    EXPECT_EQ(messages(&queue), (std::vector<Msg>{{0, 0xB0, 200 & 0x7F, 300 & 0x7F}, {0, 0xC3, 1, 0}}));
}

}  // namespace
