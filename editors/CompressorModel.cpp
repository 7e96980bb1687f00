#include "editors/CompressorModel.h"

#include "base/QvParamString.h"
#include "dsp/FixedMath.h"

namespace {

using Knob = FxKnob<CompressorModel>;
using M = CompressorModel;

template <int32_t M::*Time>
constexpr Knob timeKnob(const char* slider, const char* label) {
    return {slider, label, 1999, [](const M& m) { return fxvalues::clampedInt(mulFixed24(m.*Time, 1000) - 1.0); },
            [](M& m, int p) { m.*Time = (p + 1) * M::kMilli; },
            [](const M& m) { return fxvalues::unitText(m.*Time, "%0.3f sec"); }};
}

template <int32_t M::*Threshold>
constexpr Knob thresholdKnob(const char* slider, const char* label) {
    return {slider, label, 600, [](const M& m) { return fxvalues::clampedInt(mulFixed24(m.*Threshold, 10) + 600.0); },
            [](M& m, int p) { m.*Threshold = (p - 600) * M::kTenth; },
            [](const M& m) { return fxvalues::unitText(m.*Threshold, "%0.1f dB"); }};
}

template <int32_t M::*Gain>
constexpr Knob gainKnob(const char* slider, const char* label) {
    return {slider, label, 800, [](const M& m) { return fxvalues::clampedInt(mulFixed24(m.*Gain, 10) + 400.0); },
            [](M& m, int p) { m.*Gain = p * M::kTenth - M::kFortyDb; },
            [](const M& m) { return fxvalues::unitText(m.*Gain, "%0.1f dB"); }};
}

const Knob kKnobs[] = {
    timeKnob<&M::attack>("attacktimeslider", "attacktimelabel"),
    timeKnob<&M::release>("releasetimeslider", "releasetimelabel"),
    {"compratioslider", "compratiolabel", 98,
     [](const M& m) { return fxvalues::clampedInt(mulFixed24(m.ratio, 10) - 2.0); },
     [](M& m, int p) { m.ratio = p * M::kTenth + 2 * M::kTenth; },
     [](const M& m) { return fxvalues::unitText(m.ratio, "%0.1f"); }},
    thresholdKnob<&M::threshold>("compthresholdslider", "compthresholdlabel"),
    thresholdKnob<&M::limiter>("limitthresholdslider", "limitthresholdlabel"),
    gainKnob<&M::gainIn>("inputgainslider", "inputgainlabel"),
    gainKnob<&M::gainOut>("outputgainslider", "outputgainlabel"),
};

}  // namespace

std::span<const FxKnob<CompressorModel>> CompressorModel::knobs() {
    return kKnobs;
}

void CompressorModel::applyParam(int id, int32_t v) {
    switch (id) {
    case 1024: mode = v; break;
    case 1025: attack = v; break;
    case 1026: release = v; break;
    case 1027: ratio = v; break;
    case 1028: threshold = v; break;
    case 1029: limiter = v; break;
    case 1030: gainIn = v; break;
    case 1031: gainOut = v; break;
    default: break;
    }
}

void CompressorModel::write(QvString* nonDefault, QvString* full) const {
    const CompressorModel d;
    appendParamInt(nonDefault, full, 1024, mode, d.mode);
    const struct {
        int id;
        int32_t value, defaultValue;
    } values[] = {{1025, attack, d.attack},       {1026, release, d.release}, {1027, ratio, d.ratio},
                  {1028, threshold, d.threshold}, {1029, limiter, d.limiter}, {1030, gainIn, d.gainIn},
                  {1031, gainOut, d.gainOut}};
    for (const auto& v : values) fxvalues::appendFixedPair(nonDefault, full, v.id, v.value, v.defaultValue);
    fxvalues::endNonDefault(nonDefault);
}
