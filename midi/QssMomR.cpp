#include "midi/QssMomR.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include "base/QvThread.h"
#include "dsp/FixedMath.h"

// ---- QssHeap ----

namespace {
// 10,000 events a second queued 1.6 s ahead, twice over, for every renderer together.
constexpr uint32_t kSharedEvents = 32768;
}  // namespace

// Never destroyed: renderers released by static owners at exit still give their events back.
MomBlockPool& QssHeap::sharedPool() {
    return staticBlockPool<MomEvent, sizeof(MomEvent), kSharedEvents>();
}

namespace {
struct LongEventTag;
// SysEx messages and the marker texts that carry network commands, queued as a file primes, a
// hundred a second 1.6 s ahead, twice over, for every renderer together.
constexpr uint32_t kLongEvents = 2048;
}  // namespace

MomBlockPool& QssHeap::longPool() {
    return staticBlockPool<LongEventTag, kLongEventBytes, kLongEvents>();
}

// The block count is recorded only; the shared pool's capacity serves every heap.
bool QssHeap::init(int32_t size, int32_t count) {
    blockSize = size;
    blockCount = count;
    if (size <= 0) return false;
    return QvBase::init();
}

void* QssHeap::alloc() {
    if (static_cast<size_t>(blockSize) <= sharedPool().blockSize()) return sharedPool().take();
    return qvMalloc(static_cast<size_t>(blockSize));
}

// Blocks outside the pool go back to the allocator.
void QssHeap::free(void* block) {
    sharedPool().give(block);
}

QssHeap* createQssHeap(int32_t blockSize, int32_t blockCount) {
    auto* heap = new (std::nothrow) QssHeap();
    if (!heap) return nullptr;
    if (!heap->init(blockSize, blockCount)) {
        delete heap;
        return nullptr;
    }
    return heap;
}

// ---- helpers ----

namespace {

constexpr size_t kLongHeader = offsetof(MomEvent, word);

// origin + (t - origin) * factor, in single precision and truncated toward zero.
int32_t scaleTime(int32_t t, int32_t origin, float factor) {
    const float offset = static_cast<float>(static_cast<int64_t>(t) - origin) * factor;
    const double truncated = std::trunc(static_cast<double>(offset));
    return truncateToInt32(static_cast<double>(origin) + truncated);
}

// A long record that is not the pool's came from the allocator, off the audio thread; the pool gives those back to it.
void releaseEvent(QssHeap* heap, MomEvent* e) {
    if (e->length > 4)
        QssHeap::longPool().give(e);
    else
        heap->free(e);
}

// A long record of the pool when it fits one, else from the allocator, which the audio thread never reaches:
// there a message that does not fit is dropped.
MomEvent* takeLongEvent(int32_t length) {
    const size_t bytes = kLongHeader + static_cast<size_t>(length);
    if (bytes <= QssHeap::kLongEventBytes) return static_cast<MomEvent*>(QssHeap::longPool().take());
    if (QvAudioThreadScope::active()) return nullptr;
    return static_cast<MomEvent*>(qvMalloc(bytes));
}

}  // namespace

uint32_t QssMomR::lengthMask(int32_t length) {
    if (length >= 4) return 0xFFFFFFFFu;
    if (length == 3) return 0x00FFFFFFu;
    if (length == 2) return 0x0000FFFFu;
    return 0x000000FFu;
}

int32_t QssMomR::messageLength(uint32_t status) {
    const uint32_t s = status & 0xFF;
    if (s < 0x80 || s >= 0xF0) return 4;
    if (s >= 0xC0 && s < 0xE0) return 2;
    return 3;
}

// ---- life cycle ----

bool QssMomR::init(QssContext* ctx, StreamOpenRecord* record) {
    scaleMode.store(0);
    scaleFactor.store(1.0f);
    scaleOrigin.store(0);
    scaleRebase.store(0);
    context = ctx;
    notifyMode = 0;
    notifyRecord = nullptr;
    StreamOpenRecord rec;
    momReadOpenRecord(record, &rec);
    if (record && (rec.mode == 1 || rec.mode == 2)) notifyMode = 1;
    queue = nullptr;
    instanceCount = nullptr;
    voiceLimit = 0;
    activeVoices = nullptr;
    holdingVoice = 0;
    limiterLock = nullptr;
    drainedNotify = 1;
    if (!QssMom::init(ctx, record)) return false;

    if (record && rec.notifyCallback) {
        notifyRecord = new (std::nothrow) MomNotifyRecord{rec.notifyCallback, nullptr, rec.notifyId};
        notifyPayload = new (std::nothrow)
            MomNotifyPayload{static_cast<int32_t>(sizeof(MomNotifyPayload)), 0, 0, rec.notifyUserData};
        if (!notifyRecord || !notifyPayload) {
            delete notifyRecord;
            delete notifyPayload;
            notifyRecord = nullptr;
            notifyPayload = nullptr;
            return false;
        }
        notifyRecord->payload = notifyPayload;
    }

    auto* q = new (std::nothrow) MomEventQueue();
    if (q) {
        q->heap = createQssHeap(static_cast<int32_t>(sizeof(MomEvent)), kPooledEvents);
        if (!q->heap) {
            delete q;
            q = nullptr;
        } else {
            std::lock_guard<MomLockHolder> guard(q->lock);
            q->head = q->tail = nullptr;
            q->count = 0;
        }
    }
    if (!q) {
        delete notifyPayload;
        delete notifyRecord;
        notifyPayload = nullptr;
        notifyRecord = nullptr;
        return false;
    }
    queue = q;
    return true;
}

QssMomR::~QssMomR() {
    delete notifyPayload;
    delete notifyRecord;
    if (queue) {
        clearQueue();
        queue->heap->release();
        delete queue;
        queue = nullptr;
    }
    if (limiterLock && instanceCount) {
        std::lock_guard<MomLockHolder> guard(*limiterLock);
        --*instanceCount;
    }
}

// ---- sending ----

int QssMomR::queueInsert(int32_t time, intptr_t data, int32_t length, uint32_t upper) {
    if (!queue) return QV_ERROR;
    MomEvent* e;
    if (length > 4) {
        if (!data) return QV_ERROR;
        e = takeLongEvent(length);
        if (!e) return QV_NO_MEMORY;
        std::memcpy(momEventBytes(e), reinterpret_cast<const void*>(data), static_cast<size_t>(length));
        e->upper = 0;
    } else {
        e = static_cast<MomEvent*>(queue->heap->alloc());
        if (!e) return QV_NO_MEMORY;
        e->word = static_cast<uint32_t>(data) & lengthMask(length);
        e->upper = upper;
    }
    e->length = length;
    e->time = time;
    e->next = nullptr;

    std::lock_guard<MomLockHolder> guard(queue->lock);
    ++queue->count;
    queue->fingers.insert(queue->head, queue->tail, e, time);
    return 0;
}

int QssMomR::sendShortMessage(int32_t message, int32_t time) {
    const uint32_t word = static_cast<uint32_t>(message);
    const int32_t length = messageLength(word);
    return queueInsert(time, static_cast<intptr_t>(word), length, word & ~lengthMask(length));
}

int QssMomR::sendMessageBytes(int status, int data1, int data2, int32_t data3, int32_t time) {
    const uint32_t word = static_cast<uint32_t>(status) | (static_cast<uint32_t>(data1) << 8) |
                          ((static_cast<uint32_t>(data2) << 16) & 0x00FFFFFFu) | (static_cast<uint32_t>(data3) << 24);
    const int32_t length = messageLength(word);
    return queueInsert(time, static_cast<intptr_t>(word), length, word & ~lengthMask(length));
}

int QssMomR::sendData(intptr_t data, int32_t length, int32_t time) {
    if (length <= 4) data = static_cast<intptr_t>(static_cast<uint32_t>(data));
    return queueInsert(time, data, length, 0);
}

int32_t QssMomR::sendEventChain(const MomEvent* first) {
    int32_t queued = 0;
    for (const MomEvent* e = first; e; e = e->next) {
        const intptr_t data =
            e->length > 4 ? reinterpret_cast<intptr_t>(momEventBytes(e)) : static_cast<intptr_t>(e->word);
        if (queueInsert(e->time, data, e->length, e->length > 4 ? 0 : e->upper) == 0) ++queued;
    }
    return queued;
}

// ---- taking ----

MomEvent* QssMomR::takeEvents(int32_t time, intptr_t, intptr_t) {
    if (!queue) return nullptr;
    std::lock_guard<MomLockHolder> guard(queue->lock);
    if (!queue->head) return nullptr;
    if (time == -1) {
        MomEvent* chain = queue->head;
        queue->head = queue->tail = nullptr;
        queue->count = 0;
        queue->fingers.clear();
        return chain;
    }
    bool scaled = false;
    int32_t origin = 0;
    float factor = 1.0f;
    int32_t due = time;
    const int32_t mode = scaleMode.load(std::memory_order_relaxed);
    if (mode >= 1) {
        if (mode == 2) {
            scaleMode.store(1, std::memory_order_relaxed);
            scaleOrigin.store(time, std::memory_order_relaxed);
        }
        if (scaleRebase.exchange(0, std::memory_order_relaxed)) scaleOrigin.store(time, std::memory_order_relaxed);
        origin = scaleOrigin.load(std::memory_order_relaxed);
        factor = scaleFactor.load(std::memory_order_relaxed);
        due = scaleTime(time, origin, factor);
        scaled = true;
    }
    if (queue->head->time > due) return nullptr;

    MomEvent* chain = queue->head;
    MomEvent* last = chain;
    int32_t taken = 1;
    while (last->next && last->next->time <= due) {
        last = last->next;
        ++taken;
    }
    if (!last->next) {
        queue->head = queue->tail = nullptr;
        queue->count = 0;
        queue->fingers.clear();
    } else {
        queue->head = last->next;
        last->next = nullptr;
        queue->count -= taken;
        queue->fingers.forgetUpTo(due);
    }
    if (scaled)
        for (MomEvent* e = chain; e; e = e->next) e->time = scaleTime(e->time, origin, factor);
    return chain;
}

void QssMomR::freeEventChain(MomEvent* first) {
    if (!queue) return;
    while (first) {
        MomEvent* next = first->next;
        releaseEvent(queue->heap, first);
        first = next;
    }
}

void QssMomR::clearQueue() {
    if (!queue) return;
    std::lock_guard<MomLockHolder> guard(queue->lock);
    MomEvent* e = queue->head;
    while (e) {
        MomEvent* next = e->next;
        releaseEvent(queue->heap, e);
        e = next;
    }
    queue->head = queue->tail = nullptr;
    queue->count = 0;
    queue->fingers.clear();
}

int32_t QssMomR::queuedCount() {
    if (!queue) return 0;
    std::lock_guard<MomLockHolder> guard(queue->lock);
    return queue->count;
}

// ---- the rest of the interface ----

int32_t QssMomR::position() {
    return queue ? queue->position : 0;
}

intptr_t QssMomR::query(int32_t code) {
    switch (code) {
        case 0:
            return queuedCount();
        case 33: {
            if (!queue) return 0;
            std::lock_guard<MomLockHolder> guard(queue->lock);
            return queue->tail ? queue->tail->time : 0;
        }
        case 42:
            return reinterpret_cast<intptr_t>(context);
        default:
            return 0;
    }
}

intptr_t QssMomR::control(int32_t code, intptr_t value) {
    if (code == 5) {
        drainedNotify = static_cast<int32_t>(value);
        return value;
    }
    return code;
}

int32_t QssMomR::start() {
    return 0;
}
void QssMomR::reset() {
    clearQueue();
}
void QssMomR::render(int32_t*, MomBlockInfo*) {}
intptr_t QssMomR::processBlock(int32_t*, MomBlockInfo*) {
    return 0;
}

void QssMomR::setTimeScale(int32_t factor) {
    scaleFactor.store(static_cast<float>(factor) / 100000.0f, std::memory_order_relaxed);
    scaleMode.store(2, std::memory_order_relaxed);
}

void QssMomR::rebaseTimeScale() {
    scaleRebase.store(1, std::memory_order_relaxed);
}

int32_t QssMomR::mapBank(const BankMapEntry*) {
    return -996;
}

// ---- drained notification and voice limiter ----

void QssMomR::notifyIfDrained(int force) {
    if (drainedNotify != 1 && force != 1) return;
    const int32_t pending = force == 1 ? 0 : queuedCount();
    if (!notifyPayload || pending != 0) return;
    if (notifyMode == 1 && notifyRecord && notifyRecord->callback) notifyRecord->callback(nullptr, notifyPayload);
}

void QssMomR::attachVoiceLimiter(MomLockHolder* lock, int32_t* count, int32_t limit, int32_t* active) {
    limiterLock = lock;
    instanceCount = count;
    voiceLimit = limit;
    activeVoices = active;
    if (instanceCount) ++*instanceCount;
}

bool QssMomR::acquireVoice() {
    if (!limiterLock) {
        holdingVoice = 0;
        return true;
    }
    std::lock_guard<MomLockHolder> guard(*limiterLock);
    if (voiceLimit == 0 || !activeVoices) {
        holdingVoice = 0;
        return true;
    }
    if (*activeVoices + 1 > voiceLimit) {
        holdingVoice = 0;
        return false;
    }
    ++*activeVoices;
    holdingVoice = 1;
    return true;
}

void QssMomR::releaseVoice() {
    if (!limiterLock || holdingVoice != 1 || !activeVoices) return;
    std::lock_guard<MomLockHolder> guard(*limiterLock);
    --*activeVoices;
}

// ---- factories ----

QssMomR* createMomRenderer(QssContext* context, StreamOpenRecord* record) {
    auto* renderer = new (std::nothrow) QssMomR();
    if (!renderer) return nullptr;
    if (!renderer->init(context, record)) {
        delete renderer;
        return nullptr;
    }
    return renderer;
}
