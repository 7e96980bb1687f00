#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "dsp/NoteRecords.h"
#include "synth/DlsArticulation.h"
#include "synth/DlsCollection.h"
#include "synth/QssMomDls.h"
#include "synth/SampleModelBank.h"
#include "tests/synth/PackageFixture.h"

namespace {

std::string wav16(const std::vector<int16_t>& interleaved, int channels, int rate) {
    auto le = [](uint32_t v, int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += static_cast<char>(v >> (8 * i));
        return s;
    };
    const uint32_t bytes = static_cast<uint32_t>(interleaved.size() * 2);
    std::string w = "RIFF" + le(36 + bytes, 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(channels, 2) + le(rate, 4) +
                    le(rate * channels * 2, 4) + le(channels * 2, 2) + le(16, 2) + "data" + le(bytes, 4);
    w.append(reinterpret_cast<const char*>(interleaved.data()), bytes);
    return w;
}

DlsNoteArticulationInfo unsetArticulation() {
    DlsNoteArticulationInfo a;
    std::fill(&a.gain, &a.releaseHoldTime + 1, kDlsNotGiven);
    return a;
}

SampleRegionDesc regionOf(const char* file, int32_t start = -1) {
    SampleRegionDesc r;
    std::strncpy(r.file, file, sizeof r.file - 1);
    r.start = start;
    return r;
}

}  // namespace

class SampleBank : public PackageFixture {
protected:
    // One instrument over all the regions; the bank is released by the fixture.
    int build(std::vector<std::pair<std::string, std::string>> samples, std::vector<SampleRegionDesc> regions,
              const SampleInstrumentDesc* instrument = nullptr) {
        nodes = files(samples);
        rawSetup(nodes.get());
        descs = std::move(regions);
        inst = instrument ? *instrument : SampleInstrumentDesc{};
        inst.regionCount = static_cast<int32_t>(descs.size());
        model.files = nodes.get();
        model.instrumentCount = 1;
        model.instruments = &inst;
        model.regions = descs.data();
        DlsOpenRecord record;
        record.soundContext = sound;
        bank = createMomDls(nullptr, 0, &record);
        EXPECT_TRUE(bank);
        return bank->buildFromSampleModel(&model);
    }
    void TearDown() override {
        if (bank) bank->release();
        nodes.reset();
        PackageFixture::TearDown();
    }
    DlsCollection* c() const { return bank->getCollection(); }
    DlsRegion& regionAt(int i) const { return c()->instruments[0].regions[i]; }
    const uint8_t* waveBytes(int i) const { return static_cast<const uint8_t*>(c()->cues[i].wave->data); }

    // Raw nodes (names beginning "raw") take the format set here.
    std::function<void(QssMomFileNodeCollection*)> rawSetup = [](QssMomFileNodeCollection*) {};
    std::unique_ptr<QssMomFileNodeCollection> nodes;
    std::vector<SampleRegionDesc> descs;
    SampleInstrumentDesc inst;
    QssMomDlsCustom model;
    QssMomDls* bank = nullptr;
};

TEST_F(SampleBank, RawPcmBecomesTheSynthsFormats) {
    rawSetup = [](QssMomFileNodeCollection* n) {
        const int32_t formats[3][4] = {{8, 8000, 1, 1}, {16, 11025, 1, 0}, {16, 22050, 2, 1}};
        for (int i = 0; i < 3; ++i) {
            n->node(i)->setRawPcm(true);
            std::memcpy(n->node(i)->pcmFormat(), formats[i], sizeof formats[i]);
        }
    };
    ASSERT_EQ(build({{"s8", std::string("\x00\x80\x7F", 3)},
                     {"u16", std::string("\x00\x80\xFF\xFF", 4)},
                     {"st16", std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8)}},
                    {regionOf("s8")}),
              0);
    ASSERT_EQ(c()->cueCount, 3u);
    EXPECT_EQ(std::vector<uint8_t>(waveBytes(0), waveBytes(0) + 3), (std::vector<uint8_t>{0x80, 0x00, 0xFF}));
    EXPECT_EQ(c()->cues[0].wave->format.samplesPerSecond, 8000u);
    EXPECT_EQ(c()->cues[0].wave->format.bitsPerSample, 8);
    EXPECT_EQ(std::vector<uint8_t>(waveBytes(1), waveBytes(1) + 4), (std::vector<uint8_t>{0x00, 0x00, 0xFF, 0x7F}));
    EXPECT_EQ(c()->cues[2].wave->frames, 2);
    EXPECT_EQ(std::vector<uint8_t>(waveBytes(2), waveBytes(2) + 4), (std::vector<uint8_t>{1, 2, 5, 6}));
    EXPECT_EQ(c()->cues[2].wave->data, c()->cues[2].wave->ownedData);
    EXPECT_EQ(c()->cues[0].wave->settings.unityNote, 0);
}

TEST_F(SampleBank, StereoWavKeepsItsLeftChannel) {
    ASSERT_EQ(build({{"loop.wav", wav16({100, -1, 200, -2, 300, -3}, 2, 22050)}}, {regionOf("LOOP.WAV")}), 0);
    const DlsWaveClass* w = c()->cues[0].wave;
    EXPECT_EQ(w->frames, 3);
    EXPECT_EQ(w->format.channels, 1);
    EXPECT_EQ(w->format.samplesPerSecond, 22050u);
    const int16_t* s = static_cast<const int16_t*>(w->data);
    EXPECT_EQ(std::vector<int16_t>(s, s + 3), (std::vector<int16_t>{100, 200, 300}));
    EXPECT_EQ(regionAt(0).wave, w) << "names match in any letter case";
    EXPECT_TRUE(c()->decodedSamples[0]);
}

TEST_F(SampleBank, RegionStartsSplitTheSampleAndLoopsStayInside) {
    std::vector<SampleRegionDesc> r = {regionOf("big.wav", 0), regionOf("big.wav", 1000), regionOf("big.wav", 2500)};
    r[1].loop = 1;
    r[1].loopStart = 3900;
    r[1].loopLength = 500;
    r[2].loop = 1;
    r[2].loopStart = 100;
    r[2].loopLength = 0;
    r[0].pitch = 48;
    ASSERT_EQ(build({{"big.wav", wav16(std::vector<int16_t>(4000, 7), 1, 8000)}}, r), 0);
    EXPECT_EQ(regionAt(0).frameCount, 1000);
    EXPECT_EQ(regionAt(1).frameCount, 1500);
    EXPECT_EQ(regionAt(2).frameCount, 1500);
    EXPECT_EQ(static_cast<const uint8_t*>(regionAt(1).dataStart), waveBytes(0) + 2000);
    EXPECT_EQ(regionAt(1).settings->loopStart, 499u);
    EXPECT_EQ(regionAt(1).settings->loopLength, 500u);
    EXPECT_EQ(regionAt(2).settings->loopLength, 1400u) << "no length loops up to the region's end";
    EXPECT_EQ(regionAt(2).settings->loopStart, 100u);
    EXPECT_EQ(regionAt(0).settings->unityNote, 48);

    DlsNoteData note;
    DlsNoteArticulationInfo a;
    ASSERT_EQ(dlsFillNote(&c()->instruments[0], 60, 100, &note, kDlsFillSynth, &a), 0);
    EXPECT_EQ(note.sampleFrames, 1000);
}

TEST_F(SampleBank, BareNamesFindFolderSamplesOnlyWithoutAFullMatch) {
    const std::string w = wav16({1, 2}, 1, 8000);
    ASSERT_EQ(build({{"kit/Snare.wav", w}, {"snare.wav", w}, {"kit/hat.wav", w}},
                    {regionOf("Snare.wav"), regionOf("hat.wav")}),
              0);
    EXPECT_EQ(regionAt(0).tableIndex, 1u) << "the full name in another case wins over the folder file";
    EXPECT_EQ(regionAt(1).tableIndex, 2u);
    if (bank) bank->release();
    bank = nullptr;
    EXPECT_EQ(build({{"kit/hat.wav", w}}, {regionOf("HAT.wav")}), -999) << "the bare name compares exactly";
    EXPECT_EQ(regionAt(0).wave, nullptr) << "unresolved on failure";
}

TEST_F(SampleBank, ArticulationBecomesConnectionBlocks) {
    SampleInstrumentDesc drum;
    drum.isDrum = 1;
    drum.bank = 0x102;
    drum.patch = 5;
    drum.articulationCount = 1;
    drum.articulation = unsetArticulation();
    drum.articulation.eg1Release = 1000;
    drum.articulation.eg1Sustain = 50;
    std::vector<SampleRegionDesc> r = {regionOf("a.wav")};
    r[0].articulationCount = 1;
    r[0].articulation = unsetArticulation();
    r[0].articulation.gain = 1 << 22;
    r[0].articulation.lfoRate = 4000;
    r[0].articulation.lfoModToPitch = 200000;
    r[0].articulation.lfoDelay = 0;
    ASSERT_EQ(build({{"a.wav", wav16({1, 2}, 1, 8000)}}, r, &drum), 0);
    const DlsInstrument& in = c()->instruments[0];
    EXPECT_EQ(in.bank, 0x80000102u);
    EXPECT_EQ(in.program, 5u);
    ASSERT_EQ(in.articulator->connectionCount, 2u);
    EXPECT_EQ(in.articulator->connections[0].destination, dls::kDstEg1Sustain);
    EXPECT_EQ(in.articulator->connections[0].scale, 50 * 655360);
    EXPECT_EQ(in.articulator->connections[1].destination, dls::kDstEg1Release);
    EXPECT_EQ(in.articulator->connections[1].scale, timeCentsFromSeconds(1.0));

    const DlsArticulator* a = regionAt(0).articulator;
    ASSERT_EQ(a->connectionCount, 3u);
    EXPECT_EQ(a->connections[0].source, dls::kSrcLfo);
    EXPECT_EQ(a->connections[0].control, dls::kCtlCc1);
    EXPECT_EQ(a->connections[0].destination, dls::kDstPitch);
    EXPECT_EQ(a->connections[0].scale, 200 * 65536);
    EXPECT_EQ(a->connections[1].destination, dls::kDstLfoDelay);
    EXPECT_EQ(a->connections[1].scale, dls::kZeroTime);
    EXPECT_EQ(a->connections[2].destination, dls::kDstLfoFrequency);
    EXPECT_EQ(a->connections[2].scale, pitchCentsFromHz(4.0));
    EXPECT_EQ(regionAt(0).gainOverride, 1 << 22);
}

TEST_F(SampleBank, UnreadableSamplesFailTheBuild) {
    EXPECT_EQ(build({{"bad.wav", "not audio at all"}}, {regionOf("bad.wav")}), -999);
    bank->release();
    bank = nullptr;
    EXPECT_EQ(build({{"set.xml", "<x/>"}}, {}), 0) << "no sample files: nothing to build";
    EXPECT_EQ(c()->cueCount, 0u);
}
