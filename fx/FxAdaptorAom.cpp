#include "fx/FxAdaptorAom.h"

#include <atomic>
#include <cstring>
#include <new>

#include "base/QvPlatform.h"
#include "midi/QssMom.h"
#include "midi/QssMomR.h"
#include "sound/QssContext.h"

namespace {
// Read and written only from render callbacks, which the sound-system lock serialises.
std::atomic<uint8_t> gSlowBlock{0};
}  // namespace

bool QssFxAdaptorAom::slowBlockArmed() {
    return gSlowBlock.load(std::memory_order_relaxed) != 0;
}
void QssFxAdaptorAom::clearSlowBlock() {
    gSlowBlock.store(0, std::memory_order_relaxed);
}

QssFxAdaptorAom::~QssFxAdaptorAom() {
    if (session && buffer) aomCloseBuffer(session, buffer);
    buffer = nullptr;
    delete session;
    session = nullptr;
    if (mom) mom->release();
    mom = nullptr;
}

bool QssFxAdaptorAom::init(QssContext* context, const QssFxAdaptorRecord* record) {
    if (!QvBase::init()) return false;
    if (!record || !record->unit || !record->buffer || !context) return false;

    StreamOpenRecord config;
    std::memset(&config, 0, sizeof(config));
    config.size = static_cast<int32_t>(sizeof(StreamOpenRecord));
    config.mode = 1;
    config.soundContext = context;
    mom = createMomProxy(context, &config);
    proxied = mom != nullptr;
    // Without a renderer (no General MIDI bank) the unit still plays: only MIDI through it stays silent.
    // A plain queue then takes back the event chains the unit leaves behind.
    if (!mom) mom = createMomRenderer(context, nullptr);
    if (!mom) return false;

    unit = record->unit;
    AomSession* s = context->openAomSession();
    if (!s || qvIsErrorResult(s)) return false;
    session = s;

    AomBufferDesc* desc = record->buffer;
    desc->format.bitsPerSample = 32;
    desc->callback = &QssFxAdaptorAom::renderCallback;
    desc->callbackArg = this;
    AOMAudioBuffer* handle = aomOpenBuffer(session, desc);
    if (!handle || qvIsErrorResult(handle)) {
        delete session;
        session = nullptr;
        return false;
    }
    buffer = handle;

    const int32_t rate = desc->format.sampleRate;
    const int32_t channels = desc->format.channels;
    const int32_t frames = desc->frames;
    format.size = static_cast<int32_t>(sizeof(QssFxAudioFormat));
    format.sampleRate = rate;
    format.channels = channels;
    format.frames = frames;
    format.samples = frames * channels;
    format.bytes = format.samples * 4;
    callUnitConfigure(unit, &format);
    blockMs = fxAdaptorBlockDuration(frames, rate);
    return true;
}

int QssFxAdaptorAom::start() {
    std::memset(&process, 0, sizeof(process));
    process.size = static_cast<int32_t>(sizeof(process));
    aomStop(session, buffer);
    skip = 0;
    const AomPlayParams params;
    aomPlay(session, buffer, &params);
    return 0;
}

int QssFxAdaptorAom::stop() {
    aomStop(session, buffer);
    return 0;
}

int QssFxAdaptorAom::render(int32_t* block) {
    if (skip > 0) {
        --skip;
        std::memset(block, 0, static_cast<size_t>(format.bytes > 0 ? format.bytes : 0));
        clearSlowBlock();
        return 0;
    }
    const uint32_t t0 = qvGetTimeMs();
    process.events = nullptr;
    const int result = unit->process(block, &process);
    if (process.events) {
        mom->freeEventChain(process.events);
        process.events = nullptr;
    }
    const uint32_t elapsed = qvGetTimeMs() - t0;
    if (elapsed > static_cast<uint32_t>(blockMs)) {
        if (slowBlockArmed()) {
            clearSlowBlock();
            skip = static_cast<int32_t>(elapsed / static_cast<uint32_t>(blockMs)) + 1;
        } else {
            gSlowBlock.store(1, std::memory_order_relaxed);
        }
    }
    return result;
}

int QssFxAdaptorAom::renderCallback(AomCBuffer*, AomBlockInfo* info) {
    if (!info || !info->user || !info->block) return 0;
    auto* self = static_cast<QssFxAdaptorAom*>(info->user);
    return self->render(static_cast<int32_t*>(info->block));
}

// A block shorter than a millisecond still counts as one, so the overrun ratio stays defined.
int32_t fxAdaptorBlockDuration(int32_t frames, int32_t sampleRate) {
    if (sampleRate <= 0 || frames <= 0) return 1;
    const auto ms = static_cast<int32_t>(1000.0f * static_cast<float>(frames) / static_cast<float>(sampleRate));
    return ms < 1 ? 1 : ms;
}

QssFxAdaptorAom* createFxAdaptor(QssContext* context, const QssFxAdaptorRecord* record) {
    auto* adaptor = new (std::nothrow) QssFxAdaptorAom();
    if (!adaptor) return nullptr;
    if (!adaptor->init(context, record)) {
        delete adaptor;
        return nullptr;
    }
    return adaptor;
}
