// A mix saved by one application as a share-URL file is opened by a fresh one with the built-in skin and plays
// through the null device: cells start on their bar lines, loops play their repeats, the output sounds, and
// every note a cell began has ended once playback stops.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <set>
#include <thread>

#include "base/QvStream.h"
#include "mixer/RaveloxMixFiles.h"
#include "mixer/RaveloxSvr.h"
#include "piece/OmbrileFile.h"
#include "piece/PieceXml.h"
#include "sound/QssContext.h"
#include "sound/QvDeviceAudio.h"
#include "tests/mixer/MixerFixture.h"

namespace mixertest {
namespace {

constexpr int kRate = 22050;
constexpr int64_t kBar = 44100;  // frames of a 4/4 bar at 120 bpm, counted at the mixer's clock

std::string be32(uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// A format-0 file of one quarter note C4.
std::string oneNoteMidi() {
    const std::string track = std::string("\x00\x90\x3C\x64", 4) + std::string("\x83\x60\x80\x3C\x00", 5) +
                              std::string("\x00\xFF\x2F\x00", 4);
    return "MThd" + be32(6) + std::string("\x00\x00\x00\x01\x01\xE0", 6) + "MTrk" +
           be32(static_cast<uint32_t>(track.size())) + track;
}

class MixEndToEnd : public MixerFixture {
protected:
    void SetUp() override {
        setenv("RAVELOX_AUDIO", "null", 1);
        MixerFixture::SetUp();
    }
    mm_cellinfo* cell(int c, int t) { return app->cellAt(column(c), row(t)); }
    std::string readDocFile(const std::string& relative) const {
        std::ifstream in(root + "/" + relative, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::vector<int16_t> tone(int bars, double hz) {
        std::vector<int16_t> pcm(static_cast<size_t>(bars * 2 * kRate));
        for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<int16_t>(6000 * std::sin(i * hz * 6.2832 / kRate));
        return pcm;
    }
};

TEST_F(MixEndToEnd, ASavedShareUrlMixOpensAndPlaysInTime) {
    writePak("QV_E2E", "displayname=\"E2E\" tempo=\"120\" root=\"C\"");
    const std::string folder = "quorvane/ravelox/paks/QV_E2E/";
    writeFile(folder + "one.wav", wavBytes(tone(1, 440), 1, kRate));
    writeFile(folder + "two.wav", wavBytes(tone(2, 330), 1, kRate));
    writeFile(folder + "note.mid", oneNoteMidi());
    {
        Ombrile_File piece(base.get(), nullptr, 0);
        QvStream_ReadWrite_Memory* out = createMemoryStream(0);
        ASSERT_TRUE(writePieceXml(&piece, out, false));
        int size = 0;
        unsigned char* bytes = out->contents(&size);
        writeFile(folder + "piece.ombrile", std::string(reinterpret_cast<char*>(bytes), static_cast<size_t>(size)));
        qvFree(bytes);
        out->close();
    }

    // The first application, on the built-in skin's grid, saves the mix.
    app.reset();
    app = std::make_unique<TestApp>(base.get(), 640, 920, nullptr, &ui);
    ASSERT_TRUE(app->start(sound));
    app->scanPaks();
    ASSERT_TRUE(app->selectPak("QV_E2E", 1));
    AudioGrid* grid = app->getGrid();
    ASSERT_GE(grid->trackCount, 3);
    ASSERT_GE(grid->cellsPerTrack, 2);
    const int tracks = grid->trackCount;
    {
        RaveloxMixes& mixes = app->mixes();
        mixes.resetMix();
        app->tempo = QvTempo{120, 4, 4};
        app->rootName = "C";
        auto put = [&](int t, int c, const std::string& file, int repeats, int generative) {
            CellVariableData& d = cell(c, t)->data;
            d.contentPath = (folder + file).c_str();
            d.repeatCount = repeats;
            d.generativeLength = generative;
        };
        put(0, 0, "one.wav", 2, 0);
        put(0, 1, "two.wav", 3, 0);
        put(1, 0, "note.mid", 1, 0);
        put(2, 0, "piece.ombrile", 1, 2);
        for (int t = 0; t < tracks; ++t) app->trackVolume[static_cast<size_t>(t)] = 127;
        ASSERT_TRUE(mixes.saveMix((folder + "E2E.ravelox").c_str(), nullptr, false));
    }
    const std::string saved = readDocFile("quorvane/ravelox/paks/User_Content/E2E.ravelox");
    ASSERT_EQ(saved.rfind(mixfiles::sharePrefix(false), 0), 0u);
    app.reset();

    // A fresh application opens it and plays for 10 s.
    app = std::make_unique<TestApp>(base.get(), 640, 920, nullptr, &ui);
    ASSERT_TRUE(app->start(sound));
    // The cells' stream units render blocks of the application's length, and the output converts the device's
    // blocks to the mixer's rate: the two are made to agree here (see the report on the stream units).
    QvDeviceAudio* device = sound->getAudioDevice();
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(app->sampleRate, kRate);
    app->blockFrames = static_cast<int>(int64_t{device->blockFrames()} * kRate / device->sampleRate());
    RaveloxMixes& mixes = app->mixes();
    ASSERT_EQ(mixes.openMix("quorvane/ravelox/paks/User_Content/E2E.ravelox"), 0);
    EXPECT_STREQ(cell(1, 0)->data.contentPath.c_str(), (folder + "two.wav").c_str());
    EXPECT_EQ(cell(1, 0)->data.repeatCount, 3);
    EXPECT_EQ(cell(0, 2)->data.generativeLength, 2);
    for (int t = 0; t < 3; ++t) app->trackLocked[static_cast<size_t>(t)] = -1;

    app->play();
    auto* server = dynamic_cast<RaveloxSvr*>(app->getMixerServer());
    ASSERT_NE(server, nullptr);
    server->showVisualiser(true);
    bool sounded = false;
    std::map<int, std::map<int, int>> open;  // track -> note -> count
    int noteOns = 0;
    auto drain = [&]() {
        server->drainCellEvents([&](int t, const RaveloxSvr::CellEvent& e) {
            if (e.length < 3) return;
            const int kind = e.bytes[0] & 0xF0;
            const int key = (e.bytes[0] & 0x0F) * 128 + e.bytes[1];
            if (kind == 0x90 && e.bytes[2] > 0) {
                ++open[t][key];
                ++noteOns;
            } else if (kind == 0x80 || (kind == 0x90 && e.bytes[2] == 0)) {
                if (open[t][key] > 0) --open[t][key];
            }
        });
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        sound->lock();
        for (int32_t v : server->visualiserBuffer()) sounded = sounded || v != 0;
        drain();
        sound->unlock();
    }
    const int64_t blockFrames = server->format().frames;
    ASSERT_GT(blockFrames, 0);
    EXPECT_GT(server->framePosition(), 6 * kRate) << "the null device clocks in real time";
    EXPECT_TRUE(sounded);

    // Starts fall in the first block at or after a bar line; loops play their repeats in a row, a bar or two
    // apart by their length.
    std::map<int, std::vector<RaveloxSvr::Start>> byTrack;
    for (int i = 0; i < server->startCount(); ++i) {
        const RaveloxSvr::Start s = server->startAt(i);
        EXPECT_LT(s.frame % kBar, blockFrames) << "track " << s.track << " cell " << s.cell << " at " << s.frame;
        byTrack[s.track].push_back(s);
    }
    ASSERT_FALSE(byTrack[0].empty());
    EXPECT_FALSE(byTrack[1].empty());
    EXPECT_FALSE(byTrack[2].empty());
    const std::vector<RaveloxSvr::Start>& loops = byTrack[0];
    const int repeats[2] = {2, 3};
    for (size_t i = 0; i < loops.size();) {
        size_t j = i;
        while (j < loops.size() && loops[j].cell == loops[i].cell) ++j;
        const int c = loops[i].cell;
        ASSERT_TRUE(c == 0 || c == 1) << c;
        if (j < loops.size()) EXPECT_EQ((j - i) % static_cast<size_t>(repeats[c]), 0u) << "run at " << loops[i].frame;
        for (size_t k = i + 1; k < j; ++k) {
            const int64_t gap = loops[k].frame / kBar - loops[k - 1].frame / kBar;
            EXPECT_EQ(gap, c + 1) << "start " << k;
        }
        i = j;
    }

    // Stop: the streams end their notes; whatever they reported is paired.
    sound->lock();
    server->command(2, 0);
    drain();
    EXPECT_EQ(server->droppedCellEvents(), 0);
    sound->unlock();
    app->stop(1);
    EXPECT_GT(noteOns, 0);
    // Every note the cells reported is ended, the composition's stopped mid-note too.
    for (const auto& [key, count] : open[1]) EXPECT_EQ(count, 0) << "note " << key;
    for (const auto& [key, count] : open[2]) EXPECT_EQ(count, 0) << "composition note " << key;
}

}  // namespace
}  // namespace mixertest
