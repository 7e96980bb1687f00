#include "fx/FxToneGenerator.h"

#include <atomic>
#include <climits>
#include <cstring>

#include "dsp/DlsWaveRecords.h"
#include "dsp/FixedMath.h"
#include "dsp/MixerMath.h"
#include "fx/FxAmplifier.h"
#include "fx/FxControlEnvelope.h"
#include "fx/FxRegistry.h"
#include "fx/FxToneSynth.h"

namespace {

constexpr int32_t kOne = QssFxP::kUnity;
constexpr int32_t kOne20 = 1 << 20;
constexpr int32_t kMiddleC = 1071595;  // 261.62 Hz x 4096

// 2^(k/12) in Q20, k = 0 .. 12.
constexpr int32_t kSemitoneRatio[13] = {1048576, 1110927, 1176986, 1246974, 1321122, 1399681, 1482910,
                                        1571088, 1664510, 1763487, 1868350, 1979447, 2097152};

const QssFxParamInfo kToneParams[] = {
    {QssFxPTg::kParamFrequency, QssFxPTg::kParamFrequencyMod, "Frequency", 1, 0, 5 * kOne, kOne * 2 / 5},
    {QssFxPTg::kParamPortamento, QssFxPTg::kParamPortamentoMod, "Portamento", 1, 0, 100 * kOne, 50 * kOne},
};
const QssFxParamInfoList kToneParamList = {2, static_cast<int32_t>(sizeof(QssFxParamInfo)), kToneParams};

std::atomic<QssToneSynthEngineAccess> gEngineAccess{nullptr};

inline int32_t mul20(int64_t a, int64_t b) {
    return saturate32(static_cast<int64_t>((static_cast<__int128>(a) * b) >> 20));
}

// The articulation's value, or the tone generator's default where the bank gives none.
inline int32_t given(const DlsNoteArticulationInfo* a, int32_t DlsNoteArticulationInfo::*field, int32_t fallback) {
    if (!a) return fallback;
    const int32_t v = a->*field;
    return v == kDlsNotGiven ? fallback : v;
}

}  // namespace

void setToneSynthEngineAccess(QssToneSynthEngineAccess access) {
    gEngineAccess.store(access);
}

IQssToneSynthEngine* toneSynthEngine(ZSynthEngine* engine) {
    QssToneSynthEngineAccess access = gEngineAccess.load();
    return engine && access ? access(engine) : nullptr;
}

int32_t pitchRatioFromSemitones(int32_t x) {
    const int32_t i = x >> 20;
    const int32_t f = x & 0xFFFFF;
    const int32_t octave = i >= 0 ? i / 12 : -((11 - i) / 12);
    const int32_t n = i - 12 * octave;
    const int32_t r = kSemitoneRatio[n] + fixedMul20(kSemitoneRatio[n + 1] - kSemitoneRatio[n], f);
    if (octave >= 0) return octave > 11 ? INT32_MAX : saturate32(static_cast<int64_t>(r) << octave);
    return -octave > 30 ? 0 : r >> -octave;
}

int32_t keyFrequency(int32_t k) {
    if (k < 0) return 0;
    const int64_t semis = k - 60 > 2047 ? 2047 : k - 60;
    return mul20(kMiddleC, pitchRatioFromSemitones(static_cast<int32_t>(semis * kOne20)));
}

QssFxPTg::QssFxPTg() {
    // Asked of this class itself: derived generators keep it even where their own answer is 0.
    selfResolve = QssFxPTg::info(23) ? 1 : 0;
}

QssFxPTg::~QssFxPTg() {
    if (envelope) envelope->release();
    envelope = nullptr;
}

bool QssFxPTg::init(const QssFxPOpenRecord* record) {
    if (!QssFxP::init(record)) return false;
    context = user;
    cursor = SampleCursor{};
    fadeCursor = SampleCursor{};
    sounding = 0;
    fadePending = 0;
    addMode = 0;
    if (envelope) envelope->release();
    envelope = nullptr;
    QssFxPOpenRecord open;
    open.userData = context;
    const intptr_t made = createFxUnit("quorvane/wembric/p/c/envelope/class", &open);
    if (!made || qvIsErrorResult(made)) return false;
    envelope = static_cast<QssFxPCEnvelope*>(reinterpret_cast<QssFxP*>(made));
    envelope->setCurved();
    controllerMode = 0;
    keyTracking = 1;
    useEnvelope = 1;
    useEngineNotes = 1;
    ownBank = ownProgram = 0;
    modPending = 0;
    levelMod = portamentoMod = frequencyMod = kOne;
    note = DlsNoteData();
    data = bank = oldData = oldBank = nullptr;
    length = loopEnd = 0;
    frequency = startFrequency = 0;
    currentStep = targetStep = 0;
    portamento = portamentoNow = kOne20;
    level = levelNow = previousLevel = kOne;
    phaseOffset = octave = semitone = detune = 0;
    key = velocity = velocityGain = 0;
    newNote = 0;
    lastExpression = kOne;
    vibratoDelayFrames = lfoDelayFrames = 0;
    noteGain = kOne;
    framesSinceNoteOn = 0;
    held = 0;
    finished = 1;
    drum = 0;
    return true;
}

int QssFxPTg::configure(const QssBlockFormat* f) {
    if (!f) return QV_ERROR;
    own = *f;
    format = *f;
    outputRate = own.sampleRate;
    framesPerCall = controllerMode ? 1 : own.frames;
    if (envelope) envelope->configure(f);
    cursor.current = cursor.previous = cursor.fraction = 0;
    return 0;
}

int32_t QssFxPTg::stepFor(int32_t hz4096, int32_t unity, uint32_t rateRatio) const {
    const int64_t ratio = static_cast<int64_t>(hz4096) * 4096 / unity;
    return mul20(ratio << 8, rateRatio);
}

void QssFxPTg::computeStep() {
    if (!note.waveFormat || !note.sampleInfo || outputRate <= 0) return;
    const DlsSampleSettings* info = note.sampleInfo;
    // A bank is outside data: its unity note is taken as the MIDI key it should be.
    const int32_t unityNote = info->unityNote > 127 ? 127 : static_cast<int32_t>(info->unityNote);
    int32_t unity = mul20(kMiddleC, pitchRatioFromSemitones((unityNote - 60) * kOne20));
    const uint32_t rate = static_cast<uint32_t>(note.waveSampleRate());
    const uint32_t rateRatio = static_cast<uint32_t>(static_cast<uint64_t>(rate) * 1024 / static_cast<uint32_t>(outputRate))
                               << 10;
    if (drum) {
        targetStep = currentStep = static_cast<int32_t>(rateRatio);
        return;
    }
    if (info->fineTune != 0)
        unity = mul20(unity, pitchRatioFromSemitones(static_cast<int32_t>(static_cast<int64_t>(info->fineTune) * -kOne20 / 100)));
    if (unity <= 0) return;
    if (!controllerMode) {
        targetStep = stepFor(frequency, unity, rateRatio);
        currentStep = startFrequency != 0 && portamentoNow != kOne20 ? stepFor(startFrequency, unity, rateRatio)
                                                                      : targetStep;
        startFrequency = frequency;
    } else {
        // One value per block: the cycle moves on by a whole block's worth each time.
        const int64_t ratio = static_cast<int64_t>(frequency) * own.frames * 4096 / unity;
        targetStep = currentStep = mul20(ratio << 8, rateRatio);
    }
}

void QssFxPTg::beginFade() {
    fadePending = 1;
    oldData = data;
    oldBank = bank;
    fadeCursor = cursor;
    oldIs16Bit = note.waveBitsPerSample() == 16 ? 1 : 0;
    const int32_t frames = fadeCursor.frames > 0 ? fadeCursor.frames : (framesPerCall > 0 ? framesPerCall : 1);
    fadeCursor.gainIncrement = -(fadeCursor.gain / frames);
}

void QssFxPTg::takeWave(const QSS_FXSYNTH_NOTEINFO* r) {
    note = r->noteData ? *r->noteData : DlsNoteData();
    data = note.sampleData;
    bank = r->bank;
    length = note.sampleData && note.sampleFrames > 0 ? note.sampleFrames : 0;
    const DlsSampleSettings* info = note.sampleInfo;
    // The loop comes from the bank's file: keep it inside the wave, and treat one of no length
    // as no loop, so that neither a read past the wave nor an endless wrap can follow.
    int64_t start = 0;
    int64_t end = 0;
    if (info && info->loopCount >= 1 && length > 0) {
        start = info->loopStart;
        end = start + info->loopLength;
        if (end > length) end = length;
    }
    if (end > start) {
        cursor.loopLength = static_cast<int32_t>(end - start);
        loopEnd = static_cast<int32_t>(end);
        cursor.mayStop = info->loopType == 1 ? 1 : 0;
        cursor.hasLoop = 1;
    } else {
        cursor.loopLength = length;
        loopEnd = length;
        cursor.mayStop = 1;
        cursor.hasLoop = 0;
    }
    cursor.endIndex = loopEnd;
    computeStep();
}

void QssFxPTg::noteOn(const QSS_FXSYNTH_NOTEINFO* record) {
    const QSS_FXSYNTH_NOTEINFO* r = record;
    if (!useEngineNotes && selfResolve && r->engine) {
        if (IQssToneSynthEngine* engine = toneSynthEngine(r->engine)) {
            ownNoteInfo = *r;
            ChannelPatchState patch;
            patch.build(static_cast<uint8_t>(ownProgram), 0, static_cast<uint8_t>(ownBank), 0);
            if (engine->resolveInstrument(patch, 0, ownLookup) &&
                engine->prepareNote(ownLookup, r->key, r->velocity, r->previousKey, ownNoteData, ownArticulation,
                                    ownNoteInfo, ownControllers) == 0)
                r = &ownNoteInfo;
        }
    }
    const int32_t previousKey = r->previousKey < 0 ? r->key : r->previousKey;
    if (data && sounding && useEnvelope && !fadePending) beginFade();

    key = r->key;
    velocity = r->velocity;
    velocityGain = volumeGainTable()[velocity < 0 ? 0 : (velocity > 127 ? 127 : velocity)];
    held = 1;
    finished = 0;
    newNote = 1;
    sounding = 1;
    framesSinceNoteOn = 0;
    if (useEnvelope) cursor.current = cursor.previous = cursor.fraction = 0;
    drum = r->drum ? 1 : 0;

    if (keyTracking) {
        const int64_t t = static_cast<int64_t>(octave) * 12 + semitone + (drum ? 0 : r->transpose);
        const int32_t detuneFactor = saturate32(static_cast<int64_t>(detune) * 244 / 100 + 4096);
        frequency = fixMul12(keyFrequency(saturate32(key + t)), detuneFactor);
        startFrequency = fixMul12(keyFrequency(saturate32(previousKey + t)), detuneFactor);
    }
    takeWave(r);

    const DlsNoteArticulationInfo* a = r->articulation;
    noteGain = given(a, &DlsNoteArticulationInfo::gain, kOne);
    velocityGain = mulFixed24(noteGain, velocityGain);
    if (envelope) {
        envelope->setParameter(QssFxPCEnvelope::kParamDelay, given(a, &DlsNoteArticulationInfo::eg1Delay, 0));
        envelope->setParameter(QssFxPCEnvelope::kParamAttack, given(a, &DlsNoteArticulationInfo::eg1Attack, 10));
        envelope->setParameter(QssFxPCEnvelope::kParamHold, given(a, &DlsNoteArticulationInfo::eg1Hold, 10));
        envelope->setParameter(QssFxPCEnvelope::kParamDecay, given(a, &DlsNoteArticulationInfo::eg1Decay, 50));
        envelope->setParameter(QssFxPCEnvelope::kParamReleaseRampTime,
                               given(a, &DlsNoteArticulationInfo::releaseRampTime, 0));
        envelope->setParameter(QssFxPCEnvelope::kParamReleaseHoldTime,
                               given(a, &DlsNoteArticulationInfo::releaseHoldTime, 0));
        envelope->setParameter(QssFxPCEnvelope::kParamReleaseTime, given(a, &DlsNoteArticulationInfo::eg1Release, 500));
        envelope->setParameter(QssFxPCEnvelope::kParamPeakLevel, given(a, &DlsNoteArticulationInfo::peakLevel, 100));
        envelope->setParameter(QssFxPCEnvelope::kParamSustainLevel, given(a, &DlsNoteArticulationInfo::eg1Sustain, 70));
        envelope->setParameter(QssFxPCEnvelope::kParamReleaseRampLevel,
                               given(a, &DlsNoteArticulationInfo::releaseRampLevel, 70));
        envelope->setParameter(QssFxPCEnvelope::kParamStart, 0);
    }
    const int64_t vibratoDelay = a ? a->vibratoDelay : 0;
    const int64_t lfoDelay = a ? a->lfoDelay : 0;
    vibratoDelayFrames = saturate32(vibratoDelay * outputRate / 1000);
    lfoDelayFrames = saturate32(lfoDelay * outputRate / 1000);
}

void QssFxPTg::noteOff() {
    if (!held) return;
    if (envelope) envelope->setParameter(QssFxPCEnvelope::kParamRelease, 0);
    held = 0;
}

void QssFxPTg::reset() {
    noteOff();
    if (envelope) envelope->setParameter(QssFxPCEnvelope::kParamReset, 0);
    finished = 1;
    sounding = 0;
    newNote = 0;
    cursor.current = cursor.previous = cursor.fraction = cursor.stopAtEnd = 0;
    cursor.gain = kOne;
    cursor.gainIncrement = 0;
    fadePending = 0;
}

void QssFxPTg::fastStop() {
    noteOff();
    if (envelope) envelope->setParameter(QssFxPCEnvelope::kParamFastStop, 0);
    finished = 1;
}

void QssFxPTg::switchWave(const QSS_FXSYNTH_NOTEINFO* r) {
    if (outputRate <= 0) return;
    if (data && sounding && !fadePending) beginFade();
    drum = r->drum ? 1 : 0;
    takeWave(r);
}

void QssFxPTg::clearOutput(int32_t* block) const {
    if (controllerMode) {
        block[0] = 0;
        return;
    }
    if (own.samples > 0) std::memset(block, 0, static_cast<size_t>(own.samples) * sizeof(int32_t));
}

bool QssFxPTg::placeCursor(SampleCursor& c, int32_t end) const {
    // The readers start from the two points under the cursor: both must lie inside the wave.
    if (end <= 0 || end > length) return false;
    if (c.current >= 0 && c.current < end && c.previous >= 0 && c.previous < end) return true;
    if (!c.hasLoop || c.loopLength <= 0 || c.loopLength > end || c.current < 0) return false;
    const int32_t start = end - c.loopLength;
    c.current = c.current < start ? start : start + (c.current - start) % c.loopLength;
    c.previous = c.current > 0 ? c.current - 1 : 0;
    return true;
}

int QssFxPTg::render(int32_t* block, const VoiceRenderContext& vc, bool& wrote) {
    wrote = false;
    const int32_t n = framesPerCall;
    if (!controllerMode && !addMode) clearOutput(block);
    if (length < 1 || n <= 0) {
        if (!addMode) clearOutput(block);
        return 0;
    }

    int32_t factor = kOne20;
    if (modPending) {
        portamentoNow = fixedMul20(portamento, portamentoMod >> 4);
        levelNow = mulFixed24(levelMod, level);
        factor = frequencyMod >> 4;
        modPending = 0;
        levelMod = portamentoMod = frequencyMod = kOne;
    } else {
        portamentoNow = portamento;
        levelNow = level;
    }
    if (portamentoNow < 0) portamentoNow = 0;
    if (portamentoNow > kOne20) portamentoNow = kOne20;

    bool envelopeDone = false;
    if (useEnvelope && !controllerMode) {
        if (!sounding) {
            if (!addMode) clearOutput(block);
            return 2;
        }
        int32_t e0 = 0;
        if (envelope) envelope->process(&e0, nullptr);
        const int32_t e1 = envelope ? static_cast<int32_t>(envelope->info(QssFxPCEnvelope::kInfoEndValue)) : 0;
        envelopeDone = envelope && envelope->info(QssFxPCEnvelope::kInfoFinished) == 1;
        cursor.stopAtEnd = envelopeDone ? 1 : 0;
        const int32_t g0 = mulFixed24(mulFixed24(e0, newNote ? vc.expression : lastExpression), previousLevel);
        const int32_t g1 = mulFixed24(mulFixed24(e1, vc.expression), levelNow);
        cursor.gain = mulFixed24(velocityGain, g0);
        cursor.gainIncrement = mulFixed24(velocityGain, saturate32((static_cast<int64_t>(g1) - g0) / n));
    } else {
        if (keyTracking && !controllerMode && !sounding) {
            if (!addMode) clearOutput(block);
            return 2;
        }
        int32_t gain = previousLevel;
        int32_t increment = saturate32((static_cast<int64_t>(levelNow) - previousLevel) / n);
        if (!controllerMode) {
            gain >>= 2;
            increment >>= 2;
        }
        cursor.gain = gain;
        cursor.gainIncrement = increment;
    }

    int32_t step = currentStep;
    if (!controllerMode) {
        int64_t v = vc.vibratoOffset;
        if (vibratoDelayFrames > 0 && framesSinceNoteOn < vibratoDelayFrames)
            v = v * framesSinceNoteOn / vibratoDelayFrames;
        int64_t l = vc.lfoOffset;
        if (lfoDelayFrames > 0 && framesSinceNoteOn < lfoDelayFrames) l = l * framesSinceNoteOn / lfoDelayFrames;
        step = mul20(currentStep, pitchRatioFromSemitones(saturate32(v + l + vc.bendOffset)));
    }
    step = mul20(step, factor);
    cursor.step = step >> 20;
    cursor.fractionStep = (step & 0xFFFFF) << 4;
    cursor.frames = n;
    wrote = true;

    const int32_t end = !cursor.mayStop || held ? loopEnd : length;
    cursor.endIndex = end;
    int result = 1;
    if (data) {
        if (!placeCursor(cursor, end)) {
            result = 2;
        } else {
            // The phase offset reads the wave from a point further on; the cursor itself stays put.
            const int32_t shift = end > 0 ? static_cast<int32_t>(
                                                ((static_cast<int64_t>(phaseOffset >> 12) * end) >> 12) % end)
                                          : 0;
            const int32_t forward = shift < 0 ? shift + end : shift;
            if (forward) {
                cursor.current = (cursor.current + forward) % end;
                cursor.previous = (cursor.previous + forward) % end;
            }
            result = note.waveBitsPerSample() == 16
                         ? readWave16(block, static_cast<const int16_t*>(data), &cursor)
                         : readWave8(block, static_cast<const uint8_t*>(data), &cursor);
            if (forward && result == 1) {
                cursor.current = (cursor.current - forward + end) % end;
                cursor.previous = (cursor.previous - forward + end) % end;
            }
        }
    }
    if (oldData && fadePending) {
        fadeCursor.frames = n;
        const int32_t oldEnd = fadeCursor.endIndex;
        if (fadeCursor.current >= 0 && fadeCursor.current < oldEnd && fadeCursor.previous >= 0 &&
            fadeCursor.previous < oldEnd) {
            if (oldIs16Bit)
                readWave16(block, static_cast<const int16_t*>(oldData), &fadeCursor);
            else
                readWave8(block, static_cast<const uint8_t*>(oldData), &fadeCursor);
        }
        fadePending = 0;
    }

    currentStep = saturate32(currentStep + static_cast<int64_t>(mul20(static_cast<int64_t>(targetStep) - currentStep,
                                                                        portamentoNow)));
    newNote = 0;
    if (result != 2) {
        if (framesSinceNoteOn <= INT32_MAX - n) framesSinceNoteOn += n;
        lastExpression = vc.expression;
        previousLevel = levelNow;
        if (!envelopeDone) return 1;
    }
    sounding = 0;
    return 2;
}

int QssFxPTg::process(int32_t* block, void* info) {
    if (!block) return 0;
    VoiceRenderContext vc;
    vc.expression = kOne;
    if (info) {
        int32_t size = 0;
        std::memcpy(&size, info, sizeof size);
        if (size == static_cast<int32_t>(sizeof(VoiceRenderContext))) std::memcpy(&vc, info, sizeof vc);
    }
    bool wrote = false;
    const int result = render(block, vc, wrote);
    if (wrote && !controllerMode && own.channels == 2 && own.samples >= 2 * framesPerCall)
        monoToStereoInPlace(block, framesPerCall);
    return result;
}

int QssFxPTg::setParameter(int id, intptr_t value) {
    const int32_t v = fxParamValue(value);
    switch (id) {
        case kParamControllerMode:
            controllerMode = 1;
            framesPerCall = 1;
            return 0;
        case kParamAddMode:
            addMode = 1;
            return 0;
        case kParamSwitchWave:
            if (value) switchWave(reinterpret_cast<const QSS_FXSYNTH_NOTEINFO*>(value));
            return 0;
        case kParamNoteOn:
            if (!value) return QV_ERROR;
            noteOn(reinterpret_cast<const QSS_FXSYNTH_NOTEINFO*>(value));
            return 0;
        case kParamNoteOff:
            noteOff();
            return 0;
        case kParamReset:
            reset();
            return 0;
        case kParamFastStop:
            fastStop();
            return 0;
        case kParamPortamento:
            portamento = v == 0 ? kOne20 : saturate32((100 - static_cast<int64_t>(v)) * kOne20 / 100);
            return 0;
        case kParamPortamentoMod:
            portamentoMod = saturate32(v / 2 + static_cast<int64_t>(kOne));
            modPending = 1;
            return 0;
        case kParamFrequency:
            frequency = saturate32(static_cast<int64_t>(v) * 8 / 10 * 16 / 10 * 32 / 10);
            if (!keyTracking) computeStep();
            return 0;
        case kParamFrequencyMod:
            frequencyMod = saturate32(v / 2 + static_cast<int64_t>(kOne));
            modPending = 1;
            return 0;
        case kParamKeyTracking:
            keyTracking = v;
            if (!keyTracking) computeStep();
            return 0;
        case kParamUseEnvelope:
            useEnvelope = v;
            return 0;
        case kParamSemitone:
            semitone = v;
            return 0;
        case kParamOctave:
            octave = v;
            return 0;
        case kParamDetune:
            detune = v;
            return 0;
        case kParamDropBank:
            // The bank is about to free its waves: nothing of it may be read after this.
            if (!value) return 0;
            if (value == reinterpret_cast<intptr_t>(oldBank)) {
                oldData = nullptr;
                fadePending = 0;
            }
            if (value == reinterpret_cast<intptr_t>(bank)) {
                data = nullptr;
                note.waveFormat = nullptr;
                note.sampleInfo = nullptr;
                note.sampleData = nullptr;
                sounding = 0;
            }
            return 0;
        case kParamLevel:
            level = v;
            return 0;
        case kParamPhaseOffset:
            phaseOffset = v;
            return 0;
        case kParamLevelMod:
            levelMod = v;
            modPending = 1;
            return 0;
        case kParamUseEngineNotes:
            useEngineNotes = v == 1 ? 1 : 0;
            return 0;
        case kParamOwnBank:
            ownBank = v;
            return 0;
        case kParamOwnProgram:
            ownProgram = v;
            return 0;
        default:
            return QssFxP::setParameter(id, value);
    }
}

intptr_t QssFxPTg::info(int code) {
    switch (code) {
        case kInfoEditorKey:
            return reinterpret_cast<intptr_t>("quorvane/wembric/p/tg/wavetable/gui");
        case kInfoParamDescription:
            return reinterpret_cast<intptr_t>(&kToneParamList);
        case kInfoParamText:
            return controllerMode;
        case 7:
        case 23:
            return 1;
        case kInfoDisplayName:
            return reinterpret_cast<intptr_t>("Tone: Wavetable");
        case kInfoFinished:
            return finished;
        case kInfoReleased:
            return held ? 0 : 1;
        case kInfoSounding:
            return sounding;
        case kInfoHeld:
            return held;
        case kInfoKey:
            return key;
        case kInfoPosition:
            return cursor.current;
        default:
            return QssFxP::info(code);
    }
}
