#pragma once
// The fixed preset rows of the composition rules the mixer can override: per rule kind (5 harmony, 6 next
// note, 7 scale, 8 rhythm) row 0 keeps the cell's own rules, row 1 is the user's own values, row 2 the
// default values and the rows after it named presets. The texts are constants.

namespace RulePresetKind {
constexpr int kHarmony = 5;
constexpr int kNextNote = 6;
constexpr int kScale = 7;
constexpr int kRhythm = 8;
}  // namespace RulePresetKind

constexpr int kRulePresetUseCellRules = 0;
constexpr int kRulePresetCustom = 1;

// The row whose name equals name byte for byte, or -1. A kind outside 5..8 is looked up among the scales.
int findRulePreset(int kind, const char* name);
// The row's values; "" for a row the table lacks, "Unknown" for a kind outside 5..8.
const char* rulePresetValues(int kind, int row);
// The row's name; "Unknown" for a row the table lacks or a kind outside 5..8.
const char* rulePresetName(int kind, int row);
// Rows in the kind's table; 0 for a kind outside 5..8.
int rulePresetCount(int kind);
