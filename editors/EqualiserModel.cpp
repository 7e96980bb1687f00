#include "editors/EqualiserModel.h"

#include <algorithm>

#include "editors/UnitEditorText.h"

namespace {

const signed char kPresetGains[EqualiserModel::kPresetCount][EqualiserModel::kBands] = {
    {0, 0, 1, 2, 1, 0, 0, 0, 0, 2},        {-1, -1, 0, 2, 1, 0, 0, 0, 0, -1},  {0, 0, 0, 0, 0, 0, 0, 0, 0, -4},
    {0, 0, 1, 2, 3, 3, 3, 2, 2, 1},        {-1, -1, 0, 0, 2, 2, 0, 0, 0, 3},   {-1, -1, 4, 5, 1, -1, -1, 0, 0, 4},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},        {-1, -1, 0, 1, 0, 2, 0, 0, 0, 2},   {-4, -4, 0, 0, -2, 0, 0, 2, 3, 0},
    {0, 0, 0, 0, 3, 3, 3, 0, 2, 4},        {5, 5, 4, 3, 2, 0, 0, 0, -1, -1},   {-3, -3, 0, 2, 2, 3, 3, 2, 2, 2},
    {-4, -4, 0, 0, 0, 0, 0, 3, 0, 3},      {0, 0, 3, 3, 0, 0, 0, 0, 0, 1},     {-2, -2, 0, 2, 1, 0, 0, 0, 0, -2},
    {0, 0, 0, 0, 3, 4, 2, 5, 2, 0},        {4, 4, 0, 0, 0, 0, 0, 0, 0, 0},     {-2, -2, 0, 2, 3, 4, 4, 3, 1, -1},
    {-1, -1, 0, 2, 2, -1, -1, 0, 0, 4},    {0, 0, 0, -1, -3, 0, 3, 3, 2, 0},   {3, 3, 1, -2, -2, -1, 1, 2, 3, 4},
    {-1, -1, -1, 0, 2, 3, 4, 4, 5, 5},     {2, 2, 2, 2, 1, -1, -1, -1, 1, 1},  {3, 2, 0, -1, -2, -2, 1, 3, 4, 4},
};

constexpr int32_t kHalfDb = 1 << 23;

// Floor of an 8.24 dB value in half-dB steps.
int halfDbSteps(int32_t value) {
    return static_cast<int>((static_cast<int64_t>(value) * 2) >> 24);
}

}  // namespace

const char* const EqualiserModel::kPresetNames[kPresetCount] = {
    "Acoustic", "Blues", "Classical", "Club",   "Country", "Dance",  "Default", "Folk",
    "Grunge",   "Jazz",  "Large Hall", "Live",  "Metal",   "New Age", "Oldies", "Opera",
    "Party",    "Pop",   "Rap",       "Reggae", "Rock",    "Ska",    "Soft Rock", "Techno",
};

const UnitKnobRow EqualiserModel::kKnobs[kKnobCount] = {
    {"basefreqslider", "basefreqlabel", 320}, {"preampslider", "preamplabel", 80},
    {"band0slider", "band0label", 56},        {"band1slider", "band1label", 56},
    {"band2slider", "band2label", 56},        {"band3slider", "band3label", 56},
    {"band4slider", "band4label", 56},        {"band5slider", "band5label", 56},
    {"band6slider", "band6label", 56},        {"band7slider", "band7label", 56},
    {"band8slider", "band8label", 56},        {"band9slider", "band9label", 56},
};

void EqualiserModel::read(const char* text) {
    const int keptRate = rate;
    *this = EqualiserModel{};
    rate = keptRate;
    readUnitText(*this, text);
    updateFrequencies();
}

void EqualiserModel::applyParam(int id, int32_t v) {
    if (id >= 1050 && id < 1050 + kBands) {
        gain[id - 1050] = v;
        return;
    }
    switch (id) {
    case 1024: enabled = v; break;
    case 1026:
        baseKhz = v;
        // kHz x 1000 x 65536 / 2^24, rounded down, in 64 bits: any value a text holds stays in range there.
        base = static_cast<int32_t>(std::clamp<int64_t>(
            (static_cast<int64_t>(v) * 65536000) >> 24, INT32_MIN, INT32_MAX));
        break;
    case 1027: preamp = v; break;
    case 1028: if (v == 1 || v == 2) bandStep = v; break;
    default: break;
    }
}

void EqualiserModel::write(QvString* nonDefault, QvString* full) const {
    appendParamInt(nonDefault, full, 1024, enabled, 1);
    appendParamInt(nonDefault, full, 1028, bandStep, 1);
    appendFixed24Pair(nonDefault, full, 1026, baseKhz, 5, kDefaultBaseKhz);
    appendFixed24Pair(nonDefault, full, 1027, preamp, 3, 0);
    // Every band, also those five-band mode leaves out: the unit keeps their gains for ten-band mode.
    for (int b = 0; b < kBands; ++b) appendFixed24Pair(nonDefault, full, 1050 + b, gain[b], 3, 0);
    if (nonDefault && nonDefault->endsWithChar(';')) nonDefault->removeLastChar();
}

void EqualiserModel::updateFrequencies() {
    for (int b = 0; b < kBands; ++b) {
        // Shifted in 64 bits: the top bands of a high base pass what 32 bits hold and are then no band.
        const int64_t f = static_cast<int64_t>(base) << b;
        frequency[b] = !bandInUse(b) || f <= 0 || f > INT32_MAX ? kNoBand : static_cast<int32_t>(f);
    }
}

void EqualiserModel::setBandStep(int step) {
    if (step != 1 && step != 2) return;
    bandStep = step;
    updateFrequencies();
}

void EqualiserModel::setLock(int on) {
    lock = on ? 1 : 0;
    if (lock)
        for (int b = 0; b < kBands; ++b) lockOffset[b] = bandPosition(b) - kBandMiddle;
}

void EqualiserModel::setBandPosition(int band, int position) {
    if (band < 0 || band >= kBands) return;
    gain[band] = (position - kBandMiddle) * kHalfDb;
    if (!lock) return;
    const int delta = (position - kBandMiddle) - lockOffset[band];
    for (int b = 0; b < kBands; ++b) {
        if (b == band) continue;
        gain[b] = std::clamp(delta + lockOffset[b], -kBandMiddle, kBandMiddle) * kHalfDb;
    }
}

void EqualiserModel::setBaseFromPosition(int position) {
    base = position * 16384 + 1310720;
    baseKhz = static_cast<int32_t>((static_cast<int64_t>(base) * 16777) >> 16);
    updateFrequencies();
}

void EqualiserModel::applyPreset(int index) {
    if (index < 0 || index >= kPresetCount) return;
    for (int b = 0; b < kBands; ++b) gain[b] = kPresetGains[index][b] * kUnity;
}

void EqualiserModel::reset() {
    setBaseFromPosition(kBasePosition);
    for (int b = 0; b < kBands; ++b) {
        gain[b] = 0;
        lockOffset[b] = 0;
    }
    preamp = 0;
}

int EqualiserModel::bandPosition(int band) const {
    return halfDbSteps(gain[band]) + kBandMiddle;
}

QvString EqualiserModel::frequencyLabel(int band) const {
    const int32_t f = band >= 0 && band < kBands ? frequency[band] : kNoBand;
    if (f <= 0 || (f >> 16) >= rate / 2) return "---";
    const double hz = static_cast<double>(f) / 65536.0;
    if (hz < 1000.0) return printedLabel("%3.0f", hz);
    return printedLabel("%dK", static_cast<int>(hz) / 1000);
}

int EqualiserModel::knobPosition(int knob) const {
    if (knob == kBase) return static_cast<int>((static_cast<int64_t>(base) * 4) >> 16) - 80;
    if (knob == kPreamp) return halfDbSteps(preamp) + 40;
    return knob >= kFirstBand && knob < kKnobCount ? bandPosition(knob - kFirstBand) : 0;
}

void EqualiserModel::setKnobPosition(int knob, int position) {
    if (knob == kBase) setBaseFromPosition(position);
    else if (knob == kPreamp) preamp = (position - 40) * kHalfDb;
    else setBandPosition(knob - kFirstBand, position);
}

QvString EqualiserModel::knobLabel(int knob) const {
    if (knob == kBase) return printedLabel("%3.2f", static_cast<double>(base) / 65536.0);
    if (knob == kPreamp) return printedLabel("%3.1f", static_cast<double>(preamp) / kUnity);
    const int band = knob - kFirstBand;
    return printedLabel("%3.1f", band >= 0 && band < kBands ? static_cast<double>(gain[band]) / kUnity : 0.0);
}
