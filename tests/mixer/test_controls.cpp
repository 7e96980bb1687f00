// What a player does to a running mix and what leaves it besides sound: mute and solo, tempo and format changes,
// the count-in, the mix recording's blocks and file, the cells' notes for the visualiser and the MIDI recording,
// and the application's control events. The application plays through the real server in offline mode; the
// tests render its blocks through the server's observer.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/QvFile.h"
#include "base/QvPlatform.h"
#include "fx/FxObserver.h"
#include "midi/QssMom.h"
#include "mixer/RaveloxControls.h"
#include "mixer/RaveloxRecorder.h"
#include "mixer/RaveloxSvr.h"
#include "sound/QssAudioCapture.h"
#include "sound/QssRecordQueue.h"
#include "tests/mixer/ServerFixture.h"

namespace {

using servertest::FakeStream;

// A MIDI stream unit that plays a single note: the note-on in its first block, the note-off in its second.
class OneNoteMidi : public QssMidistreamUnit {
public:
    explicit OneNoteMidi(uint8_t note = 60) : note(note) {}
    int configure(const QssBlockFormat* f) override {
        format = *f;
        return 0;
    }
    int process(int32_t* out, void* info) override {
        auto* record = static_cast<MomBlockInfo*>(info);
        for (int i = 0; i < format.samples; ++i) out[i] = 0;
        if (!playing || !record) return 0;
        MomEvent e{};
        e.length = 3;
        e.bytes[0] = blocks == 0 ? 0x90 : 0x80;
        e.bytes[1] = note;
        e.bytes[2] = blocks == 0 ? 100 : 0;
        if (blocks < 2) {
            record->events = &e;
            notifyEvents(record->events);
            record->events = nullptr;
        }
        ++blocks;
        return 0;
    }
    intptr_t info(int code) override { return code == kInfoEnded && !playing ? 1 : 0; }
    int play(uint8_t) override {
        playing = true;
        blocks = 0;
        return 0;
    }
    int stop() override {
        playing = false;
        return 0;
    }
    int seek(int) override { return 0; }
    int position() override { return 0; }
    int duration() override { return 0; }
    intptr_t send(intptr_t, intptr_t) override { return 0; }
    intptr_t query(int) override { return 0; }
    intptr_t call(intptr_t, intptr_t, intptr_t) override { return 0; }
    const char* kindText() override { return ".mid"; }
    FxPOmbrile* compositionUnit() override { return nullptr; }
    void* player() override { return nullptr; }
    intptr_t rendererValue() override { return 0; }
    bool writeState(QvStream*) override { return false; }
    void* renderer() override { return nullptr; }

    QssBlockFormat format{};
    uint8_t note;
    bool playing = false;
    int blocks = 0;
};

IRaveloxMixerServer* makeServer() { return new RaveloxSvr; }

// Counts the binds of every server the application makes.
struct CountingServer : RaveloxSvr {
    static inline int binds = 0;
    static inline int made = 0;
    CountingServer() { ++made; }
    int command(int n, intptr_t argument) override {
        if (n == kBindSelectedCell) ++binds;
        return RaveloxSvr::command(n, argument);
    }
};
IRaveloxMixerServer* makeCounting() { return new CountingServer; }

class ControlsTest : public mixertest::MixerFixture {
protected:
    static constexpr int kRate = 44100;
    static constexpr int kBar = 88200;

    void SetUp() override {
        mixertest::MixerFixture::SetUp();
        previousFactory = setMixerServerFactory(makeServer);
        app->setUi(&events);
        app->useGridLayout(2, 4);
        app->sampleRate = kRate;
        app->channelCount = 2;
        app->tempo = QvTempo{120, 4, 4};
        app->setMasterVolume(127);
        for (int t = 0; t < 2; ++t) {
            app->trackVolume[static_cast<size_t>(t)] = 127;
            app->trackPan[static_cast<size_t>(t)] = 64;
        }
        app->offlineMixdown = 1;
    }
    void TearDown() override {
        if (app) app->stop(1);
        setMixerServerFactory(previousFactory);
        mixertest::MixerFixture::TearDown();
    }

    // Plays, and renders in blocks of `frames` from then on.
    void play(int frames = 1050) {
        app->play();
        attach(frames);
    }
    // The server the application plays through now, rendering blocks of `frames`.
    void attach(int frames = 1050) {
        server = dynamic_cast<RaveloxSvr*>(app->getMixerServer());
        ASSERT_NE(server, nullptr);
        format = QssBlockFormat{24, kRate, 2, frames, frames * 2, frames * 8};
        server->observerUnit()->configure(&format);
        out.assign(static_cast<size_t>(format.samples), 0);
    }
    const std::vector<int32_t>& renderBlock() {
        server->observerUnit()->process(out.data(), nullptr);
        return out;
    }
    // Track t plays only the unit from its cell 0.
    template <typename Unit>
    Unit* only(int t, Unit* unit) {
        unit->QvBase::init();
        unit->configure(&format);
        for (int c = 0; c < 4; ++c) {
            mm_cellinfo* x = app->cellAt(column(c), row(t));
            x->data.skipState = c == 0 ? 0 : 1;
            if (c == 0) {
                x->data.contentPath = "test.mid";
                x->data.missing = 0;  // a reload after the last play found no such file
                x->data.contentUnit = unit;
            }
            app->selectCell(column(c), row(t));
            EXPECT_EQ(app->sendMixerCommand(IRaveloxMixerServer::kBindSelectedCell), 0);
        }
        return unit;
    }
    void silence(int t) {
        for (int c = 0; c < 4; ++c) {
            app->cellAt(column(c), row(t))->data.skipState = 1;
            app->selectCell(column(c), row(t));
            app->sendMixerCommand(IRaveloxMixerServer::kBindSelectedCell);
        }
    }
    std::vector<int64_t> startsOf(int t) const {
        std::vector<int64_t> s;
        for (int i = 0; i < server->startCount(); ++i)
            if (server->startAt(i).track == t) s.push_back(server->startAt(i).frame);
        return s;
    }

    RaveloxMixerServerFactory previousFactory = nullptr;
    mixertest::RecordingUi events;
    RaveloxSvr* server = nullptr;
    QssBlockFormat format{};
    std::vector<int32_t> out;
};

TEST(MuteSolo, WhoSounds) {
    struct Case {
        std::vector<int> states;
        std::vector<bool> sounds;
    } cases[] = {
        {{0, 0, 0}, {true, true, true}},
        {{3, 0, 0}, {false, true, true}},
        {{0, 2, 0}, {false, true, false}},
        {{2, 2, 3}, {true, true, false}},
        {{1, 0, 0}, {false, true, true}},  // a stored mix's other values mute
    };
    for (const Case& c : cases)
        for (int t = 0; t < 3; ++t) EXPECT_EQ(ravelox::trackSounds(c.states, t), c.sounds[static_cast<size_t>(t)]) << t;
    EXPECT_FALSE(ravelox::trackSounds({0}, 1));
}

TEST_F(ControlsTest, SoloSilencesTheOthersWhileTheirCellsGoOnInTime) {
    play(256);
    FakeStream* a = only(0, new FakeStream(0x100000));
    only(1, new FakeStream(0x200000));
    a->endAfterBlocks = 10;  // ends inside every bar, so its track starts again at each bar line
    app->msmt = 2;
    app->toggleMuteSolo(1);
    EXPECT_EQ(app->trackMuteSolo[1], 2);
    while (server->framePosition() < 3 * kBar) renderBlock();
    for (int32_t s : out) ASSERT_EQ(s, 0x200000);
    const std::vector<int64_t> starts = startsOf(0);
    ASSERT_EQ(starts.size(), 3u);
    for (size_t i = 0; i < starts.size(); ++i) {
        EXPECT_GE(starts[i], static_cast<int64_t>(i) * kBar);
        EXPECT_LT(starts[i], static_cast<int64_t>(i) * kBar + 256);
    }

    // Back to both: the muted track was in step all along.
    app->toggleMuteSolo(1);
    renderBlock();
    renderBlock();
    for (int32_t s : out) ASSERT_EQ(s, 0x300000);
}

TEST_F(ControlsTest, StoreThenRecallGivesBackTheStates) {
    app->trackMuteSolo = {2, 3};
    app->msss = 0;
    app->storeRecallMuteSolo();
    app->trackMuteSolo = {0, 0};
    app->msss = 1;
    app->storeRecallMuteSolo();
    EXPECT_EQ(app->trackMuteSolo, (std::vector<int>{2, 3}));
    app->msmt = 3;
    app->toggleMuteSolo(0);
    app->toggleMuteSolo(1);
    EXPECT_EQ(app->trackMuteSolo, (std::vector<int>{0, 0}));
    app->toggleMuteSolo(1);
    EXPECT_EQ(app->trackMuteSolo, (std::vector<int>{0, 3}));
}

TEST_F(ControlsTest, PendingTempoIsAppliedByPlayWithTheCellsBoundAgain) {
    setMixerServerFactory(makeCounting);
    CountingServer::binds = CountingServer::made = 0;
    app->setTempoAndRoot(90, "D");
    EXPECT_EQ(app->pendingTempoChange, 1);
    EXPECT_EQ(CountingServer::made, 0);  // stopped: it waits
    app->play();
    EXPECT_EQ(CountingServer::made, 1);
    EXPECT_EQ(app->pendingTempoChange, 0);
    const int firstBinds = CountingServer::binds;
    EXPECT_GT(firstBinds, 0);

    // While playing the mix starts over in the new tempo, with a new server and every cell bound again.
    app->setTempoAndRoot(100, "E");
    EXPECT_EQ(app->pendingTempoChange, 0);
    EXPECT_EQ(app->tempo.bpm, 100);
    EXPECT_STREQ(app->rootName.c_str(), "E");
    EXPECT_EQ(CountingServer::made, 2);
    EXPECT_EQ(CountingServer::binds, 2 * firstBinds);
    EXPECT_TRUE(app->isPlaying());
}

TEST_F(ControlsTest, CountInReleasesTheHoldAfterTheLineAndTheBars) {
    app->options.micrec.countdownbarszero = 2;
    play(1050);
    silence(0);
    silence(1);
    AudioCapture* capture = app->recorder().capture();
    ASSERT_NE(capture, nullptr);
    while (server->framePosition() < 22050) renderBlock();
    capture->hold();
    ASSERT_EQ(app->sendMixerCommand(IRaveloxMixerServer::kBarSync), 0);
    EXPECT_EQ(app->countInFrames, 66150 + 176400);
    int64_t rendered = 0;
    while (capture->isHeld() && rendered < 400000) {
        renderBlock();
        rendered += 1050;
    }
    EXPECT_EQ(rendered, 66150 + 176400);
    EXPECT_EQ(app->countInFrames, 0);
}

TEST_F(ControlsTest, CommandsWithoutAMeaningGiveMinus999) {
    EXPECT_EQ(app->sendMixerCommand(5), -999);  // no server
    play();
    for (int n : {5, 6, 9, 10, 11, 12}) EXPECT_EQ(app->sendMixerCommand(n), -999) << n;
    EXPECT_EQ(app->sendMixerCommand(IRaveloxMixerServer::kFlushRecording), 0);
}

TEST(RecordTap, BlocksOfTheEncodersLengthAndThePartOnFlush) {
    QssRecordQueue queue(16, 1024 * 2 * 4);
    RaveloxRecordTap tap;
    tap.arm(&queue, 1000, 2);
    std::vector<int32_t> block(2048);
    for (int b = 0; b < 3; ++b) {
        for (int i = 0; i < 1024; ++i) block[2 * static_cast<size_t>(i)] = block[2 * static_cast<size_t>(i) + 1] = b * 1024 + i;
        tap.add(block.data(), 1024);
    }
    tap.flushPartial();
    std::vector<int> frames;
    std::vector<int32_t> all;
    queue.drain([&](const uint8_t* data, int bytes) {
        frames.push_back(bytes / 8);
        const auto* s = reinterpret_cast<const int32_t*>(data);
        for (int i = 0; i < bytes / 8; ++i) all.push_back(s[2 * i]);
    });
    EXPECT_EQ(frames, (std::vector<int>{1000, 1000, 1000, 72}));
    ASSERT_EQ(all.size(), 3072u);
    for (size_t i = 0; i < all.size(); ++i) ASSERT_EQ(all[i], static_cast<int32_t>(i));
    // Nothing is left over for the next flush.
    tap.flushPartial();
    EXPECT_EQ(queue.drain([](const uint8_t*, int) {}), 0);
}

TEST(RecordTap, ANewRecordingStartsWithNoneOfTheOldFrames) {
    QssRecordQueue first(4, 1000 * 4), second(4, 1000 * 4);
    RaveloxRecordTap tap;
    tap.arm(&first, 1000, 1);
    std::vector<int32_t> old(500, 1), fresh(1000, 2);
    tap.add(old.data(), 500);
    tap.arm(&second, 1000, 1);
    tap.add(fresh.data(), 1000);
    EXPECT_EQ(first.drain([](const uint8_t*, int) {}), 0);
    int blocks = 0;
    second.drain([&](const uint8_t* data, int bytes) {
        ++blocks;
        ASSERT_EQ(bytes, 4000);
        const auto* s = reinterpret_cast<const int32_t*>(data);
        for (int i = 0; i < 1000; ++i) ASSERT_EQ(s[i], 2) << i;
    });
    EXPECT_EQ(blocks, 1);
}

TEST(RecordTap, AFullQueueDropsAndCounts) {
    QssRecordQueue queue(2, 10 * 4);
    RaveloxRecordTap tap;
    tap.arm(&queue, 10, 1);
    std::vector<int32_t> block(40, 7);
    tap.add(block.data(), 40);
    EXPECT_EQ(queue.dropped(), 2);
}

TEST_F(ControlsTest, MixRecordingEndsAfterItsBarsAndSoxReadsTheWav) {
    app->options.mixrec.numberbars2 = 2;
    app->options.mixrec.frequency = kRate;
    app->options.mixrec.channels = 2;
    app->options.mixrec.bitdepth = 16;
    app->mixBaseName = "song";
    ASSERT_EQ(app->recorder().startMixdownRecording(0), 0);
    attach();
    silence(0);
    only(1, new FakeStream(0x100000));
    EXPECT_EQ(app->recordFramesLeft, 2 * kBar);
    int64_t rendered = 0;
    while (app->recordFramesLeft > 0 && rendered < 400000) {
        renderBlock();
        rendered += 1050;
        if (rendered % (1050 * 50) == 0) app->update();  // the queue is drained as it fills
    }
    EXPECT_EQ(rendered, 2 * kBar);
    EXPECT_TRUE(app->recorder().mixdown().isRecording());
    app->update();
    EXPECT_FALSE(app->recorder().mixdown().isRecording());
    EXPECT_FALSE(app->isPlaying());
    const std::string path = app->recorder().mixdown().path();
    ASSERT_FALSE(path.empty());
    EXPECT_NE(path.find("song_2b_"), std::string::npos) << path;
    std::string text;
    for (const char* flag : {"-r", "-c", "-s"}) {
        const std::string command = std::string("soxi ") + flag + " '" + path + "' 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        char buffer[256] = {};
        while (fgets(buffer, sizeof buffer, pipe)) text += buffer;
        pclose(pipe);
    }
    EXPECT_EQ(text, "44100\n2\n176400\n");
}

TEST_F(ControlsTest, NoteOnsReachTheInterfaceOnlyWhileAVisualiserIsShown) {
    play(1050);
    silence(0);
    only(1, new OneNoteMidi);
    renderBlock();
    app->update();
    EXPECT_TRUE(events.events.empty());

    app->stop(1);
    play(1050);
    silence(0);
    only(1, new OneNoteMidi);
    server->showVisualiser(true);
    renderBlock();
    renderBlock();  // the note-off posts nothing
    app->update();
    ASSERT_EQ(events.events.size(), 1u);
    EXPECT_EQ(events.events[0].first, static_cast<uint32_t>(QssAppRavelox::kEventNoteOn));
    EXPECT_EQ(events.events[0].second, 15460);
}

TEST(NoteQueue, AFullQueueDropsAndNeverBlocks) {
    RaveloxNoteQueue queue(4);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(queue.push(i), i < 4) << i;
    EXPECT_EQ(queue.dropped(), 2);
    int32_t v = -1;
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(queue.pop(&v));
        EXPECT_EQ(v, i);
    }
    EXPECT_FALSE(queue.pop(&v));
    EXPECT_TRUE(queue.push(9));  // room again once read
}

TEST_F(ControlsTest, MidiRecordingWritesTheCellsNoteAtItsTickOnItsTrack) {
    app->tempo = QvTempo{120, 4, 4};
    ASSERT_EQ(app->recorder().startMixdownRecording(1), 0);
    attach();
    only(0, new OneNoteMidi(62));
    only(1, new OneNoteMidi(60));
    for (int b = 0; b < 4; ++b) renderBlock();
    app->update();
    ASSERT_EQ(app->recorder().stopMixdownRecording(), 0);
    const std::string path = app->recorder().mixdown().path();
    ASSERT_FALSE(path.empty());
    FILE* f = fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::vector<uint8_t> bytes(65536);
    bytes.resize(fread(bytes.data(), 1, bytes.size(), f));
    fclose(f);
    // Track chunks in order: the tempo track, then the cells' tracks.
    std::vector<std::vector<uint8_t>> tracks;
    for (size_t at = 14; at + 8 <= bytes.size();) {
        const size_t len = (size_t{bytes[at + 4]} << 24) | (size_t{bytes[at + 5]} << 16) | (size_t{bytes[at + 6]} << 8) | bytes[at + 7];
        ASSERT_LE(at + 8 + len, bytes.size());
        tracks.emplace_back(bytes.begin() + static_cast<ptrdiff_t>(at + 8), bytes.begin() + static_cast<ptrdiff_t>(at + 8 + len));
        at += 8 + len;
    }
    // The note-on at tick 0 (the first block), the note-off one block later: 1050 frames at 120 bpm and
    // 960 a quarter are 45.7 ticks, 45 once cut.
    bool found = false;
    for (size_t n = 0; n < tracks.size(); ++n) {
        const std::vector<uint8_t>& t = tracks[n];
        for (size_t i = 0; i + 7 <= t.size(); ++i) {
            if (t[i] == 0x00 && t[i + 1] == 0x90 && t[i + 2] == 60 && t[i + 3] == 100 && t[i + 4] == 45 &&
                t[i + 5] == 0x80 && t[i + 6] == 60) {
                found = true;
                EXPECT_EQ(n, 2u) << "cell track 1 follows cell track 0";
            }
        }
    }
    EXPECT_TRUE(found);
}

TEST_F(ControlsTest, FormatChangeWhilePlayingPlaysOnAtTheNewRate) {
    play();
    ASSERT_TRUE(app->isPlaying());
    app->setAudioBlockFormat(16000, 1);
    EXPECT_TRUE(app->isPlaying());
    auto* now = dynamic_cast<RaveloxSvr*>(app->getMixerServer());
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->outputBinding()->format.sampleRate, 16000);
    EXPECT_EQ(now->outputBinding()->format.channels, 1);
    EXPECT_EQ(app->getAudioCache()->format().rate, 16000);
    EXPECT_EQ(app->getAudioCache()->format().channels, 1);
    EXPECT_EQ(app->samplesPerBarValue, 32000);
}

TEST_F(ControlsTest, PlayStopAndCloseMenuEvents) {
    EXPECT_TRUE(app->postValueEvent(1));
    ASSERT_EQ(events.events.size(), 1u);
    EXPECT_EQ(events.events[0], (std::pair<uint32_t, intptr_t>{QssAppRavelox::kEventPlayStop, 1}));
    EXPECT_TRUE(app->handleEvent(QssAppRavelox::kEventPlayStop, 1));
    EXPECT_TRUE(app->isPlaying());
    EXPECT_TRUE(app->handleEvent(QssAppRavelox::kEventPlayStop, 0));
    EXPECT_FALSE(app->isPlaying());
    EXPECT_EQ(app->getMixerServer(), nullptr);
    EXPECT_TRUE(app->handleEvent(QssAppRavelox::kEventCloseMenuAndPlay, 0));
    EXPECT_EQ(events.menuClosed, 1);
    EXPECT_TRUE(app->isPlaying());
    EXPECT_FALSE(app->handleEvent(12345, 0));
}

TEST_F(ControlsTest, SoundContextTransportReachesTheApplication) {
    {
        QssContext lonely;
        EXPECT_FALSE(lonely.setAppPlaying(true));
    }
    ASSERT_TRUE(sound->setAppPlaying(true));
    ASSERT_EQ(events.events.size(), 1u);
    EXPECT_EQ(events.events[0], (std::pair<uint32_t, intptr_t>{QssAppRavelox::kEventPlayStop, 1}));
    ASSERT_TRUE(sound->setAppPlaying(false));
    ASSERT_EQ(events.events.size(), 2u);
    EXPECT_EQ(events.events[1], (std::pair<uint32_t, intptr_t>{QssAppRavelox::kEventPlayStop, 0}));
    // On the message thread: 1 plays the mixer, 0 stops it with force.
    for (const auto& [code, value] : events.events) app->handleEvent(static_cast<int>(code), value);
    EXPECT_FALSE(app->isPlaying());
    EXPECT_EQ(app->getMixerServer(), nullptr);
    app->handleEvent(static_cast<int>(events.events[0].first), events.events[0].second);
    EXPECT_TRUE(app->isPlaying());
}

}  // namespace
