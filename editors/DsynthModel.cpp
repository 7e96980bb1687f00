#include "editors/DsynthModel.h"

#include "base/QvParamString.h"
#include "editors/UnitEditorText.h"

namespace {

// How a knob maps positions to values and labels.
enum Kind {
    kNone,
    kLevel,    // 1000 steps of 0.001, "%0.3f"
    kMs,       // 1000 steps of 0.001 s, shown in ms
    kDecay,    // 5000 steps of 0.001 s
    kDelay,    // 200 steps of 0.001 s
    kEmod,     // 2000 steps over -1..1
    kFilterFreq,
    kQ,
    kOsc1Freq,
    kOsc2Freq,
    kOctave,
    kSemi,
    kMicro,
};

constexpr int32_t k0002 = 33554, k0005 = 83886, k001 = 167772, k005 = 838860, k01 = 1677721, k015 = 2516582,
                  k02 = 3355443, k03 = 5033165, k05 = 8388608, k075 = 12582912, k1 = 16777216, k2 = 33554432;

// p / 1000 as 8.24, in single precision.
int32_t thousandths(int p) {
    return static_cast<int32_t>(static_cast<float>(p) * 0.001f * 16777216.0f);
}
// An 8.24 value times 1000, truncated.
int timesThousand(int32_t v) {
    return static_cast<int>(static_cast<double>(v) / DsynthModel::kUnity * 1000.0);
}
double real(int32_t v) {
    return static_cast<double>(v) / DsynthModel::kUnity;
}

}  // namespace

const DsynthModel::Param DsynthModel::kTable[kParams] = {
    {1280, -1, 0, 0, nullptr, kNone},
    {1281, 3, k05, k05, "falevelslider", kLevel},
    {1282, 3, 0, k0002, "fattackslider", kMs},
    {1283, 3, k01, k01, "fdecayslider", kMs},
    {1284, 3, k0005, k0005, "fdelayslider", kDelay},
    {1285, 2, 0, 0, "femodslider", kEmod},
    {1286, -1, 6000, 6000, "ffreqslider", kFilterFreq},
    {1287, 3, k03, k03, "fqslider", kQ},
    {1288, 3, k005, k005, "frateslider", kLevel},
    {1289, -1, 2, 2, nullptr, kNone},
    {1290, -1, 1, 1, nullptr, kNone},
    {1291, 3, k075, k1, "o1alevelslider", kLevel},
    {1292, 3, 0, 0, "o1attackslider", kMs},
    {1293, 3, k015, k015, "o1decayslider", kDecay},
    {1294, 3, 0, 0, "o1delayslider", kDelay},
    {1295, 3, 0, 0, "o1emodslider", kEmod},
    {1296, -1, 200000, 200000, "o1freqslider", kOsc1Freq},
    {1297, 3, k01, k01, "o1omodslider", kLevel},
    {1298, 3, k01, k01, "o1rateslider", kLevel},
    {1299, 3, k1, k075, "o2alevelslider", kLevel},
    {1300, 3, k001, k001, "o2attackslider", kMs},
    {1301, 3, k02, k02, "o2decayslider", kDecay},
    {1302, 3, k0005, k0005, "o2delayslider", kDelay},
    {1303, 2, k02, k02, "o2emodslider", kEmod},
    {1304, 1, k2, k2, "o2freqslider", kOsc2Freq},
    {1305, 2, k01, k01, "o2omodslider", kLevel},
    {1306, 2, k02, k02, "o2rateslider", kLevel},
    {1343, -1, 0, 0, "semioffsetslider", kSemi},
    {1344, -1, 0, 0, "octaveoffsetslider", kOctave},
    {1345, -1, 0, 0, "microoffsetslider", kMicro},
};

const UnitKnobRow DsynthModel::kKnobs[kKnobCount] = {
    {"falevelslider", "falevellabel", 1000},     {"fattackslider", "fattacklabel", 1000},
    {"fdecayslider", "fdecaylabel", 1000},       {"fdelayslider", "fdelaylabel", 200},
    {"femodslider", "femodlabel", 2000},         {"ffreqslider", "ffreqlabel", 14990},
    {"fqslider", "fqlabel", 39998},              {"frateslider", "fratelabel", 1000},
    {"o1alevelslider", "o1alevellabel", 1000},   {"o1attackslider", "o1attacklabel", 1000},
    {"o1decayslider", "o1decaylabel", 5000},     {"o1delayslider", "o1delaylabel", 200},
    {"o1emodslider", "o1emodlabel", 2000},       {"o1freqslider", "o1freqlabel", 8700},
    {"o1omodslider", "o1omodlabel", 1000},       {"o1rateslider", "o1ratelabel", 1000},
    {"o2alevelslider", "o2alevellabel", 1000},   {"o2attackslider", "o2attacklabel", 1000},
    {"o2decayslider", "o2decaylabel", 5000},     {"o2delayslider", "o2delaylabel", 200},
    {"o2emodslider", "o2emodlabel", 2000},       {"o2freqslider", "o2freqlabel", 30},
    {"o2omodslider", "o2omodlabel", 1000},       {"o2rateslider", "o2ratelabel", 1000},
    {"semioffsetslider", "semioffsetlabel", 12}, {"octaveoffsetslider", "octaveoffsetlabel", 10},
    {"microoffsetslider", "microoffsetlabel", 200},
};

const char* const DsynthModel::kTypeRows[3] = {"1 - Low pass", "2 - High pass", "3 - Band pass"};

int DsynthModel::paramOfKnob(int knob) {
    // The knobs are the parameters that have one, in the same order.
    int k = 0;
    for (int p = 0; p < kParams; ++p) {
        if (!kTable[p].knob) continue;
        if (k++ == knob) return p;
    }
    return -1;
}

void DsynthModel::clear() {
    for (int p = 0; p < kParams; ++p) values[p] = kTable[p].starts;
}

void DsynthModel::read(const char* text) {
    clear();
    readUnitText(*this, text);
}

void DsynthModel::applyParam(int id, int32_t v) {
    setValue(id, v);
}

int32_t DsynthModel::value(int id) const {
    for (int p = 0; p < kParams; ++p)
        if (kTable[p].id == id) return values[p];
    return 0;
}

void DsynthModel::setValue(int id, int32_t v) {
    for (int p = 0; p < kParams; ++p)
        if (kTable[p].id == id) values[p] = v;
}

void DsynthModel::write(QvString* nonDefault, QvString* full) const {
    for (int p = 0; p < kParams; ++p) {
        const Param& t = kTable[p];
        if (t.precision < 0) appendParamInt(nonDefault, full, t.id, values[p], t.compared);
        else appendFixed24Pair(nonDefault, full, t.id, values[p], t.precision, t.compared);
    }
    if (nonDefault && nonDefault->endsWithChar(';')) nonDefault->removeLastChar();
}

int DsynthModel::knobPosition(int knob) const {
    const int p = paramOfKnob(knob);
    if (p < 0) return 0;
    const int32_t v = values[p];
    switch (kTable[p].kind) {
    case kEmod: return timesThousand(v) + 1000;
    case kFilterFreq: return v - 10;
    case kQ: return timesThousand(v) - 2;
    case kOsc1Freq: return (v - 30000) / 100;
    case kOsc2Freq: return static_cast<int>(real(v - kUnity) * 10.0);
    case kOctave: return v + 5;
    case kSemi: return v + 6;
    case kMicro: return v + 100;
    default: return timesThousand(v);
    }
}

void DsynthModel::setKnobPosition(int knob, int position) {
    const int p = paramOfKnob(knob);
    if (p < 0) return;
    int32_t& v = values[p];
    switch (kTable[p].kind) {
    case kEmod: v = static_cast<int32_t>((static_cast<float>(position) * 0.001f - 1.0f) * 16777216.0f); break;
    case kFilterFreq: v = position + 10; break;
    case kQ: v = thousandths(position + 2); break;
    case kOsc1Freq: v = position * 100 + 30000; break;
    case kOsc2Freq: v = position * 1677721 + kUnity; break;
    case kOctave: v = position - 5; break;
    case kSemi: v = position - 6; break;
    case kMicro: v = position - 100; break;
    default: v = thousandths(position); break;
    }
}

QvString DsynthModel::knobLabel(int knob) const {
    const int p = paramOfKnob(knob);
    if (p < 0) return QvString();
    const int32_t v = values[p];
    switch (kTable[p].kind) {
    case kMs:
    case kDecay:
    case kDelay: return printedLabel("%d", timesThousand(v));
    case kFilterFreq:
    case kOctave:
    case kSemi: return printedLabel("%d", v);
    case kMicro: return printedLabel("%d cents", v);
    case kOsc1Freq: return printedLabel("%0.1f", v / 1000.0);
    case kOsc2Freq: return printedLabel("%0.1f", real(v));
    default: return printedLabel("%0.3f", real(v));
    }
}
