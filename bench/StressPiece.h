// The composition engine's heaviest piece, shared by the benchmarks that measure it: voices that harmonise,
// each playing chords of 8 on 15-tick rhythms under a harmony rule that never silences a class, so that every
// note of every chord sounds. Also the thread's own processor time, which is what a block itself cost on a
// machine other work shares.
#pragma once

#include <algorithm>
#include <ctime>
#include <memory>
#include <utility>
#include <vector>

#include "base/QvContext.h"
#include "base/QvRandom.h"
#include "composer/FxPOmbrile.h"
#include "composer/SharedClock.h"
#include "composer/VoiceHarmony.h"
#include "midi/QssMomR.h"
#include "piece/OmbrileFile.h"

inline double threadMicros() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

inline void makeStress(Ombrile_File* doc, int voiceCount) {
    Ombrile_File_Object* voices = doc->objectByType(kPieceTypeVoice);
    while (voices->instanceCount() < voiceCount) doc->addNewInstance(voices, "Voice", nullptr);
    while (voices->instanceCount() > voiceCount) doc->removeInstance(voices->instanceAt(voices->instanceCount()));
    for (int i = 1; i <= voices->instanceCount(); ++i) {
        Ombrile_File_ObjectInstance* v = voices->instanceAt(i);
        v->parameterInstanceByName("Chord Depth")->setValue("8");
        v->parameterInstanceByName("Chord Depth Percent")->setValue("100");
    }
    Ombrile_File_Object* rhythms = doc->objectByType(kPieceTypeRhythmRule);
    for (int i = 1; i <= rhythms->instanceCount(); ++i)
        rhythms->instanceAt(i)->parameterInstanceById(8)->setValue("0 0 0 0 0 0 0 0 1");
    Ombrile_File_Object* harmonies = doc->objectByType(kPieceTypeHarmonyRule);
    for (int i = 1; i <= harmonies->instanceCount(); ++i)
        harmonies->instanceAt(i)->parameterInstanceById(5)->setValue("1 1 1 1 1 1 1 1 1 1 1 1 1");
}

// Compositions of the stress piece, up to voicesPerUnit voices each (44100 Hz, 120 bpm, 4:4). With a shared
// clock they harmonise with each other too.
struct StressEngine {
    static constexpr int kRate = 44100;

    StressEngine(int frames, int totalVoices, int voicesPerUnit, bool sharedClock) : frames(frames) {
        if (sharedClock) clock = std::make_unique<SharedClock>(&context);
        obSetGlobalHarmony(true);
        qvEngineRandom().setSeed(77);
        QssBlockFormat format{24, kRate, 2, frames, frames * 2, frames * 8};
        buffer.assign(static_cast<size_t>(frames) * 2, 0);
        for (int left = totalVoices; left > 0; left -= voicesPerUnit) {
            auto* unit = new FxPOmbrile(&context);
            QssFxPOpenRecord open;
            unit->init(&open);
            unit->open(nullptr, 0);
            for (auto [id, text] :
                 {std::pair{10, "120"}, {11, "0"}, {14, "4:4"}, {15, "100000"}, {16, "0"}, {324, "Seconds"}})
                unit->setPieceParameter(id, text);
            makeStress(unit->getFile(), std::min(left, voicesPerUnit));
            unit->configure(&format);
            units.push_back(unit);
        }
        for (FxPOmbrile* unit : units) unit->setParameter(FxPOmbrile::kParamStart, 1);
    }
    ~StressEngine() {
        for (FxPOmbrile* unit : units) unit->release();
        obSetGlobalHarmony(false);
    }
    StressEngine(const StressEngine&) = delete;
    StressEngine& operator=(const StressEngine&) = delete;

    void block() {
        for (FxPOmbrile* unit : units) {
            OmbrileProcessRecord record;
            unit->process(buffer.data(), &record);
            if (record.outgoing) unit->getRenderer()->freeEvents(record.outgoing);
        }
    }

    QvContext context{"Ravelox"};
    std::unique_ptr<SharedClock> clock;
    int frames;
    std::vector<FxPOmbrile*> units;
    std::vector<int32_t> buffer;
};
