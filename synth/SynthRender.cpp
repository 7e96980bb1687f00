// The block render of the synth: events, 10 ms slices, the tail carried between blocks, the
// order of lines and buses, the line render with its modulation, pan, volume and sends, the
// send buses and the fixed low-pass filter.

#include <cmath>
#include <cstring>
#include <new>

#include "dsp/FixedMath.h"
#include "dsp/GainMix.h"
#include "dsp/MixerMath.h"
#include "fx/FxRegistry.h"
#include "fx/FxToneGenerator.h"
#include "midi/QssMomRSoft.h"
#include "sound/QssContext.h"
#include "sound/QssFxP.h"
#include "synth/SynthEngine.h"

namespace {

constexpr int32_t kUnity = 0x1000000;
constexpr int32_t kInvSqrt2 = 11864175;

struct PanTable {
    int32_t gains[256];
    PanTable() {
        const double pi = 3.14159265358979323846;
        const double leftNorm = std::cos(64.0 / 127.0 * pi / 2.0);
        const double rightNorm = std::sin(64.0 / 127.0 * pi / 2.0);
        for (int p = 0; p < 128; ++p) {
            gains[p] = static_cast<int32_t>(16777216.0 * std::cos(p / 127.0 * pi / 2.0) / leftNorm);
            gains[128 + p] = static_cast<int32_t>(16777216.0 * std::sin(p / 127.0 * pi / 2.0) / rightNorm);
        }
        // The rows that callers rely on are exact.
        gains[0] = 23874669;
        gains[64] = kUnity;
        gains[127] = 0;
        gains[128] = 0;
        gains[128 + 64] = kUnity;
        gains[255] = 23581185;
    }
};

int32_t triangle(int32_t phase) {
    const int32_t d = phase - (1 << 19);
    return (d < 0 ? -d : d) * 2 - (1 << 19);
}

}  // namespace

const int32_t* synthPanTable() {
    static const PanTable table;
    return table.gains;
}

void synthMixLevel(int count, const int32_t* in, int32_t* out, int32_t level) {
    if (level == 0) return;
    if (level == 127) {
        for (int i = 0; i < count; ++i) out[i] += in[i];
        return;
    }
    for (int i = 0; i < count; ++i) out[i] += level * (in[i] >> 7);
}

void synthLowPass(int32_t* buffer, SynthLowPassState& state, int32_t* tail, int frames, int sliceFrames, int channels) {
    for (int c = 0; c < channels; ++c) {
        int32_t* h = state.values + 4 * c;  // x[n-1], x[n-2], x[n-3], x[n-4]
        auto run = [&](int32_t* p, int count) {
            for (int i = 0; i < count; ++i) {
                int32_t& s = p[i * channels + c];
                const int32_t x = s;
                // A mix far beyond full scale wraps, in 32 bits at each step, as every sum of the mix does.
                const auto o = static_cast<int32_t>(int64_t{h[0] >> 1} + (h[1] >> 1) - (h[2] >> 3) - (x >> 3));
                h[3] = h[2];
                h[2] = h[1];
                h[1] = h[0];
                h[0] = x;
                s = static_cast<int32_t>(int64_t{o} + (o >> 1));
            }
        };
        run(buffer, frames);
        if (tail && sliceFrames > frames) run(tail, sliceFrames - frames);
    }
}

// --- send bus -------------------------------------------------------------------------------

QssMomRSoftDls1Mixer* QssMomRSoftDls1Mixer::create(const char* classPath, int frames, int channels, int sampleRate,
                                                   QssContext* context) {
    auto* mixer = new (std::nothrow) QssMomRSoftDls1Mixer;
    if (!mixer) return nullptr;
    if (!mixer->init(classPath, frames, channels, sampleRate, context)) {
        delete mixer;
        return nullptr;
    }
    return mixer;
}

bool QssMomRSoftDls1Mixer::init(const char* classPath, int frameCount, int channelCount, int rate,
                                 QssContext* context) {
    if (!QvBase::init()) return false;
    frames = frameCount;
    channels = channelCount;
    sampleRate = rate;
    QssFxPOpenRecord record;
    record.userData = context;
    const intptr_t made = createFxUnit(classPath, &record);
    if (qvIsErrorResult(made) || made == 0) return false;
    unit_ = reinterpret_cast<QssFxP*>(made);
    const QssBlockFormat format{24, rate, channels, frames, frames * channels, frames * channels * 4};
    if (unit_->configure(&format) != 0) return false;
    unit_->setParameter(0, 0);
    unit_->setParameter(1, kUnity);
    buffer_ = static_cast<int32_t*>(qvCalloc(static_cast<size_t>(frames) * channels, 4));
    cleared = hasInput_ = 0;
    return buffer_ != nullptr;
}

QssMomRSoftDls1Mixer::~QssMomRSoftDls1Mixer() {
    qvFree(buffer_);
    if (unit_) unit_->release();
}

void QssMomRSoftDls1Mixer::send(const int32_t* samples, int32_t level) {
    if (!cleared) {
        std::memset(buffer_, 0, static_cast<size_t>(frames) * channels * 4);
        cleared = 1;
        hasInput_ = 0;
    }
    if (level > 0) {
        hasInput_ = 1;
        synthMixLevel(frames * channels, samples, buffer_, level);
    }
}

void QssMomRSoftDls1Mixer::process() {
    if (!cleared) {
        std::memset(buffer_, 0, static_cast<size_t>(frames) * channels * 4);
        cleared = 1;
    }
    if (hasInput_) {
        unit_->process(buffer_, nullptr);
        cleared = 0;
    }
    hasInput_ = 0;
}

void QssMomRSoftDls1Mixer::addTo(int32_t* out, int n, int32_t* tail) {
    const int head = n * channels;
    const int total = frames * channels;
    for (int i = 0; i < head; ++i) out[i] += buffer_[i];
    for (int i = head; i < total; ++i) tail[i - head] += buffer_[i];
}

int QssMomRSoftDls1Mixer::setParameter(int id, intptr_t value) {
    if (id == 514) std::memset(buffer_, 0, static_cast<size_t>(frames) * channels * 4);
    return unit_->setParameter(id, value);
}

// --- line -----------------------------------------------------------------------------------

ZSynthInstrument::ZSynthInstrument(ZSynthEngine* owner, int index, int rate, int channelCount, int frames,
                                   ZSynthDlsNotePool* pool, int voiceCapacity)
    : lineIndex(index),
      priority(index),
      volumeTable(volumeGainTable()),
      engine(owner),
      notePool(pool),
      sampleRate(rate),
      channels(channelCount),
      monoBuffer(owner->monoSlice()),
      stereoBuffer(owner->stereoSlice()),
      sliceFrames(frames),
      maxVoices(voiceCapacity) {
    patch.resetChannelState(0);
}

ZSynthInstrument::~ZSynthInstrument() {
    if (voices) {
        allSoundOff();
        qvFree(voices);
    }
    if (lineFilter) lineFilter->release();
}

int ZSynthInstrument::init() {
    voices = static_cast<QssFxPTg**>(qvCalloc(static_cast<size_t>(maxVoices > 0 ? maxVoices : 1), sizeof(QssFxPTg*)));
    if (!voices) return -998;
    voiceCount_ = 0;
    patch.resetChannelState(lineIndex == 9 ? 1 : 0);
    dlsFilterActive = ccFilterActive = filterInUse = 0;
    if (lineFilter) lineFilter->release();
    lineFilter = nullptr;
    if (engine->dlsFilterAllowed || engine->ccFilterAllowed) {
        // The engine found the filter class when it started: a unit that cannot be made now is memory running out.
        QssFxPOpenRecord record;
        record.userData = engine->soundContext();
        const intptr_t made = createFxUnit("filter", &record);
        if (qvIsErrorResult(made) || made == 0) return -998;
        lineFilter = reinterpret_cast<QssFxP*>(made);
        const QssBlockFormat format{24, sampleRate, 1, sliceFrames, sliceFrames, sliceFrames * 4};
        if (lineFilter->configure(&format) != 0) return -998;
    }
    attachFx(nullptr, nullptr, nullptr);
    active = 0;
    return 0;
}

void ZSynthInstrument::detach() {
    allSoundOff();
    notePool = nullptr;
    attachFx(nullptr, nullptr, nullptr);
}

void ZSynthInstrument::attachFx(QssFxP* unit, QssFxP* network, QssFxP* set) {
    lineUnit = unit;
    lineNetwork = network;
    lineSet_ = set;
    configureFx(lineUnit, channels);
    configureFx(lineNetwork, channels);
    configureFx(lineSet_, 1);
}

void ZSynthInstrument::configureFx(QssFxP* unit, int channelCount) const {
    if (!unit) return;
    const QssBlockFormat format{24, sampleRate, channelCount, sliceFrames, sliceFrames * channelCount,
                                sliceFrames * channelCount * 4};
    unit->configure(&format);
}

int32_t ZSynthInstrument::render(int32_t* out, int32_t* tail, int frames, bool reverbOn, bool chorusOn) {
    std::memset(monoBuffer, 0, static_cast<size_t>(sliceFrames) * 4);
    if (channels == 2) std::memset(stereoBuffer, 0, static_cast<size_t>(sliceFrames) * 8);

    VoiceRenderContext context;
    DlsSampleDataLookupControllers& c = controllers;
    {
        const int32_t depth = fixedMul20(modulation, c.lfoModDepth) + c.lfoDepth;
        context.lfoOffset = fixedMul20(depth, triangle(c.lfoPhase));
        c.lfoPhase = (c.lfoPhase + c.lfoStep) & 0xFFFFF;
        const int32_t vdepth = fixedMul20(modulation, c.vibratoModDepth) + c.vibratoDepth;
        context.vibratoOffset = fixedMul20(vdepth, triangle(c.vibratoPhase));
        c.vibratoPhase = (c.vibratoPhase + c.vibratoStep) & 0xFFFFF;
    }
    context.bendOffset = bendActive ? static_cast<int32_t>(static_cast<int64_t>(bend) * 8 * bendRange * 16 / 100) : 0;
    context.expression = expression;

    if (lineSet_) {
        lineSet_->process(monoBuffer, &context);
    } else {
        for (int i = 0; i < voiceCount_; ++i) {
            if (voices[i]->process(monoBuffer, &context) == 2) {
                notePool->release(voices[i]);
                voicesChanged = 1;
            }
        }
        if (voicesChanged) refreshVoices();
        if ((dlsFilterActive || ccFilterActive) && lineFilter) lineFilter->process(monoBuffer, nullptr);
    }
    if (muted) std::memset(monoBuffer, 0, static_cast<size_t>(sliceFrames) * 4);

    int index = pan + panOffset;
    index = index < 0 ? 0 : (index > 127 ? 127 : index);
    const int32_t* table = synthPanTable();
    panGainLeft = table[index];
    panGainRight = table[128 + index];

    const bool reverbAllowed = reverbOn && reverbSendEnabled;
    const bool chorusAllowed = chorusOn && chorusSendEnabled;
    if (lineUnit || lineNetwork) fxMix(out, tail, frames, reverbAllowed, chorusAllowed);
    else dryMix(out, tail, frames, reverbAllowed, chorusAllowed);
    return chorusSend;
}

void ZSynthInstrument::addSlice(const int32_t* source, int32_t* out, int32_t* tail, int frames) const {
    const int head = frames * channels;
    const int total = sliceFrames * channels;
    for (int i = 0; i < head; ++i) out[i] += source[i];
    for (int i = head; i < total; ++i) tail[i - head] += source[i];
}

void ZSynthInstrument::sends(const int32_t* buffer, bool reverbAllowed, bool chorusAllowed) {
    if (reverbAllowed) engine->reverbBus()->send(buffer, reverbSend);
    if (chorusAllowed) engine->chorusBus()->send(buffer, chorusSend);
}

void ZSynthInstrument::fillStereo() {
    const bool full = panGainLeft == kUnity && volume == volumeTable[127];
    if (full) {
        for (int i = 0; i < sliceFrames; ++i) stereoBuffer[2 * i] = stereoBuffer[2 * i + 1] = monoBuffer[i];
        return;
    }
    int32_t gl, gr;
    if (panEnabled) {
        gl = mulFixed24(panGainLeft, volume) >> 17;
        gr = mulFixed24(panGainRight, volume) >> 17;
    } else {
        gl = gr = volume >> 17;
    }
    for (int i = 0; i < sliceFrames; ++i) {
        const int32_t x = monoBuffer[i] >> 7;
        stereoBuffer[2 * i] = gl * x;
        stereoBuffer[2 * i + 1] = gr * x;
    }
}

void ZSynthInstrument::dryMix(int32_t* out, int32_t* tail, int frames, bool reverbAllowed, bool chorusAllowed) {
    if (channels == 2) {
        fillStereo();
        addSlice(stereoBuffer, out, tail, frames);
        sends(stereoBuffer, reverbAllowed, chorusAllowed);
        return;
    }
    if (volume != volumeTable[127]) {
        const int32_t g = volume >> 17;
        for (int i = 0; i < sliceFrames; ++i) monoBuffer[i] = g * (monoBuffer[i] >> 7);
    }
    addSlice(monoBuffer, out, tail, frames);
    sends(monoBuffer, reverbAllowed, chorusAllowed);
}

void ZSynthInstrument::fxMix(int32_t* out, int32_t* tail, int frames, bool reverbAllowed, bool chorusAllowed) {
    int32_t* buffer = monoBuffer;
    if (channels == 2) {
        fillStereo();
        buffer = stereoBuffer;
    } else if (volume != volumeTable[127]) {
        const int32_t g = volume >> 17;
        for (int i = 0; i < sliceFrames; ++i) monoBuffer[i] = g * (monoBuffer[i] >> 7);
    }
    if (!muted) {
        if (lineNetwork) lineNetwork->process(buffer, nullptr);
        if (lineUnit) lineUnit->process(buffer, nullptr);
    }
    addSlice(buffer, out, tail, frames);
    sends(buffer, reverbAllowed, chorusAllowed);
}

// --- engine ---------------------------------------------------------------------------------

void ZSynthEngine::playEvent(const MomEvent* e) {
    if (eventObserver.observer) eventObserver.observer->observe(eventObserver.userData, e);
    if (e->length <= 4) dispatchShort(momEventMessage(e));
    else handleLongMessage(momEventBytes(e), e->length);
}

void ZSynthEngine::playChain(const MomEvent* chain) {
    for (const MomEvent* e = chain; e; e = e->next) playEvent(e);
}

void ZSynthEngine::renderSlice(int32_t* position, int n) {
    bool melodicChorus = false;
    bool anyChorus = false;
    for (int i = 0; i < lineCount_; ++i) {
        ZSynthInstrument* l = lines[i];
        if (!l->active || l->patch.isDrum()) continue;
        if (l->render(position, tailBuffer, n, reverbOn, chorusOn) != 0) melodicChorus = true;
    }
    anyChorus = melodicChorus;
    if (dryFilterOn) synthLowPass(position, dryFilterState, tailBuffer, n, sliceFrames, channels);
    if (reverb) synthLowPass(reverb->buffer(), reverbFilterState, nullptr, sliceFrames, sliceFrames, channels);
    if (melodicChorus && chorus)
        synthLowPass(chorus->buffer(), chorusFilterState, nullptr, sliceFrames, sliceFrames, channels);
    for (int i = 0; i < lineCount_; ++i) {
        ZSynthInstrument* l = lines[i];
        if (!l->active || !l->patch.isDrum()) continue;
        if (l->render(position, tailBuffer, n, reverbOn, chorusOn) != 0) anyChorus = true;
    }
    if (anyChorus && chorus) {
        chorus->process();
        chorus->addTo(position, n, tailBuffer);
        if (reverb) synthMixLevel(sliceSamples, chorus->buffer(), reverb->buffer(), chorusToReverb);
    }
    if (reverb) {
        reverb->process();
        reverb->addTo(position, n, tailBuffer);
    }
    ++sliceCounter;
}

void ZSynthEngine::render(QssMomRSoft* renderer, int32_t* out, MomBlockInfo* blockContext, int frames) {
    if (frames < 0) frames = blockFrames;
    if (!out || frames <= 0 || !tailBuffer) return;
    lock();
    QssMomRSoft* source = renderer ? renderer : owner;
    const int32_t waiting = tailFrames - tailRead;
    sliceTime = (source ? source->position() : 0) + static_cast<int32_t>(static_cast<int64_t>(waiting) * 1000 / sampleRate);

    // Start with what the previous call left of its last slice; a block shorter than that
    // takes only a part and leaves the rest for the next call.
    const int32_t take = waiting < frames ? waiting : frames;
    const int32_t* tailStart = tailBuffer + static_cast<ptrdiff_t>(tailRead) * channels;
    if (blockContext && blockContext->status == 1) {
        mixAddScaled(take * channels, out, tailStart, kUnity);
    } else {
        std::memset(out, 0, static_cast<size_t>(frames) * channels * 4);
        std::memcpy(out, tailStart, static_cast<size_t>(take) * channels * 4);
    }
    tailRead += take;
    int32_t remaining = frames - take;
    if (remaining > 0) {
        std::memset(tailBuffer, 0, static_cast<size_t>(sliceSamples) * 4);
        tailFrames = tailRead = 0;
    }
    slicePosition = take * channels;

    const bool perSlice = !blockContext || ownerMirrored;
    const MomEvent* pending = nullptr;
    if (!perSlice) {
        if (source) {
            if (MomEvent* queued = source->takeEvents(-1, 0, 0)) {
                playChain(queued);
                source->freeEventChain(queued);
            }
        }
        pending = blockContext->events;
        if (blockObserver.observer) blockObserver.observer->observe(blockObserver.userData, pending);
    }

    bool rendered = false;
    while (remaining > 0) {
        if (perSlice) {
            if (source) {
                if (MomEvent* due = source->takeEvents(sliceTime, 0, 0)) {
                    playChain(due);
                    source->freeEventChain(due);
                }
            }
        } else {
            while (pending && pending->time <= sliceTime) {
                playEvent(pending);
                pending = pending->next;
            }
        }
        const int n = remaining < sliceFrames ? remaining : sliceFrames;
        renderSlice(out + slicePosition, n);
        slicePosition += sliceSamples;
        sliceTime += sliceMs;
        remaining -= sliceFrames;
        rendered = true;
    }
    if (pending && source) source->sendEventChain(pending);

    const int32_t gain = mulFixed24(masterGain, kInvSqrt2);
    const int count = frames * channels;
    for (int i = 0; i < count; ++i) out[i] = mulFixed24(out[i], gain);

    if (rendered) {
        tailFrames = -remaining;
        tailRead = 0;
    }
    slicePosition = (tailFrames - tailRead) * channels;

    if (masterNetwork && masterNetworkReady == frames) masterNetwork->process(out, blockContext);
    if (postUnit && postUnitReady == frames) postUnit->process(out, blockContext);
    unlock();
}
