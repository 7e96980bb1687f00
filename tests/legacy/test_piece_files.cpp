// Piece files in every body form and in the scrambled text form, read through the engine's load command.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LegacyPieceWriter.h"
#include "legacy/PieceFileIo.h"
#include "legacy/PieceModel.h"
#include "legacy/ZEngine.h"

namespace {

using namespace legacy_test;

struct Loaded {
    explicit Loaded(const std::string& data) : engine(zellEngineNew()) {
        file = reinterpret_cast<SSFile*>(zellEngineCommand(engine, kZEngineNewFile, nullptr, 0, 0, nullptr));
        result = zellEngineCommand(engine, kZEngineLoadFile, file, 3, static_cast<int>(data.size()), data.data());
    }
    ~Loaded() {
        zellEngineCommand(engine, kZEngineDeleteFile, file, 0, 0, nullptr);
        zellEngineFree(engine);
    }
    std::vector<std::string> instances(int type) const {
        std::vector<std::string> names;
        UlvListWalker w(&file->findObject(type)->instances);
        while (SSFObjectInstance* i = nextAs<SSFObjectInstance>(w)) names.push_back(i->name);
        return names;
    }
    // The values in file order, as the readers of the model meet them.
    std::vector<std::string> values(int type, const char* instance, int parameterId) const {
        std::vector<std::string> out;
        SSFObjectInstance* i = file->findObject(type)->findInstance(instance);
        if (!i) return out;
        UlvListWalker w;
        w.setListFromTail(&i->findParameter(parameterId)->values);
        while (SSFParameterInstance* v = previousAs<SSFParameterInstance>(w)) out.push_back(v->valueText(1));
        return out;
    }
    ZEngine* engine;
    SSFile* file;
    int64_t result;
};

TEST(LegacyPieceFiles, EveryBodyFormRoundTrips) {
    const std::string records = "^6:Song!10;120^7:Lead!43;60;62!48;36^7:Bass!43;33";
    for (int kind = kLegacyPlainBody; kind <= kLegacyBodyPlay; ++kind) {
        Loaded piece(writeBodyForm(kind, records));
        EXPECT_EQ(piece.result, 1) << kind;
        EXPECT_EQ(piece.instances(kSSFObjectVoice), (std::vector<std::string>{"Lead", "Bass"})) << kind;
        EXPECT_EQ(piece.values(kSSFObjectVoice, "Lead", 158), (std::vector<std::string>{"60", "62"})) << kind;
        EXPECT_EQ(piece.values(kSSFObjectVoice, "Lead", 166), (std::vector<std::string>{"36"})) << kind;  // only defaults are looked up
        EXPECT_EQ(piece.values(kSSFObjectPiece, "Song", 46), (std::vector<std::string>{"120"})) << kind;
    }
}

TEST(LegacyPieceFiles, ScrambledBodiesShorterThanTheirSeedFailCleanly) {
    for (const char* data : {"uzt", "uztab", "uzpabc", "UZT", "UZPx"}) {
        Loaded piece(data);
        EXPECT_EQ(piece.result, 1) << data;  // a failed body still counts as loaded
        EXPECT_TRUE(piece.instances(kSSFObjectVoice).empty()) << data;
    }
    Loaded seedOnly(std::string("uzt") + "SEED");
    EXPECT_EQ(seedOnly.instances(kSSFObjectVoice), (std::vector<std::string>{"1"}));
}

TEST(LegacyPieceFiles, AZeroByteEndsTheBody) {
    Loaded piece(std::string("uzd^7:A\0^7:B", 12));
    EXPECT_EQ(piece.instances(kSSFObjectVoice), (std::vector<std::string>{"A"}));
}

TEST(LegacyTextForm, InstancesComeBackInReverseFileOrder) {
    Loaded piece(writeTextForm(kDevelopment13, {"0Voice Bass", "217", "x33", "0Voice Lead", "217", "x60", "x61",
                                                "0Frequency Jump Rule Wide jumps", "21", "x.5 .25"}));
    ASSERT_EQ(piece.result, 1);
    EXPECT_EQ(piece.instances(kSSFObjectVoice), (std::vector<std::string>{"Lead", "Bass"}));
    EXPECT_EQ(piece.values(kSSFObjectVoice, "Lead", 158), (std::vector<std::string>{"60", "61"}));
    EXPECT_EQ(piece.values(kSSFObjectVoice, "Bass", 158), (std::vector<std::string>{"33"}));
    EXPECT_EQ(piece.instances(kSSFObjectFrequencyJumpRule), (std::vector<std::string>{"Wide jumps"}));
    EXPECT_EQ(piece.values(kSSFObjectFrequencyJumpRule, "Wide jumps", 23),
              (std::vector<std::string>{".5 .25 0 0 0 0 0 0 0 0 0 0 0"}));
    // Parameters that got no value line take their defaults.
    EXPECT_EQ(piece.values(kSSFObjectVoice, "Lead", 270), (std::vector<std::string>{"64"}));
    EXPECT_TRUE(piece.instances(kSSFObjectPiece).empty());
}

TEST(LegacyTextForm, SynthEngineSwitchDefaultsToNoWhileATextPieceLoads) {
    Loaded piece(writeTextForm(kPlay13, {"0Voice Lead", "2240", "xYes", "0Voice Pad"}));
    ASSERT_EQ(piece.result, 1);
    EXPECT_EQ(piece.values(kSSFObjectVoice, "Pad", 174), (std::vector<std::string>{"No"}));
    EXPECT_EQ(piece.values(kSSFObjectVoice, "Lead", 174), (std::vector<std::string>{"Yes"}));
    SSFObjectInstance* later = piece.file->createObjectInstance(piece.file->findObject(kSSFObjectVoice), "Later", true, false);
    UlvListWalker w(&later->findParameter(174)->values);
    EXPECT_STREQ(nextAs<SSFParameterInstance>(w)->storedText(), "Yes");
}

TEST(LegacyTextForm, MultiLineTextsJoinAndStatesSkipStrayLines) {
    Loaded piece(writeTextForm(kDevelopment14, {"0File Info", "2192", "xabc", "xdef", "xghi", "0Nothing here",
                                                "x stray", "243", "xAuthor Name"}));
    ASSERT_EQ(piece.result, 1);
    EXPECT_EQ(piece.values(kSSFObjectFile, "Info", 11), (std::vector<std::string>{"abcdefghi"}));
    // After an object line naming no object, a value line moves on to state 2, and the following
    // parameter line selects a parameter of the last instance that was made.
    EXPECT_EQ(piece.values(kSSFObjectFile, "Info", 7), (std::vector<std::string>{"Author Name"}));
}

TEST(LegacyTextForm, VersionLinesAndLineLimits) {
    // A newer version line matches no header: the text reader gets it as kind 10 and refuses it.
    std::string newerText = writeTextForm("ULVAK Zell Development File Version 1.5", {"0Voice Lead"});
    EXPECT_EQ(detectLegacyPieceKind(newerText.data(), static_cast<int32_t>(newerText.size())), kLegacyNoHeader);
    Loaded newer(newerText);
    EXPECT_EQ(newer.result, 0);
    EXPECT_TRUE(newer.instances(kSSFObjectVoice).empty());
    for (const char* version : {"ULVAK Zell Development File Version 1.2", "ULVAK Zell Other File Version 1.3",
                                "ULVAK Zell Development File Version 1.30"}) {
        Loaded bad(writeTextForm(version, {"0Voice Lead"}));
        EXPECT_EQ(bad.result, 0) << version;
    }
    Loaded headerOnly(std::string(kDevelopment13) + "\n");
    EXPECT_EQ(headerOnly.result, 1);
    EXPECT_TRUE(headerOnly.instances(kSSFObjectVoice).empty());
    Loaded noLineEnd(kDevelopment13);
    EXPECT_EQ(noLineEnd.result, 1);

    std::string longValue = "x" + std::string(253, 'v');  // 254 characters
    Loaded full(writeTextForm(kDevelopment13, {"0Voice Lead", "217", longValue}));
    EXPECT_EQ(full.result, 0);  // the line is delivered, then its line end reads as an empty line
    EXPECT_EQ(full.values(kSSFObjectVoice, "Lead", 158), (std::vector<std::string>{std::string(253, 'v')}));
    Loaded fits(writeTextForm(kDevelopment13, {"0Voice Lead", "217", longValue.substr(0, 253)}));
    EXPECT_EQ(fits.result, 1);
    Loaded empty(writeTextForm(kDevelopment13, {"0Voice Lead", ""}));
    EXPECT_EQ(empty.result, 0);
}

TEST(LegacyTextForm, ObjectLinesSplitByTheTypeName) {
    struct Case {
        const char* text;
        const char* object;
        const char* instance;
    } cases[] = {{"Frequency Jump Rule Lead line", "Frequency Jump Rule", "Lead line"},
                 {"File Piece Details", "File", "Piece Details"},
                 {"Harmony Rule H1", "Harmony Rule", "H1"},
                 {"Scale Rule Major", "Scale Rule", "Major"},
                 {"Voice  Bass", "Voice", " Bass"},
                 {"Rhythm", "Rhythm", ""}};
    for (const auto& c : cases) {
        std::string text = c.text;
        char* object;
        char* instance;
        splitObjectLine(text.data(), &object, &instance);
        EXPECT_STREQ(object, c.object) << c.text;
        EXPECT_STREQ(instance, c.instance) << c.text;
    }
}

}  // namespace
