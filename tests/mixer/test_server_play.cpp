// The application playing through RaveloxSvr: play makes the server through the default factory, binds the
// grid (FX slots, content cells) and starts it; a decoded loop from the audio cache reaches the output; stop
// releases the server.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "fx/FxObserver.h"
#include "mixer/RaveloxSvr.h"
#include "tests/mixer/MixerFixture.h"

namespace {

class ServerPlayTest : public mixertest::MixerFixture {};

TEST_F(ServerPlayTest, PlayBindsTheGridAndADecodedLoopReachesTheOutput) {
    writePak("P", "displayname=\"P\"");
    // One bar at 120 bpm: 88200 frames of a constant quarter.
    writeFile("quorvane/ravelox/paks/P/loop.wav", wavBytes(std::vector<int16_t>(88200 * 2, 8192), 2, 44100));
    app->useGridLayout(2, 2);
    app->setAudioBlockFormat(44100, 2);
    app->tempo = QvTempo{120, 4, 4};
    app->trackVolume[0] = 127;
    app->trackPan[0] = 64;
    app->offlineMixdown = 1;
    app->setCellFile(column(0), row(0), "quorvane/ravelox/paks/P/loop.wav");
    app->trackLocked[0] = 0;

    app->play();
    auto* server = dynamic_cast<RaveloxSvr*>(app->getMixerServer());
    ASSERT_NE(server, nullptr);
    ASSERT_TRUE(server->isStarted());
    RaveloxOutputBinding* binding = offlineRenderBinding();
    ASSERT_EQ(binding, server->outputBinding());
    const QssBlockFormat& f = offlineBlockFormat();
    ASSERT_GT(f.samples, 0);
    std::vector<int32_t> block(static_cast<size_t>(f.samples));
    for (int b = 0; b < 3; ++b) binding->observer->process(block.data(), nullptr);
    EXPECT_EQ(server->playingCell(0), 0);
    EXPECT_EQ(block[0], 8192 * 512);
    EXPECT_EQ(block[1], 8192 * 512);

    app->stop();
    EXPECT_EQ(app->getMixerServer(), nullptr);
    EXPECT_EQ(offlineRenderBinding(), nullptr);
}

}  // namespace
