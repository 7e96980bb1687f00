#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "midi/QssMom.h"
#include "sound/G711.h"
#include "synth/DlsCollection.h"
#include "tests/synth/DlsFixtures.h"

using namespace fixtures;

namespace {

struct Loaded {
    std::vector<uint8_t> bytes;
    std::unique_ptr<DlsCollection> collection;
};

Loaded load(const dlswriter::Bank& bank) {
    Loaded l;
    l.bytes = dlswriter::writeDls(bank);
    l.collection.reset(loadDlsCollection(nullptr, l.bytes.data(), static_cast<uint32_t>(l.bytes.size())));
    return l;
}

const uint8_t* bytesBegin(const Loaded& l) {
    return l.bytes.data();
}
const uint8_t* bytesEnd(const Loaded& l) {
    return l.bytes.data() + l.bytes.size();
}

PatchKey key(uint8_t program, uint8_t msb = 0, uint8_t lsb = 0, uint8_t drum = 0) {
    return PatchKey{program, msb, lsb, drum, nullptr};
}

}  // namespace

TEST(DlsWaves, StereoSixteenBitBecomesItsLeftChannel) {
    dlswriter::Wave w = monoWave16({100, -100, 200, -200, 300, -300});  // three stereo frames
    w.channels = 2;
    Loaded l = load(oneWaveBank(w));
    ASSERT_TRUE(l.collection);
    DlsWaveClass* wave = l.collection->cueWave(0);
    ASSERT_TRUE(wave);
    EXPECT_EQ(wave->format.channels, 1);
    EXPECT_EQ(wave->frames, 12 / 4);
    const int16_t* s = static_cast<const int16_t*>(wave->data);
    EXPECT_EQ(s[0], 100);
    EXPECT_EQ(s[1], 200);
    EXPECT_EQ(s[2], 300);
    EXPECT_FALSE(static_cast<const uint8_t*>(wave->data) >= bytesBegin(l) &&
                 static_cast<const uint8_t*>(wave->data) < bytesEnd(l))
        << "the left channel is a copy";
}

TEST(DlsWaves, MonoPcmStaysInTheFileBytes) {
    for (uint16_t bits : {8, 16}) {
        dlswriter::Wave w;
        w.bitsPerSample = bits;
        w.data = {0x80, 0x90, 0xA0, 0xB0, 0xC0, 0xD0};
        Loaded l = load(oneWaveBank(w));
        ASSERT_TRUE(l.collection);
        DlsWaveClass* wave = l.collection->cueWave(0);
        ASSERT_TRUE(wave);
        const uint8_t* d = static_cast<const uint8_t*>(wave->data);
        EXPECT_TRUE(d >= bytesBegin(l) && d + 6 <= bytesEnd(l)) << bits << " bits";
        EXPECT_EQ(wave->frames, 6 / (bits / 8));
        EXPECT_EQ(wave->dataOffset, d - bytesBegin(l));
    }
}

TEST(DlsWaves, SixteenBitDataAtAnOddAddressIsCopiedAligned) {
    const std::vector<uint8_t> bytes = dlswriter::writeDls(oneWaveBank(monoWave16({11, 22, 33})));
    std::vector<uint8_t> shifted(bytes.size() + 1);
    std::memcpy(shifted.data() + 1, bytes.data(), bytes.size());
    std::unique_ptr<DlsCollection> c(loadDlsCollection(nullptr, shifted.data() + 1, static_cast<uint32_t>(bytes.size())));
    ASSERT_TRUE(c);
    DlsWaveClass* wave = c->cueWave(0);
    ASSERT_TRUE(wave);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(wave->data) & 1, 0u);
    EXPECT_EQ(wave->frames, 3);
    EXPECT_EQ(static_cast<const int16_t*>(wave->data)[2], 33);
}

TEST(DlsWaves, ALawBecomesSixteenBitWithEveryByteDecoded) {
    dlswriter::Wave w;
    w.formatTag = 6;
    w.bitsPerSample = 8;
    w.sampleRate = 8000;
    w.data = {0xD5, 0x55, 0x2A, 0xAA, 0x80, 0x00, 0x7F};  // odd size
    Loaded l = load(oneWaveBank(w));
    ASSERT_TRUE(l.collection);
    DlsWaveClass* wave = l.collection->cueWave(0);
    ASSERT_TRUE(wave);
    EXPECT_EQ(wave->format.bitsPerSample, 16);
    EXPECT_EQ(wave->format.blockAlign, 2);
    EXPECT_EQ(wave->format.averageBytesPerSecond, 16000u);
    ASSERT_EQ(wave->frames, 7);
    const int16_t* s = static_cast<const int16_t*>(wave->data);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(s[i], g711AlawToLinear(w.data[i])) << "sample " << i;
}

TEST(DlsWaves, FormatsTheSynthCannotPlayAreLeftOut) {
    struct Case {
        const char* what;
        uint16_t tag, channels, bits;
    } cases[] = {
        {"0 bits", 1, 1, 0}, {"4 bits", 1, 1, 4}, {"0 channels", 1, 0, 16},
        {"24 bits", 1, 1, 24}, {"3 channels", 1, 3, 16}, {"unknown tag", 0x55, 1, 16},
    };
    for (const Case& c : cases) {
        dlswriter::Wave w = monoWave16({1, 2, 3, 4, 5, 6});
        w.formatTag = c.tag;
        w.channels = c.channels;
        w.bitsPerSample = c.bits;
        Loaded l = load(oneWaveBank(w));
        ASSERT_TRUE(l.collection) << c.what;
        EXPECT_EQ(l.collection->cueWave(0), nullptr) << c.what;
        EXPECT_EQ(l.collection->instruments[0].regions[0].wave, nullptr) << c.what;
    }
}

TEST(DlsWaves, TwoCuesAtOneOffsetGetTwoWaves) {
    dlswriter::Bank b = oneWaveBank(monoWave16({1, 2, 3, 4}));
    b.cues = {0, 0};
    b.instruments[0].regions.push_back(region(0, 127, 1));
    Loaded l = load(b);
    ASSERT_TRUE(l.collection);
    ASSERT_EQ(l.collection->cueCount, 2u);
    DlsWaveClass* a = l.collection->cueWave(0);
    DlsWaveClass* c = l.collection->cueWave(1);
    ASSERT_TRUE(a && c);
    EXPECT_NE(a, c);
    EXPECT_NE(&a->settings, &c->settings);
    EXPECT_EQ(a->data, c->data);
    EXPECT_EQ(l.collection->cueWave(2), nullptr);
}

TEST(DlsWaves, LoopsPastTheFramesAreClamped) {
    dlswriter::Wave w = monoWave16(std::vector<int16_t>(100, 7));
    w.settings.looped = true;
    w.settings.loopStart = 90;
    w.settings.loopLength = 50;
    dlswriter::Bank b = oneWaveBank(w);
    dlswriter::Region own = region(0, 127, 0);
    own.settings.looped = true;
    own.settings.loopStart = 500;
    own.settings.loopLength = 10;
    b.instruments[0].regions = {region(0, 63, 0, false), own};
    b.instruments[0].regions[1].keyLow = 64;
    Loaded l = load(b);
    ASSERT_TRUE(l.collection);
    const DlsSampleSettings& waveLoop = l.collection->cueWave(0)->settings;
    EXPECT_EQ(waveLoop.loopStart, 90u);
    EXPECT_EQ(waveLoop.loopLength, 10u);
    const DlsSampleSettings* regionLoop = l.collection->instruments[0].regions[1].settings;
    ASSERT_TRUE(regionLoop);
    EXPECT_EQ(regionLoop->loopStart, 99u);
    EXPECT_EQ(regionLoop->loopLength, 1u);
}

TEST(DlsRegions, OwnSampleSettingsOrTheWaves) {
    dlswriter::Wave w = monoWave16({1, 2, 3, 4}, 48);
    dlswriter::Bank b = oneWaveBank(w);
    dlswriter::Region own = region(64, 127, 0);
    own.settings.unityNote = 72;
    b.instruments[0].regions = {region(0, 63, 0, false), own, region(0, 127, 9)};
    Loaded l = load(b);
    ASSERT_TRUE(l.collection);
    const DlsInstrument& in = l.collection->instruments[0];
    ASSERT_EQ(in.regionCount, 3u);
    EXPECT_EQ(in.regions[0].ownSettings, nullptr);
    ASSERT_TRUE(in.regions[0].settings);
    EXPECT_EQ(in.regions[0].settings->unityNote, 48) << "a region without wsmp uses its wave's";
    ASSERT_TRUE(in.regions[1].settings);
    EXPECT_EQ(in.regions[1].settings->unityNote, 72) << "a region with wsmp ignores its wave's";
    EXPECT_EQ(in.regions[2].wave, nullptr) << "a table index past the cues";
    EXPECT_EQ(in.regions[2].settings, in.regions[2].ownSettings);
}

TEST(DlsRegions, FindRegionsMatchesKeyAndVelocityInFileOrder) {
    dlswriter::Bank b = oneWaveBank(monoWave16({1, 2}));
    dlswriter::Region soft = region(0, 127, 0), loud = region(0, 127, 0), high = region(60, 127, 0);
    soft.velocityHigh = 63;
    loud.velocityLow = 64;
    b.instruments[0].regions = {soft, loud, high};
    Loaded l = load(b);
    ASSERT_TRUE(l.collection);
    DlsInstrument& in = l.collection->instruments[0];
    DlsRegion* out[3] = {};
    EXPECT_EQ(in.findRegions(70, 100, 3, out), 2);
    EXPECT_EQ(out[0], &in.regions[1]);
    EXPECT_EQ(out[1], &in.regions[2]);
    EXPECT_EQ(in.findRegions(70, 10, 1, out), 1);
    EXPECT_EQ(out[0], &in.regions[0]);
    EXPECT_EQ(in.findRegions(200, 10, 3, out), 0);
}

TEST(DlsLookup, BankProgramAndFallback) {
    dlswriter::Bank b;
    b.waves.push_back(monoWave16({1, 2}));
    b.instruments = {instrument(0, 0, {region(0, 127, 0)}), instrument(0, 5, {region(0, 127, 0)}),
                     instrument(0x80000000u, 0, {region(0, 127, 0)}), instrument(3, 5, {region(0, 127, 0)}),
                     instrument(0x100, 7, {region(0, 127, 0)})};
    Loaded l = load(b);
    ASSERT_TRUE(l.collection);
    DlsInstrument* in = l.collection->instruments;
    struct Case {
        const char* what;
        PatchKey k;
        int fallback;
        DlsInstrument* expected;
    } cases[] = {
        {"program 80 absent falls back to program 0", key(80), 1, &in[0]},
        {"without fallback nothing", key(80), 0, nullptr},
        {"exact", key(5), 0, &in[1]},
        {"bank LSB 3", key(5, 0, 3), 0, &in[3]},
        {"absent bank falls back to the same program in bank 0", key(5, 0, 9), 1, &in[1]},
        {"drum kit", key(0, 0, 0, 1), 0, &in[2]},
        {"drum fallback stays with drums", key(40, 0, 0, 1), 1, &in[2]},
        // The stored MSB sits in bits 8-14 while the key is compared as MSB x 128 + LSB: kept as written.
        {"stored MSB 1 is not found by MSB 1", key(7, 1, 0), 0, nullptr},
        {"stored MSB 1 answers MSB 2, LSB 0", key(7, 2, 0), 0, &in[4]},
    };
    for (const Case& c : cases) EXPECT_EQ(l.collection->findInstrument(&c.k, c.fallback), c.expected) << c.what;
}

TEST(DlsArticulationChunks, LevelTwoListsAreReadAndCountedAsRead) {
    dlswriter::Bank b = oneWaveBank(monoWave16({1, 2}));
    b.instruments[0].articulation.present = true;
    b.instruments[0].articulation.connections = {{0, 0, 0x206, 0, 1234}, {0, 0, 0x207, 0, 5678}};
    b.instruments[0].regions[0].articulation = {true, true, {{0, 0, 0x209, 0, 42}}};
    Loaded l = load(b);
    ASSERT_TRUE(l.collection);
    EXPECT_EQ(l.collection->articulationLevel, 2);
    EXPECT_EQ(l.collection->describe(1), 2);
    const DlsInstrument& in = l.collection->instruments[0];
    ASSERT_TRUE(in.articulator);
    EXPECT_EQ(in.articulator->connectionCount, 2u);
    ASSERT_TRUE(in.regions[0].articulator);
    ASSERT_EQ(in.regions[0].articulator->connectionCount, 1u);
    EXPECT_EQ(in.regions[0].articulator->connections[0].scale, 42);

    dlswriter::Bank one = oneWaveBank(monoWave16({1, 2}));
    one.instruments[0].articulation = {true, false, {{0, 0, 0x206, 0, 1}}};
    Loaded l1 = load(one);
    ASSERT_TRUE(l1.collection);
    EXPECT_EQ(l1.collection->articulationLevel, 1);
}

TEST(DlsCounts, CountsBeyondTheBytesAreBoundedByWhatIsThere) {
    dlswriter::Bank b = oneWaveBank(monoWave16({1, 2}));
    b.instruments[0].articulation = {true, false, {{0, 0, 0x206, 0, 1}}};
    std::vector<uint8_t> bytes = dlswriter::writeDls(b);
    auto find = [&](const char* id) {
        for (size_t i = 0; i + 4 <= bytes.size(); ++i)
            if (std::memcmp(&bytes[i], id, 4) == 0) return i;
        return bytes.size();
    };
    auto put = [&](size_t at, uint32_t v) { std::memcpy(&bytes[at], &v, 4); };
    put(find("colh") + 8, 0x7FFFFFFF);       // instruments
    put(find("ptbl") + 12, 0x40000000);      // cues
    put(find("art1") + 12, 0x10000000);      // connections
    put(find("wsmp") + 24, 0xFFFFFFFF);      // loops
    std::unique_ptr<DlsCollection> c(loadDlsCollection(nullptr, bytes.data(), static_cast<uint32_t>(bytes.size())));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->instrumentCount, 1u);
    EXPECT_EQ(c->cueCount, 1u);
    ASSERT_TRUE(c->instruments[0].articulator);
    EXPECT_EQ(c->instruments[0].articulator->connectionCount, 1u);
    EXPECT_TRUE(c->cueWave(0));
}

TEST(DlsCounts, FewerInstrumentsThanTheHeaderSaysLeaveNoEmptyEntries) {
    dlswriter::Bank b = oneWaveBank(monoWave16({1, 2}));
    b.instruments.push_back(instrument(0, 1, {region(0, 127, 0)}));
    std::vector<uint8_t> bytes = dlswriter::writeDls(b);
    for (size_t i = 0; i + 4 <= bytes.size(); ++i)
        if (std::memcmp(&bytes[i], "colh", 4) == 0) bytes[i + 8] = 5;
    std::unique_ptr<DlsCollection> c(loadDlsCollection(nullptr, bytes.data(), static_cast<uint32_t>(bytes.size())));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->instrumentCount, 2u);
    PatchKey k = key(1);
    EXPECT_EQ(c->findInstrument(&k, 0), &c->instruments[1]);
}

TEST(DlsTruncated, EveryCutOfABankLoadsOrFailsCleanly) {
    dlswriter::Bank b;
    dlswriter::Wave stereo = monoWave16({1, 2, 3, 4, 5, 6, 7, 8});
    stereo.channels = 2;
    dlswriter::Wave alaw;
    alaw.formatTag = 6;
    alaw.bitsPerSample = 8;
    alaw.data = {1, 2, 3, 4, 5};
    b.waves = {monoWave16({1, 2, 3}), stereo, alaw};
    dlswriter::Region r = region(0, 127, 1);
    r.articulation = {true, true, {{0, 0, 0x206, 0, 1}}};
    b.instruments = {instrument(0, 0, {region(0, 63, 0, false), r}), instrument(0x80000000u, 0, {region(0, 127, 2)})};
    const std::vector<uint8_t> full = dlswriter::writeDls(b);
    size_t loaded = 0;
    for (size_t n = 0; n <= full.size(); ++n) {
        // A copy of exactly n bytes, so the sanitizer sees any read past the cut.
        std::vector<uint8_t> cut(full.begin(), full.begin() + static_cast<long>(n));
        // The top chunk claims just what is left, so the cut falls inside the chunks below it.
        if (n >= 8) {
            const uint32_t size = static_cast<uint32_t>(n - 8);
            std::memcpy(&cut[4], &size, 4);
        }
        std::unique_ptr<DlsCollection> c(loadDlsCollection(nullptr, cut.data(), static_cast<uint32_t>(cut.size())));
        if (!c) continue;
        ++loaded;
        for (uint32_t i = 0; i < c->instrumentCount; ++i)
            for (uint32_t g = 0; g < c->instruments[i].regionCount; ++g) {
                const DlsRegion& region = c->instruments[i].regions[g];
                if (region.wave && region.wave->frames > 0) {
                    const uint8_t* d = static_cast<const uint8_t*>(region.wave->data);
                    volatile uint8_t last = d[region.wave->frames * (region.wave->format.bitsPerSample / 8) - 1];
                    (void)last;
                }
            }
    }
    EXPECT_GT(loaded, full.size() / 2) << "cuts inside the chunks keep what was read before them";
}

TEST(DlsCollectionOps, GainOffsetAndDescription) {
    dlswriter::Bank b = oneWaveBank(monoWave16({1, 2}));
    dlswriter::Region own = region(64, 127, 0);
    own.settings.gain = 1000;
    b.instruments[0].regions = {region(0, 63, 0, false), own};
    b.instruments.push_back(instrument(0x80000000u, 0, {region(35, 81, 0)}));
    Loaded l = load(b);
    ASSERT_TRUE(l.collection);
    EXPECT_EQ(l.collection->addGainOffset(-6), 2);
    EXPECT_EQ(l.collection->instruments[0].regions[1].ownSettings->gain, 1000 - 6 * 655360);
    EXPECT_EQ(l.collection->cueWave(0)->settings.gain, 0) << "a region on its wave's settings keeps its gain";

    auto* d = reinterpret_cast<DlsBankDescription*>(l.collection->describe(0));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->instrumentCount, 2);
    EXPECT_EQ(d->regionCount, 3);
    EXPECT_EQ(d->instruments[1].isDrum, 1);
    EXPECT_EQ(d->instruments[1].firstRegion, 2);
    EXPECT_EQ(d->regions[2].keyMin, 35);
    EXPECT_EQ(d->regions[2].keyMax, 81);
    freeDlsDescription(d);
    EXPECT_EQ(l.collection->describe(7), 0);
}

TEST(DlsLoad, RefusesWhatIsNotAChunkFile) {
    const uint8_t junk[] = "RIFF\xff\xff\xff\x7f" "DLS ";
    EXPECT_EQ(loadDlsCollection(nullptr, junk, sizeof junk - 1), nullptr);
    EXPECT_EQ(loadDlsCollection(nullptr, junk, 3), nullptr);
    EXPECT_EQ(loadDlsCollection(nullptr, nullptr, 100), nullptr);
}
