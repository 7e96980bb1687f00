#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/QvBase.h"
#include "content/AudioCache.h"
#include "sound/DecodeToMemory.h"
#include "sound/QssEncoder.h"
#include "tests/content/ContentFixture.h"

namespace {

constexpr int32_t kUnity = 1 << 24;

struct Owner {
    int wanted = 0;       // frames the length callback asks; 0: as decoded
    int streamed = 0;     // the decode test answers 0 (the cell streams)
    int lengthCalls = 0;
};

int lengthOf(void* owner, const void*, const char*, int frames, int32_t) {
    auto* o = static_cast<Owner*>(owner);
    ++o->lengthCalls;
    return o->wanted ? o->wanted : frames;
}

int decodeTest(void* owner, const char*, int, int) {
    return static_cast<Owner*>(owner)->streamed ? 0 : 1;
}

class AudioCacheTest : public ContentFixture {
protected:
    std::unique_ptr<AudioCache> make(Owner* owner, int channels = 2, int rate = 44100) {
        format = AudioCacheFormat{16, rate, channels, 0};
        AudioCacheParams p;
        p.length = lengthOf;
        p.decodeTest = decodeTest;
        p.format = &format;
        p.owner = owner;
        p.soundContext = sound;
        return std::make_unique<AudioCache>(p);
    }
    // The entry's PCM, chunks joined.
    static std::string pcmOf(const AudioCacheEntry* e) {
        std::string out;
        for (const AudioCacheChunk* c = e->chunks.head; c; c = c->next) out.append(static_cast<const char*>(c->data), static_cast<size_t>(c->bytes));
        return out;
    }
    AudioCacheFormat format;
};

bool isError(const AudioCacheEntry* e, int code) {
    return reinterpret_cast<intptr_t>(e) == code;
}

TEST_F(AudioCacheTest, EntriesByKindSharingAndFailures) {
    writeFile("paks/a/Loop.wav", wavBytes(tone(4410, 2), 2, 44100));
    writeFile("paks/a/tune.mid", std::string("MThd\0\0\0\6", 8) + std::string(6, '\0'));
    writeFile("paks/a/empty.mid", "");
    writeFile("paks/a/piece.ombrile", "<ombrile/>");
    writeFile("paks/a/bad.wav", "RIFF....WAVEjunk");
    Owner owner;
    auto cache = make(&owner);

    AudioCacheEntry* a = cache->acquire("paks/a/Loop.wav", 0, nullptr, 0, 0);
    ASSERT_FALSE(qvIsErrorResult(reinterpret_cast<intptr_t>(a)));
    EXPECT_EQ(a->kind, AudioCacheEntry::kDecoded);
    EXPECT_EQ(a->channels, 2);
    EXPECT_EQ(a->gain, 0);  // stored as asked
    EXPECT_EQ(audioCacheEntryFrames(a, cache->format()), 4410);
    AudioCacheEntry* b = cache->acquire("PAKS/A/LOOP.WAV", 2 * kUnity, nullptr, 1, 1);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->references, 2);
    EXPECT_EQ(a->gain, 0);  // the second gain is ignored

    struct Case {
        const char* path;
        int kind;   // -1: fails
        int size;   // or the status
    };
    const Case cases[] = {
        {"paks/a/tune.mid", AudioCacheEntry::kRaw, 14},
        {"paks/a/piece.ombrile", AudioCacheEntry::kRaw, 10},
        {"paks/a/empty.mid", -1, QV_NO_MEMORY},
        {"paks/a/missing.mid", -1, QV_ERROR},
        {"paks/a/bad.wav", -1, QV_ERROR},
        {"paks/a/missing.ogg", -1, QV_ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        AudioCacheEntry* e = cache->acquire(c.path, 0, nullptr, 0, 0);
        if (c.kind < 0) {
            EXPECT_TRUE(isError(e, c.size));
            continue;
        }
        ASSERT_FALSE(qvIsErrorResult(reinterpret_cast<intptr_t>(e)));
        EXPECT_EQ(e->kind, c.kind);
        EXPECT_EQ(e->size, c.size);
        EXPECT_EQ(e->gain, kUnity);
    }
    EXPECT_EQ(cache->acquire("", 0, nullptr, 0, 0), nullptr);
    EXPECT_EQ(cache->acquire(nullptr, 0, nullptr, 0, 0), nullptr);
    // Two long paths cut to one field would share an entry: a path past the field is refused.
    EXPECT_TRUE(isError(cache->acquire(std::string(300, 'x').append(".mid").c_str(), 0, nullptr, 0, 0), QV_ERROR));

    // A streamed cell's audio gets a placeholder.
    owner.streamed = 1;
    AudioCacheEntry* p = cache->acquire("paks/a/other.ogg", 0, nullptr, 0, 0);
    ASSERT_FALSE(qvIsErrorResult(reinterpret_cast<intptr_t>(p)));
    EXPECT_EQ(p->kind, AudioCacheEntry::kPlaceholder);
    EXPECT_EQ(p->size, 1);
    EXPECT_EQ(p->chunks.head, nullptr);

    // Counting: two references need two releases; release(e, 0) keeps the entry for the next acquire.
    const int entries = cache->entryCount();
    EXPECT_EQ(cache->release(a, 1), 0);
    EXPECT_EQ(cache->find("paks/a/loop.wav"), a);
    EXPECT_EQ(cache->release(a, 0), 0);
    EXPECT_EQ(a->references, 0);
    EXPECT_EQ(cache->acquire("paks/a/Loop.wav", 0, nullptr, 0, 0), a);
    EXPECT_EQ(cache->release(a, 1), 0);
    EXPECT_EQ(cache->find("paks/a/loop.wav"), nullptr);
    EXPECT_EQ(cache->entryCount(), entries - 1);
    int notInCache = 0;
    EXPECT_EQ(cache->release(reinterpret_cast<AudioCacheEntry*>(&notInCache), 1), QV_ERROR);

    // A new format frees everything, counted or not.
    cache->setFormat(AudioCacheFormat{16, 22050, 1, 0});
    EXPECT_EQ(cache->entryCount(), 0);
}

TEST_F(AudioCacheTest, AFileAtItsLengthIsStoredAsDecoded) {
    writeFile("paks/a/Loop.wav", wavBytes(tone(20000, 2), 2, 44100));
    Owner owner;
    auto cache = make(&owner);
    AudioCacheEntry* e = cache->acquire("paks/a/Loop.wav", kUnity, nullptr, 0, 0);
    ASSERT_FALSE(qvIsErrorResult(reinterpret_cast<intptr_t>(e)));
    EXPECT_EQ(owner.lengthCalls, 1);

    // What the decoder gives on its own.
    QvStream* file = openFileStream("paks/a/Loop.wav", sound);
    ASSERT_NE(file, nullptr);
    QssEncoderDesc encoder;
    encoder.type = "raw";
    encoder.context = sound;
    encoder.targetFormat = {16, 44100, 2, 0};
    QssDecodeRequest request;
    request.source = file;
    request.encoder = &encoder;
    request.limitChannels = 1;
    QssDataBlock block;
    int size = 0;
    decodeToMemory(&request, &size, &block);
    file->close();
    ASSERT_NE(block.data, nullptr);
    EXPECT_EQ(pcmOf(e), std::string(static_cast<const char*>(block.data), static_cast<size_t>(size)));
    sound->freeAudioData(&block);
}

TEST_F(AudioCacheTest, LoopsAreFittedToTheWantedLengthInChunks) {
    writeFile("paks/a/Loop.wav", wavBytes(tone(136710, 2), 2, 44100));
    Owner owner;
    owner.wanted = 176400;
    auto cache = make(&owner);
    AudioCacheEntry* e = cache->acquire("paks/a/Loop.wav", 0, nullptr, 0, 0);
    ASSERT_FALSE(qvIsErrorResult(reinterpret_cast<intptr_t>(e)));
    EXPECT_EQ(audioCacheEntryFrames(e, cache->format()), 176400);
    EXPECT_EQ(e->size, 176400 * 4);
    int chunks = 0;
    for (const AudioCacheChunk* c = e->chunks.head; c; c = c->next) {
        ++chunks;
        if (c->next)
            EXPECT_EQ(c->bytes, AudioCache::kChunkBytes);
        else
            EXPECT_EQ(c->bytes, 176400 * 4 - (chunks - 1) * AudioCache::kChunkBytes);
    }
    EXPECT_EQ(chunks, (176400 * 4 + AudioCache::kChunkBytes - 1) / AudioCache::kChunkBytes);
}

TEST_F(AudioCacheTest, AGainThatWouldClipIsScaledBackToFullScale) {
    writeFile("paks/a/Loud.wav", wavBytes(tone(8000, 1, 30000), 1, 44100));
    Owner owner;
    auto cache = make(&owner, 1);
    AudioCacheEntry* e = cache->acquire("paks/a/Loud.wav", 2 * kUnity, nullptr, 0, 0);
    ASSERT_FALSE(qvIsErrorResult(reinterpret_cast<intptr_t>(e)));
    const std::string pcm = pcmOf(e);
    ASSERT_EQ(pcm.size(), 8000u * 2);
    // The loudest samples sit at full scale on both sides, and none wrapped round to the other sign.
    const auto input = tone(8000, 1, 30000);
    int high = 0, low = 0;
    for (size_t i = 0; i < pcm.size(); i += 2) {
        int16_t s;
        std::memcpy(&s, pcm.data() + i, 2);
        high = std::max(high, static_cast<int>(s));
        low = std::min(low, static_cast<int>(s));
        if (input[i / 2] > 1000) ASSERT_GT(s, 0) << i / 2;
        if (input[i / 2] < -1000) ASSERT_LT(s, 0) << i / 2;
    }
    EXPECT_GE(high, 32000);
    EXPECT_LE(low, -32000);
}

}  // namespace
