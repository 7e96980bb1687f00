// The piece editor's tree and pattern rows as data: what the lists hold, where they start, which editor a
// parameter gets, and how pattern rows split, join, move and refuse what the parser would not take.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "base/QvRandom.h"
#include "editors/OmbrileParameterTree.h"
#include "editors/OmbrilePatternRows.h"
#include "piece/OmbrileFile.h"
#include "piece/PieceParameterTable.h"

namespace {

Ombrile_File_ObjectInstance* addInstance(Ombrile_File& doc, int type, const char* name) {
    return doc.objectByType(type)->addInstance(name, false, true, nullptr);
}

Ombrile_File_ObjectInstance* firstVoice(Ombrile_File& doc) {
    return doc.objectByType(kPieceTypeVoice)->instanceAt(1);
}

std::vector<std::string> names(const OmbrileParameterRows& rows) {
    return rows.names;
}

TEST(PieceTree, ObjectRowsFollowTheTypeOrderAndSkipTheHiddenRules) {
    Ombrile_File doc(nullptr, nullptr, 0);
    addInstance(doc, kPieceTypeScaleRule, kOmbrileOverrideRuleName);
    addInstance(doc, kPieceTypeFrequencyJumpRule, "Jumps");
    addInstance(doc, kPieceTypeVoice, "Lead");
    const std::vector<OmbrileObjectRow> rows = ombrileObjectRows(&doc);
    ASSERT_FALSE(rows.empty());
    std::vector<int> types;
    for (const OmbrileObjectRow& row : rows) {
        EXPECT_EQ(row.text.find("FR\x01"), std::string::npos) << row.text;
        types.push_back(row.instance->getObjectType());
    }
    // Voices, scale, harmony, next-note, rhythm: each type's rows together, in that order.
    const std::vector<int> order = {7, 5, 3, 2, 4};
    size_t at = 0;
    for (int type : types) {
        while (at < order.size() && order[at] != type) ++at;
        ASSERT_LT(at, order.size()) << "type " << type << " out of order";
    }
    bool sawJumps = false;
    for (const OmbrileObjectRow& row : rows) sawJumps |= row.text == "Next Note Rule - Jumps";
    EXPECT_TRUE(sawJumps);
    QvColour colour = 0;
    EXPECT_TRUE(ombrileObjectRowColour("Voice - Lead", &colour));
    EXPECT_EQ(colour, 0x000000FFu);
    EXPECT_FALSE(ombrileObjectRowColour("Scale Rule - Voice - x", &colour));
}

TEST(PieceTree, GroupsOfEachType) {
    const std::vector<std::string> voice = ombrileGroupsOf(kPieceTypeVoice);
    ASSERT_EQ(voice.size(), 21u);
    EXPECT_EQ(voice.front(), "Basics");
    EXPECT_EQ(voice[15], "User Env 1 - Volume");
    EXPECT_EQ(voice.back(), "Env - Vel Ch Range");
    EXPECT_EQ(ombrileGroupsOf(kPieceTypeFrequencyJumpRule), std::vector<std::string>{"Next Note Rule"});
    EXPECT_EQ(ombrileGroupsOf(kPieceTypeScaleRule), std::vector<std::string>{"Scale Rule"});
    EXPECT_TRUE(ombrileGroupsOf(kPieceTypePiece).empty());
}

TEST(PieceTree, AVoiceOpensOnItsTypesGroupWithItsMainParameter) {
    struct Case {
        const char* voiceType;
        const char* group;
        const char* parameter;
    } cases[] = {
        {"Listening", "Basics", "Patch"},
        {"Rhythmic", "Basics", "Patch"},
        {"Follows", "Following", "Follow Named Voice"},
        {"Ambient", "Ambient", "Ambient Duration"},
        {"Repeat Bar", "Repeat", "Repeat For Bars"},
        {"FixedPattern", "Patterns", "Patterns"},
        {"Fixed Pattern", "Patterns", "Patterns"},
    };
    Ombrile_File doc(nullptr, nullptr, 0);
    Ombrile_File_ObjectInstance* voice = firstVoice(doc);
    ASSERT_NE(voice, nullptr);
    const std::vector<std::string> groups = ombrileGroupsOf(kPieceTypeVoice);
    for (const Case& c : cases) {
        voice->parameterInstanceById(69)->setValue(c.voiceType);
        const std::string group = groups[static_cast<size_t>(ombrileInitialGroup(voice))];
        EXPECT_EQ(group, c.group) << c.voiceType;
        const OmbrileParameterRows rows = ombrileParameterRows(voice, group);
        EXPECT_EQ(rows.names[static_cast<size_t>(rows.selected)], c.parameter) << c.voiceType;
    }
}

TEST(PieceTree, ParameterListsLeaveOutMuteAndUneditableKinds) {
    Ombrile_File doc(nullptr, nullptr, 0);
    Ombrile_File_ObjectInstance* voice = firstVoice(doc);
    EXPECT_EQ(names(ombrileParameterRows(voice, "Basics"))[1], "Mute");
    const OmbrileParameterRows micro = ombrileParameterRows(voice, "Micro Controller 1");
    EXPECT_EQ(micro.names.front(), "User Controller 1 Mode");
    for (int id : micro.ids) EXPECT_NE(id, 184);
    EXPECT_EQ(ombrileParameterRows(voice, "Note to MIDI CC Map").ids, (std::vector<int>{297, 299, 301}));
    EXPECT_EQ(ombrileParameterRows(voice, "Env - Velocity").ids, std::vector<int>{65});
    EXPECT_EQ(ombrileParameterRows(voice, "User Env 2 - Pan").ids, (std::vector<int>{295, 59}));
    // An empty group name is Basics.
    EXPECT_EQ(ombrileParameterRows(voice, "").ids, ombrileParameterRows(voice, "Basics").ids);
    Ombrile_File_ObjectInstance* scale = doc.objectByType(kPieceTypeScaleRule)->instanceAt(1);
    ASSERT_NE(scale, nullptr);
    EXPECT_EQ(ombrileParameterRows(scale, "Scale Rule").ids, std::vector<int>{7});
}

TEST(PieceTree, EditorByKindAndSegmentedSliders) {
    struct Case {
        int kind;
        OmbrileEditor editor;
    } cases[] = {{1, OmbrileEditor::Text},     {2, OmbrileEditor::Slider},    {3, OmbrileEditor::Slider},
                 {4, OmbrileEditor::Slider},   {5, OmbrileEditor::Choice},    {6, OmbrileEditor::Choice},
                 {7, OmbrileEditor::Choice},   {16, OmbrileEditor::Choice},   {11, OmbrileEditor::Choice},
                 {15, OmbrileEditor::Choice},  {9, OmbrileEditor::Rule},      {10, OmbrileEditor::Envelope},
                 {19, OmbrileEditor::Patterns}, {8, OmbrileEditor::None},     {20, OmbrileEditor::None}};
    for (const Case& c : cases) EXPECT_EQ(ombrileEditorOf(c.kind), c.editor) << c.kind;

    // Of the parameters the tree lists, exactly these get the segmented slider.
    const std::set<int> segmented = {34, 35, 36, 37, 100, 103, 194, 199, 190, 191, 212, 210, 211, 213, 151, 152, 156};
    std::set<int> found;
    Ombrile_File doc(nullptr, nullptr, 0);
    for (const std::string& group : ombrileGroupsOf(kPieceTypeVoice))
        for (int id : ombrileParameterRows(firstVoice(doc), group).ids) {
            const PieceParameterDefinition* d = lookupParameterDefinition(id);
            if (ombrileEditorOf(d->kind) == OmbrileEditor::Slider && ombrileSliderSegmented(d)) found.insert(id);
        }
    EXPECT_EQ(found, segmented);
    EXPECT_FALSE(ombrileSliderSegmented(lookupParameterDefinition(155)));  // Micro Volume Update, 0..1000
}

TEST(PieceTree, ChoiceRows) {
    Ombrile_File doc(nullptr, nullptr, 0);
    Ombrile_File_ObjectInstance* bass = firstVoice(doc);
    bass->rename("Bass", 0);
    addInstance(doc, kPieceTypeVoice, "Lead");
    addInstance(doc, kPieceTypeHarmonyRule, "Close");

    // An unknown patch is appended and selected; nothing is written to the value.
    Ombrile_File_ParameterInstance* patch = bass->parameterInstanceById(48);
    patch->setValue("131-Own Patch");
    OmbrileChoiceRows rows = ombrileChoiceRows(patch);
    EXPECT_EQ(rows.rows.size(), 190u);
    EXPECT_EQ(rows.rows.front(), "001-Acoustic Grand Piano");
    EXPECT_EQ(rows.rows[188], "D087-Open Surto");
    EXPECT_TRUE(rows.appended);
    EXPECT_EQ(rows.selected, 189);
    EXPECT_STREQ(patch->getText(), "131-Own Patch");

    patch->setValue("001-Acoustic Grand Piano");
    rows = ombrileChoiceRows(patch);
    EXPECT_FALSE(rows.appended);
    EXPECT_EQ(rows.selected, 0);

    EXPECT_EQ(ombrileChoiceRows(bass->parameterInstanceById(69)).rows,
              (std::vector<std::string>{"Rhythmic", "Ambient", "Follows", "Repeat Bar", "Fixed Pattern", "Listening"}));
    // A voice follows the others only; it may repeat itself.
    const std::vector<std::string> follow = ombrileChoiceRows(bass->parameterInstanceById(41)).rows;
    EXPECT_EQ(follow.front(), "?");
    EXPECT_EQ(std::count(follow.begin(), follow.end(), "Bass"), 0);
    EXPECT_EQ(std::count(follow.begin(), follow.end(), "Lead"), 1);
    const std::vector<std::string> repeat = ombrileChoiceRows(bass->parameterInstanceById(138)).rows;
    EXPECT_EQ(std::count(repeat.begin(), repeat.end(), "Bass"), 1);
    const std::vector<std::string> harmony = ombrileChoiceRows(bass->parameterInstanceById(62)).rows;
    EXPECT_EQ(harmony.front(), "?");
    EXPECT_EQ(std::count(harmony.begin(), harmony.end(), "Close"), 1);
    EXPECT_EQ(ombrileChoiceRows(bass->parameterInstanceById(97)).rows.size(), 21u);
}

TEST(PieceTree, TypedNumbersClampOnlyOutsideTheRange) {
    struct Case {
        int id;
        const char* typed;
        const char* stored;
        bool clamped;
    } cases[] = {
        {36, "40000", "32000", true},
        {36, "-5", "0", true},
        {49, "12ab", "12ab", false},
        {49, "16", "16", false},
        {49, "17", "16", true},
    };
    for (const Case& c : cases) {
        bool clamped = false;
        EXPECT_EQ(ombrileTypedNumber(lookupParameterDefinition(c.id), c.typed, &clamped), c.stored) << c.typed;
        EXPECT_EQ(clamped, c.clamped) << c.typed;
    }
}

// ---------------------------------------------------------------- patterns

TEST(PiecePatterns, RowsPutSequencesFirstAndJoinInRowOrder) {
    struct Case {
        const char* value;
        std::vector<std::string> rows;
    } cases[] = {
        {"<100 B 240 0>", {"<100 B 240 0>"}},
        {"<100 B 240 0><S100 R 1.1 2.1>", {"<S100 R 1.1 2.1>", "<100 B 240 0>"}},
        {"<S100 R 1.1><100 B 60 1 60 2 60 3 60 4><S100 R 1.2>",
         {"<S100 R 1.1>", "<S100 R 1.2>", "<100 B 60 1 60 2 60 3 60 4>"}},
        {"", {"<100 B 240 0>"}},
        {"garbage", {"<100 B 240 0>"}},
    };
    for (const Case& c : cases) EXPECT_EQ(ombrilePatternRows(c.value), c.rows) << c.value;
    EXPECT_EQ(ombrileJoinPatternRows({"<S100 R 1.1 2.1>", "<100 B 240 0>"}), "<S100 R 1.1 2.1><100 B 240 0>");
    EXPECT_TRUE(ombrilePatternValid("<S100 R 1.1 2.1><100 B 240 0>"));
    EXPECT_FALSE(ombrilePatternValid("<S100 R 1.1 2.1>"));
}

TEST(PiecePatterns, RowButtonsAndEdits) {
    OmbrilePatternEditor editor;
    editor.fill("<100 B 240 0>");
    OmbrilePatternEditor::Buttons b = editor.buttons();
    EXPECT_FALSE(b.remove || b.up || b.down);

    editor.fill("<100 B 60 1 60 2 60 3 60 4><100 B 240 0><100 R 60 60 60 60>");
    editor.select(1);
    std::optional<std::string> value = editor.add();
    ASSERT_TRUE(value);
    EXPECT_EQ(editor.selected(), 2);
    EXPECT_EQ(editor.rows()[2], "<100 B 240 0>");
    EXPECT_EQ(editor.rows().size(), 4u);
    b = editor.buttons();
    EXPECT_TRUE(b.remove && b.up && b.down);

    editor.select(3);
    EXPECT_FALSE(editor.buttons().down);
    value = editor.moveUp();
    ASSERT_TRUE(value);
    EXPECT_EQ(editor.selected(), 2);
    EXPECT_EQ(*value, "<100 B 60 1 60 2 60 3 60 4><100 B 240 0><100 R 60 60 60 60><100 B 240 0>");

    // Deleting the first row selects the new first row.
    editor.select(0);
    ASSERT_TRUE(editor.remove());
    EXPECT_EQ(editor.selected(), 0);
    EXPECT_EQ(editor.rows().front(), "<100 B 240 0>");
}

TEST(PiecePatterns, RowsThatWouldNotParseAreNotCommitted) {
    OmbrilePatternEditor editor;
    editor.fill("<100 B 240 0><S100 R 1.1 2.1>");
    editor.select(1);
    EXPECT_FALSE(editor.remove());
    EXPECT_EQ(editor.rows(), std::vector<std::string>{"<S100 R 1.1 2.1>"});

    editor.fill("<100 B 240 0><S100 R 1.1 2.1>");
    editor.select(1);
    std::string value;
    EXPECT_EQ(editor.type("100 B 60 1", &value), OmbrilePatternEditor::Typed::Revert);
    EXPECT_EQ(editor.type("<S100 R 1.1>", &value), OmbrilePatternEditor::Typed::Rejected);
    EXPECT_EQ(editor.rows()[1], "<100 B 240 0>");
    EXPECT_EQ(editor.type("  <100 B 120 3 120 4>\t", &value), OmbrilePatternEditor::Typed::Commit);
    EXPECT_EQ(value, "<S100 R 1.1 2.1><100 B 120 3 120 4>");
}

TEST(PiecePatterns, Presets) {
    QvRandom random(7);
    OmbrilePatternEditor editor;
    editor.fill("<100 B 240 0>");
    const std::vector<std::string>& entries = OmbrilePatternEditor::presetEntries();
    ASSERT_EQ(entries.size(), 17u);

    std::optional<std::string> value = editor.preset(entries.back(), random);
    ASSERT_TRUE(value);
    ASSERT_EQ(value->rfind("<S100 R 1.1 2.0>", 0), 0u) << *value;
    EXPECT_TRUE(ombrilePatternValid(*value));
    const std::vector<std::string> rows = ombrilePatternRows(value->c_str());
    ASSERT_EQ(rows.size(), 3u);
    for (size_t i = 1; i < 3; ++i) {
        int pitches = 0;
        const char* p = rows[i].c_str() + std::string("<100 B").size();
        while (*p == ' ') {
            int duration = 0, pitch = 0, used = 0;
            ASSERT_EQ(std::sscanf(p, " %d %d%n", &duration, &pitch, &used), 2) << rows[i];
            EXPECT_EQ(duration, 30);
            EXPECT_GE(pitch, 1);
            EXPECT_LE(pitch, 12);
            ++pitches;
            p += used;
        }
        EXPECT_EQ(pitches, 8) << rows[i];
    }

    value = editor.preset("Sub-pattern - Forced alternate rests: <100 F48 60 1 60 -1 60 3 60 -1>", random);
    ASSERT_TRUE(value);
    EXPECT_EQ(*value, "<100 F48 60 1 60 -1 60 3 60 -1>");
    editor.select(-1);
    EXPECT_FALSE(editor.preset(entries.front(), random));
}

TEST(PiecePatterns, SyncopatedBarsFillTheBarToWithinTenTicks) {
    std::set<int> sums;
    for (uint32_t seed = 1; seed <= 400; ++seed) {
        QvRandom random(seed);
        const std::string bar = makeRandomSyncopatedBar(random);
        ASSERT_EQ(bar.rfind("<100 B ", 0), 0u);
        int sum = 0, duration = 0, pitch = 0, used = 0;
        for (const char* p = bar.c_str() + 6; std::sscanf(p, " %d %d%n", &duration, &pitch, &used) == 2; p += used)
            sum += duration;
        sums.insert(sum);
        EXPECT_TRUE(ombrilePatternValid(bar)) << bar;
    }
    for (int sum : sums) EXPECT_TRUE(sum == 230 || sum == 235 || sum == 240) << sum;
    EXPECT_GT(sums.size(), 1u);
}

}  // namespace
