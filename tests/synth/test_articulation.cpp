#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "dsp/NoteRecords.h"
#include "synth/DlsArticulation.h"
#include "synth/DlsCollection.h"
#include "tests/synth/DlsFixtures.h"

using namespace fixtures;

TEST(DlsConversions, FixedPointRoundTrips) {
    EXPECT_DOUBLE_EQ(log2Fixed(1 << 20), 0.0);
    EXPECT_DOUBLE_EQ(log2Fixed(1 << 21), 1.0);
    EXPECT_DOUBLE_EQ(log2Fixed(1 << 19), -1.0);
    EXPECT_DOUBLE_EQ(log2Fixed(0), -1000000.0);
    EXPECT_DOUBLE_EQ(log2Fixed(-5), -1000000.0);
    EXPECT_NEAR(log2Fixed(3 << 20), 1.58496, 1e-4);

    EXPECT_EQ(msFromTimeCents(0), 1000);
    EXPECT_EQ(msFromTimeCents(1200 * 65536), 2000);
    EXPECT_EQ(msFromTimeCents(dls::kZeroTime), 0);
    EXPECT_EQ(timeCentsFromSeconds(0), dls::kZeroTime);
    EXPECT_EQ(timeCentsFromSeconds(1.0), 0);
    EXPECT_EQ(timeCentsFromSeconds(2.0), 1200 * 65536);

    EXPECT_EQ(gainFromDb(-6.0), 0x800000);
    EXPECT_EQ(gainFromDb(0.0), 0x1000000);
    EXPECT_EQ(gainFromDb(200.0), INT32_MAX) << "no overflow past the 8.24 range";
    EXPECT_EQ(dlsGainFromDb(-6.0), -6 * 655360);

    EXPECT_EQ(milliHzFromPitchCents(6900 * 65536), 440000);
    EXPECT_EQ(milliHzFromPitchCents(pitchCentsFromHz(5.0)), 4999);
    EXPECT_EQ(milliHzFromPitchCents(INT32_MIN), milliHzFromPitchCents((6900 - 20 * 1200) * 65536)) << "clamped";
    EXPECT_EQ(milliCentsFromCents(50 * 65536), 50000);
    EXPECT_EQ(percentFromTenths(1000 * 65536), 100);
    EXPECT_EQ(percentFromTenths(508 * 65536), 50);

    // Times too short for the log table must not overflow.
    EXPECT_EQ(timeCentsFromSeconds(1e-9), INT32_MIN);
}

namespace {

struct Note {
    std::vector<uint8_t> bytes;
    std::unique_ptr<DlsCollection> collection;
    DlsNoteData data;
    DlsNoteArticulationInfo articulation;
    int result = 0;
};

std::unique_ptr<Note> play(const dlswriter::Bank& bank, int key = 60, int velocity = 100, int flags = kDlsFillSynth | kDlsFillEnvelope2) {
    auto n = std::make_unique<Note>();
    n->bytes = dlswriter::writeDls(bank);
    n->collection.reset(loadDlsCollection(nullptr, n->bytes.data(), static_cast<uint32_t>(n->bytes.size())));
    if (!n->collection) return n;
    n->result = dlsFillNote(&n->collection->instruments[0], key, velocity, &n->data, flags, &n->articulation);
    return n;
}

std::vector<int32_t> articulationFields(const DlsNoteArticulationInfo& a) {
    return {a.eg1Delay, a.eg1Attack, a.eg1Hold,    a.eg1Decay,    a.eg1Release,   a.eg1Sustain,       a.eg2Delay,
            a.eg2Attack, a.eg2Hold,  a.eg2Decay,   a.eg2Release,  a.eg2Sustain,   a.vibratoRate,      a.vibratoDelay,
            a.vibratoToPitch, a.vibratoModToPitch, a.lfoRate,     a.lfoDelay,     a.lfoToPitch,       a.lfoModToPitch,
            a.filterCutoff, a.filterQ, a.pan};
}

}  // namespace

TEST(DlsFillNote, WithoutAnyArticulatorEverythingIsNotGiven) {
    auto n = play(oneWaveBank(monoWave16({1, 2, 3})));
    ASSERT_TRUE(n->collection);
    ASSERT_EQ(n->result, 0);
    for (int32_t v : articulationFields(n->articulation)) EXPECT_EQ(v, kDlsNotGiven);
    EXPECT_EQ(n->articulation.gain, 0x1000000) << "the region's own settings, 0 dB";
    EXPECT_EQ(n->data.sampleFrames, 3);
    EXPECT_EQ(n->data.waveBitsPerSample(), 16);
    EXPECT_EQ(n->data.waveSampleRate(), 22050);
}

TEST(DlsFillNote, AnEmptyArticulatorAnswersTheDefaults) {
    dlswriter::Bank b = oneWaveBank(monoWave16({1, 2, 3}));
    b.instruments[0].articulation.present = true;
    auto n = play(b);
    ASSERT_EQ(n->result, 0);
    const DlsNoteArticulationInfo& a = n->articulation;
    for (int32_t t : {a.eg1Delay, a.eg1Attack, a.eg1Hold, a.eg1Decay, a.eg1Release}) EXPECT_EQ(t, 0);
    EXPECT_EQ(a.eg1Sustain, 100);
    EXPECT_EQ(a.eg2Sustain, 100);
    EXPECT_EQ(a.lfoRate, 4999);
    EXPECT_EQ(a.vibratoRate, 4999);
    EXPECT_EQ(a.lfoDelay, 9);
    EXPECT_EQ(a.vibratoDelay, 9);
    EXPECT_EQ(a.filterCutoff, kDlsNotGiven);
    EXPECT_EQ(a.filterQ, 0);
    EXPECT_EQ(a.pan, 0);
    EXPECT_EQ(a.vibratoToPitch, 0);
    EXPECT_EQ(a.lfoModToPitch, 0);
}

TEST(DlsFillNote, BlocksOfTheRegionWinOverTheInstrumentsAndScaleWithKeyAndVelocity) {
    dlswriter::Bank b = oneWaveBank(monoWave16({1, 2, 3}));
    b.instruments[0].articulation = {true, false, {{0, 0, 0x206, 0, 1200 * 65536}}};
    dlswriter::Region r = region(0, 127, 0);
    r.settings.gain = -6 * 655360;
    r.articulation = {true, false,
                      {{0, 0, 0x206, 0, 0},                // attack 1 s
                       {2, 0, 0x206, 0, 1200 * 65536},     // doubled at full velocity
                       {0, 0, 0x207, 0, 0},
                       {3, 0, 0x207, 0, -1200 * 65536},    // halved at key 127
                       {0, 0, 0x20A, 0, 500 * 65536},      // 50 %
                       {9, 0x81, 3, 0, 50 * 65536},        // 50 cents by the wheel
                       {0, 0, 0x500, 0, 6900 * 65536},     // 440 Hz
                       {0, 0, 4, 0, -250 * 65536}}};       // pan -25 %
    b.instruments[0].regions = {r};
    auto loud = play(b, 127, 127);
    ASSERT_EQ(loud->result, 0);
    EXPECT_EQ(loud->articulation.gain, 0x800000);
    EXPECT_EQ(loud->articulation.eg1Attack, 2000);
    EXPECT_EQ(loud->articulation.eg1Decay, 500);
    EXPECT_EQ(loud->articulation.eg1Sustain, 50);
    EXPECT_EQ(loud->articulation.vibratoModToPitch, 50000);
    EXPECT_EQ(loud->articulation.filterCutoff, 440);
    EXPECT_EQ(loud->articulation.pan, -25);
    EXPECT_EQ(loud->articulation.eg1Release, 0) << "from the defaults";
    auto soft = play(b, 0, 0);
    EXPECT_EQ(soft->articulation.eg1Attack, 1000);
    EXPECT_EQ(soft->articulation.eg1Decay, 1000);
}

TEST(DlsFillNote, NoRegionNoInstrumentNoSettings) {
    dlswriter::Bank b = oneWaveBank(monoWave16({1, 2, 3}));
    b.instruments[0].regions = {region(40, 50, 0, false), region(51, 52, 7, false)};
    auto outside = play(b, 60);
    EXPECT_EQ(outside->result, -999);
    DlsNoteArticulationInfo a;
    DlsNoteData d;
    EXPECT_EQ(dlsFillNote(nullptr, 60, 100, &d, kDlsFillSynth, &a), -999);
    auto waveless = play(b, 51);
    ASSERT_EQ(waveless->result, 0);
    EXPECT_EQ(waveless->data.waveFormat, nullptr);
    EXPECT_EQ(waveless->data.sampleData, nullptr);
    EXPECT_EQ(waveless->articulation.gain, kDlsNotGiven) << "no wave, no settings";
}

TEST(DlsFillNote, OnlyTheFlaggedGroupsAreFilled) {
    dlswriter::Bank b = oneWaveBank(monoWave16({1, 2, 3}));
    b.instruments[0].articulation.present = true;
    auto n = play(b, 60, 100, kDlsFillSynth);
    ASSERT_EQ(n->result, 0);
    EXPECT_EQ(n->articulation.eg1Sustain, 100);
    EXPECT_EQ(n->articulation.eg2Sustain, kDlsNotGiven) << "the synth does not ask for the second envelope";
}
