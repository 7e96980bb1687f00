#include "editors/OscModel.h"

#include <algorithm>

#include "base/QvParamString.h"
#include "editors/LfoModel.h"
#include "editors/UnitEditorText.h"

namespace {

double real(int32_t v) {
    return static_cast<double>(v) / OscModel::kUnity;
}

// -1.0 to 1.0 over 100 positions.
int32_t rangeFromPosition(int p) {
    return static_cast<int32_t>(static_cast<int64_t>(p) * OscModel::kUnity / 50 - OscModel::kUnity);
}
int rangePosition(int32_t v) {
    return static_cast<int>((static_cast<int64_t>(v) * 50 + int64_t{50} * OscModel::kUnity) / OscModel::kUnity);
}

}  // namespace

const UnitKnobRow OscModel::kKnobs[kKnobCount] = {
    {"frequencyslider", "frequencylabel", kFrequencySteps},
    {"amplitudeslider", "amplitudelabel", 0},
    {"phaseslider", "phaselabel", 0},
    {"updownratioslider", "updownratiolabel", 0},
    {"squareratioslider", "squareratiolabel", 0},
    {"slantratioslider", "slantratiolabel", 0},
    {"minslider", "minlabel", 0},
    {"maxslider", "maxlabel", 0},
    {"portamentoslider", "portamentolabel", 0},
    {"octaveoffsetslider", "octaveoffsetlabel", 10},
    {"semioffsetslider", "semioffsetlabel", 12},
    {"microoffsetslider", "microoffsetlabel", 200},
};

const char* const OscModel::kWaveformRows[7] = {
    "0-Sine", "1-Saw Left", "2-Saw Right", "3-Triangle", "4-Square", "5-STS (Saw, Triangle, Square)", "6-Random Noise",
};

void OscModel::read(const char* text) {
    *this = OscModel{};
    readUnitText(*this, text);
}

void OscModel::applyParam(int id, int32_t v) {
    switch (id) {
    case 1280: waveform = v; break;
    case 1030: useMidiPitch = v; break;
    case 1031: useMidiNote = v; break;
    case 1297: ringModulate = v; break;
    case 1026: portamento = v; break;
    case 1033: semi = v; break;
    case 1034: octave = v; break;
    case 1035: micro = v; break;
    case 1028: frequency = v; break;
    case 1281: amplitude = v; break;
    case 1282: phase = v; break;
    case 1283: upDown = v; break;
    case 1284: square = v; break;
    case 1285: slant = v; break;
    case 1288: minimum = v; break;
    case 1289: maximum = v; break;
    default: envelope.applyParam(id, v); break;
    }
}

void OscModel::write(QvString* nonDefault, QvString* full) const {
    const OscModel d;
    const struct {
        int id, value, defaultValue;
    } ints[] = {{1280, waveform, d.waveform},   {1030, useMidiPitch, d.useMidiPitch}, {1031, useMidiNote, d.useMidiNote},
                {1297, ringModulate, d.ringModulate}, {1026, portamento, d.portamento}, {1033, semi, d.semi},
                {1034, octave, d.octave},       {1035, micro, d.micro},             {1028, frequency, d.frequency}};
    for (const auto& p : ints) appendParamInt(nonDefault, full, p.id, p.value, p.defaultValue);
    const struct {
        int id;
        int32_t value, defaultValue;
    } levels[] = {{1281, amplitude, d.amplitude}, {1282, phase, d.phase},       {1283, upDown, d.upDown},
                  {1284, square, d.square},       {1285, slant, d.slant},       {1288, minimum, d.minimum},
                  {1289, maximum, d.maximum}};
    for (const auto& p : levels) appendFixed24Pair(nonDefault, full, p.id, p.value, 3, p.defaultValue);
    // The envelope's step ends the changed-only text as it must.
    envelope.write(nonDefault, full);
}

// The LFO's frequency knob is the same knob.
int OscModel::frequencyFromPosition(int p) {
    return LfoModel::frequencyFromPosition(p);
}

int OscModel::frequencyPosition(int value) {
    // A text may carry any value: the knob's ends hold it.
    return std::clamp(LfoModel::frequencyPosition(value), 0, kFrequencySteps);
}

int OscModel::knobPosition(int knob) const {
    switch (knob) {
    case kFrequency: return frequencyPosition(frequency);
    case kAmplitude: return static_cast<int>(static_cast<int64_t>(amplitude) * 100 / kUnity);
    case kPhase: return static_cast<int>(static_cast<int64_t>(phase) * 100 / kUnity);
    case kUpDown: return upDown / kUnity;
    case kSquare: return square / kUnity;
    case kSlant: return slant / kUnity;
    case kMin: return rangePosition(minimum);
    case kMax: return rangePosition(maximum);
    case kPortamento: return portamento;
    case kOctave: return octave + 5;
    case kSemi: return semi + 6;
    case kMicro: return micro + 100;
    default: return 0;
    }
}

void OscModel::setKnobPosition(int knob, int p) {
    switch (knob) {
    case kFrequency: frequency = frequencyFromPosition(p); break;
    case kAmplitude: amplitude = p * 167772; break;
    case kPhase: phase = p * 167772; break;
    case kUpDown: upDown = p * kUnity; break;
    case kSquare: square = p * kUnity; break;
    case kSlant: slant = p * kUnity; break;
    case kMin: minimum = rangeFromPosition(p); break;
    case kMax: maximum = rangeFromPosition(p); break;
    case kPortamento: portamento = p; break;
    case kOctave: octave = p - 5; break;
    case kSemi: semi = p - 6; break;
    case kMicro: micro = p - 100; break;
    default: break;
    }
}

QvString OscModel::knobLabel(int knob) const {
    switch (knob) {
    case kFrequency: return printedLabel("%0.3f Hz", frequency / 1000.0);
    case kAmplitude: return printedLabel("%0.3f", real(amplitude));
    case kPhase: return printedLabel("%0.3f", real(phase));
    case kUpDown: return printedLabel("%0.1f %%", real(upDown));
    case kSquare: return printedLabel("%0.1f %%", real(square));
    case kSlant: return printedLabel("%0.1f %%", real(slant));
    case kMin: return printedLabel("%0.3f", real(minimum));
    case kMax: return printedLabel("%0.3f", real(maximum));
    case kPortamento: return printedLabel("%d", portamento);
    case kOctave: return printedLabel("%d", octave);
    case kSemi: return printedLabel("%d", semi);
    case kMicro: return printedLabel("%d cents", micro);
    default: return QvString();
    }
}
