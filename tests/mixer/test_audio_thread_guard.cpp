// The audio thread of the real mixer on the clocked null device at 64-frame blocks, counted from its first
// block: a 12-track mix (loops, MIDI files, compositions) with a MIDI cell full of SysEx messages, one whose
// marker texts build the synth's FX networks as it plays, and a streamed audio cell beside it, the loop
// tracks changing cell at their bar lines, while the message thread changes the settings and runs the
// periodic update. Not one allocation, free, lock wait or file read.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "base/QvContext.h"
#include "bench/BenchContent.h"
#include "mixer/QssAppRavelox.h"
#include "mixer/RaveloxSvr.h"
#include "sound/QssContext.h"
#include "sound/QvDeviceAudio.h"
#include "tests/AudioThreadGuard.h"

namespace {

constexpr int kFrames = 64;
constexpr int kMixTracks = 12;
constexpr int kSysexTrack = 12;
constexpr int kStreamTrack = 13;
constexpr int kMarkerTrack = 14;
constexpr int kTracks = 15;
// Bars of the MIDI files and the streamed file, longer than the test plays.
constexpr int kPlayBars = 8;

std::string midiFile(const std::string& track) {
    return "MThd" + be32(6) + std::string("\x00\x00\x00\x01\x01\xE0", 6) + "MTrk" +
           be32(static_cast<uint32_t>(track.size())) + track;
}

// A meta event of the text's kind and length (below 128).
std::string meta(char kind, const std::string& text) {
    return std::string("\x00\xFF", 2) + kind + static_cast<char>(text.size()) + text;
}

// Beats of eighth notes at division 480; with sysex, every note comes with two long SysEx messages; with
// markers, every beat with marker texts that build the synth's FX networks, and an edit of one.
std::string phrase(int program, int root, bool sysex, int beats, bool markers = false) {
    std::string t = std::string("\x00\xC0", 2) + static_cast<char>(program);
    for (int i = 0; i < 2 * beats; ++i) {
        const char key = static_cast<char>(root + i % 2 * 4);
        if (markers && i % 2 == 0) {
            t += meta('\x06', "<effects><fxline line=\"0\"><fxm><unit t=\"amplifier\"/></fxm></fxline></effects>");
            t += meta('\x06', "<fxmip v=\"0,1,1024,0.5\"/>");
            t += meta('\x06', "<fxms l=\"1\" p=\"2\"><fxm><unit t=\"tg/osc\"/></fxm></fxms>");
        }
        if (sysex)
            for (int k = 0; k < 2; ++k)
                t += std::string("\x00\xF0\x0A\x7E\x7F\x09\x01\x00\x01\x02\x03\x04\xF7", 13);
        t += std::string("\x00\x90", 2) + key + '\x60';
        t += std::string("\x81\x70\x80", 3) + key + '\x00';  // 240 ticks later
    }
    t += std::string("\x00\xFF\x2F\x00", 4);
    return midiFile(t);
}

TEST(AudioThreadGuard, TheMixNeverAllocatesWaitsOrReadsAFileOnTheAudioThread) {
    char folderName[] = "/tmp/ravelox_guard_XXXXXX";
    ASSERT_TRUE(mkdtemp(folderName));
    const std::string folder = folderName;
    setenv("RAVELOX_DOCUMENTS", folder.c_str(), 1);
    setenv("RAVELOX_AUDIO", "null", 1);
    const audioguard::Guard guard;
    {
        QvContext base("Ravelox");
        QssContext sound;
        sound.init(&base);
        // Blocks shorter than the context's own choices allow: the device is made for the test.
        sound.setAudioDevice(createPlatformAudioDevice(&base, 44100, 2, kFrames, 8));
        auto app = std::make_unique<QssAppRavelox>(&base, 640, 920);
        ASSERT_TRUE(app->start(&sound));
        QvDeviceAudio* device = sound.getAudioDevice();
        ASSERT_NE(device, nullptr);
        const int rate = device->sampleRate();
        app->setAudioBlockFormat(rate, 2);
        app->blockFrames = device->blockFrames();

        const std::string pak = "quorvane/ravelox/paks/QV_GUARD/";
        write(folder + "/" + pak + "pak.xml", "<pak displayname=\"Guard\" tempo=\"240\" root=\"C\"> </pak>");
        const int barFrames = rate;  // 4/4 at 240 bpm
        const std::string piece = pieceFile(&base, &sound);
        for (int c = 0; c < 2; ++c) {
            write(folder + "/" + pak + "loop" + std::to_string(c) + ".wav", loopWav(rate, barFrames, 220.0 * (c + 1)));
            write(folder + "/" + pak + "phrase" + std::to_string(c) + ".mid", phrase(c * 24, 60 + c * 5, false, kPlayBars * 4));
            write(folder + "/" + pak + "sysex" + std::to_string(c) + ".mid", phrase(c * 8, 48 + c * 3, true, kPlayBars * 4));
            write(folder + "/" + pak + "piece" + std::to_string(c) + ".ombrile", piece);
            write(folder + "/" + pak + "stream" + std::to_string(c) + ".wav", loopWav(rate, kPlayBars * barFrames, 330.0 * (c + 1)));
            write(folder + "/" + pak + "markers" + std::to_string(c) + ".mid", phrase(c * 16, 55 + c * 2, false, kPlayBars * 4, true));
        }
        app->scanPaks();
        app->selectPak("QV_GUARD", 1);
        app->useGridLayout(kTracks, 2);
        app->tempo = QvTempo{240, 4, 4};
        const AudioGrid* grid = app->getGrid();
        for (int t = 0; t < kTracks; ++t) {
            const char* kinds[] = {"loop", "phrase", "piece"};
            const char* types[] = {".wav", ".mid", ".ombrile"};
            for (int c = 0; c < 2; ++c) {
                CellVariableData& d = app->cellAt(grid->firstTrackColumn + c, grid->firstTrackRow + t)->data;
                const std::string n = std::to_string(c);
                if (t < kMixTracks)
                    d.contentPath = (pak + kinds[t / 4] + n + types[t / 4]).c_str();
                else if (t == kSysexTrack)
                    d.contentPath = (pak + "sysex" + n + ".mid").c_str();
                else if (t == kMarkerTrack)
                    d.contentPath = (pak + "markers" + n + ".mid").c_str();
                else
                    d.contentPath = (pak + "stream" + n + ".wav").c_str();
                d.streamFlag = t == kStreamTrack ? 1 : 0;
                d.repeatCount = 1;
            }
            app->trackVolume[static_cast<size_t>(t)] = 90;
            app->trackLocked[static_cast<size_t>(t)] = 0;
        }

        app->play();
        auto* server = dynamic_cast<RaveloxSvr*>(app->getMixerServer());
        ASSERT_NE(server, nullptr);
        ASSERT_EQ(server->format().frames, kFrames);
        // Once a bar every loop track is locked to its other cell, and the settings change all the time. The
        // other cells play on: what a new play of a stream unit costs off the audio thread is not this test's.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(4);
        int64_t lastBar = -1;
        int next = 1, changes = 0;
        long noteOns[kTracks] = {};
        while (std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            server->drainCellEvents([&](int t, const RaveloxSvr::CellEvent& e) {
                if (e.length == 3 && (e.bytes[0] & 0xF0) == 0x90 && e.bytes[2] > 0) ++noteOns[t];
            });
            app->update();
            app->setMasterVolume(100 + changes % 27);
            app->trackPan[static_cast<size_t>(changes % kTracks)] = 32 + changes % 64;
            server->settingsChanged();
            ++changes;
            const int64_t barNow = server->framePosition() / barFrames;
            if (barNow != lastBar) {
                lastBar = barNow;
                for (int t = 0; t < 4; ++t) app->trackLocked[static_cast<size_t>(t)] = next;
                server->settingsChanged();
                next = 1 - next;
            }
        }
        const audioguard::Counts counts = guard.counts();
        const int64_t mixed = server->framePosition();
        int starts[kTracks] = {};
        for (int i = 0; i < server->startCount(); ++i) {
            const RaveloxSvr::Start s = server->startAt(i);
            if (s.track >= 0 && s.track < kTracks) ++starts[s.track];
        }
        const int64_t late = server->lateStarts();
        app->stop(1);
        app.reset();

        // The paths the counts cover did run: every track started a cell at most bar lines, and the MIDI
        // and composition cells played notes.
        EXPECT_GE(mixed, 2 * barFrames) << "the null device clocks in real time";
        const int bars = static_cast<int>(mixed / barFrames);
        for (int t = 0; t < kTracks; ++t) EXPECT_GE(starts[t], t < 4 ? bars / 2 : 1) << "track " << t;
        for (int t = 4; t < kTracks; ++t)
            if (t != kStreamTrack) EXPECT_GT(noteOns[t], 0) << "track " << t;
        EXPECT_EQ(late, 0);
        EXPECT_EQ(counts.allocations, 0);
        EXPECT_EQ(counts.frees, 0);
        EXPECT_EQ(counts.lockWaits, 0);
        EXPECT_EQ(counts.fileReads, 0);
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
