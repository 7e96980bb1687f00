#include "editors/LfoModel.h"

#include "base/QvParamString.h"

namespace {

using M = LfoModel;
using Knob = FxKnob<M>;
constexpr int32_t kHundredth = 167772;  // 0.01, truncated

template <int32_t M::*Value>
constexpr Knob hundredthKnob(const char* slider, const char* label) {
    return {slider, label, 0, [](const M& m) { return fxvalues::levelPosition(m.*Value); },
            [](M& m, int p) { m.*Value = p * kHundredth; },
            [](const M& m) { return fxvalues::unitText(m.*Value, "%0.3f"); }};
}

template <int32_t M::*Value>
constexpr Knob percentKnob(const char* slider, const char* label) {
    return {slider, label, 0, [](const M& m) { return m.*Value / M::kUnity; },
            [](M& m, int p) { m.*Value = p * M::kUnity; },
            [](const M& m) { return fxvalues::unitText(m.*Value, "%0.1f %%"); }};
}

// -1.0 to 1.0 over the hundred positions.
template <int32_t M::*Value>
constexpr Knob rangeKnob(const char* slider, const char* label) {
    return {slider, label, 0,
            [](const M& m) { return static_cast<int>((int64_t{m.*Value} * 50 + int64_t{50} * M::kUnity) / M::kUnity); },
            [](M& m, int p) { m.*Value = fxvalues::levelFromPosition(p, 50) - M::kUnity; },
            [](const M& m) { return fxvalues::unitText(m.*Value, "%0.3f"); }};
}

const Knob kKnobs[] = {
    {"frequencyslider", "frequencylabel", M::kFrequencySteps,
     [](const M& m) { return M::frequencyPosition(m.frequency); },
     [](M& m, int p) { m.frequency = M::frequencyFromPosition(p); },
     [](const M& m) {
         QvString s;
         s.format("%0.3f Hz", static_cast<double>(m.frequency) * 0.001);
         return s;
     }},
    hundredthKnob<&M::amplitude>("amplitudeslider", "amplitudelabel"),
    hundredthKnob<&M::phase>("phaseslider", "phaselabel"),
    percentKnob<&M::upDown>("updownratioslider", "updownratiolabel"),
    percentKnob<&M::square>("squareratioslider", "squareratiolabel"),
    percentKnob<&M::slant>("slantratioslider", "slantratiolabel"),
    rangeKnob<&M::minimum>("minslider", "minlabel"),
    rangeKnob<&M::maximum>("maxslider", "maxlabel"),
};

}  // namespace

const char* const LfoModel::kTypeRows[kTypes] = {
    "0-Sine", "1-Saw Left", "2-Saw Right", "3-Triangle", "4-Square", "5-STS (Saw, Triangle, Square)", "6-Random",
};

std::span<const FxKnob<LfoModel>> LfoModel::knobs() {
    return kKnobs;
}

int LfoModel::frequencyFromPosition(int p) {
    const float x = static_cast<float>(p);
    float hz;
    if (p < 1000) hz = x / 1000.0f;
    else if (p < 1450) hz = 1.0f + (x - 1000.0f) * 9.0f / 450.0f;
    else if (p < 1810) hz = 10.0f + (x - 1450.0f) * 90.0f / 360.0f;
    else if (p < 1990) hz = 100.0f + (x - 1810.0f) * 900.0f / 180.0f;
    else hz = 1000.0f + (x - 1990.0f) * 4000.0f / 160.0f;
    return fxvalues::clampedInt(hz * 1000.0f);
}

int LfoModel::frequencyPosition(int millihertz) {
    const float f = static_cast<float>(millihertz) * 0.001f;
    float p;
    if (f < 1.0f) p = f * 1000.0f;
    else if (f < 10.0f) p = 1000.0f + (f - 1.0f) / 9.0f * 450.0f;
    else if (f < 100.0f) p = 1450.0f + (f - 10.0f) / 90.0f * 360.0f;
    else if (f < 1000.0f) p = 1810.0f + (f - 100.0f) / 900.0f * 180.0f;
    else p = 1990.0f + (f - 1000.0f) / 4000.0f * 160.0f;
    return fxvalues::clampedInt(p);
}

void LfoModel::applyParam(int id, int32_t v) {
    switch (id) {
    case 1280: type = v; break;
    case 1346: sync = v; break;
    case 1028: frequency = v; break;
    case 1281: amplitude = v; break;
    case 1282: phase = v; break;
    case 1283: upDown = v; break;
    case 1284: square = v; break;
    case 1285: slant = v; break;
    case 1288: minimum = v; break;
    case 1289: maximum = v; break;
    case 1031: useMidiNote = v; break;
    case 1347: randomLevels = v; break;
    default: break;
    }
}

void LfoModel::write(QvString* nonDefault, QvString* full) const {
    const LfoModel d;
    appendParamInt(nonDefault, full, 1280, type, d.type);
    appendParamInt(nonDefault, full, 1031, useMidiNote, d.useMidiNote);
    appendParamInt(nonDefault, full, 1028, frequency, d.frequency);
    const struct {
        int id;
        int32_t value, defaultValue;
    } fixed[] = {{1281, amplitude, d.amplitude}, {1282, phase, d.phase},     {1283, upDown, d.upDown},
                 {1284, square, d.square},       {1285, slant, d.slant},     {1288, minimum, d.minimum},
                 {1289, maximum, d.maximum}};
    for (const auto& f : fixed) fxvalues::appendFixedPair(nonDefault, full, f.id, f.value, f.defaultValue);
    appendParamInt(nonDefault, full, 1346, sync, d.sync);
    appendParamInt(nonDefault, full, 1347, randomLevels, d.randomLevels);
    fxvalues::endNonDefault(nonDefault);
}
