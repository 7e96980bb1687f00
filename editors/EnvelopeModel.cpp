#include "editors/EnvelopeModel.h"

#include "base/QvParamString.h"

namespace {

using Knob = FxKnob<EnvelopeModel>;

template <int I>
constexpr Knob timeKnob(const char* slider, const char* label) {
    return {slider, label, EnvelopeModel::kTimeSteps, [](const EnvelopeModel& m) { return m.values[I]; },
            [](EnvelopeModel& m, int p) { m.values[I] = p; },
            [](const EnvelopeModel& m) { return fxvalues::intText(m.values[I]); }};
}

template <int I>
constexpr Knob levelKnob(const char* slider, const char* label) {
    return {slider, label, EnvelopeModel::kLevelSteps, [](const EnvelopeModel& m) { return fxvalues::clampedInt(static_cast<double>(m.values[I]) + 100.0); },
            [](EnvelopeModel& m, int p) { m.values[I] = p - 100; },
            [](const EnvelopeModel& m) {
                QvString s;
                s.format("%d %c", m.values[I], '%');
                return s;
            }};
}

const Knob kKnobs[] = {
    timeKnob<0>("delayslider", "delaylabel"),
    timeKnob<1>("attackslider", "attacklabel"),
    timeKnob<2>("holdslider", "holdlabel"),
    timeKnob<3>("decayslider", "decaylabel"),
    timeKnob<4>("postattackslider", "postattacklabel"),
    timeKnob<5>("postholdslider", "postholdlabel"),
    timeKnob<6>("releaseslider", "releaselabel"),
    levelKnob<7>("attackpercentslider", "attackpercentlabel"),
    levelKnob<8>("sustainpercentslider", "sustainpercentlabel"),
    levelKnob<9>("postattackpercentslider", "postattackpercentlabel"),
};

}  // namespace

std::span<const FxKnob<EnvelopeModel>> EnvelopeModel::knobs() {
    return kKnobs;
}

void EnvelopeModel::applyParam(int id, int32_t value) {
    const int index = (id - kFirstId) / 2;
    if (id < kFirstId || (id - kFirstId) % 2 != 0 || index >= kValues) return;
    values[index] = value;
}

void EnvelopeModel::write(QvString* nonDefault, QvString* full) const {
    for (int i = 0; i < kValues; ++i) appendParamInt(nonDefault, full, kFirstId + 2 * i, values[i], kDefaults[i]);
    fxvalues::endNonDefault(nonDefault);
}
