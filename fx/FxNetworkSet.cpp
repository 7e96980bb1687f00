#include "fx/FxNetworkSet.h"

#include <cstring>

#include "base/QvAttributes.h"
#include "base/QvString.h"
#include "dsp/GainMix.h"
#include "dsp/NoteRecords.h"
#include "fx/FxRegistry.h"

namespace {

const char* findFrom(const char* from, const char* end, const char* pattern) {
    const size_t n = std::strlen(pattern);
    if (!from || from > end) return nullptr;
    for (const char* p = from; p && static_cast<size_t>(end - p) >= n; ++p) {
        p = static_cast<const char*>(std::memchr(p, pattern[0], static_cast<size_t>(end - p)));
        if (!p || static_cast<size_t>(end - p) < n) return nullptr;
        if (std::memcmp(p, pattern, n) == 0) return p;
    }
    return nullptr;
}

int32_t* allocInt32(int n, int32_t value) {
    auto* a = static_cast<int32_t*>(qvMalloc(static_cast<size_t>(n) * sizeof(int32_t)));
    if (a)
        for (int i = 0; i < n; ++i) a[i] = value;
    return a;
}

}  // namespace

QssFxMS::~QssFxMS() {
    freeAll();
}

void QssFxMS::freeAll() {
    if (networks) {
        for (int i = 0; i < count; ++i)
            if (networks[i]) networks[i]->release();
    }
    qvFree(networks);
    networks = nullptr;
    count = 0;
    qvFree(mix);
    mix = nullptr;
    mixBytes = 0;
    qvFree(onStamps);
    qvFree(offStamps);
    qvFree(keys);
    onStamps = offStamps = keys = nullptr;
}

bool QssFxMS::init(const QssFxPOpenRecord* record) {
    freeAll();
    own = QssBlockFormat{0, 0, 0, 0, 0, 0};
    if (!QssFxP::init(record)) return false;
    soundContext = userData();
    if (!record) return true;
    // The caller's record may be shorter than ours: only the fields it holds count.
    QssFxPOpenRecord copy;
    std::memset(static_cast<void*>(&copy), 0, sizeof(copy));
    size_t n = record->size > 0 ? static_cast<size_t>(record->size) : 0;
    if (n > sizeof(copy)) n = sizeof(copy);
    std::memcpy(&copy, record, n);
    if (n < offsetof(QssFxPOpenRecord, dataLength) + sizeof(int32_t)) return true;
    if (!copy.data || copy.dataLength <= 0) return true;
    if (readText(static_cast<const char*>(copy.data), copy.dataLength) != 0) {
        freeAll();
        return false;
    }
    return true;
}

int QssFxMS::readText(const char* source, int length) {
    freeAll();
    if (!source || length <= 0) return QV_ERROR;
    QvMemoryBufferBase<char> buffer;
    if (!buffer.copyFrom(source, length)) return QV_NO_MEMORY;
    char* text = buffer.data();
    text[length] = 0;
    utf8ToLowerInPlace(text);
    // A NUL inside the data ends the text.
    const int size = static_cast<int>(std::strlen(text));
    const char* end = text + size;

    if (size < 5 || std::memcmp(text, "<fxms", 5) != 0) return QV_ERROR;
    // The copy count belongs to the opening tag: a p="..." further on is a unit's parameter text.
    int valueLength = 0;
    if (!findQuotedAttribute(text, size, "l=\"", 3, &valueLength)) return QV_ERROR;
    const char* p = findQuotedAttribute(text, size, "p=\"", 3, &valueLength);
    if (!p) return QV_ERROR;
    int copies = qvAtol(p);
    if (copies <= 0) return QV_ERROR;
    if (copies > kMaxNetworks) copies = kMaxNetworks;

    const char* patch = nullptr;
    const char* patchEnd = nullptr;
    for (const char* at = text; at < end;) {
        at = static_cast<const char*>(std::memchr(at, '<', static_cast<size_t>(end - at)));
        if (!at) break;
        if (at + 1 < end && at[1] == '!') {
            const char* close = findFrom(at + 2, end, "-->");
            if (!close) return QV_ERROR;
            at = close + 3;
        } else if (at + 1 < end && at[1] == '?') {
            const char* close = findFrom(at + 2, end, "?>");
            if (!close) return QV_ERROR;
            at = close + 2;
        } else if (static_cast<size_t>(end - at) >= 5 && std::memcmp(at, "<fxm>", 5) == 0) {
            const char* close = findFrom(at + 5, end, "</fxm>");
            if (!close) return QV_ERROR;
            patch = at;
            patchEnd = close + 6;
            break;
        } else {
            ++at;
        }
    }
    if (!patch) return QV_ERROR;

    networks = static_cast<QssFxP**>(qvCalloc(static_cast<size_t>(copies), sizeof(QssFxP*)));
    onStamps = allocInt32(copies, -1);
    offStamps = allocInt32(copies, -1);
    keys = allocInt32(copies, 0);
    if (!networks || !onStamps || !offStamps || !keys) {
        freeAll();
        return QV_NO_MEMORY;
    }
    count = copies;

    QssFxPOpenRecord open;
    std::memset(static_cast<void*>(&open), 0, sizeof(open));
    open.size = static_cast<int32_t>(sizeof(open));
    open.data = patch;
    open.dataLength = static_cast<int32_t>(patchEnd - patch);
    open.probe = 0;
    open.userData = soundContext;
    for (int i = 0; i < copies; ++i) {
        intptr_t unit = createFxUnit("quorvane/wembric/m/class", &open);
        if (unit == 0 || qvIsErrorResult(unit)) {
            freeAll();
            return QV_ERROR;
        }
        networks[i] = reinterpret_cast<QssFxP*>(unit);
    }
    return 0;
}

int QssFxMS::configure(const QssBlockFormat* format) {
    if (!format) return QV_ERROR;
    if (count == 0) return 0;
    own = *format;
    int result = 0;
    if (count > 1) {
        qvFree(mix);
        mix = nullptr;
        mixBytes = 0;
        if (own.bytes > 0) {
            mix = static_cast<int32_t*>(qvMalloc(static_cast<size_t>(own.bytes)));
            if (mix)
                mixBytes = own.bytes;
            else
                result = QV_NO_MEMORY;
        }
    }
    for (int i = 0; i < count; ++i) networks[i]->configure(&own);
    return result;
}

int QssFxMS::process(int32_t* block, void* info) {
    if (!block) return 0;
    const int n = own.samples > 0 ? own.samples : 0;
    std::memset(block, 0, static_cast<size_t>(n) * 4);
    if (count == 0) return 0;
    // Without its mix block a set of several copies has nowhere to render them: it stays silent
    // rather than run its copies over memory it does not have.
    if (count > 1 && (!mix || static_cast<size_t>(mixBytes) < static_cast<size_t>(n) * 4)) return 0;
    networks[0]->process(block, info);
    for (int i = 1; i < count; ++i) {
        // Every copy starts from silence, whatever the copy before it left behind.
        std::memset(mix, 0, static_cast<size_t>(n) * 4);
        if (networks[i]->process(mix, info) == 0) mixAddScaled(n, block, mix, kUnity);
    }
    return 0;
}

void QssFxMS::resetVoices() {
    for (int i = 0; i < count; ++i) {
        onStamps[i] = -1;
        offStamps[i] = -1;
        keys[i] = 0;
    }
}

int32_t QssFxMS::largestStamp() const {
    int32_t m = -1;
    for (int i = 0; i < count; ++i) {
        if (onStamps[i] > m) m = onStamps[i];
        if (offStamps[i] > m) m = offStamps[i];
    }
    return m;
}

int QssFxMS::noteOn(intptr_t record, int32_t key) {
    int chosen = -1;
    int32_t stamp = 0;
    for (int i = count - 1; i >= 0; --i) {
        if (onStamps[i] == -1 && offStamps[i] == -1) {
            chosen = i;
            break;
        }
    }
    if (chosen < 0) {
        stamp = largestStamp() + 1;
        for (int i = 0; i < count; ++i)
            if (offStamps[i] != -1 && (chosen < 0 || offStamps[i] < offStamps[chosen])) chosen = i;
        if (chosen < 0) {
            for (int i = 0; i < count; ++i)
                if (onStamps[i] != -1 && (chosen < 0 || onStamps[i] < onStamps[chosen])) chosen = i;
        }
    }
    if (chosen < 0) return 0;
    networks[chosen]->setParameter(kNoteOn, record);
    onStamps[chosen] = stamp;
    offStamps[chosen] = -1;
    keys[chosen] = key;
    return 0;
}

int QssFxMS::noteOff(intptr_t record, int32_t key) {
    const int32_t m = largestStamp();
    for (int i = 0; i < count; ++i) {
        if (keys[i] != key) continue;
        networks[i]->setParameter(kNoteOff, record);
        onStamps[i] = 0;
        offStamps[i] = m + 1;
        keys[i] = 0;
    }
    return 0;
}

int QssFxMS::setParameter(int id, intptr_t value) {
    if (count == 0) return 0;
    const auto* note = reinterpret_cast<const QSS_FXSYNTH_NOTEINFO*>(value);
    switch (id) {
        case kNoteOn:
            return note ? noteOn(value, note->key) : QV_ERROR;
        case kNoteOff:
            return note ? noteOff(value, note->key) : QV_ERROR;
        case kAllNotesOff:
        case kAllSoundOff:
            if (!note) return QV_ERROR;
            for (int i = 0; i < count; ++i) networks[i]->setParameter(id == kAllNotesOff ? kNoteOff : kReset, value);
            resetVoices();
            return 0;
        default:
            for (int i = 0; i < count; ++i) networks[i]->setParameter(id, value);
            return 0;
    }
}

intptr_t QssFxMS::info(int code) {
    return count > 0 ? networks[0]->info(code) : 0;
}

intptr_t QssFxMS::queryIndexed(int code, int index) {
    return count > 0 ? networks[0]->queryIndexed(code, index) : 0;
}

intptr_t QssFxMS::info2(int code, intptr_t argument) {
    return count > 0 ? callUnitInfo2(networks[0], code, argument) : 0;
}

int QssFxMS::editParameter(int node, const char* text) {
    for (int i = 0; i < count; ++i) networks[i]->editParameter(node, text);
    return 0;
}

QssFxP* QssFxMS::network(int index) const {
    return index >= 0 && index < count ? networks[index] : nullptr;
}

int32_t QssFxMS::onStamp(int index) const {
    return index >= 0 && index < count ? onStamps[index] : -1;
}

int32_t QssFxMS::offStamp(int index) const {
    return index >= 0 && index < count ? offStamps[index] : -1;
}

int32_t QssFxMS::noteKey(int index) const {
    return index >= 0 && index < count ? keys[index] : 0;
}
