// Opening a saved 48-cell mix from its share-URL file: 36 cells over 12 distinct 2-bar WAV loops at the mix
// tempo (decoded and fitted by the audio cache) and 12 composition cells, through form detection, the zip and
// the JSON reader.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/QvContext.h"
#include "base/QvStream.h"
#include "mixer/IRaveloxMixerServer.h"
#include "mixer/QssAppRavelox.h"
#include "mixer/RaveloxMixFiles.h"
#include "piece/OmbrileFile.h"
#include "piece/PieceXml.h"
#include "sound/QssContext.h"

namespace {

struct QuietServer : IRaveloxMixerServer {
    bool initServer(QssAppRavelox*) override { return true; }
    int command(int, intptr_t) override { return 0; }
    void queueCell(int, int) override {}
};
IRaveloxMixerServer* makeQuietServer() { return new QuietServer; }

void put32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void put16(std::string& s, uint16_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>(v >> 8);
}

// A mono 16-bit WAV of a tone.
std::string wav(int frames, int rate, double hz) {
    std::string s = "RIFF";
    put32(s, static_cast<uint32_t>(36 + frames * 2));
    s += "WAVEfmt ";
    put32(s, 16);
    put16(s, 1);
    put16(s, 1);
    put32(s, static_cast<uint32_t>(rate));
    put32(s, static_cast<uint32_t>(rate * 2));
    put16(s, 2);
    put16(s, 16);
    s += "data";
    put32(s, static_cast<uint32_t>(frames * 2));
    for (int i = 0; i < frames; ++i) put16(s, static_cast<uint16_t>(static_cast<int16_t>(8000 * std::sin(i * hz * 6.283 / rate))));
    return s;
}

struct World {
    World() {
        char tmpl[] = "/tmp/ravelox_bench_open_XXXXXX";
        folder = mkdtemp(tmpl) ? tmpl : "/tmp/ravelox_bench_open";
        setenv("RAVELOX_DOCUMENTS", folder.c_str(), 1);
        setenv("RAVELOX_AUDIO", "null", 0);
        const std::filesystem::path pak = std::filesystem::path(folder) / "quorvane/ravelox/paks/QV_Bench";
        std::filesystem::create_directories(pak);
        std::ofstream(pak / "pak.xml") << "<pak displayname=\"Bench\" tempo=\"120\" root=\"C\"> </pak>";
        for (int i = 0; i < 12; ++i)
            std::ofstream(pak / ("loop_" + std::to_string(i) + ".wav"), std::ios::binary) << wav(88200, 22050, 220 + 20 * i);
        setMixerServerFactory(&makeQuietServer);
        context = new QvContext("Ravelox");
        sound = new QssContext;
        sound->init(context);
        {
            Ombrile_File piece(context, nullptr, 0);
            QvStream_ReadWrite_Memory* out = createMemoryStream(0);
            writePieceXml(&piece, out, false);
            int size = 0;
            unsigned char* bytes = out->contents(&size);
            std::ofstream(pak / "piece.ombrile", std::ios::binary).write(reinterpret_cast<char*>(bytes), size);
            qvFree(bytes);
            out->close();
        }
        app = new QssAppRavelox(context, 640, 920);
        app->start(sound);
        app->scanPaks();
        app->selectPak("QV_Bench", 1);
        app->useGridLayout(12, 4);
        mixes = &app->mixes();
        mixes->generator().setSeed(1);
        AudioGrid* grid = app->getGrid();
        for (int t = 0; t < 12; ++t) {
            for (int c = 0; c < 4; ++c) {
                const int n = t * 4 + c;
                CellVariableData& d = app->cellAt(grid->firstTrackColumn + c, grid->firstTrackRow + t)->data;
                d.contentPath = n < 36 ? ("quorvane/ravelox/paks/QV_Bench/loop_" + std::to_string(n % 12) + ".wav").c_str()
                                       : "quorvane/ravelox/paks/QV_Bench/piece.ombrile";
                d.repeatCount = 2;
            }
        }
        mixes->saveMix("quorvane/ravelox/paks/QV_Bench/Bench.ravelox", nullptr, false);
    }
    ~World() {
        delete app;
        sound->release();
        delete context;
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::string folder;
    QvContext* context = nullptr;
    QssContext* sound = nullptr;
    QssAppRavelox* app = nullptr;
    RaveloxMixes* mixes = nullptr;
};

void BM_OpenMix48Cells(benchmark::State& state) {
    World world;
    int result = 0;
    for (auto _ : state) {
        result = world.mixes->openMix("quorvane/ravelox/paks/User_Content/Bench.ravelox");
        benchmark::DoNotOptimize(result);
    }
    int loaded = 0;
    AudioGrid* grid = world.app->getGrid();
    for (int t = 0; t < 12; ++t)
        for (int c = 0; c < 4; ++c)
            loaded += world.app->cellAt(grid->firstTrackColumn + c, grid->firstTrackRow + t)->data.cacheEntry != nullptr;
    state.counters["result"] = result;
    state.counters["cells_loaded"] = loaded;
}
BENCHMARK(BM_OpenMix48Cells)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
