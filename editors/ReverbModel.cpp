#include "editors/ReverbModel.h"

#include <algorithm>

#include "base/QvParamString.h"
#include "dsp/FixedMath.h"
#include "editors/UnitEditorText.h"

namespace {

// Time, damping, low-pass cutoff and predelay of the presets; every preset has six combs, two allpass
// filters, no high-pass and full width. Types 5-7 have none.
struct Room {
    int type;
    double time, damping, lowPass, predelay;
};
constexpr Room kRooms[] = {
    {0, 1.1, 0.17, 0.73, 0},        {1, 1.3, 0.17, 0.73, 0.005},    {2, 1.5, 0.17, 0.73, 0.035},
    {3, 1.8, 0.3, 0.73, 0.02},      {4, 1.8, 0.3, 0.73, 0.065},     {8, 1.3, 0.1, 0.9, 0.02},
    {9, 1.49, 0.17, 0.95, 0},       {10, 0.17, 0.9, 0.01, 0},       {11, 0.4, 0.17, 0.79, 0},
    {12, 1.49, 0.46, 0.53, 0},      {13, 0.5, 0.9, 0.01, 0},        {14, 2.31, 0.36, 0.86, 0.004},
    {15, 4.32, 0.41, 0.78, 0.025},  {16, 3.92, 0.3, 0.77, 0.024},   {17, 2.91, 0, 1.0, 0.012},
    {18, 7.24, 0.67, 0.7, 0.025},   {19, 10.05, 0.77, 0.59, 0.025}, {20, 0.3, 0.9, 0.7, 0.007},
    {21, 1.49, 0.41, 0.86, 0},      {22, 2.7, 0.21, 0.89, 0.008},   {23, 1.49, 0.14, 0.87, 0},
    {24, 1.49, 0.46, 0.14, 0.225},  {25, 1.49, 0.33, 0.66, 0},      {26, 1.49, 0.79, 0.24, 0.375},
    {27, 1.49, 0.17, 0.59, 0.061},  {28, 1.49, 0.5, 0.33, 0.254},   {29, 1.65, 0, 1.0, 0},
    {30, 2.81, 0.86, 0.59, 0.01},   {31, 1.49, 0.9, 0.08, 0},
};

const Room* roomOf(int type) {
    for (const Room& r : kRooms)
        if (r.type == type) return &r;
    return nullptr;
}

int32_t fixed24(double v) {
    return static_cast<int32_t>(v * ReverbModel::kUnity);
}

constexpr int32_t kStep = 167772;  // a hundredth

}  // namespace

const char* const ReverbModel::kRowNames[kRows] = {
    "0  - Small Room",   "1  - Medium Room",   "2  - Large Room",    "3  - Medium Hall",
    "4  - Large Hall",   "8  - Plate",         "9  - Generic",       "10 - Padded Cell",
    "11 - Room",         "12 - Bathroom",      "13 - Livingroom",    "14 - Stone Room",
    "15 - Auditorium",   "16 - Concert Hall",  "17 - Cave",          "18 - Arena",
    "19 - Hangar",       "20 - Carpeted Hallway", "21 - Hallway",    "22 - Stone Corridor",
    "23 - Alley",        "24 - Forest",        "25 - City",          "26 - Mountains",
    "27 - Quarry",       "28 - Plain",         "29 - Parking Lot",   "30 - Sewer Pipe",
    "31 - Underwater",   "User defined",
};

const UnitKnobRow ReverbModel::kKnobs[kKnobCount] = {
    {"reverbtimeslider", "reverbtimelabel", 200}, {"dampingslider", "dampinglabel", 100},
    {"widthslider", "widthlabel", 100},           {"combslider", "comblabel", 7},
    {"allpassslider", "allpasslabel", 3},         {"lpcutoffslider", "lpcutofflabel", 100},
    {"hpcutoffslider", "hpcutofflabel", 100},     {"predelayslider", "predelaylabel", 100},
    {"wetslider", "wetlabel", 0},                 {"dryslider", "drylabel", 0},
};

void ReverbModel::read(const char* text) {
    const int32_t keptRatio = ratio;
    *this = ReverbModel{};
    ratio = keptRatio;
    readUnitText(*this, text);
    if (type != kUserDefined) loadPreset();
}

void ReverbModel::applyParam(int id, int32_t v) {
    switch (id) {
    case 0: dry = v; break;
    case 1: wet = v; break;
    case 1024: type = isPreset(v) ? v : kUserDefined; break;
    case 1027: time = v; break;
    case 1028: damping = v; break;
    case 1029: width = v; break;
    case 1030: predelay = v; break;
    case 1031: lowPass = v; break;
    case 1032: highPass = v; break;
    case 1033: combs = v; break;
    case 1034: allpass = v; break;
    default: break;
    }
}

void ReverbModel::write(QvString* nonDefault, QvString* full) const {
    appendParamInt(nonDefault, full, 1024, type, 0);
    appendFixed24Pair(nonDefault, full, 0, dry, 3, 0);
    appendFixed24Pair(nonDefault, full, 1, wet, 3, kUnity);
    if (type == kUserDefined) {
        appendFixed24Pair(nonDefault, full, 1027, time, 5, 0);
        appendFixed24Pair(nonDefault, full, 1028, damping, 5, 0);
        appendFixed24Pair(nonDefault, full, 1029, width, 5, 0);
        appendParamInt(nonDefault, full, 1033, combs, 0);
        appendParamInt(nonDefault, full, 1034, allpass, 0);
        appendParamInt(nonDefault, full, 1031, lowPass, 0);
        appendParamInt(nonDefault, full, 1032, highPass, 0);
        appendParamInt(nonDefault, full, 1030, predelay, 0);
    }
    if (nonDefault && nonDefault->endsWithChar(';')) nonDefault->removeLastChar();
}

void ReverbModel::loadPreset() {
    const Room* room = roomOf(type);
    if (!room) return;
    combs = 6;
    allpass = 2;
    time = fixed24(room->time);
    damping = std::clamp(fixed24(room->damping), 0, kMostDamping);
    predelay = fixed24(room->predelay);
    width = kUnity;
    scaleCutoffs();
}

void ReverbModel::scaleCutoffs() {
    const Room* room = roomOf(type);
    if (!room) return;
    lowPass = std::min(fixedProduct24(fixed24(room->lowPass), ratio), kUnity);
    // No preset has a high-pass; scaled, it stays at 0, well within 0.95.
    highPass = 0;
}

bool ReverbModel::setRate(int rate) {
    if (rate <= 0) return false;
    ratio = fixedRatio24(44100, rate);
    if (type == kUserDefined || !roomOf(type)) return false;
    scaleCutoffs();
    return true;
}

int ReverbModel::knobPosition(int knob) const {
    switch (knob) {
    case kTime: return fixedProduct24(time, 20);
    case kDamping: return fixedProduct24(damping, 100);
    case kWidth: return fixedProduct24(width, 100);
    case kCombs: return combs - 1;
    case kAllpass: return allpass - 1;
    case kLowPass: return fixedProduct24(lowPass, 100);
    case kHighPass: return fixedProduct24(highPass, 100);
    case kPredelay: return fixedProduct24(predelay, 100);
    case kWet: return fixedProduct24(wet, 100);
    case kDry: return fixedProduct24(dry, 100);
    default: return 0;
    }
}

void ReverbModel::setKnobPosition(int knob, int p) {
    switch (knob) {
    case kTime: time = p * 838860; break;
    case kDamping: damping = std::clamp(p * kStep, 0, kMostDamping); break;
    case kWidth: width = p * kStep; break;
    case kCombs: combs = p + 1; break;
    case kAllpass: allpass = p + 1; break;
    case kLowPass: lowPass = p * kStep; break;
    // The only cutoff a user may set above 0.95.
    case kHighPass: highPass = p * kStep; break;
    case kPredelay: predelay = p * kStep; break;
    case kWet: wet = static_cast<int32_t>(static_cast<int64_t>(p) * kUnity / 100); break;
    case kDry: dry = static_cast<int32_t>(static_cast<int64_t>(p) * kUnity / 100); break;
    default: return;
    }
    if (knob < kRoomKnobs) type = kUserDefined;
}

QvString ReverbModel::knobLabel(int knob) const {
    auto real = [](int32_t v) { return static_cast<double>(v) / kUnity; };
    switch (knob) {
    case kTime: return printedLabel("%2.2f sec", real(time));
    case kDamping: return printedLabel("%2.2f", real(damping));
    case kWidth: return printedLabel("%2.2f", real(width));
    case kCombs: return printedLabel("%d", combs);
    case kAllpass: return printedLabel("%d", allpass);
    case kLowPass: return printedLabel("%2.2f", real(lowPass));
    case kHighPass: return printedLabel("%2.2f", real(highPass));
    case kPredelay: return printedLabel("%2.3f sec", real(predelay));
    case kWet: return printedLabel("%0.3f", real(wet));
    case kDry: return printedLabel("%0.3f", real(dry));
    default: return QvString();
    }
}
