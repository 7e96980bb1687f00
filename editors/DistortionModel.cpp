#include "editors/DistortionModel.h"

#include "editors/UnitEditorText.h"

const UnitKnobRow DistortionModel::kKnobs[kKnobCount] = {
    {"cutoffxslider", "cutoffxlabel", 0}, {"cutoffyslider", "cutoffylabel", 0},
    {"cutoffmaxslider", "cutoffmaxlabel", 0}, {"wetslider", "wetlabel", 0}, {"dryslider", "drylabel", 0},
};

void DistortionModel::read(const char* text) {
    *this = DistortionModel{};
    readUnitText(*this, text);
}

void DistortionModel::applyParam(int id, int32_t v) {
    switch (id) {
    case 1024: cutX = v; break;
    case 1025: cutY = v; break;
    case 1026: cutMax = v; break;
    case 0: dry = v; break;
    case 1: wet = v; break;
    default: break;
    }
}

void DistortionModel::write(QvString* nonDefault, QvString* full) const {
    const DistortionModel d;
    appendFixed24Pair(nonDefault, full, 1024, cutX, 3, d.cutX);
    appendFixed24Pair(nonDefault, full, 1025, cutY, 3, d.cutY);
    appendFixed24Pair(nonDefault, full, 1026, cutMax, 3, d.cutMax);
    appendFixed24Pair(nonDefault, full, 0, dry, 3, d.dry);
    appendFixed24Pair(nonDefault, full, 1, wet, 3, d.wet);
    if (nonDefault && nonDefault->endsWithChar(';')) nonDefault->removeLastChar();
}

int32_t* DistortionModel::value(int knob) {
    switch (knob) {
    case kCutX: return &cutX;
    case kCutY: return &cutY;
    case kCutMax: return &cutMax;
    case kWet: return &wet;
    case kDry: return &dry;
    default: return nullptr;
    }
}

int32_t DistortionModel::valueOf(int knob) const {
    const int32_t* v = const_cast<DistortionModel*>(this)->value(knob);
    return v ? *v : 0;
}

int DistortionModel::knobPosition(int knob) const {
    return static_cast<int>(static_cast<int64_t>(valueOf(knob)) * 100 / kUnity);
}

void DistortionModel::setKnobPosition(int knob, int position) {
    int32_t* v = value(knob);
    if (!v) return;
    // The cut knobs step by the truncated hundredth, so their top is just under 1.0; the levels by p / 100.
    *v = knob == kWet || knob == kDry ? static_cast<int32_t>(static_cast<int64_t>(position) * kUnity / 100)
                                      : position * 167772;
}

QvString DistortionModel::knobLabel(int knob) const {
    return printedLabel("%0.3f", static_cast<double>(valueOf(knob)) / kUnity);
}
