#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "piece/OmbrileFile.h"
#include "piece/PieceParameterTable.h"

namespace {

TEST(ParameterTable, ShapeAndEndRows) {
    int rows = 0;
    std::set<int> ids;
    for (const PieceParameterDefinition* r = pieceParameterTable; r->name; ++r, ++rows) {
        EXPECT_TRUE(ids.insert(r->id).second) << "duplicate parameter id " << r->id;
        EXPECT_GE(r->objectType, 1);
        EXPECT_LE(r->objectType, 7);
        ASSERT_NE(r->defaultText, nullptr) << r->id;
    }
    EXPECT_EQ(rows, kPieceParameterCount);
    EXPECT_EQ(pieceParameterTable[kPieceParameterCount].name, nullptr);

    int texts = 0;
    std::set<int> valueIds;
    for (const PieceValueText* r = pieceValueTextTable; r->id; ++r, ++texts) {
        ASSERT_NE(r->text, nullptr);
        EXPECT_TRUE(valueIds.insert(r->id).second) << "duplicate value id " << r->id;
    }
    EXPECT_EQ(texts, kPieceValueTextCount);
    EXPECT_EQ(*valueIds.begin(), 1);
    EXPECT_EQ(*valueIds.rbegin(), 299);
    EXPECT_EQ(pieceValueTextTable[kPieceValueTextCount].text, nullptr);
}

TEST(ParameterTable, SampleRowsInTableOrder) {
    struct Row {
        int index, type, id;
        const char* name;
        const char* defaultText;
        int kind, first, last;
        const char* shortName;
        PieceApplier applier;
    };
    const Row cases[] = {
        {0, 1, 3, "Title", "?", 1, 0, 0, nullptr, PieceApplier::None},
        {2, 1, 90, "Midi File Recordable ?", "Yes", 5, 1, 2, nullptr, PieceApplier::None},
        {10, 2, 6, "Value", ".0379 .127 .127 .0879 .0379 .025 .012 .012 .012 .012 .006 .003 0", 9, 0, 0, nullptr,
         PieceApplier::Rule},
        {14, 6, 10, "Tempo", "40", 2, 1, 400, nullptr, PieceApplier::Piece},
        {17, 6, 14, "Meter", "4:4", 5, 222, 241, nullptr, PieceApplier::Piece},
        {23, 6, 19, "Piece Roots", "Ab A Bb B C Db D Eb E F Gb G", 7, 242, 259, nullptr, PieceApplier::Piece},
        {30, 6, 312, "Script_Start", "", 20, 0, 0, "Start", PieceApplier::ChangeHook},
        {38, 7, 34, "Ambient Gap Min", "2000", 2, 0, 32000, "Gap Minimum", PieceApplier::Voice},
        {57, 7, 55, "Portamento (65)", "-1", 2, -1, 127, "Portamento (84)", PieceApplier::Voice},
        {71, 7, 69, "Voice Type", "Rhythmic", 16, 6, 11, nullptr, PieceApplier::Voice},
        {97, 7, 140, "Pitch Bend Offset", "0", 2, -8192, 8191, "Pitch Bend Offset", PieceApplier::Voice},
        {171, 6, 324, "Length Units", "Seconds", 5, 261, 262, nullptr, PieceApplier::Piece},
        {175, 7, 328, "Articulation Change Range", "0", 2, 0, 100, "Change Range", PieceApplier::Voice},
    };
    for (const Row& c : cases) {
        const PieceParameterDefinition& r = pieceParameterTable[c.index];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(r.objectType, c.type);
        EXPECT_EQ(r.id, c.id);
        EXPECT_STREQ(r.name, c.name);
        EXPECT_STREQ(r.defaultText, c.defaultText);
        EXPECT_EQ(r.kind, c.kind);
        EXPECT_EQ(r.first, c.first);
        EXPECT_EQ(r.last, c.last);
        if (c.shortName)
            EXPECT_STREQ(r.shortName, c.shortName);
        else
            EXPECT_EQ(r.shortName, nullptr);
        EXPECT_STREQ(r.displayName(), c.shortName ? c.shortName : c.name);
        EXPECT_EQ(r.appliedBy, c.applier);
        EXPECT_EQ(r.apply == nullptr, c.applier == PieceApplier::None);
    }
}

// Consistency checks that catch a mistyped row anywhere in the table, not just at the sampled ones.
TEST(ParameterTable, RowsAgreeWithTheirKinds) {
    std::set<int> references, scripts, weights, envelopes;
    for (const PieceParameterDefinition* r = pieceParameterTable; r->name; ++r) {
        SCOPED_TRACE(r->id);
        EXPECT_EQ(r->appliedBy == PieceApplier::None, r->objectType == kPieceTypeFile);
        if (pieceKindUsesValueIds(r->kind)) {
            EXPECT_GE(r->first, 1);
            EXPECT_LE(r->last, kPieceValueTextCount);
            EXPECT_LE(r->first, r->last);
            EXPECT_GE(pieceChoiceOffset(r, r->defaultText), 0) << r->defaultText;
        }
        if (pieceReferencedObjectType(r->kind) != 0) references.insert(r->id);
        if (r->kind == kPieceKindScript) {
            scripts.insert(r->id);
            EXPECT_STREQ(r->defaultText, "");
        }
        if (r->kind == kPieceKindRuleWeights) {
            weights.insert(r->id);
            EXPECT_EQ(r->objectType, r->id == 6 ? 2 : r->id == 5 ? 3 : r->id == 8 ? 4 : 5);
        }
        if (r->kind == kPieceKindEnvelope) {
            envelopes.insert(r->id);
            EXPECT_GE(lookupValueId(r->defaultText), 285);
            EXPECT_LE(lookupValueId(r->defaultText), 291);
        }
    }
    EXPECT_EQ(references, (std::set<int>{25, 26, 27, 41, 61, 62, 63, 64, 138}));
    EXPECT_EQ(scripts, (std::set<int>{312, 313, 314, 315, 316, 317, 318, 319, 320, 321, 322}));
    EXPECT_EQ(weights, (std::set<int>{5, 6, 7, 8}));
    EXPECT_EQ(envelopes, (std::set<int>{59, 65, 66, 67, 68, 70, 72}));

    const int piece[] = {312, 314, 315, 318, 320}, voice[] = {313, 316, 317, 319, 321, 322};
    const char* shortNames[] = {"Start", "Bar", "MIDI In CC", "MIDI In Note", "Stop", "Composed"};
    for (int i = 0; i < 6; ++i) {
        const PieceParameterDefinition* v = lookupParameterDefinition(voice[i]);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->objectType, kPieceTypeVoice);
        EXPECT_STREQ(v->shortName, shortNames[i]);
        if (i == 5) break;
        const PieceParameterDefinition* p = lookupParameterDefinition(piece[i]);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->objectType, kPieceTypePiece);
        EXPECT_STREQ(p->name, v->name);
        EXPECT_STREQ(p->shortName, shortNames[i]);
    }
}

TEST(ValueTextTable, GeneratedRangesAndOddities) {
    char expected[32];
    for (int id = 32; id <= 159; ++id) {
        std::snprintf(expected, sizeof expected, "%03d-", id - 31);
        EXPECT_EQ(std::strncmp(lookupOptionText(id), expected, 4), 0) << id;
    }
    for (int id = 160; id <= 220; ++id) {
        std::snprintf(expected, sizeof expected, "D%03d-", id - 133);
        EXPECT_EQ(std::strncmp(lookupOptionText(id), expected, 5), 0) << id;
    }
    // Table order is not id order after 23.
    const int order[] = {22, 23, 30, 31, 26, 24, 25, 27, 28, 29, 32};
    for (int i = 0; i < 11; ++i) EXPECT_EQ(pieceValueTextTable[21 + i].id, order[i]);

    const std::pair<int, const char*> texts[] = {
        {1, "No"},
        {23, "4 - Sawtooth (Max-Min)"},
        {25, "Quantized Beats (60ths of a)"},
        {119, "088-Lead 8 (bass + lead)"},
        {159, "128-Gunshot"},
        {220, "D087-Open Surto"},
        {241, "12:8"},
        {242, "Ab A Bb B C Db D Eb E F Gb G"},
        {260, "?"},
        {269, "Hypophyrgian"},
        {284, "Out to MIDI Yoke:  1"},
        {292, ".2984 1 1 .6921 .2984 .1969 .0945 .0945 .0945 .0945 .0472 .0236"},
        {299, "1 0 .5 0 1 .5 0 1 0 .5 0 .5"},
    };
    for (const auto& [id, text] : texts) EXPECT_STREQ(lookupOptionText(id), text) << id;
}

TEST(ParameterLookUps, ValueIdsAndOptionTexts) {
    const std::pair<const char*, int> valueIds[] = {
        {"Seconds (thousandths of a)", 3},  // first of 3, 12, 30 and 26
        {"Beats (60ths of a)", 4},
        {"Chordal Harmony", 15},
        {"?", 221},
        {"0-100%=64", 290},
        {"Out to MIDI Yoke:  1", 284},
        {"Out to MIDI Yoke: 1", -1},
        {"no", -1},  // exact case
        {"", -1},
        {nullptr, -1},
    };
    for (const auto& [text, id] : valueIds) EXPECT_EQ(lookupValueId(text), id) << (text ? text : "(null)");

    EXPECT_EQ(lookupOptionText(0), nullptr);
    for (int id : {25000, 300, -1, -300}) EXPECT_STREQ(lookupOptionText(id), "") << id;
    EXPECT_STREQ(lookupOptionText(26), "Seconds (thousandths of a)");
    EXPECT_STREQ(lookupOptionText(32), "001-Acoustic Grand Piano");

    for (int id = 1; id <= kPieceValueTextCount; ++id) {
        int again = lookupValueId(lookupOptionText(id));
        EXPECT_GE(again, 1);
        EXPECT_STREQ(lookupOptionText(again), lookupOptionText(id));
    }
}

TEST(ParameterLookUps, DefinitionsAndObjectTypes) {
    ASSERT_NE(lookupParameterDefinition(10), nullptr);
    EXPECT_STREQ(lookupParameterDefinition(10)->name, "Tempo");
    EXPECT_STREQ(lookupParameterDefinition(329)->name, "Wembric?");
    for (int id : {0, 1, 2, 9, 330, -5}) EXPECT_EQ(lookupParameterDefinition(id), nullptr) << id;

    const std::pair<const char*, int> types[] = {
        {"File", 1},
        {"Next Note Rule", 2},
        {"Frequency Jump Rule", 2},
        {"FrequencyJumpRule", 2},
        {"HarmonyRule", 3},
        {"Rhythm Rule", 4},
        {"ScaleRule", 5},
        {"Piece", 6},
        {"Voice", 7},
        {"Voices", 0},
        {"voice", 0},
        {"", 0},
        {nullptr, 0},
    };
    for (const auto& [text, type] : types) EXPECT_EQ(objectTypeByName(text), type) << (text ? text : "(null)");

    EXPECT_STREQ(objectTypeName(2), "Frequency Jump Rule");
    EXPECT_STREQ(objectTypeName(7), "Voice");
    EXPECT_EQ(objectTypeName(0), nullptr);
    EXPECT_EQ(objectTypeName(8), nullptr);
}

TEST(ParameterLookUps, ChoiceOffsets) {
    const PieceParameterDefinition* chordUnit = lookupParameterDefinition(197);  // ids 24..26
    const PieceParameterDefinition* followUnit = lookupParameterDefinition(99);  // ids 12..14
    const PieceParameterDefinition* patch = lookupParameterDefinition(48);       // ids 32..220
    const PieceParameterDefinition* tempo = lookupParameterDefinition(10);
    struct Case {
        const PieceParameterDefinition* row;
        const char* text;
        int offset;
    };
    const Case cases[] = {
        {chordUnit, "Seconds (thousandths of a)", 2},
        {chordUnit, "Quantized Beats (60ths of a)", 1},
        {followUnit, "Seconds (thousandths of a)", 0},
        {followUnit, "Quantized Beats (60ths of a)", -1},
        {patch, "098-FX 2 (soundtrack)", 97},
        {patch, "D036-Kick Drum 1", 137},
        {patch, "098-fx 2 (soundtrack)", -1},
        {tempo, "40", -1},
        {nullptr, "No", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pieceChoiceOffset(c.row, c.text), c.offset) << c.text;
        if (c.offset >= 0) EXPECT_STREQ(pieceChoiceText(c.row, c.offset), c.text);
    }
    EXPECT_EQ(pieceChoiceText(chordUnit, 3), nullptr);
    EXPECT_EQ(pieceChoiceText(chordUnit, -1), nullptr);
    EXPECT_EQ(pieceChoiceText(tempo, 0), nullptr);
}

TEST(ParsePatchText, ProgramsDrumsAndBanks) {
    struct Case {
        const char* text;
        bool drum;
        int program;
        bool msbGiven;
        int msb;
        bool lsbGiven;
        int lsb;
    };
    const Case cases[] = {
        {"098-FX 2 (soundtrack)", false, 97, false, 0, false, 0},
        {"D036-Kick Drum 1", true, 36, false, 0, false, 0},
        {"d10", true, 10, false, 0, false, 0},
        {"129", false, 127, false, 0, false, 0},
        {"0", false, 0, false, 0, false, 0},
        {"-40", false, 0, false, 0, false, 0},
        {"99999999999999999999", false, 127, false, 0, false, 0},
        {"  \t5.3.7", false, 4, true, 3, true, 7},
        {"D200.500", true, 127, true, 127, false, 0},
        {"1-Piano x.", false, 0, true, 0, false, 0},
        {"", false, 0, false, 0, false, 0},
        {nullptr, false, 0, false, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        PiecePatchText p = parsePatchText(c.text);
        EXPECT_EQ(p.drum, c.drum);
        EXPECT_EQ(p.program, c.program);
        EXPECT_EQ(p.bankMsbGiven, c.msbGiven);
        EXPECT_EQ(p.bankMsb, c.msb);
        EXPECT_EQ(p.bankLsbGiven, c.lsbGiven);
        EXPECT_EQ(p.bankLsb, c.lsb);
    }
}

std::string applied;
void recordVoice(ObRuntimeClass*, Ombrile_File_ParameterInstance*) {
    applied += 'V';
}
void recordPiece(ObRuntimeClass*, Ombrile_File_ParameterInstance*) {
    applied += 'P';
}
void recordRule(ObRuntimeClass*, Ombrile_File_ParameterInstance*) {
    applied += 'R';
}
void recordHook(ObRuntimeClass*, Ombrile_File_ParameterInstance*) {
    applied += 'H';
}

TEST(ParameterApply, RowsForwardToTheInstalledSetters) {
    const PieceApplyHandlers saved = pieceApplyHandlers();
    // Nothing installed: a change goes nowhere and must not crash.
    setPieceApplyHandlers(PieceApplyHandlers{});
    lookupParameterDefinition(10)->apply(nullptr, nullptr);

    PieceApplyHandlers h;
    h.voice = recordVoice;
    h.piece = recordPiece;
    h.rule = recordRule;
    h.changeHook = recordHook;
    setPieceApplyHandlers(h);
    applied.clear();
    for (int id : {48, 10, 7, 313, 12}) lookupParameterDefinition(id)->apply(nullptr, nullptr);
    EXPECT_EQ(applied, "VPRHH");
    EXPECT_EQ(lookupParameterDefinition(3)->apply, nullptr);
    setPieceApplyHandlers(saved);
}

}  // namespace
