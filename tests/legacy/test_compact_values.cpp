// Compact value forms of piece bodies, the synth volume envelope and synth module definitions.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "legacy/CompactValues.h"
#include "legacy/EffectParser.h"
#include "legacy/SynthEnvelopeParser.h"
#include "legacy/ZEngine.h"

namespace {

std::string expanded(int parameterId, const char* value) {
    std::optional<std::string> full = expandCompactValueForId(nullptr, value, parameterId);
    return full ? *full : std::string("<none>");
}

TEST(CompactValues, ByParameterGroup) {
    struct Case {
        int id;
        const char* value;
        const char* full;
    } cases[] = {
        {273, "x", "FixedPattern"},   {273, "X", "FixedPattern"},     {273, "Rhythmic", "Rhythmic"},
        {220, "y", "Yes"},            {220, "5a", "5 - Plate"},       {44, "1E", "1 - Room 2"},
        {274, "R7FJ", "E7F7F7F7F"},   {274, "R7FG", "E7F"},           {274, "RJ7F", "E7F"},
        {274, "127", "<none>"},       {30, "R00H7fW", "E0000" "7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f"},
        {166, "@Lead {1@", "\"Lead @1\""},
        {195, "<100 B 240 0>", "<100 B 240 0>"}, {195, "<M$A*2$C>", "<100 F 0 1 0>"},
        {195, "<N$AC$DE>", "<100 B 0 2 1 3>"},   {195, "<P$U>", "<100 $ 10>"},
        {195, "<N$AC>x<PR$DE", "<100 B 0><100 R 2 3>"},
        {195, "abc", ""},             {195, "<OU>", "<S100  10>"},
        {175, "$A", "<AMFA="},        {175, "$cQ", "<DRAL1="},        {175, "$aA1>$Z3>@x@", "<FIQ=1><FIFR=3>\"x\""},
        {245, "@soft@", "\"soft\""},  {245, "2", "?"},
        {158, "60", "<none>"},
    };
    for (const auto& c : cases) EXPECT_EQ(expanded(c.id, c.value), c.full) << c.id << " " << c.value;
}

TEST(CompactValues, PatternRepeatsAreBoundedByTheOutput) {
    std::string huge = expanded(195, "<N$A*999999999$C*999999999>");
    EXPECT_LE(huge.size(), 32100u);
    EXPECT_EQ(huge.substr(0, 12), "<100 B 0 1 0");
    EXPECT_EQ(huge.back(), '>');
}

TEST(SynthEnvelopeParser, CompactTextsAndTheLongForm) {
    struct Case {
        const char* text;
        const char* longForm;
    } cases[] = {
        {"2", "?"},
        {"2,", "?"},
        {"2,b300", "VEU=1 DLT=0 AT=10 AL=1 UEA=0 HT=10 ARE=.3 SL=.5 UED=0 DCT=10 DCE=.1 RT=300"},
        {"2,21,6.25", "VEU=1 DLT=0 AT=1 AL=1 UEA=0 HT=10 ARE=.25 SL=.5 UED=0 DCT=10 DCE=.1 RT=200"},
        {"2,A1", "VEU=1 DLT=0 AT=10 AL=1 UEA=0 HT=10 ARE=.3 SL=.5 UED=0 DCT=10 DCE=1 RT=200"},
        {"2,7.756", "VEU=1 DLT=0 AT=10 AL=1 UEA=0 HT=10 ARE=.3 SL=.76 UED=0 DCT=10 DCE=.1 RT=200"},
        {"2,c5,f05", "?"},
        {"?", "?"},
        {"VEU=0 rt=50", "VEU=0 DLT=0 AT=10 AL=1 UEA=0 HT=10 ARE=.3 SL=.5 UED=0 DCT=10 DCE=.1 RT=50"},
    };
    for (const auto& c : cases) {
        SynthEnvelopeParser parser(nullptr);
        EXPECT_EQ(parser.parse(c.text), 1) << c.text;
        char out[256];
        parser.format(out, sizeof out);
        EXPECT_STREQ(out, c.longForm) << c.text;
    }
    SynthEnvelopeParser parser(nullptr);
    EXPECT_EQ(parser.parse(nullptr), 0);
}

std::string longForm(const char* compact, int* result = nullptr) {
    EffectParser parser(nullptr);
    int r = parser.parse(compact);
    if (result) *result = r;
    std::vector<char> out(EffectParser::kOutputSize);
    parser.format(out.data(), static_cast<int>(out.size()));
    return out.data();
}

TEST(EffectParser, CompactDefinitionsInTheirLongForm) {
    struct Case {
        const char* compact;
        int result;
        const char* full;
    } cases[] = {
        {"29P1-1,4.25,6.5I01.75", 1, "t=\"9\"p=\"<TOOC=-1><TOGL=.25><LFAM=.5>\"i=\"<0#1,.75>\""},
        {"21P7440a.5", 1, "t=\"1\"p=\"<LFFR=440><LFAM=.5>\""},
        {"21P7440,9.5", 1, "t=\"1\"p=\"<LFFR=440><LFMA=.5>\""},
        {"21P312", 1, "t=\"1\"p=\"<LFM1=8>\""},
        {"22P1-9", 1, "t=\"2\"p=\"<TOOC=-5>\""},
        {"21P19", 1, "t=\"1\"p=\"<LFTY=9>\""},
        {"21", 1, "t=\"1\""},
        {"21T=\"abc\"", 1, "t=\"1\"d=\"abc\""},
        {"2f1Pf05,fc1", 1, "t=\"16\"p=\"<DRDC2=5><USEN=1>\""},
        {"2e", 1, "t=\"14\""},
        {"20", 0, "?"},
        {"21Px", 0, "?"},
        {"21T=abc", 0, "?"},
        {"21T=\"abc", 0, "?"},
        {"21I0", 0, "?"},
        {"21I01.5f", 0, "?"},
    };
    for (const auto& c : cases) {
        int result = -1;
        EXPECT_EQ(longForm(c.compact, &result), c.full) << c.compact;
        EXPECT_EQ(result, c.result) << c.compact;
    }
}

TEST(EffectParser, FullFormsReadBack) {
    const char* full = "t=\"9\"p=\"<TOOC=-1><TOGL=.25><LFAM=.5>\"d=\"bright\"i=\"<0#1,.75>\"";
    EXPECT_EQ(longForm(full), full);
    EXPECT_EQ(longForm("t=\"2\"p=\"<tooc=9><NOPE=1><LFFR=3>\""), "t=\"2\"p=\"<TOOC=5>\"");  // clamped; unlisted tags skipped
    EXPECT_EQ(longForm("?"), "?");
    EXPECT_EQ(longForm(""), "?");
}

TEST(EffectParser, VirtualWaveDefaultsAndWaveText) {
    const std::string wave =
        "0103240300906020100000000000000000000000000000000000000000000020901000000000000000000000000000000000000000000000"
        "002090100000000000000000000000000000000000005009500050005000005000500950005000005000500050095000";
    ASSERT_EQ(wave.size(), 208u);
    EXPECT_EQ(longForm("2f2"), "t=\"17\"p=\"<VWDA=" + wave + ">\"");

    // A wave text read back is written the same; one of another version is refused and the defaults stay.
    std::string changed = wave;
    changed[10] = '5';  // the first grid entry becomes 5
    EffectParser parser(nullptr);
    ASSERT_EQ(parser.parse("2f2"), 1);
    EXPECT_TRUE(parser.parseWaveData(changed.c_str()));
    EXPECT_EQ(parser.block.wave.grid[0], 5);
    parser.formatWaveData();
    EXPECT_EQ(parser.block.waveText, changed);
    EXPECT_FALSE(parser.parseWaveData(("02" + wave.substr(2)).c_str()));
    EXPECT_FALSE(parser.parseWaveData(wave.substr(0, 100).c_str()));  // shorter than its counts ask for
    EXPECT_EQ(parser.block.wave.grid[0], 5);
}

TEST(EffectParser, CompactKeysAndSecondInputSections) {
    int used = 0;
    EXPECT_EQ(readCompactKey("e", &used), 14);
    EXPECT_EQ(readCompactKey("f0", &used), 15);
    EXPECT_EQ(used, 2);
    EXPECT_EQ(readCompactKey("ffc", &used), 42);
    EXPECT_STREQ(effectTagForKey(16, 15), "DRDC2");
    EXPECT_STREQ(effectTagForKey(16, 27), "USEN");
    EXPECT_STREQ(effectTagForKey(12, 1), "");

    // A second input section with the same sources keeps the nodes and takes the new kinds and levels.
    EXPECT_EQ(longForm("24I01.5,12.25I03.75,14.5"), "t=\"4\"i=\"<0#3,.75><1#4,.5>\"");
    EXPECT_EQ(longForm("24I01.5I21.5"), "t=\"4\"i=\"<2#1,.5>\"");
}

}  // namespace
