#include "editors/ParticleModel.h"

#include "base/QvParamString.h"

namespace {

using M = ParticleModel;
using Knob = FxKnob<M>;
constexpr float kScale = 16777216.0f;

// Positions of PerUnit to the unit (1000 or 10000), from Offset on: p × (1 / PerUnit) × 2^24 and back, in
// single precision.
template <int32_t M::*Value, int Steps, int Offset, int PerUnit>
constexpr Knob scaledKnob(const char* slider, const char* label, QvString (*text)(const M&)) {
    return {slider, label, Steps,
            [](const M& m) {
                return fxvalues::clampedInt(static_cast<float>(m.*Value) / kScale * static_cast<float>(PerUnit) +
                                            static_cast<float>(Offset));
            },
            [](M& m, int p) {
                const float step = 1.0f / static_cast<float>(PerUnit);
                m.*Value = fxvalues::clampedInt(static_cast<float>(p - Offset) * step * kScale);
            },
            text};
}

template <int32_t M::*Value>
QvString decimalText(const M& m) {
    return fxvalues::unitText(m.*Value, "%0.3f");
}
// Seconds and the amplitude are labelled in "milliseconds" by the knob's own factor.
template <int32_t M::*Value, int Factor>
QvString millisecondText(const M& m) {
    return fxvalues::intText(fxvalues::clampedInt(static_cast<float>(m.*Value) / kScale * static_cast<float>(Factor)),
                             " ms");
}

template <int M::*Value, int Steps, int Offset>
constexpr Knob wholeKnob(const char* slider, const char* label) {
    return {slider, label, Steps, [](const M& m) { return fxvalues::clampedInt(static_cast<double>(m.*Value) - Offset); },
            [](M& m, int p) { m.*Value = p + Offset; }, [](const M& m) { return fxvalues::intText(m.*Value); }};
}

const Knob kKnobs[] = {
    {"frequencyslider", "frequencylabel", 10000, [](const M& m) { return m.frequency; },
     [](M& m, int p) { m.frequency = p; }, [](const M& m) { return fxvalues::intText(m.frequency, " Hz"); }},
    scaledKnob<&M::harmonics, 1000, 0, 1000>("harmonicsslider", "harmonicslabel", &decimalText<&M::harmonics>),
    scaledKnob<&M::velocity, 2000, 1000, 1000>("frequencyvelocityslider", "frequencyvelocitylabel",
                                         &decimalText<&M::velocity>),
    scaledKnob<&M::amplitude, 1000, 0, 1000>("amplitudeslider", "amplitudelabel", &millisecondText<&M::amplitude, 1000>),
    scaledKnob<&M::attack, 10000, 0, 10000>("attackslider", "attacklabel", &millisecondText<&M::attack, 10000>),
    scaledKnob<&M::sustain, 10000, 0, 10000>("sustainslider", "sustainlabel", &millisecondText<&M::sustain, 10000>),
    scaledKnob<&M::decay, 10000, 0, 10000>("decayslider", "decaylabel", &millisecondText<&M::decay, 10000>),
    scaledKnob<&M::pause, 10000, 0, 10000>("pauseslider", "pauselabel", &millisecondText<&M::pause, 10000>),
    wholeKnob<&M::elements, 19, 1>("numelementsslider", "numelementslabel"),
    wholeKnob<&M::octave, 10, -5>("octaveoffsetslider", "octaveoffsetlabel"),
    wholeKnob<&M::semitone, 12, -6>("semioffsetslider", "semioffsetlabel"),
    scaledKnob<&M::micro, 2000, 1000, 1000>("microoffsetslider", "microoffsetlabel", &decimalText<&M::micro>),
};

}  // namespace

std::span<const FxKnob<ParticleModel>> ParticleModel::knobs() {
    return kKnobs;
}

void ParticleModel::applyParam(int id, int32_t v) {
    switch (id) {
    case 1280: frequency = v; break;
    case 1281: harmonics = v; break;
    case 1282: velocity = v; break;
    case 1283: amplitude = v; break;
    case 1284: attack = v; break;
    case 1285: sustain = v; break;
    case 1286: decay = v; break;
    case 1287: pause = v; break;
    case 1288: octave = v; break;
    case 1289: semitone = v; break;
    case 1290: micro = v; break;
    case 1291: elements = v; break;
    case 1292: useNotes = v; break;
    default: break;
    }
}

void ParticleModel::write(QvString* nonDefault, QvString* full) const {
    const ParticleModel d;
    appendParamInt(nonDefault, full, 1280, frequency, d.frequency);
    const struct {
        int id;
        int32_t value, defaultValue;
    } fixed[] = {{1281, harmonics, d.harmonics}, {1282, velocity, d.velocity}, {1283, amplitude, d.amplitude},
                 {1284, attack, d.attack},       {1285, sustain, d.sustain},   {1286, decay, d.decay},
                 {1287, pause, d.pause}};
    for (const auto& f : fixed) fxvalues::appendPrintedPair(nonDefault, full, f.id, f.value, f.defaultValue);
    appendParamInt(nonDefault, full, 1291, elements, d.elements);
    appendParamInt(nonDefault, full, 1292, useNotes, d.useNotes);
    appendParamInt(nonDefault, full, 1288, octave, d.octave);
    appendParamInt(nonDefault, full, 1289, semitone, d.semitone);
    fxvalues::appendPrintedPair(nonDefault, full, 1290, micro, d.micro);
    fxvalues::endNonDefault(nonDefault);
}
