#include "content/AudioCache.h"

#include <cstring>

#include "base/QvBase.h"
#include "base/QvElementList.h"
#include "base/QvPlatform.h"
#include "base/QvStream.h"
#include "base/QvString.h"
#include "content/ContentNames.h"
#include "fx/FxTimeStretch.h"
#include "sound/DecodeToMemory.h"
#include "sound/QssContext.h"
#include "sound/QssEncoder.h"

namespace {

constexpr int32_t kUnity = 1 << 24;

template <typename T>
T* errorPointer(int status) {
    return reinterpret_cast<T*>(static_cast<intptr_t>(status));
}

bool decodedKind(const char* extension) {
    if (!extension) return false;
    for (const char* e : {".ogg", ".wav", ".au", ".pij", ".xcy", ".bw"})
        if (compareTextNoCase(extension, e) == 0) return true;
    return false;
}

}  // namespace

int audioCacheEntryFrames(const AudioCacheEntry* entry, const AudioCacheFormat& format) {
    if (!entry || entry->kind != AudioCacheEntry::kDecoded || entry->channels <= 0) return 0;
    const int bytesPerSample = format.bits == 32 ? 4 : 2;
    return entry->size / (bytesPerSample * entry->channels);
}

AudioCache::AudioCache(const AudioCacheParams& params)
    : load(params.load),
      length(params.length),
      decodeTest(params.decodeTest),
      owner(params.owner),
      sound(params.soundContext) {
    if (params.format) cacheFormat = *params.format;
}

AudioCache::~AudioCache() {
    while (entries.head) {
        AudioCacheEntry* e = entries.head;
        entries.head = e->next;
        freeEntry(e);
    }
}

void AudioCache::freeEntry(AudioCacheEntry* entry) {
    qvFree(entry->raw);
    for (AudioCacheChunk* c = entry->chunks.head; c;) {
        AudioCacheChunk* next = c->next;
        if (c->ownsData) qvFree(c->data);
        qvFree(c);
        c = next;
    }
    qvFree(entry);
}

AudioCacheEntry* AudioCache::find(const char* path) const {
    if (!path) return nullptr;
    for (AudioCacheEntry* e = entries.head; e; e = e->next)
        if (compareTextNoCase(e->path, path) == 0) return e;
    return nullptr;
}

unsigned char* AudioCache::decodeToPcm(const char* path, int32_t gain, const void* tempo, int* bytesOut,
                                       int* channelsOut, int* status) {
    *bytesOut = 0;
    *channelsOut = 0;
    *status = QV_ERROR;
    if (gain == 0) gain = kUnity;
    int fileSize = 0;
    unsigned char* file = load ? load(owner, path, &fileSize) : loadFileToMemory(path, &fileSize, sound, nullptr);
    if (!file || qvIsErrorResult(reinterpret_cast<intptr_t>(file))) return nullptr;
    QvStream* stream = createMemoryBlockStream(file, fileSize);
    if (!stream) {
        qvFree(file);
        return nullptr;
    }
    QssEncoderDesc encoder;
    encoder.type = "raw";
    encoder.context = sound;
    encoder.targetFormat = {cacheFormat.bits, cacheFormat.rate, cacheFormat.channels, 0};
    QssDecodeRequest request;
    request.source = stream;
    request.encoder = &encoder;
    request.limitChannels = 1;
    QssDataBlock block;
    int size = 0;
    decodeToMemory(&request, &size, &block);
    stream->close();
    qvFree(file);
    if (!block.data || size <= 0 || request.frames <= 0) {
        if (block.data && sound) sound->freeAudioData(&block);
        return nullptr;
    }
    const int bytesPerSample = cacheFormat.bits == 32 ? 4 : 2;
    const int d = request.frames;
    const int c = static_cast<int>(size / (static_cast<int64_t>(d) * bytesPerSample)) == 1 ? 1 : 2;

    // The decoder's block belongs to the sound context; the cache keeps its own copy.
    auto finish = [&](const void* data, int64_t bytes) -> unsigned char* {
        auto* out = static_cast<unsigned char*>(qvMalloc(static_cast<size_t>(bytes)));
        if (!out) {
            *status = QV_NO_MEMORY;
            return nullptr;
        }
        std::memcpy(out, data, static_cast<size_t>(bytes));
        *bytesOut = static_cast<int>(bytes);
        *channelsOut = c;
        *status = 0;
        return out;
    };

    int e = length ? length(owner, tempo, path, d, gain) : d;
    if ((e == d || e < 1) && gain == kUnity) {
        unsigned char* out = finish(block.data, static_cast<int64_t>(d) * c * bytesPerSample);
        sound->freeAudioData(&block);
        return out;
    }
    if (e < 1) e = d;
    // Working form: 8.24, (d + 8) x c samples in and e x c out; both must stay far below 2 GiB.
    const int64_t inSamples = (static_cast<int64_t>(d) + 8) * c;
    const int64_t outSamples = static_cast<int64_t>(e) * c + 2;
    if (inSamples * 4 >= (int64_t{1} << 31) || outSamples * 4 >= (int64_t{1} << 31)) {
        sound->freeAudioData(&block);
        *status = QV_NO_MEMORY;
        return nullptr;
    }
    int32_t* wide = static_cast<int32_t*>(qvCalloc(static_cast<size_t>(inSamples), 4));
    int32_t* fitted = static_cast<int32_t*>(qvCalloc(static_cast<size_t>(outSamples), 4));
    if (!wide || !fitted) {
        qvFree(wide);
        qvFree(fitted);
        sound->freeAudioData(&block);
        *status = QV_NO_MEMORY;
        return nullptr;
    }
    const int64_t n = static_cast<int64_t>(d) * c;
    if (bytesPerSample == 4) {
        std::memcpy(wide, block.data, static_cast<size_t>(n) * 4);
    } else {
        const auto* pcm = static_cast<const int16_t*>(block.data);
        for (int64_t i = 0; i < n; ++i) wide[i] = static_cast<int32_t>(pcm[i]) * 512;
    }
    sound->freeAudioData(&block);
    const bool stretched = timeStretchWithGain(wide, d, c, fitted, e, cacheFormat.rate, gain);
    qvFree(wide);
    if (!stretched) {
        qvFree(fitted);
        *status = QV_NO_MEMORY;
        return nullptr;
    }
    const int64_t m = static_cast<int64_t>(e) * c;
    int64_t peak = 0;
    for (int64_t i = 0; i < m; ++i) {
        const int64_t v = fitted[i] < 0 ? -static_cast<int64_t>(fitted[i]) : fitted[i];
        if (v > peak) peak = v;
    }
    if (peak > kUnity) {
        const int32_t scale = static_cast<int32_t>((static_cast<int64_t>(kUnity) << 24) / peak);
        for (int64_t i = 0; i < m; ++i) fitted[i] = static_cast<int32_t>((static_cast<int64_t>(fitted[i]) * scale) >> 24);
    }
    unsigned char* out;
    if (bytesPerSample == 4) {
        out = reinterpret_cast<unsigned char*>(fitted);
        *bytesOut = static_cast<int>(m * 4);
        *channelsOut = c;
        *status = 0;
        return out;
    }
    auto* pcm = static_cast<int16_t*>(qvMalloc(static_cast<size_t>(m) * 2 + 16));
    if (!pcm) {
        qvFree(fitted);
        *status = QV_NO_MEMORY;
        return nullptr;
    }
    // Full scale is exactly 1.0 after the peak scaling, one step past the largest positive 16-bit sample.
    for (int64_t i = 0; i < m; ++i) {
        const int32_t v = fitted[i] >> 9;
        pcm[i] = static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
    }
    qvFree(fitted);
    *bytesOut = static_cast<int>(m * 2);
    *channelsOut = c;
    *status = 0;
    return reinterpret_cast<unsigned char*>(pcm);
}

AudioCacheEntry* AudioCache::acquire(const char* path, int32_t gain, const void* tempo, int column, int row) {
    if (!path || !*path) return nullptr;
    // A longer path could not be told apart from another one cut to the same field.
    if (std::strlen(path) > static_cast<size_t>(AudioCacheEntry::kPathBytes)) return errorPointer<AudioCacheEntry>(QV_ERROR);
    if (AudioCacheEntry* found = find(path)) {
        ++found->references;
        return found;
    }
    const char* extension = contentExtension(path);
    int kind = AudioCacheEntry::kRaw;
    if (decodedKind(extension))
        kind = decodeTest && decodeTest(owner, path, column, row) == 1 ? AudioCacheEntry::kDecoded : AudioCacheEntry::kPlaceholder;

    unsigned char* data = nullptr;
    int size = 0, channels = cacheFormat.channels;
    if (kind == AudioCacheEntry::kDecoded) {
        int status = 0;
        data = decodeToPcm(path, gain, tempo, &size, &channels, &status);
        if (!data) return errorPointer<AudioCacheEntry>(status == QV_NO_MEMORY ? QV_NO_MEMORY : QV_ERROR);
    } else if (kind == AudioCacheEntry::kPlaceholder) {
        size = 1;
    } else {
        data = load ? load(owner, path, &size) : loadFileToMemory(path, &size, sound, nullptr);
        if (!data || qvIsErrorResult(reinterpret_cast<intptr_t>(data))) return errorPointer<AudioCacheEntry>(QV_ERROR);
        if (size <= 0) {
            qvFree(data);
            return errorPointer<AudioCacheEntry>(QV_NO_MEMORY);
        }
    }

    auto* entry = static_cast<AudioCacheEntry*>(qvCalloc(1, sizeof(AudioCacheEntry)));
    if (!entry) {
        qvFree(data);
        return errorPointer<AudioCacheEntry>(QV_NO_MEMORY);
    }
    std::strcpy(entry->path, path);
    entry->size = size;
    entry->references = 1;
    entry->kind = kind;
    entry->channels = channels;
    entry->gain = kind == AudioCacheEntry::kDecoded ? gain : kUnity;
    if (kind == AudioCacheEntry::kRaw) entry->raw = data;
    if (kind == AudioCacheEntry::kDecoded) {
        for (int at = 0; at < size; at += kChunkBytes) {
            const int bytes = size - at < kChunkBytes ? size - at : kChunkBytes;
            auto* chunk = static_cast<AudioCacheChunk*>(qvCalloc(1, sizeof(AudioCacheChunk)));
            void* copy = chunk ? qvMalloc(static_cast<size_t>(bytes)) : nullptr;
            if (!copy) {
                qvFree(chunk);
                qvFree(data);
                freeEntry(entry);
                return errorPointer<AudioCacheEntry>(QV_NO_MEMORY);
            }
            std::memcpy(copy, data + at, static_cast<size_t>(bytes));
            chunk->data = copy;
            chunk->bytes = bytes;
            chunk->ownsData = 1;
            linkListInsert(&entry->chunks, chunk, 0x7FFFFFFF);
        }
        qvFree(data);
    }
    linkListInsert(&entries, entry, 0);
    ++count;
    return entry;
}

int AudioCache::release(AudioCacheEntry* entry, int free) {
    AudioCacheEntry* previous = nullptr;
    AudioCacheEntry* e = entries.head;
    while (e && e != entry) {
        previous = e;
        e = e->next;
    }
    if (!e) return QV_ERROR;
    --e->references;
    if (e->references < 1 && free == 1) {
        if (previous)
            previous->next = e->next;
        else
            entries.head = e->next;
        if (entries.tail == e) entries.tail = previous;
        freeEntry(e);
        --count;
    }
    return 0;
}

void AudioCache::purgeUnused() {
    AudioCacheEntry* previous = nullptr;
    for (AudioCacheEntry* e = entries.head; e;) {
        AudioCacheEntry* next = e->next;
        if (e->references <= 0) {
            if (previous)
                previous->next = next;
            else
                entries.head = next;
            if (entries.tail == e) entries.tail = previous;
            freeEntry(e);
            --count;
        } else {
            previous = e;
        }
        e = next;
    }
}

void AudioCache::setFormat(const AudioCacheFormat& format) {
    cacheFormat = format;
    for (AudioCacheEntry* e = entries.head; e; e = e->next) e->references = 0;
    purgeUnused();
}
