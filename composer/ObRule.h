#pragma once
// The four rule kinds voices compose with: next-note (frequency jump), harmony, rhythm and scale. A rule is a
// list of 8.24 weights (1.0 = 0x1000000) that belongs to the rule's "Value" parameter value; the rule only
// points at it, so an edit of the value reaches a playing rule at once.

#include <cstdint>

#include "composer/ObRuntimeClass.h"

class Ombrile_File_ParameterInstance;

class BaseRule : public ObRuntimeClass {
public:
    // kind: the rule's object type, 2 next-note, 3 harmony, 4 rhythm, 5 scale.
    BaseRule(Ombrile_File_ObjectInstance* instance, int kind, PlayingFile* file = nullptr);
    ~BaseRule() override = default;

    int runtimeKind() const override { return 0; }
    int ruleKind() const { return kind; }

    // Points the rule at the value's weights (the apply callback of parameters 5, 6, 7 and 8).
    void setValues(Ombrile_File_ParameterInstance* value);

    // Weight i in 8.24; 0 outside 0..count-1 or without values.
    int32_t weight(int index) const { return values && index >= 0 && index < count ? values[index] : 0; }
    // Weight i = x x 2^24 truncated, through the value that owns the weights; out-of-range indexes change nothing.
    void setRuleValue(int index, double x);

    const int32_t* values = nullptr;
    int32_t count = 0;

private:
    Ombrile_File_ParameterInstance* valueInstance = nullptr;
    int kind;
};

class FJRule : public BaseRule {
public:
    explicit FJRule(Ombrile_File_ObjectInstance* instance, PlayingFile* file = nullptr) : BaseRule(instance, 2, file) {}
};
class HRule : public BaseRule {
public:
    explicit HRule(Ombrile_File_ObjectInstance* instance, PlayingFile* file = nullptr) : BaseRule(instance, 3, file) {}
};
class RRule : public BaseRule {
public:
    explicit RRule(Ombrile_File_ObjectInstance* instance, PlayingFile* file = nullptr) : BaseRule(instance, 4, file) {}
};
class SRule : public BaseRule {
public:
    explicit SRule(Ombrile_File_ObjectInstance* instance, PlayingFile* file = nullptr) : BaseRule(instance, 5, file) {}
};

// The value counts of the kinds: next-note, harmony and scale 12, rhythm 9.
inline constexpr int kObRuleValueCount = 12;
inline constexpr int kObRhythmRuleValueCount = 9;

// The rule handler of the parameter table: parameters 5, 6, 7 and 8 on a rule of the matching kind.
void applyRuleParameter(ObRuntimeClass* runtime, Ombrile_File_ParameterInstance* value);
