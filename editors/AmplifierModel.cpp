#include "editors/AmplifierModel.h"

#include <cmath>
#include <cstring>

#include "editors/QssGadgetWrappers.h"
#include "editors/UnitEditorText.h"

const UnitKnobRow AmplifierModel::kKnobs[kKnobCount] = {
    {"scaleslider", "scalelabel", 0},
    {"panslider", "panlabel", kPanSteps},
};

void AmplifierModel::read(const char* text) {
    *this = AmplifierModel{};
    readUnitText(*this, text);
    snapUnity();
}

void AmplifierModel::applyParam(int id, int32_t v) {
    switch (id) {
    case 1024: gain = v; break;
    case 1026: invertPhase = v; break;
    case 1027: pan = v; break;
    case 1029: panInvert = v; break;
    case 2048: xy = v == 1 ? 1 : 0; break;
    default: break;
    }
}

void AmplifierModel::write(QvString* nonDefault, QvString* full) const {
    appendFixed24Pair(nonDefault, full, 1024, gain, 2, kUnity);
    appendFixed24Pair(nonDefault, full, 1027, pan, 2, 0);
    appendParamInt(nonDefault, full, 1026, invertPhase, 0);
    appendParamInt(nonDefault, full, 1029, panInvert, 0);
    appendParamInt(nonDefault, full, 2048, xy, 0);
    if (nonDefault && nonDefault->endsWithChar(';')) nonDefault->removeLastChar();
}

int32_t AmplifierModel::gainFromPosition(int position) {
    if (position <= 0) return 0;
    if (position == kUnityPosition) return kUnity;
    const double db = position >= kGainSteps ? 20.0 : (position - kUnityPosition) * 0.2;
    return static_cast<int32_t>(std::pow(10.0, db / 20.0) * kUnity);
}

int AmplifierModel::gainPosition(int32_t value) {
    if (value <= 0) return 0;
    const double db = gainToDecibels(static_cast<float>(value) / kUnity);
    const double nearest = std::floor(db * 5.0 + 0.5) + kUnityPosition;
    if (nearest < 1) return 1;
    if (nearest > kGainSteps) return kGainSteps;
    return static_cast<int>(nearest);
}

int32_t AmplifierModel::panFromPosition(int position) {
    if (position < 0) return -kUnity;
    if (position == kPanCentre) return 0;
    if (position > kPanSteps) return kUnity;
    return static_cast<int32_t>((static_cast<double>(position) / kPanSteps * 2.0 - 1.0) * kUnity);
}

int AmplifierModel::panPosition(int32_t value) {
    if (value == 0) return kPanCentre;
    return static_cast<int>(63.5 * (static_cast<double>(value) / kUnity + 1.0));
}

void AmplifierModel::snapUnity() {
    if (std::strcmp(printedLabel("%0.2f", static_cast<double>(gain) / kUnity).c_str(), "1.00") == 0) gain = kUnity;
}

int AmplifierModel::knobPosition(int knob) const {
    return knob == kGain ? gainPosition(gain) : panPosition(pan);
}

void AmplifierModel::setKnobPosition(int knob, int position) {
    if (knob == kGain) {
        gain = gainFromPosition(position);
        snapUnity();
    } else if (knob == kPan) {
        pan = panFromPosition(position);
    }
}

QvString AmplifierModel::knobLabel(int knob) const {
    if (knob == kPan) {
        const int p = panPosition(pan);
        return printedLabel(p == kPanCentre ? "%d *" : "%d", p);
    }
    QvString s = printedLabel("%0.2f", static_cast<double>(gain) / kUnity);
    if (gain <= 0) return s;
    if (gain == kUnity) {
        s.append(" (0 dB)");
        return s;
    }
    const int db = static_cast<int>(gainToDecibels(static_cast<float>(gain) / kUnity));
    s.appendFormat(gain < kUnity ? " (%d dB)" : " (+%d dB)", db);
    return s;
}
