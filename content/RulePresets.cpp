#include "content/RulePresets.h"

#include <cstring>

namespace {

struct RulePresetRow {
    const char* name;
    const char* values;
};

const RulePresetRow kHarmonyRows[] = {
    {"Use Cell Rules", ""},
    {"Custom", ""},
    {"Default", ".0469 0 0 .079 .1099 .127 .079 .079 .079 .0149 .012 0 0"},
    {nullptr, nullptr},
};

const RulePresetRow kNextNoteRows[] = {
    {"Use Cell Rules", ""},
    {"Custom", ""},
    {"Default", ".0379 .127 .127 .0879 .0379 .025 .012 .012 .012 .012 .006 .003 0"},
    {nullptr, nullptr},
};

const RulePresetRow kScaleRows[] = {
    {"Use Cell Rules", ""},
    {"Custom", ""},
    {"Default", ".127 0 .063 0 .127 .063 0 .127 0 .063 0 .063"},
    {"Major", "1.0000 0.0000 0.4961 0.0000 1.0000 0.4961 0.0000 1.0000 0.0000 0.4961 0.0000 0.4961"},
    {"Minor", "1.0000 0.0000 1.0000 1.0000 0.0000 1.0000 0.0000 1.0000 1.0000 0.0000 1.0000 0.0000"},
    {"Dorian", "1.0000 0.0000 0.4961 0.4961 0.0000 0.4961 0.0000 1.0000 0.0000 0.4961 0.4961 0.0000"},
    {"Hypodorian", "1.0000 0.0000 0.4961 0.4961 0.0000 0.4961 0.0000 1.0000 0.4961 0.0000 0.4961 0.0000"},
    {"Hypolydian", "1.0000 0.0000 0.4961 0.0000 1.0000 0.4961 0.0000 1.0000 0.0000 0.4961 0.0000 0.4961"},
    {"Hypomixolydian", "1.0000 0.0000 0.4961 0.4961 0.0000 0.4961 0.0000 1.0000 0.0000 0.4961 0.4961 0.0000"},
    {"Hypophyrgian", "1.0000 0.4961 0.0000 0.4961 0.0000 0.4961 0.4961 0.0000 0.4961 0.0000 0.4961 0.0000"},
    {"Lydian", "1.0000 0.0000 0.4961 0.0000 1.0000 0.0000 0.4961 1.0000 0.0000 0.4961 0.0000 0.4961"},
    {"Mixolydian", "1.0000 0.0000 0.4961 0.0000 1.0000 0.4961 0.0000 1.0000 0.0000 0.4961 0.4961 0.0000"},
    {"Pentatonic", "1.0000 0.0000 1.0000 0.0000 0.0000 1.0000 0.0000 1.0000 0.0000 1.0000 0.0000 0.0000"},
    {"Phyrgian", "1.0000 0.4961 0.0000 0.4961 0.0000 0.4961 0.0000 1.0000 0.4961 0.0000 0.4961 0.0000"},
    {nullptr, nullptr},
};

const RulePresetRow kRhythmRows[] = {
    {"Use Cell Rules", ""},
    {"Custom", ""},
    {"Default", "0 0 .127 .063 .063 .0309 .0309 0 0"},
    {"All But Dotted", "1.0000 1.0000 1.0000 0.0000 1.0000 0.0000 1.0000 1.0000 1.0000"},
    {"Slow", "1.0000 1.0000 1.0000 0.0000 1.0000 0.0000 0.0000 0.0000 0.0000"},
    {"Fast Syncopated", "0.0000 0.0000 0.0000 0.0000 0.0000 1.0000 1.0000 1.0000 1.0000"},
    {"Fast Plain", "0.0000 0.0000 0.0000 0.0000 0.0000 0.0000 1.0000 0.0000 1.0000"},
    {"Very Slow", "1.0000 0.0000 0.5000 0.0000 0.2727 0.0000 0.0000 0.0000 0.0000"},
    {"Semiquavers Only", "0.0000 0.0000 0.0000 0.0000 0.0000 0.0000 0.0000 0.0000 1.0000"},
    {"Middle", "0.0000 1.0000 0.0000 1.0000 1.0000 1.0000 0.0000 1.0000 0.0000"},
    {"Everything", "1.0000 1.0000 1.0000 1.0000 1.0000 1.0000 1.0000 1.0000 1.0000"},
    {nullptr, nullptr},
};

const RulePresetRow* tableOf(int kind) {
    switch (kind) {
        case RulePresetKind::kHarmony: return kHarmonyRows;
        case RulePresetKind::kNextNote: return kNextNoteRows;
        case RulePresetKind::kScale: return kScaleRows;
        case RulePresetKind::kRhythm: return kRhythmRows;
        default: return nullptr;
    }
}

// The row, or null when the table ends before it.
const RulePresetRow* rowOf(const RulePresetRow* table, int row) {
    if (row < 0) return nullptr;
    for (int i = 0; table[i].name; ++i)
        if (i == row) return &table[i];
    return nullptr;
}

}  // namespace

int findRulePreset(int kind, const char* name) {
    const RulePresetRow* table = tableOf(kind);
    if (!table) table = kScaleRows;
    if (!name) return -1;
    for (int i = 0; table[i].name; ++i)
        if (std::strcmp(table[i].name, name) == 0) return i;
    return -1;
}

const char* rulePresetValues(int kind, int row) {
    const RulePresetRow* table = tableOf(kind);
    if (!table) return "Unknown";
    const RulePresetRow* r = rowOf(table, row);
    return r ? r->values : "";
}

const char* rulePresetName(int kind, int row) {
    const RulePresetRow* table = tableOf(kind);
    const RulePresetRow* r = table ? rowOf(table, row) : nullptr;
    return r ? r->name : "Unknown";
}

int rulePresetCount(int kind) {
    const RulePresetRow* table = tableOf(kind);
    int n = 0;
    while (table && table[n].name) ++n;
    return n;
}
