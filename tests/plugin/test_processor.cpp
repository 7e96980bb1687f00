// The processor a host drives: host MIDI into the engine's list, the transport's edges starting and stopping
// the engine, the rate the engine runs at, the state chunk and the preferences file.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "bench/AllocationCounter.h"
#include "midi/QvMidiEventList.h"
#include "mixer/QssAppRavelox.h"
#include "plugin/QvDeviceAudio_Juce_Plugin.h"
#include "sound/QssContext.h"
#include "tests/plugin/ProcessorFixture.h"
#include "app/RaveloxWindow.h"
#include "mixer_ui/RaveloxScreen.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using plugintest::ProcessorFixture;
namespace fs = std::filesystem;

class Processor : public ProcessorFixture {};

TEST_F(Processor, HostMidiBecomesEngineEventsByStatus) {
    struct Row {
        std::vector<uint8_t> bytes;
        int length;  // 0: skipped
        uint8_t data1, data2;
    };
    const Row rows[] = {
        {{0x90, 60, 100}, 3, 60, 100}, {{0xB3, 7, 99}, 3, 7, 99}, {{0xE0, 1, 64}, 3, 1, 64},
        {{0xC0, 5}, 2, 5, 0},          {{0xD2, 9}, 2, 9, 0},       {{0xF1, 3}, 2, 3, 0},
        {{0xF3, 4}, 2, 4, 0},          {{0xF2, 1, 2}, 3, 1, 2},    {{0xF8}, 1, 0, 0},
        {{0xFE}, 1, 0, 0},             {{0xF6}, 1, 0, 0},          {{0xFF, 1, 1}, 0, 0, 0},
        {{0xF7}, 0, 0, 0},             {{0x45, 1}, 0, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "status 0x" << std::hex << int(row.bytes[0]));
        juce::MidiBuffer midi;
        midi.addEvent(row.bytes.data(), static_cast<int>(row.bytes.size()), 5);
        QvMidiEventList list;
        queueHostMidi(list, midi);
        qv_midi_event* e = list.takeUntil(-1);
        if (row.length == 0) {
            EXPECT_EQ(e, nullptr);
            continue;
        }
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->next, nullptr);
        EXPECT_EQ(e->time, 5);
        EXPECT_EQ(e->length, row.length);
        EXPECT_EQ(e->bytes[0], row.bytes[0]);
        EXPECT_EQ(e->bytes[1], row.data1);
        EXPECT_EQ(e->bytes[2], row.data2);
        QvMidiEventList::deleteEvents(e);
    }

    // Through a block: the SysEx goes, the note-on at sample 17 stays, and the block takes it out again.
    auto p = makeProcessor(44100);
    p->setStateInformation(nullptr, 0);
    playHead.playing = true;
    juce::MidiBuffer midi;
    const uint8_t sysex[] = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
    midi.addEvent(sysex, sizeof sysex, 3);
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, uint8_t(100)), 17);
    block(*p, &midi);
    EXPECT_EQ(p->lastBlockMidiEvents(), 1);
    QvMidiEventList probe;
    queueHostMidi(probe, midi);
    qv_midi_event* e = probe.takeUntil(-1);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->time, 17);
    EXPECT_EQ(e->length, 3);
    EXPECT_EQ(e->next, nullptr);
    QvMidiEventList::deleteEvents(e);
}

TEST_F(Processor, TransportEdgesStartAndStopTheEngineOnce) {
    auto p = makeProcessor(44100);
    const struct {
        bool playing;
        int starts, stops;
    } steps[] = {{false, 0, 0}, {true, 1, 0}, {true, 1, 0}, {false, 1, 1}, {false, 1, 1}, {true, 2, 1}, {true, 2, 1}};
    for (const auto& s : steps) {
        playHead.playing = s.playing;
        block(*p);
        EXPECT_EQ(p->engineStarts(), s.starts);
        EXPECT_EQ(p->engineStops(), s.stops);
    }
    p->releaseResources();
    EXPECT_FALSE(p->isHostPlaying());

    // Without a play head the host counts as stopped at 120 bpm in 4/4.
    auto headless = std::make_unique<ravelox_JuceFilter>();
    headless->setRateAndBufferSizeDetails(44100, frames);
    for (int i = 0; i < 3; ++i) block(*headless);
    EXPECT_EQ(headless->engineStarts(), 0);
    const auto last = headless->getLastPosition();
    EXPECT_FALSE(last.getIsPlaying());
    EXPECT_EQ(*last.getBpm(), 120.0);
    EXPECT_EQ(last.getTimeSignature()->numerator, 4);
}

TEST_F(Processor, ABlockWithoutAPositionKeepsTheLastTransportState) {
    auto p = makeProcessor(44100);
    std::unique_ptr<juce::AudioProcessorEditor> editor(p->createEditor());
    pump(50);
    // Playing, reported once; then blocks without a position, as an LV2 host sends them.
    playHead.playing = true;
    playHead.positionsLeft = 1;
    int first = -1, blocks = 0;
    for (; blocks < 4 * 44100 / frames && first < 0; ++blocks) {
        block(*p);
        if (outputSounds() && !outputIsInput()) first = blocks;
        pump(1);
    }
    ASSERT_GE(first, 0) << "silent for " << blocks << " blocks";
    EXPECT_EQ(playHead.positionsLeft, 0);
    int sounding = 0;
    for (int i = 0; i < 300; ++i) {
        block(*p);
        if (outputSounds() && !outputIsInput()) ++sounding;
        pump(1);
    }
    EXPECT_GE(sounding, 290);
    EXPECT_EQ(p->engineStarts(), 1);
    EXPECT_EQ(p->engineStops(), 0);

    // Stopped, reported once: the engine stops, and stays stopped through the blocks without one.
    playHead.playing = false;
    playHead.positionsLeft = 1;
    int passed = 0;
    for (int i = 0; i < 50; ++i) {
        block(*p);
        passed += outputIsInput();
        pump(1);
    }
    EXPECT_EQ(passed, 50);
    EXPECT_EQ(p->engineStops(), 1);
    EXPECT_FALSE(p->getDevice()->running());
    EXPECT_FALSE(p->getLastPosition().getIsPlaying());
    editor.reset();
}

TEST_F(Processor, EarlyHostPlayPassesInputUntilTheNextStopAndStart) {
    auto p = makeProcessor(44100);
    playHead.playing = true;
    block(*p);
    EXPECT_TRUE(outputIsInput());
    EXPECT_EQ(p->getDevice(), nullptr);

    std::unique_ptr<juce::AudioProcessorEditor> editor(p->createEditor());
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(p->getDevice(), nullptr);
    pump(50);
    block(*p);
    // The engine was not started by this play: the input still passes.
    EXPECT_TRUE(outputIsInput());
    EXPECT_FALSE(p->getDevice()->running());

    playHead.playing = false;
    block(*p);
    playHead.playing = true;
    int sounding = 0, blocks = 0;
    // Within two bars at the starter mix's tempo.
    for (; blocks < 4 * 44100 / frames && sounding == 0; ++blocks) {
        block(*p);
        if (outputSounds() && !outputIsInput()) ++sounding;
        pump(1);
    }
    EXPECT_GT(sounding, 0) << "silent for " << blocks << " blocks";
    EXPECT_TRUE(p->getDevice()->running());
    EXPECT_EQ(p->engineStarts(), 2);
    EXPECT_EQ(p->engineStops(), 1);
    ASSERT_NE(p->getWindow()->getApp(), nullptr);
    EXPECT_TRUE(p->getWindow()->getApp()->playing);

    // Stopping the host stops the mixer with force.
    playHead.playing = false;
    block(*p);
    pump(100);
    EXPECT_FALSE(p->getWindow()->getApp()->playing);
    EXPECT_FALSE(p->getDevice()->running());
    editor.reset();
}

TEST_F(Processor, EngineRateIsTheFirstHostRateBeforeTheCoreElse44100) {
    {
        auto p = makeProcessor(48000);
        p->setStateInformation(nullptr, 0);
        ASSERT_NE(p->getDevice(), nullptr);
        EXPECT_EQ(p->getSoundContext()->sampleRate(), 48000);
        EXPECT_EQ(p->getDevice()->sampleRate(), 48000);
        EXPECT_EQ(p->getDevice()->outputConverterFrames(), 0);
    }
    {
        auto p = makeProcessor();
        p->setStateInformation(nullptr, 0);
        EXPECT_EQ(p->getDevice()->sampleRate(), 44100);
        p->prepareToPlay(48000, frames);
        EXPECT_EQ(p->getDevice()->sampleRate(), 44100);
        EXPECT_EQ(p->getDevice()->outputConverterFrames(), 1116);
        p->prepareToPlay(44100, frames);
        EXPECT_EQ(p->getDevice()->outputConverterFrames(), 0);
    }
}

TEST_F(Processor, BlocksAndTransportEdgesAllocateNothingOnceTheCoreRuns) {
    auto p = makeProcessor(44100);
    std::unique_ptr<juce::AudioProcessorEditor> editor(p->createEditor());
    playHead.playing = true;
    // The mix coming in is done first.
    for (int i = 0; i < 400; ++i) {
        block(*p);
        pump(1);
    }
    // Blocks, then a stop and a start among them: the edges start and stop the device and tell the mixer.
    int sounding = 0;
    long allocations = 0;
    for (int i = 0; i < 200; ++i) {
        if (i == 100) playHead.playing = false;
        if (i == 110) playHead.playing = true;
        const long before = gWatchedAllocations.load();
        tWatchedThread = true;
        block(*p);
        tWatchedThread = false;
        allocations += gWatchedAllocations.load() - before;
        if (i < 100 && outputSounds()) ++sounding;
        pump(1);
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_GT(sounding, 50);
    EXPECT_EQ(p->engineStarts(), 2);
    EXPECT_EQ(p->engineStops(), 1);
    // The mixer heard of both edges all the same.
    pump(100);
    EXPECT_TRUE(p->getWindow()->getApp()->playing);
    editor.reset();
}

TEST_F(Processor, InstancesAtDifferentRatesEachReportTheirOwn) {
    const auto rateOf = [](ravelox_JuceFilter& p) {
        int rate = 0, channels = 0, inRate = 0, inChannels = 0, frames = 0, buffers = 0;
        p.getSoundContext()->audioFormat(&rate, &channels, &inRate, &inChannels, &frames, &buffers);
        EXPECT_EQ(inRate, rate);
        return rate;
    };
    const auto limitOf = [](ravelox_JuceFilter& p) {
        auto* screen = dynamic_cast<RaveloxScreen*>(p.getWindow()->getApp()->getUi());
        return screen ? screen->outputLimits().rate : -1;
    };
    auto a = makeProcessor(48000);
    a->setStateInformation(nullptr, 0);
    auto b = makeProcessor(96000);
    b->setStateInformation(nullptr, 0);
    ASSERT_TRUE(a->getDevice() && b->getDevice());
    EXPECT_EQ(rateOf(*a), 48000);
    EXPECT_EQ(rateOf(*b), 96000);
    EXPECT_EQ(limitOf(*a), 48000);
    EXPECT_EQ(limitOf(*b), 96000);
    // The one made last goes: the first keeps its rate.
    b.reset();
    EXPECT_EQ(rateOf(*a), 48000);
    EXPECT_EQ(limitOf(*a), 48000);
}

TEST_F(Processor, PrepareComesBetweenBlocksAndReachesTheConverters) {
    auto p = makeProcessor(44100);
    std::unique_ptr<juce::AudioProcessorEditor> editor(p->createEditor());
    playHead.playing = true;
    // A host's audio thread runs blocks; the host stops it before it prepares at a new rate (deactivate,
    // activate) and runs it again.
    const auto run = [&](int blocks) {
        int sounding = 0;
        std::atomic<bool> done{false};
        std::thread audio([&] {
            for (int i = 0; i < blocks; ++i) {
                block(*p);
                if (outputSounds() && !outputIsInput()) ++sounding;
                // Time for the message thread to bring the mix's cells in, as a real block takes.
                std::this_thread::sleep_for(std::chrono::milliseconds(3));
            }
            done = true;
        });
        while (!done) pump(2);
        audio.join();
        return sounding;
    };
    run(300);
    p->prepareToPlay(48000, frames);
    EXPECT_EQ(p->getDevice()->outputConverterFrames(), 1116);
    EXPECT_GT(run(300), 200);
    EXPECT_EQ(p->preparesWhileProcessing(), 0);
    editor.reset();
}

// ---------------------------------------------------------------- the chunk

TEST_F(Processor, FreshChunkIsTheBareElementAndAZeroByte) {
    auto p = makeProcessor();
    const std::string chunk = chunkOf(*p);
    const std::string text = "<ravelox_plugin version=\"1\"  SampleRate=\"44100\"></ravelox_plugin>";
    EXPECT_EQ(chunk, text + std::string(1, '\0'));
    EXPECT_EQ(chunk.size(), 66u);
    // Reading it did not start the core.
    EXPECT_EQ(p->getWindow(), nullptr);
}

TEST_F(Processor, ChunkRatesAndSizes) {
    const struct {
        const char* rate;
        double expected;
    } rows[] = {{"7999", 44100}, {"8000", 8000}, {"48000.7", 48000}, {"2000000000", 192000}, {"", 44100}, {"-96000", 44100}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.rate);
        auto p = makeProcessor();
        const std::string chunk = std::string("<ravelox_plugin version=\"1\"  SampleRate=\"") + row.rate +
                                  "\"></ravelox_plugin>" + std::string(1, '\0');
        p->setStateInformation(chunk.data(), static_cast<int>(chunk.size()));
        EXPECT_EQ(p->getStoredSampleRate(), row.expected);
        EXPECT_EQ(p->getPendingState().length(), static_cast<int>(chunk.size()));
        ASSERT_NE(p->getDevice(), nullptr);
        EXPECT_EQ(p->getDevice()->sampleRate(), static_cast<int>(row.expected));
        EXPECT_NE(chunkOf(*p).find(std::string("SampleRate=\"") + std::to_string(static_cast<int>(row.expected)) + "\">"),
                  std::string::npos);
    }
    // Size 0 clears what was kept and still starts the core, whose mixer then opens the starter mix.
    auto p = makeProcessor();
    const char junk[] = "<ravelox_plugin SampleRate=\"22050\">";
    p->setStateInformation(junk, 0);
    EXPECT_EQ(p->getPendingState().length(), 0);
    ASSERT_NE(p->getWindow(), nullptr);
    EXPECT_EQ(p->getStoredSampleRate(), 44100);
    EXPECT_STREQ(p->getWindow()->getApp()->mixPath.c_str(), QssAppRavelox::kStarterMix);
}

TEST_F(Processor, ChunkIntoANewInstanceIsWhatItsChunkThenHolds) {
    const std::string path = writeUserMix();
    const std::string chunk = mixChunk(path, "48000");
    // Restored on the message thread, and on a host's own thread while the message thread runs.
    for (const bool ownThread : {false, true}) {
        SCOPED_TRACE(ownThread ? "host thread" : "message thread");
        auto p = makeProcessor();
        std::string after;
        const auto restore = [&] {
            p->setStateInformation(chunk.data(), static_cast<int>(chunk.size()));
            after = chunkOf(*p);
        };
        if (ownThread) {
            std::atomic<bool> done{false};
            std::thread host([&] {
                restore();
                done = true;
            });
            while (!done) pump(5);
            host.join();
        } else {
            restore();
        }
        EXPECT_NE(after.find("path=\"" + path + "\""), std::string::npos) << after;
        EXPECT_NE(after.find("SampleRate=\"48000\""), std::string::npos);
        EXPECT_EQ(p->getPendingState().length(), static_cast<int>(chunk.size()));
        EXPECT_EQ(std::string(p->getWindow()->getApp()->mixPath.c_str()), path);
    }
}

TEST_F(Processor, ChunkIntoAnOpenEditorLeavesTheMix) {
    auto p = makeProcessor();
    std::unique_ptr<juce::AudioProcessorEditor> editor(p->createEditor());
    QssAppRavelox* app = p->getWindow()->getApp();
    ASSERT_NE(app, nullptr);
    const std::string before = app->mixPath.c_str();
    ASSERT_EQ(before, QssAppRavelox::kStarterMix);
    // A mix that exists, and that a new instance opens from this very chunk (the test above).
    const std::string chunk = mixChunk(writeUserMix(), "48000");
    p->setStateInformation(chunk.data(), static_cast<int>(chunk.size()));
    pump(20);
    EXPECT_EQ(std::string(app->mixPath.c_str()), before);
    EXPECT_EQ(p->getWindow()->getApp(), app);
    // Only what is kept changed: the rate the next chunk reports.
    EXPECT_EQ(p->getStoredSampleRate(), 48000);
    EXPECT_EQ(p->getDevice()->sampleRate(), 44100);
    editor.reset();
}

// ---------------------------------------------------------------- preferences

TEST_F(Processor, PreferencesGiveTheFirstEngineRate) {
    writePreferences("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<raveloxplugin><default LastUsedSampleRate=\"22050\"/>"
                     "<default LastUsedSampleRate=\"96000\"/><other LastUsedSampleRate=\"32000\"/></raveloxplugin>");
    {
        auto p = makeProcessor(0, true);
        EXPECT_EQ(p->getStoredSampleRate(), 96000);
        p->setStateInformation(nullptr, 0);
        EXPECT_EQ(p->getDevice()->sampleRate(), 96000);
        EXPECT_EQ(p->getSoundContext()->sampleRate(), 96000);
    }
    // Written back even though nothing changed: one default element with the rate.
    const auto written = juce::XmlDocument::parse(juce::String(preferencesText()));
    ASSERT_NE(written, nullptr);
    EXPECT_TRUE(written->hasTagName("raveloxplugin"));
    EXPECT_EQ(written->getNumChildElements(), 1);
    EXPECT_EQ(written->getChildByName("default")->getDoubleAttribute("LastUsedSampleRate"), 96000.0);
    EXPECT_NE(preferencesText().find("encoding=\"UTF-8\""), std::string::npos);

    const std::string marker = "<raveloxplugin><default LastUsedSampleRate=\"96000\"/></raveloxplugin> ";
    writePreferences(marker);
    { auto p = makeProcessor(0, true); }
    EXPECT_NE(preferencesText(), marker);
    EXPECT_EQ(juce::XmlDocument::parse(juce::String(preferencesText()))->getChildByName("default")->getDoubleAttribute(
                  "LastUsedSampleRate"),
              96000.0);
}

TEST_F(Processor, MissingOrMalformedPreferencesLeave44100) {
    for (const char* text : {static_cast<const char*>(nullptr), "", "<raveloxplugin><default", "not xml at all",
                             "<raveloxplugin><default LastUsedSampleRate=\"7999\"/></raveloxplugin>",
                             "<raveloxplugin><default LastUsedSampleRate=\"nan\"/></raveloxplugin>"}) {
        SCOPED_TRACE(text ? text : "(no file)");
        fs::remove_all(config + "/raveloxplugin");
        if (text) writePreferences(text);
        auto p = makeProcessor(0, true);
        EXPECT_EQ(p->getStoredSampleRate(), 44100);
    }
    // A preferences rate far past the range is taken as its end, as a chunk's is.
    writePreferences("<raveloxplugin><default LastUsedSampleRate=\"1e12\"/></raveloxplugin>");
    EXPECT_EQ(makeProcessor(0, true)->getStoredSampleRate(), 192000);
}

}  // namespace
