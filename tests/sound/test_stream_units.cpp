// Audio and generic stream units on WAV files built in memory (and one on a slow disk), and the MIDI path
// through a stand-in MIDI stream unit installed as the factory.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/QvContext.h"
#include "base/QvFile.h"
#include "base/QvFileReads.h"
#include "base/QvStream.h"
#include "base/QvThread.h"
#include "dsp/FixedMath.h"
#include "dsp/MixerMath.h"
#include "sound/QssContext.h"
#include "sound/QssStreamUnit.h"

namespace {

using Bytes = std::vector<uint8_t>;

void put16(Bytes& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(Bytes& b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// A 16-bit PCM WAV file of interleaved samples.
Bytes wav16(int rate, int channels, const std::vector<int16_t>& samples) {
    Bytes b;
    const uint32_t data = static_cast<uint32_t>(samples.size() * 2);
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    put32(b, 36 + data);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(b, 16);
    put16(b, 1);
    put16(b, static_cast<uint32_t>(channels));
    put32(b, static_cast<uint32_t>(rate));
    put32(b, static_cast<uint32_t>(rate * channels * 2));
    put16(b, static_cast<uint32_t>(channels * 2));
    put16(b, 16);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    put32(b, data);
    for (int16_t s : samples) put16(b, static_cast<uint16_t>(s));
    return b;
}

// Sample of frame f, channel c: never 0, different per channel and per frame.
int16_t ramp(int f, int c) {
    return static_cast<int16_t>(1 + f % 4000 + c * 8000);
}

Bytes rampWav(int channels, int frames) {
    std::vector<int16_t> s;
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c) s.push_back(ramp(f, c));
    return wav16(44100, channels, s);
}

Bytes constantWav(int frames, int16_t value) {
    return wav16(44100, 2, std::vector<int16_t>(static_cast<size_t>(frames) * 2, value));
}

// A MIDI stream unit that renders a constant, counts what reaches it and ends on request.
struct FakeMidi : QssMidistreamUnit {
    static inline FakeMidi* last = nullptr;
    static inline int made = 0;
    int32_t value = 0x2000000;  // 2.0: beyond the soft clipper's knee
    int plays = 0, stops = 0, lastLoop = -1, lastSeek = -2, sends = 0;
    bool ended = false;

    FakeMidi() {
        last = this;
        ++made;
    }
    int process(int32_t* block, void*) override {
        for (int i = 0; i < format.samples; ++i) block[i] = value;
        return 0;
    }
    intptr_t info(int code) override { return code == kInfoEnded ? (ended ? 1 : 0) : code == 99 ? 4242 : 0; }
    int play(uint8_t loop) override {
        ++plays;
        lastLoop = loop;
        ended = false;
        return 0;
    }
    int stop() override { return ++stops, 0; }
    int seek(int p) override { return lastSeek = p, 0; }
    int position() override { return 777; }
    int duration() override { return 5555; }
    intptr_t send(intptr_t, intptr_t) override { return ++sends; }
    intptr_t query(int id) override { return id * 10; }
    intptr_t call(intptr_t a, intptr_t b, intptr_t c) override { return a + b + c; }
    const char* kindText() override { return ".mid"; }
    FxPOmbrile* compositionUnit() override { return nullptr; }
    void* player() override { return this; }
    intptr_t rendererValue() override { return 3; }
    bool writeState(QvStream*) override { return true; }
    void* renderer() override { return nullptr; }

    static QssMidistreamUnit* make(const QssMidistreamRecord8*, const QssFxPOpenRecord* fx, const QssBlockFormat* bf,
                                   const void* data, int size, void*, const QssMidistreamRecord48*) {
        if (!data || size < 4 || std::memcmp(data, "MThd", 4) != 0) return nullptr;
        auto* unit = new FakeMidi();
        unit->init(fx);
        unit->format = *bf;
        return unit;
    }
};

struct Releaser {
    void operator()(QssAppLibGenericstream* u) const { u->release(); }
};
using UnitPtr = std::unique_ptr<QssAppLibGenericstream, Releaser>;

class StreamUnitTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sound.init(&base));
        fx.userData = &sound;
        qssSetMidistreamFactory(nullptr);
    }
    void TearDown() override { qssSetMidistreamFactory(nullptr); }

    QssGenericstreamOpenRecord record(const Bytes& content, const char* path = "clip.wav") {
        QssGenericstreamOpenRecord r;
        r.memory = content.empty() ? nullptr : content.data();
        r.memorySize = static_cast<int32_t>(content.size());
        r.path = path;
        r.fxOpen = &fx;
        r.blockFormat = &block;
        r.context = &sound;
        r.targetFormat = &target;
        r.softClip = 1;
        return r;
    }
    UnitPtr open(const Bytes& content, uint8_t inPlace = 1) {
        QssGenericstreamOpenRecord r = record(content);
        r.renderInPlace = inPlace;
        return UnitPtr(createGenericstream(&r));
    }
    std::vector<int32_t> render(QssAppLibGenericstream* unit, int32_t fill = 0) {
        std::vector<int32_t> out(static_cast<size_t>(block.samples), fill);
        unit->process(out.data(), nullptr);
        return out;
    }

    QvContext base{"Ravelox"};
    QssContext sound;
    QssFxPOpenRecord fx;
    QssBlockFormat block{24, 44100, 2, 1024, 2048, 8192};
    QssAudioFormat target{16, 44100, 2, 0};
};

}  // namespace

TEST_F(StreamUnitTest, AudioPlaysEveryFrameOfTheFileThenCompletesTheBlockWithZerosAndStops) {
    struct Case {
        int channels, frames;
    } cases[] = {
        {2, 3000},  // the end falls inside a block while decoded frames are still waiting
        {1, 700},   // shorter than one block; mono comes out on both sides
        {2, 2048},  // ends exactly on a block boundary
        {1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " ch, " << c.frames << " frames");
        Bytes file = rampWav(c.channels, c.frames);
        UnitPtr unit = open(file);
        ASSERT_TRUE(unit);
        ASSERT_TRUE(unit->audioUnit());
        EXPECT_STREQ(unit->kindText(), ".wav");
        EXPECT_EQ(unit->duration(), static_cast<int>(int64_t{c.frames} * 1000 / 44100));
        unit->play(0);
        const int lastBlock = (c.frames - 1) / block.frames;
        std::vector<int32_t> all;
        for (int b = 0; b <= lastBlock + 1; ++b) {
            EXPECT_EQ(unit->playingCount(), b <= lastBlock ? 1 : 0) << "block " << b;
            std::vector<int32_t> out = render(unit.get());
            all.insert(all.end(), out.begin(), out.end());
        }
        EXPECT_EQ(unit->state(), 1);
        for (int f = 0; f < c.frames; ++f)
            for (int ch = 0; ch < 2; ++ch)
                ASSERT_EQ(all[static_cast<size_t>(f) * 2 + ch], ramp(f, c.channels == 2 ? ch : 0) * 512)
                    << "frame " << f;
        for (size_t i = static_cast<size_t>(c.frames) * 2; i < all.size(); ++i) ASSERT_EQ(all[i], 0) << i;
    }
}

TEST_F(StreamUnitTest, LoopRestartsOnTheBlockAfterTheEndAndPositionsAreHonoured) {
    Bytes file = rampWav(2, 1500);
    for (int loop : {0, 1}) {
        SCOPED_TRACE(loop);
        UnitPtr unit = open(file);
        ASSERT_TRUE(unit);
        unit->setLoop(static_cast<uint8_t>(loop));
        unit->play(0);
        render(unit.get());
        std::vector<int32_t> tail = render(unit.get());  // frames 1024..1499, then zeros
        EXPECT_EQ(tail[(1499 - 1024) * 2], ramp(1499, 0) * 512);
        EXPECT_EQ(tail[(1500 - 1024) * 2], 0);
        EXPECT_EQ(unit->playingCount(), loop);
        std::vector<int32_t> next = render(unit.get());
        EXPECT_EQ(next[0], loop ? ramp(0, 0) * 512 : 0);
        EXPECT_EQ(next[1], loop ? ramp(0, 1) * 512 : 0);
    }

    UnitPtr unit = open(file);
    ASSERT_TRUE(unit);
    unit->play(0);
    for (int b = 0; b < 3; ++b) render(unit.get());
    ASSERT_EQ(unit->playingCount(), 0);
    // Without a seek the decoder stands at the end: it stops again at once.
    unit->playAt(0, -1);
    EXPECT_EQ(render(unit.get())[0], 0);
    EXPECT_EQ(unit->playingCount(), 0);
    // 10 ms is frame 441.
    unit->playAt(0, 10);
    EXPECT_EQ(render(unit.get())[0], ramp(441, 0) * 512);
    unit->stop();
    EXPECT_EQ(unit->state(), 1);
    EXPECT_EQ(render(unit.get(), 5)[0], 0);
}

TEST_F(StreamUnitTest, FadeOutBoundsAndMidiLevelsAreClamped) {
    const Bytes file = constantWav(100, 1000);
    UnitPtr unit = open(file);
    ASSERT_TRUE(unit);
    struct FadeCase {
        int end, length, start, stored;
    } fades[] = {
        {3000, 5000, 0, 3000},     // a fade longer than its end starts at 0
        {5000, 2000, 3000, 2000},  // ends at 5 s
        {2000, 2000, 0, 2000},     // exactly as long as its end
        {1000, 0, 0, 2000},        // no length: the previous fade stays
        {1000, -5, 0, 2000},       // nor with a negative one
    };
    for (const FadeCase& c : fades) {
        unit->setFadeOut(c.end, c.length);
        EXPECT_EQ(unit->fadeOutStart(), c.start) << c.end << "/" << c.length;
        EXPECT_EQ(unit->fadeOutLength(), c.stored) << c.end << "/" << c.length;
        EXPECT_EQ(unit->fadeOutRemaining(), c.stored);
    }
    const int32_t* t = volumeGainTable();
    const int levels[][2] = {{200, 127}, {127, 127}, {64, 64}, {0, 0}, {-3, 0}};
    for (const auto& l : levels) {
        unit->setLevelMidi(l[0]);
        EXPECT_EQ(unit->levelTarget(), t[l[1]]) << l[0];
    }
}

TEST_F(StreamUnitTest, FadesAndLevelRampsShapeTheBlocks) {
    const int32_t x = 1000 * 512;
    const auto scaled = [&](float gain) { return mulFixed24(x, static_cast<int32_t>(gain * 16777216.0f)); };
    // Blocks of 1024 frames last 23 ms.
    struct Case {
        const char* name;
        int fadeIn, fadeOutEnd, fadeOutLength;
        int32_t expected[3];  // first sample of three blocks
    } cases[] = {
        {"fade-in: the first block is silent", 46, 0, 0, {0, scaled(0.5f), x}},
        {"fade-out from 0", 0, 46, 46, {scaled(0.5f), 0, 0}},
        {"no fades", 0, 0, 0, {x, x, x}},
    };
    const Bytes file = constantWav(44100, 1000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UnitPtr unit = open(file);
        ASSERT_TRUE(unit);
        unit->setFadeIn(c.fadeIn);
        unit->setFadeOut(c.fadeOutEnd, c.fadeOutLength);
        unit->play(0);
        for (int32_t want : c.expected) {
            std::vector<int32_t> out = render(unit.get());
            EXPECT_EQ(out[0], want);
            EXPECT_EQ(out.back(), want);
        }
    }

    // A new level is reached across one block and then held.
    UnitPtr unit = open(file);
    ASSERT_TRUE(unit);
    unit->play(0);
    unit->setLevel(0x800000);
    std::vector<int32_t> ramped = render(unit.get());
    EXPECT_GT(ramped[0], x * 99 / 100);
    EXPECT_EQ(ramped.back(), x / 2);
    EXPECT_GT(ramped[1000], ramped[1100]);
    EXPECT_EQ(render(unit.get())[0], x / 2);
}

TEST_F(StreamUnitTest, WithoutRenderInPlaceTheUnitAddsItsBlockToTheOutput) {
    const Bytes file = constantWav(4096, 1000);
    UnitPtr unit = open(file, 0);
    ASSERT_TRUE(unit);
    std::vector<int32_t> out(static_cast<size_t>(block.samples), 7);
    EXPECT_EQ(unit->process(out.data(), nullptr), 0);  // stopped: the output is left alone
    EXPECT_EQ(out[0], 7);
    unit->play(0);
    EXPECT_EQ(unit->process(out.data(), nullptr), 1);
    EXPECT_EQ(out[0], 7 + 1000 * 512);
    EXPECT_EQ(out.back(), 7 + 1000 * 512);
}

TEST_F(StreamUnitTest, ContentThatIsNoAudioGoesToTheMidiUnit) {
    struct Listener : IQssStreamEndListener {
        int calls = 0;
        void streamEnded(QssAppLibGenericstream*) override { ++calls; }
    } listener;
    const Bytes midi = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96};

    // Without a MIDI side such content cannot be played.
    EXPECT_FALSE(open(midi));

    qssSetMidistreamFactory(&FakeMidi::make);
    UnitPtr unit = open(midi);
    ASSERT_TRUE(unit);
    FakeMidi* m = FakeMidi::last;
    ASSERT_EQ(unit->midiUnit(), m);
    EXPECT_FALSE(unit->audioUnit());
    EXPECT_STREQ(unit->kindText(), ".mid");
    EXPECT_EQ(unit->duration(), 5555);
    EXPECT_EQ(unit->position(), 777);
    EXPECT_EQ(unit->getInfo(99), 4242);
    EXPECT_EQ(unit->midiQuery(7), 70);
    EXPECT_EQ(unit->midiCall(1, 2, 3), 6);
    EXPECT_EQ(unit->midiRendererValue(), 3);
    EXPECT_EQ(unit->midiPlayer(), m);
    unit->setLevelMidi(64);
    EXPECT_EQ(unit->levelTarget(), volumeGainTable()[64]);
    unit->setLevel(QssFxP::kUnity);

    unit->setEndListener(&listener);
    unit->setLoop(1);
    unit->playAt(1, 250);
    EXPECT_EQ(m->lastLoop, 1);
    EXPECT_EQ(m->lastSeek, 250);
    // The MIDI path is soft-clipped: 2.0 comes out just below full scale.
    std::vector<int32_t> out = render(unit.get());
    EXPECT_LT(out[0], QssFxP::kUnity);
    EXPECT_GT(out[0], QssFxP::kUnity * 98 / 100);
    // The end is reported once and, with the loop flag, the content starts again: not inside the block, where
    // priming the piece again costs work in its length, but from the message thread's serviceLoop.
    m->ended = true;
    render(unit.get());
    EXPECT_EQ(listener.calls, 1);
    EXPECT_EQ(m->plays, 1);
    EXPECT_TRUE(unit->restartDue());
    EXPECT_EQ(unit->playingCount(), 1);
    for (int32_t s : render(unit.get())) ASSERT_EQ(s, 0);
    m->ended = false;
    EXPECT_TRUE(unit->serviceLoop());
    EXPECT_FALSE(unit->serviceLoop());
    EXPECT_EQ(m->plays, 2);
    EXPECT_EQ(m->lastLoop, 0);
    EXPECT_EQ(unit->playingCount(), 1);
    unit->stop();
    EXPECT_EQ(m->stops, 1);
    EXPECT_EQ(unit->state(), 1);
}

TEST_F(StreamUnitTest, OpenFailsWithoutLeavingAUnit) {
    qssSetMidistreamFactory(&FakeMidi::make);
    const Bytes good = constantWav(100, 1);
    Bytes truncated = good;
    truncated.resize(30);
    Bytes badFormat = good;
    badFormat[22] = 0;  // 0 channels
    struct Case {
        const char* name;
        Bytes content;
        const char* path;
    } cases[] = {
        {"empty path", good, ""},
        {"no path", good, nullptr},
        {"no block format", good, "a.wav"},
        {"truncated header", truncated, "a.wav"},
        {"zero channels", badFormat, "a.wav"},
        {"garbage", Bytes(64, 0xA5), "a.wav"},
        {"missing file", Bytes(), "no/such/file.wav"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        QssGenericstreamOpenRecord r = record(c.content, c.path);
        if (std::string(c.name) == "no block format") r.blockFormat = nullptr;
        const int before = FakeMidi::made;
        QssAppLibGenericstream* unit = createGenericstream(&r);
        EXPECT_EQ(unit, nullptr);
        EXPECT_EQ(FakeMidi::made, before);
        if (unit) unit->release();
    }
    QssGenericstreamOpenRecord shortRecord = record(good);
    shortRecord.size = 40;
    EXPECT_EQ(createGenericstream(&shortRecord), nullptr);
    EXPECT_EQ(createGenericstream(nullptr), nullptr);
}

TEST_F(StreamUnitTest, SlowerFilesAreConvertedToTheBlockRateWithoutLosingTheirLength) {
    // Each converter call yields more than one block: the rest waits in the overflow, made at open.
    for (int rate : {22050, 11025, 32000}) {
        SCOPED_TRACE(rate);
        const int frames = 5000;
        const Bytes file = wav16(rate, 1, std::vector<int16_t>(static_cast<size_t>(frames), 1000));
        UnitPtr unit = open(file);
        ASSERT_TRUE(unit);
        const int capacity = static_cast<int>(unit->audioUnit()->overflowCapacity());
        unit->play(0);
        std::vector<int32_t> left;
        for (int b = 0; b < 100 && unit->playingCount(); ++b) {
            std::vector<int32_t> out = render(unit.get());
            for (size_t i = 0; i < out.size(); i += 2) {
                ASSERT_EQ(out[i], out[i + 1]);
                left.push_back(out[i]);
            }
        }
        ASSERT_EQ(unit->playingCount(), 0);
        EXPECT_EQ(static_cast<int>(unit->audioUnit()->overflowCapacity()), capacity);
        const int expected = static_cast<int>(int64_t{frames} * 44100 / rate);
        const auto end = std::find(left.begin(), left.end(), 0);
        const int played = static_cast<int>(end - left.begin());
        // The rate converter rounds each call's output to whole frames.
        const int calls = (frames + 1023) / 1024;
        EXPECT_GE(played, expected);
        EXPECT_LE(played, expected + 44100 / rate + 1 + calls);
        // Past the glide in from silence the level is the file's, across every block boundary.
        for (int i = 44100 / rate + 1; i < expected - 1; ++i) ASSERT_EQ(left[static_cast<size_t>(i)], 1000 * 512) << i;
        EXPECT_TRUE(std::all_of(end, left.end(), [](int32_t v) { return v == 0; }));
    }
}

namespace {
std::atomic<int> slowReads{0};
size_t slowReader(void* buffer, size_t bytes, FILE* file) {
    ++slowReads;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return std::fread(buffer, 1, bytes, file);
}
}  // namespace

// A streamed file on a disk that takes 50 ms for every read, played in real time at 64-frame blocks on a
// thread that renders audio: not one block is missing, and what it plays is what the fast disk plays.
TEST_F(StreamUnitTest, AStreamOverASlowDiskDropsNoBlockAndSoundsAsOverAFastOne) {
    const int frames = 4 * 44100;
    std::vector<int16_t> samples;
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < 2; ++c) samples.push_back(static_cast<int16_t>((f * 7919 + c * 104729) % 60000 - 30000));
    const Bytes file = wav16(44100, 2, samples);
    const std::string path = (std::filesystem::temp_directory_path() / "ravelox_slow_stream.wav").string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    block = QssBlockFormat{24, 44100, 2, 64, 128, 512};
    const int blocks = frames / 64 + 2;

    auto play = [&](bool slow, bool realTime) {
        QvStream_ReadOnly_File disk;
        EXPECT_TRUE(disk.open(QvFile(nullptr, path.c_str())));
        if (slow) qvSetFileReader(&slowReader);
        QssGenericstreamOpenRecord r = record({});
        r.stream = &disk;
        r.softClip = 0;
        UnitPtr unit(createGenericstream(&r));
        EXPECT_TRUE(unit && unit->audioUnit());
        std::vector<int32_t> all;
        if (!unit || !unit->audioUnit()) return all;
        EXPECT_GE(unit->audioUnit()->ringBlocks() * 64, 44100 / 2);
        unit->play(0);
        const int readsAtStart = slowReads.load();
        std::thread audio([&] {
            std::optional<QvAudioThreadScope> scope;
            if (realTime) scope.emplace();
            const auto t0 = std::chrono::steady_clock::now();
            for (int b = 0; b < blocks; ++b) {
                if (realTime) std::this_thread::sleep_until(t0 + std::chrono::microseconds(int64_t{b} * 64 * 1000000 / 44100));
                std::vector<int32_t> out(128, 0);
                unit->process(out.data(), nullptr);
                all.insert(all.end(), out.begin(), out.end());
            }
        });
        audio.join();
        if (slow) EXPECT_GE(slowReads.load() - readsAtStart, 2) << "the slow disk was read while the stream played";
        EXPECT_EQ(unit->audioUnit()->droppedBlocks(), 0);
        EXPECT_EQ(unit->playingCount(), 0) << "played to its end";
        qvSetFileReader(nullptr);
        return all;
    };
    // Off the audio thread every block is waited for: what the file holds, frame for frame.
    const std::vector<int32_t> fast = play(false, false);
    const std::vector<int32_t> slow = play(true, true);
    ASSERT_EQ(fast.size(), slow.size());
    EXPECT_TRUE(fast == slow);
    EXPECT_EQ(fast[2 * (frames - 1)], samples[2 * (frames - 1)] * 512) << "the last frame is heard";
    std::filesystem::remove(path);
}
