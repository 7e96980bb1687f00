#include "sound/QssAim.h"

#include <cstring>
#include <new>

#include "base/QvString.h"
#include "sound/QssAomDevice.h"  // mixBlock32, QvDspLibSrconv, shared records
#include "sound/QssContext.h"
#include "sound/QssConvert.h"
#include "sound/QssFxP.h"
#include "sound/QvDeviceAudio.h"

namespace {

int32_t* allocSamples(int64_t count) {
    if (count <= 0 || count * 4 > INT32_MAX) return nullptr;
    return static_cast<int32_t*>(qvCalloc(static_cast<size_t>(count), 4));
}

void storeBlock(const int32_t* source, int sourceChannels, int32_t* destination, int destinationChannels,
                int frames) {
    AudioBlockDesc s;
    s.channels = sourceChannels;
    s.bits = 32;
    s.frames = frames;
    s.data = const_cast<int32_t*>(source);
    AudioBlockDesc d;
    d.channels = destinationChannels;
    d.bits = 32;
    d.frames = frames;
    d.data = destination;
    mixBlock32(&s, &d, 1);
}

int bytesPerSample(int bits) {
    return bits == 16 ? 2 : (bits == 32 ? 4 : 1);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Groups

SampleRateConversionGroup::SampleRateConversionGroup(DsidDevice* side, int32_t rate) : device(side), sampleRate(rate) {
    const AimDeviceFormat& df = side->format;
    if (df.sampleRate <= 0 || df.frames <= 0 || df.channels < 1 || df.channels > 2 || rate <= 0) {
        status = QV_ERROR;
        return;
    }
    frames = df.frames;
    if (rate != df.sampleRate) {
        QvSrconvDesc d;
        d.channels = df.channels;
        d.sourceRate = df.sampleRate;
        d.sourceFrames = df.frames;
        d.destinationRate = rate;
        d.destinationFrames = 0;
        converter = QvDspLibSrconv::create(&d);
        if (!converter) {
            status = QV_ERROR;
            return;
        }
        frames = d.destinationFrames;
    }
    deviceCopy = allocSamples(static_cast<int64_t>(df.frames) * df.channels);
    converted = allocSamples(static_cast<int64_t>(frames) * df.channels);
    twoChannelA = allocSamples(static_cast<int64_t>(frames) * 2);
    twoChannelB = allocSamples(static_cast<int64_t>(frames) * 2);
    if (!deviceCopy || !converted || !twoChannelA || !twoChannelB) status = QV_NO_MEMORY;
}

SampleRateConversionGroup::~SampleRateConversionGroup() {
    if (converter) converter->release();
    qvFree(deviceCopy);
    qvFree(converted);
    qvFree(twoChannelA);
    qvFree(twoChannelB);
}

void SampleRateConversionGroup::convert(const int32_t* deviceBlock) {
    const AimDeviceFormat& df = device->format;
    storeBlock(deviceBlock, df.channels, deviceCopy, df.channels, df.frames);
    if (!converter) {
        result = deviceCopy;
        return;
    }
    AudioBlockDesc s;
    s.channels = df.channels;
    s.bits = 32;
    s.frames = df.frames;
    s.data = deviceCopy;
    s.sampleRate = df.sampleRate;
    AudioBlockDesc d;
    d.channels = df.channels;
    d.bits = 32;
    d.frames = frames;
    d.data = converted;
    d.sampleRate = sampleRate;
    converter->convert(&s, &d, true);
    result = converted;
}

SampleRateConversionGroup* SrcgManager::findOrCreateGroup(DsidDevice* device, int32_t rate) {
    if (!device) return nullptr;
    SListWalker walker(device->groups);
    while (auto* group = static_cast<SampleRateConversionGroup*>(walker.next()))
        if (group->sampleRate == rate) return group;
    auto* group = new (std::nothrow) SampleRateConversionGroup(device, rate);
    if (!group) return nullptr;
    // A group without its converter or blocks could not convert a block: it is never listed.
    if (!group->valid() || !device->groups.pushFront(group)) {
        delete group;
        return nullptr;
    }
    return group;
}

// ---------------------------------------------------------------------------------------------
// Device-side buffers

AimCBuffer::AimCBuffer(AimServer* owner, AimCSession* ownerSession, AimBufferDesc* desc, DsidDevice* side,
                       SampleRateConversionGroup* bufferGroup)
    : server(owner), session(ownerSession), device(side), group(bufferGroup) {
    format = desc->format;
    bytesPerFrame = format.channels * bytesPerSample(format.bitsPerSample);
    frames = group->frames;
    bytesPerBlock = frames * bytesPerFrame;  // frames is bounded by the group's blocks
    callback = desc->callback;
    user = desc->user;
    clientBlock = static_cast<uint8_t*>(qvCalloc(static_cast<size_t>(bytesPerBlock) + 7, 1));
    makeObjectName(recordName, sizeof(recordName), "AIMBuf", nextObjectNumber());
    record = static_cast<AimBufferRecord*>(aomCreateRecord(server->context(), recordName, sizeof(AimBufferRecord)));
    if (!clientBlock || !record || !device->buffers.pushFront(this)) {
        status = QV_NO_MEMORY;
        return;
    }
    record->frames = frames;
    record->bytesPerBlock = bytesPerBlock;
    record->level = 127;
    record->pan = 64;
    if (!group->buffers.pushFront(this)) {
        device->buffers.remove(this);
        status = QV_NO_MEMORY;
        return;
    }
    const AimDeviceFormat& df = device->format;
    desc->blockMilliseconds = static_cast<int32_t>(static_cast<int64_t>(df.frames) * 1000 / df.sampleRate);
    desc->frames = frames;
    desc->framesAgain = frames;
    desc->bytesPerBlock = bytesPerBlock;
    desc->bytesPerFrame = bytesPerFrame;
}

AimCBuffer::~AimCBuffer() {
    stop();
    if (server) server->detach(this);
    device->buffers.remove(this);
    aomReleaseRecord(server ? server->context() : nullptr, recordName, record);
    qvFree(clientBlock);
    qvFree(fxWork);
}

void AimCBuffer::start() {
    active = 1;
    if (record) __atomic_store_n(&record->active, 1, __ATOMIC_RELAXED);
    device->start();
}

void AimCBuffer::stop() {
    if (!active) return;
    active = 0;
    if (record) __atomic_store_n(&record->active, 0, __ATOMIC_RELAXED);
    if (!device->anyActive()) device->requestStop();
}

int AimCBuffer::setFx(QssFxP* unit, int flags) {
    fx = nullptr;
    fxFlags = 0;
    qvFree(fxWork);
    fxWork = nullptr;
    if (!unit) return 0;
    const bool after = (flags & AIM_FX_AFTER_CHANNELS) != 0;
    // The unit sees the block at the client rate: with the flag in the client's channels, without
    // it in the device's.
    QssBlockFormat bf;
    bf.sampleRate = format.sampleRate;
    bf.channels = after ? format.channels : device->format.channels;
    bf.frames = frames;
    bf.samples = frames * bf.channels;
    bf.bytes = bf.samples * 4;
    callUnitConfigure(unit, &bf);
    if (after) {
        fxWork = allocSamples(bf.samples);
        if (!fxWork) return QV_NO_MEMORY;
    }
    fx = unit;
    fxFlags = flags;
    return 0;
}

void AimCBuffer::call() {
    info.block = clientBlock;
    info.bytes = bytesPerBlock;
    info.user = user;
    callback(this, &info);
}

void AimCBuffer::deliverDeviceBlock(const int32_t* block, int32_t bytes) {
    if (bytes <= 0 || bytes > bytesPerBlock) bytes = bytesPerBlock;
    std::memcpy(clientBlock, block, static_cast<size_t>(bytes));
    call();
}

void AimCBuffer::deliver() {
    const int devChannels = device->format.channels;
    const int channels = format.channels;
    const bool after = fx && (fxFlags & AIM_FX_AFTER_CHANNELS);
    const bool before = fx && !after;
    const int32_t* source = group->result;
    if (channels == devChannels) {
        if (before) {
            std::memcpy(group->twoChannelA, source, static_cast<size_t>(frames) * devChannels * 4);
            fx->process(group->twoChannelA, nullptr);
            source = group->twoChannelA;
        }
    } else {
        if (before) {
            std::memcpy(group->twoChannelB, source, static_cast<size_t>(frames) * devChannels * 4);
            fx->process(group->twoChannelB, nullptr);
            source = group->twoChannelB;
        }
        storeBlock(source, devChannels, group->twoChannelA, channels, frames);
        source = group->twoChannelA;
    }
    const int samples = frames * channels;
    if (format.bitsPerSample == 32) {
        std::memcpy(clientBlock, source, static_cast<size_t>(samples) * 4);
        if (after) fx->process(reinterpret_cast<int32_t*>(clientBlock), nullptr);
    } else {
        if (after) {
            std::memcpy(fxWork, source, static_cast<size_t>(samples) * 4);
            fx->process(fxWork, nullptr);
            source = fxWork;
        }
        if (format.bitsPerSample == 16)
            convertSamplesToPcm16(source, reinterpret_cast<int16_t*>(clientBlock), samples);
        else
            convertSamplesToPcm8(source, reinterpret_cast<int8_t*>(clientBlock), samples);
    }
    call();
}

// ---------------------------------------------------------------------------------------------
// Device-side sessions

AimCSession::AimCSession(AimServer* owner) : server(owner) {
    makeObjectName(recordName, sizeof(recordName), "AIMSes", nextObjectNumber());
    record = static_cast<AimSessionRecord*>(aomCreateRecord(server->context(), recordName, sizeof(AimSessionRecord)));
    if (!record) {
        status = QV_NO_MEMORY;
        return;
    }
    record->level = 127;
}

AimCSession::~AimCSession() {
    SListWalker walker(buffers);
    while (auto* b = static_cast<AimCBuffer*>(walker.next())) closeBuffer(b);
    aomReleaseRecord(server->context(), recordName, record);
}

AimCBuffer* AimCSession::openBuffer(AimBufferDesc* desc) {
    AimCBuffer* b = server->createBuffer(this, desc);
    if (qvIsErrorResult(b)) return b;
    if (!buffers.pushFront(b)) {
        delete b;
        return qvErrorPtr<AimCBuffer>(QV_NO_MEMORY);
    }
    return b;
}

void AimCSession::closeBuffer(AimCBuffer* b) {
    if (!b || !buffers.remove(b)) return;
    delete b;  // stops it and takes it out of its group and the device side
}

// ---------------------------------------------------------------------------------------------
// Device side

DsidDevice::DsidDevice(AimServer* owner) : server(owner) {}

DsidDevice::~DsidDevice() {
    SListWalker walker(groups);
    while (auto* g = static_cast<SampleRateConversionGroup*>(walker.next())) delete g;
    groups.clear();
    buffers.clear();
}

int DsidDevice::prepareCallback(void* arg, const QssBlockFormat* f) {
    auto* self = static_cast<DsidDevice*>(arg);
    if (self && f) self->announcedBytes = f->bytes;
    return 0;
}

int DsidDevice::captureCallback(void* arg, const int32_t* block, void*) {
    auto* self = static_cast<DsidDevice*>(arg);
    if (!self || !block) return 0;
    self->server->lock();
    if (!self->stopPending) self->distribute(block);
    self->server->unlock();
    return 0;
}

void DsidDevice::attach(QvDeviceAudio* device) {
    platform = device;
    format.sampleRate = device->sampleRate();
    format.channels = device->channels();
    format.bits = 32;
    running = 0;
}

void DsidDevice::setFormat() {
    format.frames = platform->blockFrames();
    format.bytesPerFrame = 4 * format.channels;
    format.bytesPerBlock = format.frames * format.bytesPerFrame;
}

bool DsidDevice::anyActive() const {
    for (SListElement* e = buffers.head(); e; e = e->next)
        if (static_cast<AimCBuffer*>(e->data)->active) return true;
    return false;
}

void DsidDevice::start() {
    if (running || !platform) return;
    running = 1;
    // A stop asked for but not yet carried out leaves the input running: it is simply withdrawn.
    if (stopPending) {
        stopPending = 0;
        return;
    }
    if (stopping) {
        restart = 1;
        return;
    }
    platform->startInput();
}

void DsidDevice::requestStop() {
    if (!running) return;
    running = 0;
    restart = 0;
    stopPending = 1;
}

void DsidDevice::distribute(const int32_t* block) {
    if (buffers.empty()) return;
    for (SListElement* e = groups.head(); e; e = e->next)
        static_cast<SampleRateConversionGroup*>(e->data)->convertedThisBlock = 0;
    for (SListElement* e = buffers.head(); e; e = e->next) {
        auto* b = static_cast<AimCBuffer*>(e->data);
        if (!b->active || !b->callback) continue;
        const QssAudioFormat& f = b->format;
        // A buffer in the device's own format takes the block as it came, unless it runs an FX.
        if (!b->fx && f.bitsPerSample == 32 && f.sampleRate == format.sampleRate && f.channels == format.channels &&
            f.reserved == 0) {
            b->deliverDeviceBlock(block, announcedBytes);
            continue;
        }
        SampleRateConversionGroup* g = b->group;
        if (!g->convertedThisBlock) {
            g->convert(block);
            g->convertedThisBlock = 1;
            ++conversions;
        }
        b->deliver();
    }
}

// ---------------------------------------------------------------------------------------------
// Server

AimServer::AimServer(QssContext* context) : owner(context), groups(this) {}

AimServer::~AimServer() {
    closeDevice();
    aomReleaseRecord(owner, "AIM", master);
}

bool AimServer::init() {
    if (!QvBase::init()) return false;
    master = static_cast<AimMasterRecord*>(aomCreateRecord(owner, "AIM", sizeof(AimMasterRecord)));
    if (!master) return false;
    master->level = 127;
    openDevice();
    return device != nullptr;
}

void AimServer::lock() {
    if (owner) owner->lock();
}

void AimServer::unlock() {
    if (owner) owner->unlock();
}

void AimServer::openDevice() {
    device = new (std::nothrow) DsidDevice(this);
    if (!device) return;
    QvDeviceAudio* platform = owner ? owner->getAudioDevice() : nullptr;
    if (!platform) return;
    platform->setInputClient(device, &DsidDevice::prepareCallback, &DsidDevice::captureCallback);
    device->attach(platform);
    device->setFormat();
}

void AimServer::closeDevice() {
    if (!device) return;
    if (device->platform) device->platform->setInputClient(nullptr, nullptr, nullptr);
    device->platform = nullptr;
    delete device;
    device = nullptr;
}

AimCBuffer* AimServer::createBuffer(AimCSession* session, AimBufferDesc* desc) {
    if (!desc || !device) return qvErrorPtr<AimCBuffer>(QV_ERROR);
    const QssAudioFormat& f = desc->format;
    if (f.bitsPerSample != 8 && f.bitsPerSample != 16 && f.bitsPerSample != 32) return qvErrorPtr<AimCBuffer>(QV_ERROR);
    if (f.channels < 1 || f.channels > 2 || f.sampleRate <= 0) return qvErrorPtr<AimCBuffer>(QV_ERROR);
    // Without a platform device there is no format to convert from and no block will come.
    if (!device->isBound()) return qvErrorPtr<AimCBuffer>(QV_ERROR);
    SampleRateConversionGroup* group = groups.findOrCreateGroup(device, f.sampleRate);
    if (!group) return qvErrorPtr<AimCBuffer>(QV_NO_MEMORY);
    auto* buffer = new (std::nothrow) AimCBuffer(this, session, desc, device, group);
    if (buffer && buffer->status == 0) return buffer;
    if (buffer)
        delete buffer;  // takes a group made for it alone with it
    else if (group->buffers.empty() && device->groups.remove(group))
        delete group;
    return qvErrorPtr<AimCBuffer>(QV_NO_MEMORY);
}

void AimServer::detach(AimCBuffer* buffer) {
    if (!device || !buffer || !buffer->group) return;
    SampleRateConversionGroup* group = buffer->group;
    group->buffers.remove(buffer);
    buffer->group = nullptr;
    if (group->buffers.empty() && device->groups.remove(group)) delete group;
}

// ---------------------------------------------------------------------------------------------
// Guard

MyAimBufferGuardLockScoped::MyAimBufferGuardLockScoped(AimServer* s) : server(s) {
    if (server) server->lock();
}

MyAimBufferGuardLockScoped::~MyAimBufferGuardLockScoped() {
    if (!server) return;
    QssContext* context = server->context();
    for (;;) {
        DsidDevice* side = server->deviceSide();
        QvDeviceAudio* platform = nullptr;
        // Claimed under the lock and only by the outermost hold: stopping with the lock held would
        // wait for a capture callback that waits for the lock.
        if (side && side->stopPending && !side->stopping && context && context->lockDepth() == 1 &&
            context->isLockedByCurrentThread()) {
            side->stopPending = 0;
            platform = side->platform;
            if (platform) side->stopping = 1;
        }
        server->unlock();
        if (!platform) return;
        platform->stopInput();
        server->lock();
        side->stopping = 0;
        if (side->restart) {
            side->restart = 0;
            platform->startInput();
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Sessions

AimSession* QssContext::openAimSession() {
    if (!aimServer) {
        auto* server = new (std::nothrow) AimServer(this);
        if (!server) return nullptr;
        if (!server->init()) {
            delete server;
            return nullptr;
        }
        setAimServer(server, [](AimServer* s) { delete s; });
    }
    auto* session = new (std::nothrow) AimSession(aimServer);
    if (!session) return nullptr;
    if (!session->open()) {
        session->release();
        return nullptr;
    }
    return session;
}

AimSession::~AimSession() {
    if (!server) return;
    MyAimBufferGuardLockScoped guard(server);
    if (!client) return;
    delete client->session;
    delete client;
    client = nullptr;
}

bool AimSession::open() {
    if (!QvBase::init() || !server) return false;
    MyAimBufferGuardLockScoped guard(server);
    client = new (std::nothrow) AIMClient(server->context());
    if (!client) return false;
    auto* session = new (std::nothrow) AimCSession(server);
    if (!session || session->status != 0) {
        delete session;
        return false;
    }
    client->session = session;
    qvCopyBounded(client->recordName, session->recordName, sizeof(client->recordName));
    client->record = session->record;
    return true;
}

AimDeviceFormat* AimSession::getFormats(int* count) {
    if (count) *count = 0;
    if (!server) return nullptr;
    MyAimBufferGuardLockScoped guard(server);
    DsidDevice* side = server->deviceSide();
    if (!side || !side->isBound()) return nullptr;
    auto* copy = static_cast<AimDeviceFormat*>(qvMalloc(sizeof(AimDeviceFormat)));
    if (!copy) return nullptr;
    *copy = side->format;
    copy->kind = 1;
    if (count) *count = 1;
    return copy;
}

AIMAudioBuffer* AimSession::openBuffer(AimBufferDesc* desc) {
    if (!desc || !server) return qvErrorPtr<AIMAudioBuffer>(QV_ERROR);
    MyAimBufferGuardLockScoped guard(server);
    if (!isOpen()) return qvErrorPtr<AIMAudioBuffer>(QV_ERROR);
    auto* handle = new (std::nothrow) AIMAudioBuffer;
    if (!handle) return qvErrorPtr<AIMAudioBuffer>(QV_NO_MEMORY);
    if (desc->blockMilliseconds < 1) desc->blockMilliseconds = 1;
    AimCBuffer* buffer = client->session->openBuffer(desc);
    if (qvIsErrorResult(buffer)) {
        delete handle;
        return reinterpret_cast<AIMAudioBuffer*>(buffer);
    }
    handle->client = client;
    handle->buffer = buffer;
    qvCopyBounded(handle->recordName, buffer->recordName, sizeof(handle->recordName));
    handle->record = buffer->record;
    handle->tag = desc->tag;
    return handle;
}

int AimSession::closeBuffer(AIMAudioBuffer* handle) {
    if (!handle || !server) return QV_ERROR;
    MyAimBufferGuardLockScoped guard(server);
    if (!isOpen()) return QV_ERROR;
    client->session->closeBuffer(handle->buffer);
    delete handle;
    return 0;
}

int AimSession::startBuffer(AIMAudioBuffer* handle) {
    if (!server) return 0;
    MyAimBufferGuardLockScoped guard(server);
    if (isOpen() && handle && handle->buffer && client->session->buffers.contains(handle->buffer))
        handle->buffer->start();
    return 0;
}

int AimSession::stopBuffer(AIMAudioBuffer* handle) {
    if (!handle) return QV_ERROR;
    if (!server) return 0;
    MyAimBufferGuardLockScoped guard(server);
    if (isOpen() && handle->buffer && client->session->buffers.contains(handle->buffer)) handle->buffer->stop();
    return 0;
}

int AimSession::setBufferFx(AIMAudioBuffer* handle, QssFxP* unit, int flags) {
    if (!handle || !server) return QV_ERROR;
    MyAimBufferGuardLockScoped guard(server);
    if (!isOpen()) return QV_ERROR;
    if (!handle->buffer || !client->session->buffers.contains(handle->buffer)) return 0;
    return handle->buffer->setFx(unit, flags);
}

AIMAudioBuffer* aimSessionCreateBuffer(AimSession* session, AimBufferDesc* desc) {
    return session ? session->openBuffer(desc) : qvErrorPtr<AIMAudioBuffer>(QV_ERROR);
}
int aimSessionCloseBuffer(AimSession* session, AIMAudioBuffer* buffer) {
    return session ? session->closeBuffer(buffer) : QV_ERROR;
}
AimDeviceFormat* aimSessionGetFormats(AimSession* session, int* count) {
    if (!session) {
        if (count) *count = 0;
        return nullptr;
    }
    return session->getFormats(count);
}
int aimSessionStartClient(AimSession* session, AIMAudioBuffer* buffer, int) {
    return session ? session->startBuffer(buffer) : QV_ERROR;
}
int aimSessionStopClient(AimSession* session, AIMAudioBuffer* buffer) {
    return session ? session->stopBuffer(buffer) : QV_ERROR;
}
