#include <gtest/gtest.h>

#include "SynthFixtures.h"
#include "fx/FxToneGenerator.h"
#include "synth/DlsArticulation.h"

using synthfix::Options;
using synthfix::Rig;

namespace {

DlsInstrument* programOf(QssMomDls* bank, int program, int drum = 0) {
    PatchKey k{static_cast<uint8_t>(program), 0, 0, static_cast<uint8_t>(drum), nullptr};
    return bank->findInstrument(&k, 0);
}

}  // namespace

TEST(SynthMidi, RpnZeroSetsTheBendRangeInSemitones) {
    Rig rig;
    ASSERT_EQ(rig.initResult, 0);
    ZSynthInstrument* line = rig.engine->line(0);
    rig.play(0xB0, 6, 5);
    EXPECT_EQ(line->bendRange, 200) << "data entry without a selected RPN does nothing";
    rig.play(0xB0, 101, 0);
    rig.play(0xB0, 100, 0);
    rig.play(0xB0, 6, 12);
    EXPECT_EQ(line->bendRange, 1200);
    rig.play(0xB0, 38, 50);
    EXPECT_EQ(line->bendRange, 1200) << "the LSB is not used";
    rig.play(0xB0, 99, 0);
    rig.play(0xB0, 98, 0);
    rig.play(0xB0, 6, 2);
    EXPECT_EQ(line->bendRange, 1200) << "an NRPN selection has no effect";
    rig.play(0xB0, 101, 127);
    rig.play(0xB0, 100, 127);
    rig.play(0xB0, 6, 3);
    EXPECT_EQ(line->bendRange, 1200) << "the null RPN deselects";
    EXPECT_EQ(line->rpn[5], 0);
}

TEST(SynthMidi, PitchBendCentreSwitchesBendingOffAndDrumsIgnoreIt) {
    Rig rig;
    ASSERT_EQ(rig.initResult, 0);
    rig.play(0xE0, 0, 0x60);
    EXPECT_EQ(rig.engine->line(0)->bendActive, 1);
    EXPECT_EQ(rig.engine->line(0)->bend, (0x60 << 7) - 8192);
    rig.play(0xE0, 0, 0x40);
    EXPECT_EQ(rig.engine->line(0)->bendActive, 0);
    rig.play(0xE9, 0, 0x7F);
    EXPECT_EQ(rig.engine->line(9)->bendActive, 0);
}

TEST(SynthMidi, AVelocityZeroNoteOnUnderThePedalSustainsUntilThePedalLifts) {
    Rig rig;
    ASSERT_EQ(rig.initResult, 0);
    rig.play(0xB0, 64, 127);
    rig.play(0x90, 60, 100);
    rig.block();
    rig.play(0x90, 60, 0);
    EXPECT_EQ(rig.engine->countVoices(QssFxPTg::kInfoHeld), 1);
    EXPECT_EQ(rig.engine->line(0)->heldByPedal[60], 1);
    rig.play(0xB0, 64, 127);
    EXPECT_EQ(rig.engine->countVoices(QssFxPTg::kInfoHeld), 1) << "a second pedal-down releases nothing";
    rig.play(0xB0, 64, 30);
    EXPECT_EQ(rig.engine->countVoices(QssFxPTg::kInfoHeld), 0);
    EXPECT_EQ(rig.engine->line(0)->heldByPedal[60], 0);

    // All notes off under the pedal holds every key instead.
    rig.play(0xB0, 64, 100);
    rig.play(0x90, 62, 100);
    rig.play(0xB0, 123, 0);
    EXPECT_EQ(rig.engine->countVoices(QssFxPTg::kInfoHeld), 1);
    rig.play(0xB0, 64, 0);
    EXPECT_EQ(rig.engine->countVoices(QssFxPTg::kInfoHeld), 0);
}

TEST(SynthMidi, PortAndChannelPickTheLine) {
    Rig rig;
    ASSERT_EQ(rig.initResult, 0);
    rig.play(0xB2, 7, 10, 1);
    EXPECT_NE(rig.engine->line(2)->volume, 0x1000000) << "16 lines: port 1 channel 2 is line 2";
    ASSERT_EQ(rig.engine->setLineCount(19), 0);
    rig.play(0xB2, 7, 10, 1);
    EXPECT_NE(rig.engine->line(18)->volume, 0x1000000);
    EXPECT_EQ(rig.engine->line(2)->volume, 0x1000000);
    rig.play(0xF0, 7, 10);  // system messages are not for the lines
}

TEST(SynthMidi, ControllersSetTheLine) {
    Rig rig;
    ASSERT_EQ(rig.initResult, 0);
    ZSynthInstrument* line = rig.engine->line(3);
    struct {
        int controller, value;
        int32_t ZSynthInstrument::*field;
        int32_t expected;
    } cases[] = {
        {1, 64, &ZSynthInstrument::modulation, 64 << 13},   {7, 200, &ZSynthInstrument::volume, 0x1000000},
        {10, 130, &ZSynthInstrument::pan, 127},              {11, 64, &ZSynthInstrument::expression, 64 << 17},
        {91, 70, &ZSynthInstrument::reverbSend, 70},         {93, 20, &ZSynthInstrument::chorusSend, 20},
        {7, 64, &ZSynthInstrument::volume, 4240613},
    };
    for (const auto& c : cases) {
        rig.play(0xB3, c.controller, c.value);
        EXPECT_EQ(line->*c.field, c.expected) << "controller " << c.controller;
    }
    rig.play(0xB3, 121, 0);
    EXPECT_EQ(line->volume, 0x1000000);
    EXPECT_EQ(line->pan, 64);
    EXPECT_EQ(line->expression, 64 << 17) << "reset all controllers keeps expression";
    EXPECT_EQ(line->reverbSend, 70);
}

TEST(SynthMidi, TheControllerFilterIsPutToUseOnlyOffCentre) {
    Rig rig;
    ASSERT_EQ(rig.initResult, 0);
    ZSynthInstrument* line = rig.engine->line(0);
    rig.play(0xB0, 74, 64);
    EXPECT_EQ(line->filterInUse, 0);
    EXPECT_EQ(line->ccFilterActive, 0);
    rig.play(0xB0, 74, 90);
    if (rig.engine->ccFilterAllowed) {
        EXPECT_NE(line->lineFilter, nullptr) << "made with the line";
        EXPECT_EQ(line->filterInUse, 1);
        EXPECT_EQ(line->ccFilterActive, 1);
    } else {
        EXPECT_EQ(line->lineFilter, nullptr) << "without the filter class the controller filter stays off";
        EXPECT_EQ(line->ccFilterActive, 0);
    }
}

TEST(SynthMidi, ReducedGeneralMidiMapsProgramsAndDrumKeys) {
    Options o;
    o.reducedGm = 1;
    Rig rig(o);
    ASSERT_EQ(rig.initResult, 0);
    ZSynthInstrument* line = rig.engine->line(0);
    rig.play(0xC0, 50, 0);
    EXPECT_EQ(line->lookup.instrument, programOf(rig.bank, 48));
    rig.play(0x90, 60, 100);
    EXPECT_EQ(line->voiceCount(), 1);

    rig.play(0xC1, 120, 0);
    EXPECT_EQ(rig.engine->line(1)->lookup.playable, 0);
    rig.play(0x91, 60, 100);
    EXPECT_EQ(rig.engine->line(1)->voiceCount(), 0) << "program 120 is ignored";

    ZSynthInstrument* drums = rig.engine->line(9);
    DlsNoteData data;
    DlsNoteArticulationInfo articulation;
    QSS_FXSYNTH_NOTEINFO info;
    DlsSampleDataLookupControllers controllers;
    ASSERT_EQ(rig.engine->prepareNote(drums->lookup, 35, 100, -1, data, articulation, info, controllers), 0);
    DlsNoteData key36;
    ASSERT_EQ(rig.bank->fillNote(programOf(rig.bank, 0, 1), 36, 100, &key36, 0, nullptr), 0);
    EXPECT_EQ(data.sampleData, key36.sampleData) << "key 35 plays key 36";
    EXPECT_EQ(info.key, 35);

    for (int key : {34, 82}) {
        EXPECT_EQ(rig.engine->prepareNote(drums->lookup, key, 100, -1, data, articulation, info, controllers), -1);
        rig.play(0x99, key, 100);
        EXPECT_EQ(drums->voiceCount(), 0) << key;
        EXPECT_EQ(drums->previousKey, -1) << key;
    }
    rig.play(0x99, 35, 100);
    EXPECT_EQ(drums->voiceCount(), 1);
    EXPECT_EQ(drums->previousKey, 35);
}

TEST(SynthMidi, GeneralMidi2BanksInPlainAndStrictLookup) {
    Rig rig;
    ASSERT_EQ(rig.initResult, 0);
    ZSynthInstrument* line = rig.engine->line(0);
    auto select = [&](int msb, int lsb, int program) {
        rig.play(0xB0, 0, msb);
        rig.play(0xB0, 32, lsb);
        rig.play(0xC0, program, 0);
    };
    select(121, 3, 48);
    EXPECT_EQ(line->lookup.instrument, programOf(rig.bank, 48)) << "plain mode plays bank 0/0";
    rig.engine->setLookupMode(8);
    EXPECT_EQ(line->lookup.instrument, nullptr) << "mode 8 repeats the lookup: silent";
    rig.play(0x90, 60, 100);
    EXPECT_EQ(line->voiceCount(), 0);
    select(121, 0, 48);
    EXPECT_EQ(line->lookup.instrument, programOf(rig.bank, 48));
    select(5, 0, 48);
    EXPECT_EQ(line->lookup.instrument, nullptr) << "another bank in mode 8";
    rig.engine->setLookupMode(0);
    select(120, 0, 48);
    EXPECT_EQ(line->lookup.instrument, programOf(rig.bank, 48));
}

TEST(SynthMidi, Gm2GlobalParametersReachTheBuses) {
    Options o;
    o.effectFlags = 8 | 16;
    Rig rig(o);
    ASSERT_EQ(rig.initResult, 0);
    ASSERT_TRUE(rig.engine->reverbBus());
    ASSERT_TRUE(rig.engine->chorusBus());
    const uint8_t chorusToReverb[] = {0xF0, 0x7F, 0x7F, 0x04, 0x05, 0x01, 0x01, 0x01, 0x01, 0x02, 4, 90, 0xF7};
    rig.engine->handleLongMessage(chorusToReverb, sizeof chorusToReverb);
    EXPECT_EQ(rig.engine->chorusToReverb, 90);
    const uint8_t reverbTime[] = {0xF0, 0x7F, 0x7F, 0x04, 0x05, 0x01, 0x01, 0x01, 0x01, 0x01, 1, 100, 0xF7};
    rig.engine->handleLongMessage(reverbTime, sizeof reverbTime);
    const uint8_t shortOne[] = {0xF0, 0x7F, 0x7F, 0x04, 0x05, 0x01};
    rig.engine->handleLongMessage(shortOne, sizeof shortOne);
    rig.block();
}

TEST(SynthMidi, EffectBitsSwitchTheFiltersAndBuses) {
    struct {
        int bits;
        bool dlsFilter, ccFilter, dryFilter, reverb, chorus;
    } cases[] = {
        {0, false, true, true, false, false},  {1, true, true, false, false, false},
        {3, false, true, false, false, false}, {4, false, false, true, false, false},
        {8, false, true, true, true, false},   {16 | 8, false, true, true, true, true},
    };
    for (const auto& c : cases) {
        Options o;
        o.effectFlags = c.bits;
        Rig rig(o);
        ASSERT_EQ(rig.initResult, 0);
        ZSynthEngine& e = *rig.engine;
        EXPECT_EQ(e.dlsFilterAllowed != 0, c.dlsFilter) << c.bits;
        EXPECT_EQ(e.ccFilterAllowed != 0, c.ccFilter) << c.bits;
        EXPECT_EQ(e.dryFilterOn != 0, c.dryFilter) << c.bits;
        EXPECT_EQ(e.reverbBus() != nullptr, c.reverb) << c.bits;
        EXPECT_EQ(e.chorusBus() != nullptr, c.chorus) << c.bits;
    }
}

TEST(SynthMidi, AnArticulationCutoffDrivesTheLineFilterAndItsPanMovesTheLine) {
    dlswriter::Bank b;
    b.waves.push_back(synthfix::loopedWave(4000));
    dlswriter::Region r = synthfix::loopedRegion(0, 127, 0);
    r.articulation.present = true;
    r.articulation.level2 = true;
    // 8321 absolute pitch cents is about 1000 Hz; a pan of 25 % to the right.
    r.articulation.connections.push_back({0, 0, dls::kDstFilterCutoff, 0, 8321 * 65536});
    r.articulation.connections.push_back({0, 0, dls::kDstPan, 0, 250 * 65536});
    b.instruments.push_back(fixtures::instrument(0, 0, {r}));
    const std::vector<uint8_t> bytes = dlswriter::writeDls(b);
    QssMomDls* bank = createMomDls(bytes.data(), static_cast<int>(bytes.size()), nullptr);
    ASSERT_TRUE(bank);
    {
        Options o;
        o.effectFlags = 1;
        Rig rig(o, bank);
        ASSERT_EQ(rig.initResult, 0);
        ZSynthInstrument* line = rig.engine->line(0);
        rig.play(0x90, 60, 100);
        EXPECT_EQ(line->dlsFilterActive, 1);
        ASSERT_NE(line->lineFilter, nullptr);
        EXPECT_NEAR(line->filterCutoff, 1000, 2);
        EXPECT_EQ(line->panOffset, static_cast<int32_t>((int64_t{25} * 21474836) >> 24));
        rig.block();
        EXPECT_EQ(line->panGainLeft, synthPanTable()[64 + line->panOffset]);
    }
    bank->release();
}

TEST(SynthMidi, AMutedLineRendersSilence) {
    Rig rig;
    ASSERT_EQ(rig.initResult, 0);
    rig.play(0x90, 60, 100);
    rig.engine->muteLine(0, true);
    for (int32_t s : rig.block()) ASSERT_EQ(s, 0);
    rig.engine->muteLine(0, false);
    bool any = false;
    for (int32_t s : rig.block()) any = any || s != 0;
    EXPECT_TRUE(any);
}

TEST(SynthMidi, BrightnessAfterANoteWithoutCutoffKeepsTheLineSounding) {
    auto energy = [](int brightness) {
        Options o;
        o.effectFlags = 1;  // the articulation may drive the line filter
        Rig rig(o);
        EXPECT_EQ(rig.initResult, 0);
        if (brightness >= 0) rig.play(0xB0, 74, 80);  // the line filter exists before the note
        rig.play(0x90, 96, 100);                       // 880 Hz, no cutoff in its articulation
        if (brightness >= 0) rig.play(0xB0, 74, brightness);
        int64_t sum = 0;
        for (int b = 0; b < 10; ++b)
            for (int32_t s : rig.block()) sum += s < 0 ? -int64_t{s} : s;
        return sum;
    };
    const int64_t open = energy(-1);
    EXPECT_GT(open, 0);
    EXPECT_GT(energy(90), open / 4) << "the filter works from its default cutoff, not from 0 Hz";
}
