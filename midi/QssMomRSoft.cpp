#include "midi/QssMomRSoft.h"

#include <cstring>
#include <new>

#include "midi/QssMomHooks.h"

// The bank map is guarded by the sound-system lock, which the audio path already holds when the synth looks
// instruments up; without a sound context the renderer falls back to a lock of its own.
class QssMomRSoft::MapGuard {
public:
    explicit MapGuard(QssMomRSoft& r) : owner(r), viaContext(momLockContext(r.context)) {
        if (!viaContext) owner.ownMapLock.lock();
    }
    ~MapGuard() {
        if (viaContext)
            momUnlockContext(owner.context);
        else
            owner.ownMapLock.unlock();
    }
    MapGuard(const MapGuard&) = delete;
    MapGuard& operator=(const MapGuard&) = delete;

private:
    QssMomRSoft& owner;
    bool viaContext;
};

bool QssMomRSoft::init(QssContext* ctx, StreamOpenRecord* record) {
    context = ctx;
    if (!QssMomR::init(ctx, record)) return false;
    if (!record) return false;
    constexpr size_t kFormat = offsetof(StreamOpenRecord, format);
    if (momRecordHasField(record, kFormat + offsetof(QssStreamAudioFormat, flags), 4)) record->format.flags |= 8;
    StreamOpenRecord rec;
    momReadOpenRecord(record, &rec);
    if (rec.mode == 0) return false;
    initialised = 1;
    renderEveryBlock = rec.mode == 2 ? 1 : 0;
    format = rec.format;
    sampleRate = format.sampleRate;
    framePos = 0;
    const int64_t ms = sampleRate > 0 ? static_cast<int64_t>(format.blockFrames) * 1000 / sampleRate : 0;
    blockMs = static_cast<int32_t>(ms);
    if (momRecordHasField(record, kFormat + offsetof(QssStreamAudioFormat, blockMs), 4))
        record->format.blockMs = blockMs;
    mapHead = mapTail = nullptr;
    return true;
}

QssMomRSoft::~QssMomRSoft() {
    removeEntries(6, nullptr);
}

int32_t QssMomRSoft::position() {
    if (sampleRate <= 0) return 0;
    return static_cast<int32_t>(framePos * 1000 / sampleRate);
}

intptr_t QssMomRSoft::query(int32_t code) {
    switch (code) {
        case 1:
            return blockMs;
        case 3:
            return 2;
        case 12:
            return reinterpret_cast<intptr_t>(source);
        case 13:
            if (source) return source->query(17) == 1 ? 1 : 0;
            return QssMomR::query(0) == 0 ? 1 : 0;
        default:
            return QssMomR::query(code);
    }
}

intptr_t QssMomRSoft::control(int32_t code, intptr_t value) {
    if (code == 1) {
        blockMs = static_cast<int32_t>(value);
        return value;
    }
    if (code == 12) {
        source = reinterpret_cast<IMomEventSource*>(value);
        if (!initialised || !source) return 0;
        const int32_t frames = format.blockFrames;
        const int32_t samples = frames * format.channels;
        const MomSourceFormat f{
            static_cast<int32_t>(sizeof(MomSourceFormat)), sampleRate, format.channels, frames, samples, samples * 4};
        return source->configure(&f);
    }
    return QssMomR::control(code, value);
}

int32_t QssMomRSoft::start() {
    reset();
    return 0;
}

void QssMomRSoft::reset() {
    framePos = 0;
}

void QssMomRSoft::render(int32_t*, MomBlockInfo*) {}

intptr_t QssMomRSoft::processBlock(int32_t* buffer, MomBlockInfo* info) {
    int32_t queuedBefore = 0;
    if (source) {
        const int status = source->process(buffer, info);
        if (status == 0 || status == 1) {
            if (info) info->status = status;
            render(buffer, info);
        }
    } else if (renderEveryBlock) {
        render(buffer, info);
    } else {
        queuedBefore = static_cast<int32_t>(QssMomR::query(0));
        render(buffer, nullptr);
    }
    framePos += format.blockFrames;
    if (source) return source->query(17);
    if (!renderEveryBlock && queuedBefore >= 1) notifyIfDrained(0);
    return 0;
}

int32_t QssMomRSoft::mapBank(const BankMapEntry* entry) {
    if (!entry) return QV_ERROR;
    if (entry->flags & 1) {
        if (!entry->bank || entry->size == 0) return QV_ERROR;
        auto* node = new (std::nothrow) MapNode();
        if (!node) return QV_NO_MEMORY;
        std::memset(&node->entry, 0, sizeof(node->entry));
        const size_t n = entry->size > 0 && static_cast<size_t>(entry->size) < sizeof(BankMapEntry)
                             ? static_cast<size_t>(entry->size)
                             : sizeof(BankMapEntry);
        std::memcpy(&node->entry, entry, n);
        node->next = nullptr;
        MapGuard guard(*this);
        if (mapTail)
            mapTail->next = node;
        else
            mapHead = node;
        mapTail = node;
        return 0;
    }
    if (entry->flags & 2) {
        removeEntries(entry->flags, entry->bank);
        return 0;
    }
    return QV_FAIL;
}

void QssMomRSoft::removeEntries(int32_t flags, QssMomDls* bank) {
    if (flags != 6 && flags != 10 && flags != 22) return;
    MapGuard guard(*this);
    MapNode* previous = nullptr;
    MapNode* node = mapHead;
    while (node) {
        MapNode* next = node->next;
        if (!bank || node->entry.bank == bank) {
            if (previous)
                previous->next = next;
            else
                mapHead = next;
            if (mapTail == node) mapTail = previous;
            onBankRemoved(&node->entry);
            delete node;
        } else {
            previous = node;
        }
        node = next;
    }
}

int QssMomRSoft::onBankRemoved(const BankMapEntry*) {
    return 0;
}

DlsInstrument* QssMomRSoft::findInstrument(PatchKey* key) {
    if (!key) return nullptr;
    key->foundBank = nullptr;
    const int32_t keyBank = key->bankMsb * 128 + key->bankLsb;
    MapGuard guard(*this);
    for (MapNode* node = mapHead; node; node = node->next) {
        const BankMapEntry& e = node->entry;
        PatchKey copy = *key;
        bool match = false;
        switch (e.flags) {
            case 5:
                match = true;
                break;
            case 9:
            case 23:
                match = e.sourceBank == keyBank && (e.flags == 9 || key->program == e.sourceProgram);
                if (match) {
                    copy.bankMsb = static_cast<uint8_t>(e.targetBank >> 8);
                    copy.bankLsb = static_cast<uint8_t>(e.targetBank & 0x7F);
                    if (e.flags == 23) copy.program = static_cast<uint8_t>(e.targetProgram);
                }
                break;
            default:
                break;
        }
        if (!match) continue;
        if (DlsInstrument* instrument = momBankFindInstrument(e.bank, &copy, 0)) {
            key->foundBank = e.bank;
            return instrument;
        }
    }
    return nullptr;
}
