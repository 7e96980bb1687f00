// The generic-stream player and the audio file player through the output mixer on the manual
// device, and the slow-block guard of the render callback under a fake clock.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "base/QvContext.h"
#include "base/QvPlatform.h"
#include "dsp/FixedMath.h"
#include "dsp/MixerMath.h"
#include "sound/QssAom.h"
#include "sound/QssContext.h"
#include "sound/QssStreamPlayer.h"
#include "sound/QssWaveServer.h"
#include "sound/QvDeviceAudio.h"

namespace {

using Bytes = std::vector<uint8_t>;

uint32_t fakeNow = 1000;
uint32_t fakeClock() {
    return fakeNow;
}

void put16(Bytes& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(Bytes& b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// Stereo 16-bit PCM at 44100 Hz holding one value.
Bytes constantWav(int frames, int16_t value) {
    Bytes b;
    const uint32_t data = static_cast<uint32_t>(frames) * 4;
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    put32(b, 36 + data);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(b, 16);
    put16(b, 1);
    put16(b, 2);
    put32(b, 44100);
    put32(b, 44100 * 4);
    put16(b, 4);
    put16(b, 16);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    put32(b, data);
    for (int i = 0; i < frames * 2; ++i) put16(b, static_cast<uint16_t>(value));
    return b;
}

// A MIDI unit whose blocks take as long as the test says, and which notes the records it gets.
struct SlowMidi : QssMidistreamUnit {
    static inline SlowMidi* last = nullptr;
    static inline uint32_t renderMs = 0;
    int processed = 0;
    void* lastInfo = nullptr;
    const StreamOpenRecord* playerRecord = nullptr;

    int process(int32_t* block, void* info) override {
        ++processed;
        lastInfo = info;
        fakeNow += renderMs;
        for (int i = 0; i < format.samples; ++i) block[i] = 0x100000;
        return 0;
    }
    int play(uint8_t) override { return 0; }
    int stop() override { return 0; }
    int seek(int) override { return 0; }
    int position() override { return 0; }
    int duration() override { return 60000; }
    intptr_t send(intptr_t, intptr_t) override { return 0; }
    intptr_t query(int) override { return 0; }
    intptr_t call(intptr_t, intptr_t, intptr_t) override { return 0; }
    const char* kindText() override { return ".mid"; }
    FxPOmbrile* compositionUnit() override { return nullptr; }
    void* player() override { return nullptr; }
    intptr_t rendererValue() override { return 0; }
    bool writeState(QvStream*) override { return false; }
    void* renderer() override { return nullptr; }

    static QssMidistreamUnit* make(const QssMidistreamRecord8*, const QssFxPOpenRecord* fx, const QssBlockFormat* bf,
                                   const void*, int, void* record, const QssMidistreamRecord48*) {
        auto* unit = new SlowMidi();
        unit->init(fx);
        unit->format = *bf;
        unit->playerRecord = static_cast<const StreamOpenRecord*>(record);
        last = unit;
        return unit;
    }
};

struct Loader {
    enum Mode { kBytes, kNull, kError, kEmpty } mode = kBytes;
    Bytes content;
    int calls = 0;
    static void* load(void* arg, const char* path, int* size) {
        auto* self = static_cast<Loader*>(arg);
        ++self->calls;
        EXPECT_STREQ(path, "preview.wav");
        switch (self->mode) {
            case kNull:
                return nullptr;
            case kError:
                return qvErrorPtr<void>(QV_ERROR);
            case kEmpty:
                *size = 0;
                return qvMalloc(16);
            default: {
                void* bytes = qvMalloc(self->content.size());
                std::memcpy(bytes, self->content.data(), self->content.size());
                *size = static_cast<int>(self->content.size());
                return bytes;
            }
        }
    }
};

class StreamPlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        qssForceWaveBackend(QssWaveBackend::Manual);
        sound.setSampleRate(44100);
        sound.setBlockFrames(1024);
        ASSERT_TRUE(sound.init(&base));
        qssSetMidistreamFactory(&SlowMidi::make);
    }
    void TearDown() override {
        qssSetMidistreamFactory(nullptr);
        qvSetTimeSource(nullptr);
        qssForceWaveBackend(QssWaveBackend::Automatic);
    }
    AudioFilePlayerDesc describe(Loader* loader) {
        AudioFilePlayerDesc d;
        d.path = "preview.wav";
        d.context = &sound;
        d.loader = loader ? &Loader::load : nullptr;
        d.loaderArgument = loader;
        d.playerTemplate.size = 248;
        d.playerTemplate.format.flags = 1;
        d.playerTemplate.format.size = 112;
        return d;
    }
    QvDeviceAudioLinux* device() { return static_cast<QvDeviceAudioLinux*>(sound.audioDeviceIfAny()); }

    QvContext base{"Ravelox"};
    QssContext sound;
};

}  // namespace

TEST_F(StreamPlayerTest, SlowBlocksAreFollowedBySilenceForTheirOverrun) {
    qvSetTimeSource(&fakeClock);
    const Bytes midi = {'M', 'T', 'h', 'd', 0, 0, 0, 6};
    QssAppLibGenericStreamAom* player =
        createGenericStreamAom(&sound, "tune.mid", nullptr, nullptr, midi.data(), static_cast<int>(midi.size()));
    ASSERT_TRUE(player);
    ASSERT_EQ(player->blockFormat().frames, 1024);
    ASSERT_EQ(player->millisecondsPerBlock(), 23);
    SlowMidi* unit = SlowMidi::last;
    ASSERT_TRUE(unit);
    // Without a template the record carries the context and the engine rate only.
    EXPECT_EQ(unit->playerRecord->size, 248);
    EXPECT_EQ(unit->playerRecord->soundContext, &sound);
    EXPECT_EQ(unit->playerRecord->format.sampleRate, 44100);

    std::vector<int32_t> block(2048, 55);
    AomBlockInfo info;
    info.block = block.data();
    info.bytes = 8192;
    info.user = player;
    struct Case {
        uint32_t took;
        int silent;
    } cases[] = {{50, 3}, {23, 0}, {24, 2}, {0, 0}, {100, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.took);
        player->play(false);
        SlowMidi::renderMs = c.took;
        const int before = unit->processed;
        QssAppLibGenericStreamAom::render(nullptr, &info);
        ASSERT_EQ(unit->processed, before + 1);
        EXPECT_NE(block[0], 0);
        SlowMidi::renderMs = 0;
        for (int s = 0; s < c.silent; ++s) {
            block.assign(2048, 55);
            QssAppLibGenericStreamAom::render(nullptr, &info);
            EXPECT_EQ(block[0], 0);
            EXPECT_EQ(block[2047], 0);
        }
        EXPECT_EQ(unit->processed, before + 1);
        QssAppLibGenericStreamAom::render(nullptr, &info);
        EXPECT_EQ(unit->processed, before + 2);
    }
    // The unit gets the player's own process record, its event chain cleared for each block.
    EXPECT_NE(unit->lastInfo, nullptr);
    static_cast<MomBlockInfo*>(unit->lastInfo)->events = reinterpret_cast<MomEvent*>(&block);
    QssAppLibGenericStreamAom::render(nullptr, &info);
    EXPECT_EQ(static_cast<MomBlockInfo*>(unit->lastInfo)->events, nullptr);

    // play clears a pending silence at once.
    SlowMidi::renderMs = 200;
    QssAppLibGenericStreamAom::render(nullptr, &info);
    EXPECT_GT(player->silentBlocks(), 0);
    SlowMidi::renderMs = 0;
    player->play(false);
    EXPECT_EQ(player->silentBlocks(), 0);
    player->release();
}

TEST_F(StreamPlayerTest, FilePlayerPlaysThroughTheOutputMixerOnTheManualDevice) {
    Loader loader;
    loader.content = constantWav(44100, 2000);
    AudioFilePlayerDesc desc = describe(&loader);
    AudioFilePlayer file(&desc);
    ASSERT_EQ(file.status(), 0);
    QssAppLibGenericStreamAom* player = file.player();
    ASSERT_TRUE(player);
    EXPECT_STREQ(player->unit()->kindText(), ".wav");
    EXPECT_EQ(player->duration(), 1000);
    EXPECT_FALSE(QssManualWave::outputRunning());

    file.play();
    ASSERT_TRUE(QssManualWave::outputRunning());
    ASSERT_TRUE(QssManualWave::playBlock());
    // Volume 86 at the centre: both sides carry the file's value at that gain.
    const int32_t want = mulFixed24(volumeGainTable()[86], 2000 * 512);
    const int32_t* out = device()->lastRenderedBlock();
    for (int i = 0; i < 2048; ++i) ASSERT_EQ(out[i], want) << i;
    EXPECT_EQ(player->playingCount(), 1);
    EXPECT_EQ(player->state(), 3);

    // Stop rewinds the unit; playAt starts it again where asked.
    player->stop();
    EXPECT_EQ(player->playingCount(), 0);
    EXPECT_EQ(player->position(), 0);
    player->playAt(0, 500);
    EXPECT_EQ(player->playingCount(), 1);
    ASSERT_TRUE(QssManualWave::playBlock());
    EXPECT_GE(player->position(), 500);
    player->setLevelMidi(0);
    for (int b = 0; b < 4; ++b) ASSERT_TRUE(QssManualWave::playBlock());
    EXPECT_EQ(device()->lastRenderedBlock()[100], 0);
    player->stop();
}

TEST_F(StreamPlayerTest, FilePlayerStampsItsRecordAndReportsLoaderFailures) {
    Loader loader;
    loader.content = {'M', 'T', 'h', 'd', 0, 0, 0, 6};
    AudioFilePlayerDesc desc = describe(&loader);
    {
        AudioFilePlayer file(&desc);
        ASSERT_EQ(file.status(), 0);
        ASSERT_TRUE(file.player());
        const StreamOpenRecord* r = SlowMidi::last->playerRecord;
        int32_t pid = 0;
        void* owner = nullptr;
        std::memcpy(&pid, reinterpret_cast<const uint8_t*>(r) + kPlayerRecordProcessIdOffset, 4);
        std::memcpy(&owner, reinterpret_cast<const uint8_t*>(r) + kPlayerRecordOwnerOffset, sizeof(owner));
        EXPECT_EQ(r->format.size, 0);
        EXPECT_EQ(r->format.flags, 1 | kPlayerRecordFilePlayerFlag);
        EXPECT_EQ(r->format.sampleRate, 44100);
        EXPECT_EQ(r->format.channels, 2);
        EXPECT_EQ(r->soundContext, &sound);
        EXPECT_EQ(pid, qvGetProcessId());
        EXPECT_EQ(owner, &file);
    }

    struct Case {
        Loader::Mode mode;
        int status;
    } cases[] = {{Loader::kNull, QV_NO_MEMORY}, {Loader::kError, QV_ERROR}, {Loader::kEmpty, QV_ERROR}};
    for (const Case& c : cases) {
        loader.mode = c.mode;
        AudioFilePlayer file(&desc);
        EXPECT_EQ(file.status(), c.status);
        EXPECT_EQ(file.player(), nullptr);
        file.play();  // nothing to play
        EXPECT_FALSE(QssManualWave::outputRunning());
    }

    // Content that neither decodes nor plays as MIDI leaves no player, with status 0.
    qssSetMidistreamFactory(nullptr);
    loader.mode = Loader::kBytes;
    AudioFilePlayer refused(&desc);
    EXPECT_EQ(refused.status(), 0);
    EXPECT_EQ(refused.player(), nullptr);
    EXPECT_EQ(createGenericStreamAom(nullptr, "a.wav", nullptr, nullptr, nullptr, 0), nullptr);
}
