#pragma once
// A mixer server over a started application in offline mode (no device: the tests render blocks through the
// server's observer themselves), with fake stream units that fill constants, count calls and end when told,
// and decoded loops made by hand as cache entries with their chunk lists.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "composer/FxPOmbrile.h"
#include "content/AudioCache.h"
#include "fx/FxObserver.h"
#include "midi/QssMom.h"
#include "mixer/RaveloxSvr.h"
#include "sound/QssStreamUnit.h"
#include "tests/mixer/MixerFixture.h"

namespace servertest {

// A stream unit that fills each block with a constant while playing and stops when told (or after a number of
// blocks). The cell owns it: the application releases it with the grid.
class FakeStream : public QssAppLibGenericstream {
public:
    explicit FakeStream(int32_t value = 0x800000, QvContext* context = nullptr) : value(value) {
        if (context) composition = std::make_unique<FxPOmbrile>(context);
    }
    int playAt(uint8_t loop, int position) override {
        ++plays;
        lastLoop = loop;
        lastPosition = position;
        playing = true;
        blocksPlayed = 0;
        return 0;
    }
    int stop() override {
        ++stops;
        playing = false;
        return 0;
    }
    void setLoop(uint8_t loop) override { loopSet = loop; }
    int state() override { return playing ? 3 : 1; }
    int process(int32_t* block, void* info) override {
        ++processed;
        // Once: a block may render a stream twice, and a real unit's chains are new each time.
        if (leave && info) static_cast<MomBlockInfo*>(info)->events = std::exchange(leave, nullptr);
        if (!playing) return 0;
        for (int i = 0; i < format.samples; ++i) block[i] = value;
        ++blocksPlayed;
        if (endAfterBlocks > 0 && blocksPlayed >= endAfterBlocks) playing = false;
        return 0;
    }
    int configure(const QssBlockFormat* f) override {
        format = *f;
        return 0;
    }
    FxPOmbrile* midiCompositionUnit() override { return composition.get(); }

    int32_t value;
    int plays = 0, stops = 0, processed = 0;
    int lastLoop = -1, lastPosition = -2, loopSet = -1;
    bool playing = false;
    int blocksPlayed = 0;
    int endAfterBlocks = 0;  // 0: never ends by itself
    std::unique_ptr<FxPOmbrile> composition;
    MomEvent* leave = nullptr;  // a chain left in the record by the next process
};

// Records the ticks each composition start is given.
class TestServer : public RaveloxSvr {
public:
    std::vector<std::pair<FxPOmbrile*, int64_t>> compositionStarts;

protected:
    void startComposition(FxPOmbrile* unit, int64_t ticks) override { compositionStarts.emplace_back(unit, ticks); }
};

class ServerFixture : public mixertest::MixerFixture {
protected:
    static constexpr int kRate = 44100;
    static constexpr int kBar = 88200;  // 120 bpm, 4/4

    void SetUp() override { setUpGrid(2, 4); }
    void setUpGrid(int tracks, int cells, int frames = 256) {
        mixertest::MixerFixture::SetUp();
        app->useGridLayout(tracks, cells);
        app->sampleRate = kRate;
        app->channelCount = 2;
        app->tempo = QvTempo{120, 4, 4};
        app->setMasterVolume(127);
        for (int t = 0; t < tracks; ++t) {
            app->trackVolume[static_cast<size_t>(t)] = 127;
            app->trackPan[static_cast<size_t>(t)] = 64;
        }
        app->offlineMixdown = 1;
        server = std::make_unique<TestServer>();
        ASSERT_TRUE(server->initServer(app.get()));
        server->setRandomSeed(12345);
        format = QssBlockFormat{24, kRate, 2, frames, frames * 2, frames * 8};
        server->observerUnit()->configure(&format);
        out.assign(static_cast<size_t>(format.samples), 0);
    }
    void TearDown() override {
        server.reset();
        if (app) {
            // The hand-made entries are not the cache's.
            for (mm_cellinfo& cell : app->getGrid()->cells) cell.data.cacheEntry = nullptr;
        }
        for (auto& e : entries) freeEntry(e.get());
        mixertest::MixerFixture::TearDown();
    }

    // Starts the mix at frame 0 with the test's block size.
    void start() {
        ASSERT_EQ(server->command(IRaveloxMixerServer::kStart, 0), 0);
        server->observerUnit()->configure(&format);
        out.assign(static_cast<size_t>(format.samples), 0);
    }
    const std::vector<int32_t>& renderBlock() {
        server->observerUnit()->process(out.data(), nullptr);
        return out;
    }
    // Renders until the block that starts at or after frame p has been rendered.
    void renderThrough(int64_t p) {
        while (server->framePosition() <= p) renderBlock();
    }

    mm_cellinfo* cell(int t, int c) { return app->cellAt(column(c), row(t)); }
    void bind(int t, int c) {
        app->selectCell(column(c), row(t));
        ASSERT_EQ(server->command(IRaveloxMixerServer::kBindSelectedCell, 0), 0);
    }
    void setSkip(int t, int c, int state) {
        cell(t, c)->data.skipState = state;
        bind(t, c);
    }
    // Every cell of the track skipped.
    void skipTrack(int t) {
        for (int c = 0; c < app->getGrid()->cellsPerTrack; ++c) setSkip(t, c, 1);
    }
    FakeStream* putStream(int t, int c, int32_t value = 0x800000, bool composition = false) {
        auto* unit = new FakeStream(value, composition ? base.get() : nullptr);
        unit->QvBase::init();
        unit->configure(&format);
        mm_cellinfo* x = cell(t, c);
        x->data.contentPath = "test.mid";
        x->data.skipState = 0;
        x->data.contentUnit = unit;
        bind(t, c);
        return unit;
    }
    // A decoded stereo loop whose frame i holds sample(i) in both channels.
    AudioCacheEntry* putLoop(int t, int c, int frames, int16_t (*sample)(int), int repeat = 1, int range = 0) {
        auto entry = std::make_unique<AudioCacheEntry>();
        std::memset(entry.get(), 0, sizeof(AudioCacheEntry));
        entry->kind = AudioCacheEntry::kDecoded;
        entry->channels = 2;
        entry->gain = 1 << 24;
        entry->references = 1;
        entry->size = frames * 4;
        std::vector<int16_t> pcm(static_cast<size_t>(frames) * 2);
        for (int i = 0; i < frames; ++i)
            pcm[2 * static_cast<size_t>(i)] = pcm[2 * static_cast<size_t>(i) + 1] = sample(i);
        const auto* bytes = reinterpret_cast<const unsigned char*>(pcm.data());
        const int total = frames * 4;
        for (int at = 0; at < total; at += AudioCache::kChunkBytes) {
            auto* chunk = new AudioCacheChunk{nullptr, nullptr, 0, 1};
            chunk->bytes = std::min(AudioCache::kChunkBytes, total - at);
            chunk->data = new unsigned char[static_cast<size_t>(chunk->bytes)];
            std::memcpy(chunk->data, bytes + at, static_cast<size_t>(chunk->bytes));
            if (entry->chunks.tail)
                entry->chunks.tail->next = chunk;
            else
                entry->chunks.head = chunk;
            entry->chunks.tail = chunk;
        }
        mm_cellinfo* x = cell(t, c);
        x->data.contentPath = "loop.wav";
        x->data.skipState = 0;
        x->data.repeatCount = repeat;
        x->data.repeatRange = range;
        x->data.cacheEntry = entry.get();
        entries.push_back(std::move(entry));
        bind(t, c);
        return entries.back().get();
    }
    static void freeEntry(AudioCacheEntry* e) {
        for (AudioCacheChunk* k = e->chunks.head; k;) {
            AudioCacheChunk* next = k->next;
            delete[] static_cast<unsigned char*>(k->data);
            delete k;
            k = next;
        }
        e->chunks.head = e->chunks.tail = nullptr;
    }

    // The starts of the ring as (track, cell, frame) texts, for readable failures.
    std::vector<std::string> starts(int trackFilter = -1) const {
        std::vector<std::string> s;
        for (int i = 0; i < server->startCount(); ++i) {
            const RaveloxSvr::Start x = server->startAt(i);
            if (trackFilter >= 0 && x.track != trackFilter) continue;
            s.push_back(std::to_string(x.track) + "," + std::to_string(x.cell) + "@" + std::to_string(x.frame));
        }
        return s;
    }
    // The frame of the first block that starts at or after p.
    int64_t blockAtOrAfter(int64_t p) const {
        const int64_t n = format.frames;
        return (p + n - 1) / n * n;
    }

    std::unique_ptr<TestServer> server;
    QssBlockFormat format{};
    std::vector<int32_t> out;
    std::vector<std::unique_ptr<AudioCacheEntry>> entries;
};

inline int16_t constantQuarter(int) {
    return 8192;
}  // 0.25 once widened
inline int16_t frameIndex(int i) {
    return static_cast<int16_t>(i & 0x3FFF);
}

}  // namespace servertest
