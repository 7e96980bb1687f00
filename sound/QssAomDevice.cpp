#include "sound/QssAomDevice.h"

#include <cstring>
#include <new>

#include "base/QvContext.h"
#include "dsp/FixedMath.h"
#include "dsp/GainMix.h"
#include "dsp/KernelPath.h"
#include "dsp/MixerMath.h"
#include "dsp/PanLaw.h"
#include "sound/QssContext.h"
#include "sound/QssFxP.h"
#include "sound/QvDeviceAudio.h"

namespace {

// Beyond this a converted block would not fit the 32-bit byte counts of the buffer records.
constexpr int64_t kMaxBlockFrames = 1 << 22;

// Volume and pan fields of the shared records are written by other threads at any time.
inline int32_t loadShared(const int32_t* field) {
    return __atomic_load_n(field, __ATOMIC_RELAXED);
}
inline void storeShared(int32_t* field, int32_t value) {
    __atomic_store_n(field, value, __ATOMIC_RELAXED);
}

// Gains are looked up in a 128-entry table: whatever another part wrote must stay inside it.
inline int32_t clampLevel(int32_t v) {
    return v < 0 ? 0 : (v > 127 ? 127 : v);
}

template <bool Store>
RAVELOX_KERNEL_BODY void put(int32_t& d, int32_t v) {
    if constexpr (Store)
        d = v;
    else
        d = static_cast<int32_t>(static_cast<uint32_t>(d) + static_cast<uint32_t>(v));  // sums wrap
}

RAVELOX_KERNEL_BODY int64_t pairSum(const int32_t* s) {
    return static_cast<int64_t>(s[0]) + s[1];
}

enum class Gain { None, Scaled, Panned };

template <bool Store, Gain G>
RAVELOX_KERNEL_BODY void mixFrames(const int32_t* s, int sc, int32_t* d, int dc, int frames, int32_t g, int32_t l, int32_t r) {
    if (sc == dc) {
        if constexpr (G == Gain::Panned) {  // stereo
            for (int i = 0; i < frames; ++i) {
                put<Store>(d[2 * i], mulFixed24(l, s[2 * i]));
                put<Store>(d[2 * i + 1], mulFixed24(r, s[2 * i + 1]));
            }
        } else {
            const int n = frames * sc;
            for (int i = 0; i < n; ++i) put<Store>(d[i], G == Gain::Scaled ? mulFixed24(g, s[i]) : s[i]);
        }
    } else if (sc == 2) {  // stereo to mono
        for (int i = 0; i < frames; ++i) {
            const int64_t sum = pairSum(s + 2 * i);
            put<Store>(d[i], G == Gain::None ? static_cast<int32_t>(sum >> 1) : fixedMul24(sum, g) >> 1);
        }
    } else {  // mono to stereo
        for (int i = 0; i < frames; ++i) {
            if constexpr (G == Gain::Panned) {
                put<Store>(d[2 * i], mulFixed24(l, s[i]));
                put<Store>(d[2 * i + 1], mulFixed24(r, s[i]));
            } else {
                const int32_t c = G == Gain::Scaled ? mulFixed24(g, s[i]) : s[i];
                put<Store>(d[2 * i], c);
                put<Store>(d[2 * i + 1], c);
            }
        }
    }
}

template <bool Store>
RAVELOX_KERNEL_BODY void mixWith(Gain mode, const int32_t* s, int sc, int32_t* d, int dc, int frames, int32_t g, int32_t l, int32_t r) {
    switch (mode) {
        case Gain::None:
            mixFrames<Store, Gain::None>(s, sc, d, dc, frames, g, l, r);
            break;
        case Gain::Scaled:
            mixFrames<Store, Gain::Scaled>(s, sc, d, dc, frames, g, l, r);
            break;
        case Gain::Panned:
            mixFrames<Store, Gain::Panned>(s, sc, d, dc, frames, g, l, r);
            break;
    }
}

RAVELOX_KERNEL_BODY void mixBody(bool store, Gain mode, const int32_t* s, int sc, int32_t* d, int dc, int frames,
                                 int32_t g, int32_t l, int32_t r) {
    if (store)
        mixWith<true>(mode, s, sc, d, dc, frames, g, l, r);
    else
        mixWith<false>(mode, s, sc, d, dc, frames, g, l, r);
}
void mixPortable(bool store, Gain mode, const int32_t* s, int sc, int32_t* d, int dc, int frames, int32_t g,
                 int32_t l, int32_t r) {
    mixBody(store, mode, s, sc, d, dc, frames, g, l, r);
}
RAVELOX_KERNEL_WIDE void mixWide(bool store, Gain mode, const int32_t* s, int sc, int32_t* d, int dc, int frames,
                                 int32_t g, int32_t l, int32_t r) {
    mixBody(store, mode, s, sc, d, dc, frames, g, l, r);
}

// 8- and 16-bit producer blocks go through the PCM mixer of the fixed-point leaf.
void mixPcmBlock(const AudioBlockDesc* s, AudioBlockDesc* d, int first) {
    QssPcmSource source{};
    source.channels = s->channels;
    source.bits = s->bits;
    source.useGain = s->scaled;
    source.useChannelGains = s->panned;
    source.gain = s->gain;
    source.leftGain = s->leftGain;
    source.rightGain = s->rightGain;
    source.data = s->data;
    QssPcmTarget target{};
    target.channels = d->channels;
    target.frames = d->frames;
    target.data = static_cast<int32_t*>(d->data);
    mixPcmIntoBuffer(&source, &target, first);
}

}  // namespace

void mixBlock32(const AudioBlockDesc* source, AudioBlockDesc* destination, int first) {
    if (!source || !destination || !source->data || !destination->data) return;
    const int sc = source->channels, dc = destination->channels;
    if ((sc != 1 && sc != 2) || (dc != 1 && dc != 2) || destination->frames <= 0) return;
    Gain mode = Gain::None;
    if (source->panned == 1 && dc == 2)
        mode = Gain::Panned;
    else if (source->scaled == 1)
        mode = Gain::Scaled;
    const auto* s = static_cast<const int32_t*>(source->data);
    auto* d = static_cast<int32_t*>(destination->data);
    const int frames = destination->frames;
    RAVELOX_KERNEL_DISPATCH(mixPortable(first == 1, mode, s, sc, d, dc, frames, source->gain, source->leftGain,
                                        source->rightGain),
                            mixWide(first == 1, mode, s, sc, d, dc, frames, source->gain, source->leftGain,
                                    source->rightGain));
}

// ---------------------------------------------------------------------------------------------
// Shared records

void* aomCreateRecord(QssContext* context, const char* name, size_t size) {
    void* record = qvCalloc(1, size);
    if (!record) return nullptr;
    QvContext* base = context ? context->getQvContext() : nullptr;
    if (base) {
        base->releaseNamedDataByName(name);
        base->addNamedData(name, record, static_cast<int>(size));
    }
    return record;
}

void aomReleaseRecord(QssContext* context, const char* name, void* record) {
    if (!record) return;
    QvContext* base = context ? context->getQvContext() : nullptr;
    // An entry of the same name that another owner registered since is not ours to release.
    if (base) {
        QvNda* entry = base->findNamedData(name);
        if (entry && entry->getValue() == record) entry->release();
    }
    qvFree(record);
}

// ---------------------------------------------------------------------------------------------
// Rate converter

QvDspLibSrconv* QvDspLibSrconv::create(QvSrconvDesc* desc) {
    auto* converter = new (std::nothrow) QvDspLibSrconv;
    if (!converter) return nullptr;
    if (!converter->init(desc)) {
        delete converter;
        return nullptr;
    }
    return converter;
}

namespace {

// Frames at rate `to` that match `frames` at rate `from`, rounded up to a multiple of 4; 0 when
// they would not fit a block.
int32_t matchingFrames(int32_t from, int32_t to, int32_t frames) {
    if (from == to) return frames;
    const double exact = static_cast<double>(to) / static_cast<double>(from) * static_cast<double>(frames);
    if (!(exact >= 0.0) || exact > static_cast<double>(kMaxBlockFrames)) return 0;
    return (static_cast<int32_t>(exact) + 3) / 4 * 4;
}

}  // namespace

bool QvDspLibSrconv::init(QvSrconvDesc* d) {
    if (!d || !QvBase::init()) return false;
    desc = *d;
    if (desc.sourceRate <= 0 || desc.destinationRate <= 0) return false;
    if (desc.sourceFrames < 0 || desc.destinationFrames < 0) return false;
    if (desc.sourceFrames > kMaxBlockFrames || desc.destinationFrames > kMaxBlockFrames) return false;
    if (desc.sourceFrames == 0 && desc.destinationFrames > 0)
        desc.sourceFrames = matchingFrames(desc.destinationRate, desc.sourceRate, desc.destinationFrames);
    else if (desc.destinationFrames == 0 && desc.sourceFrames > 0)
        desc.destinationFrames = matchingFrames(desc.sourceRate, desc.destinationRate, desc.sourceFrames);
    if (desc.sourceFrames <= 0 || desc.destinationFrames <= 0) return false;
    srconvSetRatio(&rate, desc.sourceFrames, desc.destinationFrames);
    d->sourceFrames = desc.sourceFrames;
    d->destinationFrames = desc.destinationFrames;
    return true;
}

void QvDspLibSrconv::convert(const AudioBlockDesc* source, AudioBlockDesc* destination, bool first) {
    if (desc.sourceRate == desc.destinationRate)
        mixBlock32(source, destination, first ? 1 : 0);
    else
        srconvProcessBlock(source, destination, &rate, first ? 1 : 0);
}

// ---------------------------------------------------------------------------------------------
// Source groups

AomSrcg::AomSrcg(AomServer* owner, DsfxDevice* side, int32_t rate) : device(side), server(owner), sampleRate(rate) {
    QvSrconvDesc d;
    d.channels = side->format.channels;
    d.sourceRate = rate;
    d.sourceFrames = 0;
    d.destinationRate = side->format.sampleRate;
    d.destinationFrames = side->format.frames;
    converter = QvDspLibSrconv::create(&d);
    if (!converter) {
        status = QV_ERROR;
        return;
    }
    frames = d.sourceFrames;
    const uint64_t bytes = static_cast<uint64_t>(frames) * static_cast<uint64_t>(side->format.channels) * 4u;
    if (bytes == 0 || bytes > static_cast<uint64_t>(INT32_MAX)) {
        status = QV_NO_MEMORY;
        return;
    }
    outputBlock = static_cast<int32_t*>(qvCalloc(1, static_cast<size_t>(bytes)));
    callbackBlock = static_cast<int32_t*>(qvCalloc(1, static_cast<size_t>(bytes)));
    if (!outputBlock || !callbackBlock) status = QV_NO_MEMORY;
}

AomSrcg::~AomSrcg() {
    qvFree(outputBlock);
    qvFree(callbackBlock);
    if (converter) converter->release();
}

bool AomSrcg::render() {
    const int32_t* table = volumeGainTable();
    const AomMasterRecord* master = server->masterRecord();
    const int32_t masterVolume = master ? clampLevel(loadShared(&master->masterVolume)) : 127;
    const int deviceChannels = device->format.channels;

    AudioBlockDesc out;
    out.channels = deviceChannels;
    out.bits = 32;
    out.frames = frames;
    out.data = outputBlock;
    out.sampleRate = sampleRate;

    bool first = true;
    bool contributed = false;
    SListWalker walker(buffers);
    while (auto* b = static_cast<AomCBuffer*>(walker.next())) {
        if (!b->playing || !b->callback) continue;
        b->blockInfo.block = callbackBlock;
        b->blockInfo.bytes = b->bytesPerBlock;
        b->blockInfo.user = b->callbackArg;
        b->callback(b, &b->blockInfo);

        AudioBlockDesc s;
        s.channels = b->format.channels;
        s.bits = b->format.bitsPerSample;
        s.frames = frames;
        s.data = callbackBlock;
        s.sampleRate = sampleRate;

        const AomSessionRecord* sessionRecord = b->session ? b->session->record : nullptr;
        const int32_t sessionVolume = sessionRecord ? clampLevel(loadShared(&sessionRecord->volume)) : 127;
        const bool unity = sessionVolume == 127 && masterVolume == 127 && b->volume == 127;
        const bool pans = b->pan != 64 && deviceChannels > 1;
        if (pans) {
            s.panned = 1;
            s.leftGain = panSideGain(b->pan, &s.rightGain);
        }
        if (!unity) {
            const int32_t gain = mulFixed24(mulFixed24(table[b->volume], table[sessionVolume]), table[masterVolume]);
            if (gain == 0) continue;
            s.scaled = 1;
            s.gain = gain;
            if (pans) {
                s.leftGain = mulFixed24(s.leftGain, gain);
                s.rightGain = mulFixed24(s.rightGain, gain);
            }
        }
        contributed = true;
        if (s.bits == 32)
            mixBlock32(&s, &out, first ? 1 : 0);
        else
            mixPcmBlock(&s, &out, first ? 1 : 0);
        first = false;
    }
    return contributed;
}

// ---------------------------------------------------------------------------------------------
// Device-side sessions and buffers

AomCSession::AomCSession(AomServer* owner) : server(owner) {
    makeObjectName(recordName, sizeof(recordName), "AOMSes", nextObjectNumber());
    record = static_cast<AomSessionRecord*>(
        aomCreateRecord(server ? server->context() : nullptr, recordName, sizeof(AomSessionRecord)));
    if (!record) {
        status = QV_NO_MEMORY;
        return;
    }
    record->volume = 127;
}

AomCSession::~AomCSession() {
    SListWalker walker(buffers);
    while (auto* b = static_cast<AomCBuffer*>(walker.next())) closeBuffer(b);
    aomReleaseRecord(server ? server->context() : nullptr, recordName, record);
    record = nullptr;
}

AomCBuffer* AomCSession::openBuffer(AomBufferDesc* desc) {
    if (!server) return qvErrorPtr<AomCBuffer>(QV_ERROR);
    AomCBuffer* b = server->createBuffer(this, desc);
    if (!b || qvIsErrorResult(b)) return b;
    if (!buffers.pushFront(b)) {
        server->detach(b);
        delete b;
        return qvErrorPtr<AomCBuffer>(QV_NO_MEMORY);
    }
    return b;
}

void AomCSession::closeBuffer(AomCBuffer* b) {
    if (!b) return;
    if (!buffers.remove(b)) {
        qvAssert(false);
        return;
    }
    b->stop();
    if (server) server->detach(b);
    delete b;
}

AomCBuffer::AomCBuffer(AomServer* owner, AomCSession* ownerSession, AomBufferDesc* desc, DsfxDevice* side,
                       AomSrcg* bufferGroup)
    : server(owner), session(ownerSession), gainTable(volumeGainTable()), device(side) {
    if (!device || !desc) {
        qvAssert(false);
        status = QV_ERROR;
        return;
    }
    if (!device->buffers.pushFront(this)) {
        status = QV_NO_MEMORY;
        return;
    }
    format = desc->format;
    if (format.bitsPerSample == 16)
        bytesPerFrame = format.channels * 2;
    else if (format.bitsPerSample == 32)
        bytesPerFrame = format.channels * 4;
    else
        bytesPerFrame = format.channels;
    callback = desc->callback;
    callbackArg = desc->callbackArg;
    groupKey = desc->groupKey;

    frames = bufferGroup ? bufferGroup->frames : 0;
    bytesPerBlock = frames * bytesPerFrame;  // frames is bounded by the group

    const AomDeviceFormat& df = device->format;
    desc->blockMilliseconds =
        df.sampleRate > 0 ? static_cast<int32_t>(static_cast<int64_t>(df.frames) * 1000 / df.sampleRate) : 0;
    desc->frames = frames;
    desc->framesAgain = frames;
    desc->bytesPerBlock = bytesPerBlock;
    desc->bytesPerFrame = bytesPerFrame;

    makeObjectName(recordName, sizeof(recordName), "AOMBuf", nextObjectNumber());
    record = static_cast<AomBufferRecord*>(
        aomCreateRecord(server ? server->context() : nullptr, recordName, sizeof(AomBufferRecord)));
    if (!record) {
        status = QV_NO_MEMORY;
        return;
    }
    record->frames = frames;
    record->bytesPerBlock = bytesPerBlock;
    record->volume = 127;
    record->pan = 64;
    if (format.sampleRate != 0)
        record->millisecondsPerBlock = static_cast<int32_t>(frames * 1000.0 / format.sampleRate);
    if (server) server->attach(this, bufferGroup);
}

AomCBuffer::~AomCBuffer() {
    stop();
    if (group && server) server->detach(this);
    if (device && !device->buffers.empty()) device->buffers.remove(this);
    aomReleaseRecord(server ? server->context() : nullptr, recordName, record);
    record = nullptr;
}

void AomCBuffer::play(int newVolume, int newPan) {
    volume = clampLevel(newVolume);
    pan = clampLevel(newPan);
    if (!device) return;
    playing = 1;
    device->start();
}

void AomCBuffer::stop() {
    if (!playing) return;
    playing = 0;
    if (device && !device->anyPlaying()) device->requestStop();
}

// ---------------------------------------------------------------------------------------------
// Device side

DsfxDevice::DsfxDevice(AomServer* owner) : server(owner) {}

DsfxDevice::~DsfxDevice() {
    SListWalker walker(groups);
    while (auto* g = static_cast<AomSrcg*>(walker.next())) delete g;
    groups.clear();
    qvFree(mixBlock);
    mixBlock = nullptr;
}

bool DsfxDevice::openDevice(AomServer* server) {
    if (!server) return false;
    auto* side = new (std::nothrow) DsfxDevice(server);
    if (!side) return false;
    server->device = side;
    server->deferredStop = &side->deferred;
    QssContext* context = server->context();
    QvDeviceAudio* platform = context ? context->getAudioDevice() : nullptr;
    if (!platform) return false;
    platform->setOutputClient(side, &DsfxDevice::prepareCallback, &DsfxDevice::renderCallback);
    side->attach(platform);
    AomDeviceFormat f;
    f.bits = 32;
    f.sampleRate = platform->sampleRate();
    f.channels = platform->channels();
    f.frames = platform->blockFrames();
    side->setFormat(f);
    return true;
}

void DsfxDevice::closeDevice(AomServer* server) {
    if (!server || !server->device) return;
    DsfxDevice* side = server->device;
    // The platform device may have been replaced (and deleted) since it was bound.
    QssContext* context = server->context();
    if (side->deferred.device && context && context->audioDeviceIfAny() == side->deferred.device)
        side->deferred.device->setOutputClient(nullptr, nullptr, nullptr);
    side->deferred.device = nullptr;
    server->deferredStop = nullptr;
    server->device = nullptr;
    delete side;
}

int DsfxDevice::prepareCallback(void*, const QssBlockFormat*) {
    return 0;
}

int DsfxDevice::renderCallback(void* arg, int32_t* block, void*) {
    auto* self = static_cast<DsfxDevice*>(arg);
    if (!self || !block) return 0;
    // Checked under the lock: the flags change under it. While a stop is pending the block
    // stays as the platform cleared it.
    self->server->lock();
    if (self->started && !self->deferred.stopPending) self->render(block);
    self->server->unlock();
    return 0;
}

void DsfxDevice::attach(QvDeviceAudio* platform) {
    deferred.device = platform;
    format.sampleRate = platform ? platform->sampleRate() : 0;
    format.channels = platform ? platform->channels() : 0;
    format.bits = 32;
    started = 0;
}

bool DsfxDevice::setFormat(const AomDeviceFormat& f) {
    if (f.frames <= 0 || f.frames > kMaxBlockFrames || f.channels < 1 || f.channels > 2 || f.bits != 32) return false;
    const uint64_t bytesPerFrame = static_cast<uint64_t>(f.bits / 8) * static_cast<uint64_t>(f.channels);
    const uint64_t mixBytes = bytesPerFrame * static_cast<uint64_t>(f.frames) * 4u;
    if (mixBytes > static_cast<uint64_t>(INT32_MAX)) return false;
    auto* block = static_cast<int32_t*>(qvCalloc(1, static_cast<size_t>(mixBytes)));
    if (!block) return false;
    qvFree(mixBlock);
    mixBlock = block;
    format = f;
    format.kind = 1;
    format.bytesPerFrame = static_cast<int32_t>(bytesPerFrame);
    format.bytesPerBlock = static_cast<int32_t>(bytesPerFrame * static_cast<uint64_t>(f.frames));
    blockMilliseconds =
        f.sampleRate > 0 ? 1000.0f * static_cast<float>(f.frames) / static_cast<float>(f.sampleRate) : 0.0f;
    blockMillisecondsInt = static_cast<int32_t>(blockMilliseconds);
    return true;
}

void DsfxDevice::start() {
    if (started) return;
    started = 1;
    // A stop still pending was never carried out: the output runs on, and must not be stopped
    // now that a buffer plays again.
    deferred.stopPending = 0;
    // A guard is stopping the output outside the lock right now: starting it meanwhile would
    // race that stop (or be undone by it). The guard starts it again once it has stopped.
    if (deferred.stopping)
        deferred.restart = 1;
    else if (deferred.device)
        deferred.device->startOutput();
}

void DsfxDevice::requestStop() {
    if (!started) return;
    started = 0;
    // The stop under way covers this one.
    if (deferred.stopping)
        deferred.restart = 0;
    else
        deferred.stopPending = 1;
}

bool DsfxDevice::anyPlaying() const {
    for (SListElement* e = buffers.head(); e; e = e->next)
        if (static_cast<const AomCBuffer*>(e->data)->playing) return true;
    return false;
}

int DsfxDevice::render(int32_t* output) {
    if (AomMasterRecord* master = server->masterRecord()) {
        const int32_t request = loadShared(&master->masterVolumeRequest);
        if (request != master->masterVolume) storeShared(&master->masterVolume, request);
    }
    if (!mixBlock) return QV_NO_MEMORY;
    QssContext* context = server->context();
    if (QvContext* base = context ? context->getQvContext() : nullptr) base->advanceClock(blockMillisecondsInt);

    int count = 0;
    SListWalker groupWalker(groups);
    while (auto* g = static_cast<AomSrcg*>(groupWalker.next())) {
        SListWalker bufferWalker(g->buffers);
        while (auto* b = static_cast<AomCBuffer*>(bufferWalker.next())) {
            ++count;
            if (!b->playing || !b->record) continue;
            if (loadShared(&b->record->volumeChanged) == 1) {
                b->volume = clampLevel(loadShared(&b->record->volume));
                storeShared(&b->record->volumeChanged, 0);
            }
            if (loadShared(&b->record->panChanged) == 1) {
                b->pan = clampLevel(loadShared(&b->record->pan));
                storeShared(&b->record->panChanged, 0);
            }
        }
    }
    if (count == 0) return 0;

    AudioBlockDesc mix;
    mix.channels = format.channels;
    mix.bits = 32;
    mix.frames = format.frames;
    mix.data = mixBlock;
    mix.sampleRate = format.sampleRate;

    bool first = true;
    bool rendered = false;
    groupWalker.reset(groups);
    while (auto* g = static_cast<AomSrcg*>(groupWalker.next())) {
        if (!g->render()) continue;
        rendered = true;
        AudioBlockDesc groupBlock;
        groupBlock.channels = format.channels;
        groupBlock.bits = 32;
        groupBlock.frames = g->frames;
        groupBlock.data = g->outputBlock;
        groupBlock.sampleRate = g->sampleRate;
        g->converter->convert(&groupBlock, &mix, first);
        first = false;
    }
    if (rendered) {
        softClipBlock(mixBlock, format.frames * format.channels);
        std::memcpy(output, mixBlock, static_cast<size_t>(format.bytesPerBlock));
    } else {
        std::memset(output, 0, static_cast<size_t>(format.bytesPerBlock));
    }
    return 0;
}
