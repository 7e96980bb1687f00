// Writing and reading a full mix document: 8 tracks of 6 cells, every cell with settings, one cell carrying a
// 100 KB piece document. The content files do not exist, so no content is decoded: the figure is the texts'.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/QvContext.h"
#include "base/QvStream.h"
#include "mixer/IRaveloxMixerServer.h"
#include "mixer/QssAppRavelox.h"
#include "mixer/RaveloxMixJson.h"
#include "sound/QssContext.h"

namespace {

// A server that plays nothing, so that the reads run their server step.
struct QuietServer : IRaveloxMixerServer {
    bool initServer(QssAppRavelox*) override { return true; }
    int command(int, intptr_t) override { return 0; }
    void queueCell(int, int) override {}
};
inline IRaveloxMixerServer* makeQuietServer() { return new QuietServer; }

struct World {
    World() {
        char tmpl[] = "/tmp/ravelox_bench_mix_XXXXXX";
        folder = mkdtemp(tmpl) ? tmpl : "/tmp/ravelox_bench_mix";
        setenv("RAVELOX_DOCUMENTS", folder.c_str(), 1);
        setenv("RAVELOX_AUDIO", "null", 0);
        const std::filesystem::path pak = std::filesystem::path(folder) / "quorvane/ravelox/paks/QV_Bench";
        std::filesystem::create_directories(pak);
        std::ofstream(pak / "pak.xml") << "<pak displayname=\"Bench\"> </pak>";
        setMixerServerFactory(&makeQuietServer);
        context = new QvContext("Ravelox");
        sound = new QssContext;
        sound->init(context);
        app = new QssAppRavelox(context, 640, 920);
        app->start(sound);
        app->selectPak("QV_Bench", 0);
        app->useGridLayout(8, 6);
        AudioGrid* grid = app->getGrid();
        for (int t = 0; t < 8; ++t) {
            app->trackVolume[static_cast<size_t>(t)] = 40 + t;
            app->trackPan[static_cast<size_t>(t)] = 20 + t;
            for (int c = 0; c < 6; ++c) {
                CellVariableData& d = app->cellAt(grid->firstTrackColumn + c, grid->firstTrackRow + t)->data;
                d.contentPath = ("quorvane/ravelox/paks/QV_Bench/cell_" + std::to_string(t * 6 + c) + ".wembric").c_str();
                d.repeatCount = 3;
                d.generativeLength = 8;
                d.rule.scaleRulePreset = 1;
                d.rule.scaleRuleValues = "1.0000 0.0000 0.4961 0.0000 1.0000 0.4961 0.0000 1.0000 0.0000 0.4961 0.0000 0.4961";
                d.rule.pitchOffset = -2;
            }
        }
        std::string piece = "<ombrile>";
        while (piece.size() < 100 * 1024) piece += "<note p=\"60\" v=\"100\" d=\"480\"/>\n\t";
        piece += "</ombrile>";
        CellVariableData& d = app->cellAt(grid->firstTrackColumn, grid->firstTrackRow)->data;
        d.pieceDocument.enabled = 1;
        d.pieceDocument.text = piece.c_str();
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
};

void BM_WriteAndReadFullMix(benchmark::State& state) {
    World world;
    size_t bytes = 0;
    for (auto _ : state) {
        QvStream_ReadWrite_Memory* out = createMemoryStream(0);
        writeMixJson(*world.app, "bench.ravelox", out);
        int size = 0;
        unsigned char* text = out->contents(&size);
        out->close();
        RaveloxMissingPaks missing;
        Ravelox_JsonParser parser(*world.app, "bench.ravelox", reinterpret_cast<char*>(text), size, &missing, false,
                                  false);
        benchmark::DoNotOptimize(parser.ok());
        bytes = static_cast<size_t>(size);
        qvFree(text);
    }
    state.counters["document_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_WriteAndReadFullMix)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
