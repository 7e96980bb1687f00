// The mix a new user hears first: the default pack's starter mix opens from the built-in archives with every
// pack it names present and plays on the manual device, sounding within two bars, each cell starting on a
// bar line.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "mixer/RaveloxMixFiles.h"
#include "mixer/RaveloxSvr.h"
#include "sound/QssContext.h"
#include "sound/QssWaveServer.h"
#include "tests/mixer/MixerFixture.h"

namespace {

constexpr const char* kStarterMix = "quorvane/ravelox/paks/QV_GenMix1_DMaj/Example-GenMix1-A.ravelox";

class StarterMix : public mixertest::MixerFixture {
protected:
    void SetUp() override {
        qssForceWaveBackend(QssWaveBackend::Manual);
        MixerFixture::SetUp();
        // The grid of the built-in skin: twelve tracks of four cells.
        app->useGridLayout(12, 4);
    }
    void TearDown() override {
        MixerFixture::TearDown();
        qssForceWaveBackend(QssWaveBackend::Automatic);
    }
};

TEST_F(StarterMix, OpensWithEveryPackAndSoundsWithinTwoBarsOnBarLines) {
    // The fixture's application has started: the built-in archives are in and the default pack is current.
    ASSERT_TRUE(sound->builtinContentRegistered);
    ASSERT_EQ(app->mixes().openMix(kStarterMix), 0);
    for (const std::string& alert : ui.alerts) EXPECT_EQ(alert.find("Missing Content"), std::string::npos) << alert;
    AudioGrid* grid = app->getGrid();
    std::set<int> filled;
    std::set<std::pair<int, int>> contentCells;
    for (int t = 0; t < grid->trackCount; ++t)
        for (int c = 0; c < grid->cellsPerTrack; ++c) {
            const mm_cellinfo* cell = app->cellAt(column(c), row(t));
            if (!cell->data.contentPath.isNotEmpty()) continue;
            EXPECT_FALSE(cell->data.missing) << cell->data.contentPath.c_str();
            filled.insert(t);
            contentCells.insert({t, c});
        }
    EXPECT_GE(filled.size(), 6u);

    app->play();
    auto* server = dynamic_cast<RaveloxSvr*>(app->getMixerServer());
    ASSERT_NE(server, nullptr);
    ASSERT_TRUE(QssManualWave::outputRunning());
    const int frames = QssManualWave::outputBlockFrames();
    ASSERT_GT(frames, 0);
    const int64_t bar = server->barFrames();
    ASSERT_GT(bar, 0);
    std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
    int64_t firstSound = -1;
    int blocks = 0;
    while (server->framePosition() < 4 * bar && blocks < 100000) {
        ASSERT_TRUE(QssManualWave::playBlock(out.data()));
        ++blocks;
        for (int16_t v : out)
            if (v != 0 && firstSound < 0) firstSound = server->framePosition();
    }
    EXPECT_GE(firstSound, 0);
    EXPECT_LE(firstSound, 2 * bar);
    const int64_t blockFrames = server->format().frames;
    std::set<int> started;
    for (int i = 0; i < server->startCount(); ++i) {
        const RaveloxSvr::Start s = server->startAt(i);
        EXPECT_LT(s.frame % bar, blockFrames) << "track " << s.track << " cell " << s.cell << " at " << s.frame;
        if (contentCells.count({s.track, s.cell})) started.insert(s.track);
    }
    EXPECT_EQ(started, filled);
    app->stop(1);
}

}  // namespace
