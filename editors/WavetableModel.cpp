#include "editors/WavetableModel.h"

#include <cstring>

#include "base/QvParamString.h"
#include "piece/PieceParameterTable.h"

namespace {

using M = WavetableModel;

template <int M::*Value, int Steps, int Offset, bool Cents>
constexpr FxKnob<M> offsetKnob(const char* slider, const char* label) {
    return {slider, label, Steps, [](const M& m) { return fxvalues::clampedInt(static_cast<double>(m.*Value) - Offset); },
            [](M& m, int p) { m.*Value = p + Offset; },
            [](const M& m) { return fxvalues::intText(m.*Value, Cents ? " cents" : ""); }};
}

const FxKnob<M> kKnobs[] = {
    offsetKnob<&M::semitone, 12, -6, false>("semioffsetslider", "semioffsetlabel"),
    offsetKnob<&M::octave, 10, -5, false>("octaveoffsetslider", "octaveoffsetlabel"),
    offsetKnob<&M::micro, 200, -100, true>("microoffsetslider", "microoffsetlabel"),
};

}  // namespace

std::span<const FxKnob<WavetableModel>> WavetableModel::knobs() {
    return kKnobs;
}

void WavetableModel::applyParam(int id, int32_t v) {
    switch (id) {
    case 1340: useDefault = v == 1 ? 1 : 0; break;
    case 1341: bank = v; break;
    case 1342: patch = v; break;
    case 1033: semitone = v; break;
    case 1034: octave = v; break;
    case 1035: micro = v; break;
    default: break;
    }
}

void WavetableModel::write(QvString* nonDefault, QvString* full) const {
    const WavetableModel d;
    const struct {
        int id, value, defaultValue;
    } pairs[] = {{1340, useDefault, d.useDefault}, {1341, bank, d.bank},     {1342, patch, d.patch},
                 {1033, semitone, d.semitone},     {1034, octave, d.octave}, {1035, micro, d.micro}};
    for (const auto& p : pairs) appendParamInt(nonDefault, full, p.id, p.value, p.defaultValue);
    fxvalues::endNonDefault(nonDefault);
}

QvString WavetableModel::bankRow(int bank) {
    return fxvalues::intText(bank);
}

QvString WavetableModel::patchRow(int patch) {
    const char* name = lookupOptionText(patch + 32);
    const char* dash = name ? std::strchr(name, '-') : nullptr;
    QvString s;
    s.format("%03d-%s", patch, dash ? dash + 1 : "");
    return s;
}
