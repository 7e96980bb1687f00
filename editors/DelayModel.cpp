#include "editors/DelayModel.h"

#include "base/QvParamString.h"

namespace {

using Knob = FxKnob<DelayModel>;
using fxvalues::kUnity;

QvString levelText(int32_t v) {
    return fxvalues::unitText(v, "%0.3f");
}

template <int32_t DelayModel::*Level>
constexpr Knob levelKnob(const char* slider, const char* label) {
    return {slider, label, 0, [](const DelayModel& m) { return fxvalues::levelPosition(m.*Level); },
            [](DelayModel& m, int p) { m.*Level = fxvalues::levelFromPosition(p); },
            [](const DelayModel& m) { return levelText(m.*Level); }};
}

template <int DelayModel::*Whole>
constexpr Knob wholeKnob(const char* slider, const char* label, int steps) {
    // Each hundred positions are one more: only the last position reaches the top value.
    return {slider, label, steps,
            [](const DelayModel& m) { return fxvalues::clampedInt((static_cast<double>(m.*Whole) - 1.0) * 100.0); },
            [](DelayModel& m, int p) { m.*Whole = p / 100 + 1; },
            [](const DelayModel& m) { return fxvalues::intText(m.*Whole); }};
}

const Knob kKnobs[] = {
    wholeKnob<&DelayModel::taps>("numberoftapsslider", "numberoftapslabel", 300),
    wholeKnob<&DelayModel::multiplier>("delaytimemultiplierslider", "delaytimemultiplierlabel", 900),
    {"delaytimefineslider", "delaytimefinelabel", 0,
     [](const DelayModel& m) { return fxvalues::levelPosition(int64_t{m.fine} - kUnity); },
     [](DelayModel& m, int p) { m.fine = kUnity + fxvalues::levelFromPosition(p); },
     [](const DelayModel& m) { return levelText(m.fine); }},
    {"decayslider", "decaylabel", 0,
     [](const DelayModel& m) { return fxvalues::clampedInt(static_cast<double>(m.decay) / kUnity * 100.0 / 0.65); },
     [](DelayModel& m, int p) {
         m.decay = static_cast<int32_t>(static_cast<int64_t>(p) * DelayModel::kMaxDecay / 100);
     },
     [](const DelayModel& m) { return levelText(m.decay); }},
    {"pingpongfrequencyslider", "pingpongfrequencylabel", 0,
     [](const DelayModel& m) { return fxvalues::levelPosition(m.pingFrequency, 200); },
     [](DelayModel& m, int p) { m.pingFrequency = fxvalues::levelFromPosition(p, 200); },
     [](const DelayModel& m) { return levelText(m.pingFrequency); }},
    levelKnob<&DelayModel::pingPhase>("pingpongphaseslider", "pingpongphaselabel"),
    levelKnob<&DelayModel::wet>("wetslider", "wetlabel"),
    levelKnob<&DelayModel::dry>("dryslider", "drylabel"),
};

}  // namespace

std::span<const FxKnob<DelayModel>> DelayModel::knobs() {
    return kKnobs;
}

void DelayModel::applyParam(int id, int32_t v) {
    switch (id) {
    case 1046: sync = v; break;
    case 1024: taps = v; break;
    case 1025: multiplier = v; break;
    case 1026: fine = v; break;
    case 1027: decay = v; break;
    case 1028: pingFrequency = v; break;
    case 1029: pingPhase = v; break;
    case 0: dry = v; break;
    case 1: wet = v; break;
    default: break;
    }
}

void DelayModel::write(QvString* nonDefault, QvString* full) const {
    const DelayModel d;
    appendParamInt(nonDefault, full, 1046, sync, d.sync);
    appendParamInt(nonDefault, full, 1024, taps, d.taps);
    appendParamInt(nonDefault, full, 1025, multiplier, d.multiplier);
    const struct {
        int id;
        int32_t value, defaultValue;
    } levels[] = {{1026, fine, d.fine}, {1027, decay, d.decay}, {1028, pingFrequency, d.pingFrequency},
                  {1029, pingPhase, d.pingPhase}, {0, dry, d.dry}, {1, wet, d.wet}};
    for (const auto& l : levels) fxvalues::appendPrintedPair(nonDefault, full, l.id, l.value, l.defaultValue);
    fxvalues::endNonDefault(nonDefault);
}
