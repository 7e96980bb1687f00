#pragma once
// What the unit editors' value models share: reading a unit text pair by pair into a model, writing 8.24
// pairs whose non-default test is the exact value (a value one step off its default is a change even where
// it prints the same), and printing labels.

#include <cstdint>

#include "base/QvString.h"

// The value of a pair as the editors read it: with a decimal point 8.24, else an integer.
int32_t editorNumber(const char* value);

// "id=value;" with the value printed by formatFixed24 at the precision: always into full, into nonDefault
// when the value is not exactly the default. Either text may be null.
void appendFixed24Pair(QvString* nonDefault, QvString* full, int id, int32_t value, int precision,
                       int32_t defaultValue);

QvString printedLabel(const char* format, ...) QV_PRINTF_FORMAT(1, 2);

// Feeds every pair of a unit text (null: none) to model.applyParam(id, value text).
template <typename Model>
void readUnitText(Model& model, const char* text);

// A value times a factor as an 8.24 product (64-bit intermediate, shifted right by 24).
inline int32_t fixedProduct24(int32_t value, int32_t factor) {
    return static_cast<int32_t>((static_cast<int64_t>(value) * factor) >> 24);
}

#include "base/QvParamString.h"

template <typename Model>
void readUnitText(Model& model, const char* text) {
    parseParamString(&model, text, [](void* target, int id, const char* value) {
        static_cast<Model*>(target)->applyParam(id, value);
        return 0;
    });
}
