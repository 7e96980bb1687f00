#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "SynthFixtures.h"
#include "fx/FxToneGenerator.h"

using synthfix::Options;
using synthfix::Rig;

namespace {

// The keys of the owned voices that are still playing (not finished).
std::vector<int> playingKeys(const ZSynthDlsNotePool& pool) {
    std::vector<int> keys;
    for (int i = 0; i < pool.slotCount(); ++i) {
        const auto& s = pool.slot(i);
        if (s.owner && s.unit && !s.unit->info(QssFxPTg::kInfoFinished))
            keys.push_back(static_cast<int>(s.unit->info(QssFxPTg::kInfoKey)));
    }
    std::sort(keys.begin(), keys.end());
    return keys;
}

void sendMip(ZSynthEngine& engine, std::vector<uint8_t> pairs) {
    std::vector<uint8_t> m = {0xF0, 0x7F, 0x7F, 0x0B, 0x01};
    m.insert(m.end(), pairs.begin(), pairs.end());
    m.push_back(0xF7);
    engine.handleLongMessage(m.data(), static_cast<int>(m.size()));
}

}  // namespace

TEST(SynthVoices, ThePoolHasFourSpareSlotsAndStealsTheOldestHeldVoice) {
    Rig rig;
    ASSERT_EQ(rig.initResult, 0);
    ZSynthDlsNotePool& pool = *rig.engine->pool();
    EXPECT_EQ(pool.slotCount(), 68);
    rig.engine->setPolyphony(4);
    EXPECT_EQ(pool.limit(), 4);
    for (int k : {60, 62, 64, 65}) rig.play(0x90, k, 100);
    rig.block();
    EXPECT_EQ(playingKeys(pool), (std::vector<int>{60, 62, 64, 65}));
    rig.play(0x90, 67, 100);
    EXPECT_EQ(playingKeys(pool), (std::vector<int>{62, 64, 65, 67})) << "the oldest held voice was stolen";
    EXPECT_EQ(pool.usedSlots(), 5) << "the stolen voice keeps its slot until its line renders it";
    rig.block();
    EXPECT_EQ(pool.usedSlots(), 4);
}

TEST(SynthVoices, WhenTheSpareSlotsAreTakenANewNoteStopsNoVoice) {
    Options o;
    o.polyphony = 4;
    Rig rig(o);
    ASSERT_EQ(rig.initResult, 0);
    ASSERT_EQ(rig.engine->pool()->slotCount(), 8);
    for (int k : {60, 62, 64, 65}) rig.play(0x90, k, 100);
    rig.block();
    for (int k : {67, 69, 71, 72}) rig.play(0x90, k, 100);
    EXPECT_EQ(playingKeys(*rig.engine->pool()), (std::vector<int>{67, 69, 71, 72}));
    rig.play(0x90, 74, 100);
    EXPECT_EQ(playingKeys(*rig.engine->pool()), (std::vector<int>{67, 69, 71, 72}))
        << "every slot is owned: the note is dropped and no voice is stolen for it";
    rig.block();
    rig.play(0x90, 74, 100);
    EXPECT_EQ(playingKeys(*rig.engine->pool()), (std::vector<int>{69, 71, 72, 74}));
}

TEST(SynthVoices, AReleasedVoiceIsStolenFirstAndTheEarliestReleasedOfTwo) {
    Rig rig;
    ASSERT_EQ(rig.initResult, 0);
    ZSynthDlsNotePool& pool = *rig.engine->pool();
    rig.engine->setPolyphony(4);
    for (int k : {60, 62, 64, 65}) rig.play(0x90, k, 100);
    rig.block();
    rig.play(0x80, 64, 0);
    rig.play(0x80, 62, 0);
    rig.play(0x90, 67, 100);
    EXPECT_EQ(playingKeys(pool), (std::vector<int>{60, 62, 65, 67})) << "64 was released first";
    rig.play(0x90, 69, 100);
    EXPECT_EQ(playingKeys(pool), (std::vector<int>{60, 65, 67, 69}));
}

TEST(SynthVoices, ARepeatedKeyReleasesItsVoiceAndBothSound) {
    Rig rig;
    ASSERT_EQ(rig.initResult, 0);
    rig.play(0x90, 60, 100);
    rig.block();
    rig.play(0x90, 60, 90);
    EXPECT_EQ(playingKeys(*rig.engine->pool()), (std::vector<int>{60, 60}));
    EXPECT_EQ(rig.engine->countVoices(QssFxPTg::kInfoHeld), 1);
}

TEST(SynthVoices, AMipMessageSetsPrioritiesAndSpreadsEqualFigures) {
    Options o;
    o.spMidi = 1;
    Rig rig(o);
    ASSERT_EQ(rig.initResult, 0);
    sendMip(*rig.engine, {0, 4, 1, 4});
    ZSynthInstrument* a = rig.engine->line(0);
    ZSynthInstrument* b = rig.engine->line(1);
    EXPECT_EQ(a->spMidiCumulative, 2);
    EXPECT_EQ(b->spMidiCumulative, 4);
    EXPECT_EQ(a->spMidiAllowed, 2);
    EXPECT_EQ(b->spMidiAllowed, 2);
    EXPECT_EQ(a->priority, 0);
    EXPECT_EQ(b->priority, 1);
    EXPECT_EQ(rig.engine->line(2)->priority, 2);
    EXPECT_EQ(rig.engine->line(2)->spMidiCumulative, 4);
    EXPECT_EQ(rig.engine->line(3)->spMidiCumulative, 5);
    EXPECT_TRUE(rig.engine->pool()->inPriorityMode());

    // Unequal figures stay; a polyphony below a line's cumulative figure mutes that line.
    sendMip(*rig.engine, {2, 3, 0, 6});
    EXPECT_EQ(rig.engine->line(2)->spMidiAllowed, 3);
    EXPECT_EQ(rig.engine->line(0)->spMidiAllowed, 3);
    EXPECT_EQ(rig.engine->line(0)->spMidiCumulative, 6);
    rig.engine->setPolyphony(5);
    EXPECT_FALSE(rig.engine->line(2)->spMidiMuted);
    EXPECT_TRUE(rig.engine->line(0)->spMidiMuted);
    rig.play(0x90, 60, 100);
    EXPECT_EQ(rig.engine->line(0)->voiceCount(), 0) << "a muted line ignores note-ons";

    // Without SP-MIDI the message is not read.
    Rig plain;
    sendMip(*plain.engine, {0, 4, 1, 4});
    EXPECT_EQ(plain.engine->line(0)->priority, 0);
    EXPECT_EQ(plain.engine->line(0)->spMidiCumulative, 0);
}

TEST(SynthVoices, InPriorityModeALineWithinItsAllotmentKeepsItsVoices) {
    Options o;
    o.spMidi = 1;
    Rig rig(o);
    ASSERT_EQ(rig.initResult, 0);
    sendMip(*rig.engine, {0, 2, 1, 4});
    rig.engine->setPolyphony(4);
    rig.play(0x90, 60, 100);
    rig.play(0x90, 62, 100);
    rig.play(0x91, 70, 100);
    rig.play(0x91, 72, 100);
    rig.block();
    rig.play(0x90, 64, 100);
    EXPECT_EQ(rig.engine->line(0)->voiceCount(), 2) << "nothing qualifies: the note is dropped";
    rig.play(0x80, 60, 0);
    rig.play(0x90, 65, 100);
    EXPECT_EQ(playingKeys(*rig.engine->pool()), (std::vector<int>{60, 62, 70, 72}))
        << "no line is over its allotment, so the released voice is not stolen either";
}

TEST(SynthVoices, CountsOfSoundingVoicesAndHeldKeys) {
    Rig rig;
    ASSERT_EQ(rig.initResult, 0);
    for (int k : {60, 64, 67}) rig.play(0x90, k, 100);
    rig.block();
    EXPECT_EQ(rig.engine->countVoices(QssFxPTg::kInfoSounding), 3);
    rig.play(0x80, 64, 0);
    EXPECT_EQ(rig.engine->countVoices(QssFxPTg::kInfoHeld), 2);
    rig.play(0xB0, 120, 0);
    EXPECT_EQ(rig.engine->countVoices(QssFxPTg::kInfoSounding), 0);
}

TEST(SynthVoices, AnEngineWithoutBankOrRecordFailsItsInit) {
    QvContext base{"Ravelox"};
    QssContext sound;
    ASSERT_TRUE(sound.init(&base));
    ZSynthEngine engine(&sound);
    EXPECT_EQ(engine.init(nullptr, nullptr), -999);
    StreamOpenRecord r{};
    r.size = sizeof r;
    r.format.sampleRate = 44100;
    r.format.channels = 2;
    r.format.blockFrames = 441;
    ZSynthEngine noBank(&sound);
    EXPECT_EQ(noBank.init(nullptr, &r), -999);
}

TEST(SynthVoices, SetLineCountRebuildsLinesWithOneDrumLine) {
    Rig rig;
    ASSERT_EQ(rig.initResult, 0);
    rig.play(0x90, 60, 100);
    ASSERT_EQ(rig.engine->setLineCount(20), 0);
    EXPECT_EQ(rig.engine->lineCount(), 20);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(rig.engine->line(i)->patch.drumDefault, i == 9 ? 1 : 0) << i;
    EXPECT_EQ(rig.engine->pool()->usedSlots(), 0) << "the old lines freed their voices";
}

TEST(SynthVoices, ABankWithWildTuningPlaysWithoutOverflow) {
    // Unity notes and fine tunes come from the file: the widest values must not wrap.
    for (uint16_t unity : {uint16_t{128}, uint16_t{65535}}) {
        for (int16_t fine : {int16_t{32767}, int16_t{-32768}}) {
            dlswriter::Bank b;
            b.waves.push_back(synthfix::loopedWave(4000));
            dlswriter::Region r = synthfix::loopedRegion(0, 127, 0);
            r.settings.unityNote = unity;
            r.settings.fineTune = fine;
            b.instruments.push_back(fixtures::instrument(0, 0, {r}));
            const std::vector<uint8_t> bytes = dlswriter::writeDls(b);
            QssMomDls* bank = createMomDls(bytes.data(), static_cast<int>(bytes.size()), nullptr);
            ASSERT_TRUE(bank);
            {
                Rig rig(Options(), bank);
                ASSERT_EQ(rig.initResult, 0);
                for (int key : {0, 60, 127}) rig.play(0x90, key, 100);
                rig.block();
                EXPECT_EQ(rig.engine->countVoices(QssFxPTg::kInfoSounding), 3);
            }
            bank->release();
        }
    }
}

TEST(SynthVoices, VoicesOfAReleasedBankFallSilentAtOnce) {
    Rig rig;
    ASSERT_EQ(rig.initResult, 0);
    rig.play(0x90, 60, 100);
    rig.play(0x91, 64, 100);
    rig.block();
    rig.engine->waveReleased(rig.bank);
    rig.engine->setDryFilter(false);
    for (int32_t s : rig.block()) ASSERT_EQ(s, 0);
}

TEST(SynthVoices, RefreshingInstrumentsSilencesOnlyLinesWhoseInstrumentChanged) {
    Rig rig;
    ASSERT_EQ(rig.initResult, 0);
    rig.play(0x90, 60, 100);
    rig.play(0xC1, 48, 0);
    rig.play(0x91, 60, 100);
    rig.block();
    // A bank map that answers every request with program 48 of the same bank.
    BankMapEntry entry{};
    entry.size = sizeof entry;
    entry.bank = rig.bank;
    entry.flags = 23;
    entry.sourceBank = 0;
    entry.sourceProgram = 0;
    entry.targetProgram = 48;
    rig.renderer->mapBank(&entry);
    rig.engine->refreshInstruments();
    EXPECT_EQ(rig.engine->line(0)->voiceCount(), 0) << "program 0 now comes from the map";
    EXPECT_EQ(rig.engine->line(0)->lookup.fromCustom, 1);
    EXPECT_EQ(rig.engine->line(1)->voiceCount(), 1);
}
