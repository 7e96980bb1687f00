// The built bundles in a host: each format loads as an instrument, follows the host's transport, keeps its
// state across instances, shows its editor, keeps instances apart and leaves nothing behind when unloaded.
#include <gtest/gtest.h>
#include <sanitizer/allocator_interface.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "tests/plugin/PluginTestHost.h"
#include "tests/plugin/ProcessorFixture.h"

namespace {

using plugintest::HostedPlugin;
using plugintest::PluginFormat;
using plugintest::PluginTestHost;

constexpr double kRate = 44100.0;
constexpr int kBlock = 512;
// One bar of the starter mix (100 bpm in 4/4).
constexpr int kBarBlocks = static_cast<int>(2.4 * kRate) / kBlock + 1;

class Formats : public plugintest::ProcessorFixture, public testing::WithParamInterface<PluginFormat> {
protected:
    std::unique_ptr<HostedPlugin> load() {
        juce::String error;
        auto p = host.load(GetParam(), kRate, kBlock, error);
        EXPECT_NE(p, nullptr) << error;
        return p;
    }
    // Blocks with the message thread's work between them; how many sounded.
    static int play(HostedPlugin& p, int blocks) {
        int sounding = 0;
        for (int i = 0; i < blocks; ++i) {
            p.process();
            if (p.sounds()) ++sounding;
            PluginTestHost::pump(1);
        }
        return sounding;
    }
    // Blocks until the first that sounds; its index, or -1 after limit blocks.
    static int firstSound(HostedPlugin& p, int limit) {
        for (int i = 0; i < limit; ++i) {
            p.process();
            if (p.sounds()) return i;
            PluginTestHost::pump(1);
        }
        return -1;
    }
    // The live heap once the message thread and the core's own threads have finished what the last instance
    // left them (a loaded machine lags): the same reading twice 50 ms apart, or the lowest within 3 s.
    static size_t settledHeap() {
        size_t last = __sanitizer_get_current_allocated_bytes(), lowest = last;
        for (int i = 0; i < 60; ++i) {
            PluginTestHost::pump(50);
            const size_t now = __sanitizer_get_current_allocated_bytes();
            lowest = std::min(lowest, now);
            if (now == last) return now;
            last = now;
        }
        return lowest;
    }
    static std::string attribute(const std::string& chunk, const std::string& name) {
        const size_t at = chunk.find(" " + name + "=\"");
        if (at == std::string::npos) return "(none)";
        const size_t begin = at + name.size() + 3;
        return chunk.substr(begin, chunk.find('"', begin) - begin);
    }
    PluginTestHost host;
};

TEST_P(Formats, LoadsAsAStereoInstrumentWithMidiIn) {
    const juce::PluginDescription d = host.describe(GetParam());
    EXPECT_EQ(d.name, "ravelox");
    EXPECT_EQ(d.manufacturerName, "quorvane Limited");
    EXPECT_TRUE(d.isInstrument);
    auto p = load();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->instance->getTotalNumOutputChannels(), 2);
    EXPECT_TRUE(p->instance->acceptsMidi());
}

TEST_P(Formats, TransportPlaysAndStopsTheStarterMix) {
    auto p = load();
    ASSERT_NE(p, nullptr);
    // The editor starts the core, whose mixer opens the starter mix stopped.
    ASSERT_TRUE(p->openEditor());
    PluginTestHost::pump(100);
    EXPECT_EQ(play(*p, 20), 0);
    p->playHead.playing = true;
    const int first = firstSound(*p, kBarBlocks);
    EXPECT_GE(first, 0) << "no sound within the first bar";
    // A host's change to the plug-in's one parameter (the one without a name; a format may add its own, such
    // as a bypass) changes nothing, the sound included.
    int changed = 0;
    for (juce::AudioProcessorParameter* parameter : p->instance->getParameters()) {
        if (parameter->getName(100).isEmpty()) {
            parameter->setValueNotifyingHost(0.5f);
            ++changed;
        }
    }
    EXPECT_EQ(changed, 1);
    EXPECT_GT(play(*p, 100), 90);
    p->playHead.playing = false;
    play(*p, 5);
    PluginTestHost::pump(200);
    EXPECT_EQ(play(*p, 50), 0);
    // Playing again starts the mix again.
    p->playHead.playing = true;
    EXPECT_GE(firstSound(*p, 2 * kBarBlocks), 0);
}

TEST_P(Formats, ChunkCarriesTheUsersMixToASecondInstance) {
    const std::string path = writeUserMix();
    const std::string state = mixChunk(path);

    auto first = load();
    ASSERT_NE(first, nullptr);
    first->setChunk(state);
    PluginTestHost::pump(100);
    const std::string chunk = first->chunk();
    EXPECT_EQ(attribute(chunk, "mode"), "0");
    EXPECT_EQ(attribute(chunk, "path"), path);
    // The pack is the one opening the mix made current.
    EXPECT_NE(attribute(chunk, "pack"), "(none)");

    auto second = load();
    ASSERT_NE(second, nullptr);
    second->setState(first->state());
    PluginTestHost::pump(100);
    EXPECT_EQ(second->chunk(), chunk);

    // Both play the mix: the same cells come in, so both sound within the bar.
    for (HostedPlugin* p : {first.get(), second.get()}) {
        p->playHead.playing = true;
        EXPECT_GE(firstSound(*p, kBarBlocks), 0);
    }
}

TEST_P(Formats, EditorOpensAndClosesOnTheDesktop) {
    auto p = load();
    ASSERT_NE(p, nullptr);
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(p->openEditor());
        PluginTestHost::pump(200);
        EXPECT_EQ(p->editor->getWidth(), 320);
        EXPECT_EQ(p->editor->getHeight(), 460);
        EXPECT_TRUE(p->editorWindow->isShowing());
        p->closeEditor();
        PluginTestHost::pump(50);
    }
}

TEST_P(Formats, InstancesRenderApartAndOutliveEachOther) {
    auto a = load();
    auto b = load();
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(a->openEditor());
    ASSERT_TRUE(b->openEditor());
    PluginTestHost::pump(100);
    // Both roll; each renders its own mixer, so each sounds through the whole run and a stop of one
    // silences that one alone. Instances that shared a mixer would split its blocks or stop together.
    const auto roll = [&](int blocks, int& aSounding, int& bSounding) {
        aSounding = bSounding = 0;
        for (int i = 0; i < blocks; ++i) {
            a->process();
            b->process();
            aSounding += a->sounds();
            bSounding += b->sounds();
            PluginTestHost::pump(1);
        }
    };
    a->playHead.playing = true;
    b->playHead.playing = true;
    int aSounding = 0, bSounding = 0;
    roll(kBarBlocks, aSounding, bSounding);
    roll(2 * kBarBlocks, aSounding, bSounding);
    EXPECT_GT(aSounding, 2 * kBarBlocks * 9 / 10);
    EXPECT_GT(bSounding, 2 * kBarBlocks * 9 / 10);
    a->playHead.playing = false;
    roll(20, aSounding, bSounding);
    roll(kBarBlocks, aSounding, bSounding);
    EXPECT_EQ(aSounding, 0);
    EXPECT_GT(bSounding, kBarBlocks * 9 / 10);

    // The first goes, and the second plays on.
    a.reset();
    PluginTestHost::pump(50);
    EXPECT_GT(play(*b, 50), 40);
    b->closeEditor();
    ASSERT_TRUE(b->openEditor());
    PluginTestHost::pump(100);
    EXPECT_EQ(b->editor->getWidth(), 320);
    EXPECT_GT(play(*b, 20), 15);
}

TEST_P(Formats, AHostRateChangeBetweenBlocksKeepsTheMixPlaying) {
    auto p = load();
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(p->openEditor());
    PluginTestHost::pump(100);
    p->playHead.playing = true;
    ASSERT_GE(firstSound(*p, kBarBlocks), 0);
    // The host stops processing, prepares at another rate through the format's own activation, and goes on.
    p->instance->releaseResources();
    p->instance->setRateAndBufferSizeDetails(48000.0, kBlock);
    p->instance->prepareToPlay(48000.0, kBlock);
    p->playHead.rate = 48000.0;
    // Releasing stopped the mix: it starts again, now through the converters.
    EXPECT_GE(firstSound(*p, 2 * kBarBlocks), 0);
    EXPECT_GT(play(*p, 100), 90);
}

TEST_P(Formats, HundredLoadProcessUnloadCyclesKeepTheHeap) {
    // Without the start-up check: an instance that goes leaves its download to end on its own thread, whose
    // buffers a loaded machine may still hold when the heap is measured (the check has a test of its own).
    write("config/ravelox/ravelox.dat", "<ravelox><checkforupdateatstart value=\"0\"/></ravelox>");
    const std::string fresh = "<ravelox_plugin version=\"1\"  SampleRate=\"44100\"></ravelox_plugin>";
    // The heap every ten cycles from the tenth: a leak grows it at every step, while a pool that reaches a new
    // peak once under load (seen on a busy machine) makes a single step that stays.
    std::vector<size_t> heaps;
    for (int cycle = 1; cycle <= 100; ++cycle) {
        {
            auto p = load();
            ASSERT_NE(p, nullptr);
            p->setChunk(fresh);
            p->playHead.playing = true;
            // The message thread starts the mix's cells between the blocks, as a host's would.
            for (int i = 0; i < 4; ++i) {
                p->process();
                PluginTestHost::pump(10);
            }
        }
        PluginTestHost::pump(1);
        if (cycle % 10 == 0) heaps.push_back(settledHeap());
    }
    ASSERT_EQ(heaps.size(), 10u);
    long long largestStep = 0;
    for (size_t i = 1; i < heaps.size(); ++i)
        largestStep = std::max(largestStep, static_cast<long long>(heaps[i]) - static_cast<long long>(heaps[i - 1]));
    const long long growth = static_cast<long long>(heaps.back()) - static_cast<long long>(heaps.front());
    EXPECT_LT(growth - largestStep, 1ll << 20) << "cycle 10: " << heaps.front() << ", cycle 100: " << heaps.back();
    EXPECT_LT(largestStep, 4ll << 20);
}

INSTANTIATE_TEST_SUITE_P(Bundles, Formats, testing::Values(PluginFormat::Vst3, PluginFormat::Lv2),
                         [](const testing::TestParamInfo<PluginFormat>& info) {
                             return std::string(plugintest::formatName(info.param));
                         });

}  // namespace
