#include "editors/ChorusModel.h"

#include <cmath>
#include <limits>

#include "base/QvParamString.h"
#include "legacy/EngineNumber.h"

namespace {

struct Preset {
    float feedback, rate, depth;
};
constexpr Preset kPresets[ChorusModel::kPresetCount] = {
    {0, 400, 1900}, {4, 1100, 6300}, {6, 400, 6300}, {12, 1100, 5300}, {49, 200, 7800}, {86, 100, 1900},
};

// Float to int truncated, held to the int range (a unit text may carry any value).
int truncated(double v) {
    if (!(v == v)) return 0;
    if (v >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (v <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

int readPair(void* target, int id, const char* value) {
    static_cast<ChorusModel*>(target)->applyParam(id, value);
    return 0;
}

}  // namespace

const char* const ChorusModel::kRows[kPresetCount + 1] = {
    "0 - Chorus 1", "1 - Chorus 2", "2 - Chorus 3", "3 - Chorus 4", "4 - FB Chorus", "5 - Flange", "User defined",
};

void ChorusModel::read(const char* text) {
    clear();
    parseParamString(this, text, &readPair);
    applyPreset();
}

void ChorusModel::applyParam(int id, const char* value) {
    const int32_t v = parseEngineNumber(value, 0);
    switch (id) {
    case 0: dry = v; break;
    case 1: wet = v; break;
    case 1024: type = v >= 0 && v < kPresetCount ? v : kUserDefined; break;
    case 1025: rate = static_cast<float>(v) * 15494.0f / 127.0f; break;
    case 1026: depth = static_cast<float>((static_cast<double>(v) + 1.0) * 312.5); break;
    case 1027: feedback = static_cast<float>(v) * 96.0f / 127.0f; break;
    default: break;
    }
}

void ChorusModel::applyPreset() {
    if (type < 0 || type >= kPresetCount) return;
    rate = kPresets[type].rate;
    depth = kPresets[type].depth;
    feedback = kPresets[type].feedback;
}

int ChorusModel::ratePosition() const {
    return truncated(rate / 15494.0f * 127.0f);
}
int ChorusModel::depthPosition() const {
    return truncated(static_cast<double>(depth) / 312.5 - 1.0);
}
int ChorusModel::feedbackPosition() const {
    return truncated(feedback / 96.0f * 127.0f);
}
int ChorusModel::levelPosition(int32_t level) {
    return static_cast<int>(static_cast<int64_t>(level) * kLevelSteps / kUnity);
}
void ChorusModel::setRateFromPosition(int p) {
    rate = static_cast<float>(p) * 15494.0f / 127.0f;
}
void ChorusModel::setDepthFromPosition(int p) {
    depth = static_cast<float>((static_cast<double>(p) + 1.0) * 312.5);
}
void ChorusModel::setFeedbackFromPosition(int p) {
    feedback = static_cast<float>(p) * 96.0f / 127.0f;
}
int32_t ChorusModel::levelFromPosition(int p) {
    return static_cast<int32_t>(static_cast<int64_t>(p) * kUnity / kLevelSteps);
}

QvString ChorusModel::rateLabel() const {
    QvString s;
    s.format("%.3f Hz", static_cast<double>(rate) / 1000.0);
    return s;
}
QvString ChorusModel::depthLabel() const {
    QvString s;
    s.format("%0.1f ms", static_cast<double>(depth) / 1000.0);
    return s;
}
QvString ChorusModel::feedbackLabel() const {
    QvString s;
    s.format("%0.1f %%", static_cast<double>(feedback));
    return s;
}
QvString ChorusModel::levelLabel(int32_t level) {
    QvString s;
    s.format("%0.3f", static_cast<double>(level) / kUnity);
    return s;
}

void ChorusModel::write(QvString* nonDefault, QvString* full) const {
    if (type == kUserDefined || type < 0 || type >= kPresetCount) {
        appendParamInt(nonDefault, full, 1024, kUserDefined, 0);
        // The knobs' whole-number positions; a value that is not zero is always written as changed.
        const struct {
            int id;
            float value;
            int position;
        } mods[] = {{1025, rate, ratePosition()}, {1026, depth, depthPosition()}, {1027, feedback, feedbackPosition()}};
        for (const auto& m : mods) {
            appendParamInt(nullptr, full, m.id, m.position, 0);
            if (m.value != 0.0f) appendParamInt(nonDefault, nullptr, m.id, m.position, ~m.position);
        }
    } else {
        appendParamInt(nonDefault, full, 1024, type, 0);
    }
    appendParamInt(nonDefault, full, 0, dry, 0);
    appendParamInt(nonDefault, full, 1, wet, kUnity);
    if (nonDefault && nonDefault->endsWithChar(';')) nonDefault->removeLastChar();
}
