// A mix saved by one application as a share-URL file is opened by a fresh one on the built-in skin's grid and
// plays through the null device, every cell through the production paths: cells start on their bar lines, a
// 1-bar and a 2-bar loop play their repeats, a composition and a MIDI file sound, a track's FX slot runs on every
// block, the output sounds, and every note a cell began has ended once playback stops. Each check counts what
// it saw, so a path that never ran fails.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "base/QvRandom.h"
#include "fx/FxNetwork.h"
#include "fx/FxObserver.h"
#include "mixer/RaveloxMixFiles.h"
#include "sound/QvDeviceAudio.h"
#include "tests/mixer/EndToEndMix.h"
#include "tests/mixer/PlaybackFixture.h"

namespace playback {
namespace {

constexpr int kRate = 44100;
constexpr int kBpm = 240;
constexpr int64_t kBar = kRate;  // frames of a 4/4 bar at 240 bpm
constexpr int kBars = 10;        // played at the least
const std::string kFolder = "quorvane/ravelox/paks/QV_E2E/";

// Counts the blocks a track's FX slot runs on, and those that carried sound; it passes the block on.
struct SlotCounter {
    int blocks = 0;
    int sounding = 0;
    static int process(QssFxPObserver*, int32_t* block, void* argument, void*) {
        auto* self = static_cast<SlotCounter*>(argument);
        ++self->blocks;
        const QssBlockFormat& f = self->format;
        for (int i = 0; i < f.samples; ++i) {
            if (block[i] != 0) {
                ++self->sounding;
                break;
            }
        }
        return 0;
    }
    static int configure(QssFxPObserver*, const QssBlockFormat* format, void* argument) {
        static_cast<SlotCounter*>(argument)->format = *format;
        return 0;
    }
    QssBlockFormat format{};
};

class MixEndToEnd : public PlaybackFixture {
protected:
    void SetUp() override {
        setenv("RAVELOX_AUDIO", "null", 1);
        PlaybackFixture::SetUp();
    }
    std::string readDocFile(const std::string& relative) const {
        std::ifstream in(root + "/" + relative, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::vector<int16_t> tone(int bars, double hz) {
        std::vector<int16_t> pcm(static_cast<size_t>(bars * kBar));
        for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<int16_t>(6000 * std::sin(i * hz * 6.2832 / kRate));
        return pcm;
    }
};

TEST_F(MixEndToEnd, ASavedShareUrlMixOpensAndPlaysInTime) {
    writePak("QV_E2E", "displayname=\"E2E\" tempo=\"240\" root=\"C\"");
    writeFile(kFolder + "one.wav", wavBytes(tone(1, 440), 1, kRate));
    writeFile(kFolder + "two.wav", wavBytes(tone(2, 330), 1, kRate));
    writeFile(kFolder + "note.mid", beatMidi(kBpm, 1, 64));
    writeFile(kFolder + "piece.ombrile", beatPiece(base.get(), 60, 24));

    // The first application, on the built-in skin's grid, saves the mix.
    {
        QssAppRavelox& a = start(false, 0, 0, true);
        ASSERT_TRUE(a.selectPak("QV_E2E", 1));
        AudioGrid* grid = a.getGrid();
        ASSERT_EQ(grid->trackCount, 12) << "the built-in skin's grid";
        ASSERT_EQ(grid->cellsPerTrack, 4);
        a.mixes().resetMix();
        ASSERT_GE(e2emix::layOutEndToEndMix(a, kFolder, kBpm), 0);
        ASSERT_TRUE(a.mixes().saveMix((kFolder + "E2E.ravelox").c_str(), nullptr, false));
    }
    const std::string saved = readDocFile("quorvane/ravelox/paks/User_Content/E2E.ravelox");
    ASSERT_EQ(saved.rfind(mixfiles::sharePrefix(false), 0), 0u);

    // A fresh application opens it and plays.
    QssAppRavelox& a = start(false, 0, 0, true);
    ASSERT_EQ(a.getGrid()->trackCount, 12);
    // The cells' stream units render blocks of the application's length, which is the device's.
    QvDeviceAudio* device = sound->getAudioDevice();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(a.blockFrames, static_cast<int>(int64_t{device->blockFrames()} * a.sampleRate / device->sampleRate()));
    ASSERT_EQ(a.mixes().openMix("quorvane/ravelox/paks/User_Content/E2E.ravelox"), 0);
    EXPECT_EQ(a.tempo.bpm, kBpm);
    EXPECT_STREQ(cell(0, 1)->data.contentPath.c_str(), (kFolder + "two.wav").c_str());
    EXPECT_EQ(cell(0, 1)->data.repeatCount, 2);
    EXPECT_EQ(cell(2, 0)->data.generativeLength, 2);
    for (int t = 0; t < 3; ++t) EXPECT_EQ(a.trackLocked[static_cast<size_t>(t)], -1) << "track " << t;

    // The server the reader made plays. Its seed is chosen so that track 0 goes from one loop to the other and
    // back within the bars played (its draws are the same on every run); the composer's is fixed too.
    ASSERT_NE(server(), nullptr);
    server()->setRandomSeed(16);
    qvEngineRandom().setSeed(3);
    a.play();
    RaveloxSvr* svr = server();
    ASSERT_NE(svr, nullptr);
    SlotCounter slot;
    int64_t slotFrom = 0;
    {
        SoundLock hold(sound);
        svr->showVisualiser(true);
        QssFxM* network = a.slotNetwork(1);
        ASSERT_NE(network, nullptr);
        ASSERT_EQ(network->nodeCount(), 2);
        auto* observer = dynamic_cast<QssFxPObserver*>(network->node(1)->unit);
        ASSERT_NE(observer, nullptr);
        slot.format = svr->format();
        QssFxObserverTarget target;
        target.argument = &slot;
        target.configure = &SlotCounter::configure;
        target.process = &SlotCounter::process;
        ASSERT_EQ(observer->setObserverTarget(&target), 0);
        slotFrom = svr->framePosition();
    }
    int soundedPolls = 0, polls = 0;
    std::map<int, std::map<int, int>> open;  // track -> note -> count
    std::map<int, int> noteOns;              // by track
    std::map<int, int64_t> firstNoteOn;      // by track, the mixer's tick
    auto drain = [&]() {
        svr->drainCellEvents([&](int t, const RaveloxSvr::CellEvent& e) {
            if (e.length < 3) return;
            const int kind = e.bytes[0] & 0xF0;
            const int key = (e.bytes[0] & 0x0F) * 128 + e.bytes[1];
            if (kind == 0x90 && e.bytes[2] > 0) {
                ++open[t][key];
                if (noteOns[t]++ == 0) firstNoteOn[t] = e.tick;
            } else if (kind == 0x80 || (kind == 0x90 && e.bytes[2] == 0)) {
                if (open[t][key] > 0) --open[t][key];
            }
        });
    };
    int64_t position = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (position < kBars * kBar && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        SoundLock hold(sound);
        bool sounded = false;
        for (int32_t v : svr->visualiserBuffer()) sounded = sounded || v != 0;
        soundedPolls += sounded;
        ++polls;
        drain();
        position = svr->framePosition();
    }
    ASSERT_GE(position, kBars * kBar) << "the null device clocks in real time";
    const int64_t blockFrames = svr->format().frames;
    ASSERT_GT(blockFrames, 0);
    EXPECT_GT(soundedPolls, polls / 2);

    // Starts fall in the first block at or after a bar line; loops play their repeats in a row, a bar or two
    // apart by their length.
    std::map<int, std::vector<RaveloxSvr::Start>> byTrack;
    for (int i = 0; i < svr->startCount(); ++i) {
        const RaveloxSvr::Start s = svr->startAt(i);
        EXPECT_LT(s.frame % kBar, blockFrames) << "track " << s.track << " cell " << s.cell << " at " << s.frame;
        byTrack[s.track].push_back(s);
    }
    EXPECT_GE(svr->startCount(), kBars);
    const std::vector<RaveloxSvr::Start>& loops = byTrack[0];
    int runsChecked[2] = {0, 0}, gapsChecked[2] = {0, 0};
    for (size_t i = 0; i < loops.size();) {
        size_t j = i;
        while (j < loops.size() && loops[j].cell == loops[i].cell) ++j;
        const int c = loops[i].cell;
        ASSERT_TRUE(c == 0 || c == 1) << c;
        // A run that another cell ended is whole: its plays come in twos.
        if (j < loops.size()) {
            EXPECT_EQ((j - i) % 2, 0u) << "run at " << loops[i].frame;
            ++runsChecked[c];
        }
        for (size_t k = i + 1; k < j; ++k) {
            EXPECT_EQ(loops[k].frame / kBar - loops[k - 1].frame / kBar, c + 1) << "start " << k;
            ++gapsChecked[c];
        }
        i = j;
    }
    for (int c = 0; c < 2; ++c) {
        EXPECT_GE(runsChecked[c], 1) << "loop " << c << ": a whole run of repeats";
        EXPECT_GE(gapsChecked[c], 1) << "loop " << c << ": a repeat";
    }
    EXPECT_GE(byTrack[1].size(), 4u) << "the MIDI cell plays again and again";
    EXPECT_GE(byTrack[2].size(), 2u);
    // The stream cells play back to back: the 1-bar MIDI file at every bar line, the 2-bar composition at every
    // other. A start whose unit was not ready in time rests one bar and is counted: only such a start may bring
    // the composition's next one a bar early (the MIDI file's come a bar apart either way).
    const int64_t late = svr->lateStarts();
    int streamGaps[3] = {0, 0, 0};
    int64_t restedGaps = 0;
    for (int t = 1; t < 3; ++t) {
        const std::vector<RaveloxSvr::Start>& plays = byTrack[t];
        for (size_t k = 1; k < plays.size(); ++k) {
            const int64_t gap = plays[k].frame / kBar - plays[k - 1].frame / kBar;
            if (t == 2 && gap == 1 && restedGaps < late) {
                ++restedGaps;
                continue;
            }
            EXPECT_EQ(gap, t) << "track " << t << " start " << k << " at " << plays[k].frame;
            ++streamGaps[t];
        }
    }
    EXPECT_GE(streamGaps[1], kBars - 1) << "the MIDI file at every bar line";
    EXPECT_GE(streamGaps[2], kBars / 2 - 1) << "the composition at every other bar line";

    // Stop: the streams end their notes; whatever they reported is paired.
    svr->retain();
    a.stop();
    {
        SoundLock hold(sound);
        drain();
        EXPECT_EQ(svr->droppedCellEvents(), 0);
        position = svr->framePosition();
    }
    svr->release();
    EXPECT_EQ(slot.blocks, (position - slotFrom) / blockFrames) << "the FX slot on every block";
    EXPECT_GE(slot.sounding, slot.blocks / 2);
    // The composition sounds from its first bar, a note on every beat; the MIDI file once a beat it plays.
    const int64_t ticksPerBar = kBar * kBpm * 16 / kRate;
    EXPECT_GE(noteOns[2], 8);
    EXPECT_LT(firstNoteOn[2], ticksPerBar);
    EXPECT_GE(noteOns[1], 4 * 4);
    EXPECT_LT(firstNoteOn[1], ticksPerBar);
    for (const auto& [key, count] : open[1]) EXPECT_EQ(count, 0) << "note " << key;
    for (const auto& [key, count] : open[2]) EXPECT_EQ(count, 0) << "composition note " << key;
}

// A 1-bar MIDI file and a 2-bar composition, each the only cell of its track, play back to back in an offline
// mix-down (units made ready before each block, so no start can be late): every start falls on the bar line its
// play's length gives, and the MIDI file sounds its four beats in every bar.
TEST_F(MixEndToEnd, StreamCellsPlayAgainOnTheBarLineTheirPlayEnds) {
    writePak("QV_E2E", "displayname=\"E2E\" tempo=\"240\" root=\"C\"");
    writeFile(kFolder + "note.mid", beatMidi(kBpm, 1, 64));
    writeFile(kFolder + "piece.ombrile", beatPiece(base.get(), 60, 24));
    QssAppRavelox& a = start(true, 2, 2);
    a.tempo = QvTempo{kBpm, 4, 4};
    const int length[2] = {1, 2};  // bars of a play
    a.setCellFile(column(0), row(0), (kFolder + "note.mid").c_str());
    a.setCellFile(column(0), row(1), (kFolder + "piece.ombrile").c_str());
    for (int t = 0; t < 2; ++t) {
        onlyCell(t, 0);
        cell(t, 0)->data.repeatCount = 1;
    }
    cell(1, 0)->data.generativeLength = length[1];
    qvEngineRandom().setSeed(3);
    a.play();
    ASSERT_NE(server(), nullptr);
    const int bars = 16;
    // The MIDI file's notes by bar, taken bar by bar so that no track's ring of events fills.
    std::map<int64_t, int> beatsInBar;
    for (int b = 1; b <= bars; ++b) {
        renderThrough(blockAtOrAfter(b * kBar));
        const std::vector<std::vector<Note>> notes = takeNotes();
        for (const Note& n : notes[0]) ++beatsInBar[n.tick / (kBar * kBpm * 16 / kRate)];
    }
    RaveloxSvr* svr = server();
    EXPECT_EQ(svr->lateStarts(), 0);

    std::map<int, std::vector<int64_t>> startBars;
    for (int i = 0; i < svr->startCount(); ++i) {
        const RaveloxSvr::Start s = svr->startAt(i);
        ASSERT_EQ(s.cell, 0);
        EXPECT_LT(s.frame % kBar, blockFrames()) << "track " << s.track << " at " << s.frame;
        startBars[s.track].push_back(s.frame / kBar);
    }
    for (int t = 0; t < 2; ++t) {
        const std::vector<int64_t>& at = startBars[t];
        ASSERT_FALSE(at.empty()) << "track " << t;
        EXPECT_EQ(at[0], 0) << "track " << t;
        int gaps = 0;
        for (size_t k = 1; k < at.size(); ++k, ++gaps) EXPECT_EQ(at[k] - at[k - 1], length[t]) << "track " << t << " start " << k;
        EXPECT_EQ(gaps, bars / length[t]) << "track " << t << ": a repeat at every " << length[t] << " bars";
    }
    for (int b = 0; b < bars; ++b) EXPECT_EQ(beatsInBar[b], 4) << "bar " << b;
}

}  // namespace
}  // namespace playback
