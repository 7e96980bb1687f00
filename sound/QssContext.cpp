#include "sound/QssContext.h"

#include <cstdio>
#include <cstring>

#include "base/QvContext.h"
#include "base/QvString.h"
#include "sound/MyAomBufferGuard.h"
#include "sound/QssAim.h"
#include "sound/QssAomDevice.h"
#include "sound/QvDeviceAudio.h"
#include "sound/QssDialogHooks.h"
#include "ui/QvDialog.h"
#include "ui/QvStdDialogs.h"
#include "ui/StringResource.h"

namespace {

QssContextHooks gHooks;
std::atomic<uint32_t> gObjectCounter{0};

const char* kRecentFilesPath = "quorvane/wembric/mru.xml";

}  // namespace

void qssSetContextHooks(const QssContextHooks& hooks) {
    gHooks = hooks;
}
const QssContextHooks& qssContextHooks() {
    return gHooks;
}

int32_t nextObjectNumber() {
    // Names are looked up in a registry, so they must stay distinct for as long as records live;
    // a counter does that where object addresses cut to 32 bits did not.
    uint32_t v = gObjectCounter.fetch_add(1, std::memory_order_relaxed);
    return static_cast<int32_t>(v % static_cast<uint32_t>(INT32_MAX)) + 1;
}

int makeObjectName(char* out, size_t outSize, const char* prefix, int32_t n) {
    if (!out || outSize == 0) return 0;
    const int written = std::snprintf(out, outSize, "%s%d", prefix ? prefix : "", static_cast<int>(n));
    if (written < 0) {
        out[0] = 0;
        return 0;
    }
    return static_cast<size_t>(written) < outSize ? written : static_cast<int>(outSize - 1);
}

// ---------------------------------------------------------------------------------------------
// Host menu

intptr_t QssHostMenuClass::report(int firstId, const char* firstText, int secondId, const char* secondText) {
    if (!context) return 0;
    return context->callHost(reinterpret_cast<void*>(&QssHostMenuClass::pressCallback), this, firstId, firstText,
                             secondId, secondText);
}

intptr_t QssHostMenuClass::setSoftKeys(const char* firstText, const char*, int firstId, const char* secondText,
                                       const char*, int secondId) {
    if (!firstText) {
        firstText = secondText;
        firstId = secondId;
        secondText = nullptr;
    }
    if (!firstText) firstId = 0;
    if (!secondText) secondId = 0;
    return report(firstId, firstText, secondId, secondText);
}

intptr_t QssHostMenuClass::clearSoftKeys() {
    return report(0, "", 0, "");
}

void QssHostMenuClass::restore() {
    if (enabled) clearSoftKeys();
}

void QssHostMenuClass::press(int32_t id) {
    QvDialog* top = context ? context->topDialog() : nullptr;
    if (top) QvWidget::postEvent(top, static_cast<uint32_t>(id), 0);
}

void QssHostMenuClass::pressCallback(QssHostMenuClass* menu, int32_t id) {
    if (menu) menu->press(id);
}

void QssHostMenuClass::pressFromHost(void* callback, void* menu, int32_t id) {
    if (callback) reinterpret_cast<QssSoftKeyPressFn>(callback)(static_cast<QssHostMenuClass*>(menu), id);
}

// ---------------------------------------------------------------------------------------------
// Output mixer guard

void AomGuardedServer::lock() {
    if (guardContext) guardContext->lock();
}

void AomGuardedServer::unlock() {
    if (guardContext) guardContext->unlock();
}

MyAomBufferGuardLockScoped::MyAomBufferGuardLockScoped(AomGuardedServer* server) : server(server) {
    if (server) server->lock();
}

MyAomBufferGuardLockScoped::~MyAomBufferGuardLockScoped() {
    if (!server) return;
    // The stop is claimed while the lock is still held, since its flags change only under the
    // lock; two guards ending at once thus never both stop. Held further out on this thread, it
    // stays pending: stopping now would wait for a callback that waits for our lock, so the
    // outermost guard carries it out.
    AomDeferredStop* stop = server->deferredStop;
    QssContext* context = server->soundContext();
    for (;;) {
        QvDeviceAudio* device = nullptr;
        if (stop && stop->stopPending && !stop->stopping && context && context->isLockedByCurrentThread() &&
            context->lockDepth() == 1) {
            stop->stopPending = 0;
            device = stop->device;
            if (device) stop->stopping = 1;
        }
        server->unlock();
        if (!device) return;
        device->stopOutput();
        server->lock();
        stop->stopping = 0;
        // The restart renders its first blocks here, and a producer may stop again in them: the
        // next round carries that stop out too.
        if (stop->restart) {
            stop->restart = 0;
            device->startOutput();
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Sound maps

QssSndmap::~QssSndmap() {
    qvFree(data);
    data = nullptr;
}

bool QssSndmap::load(QssContext* mapOwner, QvStream* stream, const char* mapName) {
    owner = mapOwner;
    if (!QvBase::init()) return false;
    if (mapName) {
        size_t n = std::strlen(mapName);
        if (n >= sizeof(name)) n = sizeof(name) - 1;
        std::memcpy(name, mapName, n);
        name[n] = '\0';
        namePtr = name;
    } else {
        qvAssert(!owner);
        name[0] = '\0';
        namePtr = nullptr;
    }
    if (!stream) return false;

    QssSndmapDecodeRecord record;
    record.owner = owner;
    QssAudioFormat decoded;
    int decodedFrames = 0;
    void* result = decodeFileToMemory(stream, &decoded, &decodedFrames, &record);
    if (!result || qvIsErrorResult(result)) return false;

    int bytesPerSample = decoded.bitsPerSample / 8;
    uint64_t total = 0;
    bool sane = decodedFrames >= 0 && decoded.channels > 0 && bytesPerSample > 0;
    if (sane) {
        total = static_cast<uint64_t>(decodedFrames) * static_cast<uint64_t>(decoded.channels) *
                static_cast<uint64_t>(bytesPerSample);
        sane = total <= static_cast<uint64_t>(INT32_MAX);
    }
    if (!sane) {
        qvFree(result);
        return false;
    }
    data = result;
    format = decoded;
    frames = decodedFrames;
    bytes = static_cast<int32_t>(total);
    return true;
}

void QssSndmap::release() {
    if (owner)
        owner->releaseSndmap(this);
    else
        QvBase::release();
}

QssSndmap* QssContext::createSndmap(QssContext* owner, QvStream* stream, const char* name) {
    QssSndmap* map = new (std::nothrow) QssSndmap();
    if (!map) return nullptr;
    if (!map->load(owner, stream, name)) {
        delete map;
        return nullptr;
    }
    return map;
}

QssSndmap* QssContext::findOrLoadSndmap(QvStream* stream, const char* name) {
    if (!name) {
        qvAssert(false);
        return nullptr;
    }
    if (*name) {
        QssSndmap* found = nullptr;
        sndmaps.lock();
        for (auto* n = sndmaps.firstNode(); n; n = n->next) {
            QssSndmap* map = n->element;
            if (map && map->getName() && compareTextNoCase(map->getName(), name) == 0) {
                map->retain();
                found = map;
                break;
            }
        }
        sndmaps.unlock();
        if (found) return found;
    } else {
        qvAssert(false);
    }
    QssSndmap* map = createSndmap(this, stream, name);
    if (!map) return nullptr;
    // A map with an owner but off the list could never be released.
    if (sndmaps.append(map) != 0) {
        delete map;
        return nullptr;
    }
    return map;
}

void QssContext::releaseSndmap(QssSndmap* map) {
    if (!map) return;
    sndmaps.lock();
    bool listed = false;
    for (auto* n = sndmaps.firstNode(); n; n = n->next) {
        if (n->element == map) {
            listed = true;
            break;
        }
    }
    if (listed) {
        if (map->getRefCount() <= 1) sndmaps.remove(map);
        map->releaseNoDelete();
    }
    sndmaps.unlock();
    if (map->getRefCount() <= 0) delete map;
}

QssSndmap* loadSndmap(QvStream* stream, const char* name, QssContext* context) {
    if (context && name && *name) return context->findOrLoadSndmap(stream, name);
    return QssContext::createSndmap(nullptr, stream, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Context

QssContext::QssContext() {
    sndmaps.setOwnsElements(true);
    liveBlocks = 0;
}

QssContext::~QssContext() {
    delete mru;
    mru = nullptr;
    // The device goes quiet first, so that its callbacks cannot reach a deleted server.
    if (audioDevice) {
        audioDevice->stopOutput();
        audioDevice->stopInput();
    }
    if (aimServer) {
        if (aimServerDeleter) aimServerDeleter(aimServer);
        aimServer = nullptr;
    }
    if (aomServer) {
        if (aomServerDeleter) aomServerDeleter(aomServer);
        aomServer = nullptr;
    }
    delete audioDevice;
    audioDevice = nullptr;
    if (gmBankOwnsBytes && gmBankBytes) qvFree(gmBankBytes);
    gmBankBytes = nullptr;
    gmBankSize = 0;
    if (gmBank) {
        if (gHooks.releaseGmBank) gHooks.releaseGmBank(gmBank);
        gmBank = nullptr;
    }
    while (sndmaps.count() > 0) delete sndmaps.removeLast();
    delete menu;
    menu = nullptr;
    delete strings;
    strings = nullptr;
    qvAssert(liveBlocks == 0);
}

bool QssContext::init(QvContext* base) {
    qvAssert(base != nullptr);
    baseContext = base;
    if (!menu) menu = new (std::nothrow) QssHostMenuClass(this);
    if (!QvBase::init()) return false;
    if (base) base->setSoundContext(this);
    apps.setOwnsElements(false);
    dialogs.setOwnsElements(false);
    if (!mru) mru = new (std::nothrow) MruList(base, kRecentFilesPath);
    qssInstallDialogHostHooks();
    return true;
}

void QssContext::lock() {
    soundLock.lock();
    if (++depth == 1) lockOwner.store(std::this_thread::get_id(), std::memory_order_relaxed);
    qvAssert(depth <= kMaxLockDepth);
}

void QssContext::unlock() {
    // Only the holder may unlock: anyone else would touch the depth unguarded and leave a lock
    // it does not own. This covers the unlock without a lock, whose depth would go below 0.
    if (!isLockedByCurrentThread()) {
        qvAssert(false);
        return;
    }
    if (--depth == 0) lockOwner.store(std::thread::id(), std::memory_order_relaxed);
    soundLock.unlock();
}

bool QssContext::isLockedByCurrentThread() const {
    return lockOwner.load(std::memory_order_relaxed) == std::this_thread::get_id();
}

void QssContext::setHostCallback(QssHostCallbackFn fn, void* arg) {
    hostFn = fn;
    hostArg = arg;
}

intptr_t QssContext::callHost(void* a, void* b, int32_t c, const char* d, int32_t e, const char* f) {
    if (!hostFn) return 0;
    return hostFn(hostArg, a, b, c, d, e, f);
}

void QssContext::setStrings(StringResource* catalogue) {
    if (strings != catalogue) delete strings;
    strings = catalogue;
}

void QssContext::audioFormat(int* outRate, int* outChannels, int* inRate, int* inChannels, int* frames,
                             int* buffers) const {
    getDefaultAudioFormat(outRate, outChannels, inRate, inChannels, frames, buffers);
    const int fixed = audioDevice ? audioDevice->fixedEngineRate() : 0;
    if (fixed <= 0) return;
    if (outRate) *outRate = fixed;
    if (inRate) *inRate = fixed;
}

QvDeviceAudio* QssContext::getAudioDevice() {
    if (audioDevice) return audioDevice;
    int outRate = 0, outChannels = 0, inRate = 0, inChannels = 0, frames = 0, buffers = 0;
    getDefaultAudioFormat(&outRate, &outChannels, &inRate, &inChannels, &frames, &buffers);
    qvAssert(outRate >= 11025 && outChannels == 2 && inRate == outRate && inChannels == outChannels);
    if (configuredFrames > 0) frames = configuredFrames;
    if (configuredBuffers > 0) buffers = configuredBuffers;
    qvAssert(frames > 0 && buffers > 1);
    engineSampleRate = outRate;
    audioDevice = createAudioDevice(baseContext, outRate, outChannels, frames, buffers);
    return audioDevice;
}

void QssContext::setAudioDevice(QvDeviceAudio* device) {
    if (audioDevice == device) return;
    if (audioDevice) {
        audioDevice->stopOutput();
        audioDevice->stopInput();
        // An output mixer bound to the old device would start and stop it after its deletion.
        // Its groups were sized for that device's format, so it stays unbound and renders nothing.
        DsfxDevice* side = aomServer ? aomServer->deviceSide() : nullptr;
        if (side && side->deferred.device == audioDevice) {
            lock();
            side->deferred.device = nullptr;
            side->deferred.stopPending = 0;
            side->deferred.restart = 0;
            side->started = 0;
            unlock();
        }
        // The same holds for the input mixer: unbound, it delivers nothing and opens no buffer.
        DsidDevice* input = aimServer ? aimServer->deviceSide() : nullptr;
        if (input && input->platform == audioDevice) {
            lock();
            input->platform = nullptr;
            input->running = 0;
            input->stopPending = 0;
            input->restart = 0;
            unlock();
        }
        delete audioDevice;
    }
    audioDevice = device;
}

bool QssContext::deviceHasInput() {
    return audioDevice && audioDevice->hasInput();
}

void QssContext::setBlockFrames(int frames) {
    if (frames < 256 || frames > 8192) {
        qvAssert(false);
        return;
    }
    configuredFrames = frames;
}

void QssContext::setBlockBuffers(int count) {
    if (count < 2 || count > 32) {
        qvAssert(false);
        return;
    }
    configuredBuffers = count;
}

void QssContext::setSampleRate(int rate) {
    if (rate <= 1000 || rate >= 200000) {
        qvAssert(false);
        return;
    }
    engineSampleRate = rate;
}

void QssContext::setAomServer(AomServer* server, void (*deleter)(AomServer*)) {
    aomServer = server;
    aomServerDeleter = deleter;
}

void QssContext::setAimServer(AimServer* server, void (*deleter)(AimServer*)) {
    aimServer = server;
    aimServerDeleter = deleter;
}

void QssContext::addApp(QvBase* app) {
    apps.append(app);
}
bool QssContext::removeApp(QvBase* app) {
    return apps.remove(app);
}
QvBase* QssContext::lastApp() const {
    return apps.last();
}

QvBase* QssContext::firstApp() const {
    apps.lock();
    QvBase* app = apps.firstNode() ? apps.firstNode()->element : nullptr;
    apps.unlock();
    return app;
}

bool QssContext::setAppPlaying(bool playing) {
    QvBase* app = firstApp();
    const auto post = qssContextHooks().postAppValue;
    if (!app || !post) return false;
    return post(app, playing ? 1 : 0);
}

void QssContext::pushDialog(QvDialog* dialog) {
    dialogs.append(dialog);
}
QvDialog* QssContext::topDialog() const {
    return dialogs.last();
}

void QssContext::popDialog(QvDialog* dialog) {
    if (dialogs.count() == 0) {
        qvAssert(false);
        return;
    }
    dialogs.remove(dialog);
    QvDialog* top = dialogs.last();
    if (!top) {
        if (menu) menu->restore();
    } else {
        top->setupSoftKeys();
    }
}

namespace {

// A block that cannot be had stays empty and uncounted: a null pointer with a size would
// invite writes through it, and a count nobody frees would never return to 0.
void emptyBlock(QssDataBlock* block) {
    block->data = nullptr;
    block->size = 0;
}

}  // namespace

void QssContext::allocAudioData(int count, int size, QssDataBlock* block) {
    if (!block) return;
    if (count < 0 || size < 0) {
        qvAssert(false);
        emptyBlock(block);
        return;
    }
    uint64_t n = static_cast<uint64_t>(count) * static_cast<uint64_t>(size);
    void* p = n <= static_cast<uint64_t>(INT32_MAX) ? qvCalloc(static_cast<size_t>(n), 1) : nullptr;
    holdBlock(block, p, static_cast<int32_t>(n));
}

void QssContext::allocData(int size, QssDataBlock* block) {
    if (!block) return;
    qvAssert(size <= 10000000);
    void* p = size >= 0 ? qvMalloc(static_cast<size_t>(size)) : nullptr;
    holdBlock(block, p, size);
}

void QssContext::holdBlock(QssDataBlock* block, void* data, int32_t size) {
    if (!data) {
        emptyBlock(block);
        return;
    }
    memoryLock.lock();
    ++liveBlocks;
    memoryLock.unlock();
    block->data = data;
    block->size = size;
}

void QssContext::freeAudioData(QssDataBlock* block) {
    if (!block || !block->data) return;
    memoryLock.lock();
    --liveBlocks;
    qvAssert(liveBlocks >= 0);
    memoryLock.unlock();
    qvFree(block->data);
    block->data = nullptr;
    block->size = 0;
}

int QssContext::liveBlockCount() {
    memoryLock.lock();
    int n = liveBlocks;
    memoryLock.unlock();
    return n;
}
