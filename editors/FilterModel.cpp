#include "editors/FilterModel.h"

#include "base/QvParamString.h"
#include "legacy/EngineNumber.h"

namespace {

int readPair(void* target, int id, const char* value) {
    static_cast<FilterModel*>(target)->applyParam(id, value);
    return 0;
}

}  // namespace

const char* const FilterModel::kTypeRows[4] = {"1 - Low", "2 - Band", "3 - High", "4 - Notch"};
const char* const FilterModel::kPhaseRows[4] = {"0 - + -> -", "1 - 0 -> -", "2 - - -> +", "3 - 0 -> +"};

void FilterModel::read(const char* text) {
    const int keptRate = rate;
    *this = FilterModel{};
    rate = keptRate;
    parseParamString(this, text, &readPair);
}

void FilterModel::applyParam(int id, const char* value) {
    const int32_t v = parseEngineNumber(value, 0);
    switch (id) {
    case 1024: if (v >= 1 && v <= 4) type = v; break;
    case 1030: if (v >= 0 && v <= 3) phase = v; break;
    case 1052: sections = v; break;
    case 1025: cutoff = v; break;
    case 1026: q = v; break;
    case 1027: sweepMin = v; break;
    case 1028: sweepRange = v; break;
    case 1029: sweepRate = v; break;
    case 1031: sweepOn = v; break;
    case 1032: track = v; break;
    case 1033: useMidiNote = v; break;
    case 1042: semi = v; break;
    case 1043: octave = v; break;
    case 1044: micro = v; break;
    case 2048: xy = v == 1 ? 1 : 0; break;
    case 0: dry = v; break;
    case 1: wet = v; break;
    default: break;
    }
}

void FilterModel::write(QvString* nonDefault, QvString* full) const {
    const FilterModel d;
    const struct {
        int id, value, defaultValue;
    } pairs[] = {
        {1024, type, d.type},       {1052, sections, d.sections},     {1025, cutoff, d.cutoff},
        {1026, q, d.q},             {1027, sweepMin, d.sweepMin},     {1028, sweepRange, d.sweepRange},
        {1029, sweepRate, d.sweepRate}, {1030, phase, d.phase},       {1031, sweepOn, d.sweepOn},
        {1032, track, d.track},     {1042, semi, d.semi},             {1043, octave, d.octave},
        {1044, micro, d.micro},     {1033, useMidiNote, d.useMidiNote}, {2048, xy, d.xy},
    };
    for (const auto& p : pairs) appendParamInt(nonDefault, full, p.id, p.value, p.defaultValue);
    appendParamFixed(nonDefault, full, 0, static_cast<double>(dry) / kUnity, 3, static_cast<double>(d.dry) / kUnity);
    appendParamFixed(nonDefault, full, 1, static_cast<double>(wet) / kUnity, 3, static_cast<double>(d.wet) / kUnity);
    if (nonDefault && nonDefault->endsWithChar(';')) nonDefault->removeLastChar();
}

bool FilterModel::setRate(int newRate) {
    if (newRate <= 0) return false;
    bool lowered = false;
    if (newRate < rate) {
        const int half = newRate / 2;
        for (int* v : {&cutoff, &sweepMin, &sweepRange}) {
            if (*v > half) {
                *v = half;
                lowered = true;
            }
        }
    }
    rate = newRate;
    return lowered;
}

QvString FilterModel::hertzLabel(int hz) {
    QvString s;
    s.format("%d Hz", hz);
    return s;
}

QvString FilterModel::thousandthsLabel(int value, const char* unit) {
    QvString s;
    s.format("%0.3f%s", value / 1000.0, unit ? unit : "");
    return s;
}

QvString FilterModel::levelLabel(int32_t level) {
    QvString s;
    s.format("%0.3f", static_cast<double>(level) / kUnity);
    return s;
}
