#include "editors/OverdriveModel.h"

#include "base/QvParamString.h"

namespace {

template <class Model, int32_t Model::*Level>
constexpr FxKnob<Model> levelKnob(const char* slider, const char* label) {
    return {slider, label, 0, [](const Model& m) { return fxvalues::levelPosition(m.*Level); },
            [](Model& m, int p) { m.*Level = fxvalues::levelFromPosition(p); },
            [](const Model& m) { return fxvalues::unitText(m.*Level, "%0.3f"); }};
}

const FxKnob<OverdriveModel> kOverdriveKnobs[] = {
    levelKnob<OverdriveModel, &OverdriveModel::wet>("wetslider", "wetlabel"),
    levelKnob<OverdriveModel, &OverdriveModel::dry>("dryslider", "drylabel"),
    {"gainslider", "gainlabel", 0, [](const OverdriveModel& m) { return m.gain / OverdriveModel::kUnity; },
     [](OverdriveModel& m, int p) { m.gain = p * OverdriveModel::kUnity; },
     [](const OverdriveModel& m) { return fxvalues::intText(m.gain / OverdriveModel::kUnity); }},
};

const FxKnob<FastReverbModel> kFastReverbKnobs[] = {
    // The knob reaches 85 ms, while a longer time read stands it at its end.
    {"reverbtimeslider", "reverbtimelabel", 0, [](const FastReverbModel& m) { return m.time; },
     [](FastReverbModel& m, int p) { m.time = p * 85 / 100; },
     [](const FastReverbModel& m) { return fxvalues::intText(m.time); }},
    levelKnob<FastReverbModel, &FastReverbModel::depth>("reverbdepthslider", "reverbdepthlabel"),
    levelKnob<FastReverbModel, &FastReverbModel::wet>("wetslider", "wetlabel"),
    levelKnob<FastReverbModel, &FastReverbModel::dry>("dryslider", "drylabel"),
};

}  // namespace

std::span<const FxKnob<OverdriveModel>> OverdriveModel::knobs() {
    return kOverdriveKnobs;
}

void OverdriveModel::applyParam(int id, int32_t v) {
    switch (id) {
    case 0: dry = v; break;
    case 1: wet = v; break;
    case 1024: gain = v < 0 ? 0 : v > kMaxGain ? kMaxGain : v; break;
    default: break;
    }
}

void OverdriveModel::write(QvString* nonDefault, QvString* full) const {
    const OverdriveModel d;
    fxvalues::appendFixedPair(nonDefault, full, 1024, gain, d.gain);
    fxvalues::appendFixedPair(nonDefault, full, 0, dry, d.dry);
    fxvalues::appendFixedPair(nonDefault, full, 1, wet, d.wet);
    fxvalues::endNonDefault(nonDefault);
}

std::span<const FxKnob<FastReverbModel>> FastReverbModel::knobs() {
    return kFastReverbKnobs;
}

void FastReverbModel::applyParam(int id, int32_t v) {
    switch (id) {
    case 0: dry = v; break;
    case 1: wet = v; break;
    case 1026: time = v; break;
    case 1027: depth = v; break;
    default: break;
    }
}

void FastReverbModel::write(QvString* nonDefault, QvString* full) const {
    const FastReverbModel d;
    appendParamInt(nonDefault, full, 1026, time, d.time);
    fxvalues::appendPrintedPair(nonDefault, full, 1027, depth, d.depth);
    fxvalues::appendPrintedPair(nonDefault, full, 0, dry, d.dry);
    fxvalues::appendPrintedPair(nonDefault, full, 1, wet, d.wet);
    fxvalues::endNonDefault(nonDefault);
}
