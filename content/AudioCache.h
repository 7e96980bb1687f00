#pragma once
// One copy of every content file the grid plays, keyed by path and counted by reference. Audio loops are
// decoded once into the cache's PCM format with their length fitted to whole bars and their gain applied,
// cut into 16384-byte chunks; compositions, synth-layer pieces and MIDI are kept as raw bytes; an audio file
// that a cell streams gets a placeholder. Message thread only: the audio thread reads the PCM of entries bound
// to cells, whose bindings change under the sound-system lock.

#include <cstdint>

class QssContext;

struct AudioCacheFormat {
    int32_t bits = 16;
    int32_t rate = 44100;
    int32_t channels = 2;
    int32_t reserved = 0;
};

struct AudioCacheChunk {
    AudioCacheChunk* next;
    void* data;
    int32_t bytes;
    int32_t ownsData;
};

struct AudioCacheEntry {
    static constexpr int kPathBytes = 255;
    enum Kind : int { kDecoded = 0, kRaw = 1, kPlaceholder = 2 };

    AudioCacheEntry* next;
    char path[kPathBytes + 1];
    int32_t references;
    int32_t kind;
    unsigned char* raw;  // kind 1: the file's bytes
    struct {
        AudioCacheChunk* head;
        AudioCacheChunk* tail;
    } chunks;            // kind 0: the PCM in order
    int32_t size;        // kind 0: bytes of PCM; kind 1: the file's size; kind 2: 1
    int32_t channels;
    int32_t gain;        // 8.24
};

// Reads a whole file: a buffer from qvMalloc that the cache frees with qvFree, or a status in place of it.
using AudioCacheLoad = unsigned char* (*)(void* owner, const char* path, int* size);
// The frames a decoded file of `frames` frames should have (the tempo record is the cell's).
using AudioCacheLength = int (*)(void* owner, const void* tempo, const char* path, int frames, int32_t gain);
// 1 when an audio file is decoded into the cache for the cell at (column, row).
using AudioCacheDecodeTest = int (*)(void* owner, const char* path, int column, int row);

struct AudioCacheParams {
    int32_t size = static_cast<int32_t>(sizeof(AudioCacheParams));
    AudioCacheLoad load = nullptr;
    AudioCacheLength length = nullptr;
    AudioCacheDecodeTest decodeTest = nullptr;
    const AudioCacheFormat* format = nullptr;
    void* owner = nullptr;
    QssContext* soundContext = nullptr;
};

class AudioCache {
public:
    static constexpr int kChunkBytes = 16384;

    explicit AudioCache(const AudioCacheParams& params);
    virtual ~AudioCache();
    AudioCache(const AudioCache&) = delete;
    AudioCache& operator=(const AudioCache&) = delete;

    // The entry with one more reference, or a new one; null for an empty path; -999 (as a pointer value,
    // see qvIsErrorResult) when the file cannot be read or decoded or its path is longer than 255 bytes, -998
    // when memory runs out or the file is empty. Gain (0: unity), tempo and cell matter for new entries only.
    AudioCacheEntry* acquire(const char* path, int32_t gain, const void* tempo, int column, int row);
    // One reference less; with free 1 an entry left without references is freed. 0, or -999 when the entry is
    // not in the cache.
    int release(AudioCacheEntry* entry, int free);
    void purgeUnused();
    // A new format invalidates every entry at once (the caller has released its cells).
    void setFormat(const AudioCacheFormat& format);
    AudioCacheEntry* find(const char* path) const;

    // The decoded PCM of a file in the cache's format, fitted and scaled; null when nothing could be decoded.
    // The buffer comes from qvMalloc. status is -999 or -998 on failure.
    unsigned char* decodeToPcm(const char* path, int32_t gain, const void* tempo, int* bytes, int* channels,
                               int* status);

    int entryCount() const { return count; }
    const AudioCacheFormat& format() const { return cacheFormat; }

private:
    void freeEntry(AudioCacheEntry* entry);

    struct {
        AudioCacheEntry* head;
        AudioCacheEntry* tail;
    } entries{};
    int count = 0;
    AudioCacheFormat cacheFormat;
    AudioCacheLoad load;
    AudioCacheLength length;
    AudioCacheDecodeTest decodeTest;
    void* owner;
    QssContext* sound;
};

// The frames of an entry's PCM (16- or 32-bit per the format).
int audioCacheEntryFrames(const AudioCacheEntry* entry, const AudioCacheFormat& format);
