#pragma once
// Beside FxEditorValues.h, what the index-answering unit models share: 8.24 pairs at any precision whose
// non-default test is the exact value (a value one step off its default is a change even where it prints the
// same), printed labels and the 8.24 product.

#include <cstdint>

#include "base/QvParamString.h"
#include "base/QvString.h"
#include "editors/FxEditorValues.h"

// One knob of a layout with its value label, as a model names it; steps 0 keeps the layout's.
struct UnitKnobRow {
    const char* knob;
    const char* label;
    int steps;
};

// "id=value;" with the value printed by formatFixed24 at the precision: always into full, into nonDefault
// when the value is not exactly the default. Either text may be null.
void appendFixed24Pair(QvString* nonDefault, QvString* full, int id, int32_t value, int precision,
                       int32_t defaultValue);

QvString printedLabel(const char* format, ...) QV_PRINTF_FORMAT(1, 2);

// A value times a factor as an 8.24 product (64-bit intermediate, shifted right by 24).
inline int32_t fixedProduct24(int32_t value, int32_t factor) {
    return static_cast<int32_t>((static_cast<int64_t>(value) * factor) >> 24);
}

// Feeds every pair of a unit text (null: none) to model.applyParam(id, value), over the values it holds.
template <typename Model>
void readUnitText(Model& model, const char* text) {
    fxvalues::readParamText(text, &model, [](void* m, int id, int32_t v) { static_cast<Model*>(m)->applyParam(id, v); });
}
