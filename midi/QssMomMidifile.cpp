#include "midi/QssMomMidifile.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>

#include "base/QvByteOrder.h"
#include "dsp/FixedMath.h"
#include "midi/QssMom.h"
#include "midi/QssMomRSoft.h"

// ---- the parse state ----

// A segment's start is kept exactly, in microseconds times the division, so that times across many tempo
// changes are rounded once rather than once per segment.
struct QSSMOMMIDIFILE_TEMPO {
    QSSMOMMIDIFILE_TEMPO* next;
    int32_t startTime;  // ms, rounded
    int32_t startTick;
    int32_t endTick;
    int64_t usPerQuarter;
    int64_t startScaled;  // microseconds x division
};

struct QSSMOMMIDIFILE_TRACK {
    char chunkId[4];
    int32_t chunkLength;
    const uint8_t* chunk;
    int32_t index;
    int32_t length;
    const uint8_t* bytes;
    int32_t active;
    int32_t readPosition;
    int32_t tick;
    int32_t time;
    int32_t status;
    int32_t runningStatus;
    int32_t dataOffset;
    int32_t pending;
    int32_t eventTime;
    int32_t message;
    int32_t isLong;
    uint8_t* longData;
    int32_t longLength;
    QSSMOMMIDIFILE_TEMPO* tempo;
    QSSMOMMIDIFILE_TRACK* nextTrack;
    int32_t mergeIndex;
    int32_t dlsPatches;
};

struct QSSMOMMIDIFILE_PARSE {
    QssMomMidifile* owner;
    QssMom* sink;
    int32_t mipCount;
    int32_t channelsByPriority[16];
    int32_t mipByPriority[16];
    int32_t priorityOfChannel[16];
    int32_t mipOfChannel[16];
    uint8_t header[14];
    const uint8_t* fileData;
    int32_t trackCount;
    QSSMOMMIDIFILE_TRACK* tracks;
    int32_t division;
    int32_t usPerQuarter;
    QSSMOMMIDIFILE_TEMPO* tempoHead;
    QSSMOMMIDIFILE_TEMPO* tempoTail;
    QSSMOMMIDIFILE_TEMPO* firstTempo;
    int32_t seekPosition;
    int32_t baseTime;
    int32_t tempoOverride;
    int32_t transpose;
};

namespace {

constexpr int32_t kOpenEnd = 0x7FFFFFFF;
constexpr int kHeaderBytes = 14;

std::atomic<MidifileSniffFn> gSniffer{nullptr};

enum ReadMode { kSingle = 1, kPrescan = 2, kMerged = 3 };

}  // namespace

void setMidifileSniffer(MidifileSniffFn sniffer) {
    gSniffer.store(sniffer, std::memory_order_release);
}

int32_t sniffMusicContent(QSSMOMMETA_ANALYSE* analysis, int32_t size, const uint8_t* data, QssMom* renderer,
                          const MidifileLoadOptions* options) {
    if (!analysis || !data || size < 4) return QV_ERROR;
    if (std::memcmp(data, "MThd", 4) == 0) {
        analysis->contentType = 0;
        return 0;
    }
    MidifileSniffFn sniffer = gSniffer.load(std::memory_order_acquire);
    return sniffer ? sniffer(analysis, size, data, renderer, options) : -996;
}

const char* midifileMimeType(int32_t contentType) {
    switch (contentType) {
        case 0:
            return "audio/midi";
        case 1:
        case 4:
            return "application/vnd.zell";
        case 2:
            return "application/vnd.smaf";
        case 3:
            return "audio/x-mod";
        case 7:
        case 8:
            return "audio/mobile-xmf";
        case 9:
            return "audio/mfi";
        default:
            return nullptr;
    }
}

// The reading and writing of one parse state. Every read stays inside its track's bytes: a quantity, a
// message or a meta or SysEx body that would run past the end of the track ends the track there.
struct MidifileReader {
    QSSMOMMIDIFILE_PARSE* p;
    QSSMOMMIDIFILE_THIS& self;

    static QSSMOMMIDIFILE_PARSE* createParse(QssMomMidifile* owner, QssMom* sink) {
        auto* parse = static_cast<QSSMOMMIDIFILE_PARSE*>(qvMalloc(sizeof(QSSMOMMIDIFILE_PARSE)));
        if (!parse) return nullptr;
        std::memset(parse, 0, sizeof(*parse));
        parse->owner = owner;
        parse->sink = sink;
        parse->mipCount = -1;
        return parse;
    }

    // Frees the tempo map, the tracks and their event storage; keeps the tempo override and transpose.
    static void clearParse(QSSMOMMIDIFILE_PARSE* parse) {
        for (QSSMOMMIDIFILE_TEMPO* t = parse->tempoHead; t;) {
            QSSMOMMIDIFILE_TEMPO* next = t->next;
            qvFree(t);
            t = next;
        }
        if (parse->tracks) {
            for (int32_t i = 0; i < parse->trackCount; ++i) qvFree(parse->tracks[i].longData);
            qvFree(parse->tracks);
        }
        const int32_t tempoOverride = parse->tempoOverride;
        const int32_t transpose = parse->transpose;
        QssMomMidifile* owner = parse->owner;
        std::memset(parse, 0, sizeof(*parse));
        parse->owner = owner;
        parse->tempoOverride = tempoOverride;
        parse->transpose = transpose;
        parse->mipCount = -1;
    }

    // The exact start of a tick in a segment, in microseconds times the division. Ticks stay below 2^31 and a
    // tempo below 2^26 microseconds a quarter, so every sum fits 64 bits.
    static int64_t scaledAt(const QSSMOMMIDIFILE_TEMPO& tempo, int32_t tick) {
        return tempo.startScaled + (static_cast<int64_t>(tick) - tempo.startTick) * tempo.usPerQuarter;
    }

    // Milliseconds of a scaled time, rounded to the nearest.
    int32_t msOf(int64_t scaled) const {
        const int64_t unit = static_cast<int64_t>(p->division) * 1000;
        return saturate32((scaled + unit / 2) / unit);
    }

    // A segment from startTick on at the current tempo; it starts where the segment `from` has got to by then
    // (none: at 0).
    QSSMOMMIDIFILE_TEMPO* appendTempo(const QSSMOMMIDIFILE_TEMPO* from, int32_t startTick) {
        auto* node = static_cast<QSSMOMMIDIFILE_TEMPO*>(qvMalloc(sizeof(QSSMOMMIDIFILE_TEMPO)));
        if (!node) return nullptr;
        node->next = nullptr;
        node->startScaled = from ? scaledAt(*from, startTick) : 0;
        node->startTime = msOf(node->startScaled);
        node->startTick = startTick;
        node->endTick = kOpenEnd;
        node->usPerQuarter = p->usPerQuarter;
        if (p->tempoTail)
            p->tempoTail->next = node;
        else
            p->tempoHead = node;
        p->tempoTail = node;
        return node;
    }

    void setTempo(int32_t usPerQuarter) {
        p->usPerQuarter = p->tempoOverride > 0 ? 60000000 / p->tempoOverride : usPerQuarter;
    }

    int32_t parseHeader(const uint8_t* data, int32_t size) {
        if (!data || size < kHeaderBytes || std::memcmp(data, "MThd", 4) != 0) return QV_ERROR;
        std::memcpy(p->header, data, kHeaderBytes);
        p->fileData = data;
        const int32_t tracks = static_cast<int16_t>(readBigEndian16(data + 10));
        const uint16_t division = readBigEndian16(data + 12);
        if (tracks <= 0 || division == 0) return QV_ERROR;
        p->division = (division & 0x8000) ? 1 : division;
        // Every track needs its 8-byte chunk header, so the data bounds the count whatever the header says.
        const int32_t room = (size - kHeaderBytes) / 8;
        const int32_t count = tracks < room ? tracks : room;
        if (count <= 0) return QV_ERROR;
        p->tracks = static_cast<QSSMOMMIDIFILE_TRACK*>(qvMalloc(sizeof(QSSMOMMIDIFILE_TRACK) * count));
        if (!p->tracks) return QV_NO_MEMORY;
        std::memset(p->tracks, 0, sizeof(QSSMOMMIDIFILE_TRACK) * count);
        p->trackCount = count;

        setTempo(500000);
        p->firstTempo = appendTempo(nullptr, 0);
        if (!p->firstTempo) return QV_NO_MEMORY;

        uint64_t offset = kHeaderBytes;
        for (int32_t i = 0; i < count; ++i) {
            if (offset + 8 > static_cast<uint64_t>(size)) {
                p->trackCount = i;
                break;
            }
            QSSMOMMIDIFILE_TRACK& t = p->tracks[i];
            const uint8_t* chunk = data + offset;
            std::memcpy(t.chunkId, chunk, 4);
            const uint32_t length = readBigEndian32(chunk + 4);
            t.chunkLength = static_cast<int32_t>(length);
            t.index = i;
            t.chunk = chunk;
            t.bytes = chunk + 8;
            t.dataOffset = static_cast<int32_t>(offset + 8);
            const uint64_t end = offset + 8 + length;
            if (end > static_cast<uint64_t>(size)) {
                t.length = static_cast<int32_t>(static_cast<uint64_t>(size) - (offset + 8));
                p->trackCount = i + 1;
                break;
            }
            t.length = static_cast<int32_t>(length);
            offset = end;
        }
        return p->trackCount > 0 ? 0 : QV_ERROR;
    }

    int32_t timeOf(const QSSMOMMIDIFILE_TRACK& t) const { return msOf(scaledAt(*t.tempo, t.tick)); }

    static void endTrack(QSSMOMMIDIFILE_TRACK& t) {
        t.active = 0;
        t.readPosition = t.length;
    }

    // A variable-length quantity of at most four bytes; false when it would leave the track.
    static bool readQuantity(QSSMOMMIDIFILE_TRACK& t, uint32_t* out) {
        uint32_t value = 0;
        for (int n = 0; n < 4; ++n) {
            if (t.readPosition >= t.length) return false;
            const uint8_t b = t.bytes[t.readPosition++];
            value = (value << 7) | (b & 0x7F);
            if (!(b & 0x80)) {
                *out = value;
                return true;
            }
        }
        return false;
    }

    static bool fits(const QSSMOMMIDIFILE_TRACK& t, uint32_t n) {
        return static_cast<uint64_t>(t.readPosition) + n <= static_cast<uint64_t>(t.length);
    }

    // A length and the bytes it counts; null (the track ended) when either would leave the track.
    static const uint8_t* takeBody(QSSMOMMIDIFILE_TRACK& t, uint32_t* n) {
        if (!readQuantity(t, n) || !fits(t, *n)) {
            endTrack(t);
            return nullptr;
        }
        const uint8_t* body = t.bytes + t.readPosition;
        t.readPosition += static_cast<int32_t>(*n);
        return body;
    }

    void storeLong(QSSMOMMIDIFILE_TRACK& t, uint8_t* bytes, int32_t length) {
        t.longData = bytes;
        t.longLength = length;
        t.isLong = 1;
        t.pending = 1;
        t.eventTime = t.time;
    }

    void checkMip(const uint8_t* m, int32_t length) {
        if (length < 5 || m[2] != 0x7F || m[3] != 0x0B || m[4] != 0x01) return;
        p->mipCount = 0;
        if (length == 5) return;
        std::memset(p->channelsByPriority, 0, sizeof(p->channelsByPriority));
        std::memset(p->mipByPriority, 0, sizeof(p->mipByPriority));
        std::memset(p->mipOfChannel, 0, sizeof(p->mipOfChannel));
        for (int32_t& v : p->priorityOfChannel) v = -1;
        int32_t largest = 0;
        int32_t j = 0;
        for (int32_t i = 5; i + 1 < length; i += 2, ++j) {
            const uint8_t channel = m[i], mip = m[i + 1];
            if (channel == 0xF7 || mip == 0xF7 || channel > 15) break;
            if (j <= 15) {
                p->channelsByPriority[j] = channel;
                p->mipByPriority[j] = mip;
            }
            ++p->mipCount;
            p->priorityOfChannel[channel] = j;
            p->mipOfChannel[channel] = mip;
            if (mip > largest) largest = mip;
        }
        int32_t next = p->mipCount;
        for (int ch = 0; ch < 16; ++ch) {
            if (p->priorityOfChannel[ch] != -1) continue;
            p->priorityOfChannel[ch] = next++;
            p->mipOfChannel[ch] = largest;
        }
    }

    int32_t readSysEx(QSSMOMMIDIFILE_TRACK& t, int status, int mode) {
        uint32_t n = 0;
        const uint8_t* body = takeBody(t, &n);
        if (!body) return 0;
        if (mode == kPrescan) return 1;
        const int32_t lead = status == 0xF0 ? 1 : 0;
        const int32_t length = static_cast<int32_t>(n) + lead;
        if (length == 0) return 1;  // an empty continuation carries nothing to send
        auto* bytes = static_cast<uint8_t*>(qvMalloc(static_cast<size_t>(length)));
        if (!bytes) return QV_NO_MEMORY;
        if (lead) bytes[0] = 0xF0;
        std::memcpy(bytes + lead, body, n);
        checkMip(bytes, length);
        storeLong(t, bytes, length);
        return 1;
    }

    void keepText(int slot, int32_t* track, const QSSMOMMIDIFILE_TRACK& t, const uint8_t* text, uint32_t n) {
        if (n == 0 || t.index > *track) return;
        p->owner->setText(slot, reinterpret_cast<const char*>(text), static_cast<int32_t>(n));
        *track = t.index;
    }

    int32_t readMeta(QSSMOMMIDIFILE_TRACK& t, int mode) {
        if (t.readPosition >= t.length) {
            endTrack(t);
            return 0;
        }
        const uint8_t type = t.bytes[t.readPosition++];
        uint32_t n = 0;
        const uint8_t* body = takeBody(t, &n);
        if (!body) return 0;
        switch (type) {
            case 0x01:
                if (self.texts[3].text && n > 0) p->owner->setText(3, reinterpret_cast<const char*>(body), static_cast<int32_t>(n));
                break;
            case 0x02:
                keepText(0, &self.copyrightTrack, t, body, n);
                break;
            case 0x03:
                keepText(1, &self.nameTrack, t, body, n);
                break;
            case 0x2F:
                t.active = 0;
                return 0;
            case 0x51:
                // A tempo is exactly three bytes; any other length changes nothing.
                if (mode != kMerged && t.index == 0 && n == 3) {
                    if (p->tempoTail) p->tempoTail->endTick = t.tick;
                    setTempo(static_cast<int32_t>((body[0] << 16) | (body[1] << 8) | body[2]));
                    QSSMOMMIDIFILE_TEMPO* node = appendTempo(t.tempo, t.tick);
                    if (!node) return QV_NO_MEMORY;
                    t.tempo = node;
                }
                break;
            case 0x60:
                if (n == 1 && body[0] == 3) t.dlsPatches = 1;
                break;
            default:
                break;
        }
        if (mode == kPrescan) return 1;
        const size_t length = static_cast<size_t>(n) + 3;
        auto* bytes = static_cast<uint8_t*>(qvMalloc(length));
        if (!bytes) return QV_NO_MEMORY;
        bytes[0] = 0xFF;
        bytes[1] = type;
        std::memcpy(bytes + 2, body, n);
        bytes[length - 1] = 0;
        storeLong(t, bytes, static_cast<int32_t>(length));
        return 1;
    }

    // 1: read (an event may be pending), 0: the track ended, negative: a failure.
    int32_t readEvent(QSSMOMMIDIFILE_TRACK& t, int mode) {
        qvFree(t.longData);
        t.longData = nullptr;
        t.longLength = 0;
        t.isLong = 0;
        if (t.readPosition >= t.length) {
            endTrack(t);
            return 0;
        }
        uint32_t delta = 0;
        if (!readQuantity(t, &delta)) {
            endTrack(t);
            return 0;
        }
        if (delta > 0) {
            t.tick = saturate32(static_cast<int64_t>(t.tick) + delta);
            if (mode == kMerged && p->trackCount > 1 && t.tick >= t.tempo->endTick) {
                for (QSSMOMMIDIFILE_TEMPO* node = p->tempoHead; node; node = node->next)
                    if (node->endTick > t.tick) {
                        t.tempo = node;
                        break;
                    }
            }
            t.time = timeOf(t);
        }
        if (t.readPosition >= t.length) {
            endTrack(t);
            return 0;
        }
        int status = t.bytes[t.readPosition];
        if (status < 0x80) {
            if (t.runningStatus == 0) {
                ++t.readPosition;  // a data byte with no status to run on
                return 1;
            }
            status = t.runningStatus;
        } else {
            ++t.readPosition;
            if (status <= 0xEF) {
                t.runningStatus = status;
            } else if (status == 0xF0 || status == 0xF7) {
                t.status = status;
                return readSysEx(t, status, mode);
            } else if (status == 0xFF) {
                t.status = status;
                return readMeta(t, mode);
            } else {
                return 1;
            }
        }
        t.status = status;
        const int kind = status & 0xF0;
        const uint32_t dataBytes = (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
        if (!fits(t, dataBytes)) {
            endTrack(t);
            return 0;
        }
        const uint32_t first = t.bytes[t.readPosition];
        const uint32_t second = dataBytes == 2 ? t.bytes[t.readPosition + 1] : 0;
        t.readPosition += static_cast<int32_t>(dataBytes);
        uint32_t message = static_cast<uint32_t>(status) | (first << 8) | (second << 16);
        if (kind == 0xC0 && t.dlsPatches == 1) message |= 0x10000;
        if (mode != kPrescan) {
            t.message = static_cast<int32_t>(message);
            t.pending = 1;
            t.eventTime = t.time;
        }
        return 1;
    }

    int32_t writeEvent(QSSMOMMIDIFILE_TRACK& t) {
        QssMom* sink = p->sink;
        const int32_t time = saturate32(static_cast<int64_t>(t.eventTime) + p->baseTime - p->seekPosition);
        int32_t result = 0;
        t.pending = 0;
        if (t.isLong) {
            if (sink) {
                if (t.longLength <= 4) {
                    uint32_t packed = 0;
                    for (int32_t i = 0; i < t.longLength; ++i) packed |= static_cast<uint32_t>(t.longData[i]) << (8 * i);
                    result = sink->sendShortMessage(static_cast<int32_t>(packed), time);
                } else {
                    result = sink->sendData(reinterpret_cast<intptr_t>(t.longData), t.longLength, time);
                }
            }
            qvFree(t.longData);
            t.longData = nullptr;
            t.longLength = 0;
            t.isLong = 0;
            return result;
        }
        uint32_t message = static_cast<uint32_t>(t.message);
        const uint32_t status = message & 0xFF;
        const bool isNote = status >= 0x80 && status <= 0x9F;
        if (t.eventTime >= p->seekPosition) {
            if (p->transpose != 0 && isNote && (status & 0x0F) != 9) {
                const int32_t note = static_cast<int32_t>((message >> 8) & 0xFF) + p->transpose;
                if (note >= 1 && note <= 127) message = (message & ~0xFF00u) | (static_cast<uint32_t>(note) << 8);
            }
        } else if (p->seekPosition > 0 && isNote) {
            return 0;
        }
        return sink ? sink->sendShortMessage(static_cast<int32_t>(message), time) : 0;
    }

    void rewind(QSSMOMMIDIFILE_TRACK& t) {
        qvFree(t.longData);
        t.longData = nullptr;
        t.longLength = 0;
        t.isLong = 0;
        t.tick = 0;
        t.readPosition = 0;
        t.status = 0;
        t.runningStatus = 0;
        t.time = 0;
        t.pending = 0;
        t.eventTime = 0;
        t.active = 1;
        t.tempo = p->firstTempo;
    }

    int32_t emit() {
        if (p->sink) p->sink->control(36, p->transpose);
        for (int32_t i = 0; i < p->trackCount; ++i) rewind(p->tracks[i]);
        if (p->trackCount <= 1) {
            QSSMOMMIDIFILE_TRACK& t = p->tracks[0];
            for (;;) {
                const int32_t r = readEvent(t, kSingle);
                if (r < 0) return r;
                if (t.pending) {
                    const int32_t s = writeEvent(t);
                    if (s != 0) return s;
                }
                if (r == 0) return 0;
            }
        }
        for (int32_t i = 0; i < p->trackCount; ++i) {
            p->tracks[i].mergeIndex = i;
            p->tracks[i].nextTrack = i + 1 < p->trackCount ? &p->tracks[i + 1] : nullptr;
        }
        // The tempo map comes from track 0 alone.
        QSSMOMMIDIFILE_TRACK& first = p->tracks[0];
        for (;;) {
            const int32_t r = readEvent(first, kPrescan);
            if (r < 0) return r;
            if (r == 0) break;
        }
        rewind(first);
        for (;;) {
            for (QSSMOMMIDIFILE_TRACK* t = &first; t; t = t->nextTrack) {
                while (t->active && !t->pending) {
                    const int32_t r = readEvent(*t, kMerged);
                    if (r < 0) return r;
                }
            }
            bool any = false;
            int32_t earliest = 0;
            for (QSSMOMMIDIFILE_TRACK* t = &first; t; t = t->nextTrack)
                if (t->pending && (!any || t->eventTime < earliest)) {
                    earliest = t->eventTime;
                    any = true;
                }
            if (!any) return 0;
            for (QSSMOMMIDIFILE_TRACK* t = &first; t; t = t->nextTrack)
                if (t->pending && t->eventTime == earliest) {
                    const int32_t s = writeEvent(*t);
                    if (s != 0) return s;
                }
        }
    }
};

// ---- QssMomMidifile ----

QssMomMidifile::~QssMomMidifile() {
    if (self.parse && self.parse->sink) {
        self.parse->sink->reset();
        self.parse->sink->control(12, 0);
    }
    if (self.meta) self.meta->release();
    self.meta = nullptr;
    freeParse();
    for (auto& t : self.texts) {
        qvFree(t.text);
        t.text = nullptr;
        t.length = 0;
    }
}

void QssMomMidifile::freeParse() {
    if (!self.parse) return;
    MidifileReader::clearParse(self.parse);
    qvFree(self.parse);
    self.parse = nullptr;
}

void QssMomMidifile::setText(int slot, const char* text, int32_t length) {
    if (slot < 0 || slot > 3 || length < 0) return;
    char* copy = static_cast<char*>(qvMalloc(static_cast<size_t>(length) + 1));
    if (!copy) return;
    if (length > 0 && text) std::memcpy(copy, text, static_cast<size_t>(length));
    copy[length] = 0;
    qvFree(self.texts[slot].text);
    self.texts[slot].text = copy;
    self.texts[slot].length = length;
}

bool QssMomMidifile::load(QssMom* sink, const uint8_t* data, int32_t size, const MidifileLoadOptions* options) {
    self.sink = sink;
    self.data = data;
    self.size = size;
    self.parse = nullptr;
    self.meta = nullptr;
    self.metaDriven = 0;
    self.contentType = -996;
    self.ownDls = 0;
    self.nameTrack = kNoTrack;
    self.copyrightTrack = kNoTrack;
    self.soundContext = options ? options->soundContext : nullptr;
    if (!QvBase::init()) return false;

    self.parse = MidifileReader::createParse(this, sink);
    if (!self.parse) return false;
    if (options && options->size > 23) {
        if (options->tempoOverride > 0) self.parse->tempoOverride = options->tempoOverride;
        self.parse->transpose = options->transpose;
    }

    QSSMOMMETA_ANALYSE& a = self.analysis;
    a.clear();
    a.options = options;
    a.soundContext = self.soundContext;
    a.owner = this;
    bool parseHere = true;
    if (data && size >= 4 && std::memcmp(data, "MThd", 4) == 0) {
        self.contentType = 0;
    } else {
        if (sniffMusicContent(&a, size, data, sink, options) != 0) {
            freeParse();
            return false;
        }
        self.contentType = a.contentType;
        if (self.contentType != 0) {
            self.meta = a.meta;
            a.meta = nullptr;
            if (a.convertedData) {
                self.data = a.convertedData;
                self.size = a.convertedSize;
            }
            // The renderer drives what it is given as an event source, which a renderer-driven meta object
            // also is; handing over the meta object's own address would reach it through the wrong interface.
            if (auto* source = dynamic_cast<IMomEventSource*>(a.rendererDriven); source && sink)
                sink->control(12, reinterpret_cast<intptr_t>(source));
            if (a.dlsFlag == 1) self.ownDls = 1;
            if (a.metaPlays == 1) {
                self.metaDriven = 1;
                parseHere = false;
            }
        }
    }
    if (!parseHere) return true;
    MidifileReader reader{self.parse, self};
    if (reader.parseHeader(self.data, self.size) == 0) return true;
    freeParse();
    return false;
}

intptr_t QssMomMidifile::control(int32_t code, const MidifileTextRecord* record) {
    if (code != 43 || !record || record->index < 0 || record->index > 3) return 0;
    if (record->length < 0 || (record->length > 0 && !record->text)) return 0;
    setText(record->index, record->text, record->length);
    return reinterpret_cast<intptr_t>(self.texts[record->index].text);
}

int32_t QssMomMidifile::emitEvents() {
    if (!self.parse) return QV_ERROR;
    if (self.metaDriven) return self.meta ? self.meta->convert() : 0;
    MidifileReader reader{self.parse, self};
    return reader.emit();
}

intptr_t QssMomMidifile::query(int32_t code) {
    switch (code) {
        case 7:
            return self.contentType;
        case 8: {
            const char* mime = midifileMimeType(self.contentType);
            return mime ? reinterpret_cast<intptr_t>(mime) : -996;
        }
        case 18:
            return reinterpret_cast<intptr_t>(self.meta);
        case 24:
            return self.ownDls;
        case 25:
            return self.parse ? reinterpret_cast<intptr_t>(self.parse->fileData) : 0;
        case 26:
            return self.parse ? self.parse->trackCount : 0;
        case 34:
            return self.metaDriven;
        case 37:
            return self.parse ? self.parse->mipCount : -1;
        default:
            return QV_ERROR;
    }
}

intptr_t QssMomMidifile::queryItem(int32_t code, intptr_t argument) {
    const QSSMOMMIDIFILE_PARSE* p = self.parse;
    const bool channel = argument >= 0 && argument < 16;
    switch (code) {
        case 27:
            if (!p || argument < 0 || argument >= p->trackCount) return 0;
            return reinterpret_cast<intptr_t>(p->tracks[argument].chunk);
        case 38:
            return p && channel ? p->channelsByPriority[argument] : 0;
        case 39:
            return p && channel ? p->mipByPriority[argument] : 0;
        case 40:
            return p && channel ? p->priorityOfChannel[argument] : 0;
        case 41:
            return p && channel ? p->mipOfChannel[argument] : 0;
        case 43: {
            auto* record = reinterpret_cast<MidifileTextRecord*>(argument);
            if (!record) return 0;
            if (record->index < 0 || record->index > 3) {
                record->text = nullptr;
                record->length = 0;
                return 0;
            }
            record->text = self.texts[record->index].text;
            record->length = self.texts[record->index].length;
            return reinterpret_cast<intptr_t>(record->text);
        }
        default:
            return QV_ERROR;
    }
}

int32_t QssMomMidifile::restart(QssMom* sink, int32_t position) {
    if (self.metaDriven) return QV_ERROR;
    std::lock_guard<QvMutex> guard(restartLock);
    if (!self.parse) {
        self.parse = MidifileReader::createParse(this, sink);
        if (!self.parse) return QV_NO_MEMORY;
    }
    QSSMOMMIDIFILE_PARSE* p = self.parse;
    MidifileReader::clearParse(p);
    p->sink = sink;
    p->seekPosition = position;
    p->baseTime = self.sink ? self.sink->position() : 0;
    MidifileReader reader{p, self};
    const int32_t status = reader.parseHeader(self.data, self.size);
    if (status != 0) return status;
    return reader.emit();
}

QssMomMidifile* QssMomMidifile::create(QssMom* sink, const uint8_t* data, int32_t size,
                                       const MidifileLoadOptions* options) {
    auto* object = new (std::nothrow) QssMomMidifile();
    if (!object) return nullptr;
    if (!object->load(sink, data, size, options)) {
        delete object;
        return nullptr;
    }
    return object;
}
