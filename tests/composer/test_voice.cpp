#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <ostream>
#include <vector>

#include "base/QvContext.h"
#include "base/QvRandom.h"
#include "composer/MicroController.h"
#include "composer/ObComposer.h"
#include "composer/ObPiece.h"
#include "composer/ObPlayingFile.h"
#include "composer/ObTime.h"
#include "composer/ObVoice.h"
#include "piece/OmbrileFile.h"
#include "midi/QvMidiEventList.h"

namespace {

struct Msg {
    int64_t time;
    int status, data1, data2, length;
    bool operator==(const Msg& o) const {
        return time == o.time && status == o.status && data1 == o.data1 && data2 == o.data2 && length == o.length;
    }
};

void PrintTo(const Msg& m, std::ostream* os) {
    *os << "{t=" << m.time << " " << std::hex << m.status << std::dec << " " << m.data1 << " " << m.data2 << " /"
        << m.length << "}";
}

std::vector<Msg> drain(QvMidiEventList* list) {
    std::vector<Msg> out;
    if (!list) return out;
    qv_midi_event* chain = list->takeUntil(-1);
    for (qv_midi_event* e = chain; e; e = e->next) {
        out.push_back(
            {e->time, e->bytes[0], e->length > 1 ? e->bytes[1] : -1, e->length > 2 ? e->bytes[2] : -1, e->length});
    }
    QvMidiEventList::deleteEvents(chain);
    return out;
}

class VoiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        installPlayingFileHooks();
        installPieceApplyHandlers();
        installVoiceApplyHandler();
        doc = std::make_unique<Ombrile_File>(&context, nullptr, 0);
        doc->startPlaying();
        ASSERT_NE(doc->getPlayingFile(), nullptr);
        voice = voiceOf(doc->objectByType(kPieceTypeVoice)->instanceAt(1));
        ASSERT_NE(voice, nullptr);
        posted();  // what start-up posted
    }
    void TearDown() override {
        if (doc) doc->stopPlaying();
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
    std::vector<Msg> posted() { return drain(doc->getPlayingFile()->getPostedEvents()); }
    Voice* addVoice(const char* name) {
        Ombrile_File_ObjectInstance* instance = doc->addNewInstance(doc->objectByType(kPieceTypeVoice), name, nullptr);
        return voiceOf(instance);
    }

    QvContext context{"Ravelox"};
    std::unique_ptr<Ombrile_File> doc;
    Voice* voice = nullptr;
};

TEST_F(VoiceTest, VoiceTypeTextsAndNoteOffsOnlyOnChange) {
    const struct {
        const char* text;
        int type;
    } cases[] = {{"fp", kVoiceFixedPattern},
                 {"rb", kVoiceRepeatBar},
                 {"Lx", kVoiceListening},
                 {"xyz", kVoiceRhythmic},
                 {"Fixed Pattern", 1},
                 {"repeatbar", 4},
                 {"A", kVoiceAmbient},
                 {"Follows", 3},
                 {"F", 3},
                 {"R", 0}};
    for (const auto& c : cases) {
        set("Voice Type", c.text);
        EXPECT_EQ(voice->voiceType, c.type) << c.text;
    }

    set("Voice Type", "Rhythmic");
    voice->states[0].lastPitch = 60;
    voice->repeating = 1;
    posted();
    set("Voice Type", "fp");
    const int ch = voice->midiChannel;
    ASSERT_GE(ch, 0);
    std::vector<Msg> offs = posted();
    ASSERT_EQ(offs.size(), 1u);
    EXPECT_EQ(offs[0].status, 0x80 | ch);
    EXPECT_EQ(offs[0].data1, 60);
    EXPECT_EQ(voice->repeating, 0);
    EXPECT_EQ(voice->states[0].lastPitch, 60);

    set("Voice Type", "FixedPattern");
    EXPECT_TRUE(posted().empty());
}

TEST_F(VoiceTest, MeterAndRootTexts) {
    const struct {
        const char* text;
        int barTicks;
    } meters[] = {{"3:4", 180}, {"6:8", 120}, {"7:5", 420}, {"0:4", 240}, {"7", 140}, {"200:4", 6000}};
    for (const auto& m : meters) {
        set("Meter", m.text);
        EXPECT_EQ(voice->barTicks(), m.barTicks) << m.text;
    }
    doc->getPlayingFile()->getComposer()->getPiece()->metre = parseMetre("6:8");
    set("Meter", "?");
    EXPECT_EQ(voice->meter.beats, 0);
    EXPECT_EQ(voice->barTicks(), 120);

    const struct {
        const char* text;
        int pitch;
    } roots[] = {{"C#", 61}, {"Ab", 56}, {"C", 60}, {"Bb", 58}, {"F#", 66}, {"x", 67}, {"?", -1}};
    for (const auto& r : roots) {
        set("Voice Root", r.text);
        EXPECT_EQ(voice->voiceRoot, r.pitch) << r.text;
    }
    Piece* piece = doc->getPlayingFile()->getComposer()->getPiece();
    piece->root = 62;
    doc->rootChoice = 3;
    EXPECT_EQ(voice->rootPitch(), 65);
    set("Voice Root", "Ab");
    EXPECT_EQ(voice->rootPitch(), 59);
}

TEST_F(VoiceTest, FitToRangeStepsByOctavesArithmetically) {
    const struct {
        int offset, low, range, in, out;
    } cases[] = {
        {0, 0, 24, 75, 15},   {0, 0, 24, -3, -3},   {0, 0, 24, 24, 24},  {0, 33, 24, 0, 36},         {5, 0, 24, 75, 27},
        {0, 127, 11, 5, 125}, {0, 100, 11, 0, 108}, {-20, 0, 11, 30, 6}, {0, 0, 24, 2000000000, 20},
    };
    for (const auto& c : cases) {
        doc->pitchOffset = c.offset;
        voice->pitch = c.low;
        voice->pitchRange = c.range;
        EXPECT_EQ(voice->fitToRange(c.in), c.out) << c.offset << " " << c.low << " " << c.range << " " << c.in;
    }
    doc->pitchOffset = 0;
    set("Pitch", "0");
    set("Pitch Range", "24");
    EXPECT_EQ(voice->fitToRange(75), 15);
}

TEST_F(VoiceTest, MidiChannelApplySendsPatchThenControllers) {
    set("Use Patch?", "Yes");
    set("Patch", "005.3.7");
    set("Reverb (91)", "40");
    set("Chorus (93)", "50");
    set("Harmonic Content (71)", "60");
    set("Portamento (65)", "70");
    set("Damper/Hold (64)", "80");
    posted();

    set("MIDI Channel", "4");
    ASSERT_EQ(voice->midiChannel, 3);
    EXPECT_FALSE(voice->autoChannel);
    std::vector<Msg> onChannel;
    for (const Msg& m : posted()) {
        if ((m.status & 0x0F) == 3) onChannel.push_back(m);
    }
    const std::vector<Msg> expected = {
        {0, 0xB3, 0, 3, 3},   {0, 0xB3, 32, 7, 3},  {0, 0xC3, 4, -1, 2},  {0, 0xB3, 65, 127, 3}, {0, 0xB3, 84, 70, 3},
        {0, 0xB3, 71, 60, 3}, {0, 0xB3, 91, 40, 3}, {0, 0xB3, 93, 50, 3}, {0, 0xB3, 64, 80, 3},
    };
    EXPECT_EQ(onChannel, expected);

    // Unset values: reverb, chorus and harmonic content stay silent, portamento and damper are switched off.
    set("Reverb (91)", "-1");
    set("Chorus (93)", "-1");
    set("Harmonic Content (71)", "-1");
    set("Portamento (65)", "-1");
    set("Damper/Hold (64)", "-1");
    EXPECT_EQ(posted(), (std::vector<Msg>{{0, 0xB3, 65, 0, 3}, {0, 0xB3, 64, 0, 3}}));
    set("MIDI Channel", "0");
    EXPECT_TRUE(voice->autoChannel);
    const int ch = voice->midiChannel;
    std::vector<Msg> later = posted();
    ASSERT_GE(later.size(), 5u);
    EXPECT_EQ(later[later.size() - 2], (Msg{0, 0xB0 | ch, 65, 0, 3}));

    // A drum patch moves an automatic voice to channel 9 and sends no program there.
    set("Patch", "D036-Kick Drum 1");
    EXPECT_TRUE(voice->drumPatch);
    EXPECT_EQ(voice->patch, 36);
    EXPECT_EQ(voice->midiChannel, 9);
    for (const Msg& m : posted()) EXPECT_NE(m.status & 0xF0, 0xC0);
}

TEST_F(VoiceTest, PitchBendBytesAndBendRange) {
    voice->midiChannel = 2;
    const int values[] = {-8192, -1, 1, 100, 8191, -8192};
    for (int v : values) {
        voice->sendPitchBend(7, v, nullptr);
        std::vector<Msg> m = posted();
        ASSERT_EQ(m.size(), 1u) << v;
        EXPECT_EQ(m[0], (Msg{7, 0xE2, v & 0x7F, ((v + 8192) >> 7) & 0x7F, 3})) << v;
        EXPECT_EQ(m[0].data1, pitchBendLsb(v));
        EXPECT_EQ(m[0].data2, pitchBendMsb(v));
    }
    voice->sendPitchBend(9, -8192, nullptr);
    EXPECT_TRUE(posted().empty());
    set("Pitch Bend Offset", "0");
    EXPECT_EQ(posted(), (std::vector<Msg>{{0, 0xE2, 0, 64, 3}}));

    set("Pitch Bend Sensitivity", "2");
    EXPECT_TRUE(posted().empty());
    set("Pitch Bend Sensitivity", "12");
    EXPECT_EQ(posted(),
              (std::vector<Msg>{{0, 0xB2, 101, 0, 3}, {0, 0xB2, 100, 0, 3}, {0, 0xB2, 6, 12, 3}, {0, 0xB2, 38, 0, 3}}));
    EXPECT_EQ(doc->getPlayingFile()->bendSensitivity(2), 12);
    set("Pitch Bend Sensitivity", "2");
    EXPECT_EQ(posted().size(), 4u);
}

TEST_F(VoiceTest, MuteSendsEachNoteOffTwice) {
    const int ch = voice->midiChannel;
    ASSERT_GE(ch, 0);
    voice->states[0].lastPitch = 50;
    voice->states[0].lastNoteTime = 400;
    voice->states[2].lastPitch = 57;
    voice->states[2].lastNoteTime = 900;
    voice->topChordLevel = 2;
    set("Mute", "Yes");
    EXPECT_TRUE(voice->mute);
    EXPECT_EQ(voice->topChordLevel, -1);
    const std::vector<Msg> expected = {{901, 0x80 | ch, 50, 127, 3},
                                       {901, 0x80 | ch, 57, 127, 3},
                                       {901, 0x80 | ch, 50, 127, 3},
                                       {901, 0x80 | ch, 57, 127, 3}};
    EXPECT_EQ(posted(), expected);
    set("Mute", "No");
    EXPECT_FALSE(voice->mute);
    EXPECT_TRUE(posted().empty());
}

TEST_F(VoiceTest, FollowAndRepeatRefuseSelfAndLoopsAndForgetRemovedVoices) {
    Voice* b = addVoice("Bee");
    Voice* c = addVoice("Cee");
    ASSERT_NE(b, nullptr);
    ASSERT_NE(c, nullptr);
    const char* aName = voice->getInstance()->getName();
    const QvString bName = b->getInstance()->getName();
    const QvString cName = c->getInstance()->getName();

    set(voice, "Follow Named Voice", aName);
    EXPECT_EQ(voice->followedVoice, nullptr);
    set(b, "Follow Named Voice", aName);
    set(c, "Follow Named Voice", bName.c_str());
    set(voice, "Follow Named Voice", cName.c_str());  // would close a -> c -> b -> a
    EXPECT_EQ(b->followedVoice, voice);
    EXPECT_EQ(c->followedVoice, b);
    EXPECT_EQ(voice->followedVoice, nullptr);
    EXPECT_EQ(voice->followers.count(), 1);
    set(b, "Follow Named Voice", "?");
    EXPECT_EQ(b->followedVoice, nullptr);
    EXPECT_EQ(voice->followers.count(), 0);

    set(b, "Repeat Specific Voice", bName.c_str());
    EXPECT_EQ(b->repeatVoice, nullptr);
    set(b, "Repeat Specific Voice", cName.c_str());
    set(c, "Repeat Specific Voice", bName.c_str());
    EXPECT_EQ(b->repeatVoice, c);
    EXPECT_EQ(c->repeatVoice, nullptr);
    set(voice, "Repeat Specific Voice", cName.c_str());
    EXPECT_EQ(voice->repeatVoice, c);

    doc->removeInstance(c->getInstance());
    EXPECT_EQ(voice->repeatVoice, nullptr);
    EXPECT_EQ(b->repeatVoice, nullptr);
    EXPECT_EQ(b->followers.count(), 0);
}

TEST_F(VoiceTest, MicroDelayFoldsItsOffsetIntoTheDrift) {
    set("Micro Note Delay Offset", "100");
    set("Micro Note Delay Range", "50");
    set("Micro Note Delay Change", "10");
    voice->updateMicroDelay();
    EXPECT_GE(voice->microDelay, 100);
    EXPECT_LE(voice->microDelay, 110);
    for (int i = 0; i < 5; ++i) {
        voice->updateMicroDelay();
        EXPECT_EQ(voice->microDelay, 150);
    }
    EXPECT_EQ(voice->microDelayTime, voice->unitsFromMs(150));
    EXPECT_GT(voice->microDelayTime, 0);

    set("Micro Note Delay Range", "0");
    voice->updateMicroDelay();
    EXPECT_EQ(voice->microDelay, 150);
}

TEST_F(VoiceTest, AdvanceSendsEnvelopesDamperReleaseAndMicroPitch) {
    const int ch = voice->midiChannel;
    ASSERT_GE(ch, 0);
    ASSERT_EQ(voice->channelOwner(), voice);
    QvMidiEventList list;
    set("Volume", "0-100%=100");
    set("Pan (10)", "0-100%=30");
    voice->advance(80, 5, 0, &list);
    EXPECT_EQ(drain(&list), (std::vector<Msg>{{80, 0xB0 | ch, 7, 100, 3}, {80, 0xB0 | ch, 10, 30, 3}}));
    voice->advance(160, 10, 0, &list);
    EXPECT_TRUE(drain(&list).empty());

    // Only the owner of a channel drives its volume and pan; other controllers go out from any voice.
    Voice* other = addVoice("Other");
    ASSERT_NE(other, nullptr);
    const int otherChannel = other->midiChannel;
    other->midiChannel = ch;
    other->lastEnvelope1Value = other->lastEnvelope2Value = -1;
    other->advance(240, 15, 0, &list);
    EXPECT_TRUE(drain(&list).empty());
    set(other, "User Envelope 1 MIDI CC", "11");
    other->advance(320, 20, 0, &list);
    EXPECT_EQ(drain(&list), (std::vector<Msg>{{320, 0xB0 | ch, 11, 127, 3}}));
    other->midiChannel = otherChannel;

    set("User Envelope 1 Enabled", "No");
    set("User Envelope 2 Enabled", "No");
    set("Damper Release", "Yes");
    set("Damper/Hold (64)", "100");
    const int64_t tb = doc->getTimeBase();
    voice->advance(400, 25, 0, &list);
    EXPECT_EQ(drain(&list), (std::vector<Msg>{{timeFromTicks(tb, 216), 0xB0 | ch, 64, 0, 3}}));
    voice->advance(480, 30, 0, &list);
    EXPECT_TRUE(drain(&list).empty());
    voice->advance(4000, 250, 0, &list);
    EXPECT_EQ(drain(&list), (std::vector<Msg>{{timeFromTicks(tb, 240) + timeFromTicks(tb, 216), 0xB0 | ch, 64, 0, 3}}));

    set("Damper Release", "No");
    set("Pitch Bend Offset", "1000");
    posted();
    set("Micro Pitch Range", "100");
    set("Micro Pitch Change", "10");
    for (int64_t tick = 300; tick < 400; tick += 5) {
        voice->advance(tick * 16, tick, 0, &list);
        EXPECT_GE(voice->microPitch, 0);
        EXPECT_LE(voice->microPitch, 100);
        EXPECT_GE(voice->nextMicroPitchTick, tick);
    }
    for (const Msg& m : drain(&list)) {
        ASSERT_EQ(m.status, 0xE0 | ch);
        const int bend = (m.data2 << 7 | m.data1) - 8192;
        EXPECT_GE(bend, 1000);
        EXPECT_LE(bend, 1100);
    }
}

TEST_F(VoiceTest, UserControllerSettingsReachTheControllers) {
    set("User Controller 1 Midi Command", "?");
    set("User Controller 2 Midi Command", "74");
    set("User Controller 1 Mode", "3 - Sawtooth (Min-Max)");
    set("User Controller 2 Minimum", "20");
    set("User Controller 2 Range", "50");
    set("User Controller 1 Phase Shift", "50");
    set("User Controller 2 Beat Cycle Length", "240");
    set("User Controller 1 Update Unit", "Seconds (thousandths of a)");
    set("User Controller 2 Update Unit", "Whole Seconds");
    const MicroController& c1 = *voice->controllers[0];
    const MicroController& c2 = *voice->controllers[1];
    EXPECT_EQ(c1.getController(), 11);
    EXPECT_EQ(c2.getController(), 74);
    EXPECT_EQ(c1.getMode(), 3);
    EXPECT_EQ(c2.getMode(), -1);
    EXPECT_EQ(c2.getMinimum(), 20);
    EXPECT_EQ(c2.getRange(), 50);
    EXPECT_EQ(c1.getPhaseShift(), 50);
    EXPECT_EQ(c2.getCycleLength(), 240);
    EXPECT_EQ(c1.getUpdateUnit(), kControllerUnitMilliseconds);
    EXPECT_EQ(c2.getUpdateUnit(), kControllerUnitSeconds);
}

TEST_F(VoiceTest, StoresUnitsStrategiesAndClampsNumbers) {
    set("Ambient Units", "Beats (60ths of a)");
    set("Follow Delay Unit", "Seconds (thousandths of a)");
    set("Chord Delay Unit", "Quantized");
    set("Follow Strategy", "Interval Within Scale Rule");
    set("Chord Strategy", "Semitone Shift");
    EXPECT_EQ(voice->ambientUnit, kVoiceUnitTicks);
    EXPECT_EQ(voice->followDelayUnit, kVoiceUnitMilliseconds);
    EXPECT_EQ(voice->chordDelayUnit, kVoiceUnitQuantizedTicks);
    EXPECT_EQ(voice->followStrategy, kVoiceStrategyScaleInterval);
    EXPECT_EQ(voice->chordStrategy, kVoiceStrategySemitoneShift);

    set("Chord Depth", "5000");
    set("Micro Pitch Range", "99999999");
    set("Phrase Length", "abc");
    EXPECT_EQ(voice->chordDepth, 32);
    EXPECT_EQ(voice->microPitchRange, 8191);
    EXPECT_EQ(voice->phraseLength, 1);
}

}  // namespace
