#pragma once
// What the unit editors' value models share, without any gadget: the 8.24 conversions of their knobs, the
// label and pair printers, and a knob table type through which a model names, for each knob, its slider and
// label in the layout, its number of steps and its three mappings. A dialog moves the table to and from its
// gadgets (QssFxKnobEditor.h); a test drives the same table headless.

#include <cstdint>
#include <span>

#include "base/QvString.h"

namespace fxvalues {

constexpr int32_t kUnity = 1 << 24;

// Float to int truncated toward zero, held to the int range (a unit text may carry any value).
int clampedInt(double v);
// p × 2^24 / steps and v × steps / 2^24, both in 64 bits and truncated toward zero.
int32_t levelFromPosition(int p, int steps = 100);
int levelPosition(int64_t v, int steps = 100);

QvString intText(int v, const char* suffix = "");
// format applied to v / 2^24.
QvString unitText(int32_t v, const char* format);
// An 8.24 pair printed with three decimals ("1.", ".6", "-10."); in nonDefault when the stored value differs.
void appendFixedPair(QvString* nonDefault, QvString* full, int id, int32_t v, int32_t defaultValue);
// The same pair when the printed value differs from the printed default.
void appendPrintedPair(QvString* nonDefault, QvString* full, int id, int32_t v, int32_t defaultValue);
// The non-default text ends without its final ";".
void endNonDefault(QvString* nonDefault);

// Reads a unit text into a model: its defaults, then each pair's value through the engine's automatic number
// reader handed to Model::applyParam(id, value).
void readParamText(const char* text, void* model, void (*apply)(void* model, int id, int32_t value));
template <class Model>
void readInto(Model& model, const char* text) {
    model = Model{};
    readParamText(text, &model, [](void* m, int id, int32_t v) { static_cast<Model*>(m)->applyParam(id, v); });
}

}  // namespace fxvalues

// One knob or slider of a model: where it stands in the layout and how its position maps to the value.
template <class Model>
struct FxKnob {
    const char* slider;
    const char* label;  // null: no label
    int steps;          // 0: the layout's own
    int (*position)(const Model& m);
    void (*set)(Model& m, int position);
    QvString (*text)(const Model& m);
};

template <class Model>
const FxKnob<Model>* findKnob(std::span<const FxKnob<Model>> knobs, const char* slider) {
    for (const FxKnob<Model>& k : knobs)
        if (QvString(k.slider).compare(slider) == 0) return &k;
    return nullptr;
}

// The tempo list of the LFO and delay editors: rows that start with their two-digit sync code.
struct BpmSyncList {
    static constexpr int kRows = 22;
    static const char* const kRowTexts[kRows];
    // The first row whose first three characters are "%02d-" of the code (case aside); -1 for none.
    static int rowOfCode(int code);
    // The whole number a row text starts with.
    static int codeOfRow(const char* rowText);
    // A row text provider: a row shows from its fourth character ("01-BPM" shows "BPM").
    static const char* shownText(void* context, const char* rowText);
};
