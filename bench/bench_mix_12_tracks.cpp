// A 12-track mix through the real mixer server on the null device at 256-frame blocks: 4 tracks of decoded audio
// loops, 4 of MIDI files on the General MIDI synth, 4 of compositions, two cells each, and every track changes
// cell at every bar line (once a bar the message thread locks every track to its other cell, as a user moving
// the locks would, and it runs the application's periodic update meanwhile).
//
// On the audio thread, from its first block and with no warm-up, it counts heap allocations, frees and waits for
// a lock that another thread held (all of them must be 0), and it times each mixing block against the block's
// budget: mean, 99th percentile and worst as a share of it (the goal: 99th percentile at most 25 %, worst at most
// 50 %). $RAVELOX_BENCH_SECONDS sets how long the mix plays (default 20).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/QvContext.h"
#include "base/QvStream.h"
#include "bench/AllocationCounter.h"
#include "bench/BenchContent.h"
#include "bench/BlockTimes.h"
#include "bench/LockWaitCounter.h"
#include "composer/FxPOmbrile.h"
#include "fx/FxObserver.h"
#include "mixer/QssAppRavelox.h"
#include "mixer/RaveloxSvr.h"
#include "piece/OmbrileFile.h"
#include "piece/PieceXml.h"
#include "sound/QssContext.h"
#include "sound/QvDeviceAudio.h"
#include "tests/composer/PieceUnitSetup.h"

namespace {

constexpr int kTracks = 12;
constexpr int kFrames = 256;
constexpr size_t kMaxBlocks = 1 << 20;

std::thread::id messageThread;

// The server with its observer's blocks timed. The device's thread is watched from its first block on; the
// message thread, which renders the first blocks as the output starts, only while it renders.
class TimedServer : public RaveloxSvr {
public:
    bool initServer(QssAppRavelox* owner) override {
        if (!RaveloxSvr::initServer(owner)) return false;
        micros.assign(kMaxBlocks, 0.0);
        cpuMicros.assign(kMaxBlocks, 0.0);
        QssFxObserverTarget target;
        target.argument = this;
        target.configure = [](QssFxPObserver*, const QssBlockFormat* f, void* self) {
            return static_cast<TimedServer*>(self)->configureFormat(f);
        };
        target.process = [](QssFxPObserver*, int32_t* block, void* self, void* context) {
            return static_cast<TimedServer*>(self)->timedRender(block, context);
        };
        observerUnit()->setObserverTarget(&target);
        return true;
    }
    int timedRender(int32_t* block, void* context) {
        tWatchedThread = true;
        const int64_t before = framePosition();
        const double c0 = threadCpuMicros();
        const auto t0 = std::chrono::steady_clock::now();
        const int r = render(block, context);
        const auto t1 = std::chrono::steady_clock::now();
        const double c1 = threadCpuMicros();
        if (std::this_thread::get_id() == messageThread) tWatchedThread = false;
        const size_t n = mixed.load(std::memory_order_relaxed);
        if (framePosition() != before && n < micros.size()) {
            micros[n] = std::chrono::duration<double, std::micro>(t1 - t0).count();
            cpuMicros[n] = c1 - c0;
            mixed.store(n + 1, std::memory_order_release);
        }
        return r;
    }
    // The thread's own CPU time: a block much longer than it was spent waiting for the CPU (another program).
    static double threadCpuMicros() {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
    }
    std::vector<double> micros;  // made before the first block
    std::vector<double> cpuMicros;
    std::atomic<size_t> mixed{0};
};

IRaveloxMixerServer* makeTimedServer() {
    return new TimedServer;
}

// Three beats of eighth notes (two voices, a program of its own and a drum) at division 480, shorter than a bar.
std::string phraseMidi(int program, int root) {
    std::string t;
    t += std::string("\x00\xC0", 2) + static_cast<char>(program);
    for (int i = 0; i < 6; ++i) {
        const char key = static_cast<char>(root + (i * 4) % 12);
        t += std::string("\x00\x90", 2) + key + '\x60';
        t += std::string("\x00\x99\x24\x50", 4);
        t += std::string("\x81\x70\x80", 3) + key + '\x00';  // 240 ticks later
        t += std::string("\x00\x89\x24\x00", 4);
    }
    t += std::string("\x00\xFF\x2F\x00", 4);
    return "MThd" + be32(6) + std::string("\x00\x00\x00\x01\x01\xE0", 6) + "MTrk" + be32(static_cast<uint32_t>(t.size())) +
           t;
}


void BM_Mix12TracksOnTheNullDevice(benchmark::State& state) {
    char folderName[] = "/tmp/ravelox_bench_mix12_XXXXXX";
    if (!mkdtemp(folderName)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string folder = folderName;
    setenv("RAVELOX_DOCUMENTS", folder.c_str(), 1);
    setenv("RAVELOX_AUDIO", "null", 1);
    const char* secondsText = std::getenv("RAVELOX_BENCH_SECONDS");
    const int seconds = secondsText && std::atoi(secondsText) > 0 ? std::atoi(secondsText) : 20;

    messageThread = std::this_thread::get_id();
    for (auto _ : state) {
        QvContext base("Ravelox");
        QssContext sound;
        sound.init(&base);
        sound.setBlockFrames(kFrames);
        setMixerServerFactory(makeTimedServer);
        auto app = std::make_unique<QssAppRavelox>(&base, 640, 920);
        if (!app->start(&sound) || !sound.getAudioDevice()) {
            state.SkipWithError("the application did not start");
            break;
        }
        QvDeviceAudio* device = sound.getAudioDevice();
        const int rate = device->sampleRate();
        app->setAudioBlockFormat(rate, 2);
        app->blockFrames = device->blockFrames();

        const std::string pak = "quorvane/ravelox/paks/QV_BENCH/";
        write(folder + "/" + pak + "pak.xml", "<pak displayname=\"Bench\" tempo=\"120\" root=\"C\"> </pak>");
        const int barFrames = rate * 2;  // 4/4 at 120 bpm
        const std::string piece = pieceFile(&base, &sound);
        for (int c = 0; c < 2; ++c) {
            write(folder + "/" + pak + "loop" + std::to_string(c) + ".wav", loopWav(rate, barFrames, 220.0 * (c + 1)));
            write(folder + "/" + pak + "phrase" + std::to_string(c) + ".mid", phraseMidi(c * 24, 60 + c * 5));
            write(folder + "/" + pak + "piece" + std::to_string(c) + ".ombrile", piece);
        }
        app->scanPaks();
        app->selectPak("QV_BENCH", 1);
        app->useGridLayout(kTracks, 2);
        app->tempo = QvTempo{120, 4, 4};
        const AudioGrid* grid = app->getGrid();
        for (int t = 0; t < kTracks; ++t) {
            const char* kinds[] = {"loop", "phrase", "piece"};
            const char* types[] = {".wav", ".mid", ".ombrile"};
            for (int c = 0; c < 2; ++c) {
                CellVariableData& d = app->cellAt(grid->firstTrackColumn + c, grid->firstTrackRow + t)->data;
                d.contentPath = (pak + kinds[t / 4] + std::to_string(c) + types[t / 4]).c_str();
                d.repeatCount = 1;
            }
            app->trackVolume[static_cast<size_t>(t)] = 90;
            app->trackLocked[static_cast<size_t>(t)] = 0;
        }

        app->play();
        auto* server = dynamic_cast<TimedServer*>(app->getMixerServer());
        if (!server) {
            state.SkipWithError("no mixer server");
            break;
        }
        // The message thread: the periodic update, and once a bar every track locked to its other cell, which it
        // changes to at the next bar line. A bar counts as begun once the block of its bar line has been mixed.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        int64_t lastBar = -1;
        int next = 1;
        long noteOns[3] = {0, 0, 0};  // of the loop, MIDI and composition tracks
        while (std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            server->drainCellEvents([&](int t, const RaveloxSvr::CellEvent& e) {
                if (e.length == 3 && (e.bytes[0] & 0xF0) == 0x90 && e.bytes[2] > 0) ++noteOns[t / 4];
            });
            app->update();
            const int64_t mixed = server->framePosition();
            const int64_t barNow = mixed < kFrames ? -1 : (mixed - kFrames) / barFrames;
            if (barNow != lastBar) {
                lastBar = barNow;
                app->trackLocked.assign(kTracks, next);
                server->settingsChanged();
                next = 1 - next;
            }
        }
        const long allocations = gWatchedAllocations.load();
        const long frees = gWatchedFrees.load();
        const long waits = kLockWaitsCounted ? gWatchedLockWaits.load() : -1;  // -1: not counted in this build
        const QssBlockFormat blockFormat = server->format();
        const int starts = server->startCount();
        int perTrack[kTracks] = {};
        for (int i = 0; i < starts; ++i) {
            const RaveloxSvr::Start x = server->startAt(i);
            if (x.track >= 0 && x.track < kTracks) ++perTrack[x.track];
        }
        const int fewest = *std::min_element(perTrack, perTrack + kTracks);
        const int64_t late = server->lateStarts();
        const int64_t prepared = server->preparedUnits();
        const int64_t position = server->framePosition();
        const size_t blocks = server->mixed.load(std::memory_order_acquire);
        std::vector<double> micros(server->micros.begin(), server->micros.begin() + static_cast<std::ptrdiff_t>(blocks));
        size_t worstBlock = 0;
        for (size_t i = 0; i < micros.size(); ++i)
            if (micros[i] > micros[worstBlock]) worstBlock = i;
        const double worstCpu = blocks > 0 ? server->cpuMicros[worstBlock] : 0.0;
        std::vector<double> cpu(server->cpuMicros.begin(), server->cpuMicros.begin() + static_cast<std::ptrdiff_t>(blocks));
        std::sort(cpu.begin(), cpu.end());
        const double cpuWorst = cpu.empty() ? 0.0 : cpu.back();
        app->stop(1);
        app.reset();
        setMixerServerFactory(nullptr);

        const double budget = 1e6 * blockFormat.frames / (blockFormat.sampleRate > 0 ? blockFormat.sampleRate : 1);
        const BlockTimes t = summariseBlockTimes(state, std::move(micros));
        state.counters["p99_pct"] = 100.0 * t.p99 / budget;
        state.counters["worst_pct"] = 100.0 * t.worst / budget;
        state.counters["allocs"] = static_cast<double>(allocations);
        state.counters["lock_waits"] = static_cast<double>(waits);
        std::printf(
            "12 tracks (4 loops, 4 MIDI files, 4 compositions), %zu blocks of %d frames at %d Hz (%.1f bars), %d cell "
            "starts (each track at least %d), %lld late, %lld units made ready: mean %.1f us (%.1f %%), p99 %.1f us (%.1f %%), worst %.1f us "
            "(%.1f %%, block %zu, %.1f us of it on the CPU; the most CPU time of a block %.1f us, %.1f %%) of the %.0f us "
            "budget; note-ons of the MIDI tracks %ld, of the compositions %ld; on "
            "the audio thread %ld allocations, %ld frees, %s lock waits\n",
            blocks, blockFormat.frames, blockFormat.sampleRate, static_cast<double>(position) / barFrames, starts,
            fewest, static_cast<long long>(late), static_cast<long long>(prepared), t.mean, 100.0 * t.mean / budget, t.p99,
            100.0 * t.p99 / budget, t.worst, 100.0 * t.worst / budget, worstBlock, worstCpu, cpuWorst,
            100.0 * cpuWorst / budget, budget, noteOns[1], noteOns[2],
            allocations, frees, waits < 0 ? "uncounted (a sanitizer build)" : std::to_string(waits).c_str());
    }
    std::filesystem::remove_all(folder);
}

BENCHMARK(BM_Mix12TracksOnTheNullDevice)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
