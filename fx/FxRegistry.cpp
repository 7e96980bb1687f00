#include "fx/FxRegistry.h"

#include <atomic>
#include <cstddef>
#include <cstring>
#include <new>

#include "base/QvString.h"
#include "fx/FxAmplifier.h"
#include "fx/FxChorus.h"
#include "fx/FxCompressor.h"
#include "fx/FxControlEnvelope.h"
#include "fx/FxControlLfo.h"
#include "fx/FxControlRandom.h"
#include "fx/FxDelay.h"
#include "fx/FxDistortion.h"
#include "fx/FxDrumSynth.h"
#include "fx/FxEqualiser.h"
#include "fx/FxFastReverb.h"
#include "fx/FxFilter.h"
#include "fx/FxJunction.h"
#include "fx/FxNetwork.h"
#include "fx/FxNetworkSet.h"
#include "fx/FxObserver.h"
#include "fx/FxOscillator.h"
#include "fx/FxOverdrive.h"
#include "fx/FxParticle.h"
#include "fx/FxReverb.h"
#include "fx/FxToneGenerator.h"
#include "sound/QssContext.h"

namespace {

std::atomic<FxCompositionConstructor> gCompositionConstructor{nullptr};

using Construct = QssFxP* (*)();

template <typename T> QssFxP* make() {
    return new (std::nothrow) T();
}

struct Row {
    FxUnitClass unitClass;
    const char* names[3];
    Construct construct;  // null while the class is not part of the build
};

// The order is the order of the lookup; every name is distinct.
constexpr Row kRows[] = {
    {FxUnitClass::Network, {"qss/fx/m/class", "quorvane/wembric/m/class", nullptr}, make<QssFxM>},
    {FxUnitClass::Junction, {"j", "qss/fx/m/j/class", "quorvane/wembric/m/j/class"}, make<QssFxMJ>},
    {FxUnitClass::ControllerJunction, {"j/c", "qss/fx/m/j/c/class", "quorvane/wembric/m/j/c/class"}, make<QssFxMJC>},
    {FxUnitClass::NetworkSet, {"qss/fx/m/s/class", "quorvane/wembric/m/s/class", nullptr}, make<QssFxMS>},
    {FxUnitClass::Chorus, {"com/nerova_group/chorus", "chorus", nullptr}, make<QssFxPChorus>},
    {FxUnitClass::Filter, {"com/nerova_group/filter", "filter", nullptr}, make<QssFxPFilter>},
    {FxUnitClass::Reverb, {"com/nerova_group/reverb", "reverb", nullptr}, make<QssFxPReverb>},
    {FxUnitClass::FastReverb, {"com/nerova_group/fastreverb", "fastreverb", nullptr}, make<QssFxPFastReverb>},
    {FxUnitClass::ControlAmplifier, {"c/amplifier", nullptr, nullptr}, make<QssFxPCAmplifier>},
    {FxUnitClass::ControlEnvelope,
     {"c/envelope", "qss/fx/p/c/envelope/class", "quorvane/wembric/p/c/envelope/class"},
     make<QssFxPCEnvelope>},
    {FxUnitClass::ControlLfo, {"c/lfo", nullptr, nullptr}, make<QssFxPCLfo>},
    {FxUnitClass::ControlRandom, {"c/random", nullptr, nullptr}, make<QssFxPCRandom>},
    {FxUnitClass::Amplifier, {"amplifier", nullptr, nullptr}, make<QssFxPAmplifier>},
    {FxUnitClass::Compressor, {"compressor", nullptr, nullptr}, make<QssFxPCompressor>},
    {FxUnitClass::Delay, {"delay", nullptr, nullptr}, make<QssFxPDelay>},
    {FxUnitClass::Distortion, {"distortion", nullptr, nullptr}, make<QssFxPDistortion>},
    {FxUnitClass::Equaliser, {"equaliser", nullptr, nullptr}, make<QssFxPEqualiser>},
    {FxUnitClass::Equaliser, {"mom", nullptr, nullptr}, make<QssFxPEqualiser>},
    {FxUnitClass::Observer, {"qss/fx/p/observer/class", "quorvane/wembric/p/observer/class", nullptr},
     make<QssFxPObserver>},
    {FxUnitClass::Overdrive, {"overdrive", nullptr, nullptr}, make<QssFxPOverdrive>},
    {FxUnitClass::ToneGenerator, {"tg", "qss/fx/p/tg/class", "quorvane/wembric/p/tg/class"}, make<QssFxPTg>},
    {FxUnitClass::DrumSynth, {"tg/dsynth", nullptr, nullptr}, make<QssFxPTgDsynth>},
    {FxUnitClass::Oscillator, {"tg/osc", nullptr, nullptr}, make<QssFxPTgOsc>},
    {FxUnitClass::Particle, {"tg/particle", nullptr, nullptr}, make<QssFxPTgParticle>},
    // Constructed by the hook below with the process-wide context of the record's sound-system
    // context; a record without one fails.
    {FxUnitClass::Composition, {"qss/fx/p/ombrile/class", nullptr, nullptr}, nullptr},
};

const Row* findRow(const char* classPath) {
    if (!classPath || !*classPath) return nullptr;
    for (const Row& row : kRows)
        for (const char* name : row.names)
            if (name && qvStricmp(classPath, name) == 0) return &row;
    return nullptr;
}

}  // namespace

FxUnitClass findFxUnitClass(const char* classPath) {
    const Row* row = findRow(classPath);
    return row ? row->unitClass : FxUnitClass::None;
}

void setFxCompositionConstructor(FxCompositionConstructor construct) {
    gCompositionConstructor.store(construct);
}

bool isFxUnitClassBuilt(FxUnitClass unitClass) {
    if (unitClass == FxUnitClass::Composition) return gCompositionConstructor.load() != nullptr;
    for (const Row& row : kRows)
        if (row.unitClass == unitClass) return row.construct != nullptr;
    return false;
}

intptr_t createFxUnit(const char* classPath, const QssFxPOpenRecord* record) {
    const Row* row = findRow(classPath);
    if (!row) return QV_ERROR;
    const FxCompositionConstructor composition =
        row->unitClass == FxUnitClass::Composition ? gCompositionConstructor.load() : nullptr;
    if (!row->construct && !composition) return QV_ERROR;
    // Only the size the caller gave counts: a short record has no probe flag. A probe only asks
    // whether the class exists, so nothing is made for it.
    bool probe = record && record->size >= static_cast<int32_t>(offsetof(QssFxPOpenRecord, probe) + sizeof(int32_t)) &&
                 record->probe == 1;
    if (probe) return 0;
    QssFxP* unit = nullptr;
    if (composition) {
        // Only the bytes the caller's size covers hold its sound-system context.
        QssFxPOpenRecord copy;
        std::memset(static_cast<void*>(&copy), 0, sizeof(copy));
        if (record) {
            size_t n = record->size > 0 ? static_cast<size_t>(record->size) : 0;
            std::memcpy(&copy, record, n < sizeof(copy) ? n : sizeof(copy));
        }
        auto* sound = static_cast<QssContext*>(copy.userData);
        QvContext* context = sound ? sound->getQvContext() : nullptr;
        if (!context) return QV_ERROR;
        unit = composition(context);
    } else {
        unit = row->construct();
    }
    if (!unit) return QV_ERROR;
    if (!unit->init(record)) {
        delete unit;
        return QV_ERROR;
    }
    return reinterpret_cast<intptr_t>(unit);
}
