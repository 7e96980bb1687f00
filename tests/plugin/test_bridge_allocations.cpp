// The host-driven device's audio path allocates nothing, whatever the host block length and rate.
#include <gtest/gtest.h>

#include <vector>

#include "bench/AllocationCounter.h"
#include "plugin/QvDeviceAudio_Juce_Plugin.h"

namespace {

int renders = 0;
int captures = 0;
int render(void*, int32_t* block, void*) {
    ++renders;
    block[0] = 1 << 20;
    return 0;
}
int capture(void*, const int32_t*, void*) {
    ++captures;
    return 0;
}

}  // namespace

TEST(BridgeAllocations, NoHostBlockAllocates) {
    for (int rate : {44100, 48000, 96000}) {
        QvDeviceAudio_Juce_Plugin device(nullptr, 44100);
        device.setOutputClient(nullptr, nullptr, render);
        device.setInputClient(nullptr, nullptr, capture);
        device.setHostRate(rate);
        device.start();
        for (int frames : {32, 441, 1500, 4096}) {
            SCOPED_TRACE(testing::Message() << frames << " frames at " << rate);
            std::vector<float> left(static_cast<size_t>(frames)), right(static_cast<size_t>(frames));
            float* channels[] = {left.data(), right.data()};
            renders = captures = 0;
            const long before = gWatchedAllocations.load();
            tWatchedThread = true;
            for (int b = 0; b < 100; ++b) device.processHostBlock(channels, frames, 2, 2);
            tWatchedThread = false;
            EXPECT_EQ(gWatchedAllocations.load() - before, 0);
            // The path ran: engine blocks went both ways.
            EXPECT_GT(renders, 0);
            EXPECT_GT(captures, 0);
        }
    }
}
