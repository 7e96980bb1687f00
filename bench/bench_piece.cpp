// Loading and saving a 64-voice piece in the compact JSON form and in the XML form.
#include <benchmark/benchmark.h>

#include <string>

#include "base/QvContext.h"
#include "base/QvStream.h"
#include "piece/OmbrileFile.h"
#include "piece/PieceJson.h"
#include "piece/PieceXml.h"
#include "tests/StreamBytes.h"

namespace {

QvContext& context() {
    static QvContext* c = new QvContext("Ravelox");
    return *c;
}

// 64 voices with edited values and references, over four harmony rules.
Ombrile_File* makePiece() {
    auto* document = new Ombrile_File(&context(), nullptr, 0);
    Ombrile_File_Object* harmonies = document->objectByType(kPieceTypeHarmonyRule);
    for (int i = 1; i < 4; ++i) harmonies->addInstance(("Harmony " + std::to_string(i)).c_str(), false, true, nullptr);
    Ombrile_File_Object* voices = document->objectByType(kPieceTypeVoice);
    for (int i = 1; i < 64; ++i) {
        Ombrile_File_ObjectInstance* voice =
            voices->addInstance(("Voice " + std::to_string(i)).c_str(), false, true, nullptr);
        voice->parameterInstanceById(43)->setValue(std::to_string(30 + i).c_str());
        voice->parameterInstanceById(62)->setValue(("Harmony " + std::to_string(1 + i % 3)).c_str());
        voice->parameterInstanceById(65)->setValue("0-49%=10 50-100%=127");
        voice->parameterInstanceById(69)->setValue(i % 2 ? "Ambient" : "Rhythmic");
    }
    return document;
}

std::string jsonOf(Ombrile_File* document) {
    int length = 0;
    char* text = makePieceJsonText(document, &length);
    std::string s(text, static_cast<size_t>(length));
    qvFree(text);
    return s;
}

std::string xmlOf(Ombrile_File* document) {
    QvStream_ReadWrite_Memory* stream = createMemoryStream(0);
    writePieceXml(document, stream, false);
    std::string s = streamBytes(stream);
    stream->close();
    return s;
}

void BM_SaveJson(benchmark::State& state) {
    Ombrile_File* document = makePiece();
    size_t bytes = 0;
    for (auto _ : state) {
        std::string text = jsonOf(document);
        bytes += text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    delete document;
}

void BM_LoadJson(benchmark::State& state) {
    Ombrile_File* source = makePiece();
    std::string text = jsonOf(source);
    delete source;
    for (auto _ : state) {
        Ombrile_File document(&context(), text.data(), static_cast<int>(text.size()));
        benchmark::DoNotOptimize(document.isOk());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_SaveXml(benchmark::State& state) {
    Ombrile_File* document = makePiece();
    size_t bytes = 0;
    for (auto _ : state) {
        std::string text = xmlOf(document);
        bytes += text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    delete document;
}

void BM_LoadXml(benchmark::State& state) {
    Ombrile_File* source = makePiece();
    std::string text = xmlOf(source);
    delete source;
    for (auto _ : state) {
        Ombrile_File document(&context(), text.data(), static_cast<int>(text.size()));
        benchmark::DoNotOptimize(document.isOk());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

}  // namespace

BENCHMARK(BM_SaveJson)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadJson)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveXml)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadXml)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
