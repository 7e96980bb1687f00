#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "dsp/DlsWaveRecords.h"
#include "dsp/FixedMath.h"
#include "fx/FxControlEnvelope.h"
#include "fx/FxRegistry.h"
#include "fx/FxToneGenerator.h"
#include "fx/FxToneSynth.h"

namespace {

constexpr int32_t kOne = QssFxP::kUnity;
constexpr int32_t kOne20 = 1 << 20;

// A wave as a bank hands it to a voice: format block, sample settings, samples, articulation.
struct Wave {
    DlsWaveFormat format{1, 1, 44100, 88200, 2, 16, 0};
    DlsSampleSettings settings;
    std::vector<int16_t> samples;
    DlsNoteData data;
    DlsNoteArticulationInfo articulation;

    // frames samples of value (or of their index when value < 0), looped over [start, start + length)
    // when loopCount is 1.
    Wave(int frames, int value, uint32_t loopCount = 1, uint32_t loopType = 0, uint32_t start = 0,
         uint32_t length = 0xFFFFFFFF) {
        // Exactly as long as the wave, so that a read past its end is a sanitizer report.
        samples.assign(static_cast<size_t>(frames), 0);
        for (int i = 0; i < frames; ++i) samples[i] = static_cast<int16_t>(value < 0 ? i : value);
        settings.unityNote = 60;
        settings.loopCount = loopCount;
        settings.loopType = loopType;
        settings.loopStart = start;
        settings.loopLength = length == 0xFFFFFFFF ? static_cast<uint32_t>(frames) : length;
        articulation.gain = kOne;
        articulation.eg1Attack = 0;
        articulation.eg1Hold = 10000;
        articulation.eg1Decay = 0;
        articulation.eg1Sustain = 100;
        articulation.eg1Release = 5000;
        articulation.peakLevel = 100;
        articulation.releaseRampLevel = 0;
        link();
    }
    void link() {
        data.waveFormat = &format;
        data.sampleInfo = &settings;
        data.sampleData = samples.data();
        data.sampleFrames = static_cast<int32_t>(samples.size());
    }
    QSS_FXSYNTH_NOTEINFO note(int key, int velocity = 127, int previousKey = -1, uint8_t drum = 0) {
        QSS_FXSYNTH_NOTEINFO n;
        n.key = key;
        n.previousKey = previousKey;
        n.velocity = velocity;
        n.noteData = &data;
        n.articulation = &articulation;
        n.drum = drum;
        return n;
    }
};

struct Voice {
    explicit Voice(int frames = 64, int channels = 1) : frames(frames), channels(channels) {
        QssFxPOpenRecord record;
        record.userData = &context;
        const intptr_t made = createFxUnit("tg", &record);
        EXPECT_FALSE(made == 0 || qvIsErrorResult(made));
        unit = static_cast<QssFxPTg*>(reinterpret_cast<QssFxP*>(made));
        const QssBlockFormat f{24, 44100, channels, frames, frames * channels, frames * channels * 4};
        EXPECT_EQ(unit->configure(&f), 0);
    }
    ~Voice() { unit->release(); }
    void on(QSS_FXSYNTH_NOTEINFO n) { EXPECT_EQ(unit->setParameter(QssFxPTg::kParamNoteOn, reinterpret_cast<intptr_t>(&n)), 0); }
    std::vector<int32_t> block(int* result = nullptr, void* context = nullptr) {
        std::vector<int32_t> out(static_cast<size_t>(frames * channels), 0x55);
        const int r = unit->process(out.data(), context);
        if (result) *result = r;
        return out;
    }
    int32_t step() const {
        const SampleCursor& c = unit->playCursor();
        return (c.step << 20) + (c.fractionStep >> 4);
    }
    int context = 0;
    QssFxPTg* unit = nullptr;
    int frames;
    int channels;
};

TEST(ToneGenerator, PitchHelpers) {
    EXPECT_EQ(pitchRatioFromSemitones(0), kOne20);
    EXPECT_EQ(pitchRatioFromSemitones(12 * kOne20), 2 * kOne20);
    EXPECT_EQ(pitchRatioFromSemitones(-12 * kOne20), kOne20 / 2);
    EXPECT_EQ(pitchRatioFromSemitones(kOne20), 1110927);
    EXPECT_EQ(pitchRatioFromSemitones(-11 * kOne20), 1110927 / 2);
    EXPECT_EQ(keyFrequency(60), 1071595);
    EXPECT_EQ(keyFrequency(72), 2 * 1071595);
    EXPECT_EQ(keyFrequency(-1), 0);
    EXPECT_NEAR(keyFrequency(69) / 4096.0, 440.0, 0.05);
    EXPECT_EQ(pitchRatioFromSemitones(INT32_MAX), INT32_MAX);
    EXPECT_EQ(pitchRatioFromSemitones(INT32_MIN), 0);
}

TEST(ToneGenerator, StepFollowsKeyUnityNoteAndRate) {
    struct Case {
        int key;
        int unity;
        uint32_t rate;
        int fineTune;
        int32_t step;
        bool exact;  // else within the Q12 frequency ratio's truncation
    };
    const Case cases[] = {
        {72, 60, 44100, 0, 2 * kOne20, true},  // an octave up steps by 2^21
        {60, 60, 44100, 0, kOne20, true},
        {48, 60, 44100, 0, kOne20 / 2, false},
        {60, 60, 22050, 0, kOne20 / 2, true},  // a wave at half the rate
        {72, 72, 44100, 0, kOne20, true},
        {59, 60, 44100, 100, kOne20, false},  // a sharp sample: a semitone of fine tune
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        Wave w(1000, 1000);
        w.settings.unityNote = static_cast<uint16_t>(c.unity);
        w.settings.fineTune = static_cast<int16_t>(c.fineTune);
        w.format.samplesPerSecond = c.rate;
        Voice v;
        v.on(w.note(c.key));
        EXPECT_NEAR(v.unit->currentPlaybackStep(), c.step, c.step / 2000);
        if (c.exact) EXPECT_EQ(v.unit->currentPlaybackStep(), c.step);
        v.block();
        EXPECT_EQ(v.step(), v.unit->currentPlaybackStep());
    }
}

TEST(ToneGenerator, DrumNotePlaysAtTheRecordedPitchForEveryKey) {
    for (int key : {30, 60, 90}) {
        Wave w(1000, 1000);
        w.format.samplesPerSecond = 22050;
        Voice v;
        v.on(w.note(key, 100, -1, 1));
        EXPECT_EQ(v.unit->currentPlaybackStep(), kOne20 / 2) << key;
    }
}

TEST(ToneGenerator, RetriggerFadesTheOldNoteOverExactlyOneBlock) {
    Wave a(1000, 16384);
    Wave silent(1000, 0);
    Voice v;
    v.on(a.note(60));
    for (int i = 0; i < 4; ++i) v.block();
    const int32_t g0 = v.unit->playCursor().gain;
    ASSERT_GT(g0, kOne / 2);
    v.on(silent.note(64));
    const auto first = v.block();
    const int32_t inc = -(g0 / 64);
    for (int i = 0; i < 64; ++i) ASSERT_EQ(first[i], mulFixed24(g0 + i * inc, 16384 * 512)) << i;
    EXPECT_GT(first[0], first[63]);
    EXPECT_LE(first[63], first[0] / 32);
    for (int32_t s : v.block()) ASSERT_EQ(s, 0);
}

TEST(ToneGenerator, LoopTypesWhileHeldAndAfterRelease) {
    // Loop [100, 300) of a 1000-frame wave at step 1, in 64-frame blocks.
    for (uint32_t type : {0u, 1u}) {
        SCOPED_TRACE(type);
        Wave w(1000, -1, 1, type, 100, 200);
        Voice v;
        v.on(w.note(60));
        int result = 0;
        for (int i = 0; i < 40; ++i) {
            v.block(&result);
            ASSERT_EQ(result, 1);
            ASSERT_LT(v.unit->info(QssFxPTg::kInfoPosition), 300);
        }
        v.unit->setParameter(QssFxPTg::kParamNoteOff, 0);
        int32_t furthest = 0;
        for (int i = 0; i < 20; ++i) {
            v.block(&result);
            furthest = std::max(furthest, static_cast<int32_t>(v.unit->info(QssFxPTg::kInfoPosition)));
        }
        // Loop type 1 plays on past the loop to the wave's end once the key is up.
        if (type == 1)
            EXPECT_GT(furthest, 900);
        else
            EXPECT_LT(furthest, 300);
    }
}

TEST(ToneGenerator, LoopPointsFromTheBankAreBounded) {
    struct Case {
        const char* what;
        uint32_t loopCount, start, length;
        bool loops;  // plays on past the wave's length
    };
    const Case cases[] = {
        {"no loop", 0, 0, 0, false},
        {"a loop of no length plays once", 1, 200, 0, false},
        {"a loop start past the wave plays once", 1, 5000, 100, false},
        {"a loop end past the wave is pulled back", 1, 100, 100000, true},
        {"a loop longer than 2^31 frames", 1, 10, 0xFFFFFFF0u, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Wave w(1000, -1, c.loopCount, 0, c.start, c.length);
        Voice v;
        v.on(w.note(72));  // step 2: 128 frames of wave per block
        int result = 1;
        int blocks = 0;
        for (; blocks < 40 && result == 1; ++blocks) {
            v.block(&result);
            ASSERT_LE(v.unit->info(QssFxPTg::kInfoPosition), 1000);
        }
        if (c.loops) {
            EXPECT_EQ(result, 1);
        } else {
            EXPECT_EQ(result, 2);
            EXPECT_EQ(blocks, 8);  // 1000 frames at 128 a block end in the eighth block
            EXPECT_EQ(v.unit->info(QssFxPTg::kInfoSounding), 0);
        }
    }
}

TEST(ToneGenerator, FreeRunningOneShotStaysSilentAtItsEnd) {
    // Neither key tracking nor the envelope stops this voice: the wave's end must.
    Wave w(300, 1000, 0);
    Voice v;
    v.unit->setParameter(QssFxPTg::kParamKeyTracking, 0);
    v.unit->setParameter(QssFxPTg::kParamUseEnvelope, 0);
    v.unit->setParameter(QssFxPTg::kParamFrequency, 261626);
    v.on(w.note(60));
    int result = 0;
    for (int i = 0; i < 5; ++i) v.block(&result);  // 300 frames at about one a frame
    EXPECT_EQ(result, 2);
    for (int i = 0; i < 4; ++i) {
        for (int32_t s : v.block(&result)) ASSERT_EQ(s, 0);
        EXPECT_EQ(result, 2);
    }
}

TEST(ToneGenerator, VibratoDelayReachesFullDepthAfter100Ms) {
    Wave w(100000, 1000);
    w.articulation.vibratoDelay = 100;
    Voice v(441);
    v.on(w.note(60));
    VoiceRenderContext context;
    context.vibratoOffset = 12 * kOne20;  // an octave of vibrato makes the depth plain to see
    std::vector<int32_t> steps;
    for (int i = 0; i < 12; ++i) {
        v.block(nullptr, &context);
        steps.push_back(v.step());
    }
    EXPECT_EQ(steps[0], kOne20);                                   // 0 frames after the note on
    EXPECT_EQ(steps[5], pitchRatioFromSemitones(6 * kOne20));      // 2205 frames: half the depth
    EXPECT_LT(steps[9], 2 * kOne20);                               // 3969 frames
    EXPECT_EQ(steps[10], 2 * kOne20);                              // 4410 frames: full depth
    EXPECT_EQ(steps[11], 2 * kOne20);
}

TEST(ToneGenerator, ContextsOtherThanTheVoiceContextAreNotReadAsPitch) {
    Wave w(100000, 1000);
    Voice v;
    v.on(w.note(60));
    int32_t processContext[16] = {64, 12 * kOne20, 12 * kOne20, 12 * kOne20, 0};
    v.block(nullptr, processContext);
    EXPECT_EQ(v.step(), kOne20);
    VoiceRenderContext bend;
    bend.bendOffset = 12 * kOne20;
    bend.expression = kOne;
    v.block(nullptr, &bend);
    EXPECT_EQ(v.step(), 2 * kOne20);
}

TEST(ToneGenerator, PortamentoGlidesTowardsTheNewKey) {
    struct Case {
        int portamento;
        int32_t afterOneBlock;
    };
    for (const Case& c : {Case{0, 2 * kOne20}, Case{50, 3 * kOne20 / 2}, Case{100, kOne20}}) {
        SCOPED_TRACE(c.portamento);
        Wave w(100000, 1000);
        Voice v;
        v.unit->setParameter(QssFxPTg::kParamPortamento, c.portamento);
        v.on(w.note(60));
        v.block();
        v.on(w.note(72, 127, 60));
        v.block();
        EXPECT_EQ(v.unit->currentPlaybackStep(), c.afterOneBlock);
    }
}

TEST(ToneGenerator, PhaseOffsetReadsFurtherOnWithoutMovingThePosition) {
    // Without the envelope a voice plays at a quarter of its level: out = sample * 2^9 / 4.
    Wave w(1000, -1);
    Voice v;
    v.unit->setParameter(QssFxPTg::kParamUseEnvelope, 0);
    v.unit->setParameter(QssFxPTg::kParamPhaseOffset, kOne / 2);
    v.on(w.note(60));
    const auto out = v.block();
    EXPECT_EQ(out[0], 500 * 128);
    EXPECT_EQ(out[10], 509 * 128);
    EXPECT_EQ(v.unit->info(QssFxPTg::kInfoPosition), 64);
    // Near the end the offset read wraps round the loop.
    v.unit->setParameter(QssFxPTg::kParamPhaseOffset, kOne * 9 / 10);
    const auto wrapped = v.block();
    EXPECT_EQ(wrapped[30], (63 + 899 + 30) * 128);
    EXPECT_EQ(wrapped[37], 999 * 128);
    EXPECT_EQ(wrapped[45], 7 * 128);
}

TEST(ToneGenerator, EightBitWavesAreUnsignedAroundTheirMiddle) {
    Wave w(1, 0);
    const std::vector<uint8_t> bytes(1000, 192);  // a quarter of full scale above silence
    w.format.bitsPerSample = 8;
    w.data.sampleData = bytes.data();
    w.data.sampleFrames = 1000;
    w.settings.loopLength = 1000;
    Voice v;
    v.unit->setParameter(QssFxPTg::kParamUseEnvelope, 0);
    v.on(w.note(60));
    for (int32_t s : v.block()) ASSERT_EQ(s, mulFixed24(kOne / 4, 64 << 17));
}

TEST(ToneGenerator, StereoDuplicatesTheMonoVoice) {
    Wave w(1000, -1);
    Voice mono(64, 1), stereo(64, 2);
    mono.on(w.note(67));
    stereo.on(w.note(67));
    for (int b = 0; b < 3; ++b) {
        const auto m = mono.block();
        const auto s = stereo.block();
        for (int i = 0; i < 64; ++i) {
            ASSERT_EQ(s[2 * i], m[i]);
            ASSERT_EQ(s[2 * i + 1], m[i]);
        }
    }
}

TEST(ToneGenerator, DroppedBankIsNeverReadAgain) {
    int bankA = 0, bankB = 0;
    auto a = std::make_unique<Wave>(1000, 1000);
    auto b = std::make_unique<Wave>(1000, 2000);
    Voice v;
    auto na = a->note(60);
    na.bank = reinterpret_cast<QssMomDls*>(&bankA);
    v.on(na);
    v.block();
    // A second note starts a cross-fade of the first; then the first wave's bank goes away.
    auto nb = b->note(62);
    nb.bank = reinterpret_cast<QssMomDls*>(&bankB);
    v.on(nb);
    v.unit->setParameter(QssFxPTg::kParamDropBank, reinterpret_cast<intptr_t>(&bankA));
    a.reset();
    int result = 0;
    v.block(&result);
    EXPECT_EQ(result, 1);
    // Now the playing wave's bank.
    v.unit->setParameter(QssFxPTg::kParamDropBank, reinterpret_cast<intptr_t>(&bankB));
    b.reset();
    for (int32_t s : v.block(&result)) ASSERT_EQ(s, 0);
    EXPECT_EQ(result, 2);
    v.unit->setParameter(QssFxPTg::kParamFrequency, 440000);
    v.unit->setParameter(QssFxPTg::kParamKeyTracking, 0);  // recomputing the step reads no settings
}

TEST(ToneGenerator, SwitchingToAShorterWaveKeepsThePositionInside) {
    Wave longWave(1000, -1);
    Wave shortWave(100, 7);
    Voice v;
    v.on(longWave.note(60));
    for (int i = 0; i < 10; ++i) v.block();
    ASSERT_GT(v.unit->info(QssFxPTg::kInfoPosition), 600);
    auto n = shortWave.note(60);
    v.unit->setParameter(QssFxPTg::kParamSwitchWave, reinterpret_cast<intptr_t>(&n));
    int result = 0;
    v.block(&result);
    EXPECT_EQ(result, 1);
    EXPECT_LT(v.unit->info(QssFxPTg::kInfoPosition), 100);
    // The envelope ran on: the next block is the short wave alone at full level.
    const auto next = v.block();
    EXPECT_NEAR(next[10], mulFixed24(v.unit->playCursor().gain, 7 * 512), 8);
}

TEST(ToneGenerator, NoteStatesAndInfo) {
    Wave w(1000, 1000);
    Voice v;
    EXPECT_EQ(v.unit->info(QssFxPTg::kInfoFinished), 1);
    v.on(w.note(65));
    EXPECT_EQ(v.unit->info(QssFxPTg::kInfoHeld), 1);
    EXPECT_EQ(v.unit->info(QssFxPTg::kInfoSounding), 1);
    EXPECT_EQ(v.unit->info(QssFxPTg::kInfoReleased), 0);
    EXPECT_EQ(v.unit->info(QssFxPTg::kInfoFinished), 0);
    EXPECT_EQ(v.unit->info(QssFxPTg::kInfoKey), 65);
    v.on(w.note(67));  // a retrigger before any block has been rendered
    EXPECT_EQ(v.unit->fadingCursor().gainIncrement, -(v.unit->fadingCursor().gain / 64));
    v.block();
    v.unit->setParameter(QssFxPTg::kParamNoteOff, 0);
    EXPECT_EQ(v.unit->info(QssFxPTg::kInfoReleased), 1);
    v.unit->setParameter(QssFxPTg::kParamFastStop, 0);
    EXPECT_EQ(v.unit->info(QssFxPTg::kInfoFinished), 1);
    int result = 0;
    v.block(&result);
    EXPECT_EQ(result, 2);  // the fast stop ends the envelope within that block
    v.unit->setParameter(QssFxPTg::kParamReset, 0);
    EXPECT_EQ(v.unit->info(QssFxPTg::kInfoSounding), 0);
    EXPECT_STREQ(v.unit->getDisplayName(), "Tone: Wavetable");
    EXPECT_EQ(v.unit->info(23), 1);
}

TEST(ToneGenerator, NoWaveGivesSilenceAndResultZero) {
    Voice v;
    int result = -1;
    for (int32_t s : v.block(&result)) ASSERT_EQ(s, 0);
    EXPECT_EQ(result, 0);
    QSS_FXSYNTH_NOTEINFO empty;
    v.on(empty);
    v.block(&result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(v.unit->setParameter(QssFxPTg::kParamNoteOn, 0), QV_ERROR);
}

// A synth engine that plays its own wave for the patch a voice asks for.
struct FakeEngine : IQssToneSynthEngine {
    Wave own{1000, 3000};
    ChannelPatchState asked;
    int prepared = 0;
    bool resolveInstrument(const ChannelPatchState& patch, int, DlsSampleDataLookup& lookup) override {
        asked = patch;
        lookup.patch.assign(patch);
        lookup.instrument = &own;
        return true;
    }
    int prepareNote(DlsSampleDataLookup& lookup, int32_t key, int32_t velocity, int32_t previousKey,
                    DlsNoteData& noteData, DlsNoteArticulationInfo& articulation, QSS_FXSYNTH_NOTEINFO& noteInfo,
                    DlsSampleDataLookupControllers&) override {
        if (lookup.instrument != &own) return -1;
        ++prepared;
        noteData = own.data;
        articulation = own.articulation;
        noteInfo.key = key;
        noteInfo.velocity = velocity;
        noteInfo.previousKey = previousKey;
        noteInfo.noteData = &noteData;
        noteInfo.articulation = &articulation;
        return 0;
    }
};

IQssToneSynthEngine* fakeAccess(ZSynthEngine* engine) {
    return reinterpret_cast<FakeEngine*>(engine);
}

TEST(ToneGenerator, ResolvesItsOwnInstrumentThroughTheEngine) {
    FakeEngine engine;
    engine.own.settings.unityNote = 72;
    Wave lineWave(1000, 1000);
    auto note = lineWave.note(72);
    note.engine = reinterpret_cast<ZSynthEngine*>(&engine);

    setToneSynthEngineAccess(fakeAccess);
    {
        Voice v;  // the engine's note as prepared: unity 60
        v.on(note);
        EXPECT_EQ(v.unit->currentPlaybackStep(), 2 * kOne20);
        EXPECT_EQ(engine.prepared, 0);
    }
    {
        Voice v;
        v.unit->setParameter(QssFxPTg::kParamUseEngineNotes, 0);
        v.unit->setParameter(QssFxPTg::kParamOwnBank, 2);
        v.unit->setParameter(QssFxPTg::kParamOwnProgram, 5);
        v.on(note);
        EXPECT_EQ(engine.prepared, 1);
        EXPECT_EQ(engine.asked.getProgram(), 5);
        EXPECT_EQ(engine.asked.getBankMsb(), 0);
        EXPECT_EQ(engine.asked.getBankLsb(), 2);
        EXPECT_EQ(engine.asked.isDrum(), 0);
        EXPECT_EQ(v.unit->currentPlaybackStep(), kOne20);  // the engine's own wave, unity 72
        const auto out = v.block();
        EXPECT_EQ(out[10], mulFixed24(v.unit->playCursor().gain - 54 * v.unit->playCursor().gainIncrement, 3000 * 512));
    }
    setToneSynthEngineAccess(nullptr);
    {
        Voice v;  // without the synth library the prepared note plays
        v.unit->setParameter(QssFxPTg::kParamUseEngineNotes, 0);
        v.on(note);
        EXPECT_EQ(v.unit->currentPlaybackStep(), 2 * kOne20);
    }
}

}  // namespace
