#include "composer/ObRule.h"

#include "piece/OmbrileFile.h"
#include "piece/PieceParameterTable.h"

BaseRule::BaseRule(Ombrile_File_ObjectInstance* instance, int kind, PlayingFile* file)
    : ObRuntimeClass(instance, file), kind(kind) {}

void BaseRule::setValues(Ombrile_File_ParameterInstance* value) {
    valueInstance = value;
    values = value ? value->getNumbers() : nullptr;
    count = value ? value->getNumberCount() : 0;
}

void BaseRule::setRuleValue(int index, double x) {
    if (!valueInstance || !values || index < 0 || index >= count) return;
    valueInstance->setNumberAt(index, x);
}

namespace {

// The "Value" parameter of each rule kind.
int valueParameterOfKind(int kind) {
    switch (kind) {
        case kPieceTypeFrequencyJumpRule:
            return 6;
        case kPieceTypeHarmonyRule:
            return 5;
        case kPieceTypeRhythmRule:
            return 8;
        case kPieceTypeScaleRule:
            return 7;
        default:
            return -1;
    }
}

}  // namespace

void applyRuleParameter(ObRuntimeClass* runtime, Ombrile_File_ParameterInstance* value) {
    if (!runtime || !value || runtime->runtimeKind() != 0) return;
    auto* rule = static_cast<BaseRule*>(runtime);
    const Ombrile_File_Parameter* parameter = value->getParameter();
    if (!parameter || parameter->getId() != valueParameterOfKind(rule->ruleKind())) return;
    rule->setValues(value);
}
