// Engine texts by id, patch names and the parameter definition table.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "legacy/EngineTexts.h"
#include "legacy/ParameterDefinitions.h"
#include "legacy/ZEngine.h"

namespace {

TEST(EngineTexts, FoundByIdAndEmptyWhenMissing) {
    char buffer[kEngineTextBufferSize];
    EXPECT_EQ(findEngineText(10363, buffer), 9);
    EXPECT_STREQ(buffer, "Patch,Pat");
    findEngineText(10016, buffer);
    EXPECT_STREQ(buffer, "001-Acoustic Grand Piano");
    findEngineText(10143, buffer);
    EXPECT_STREQ(buffer, "128-Gunshot");
    findEngineText(10653, buffer);
    EXPECT_STREQ(buffer, "D128");
    findEngineText(10568, buffer);
    EXPECT_STREQ(buffer, "D043-Low Tom 1");
    for (int32_t missing : {12345, -1, 0, 10300}) {
        std::strcpy(buffer, "stale");
        EXPECT_EQ(findEngineText(missing, buffer), 0) << missing;
        EXPECT_STREQ(buffer, "") << missing;
    }
    EXPECT_EQ(findEngineText(10363, nullptr), 0);
    zellEngineGetText(nullptr, buffer, sizeof buffer, 10838);
    EXPECT_STREQ(buffer, "Chord Shift/Interval,Ch Shft/ Int,Ch Sh/In,Ch Sh/In,ChSh/In,ChSh/I,CS/I");
}

TEST(EngineTexts, EveryTextFitsTheEngineBuffers) {
    std::set<int32_t> ids;
    for (const EngineTextRow* row = engineTextTable; row->text; ++row) {
        EXPECT_LT(std::strlen(row->text), static_cast<size_t>(kEngineTextBufferSize)) << row->id;
        EXPECT_TRUE(ids.insert(row->id).second) << row->id;
    }
    EXPECT_EQ(ids.size(), 128u + 128u + 258u);
}

TEST(LookupPatchName, ProgramsAndDrumKeys) {
    struct Case {
        const char* text;
        int result;
        const char* name;
    } cases[] = {
        {"36", 1, "036-Fretless Bass"},    {"D36", 1, "D036-Kick Drum 1"},    {"d36", 1, "D036-Kick Drum 1"},
        {"D5", 1, "D005"},                 {"98", 1, "098-FX 2 (soundtrack)"}, {"12.0", 1, "012-Vibraphone"},
        {"12.3", 0, "12.3"},               {"12.200", 0, "12.200"},           {"0", 0, "0"},
        {"129", 0, "129"},                 {"-5", 0, "-5"},                   {"Piano", 0, "Piano"},
        {"", 0, ""},                       {"D0", 0, "D0"},                   {"D200", 0, "D200"},
        {" 7", 1, "007-Harpsichord"},      {"7abc", 1, "007-Harpsichord"},
    };
    for (const auto& c : cases) {
        char buffer[256];
        int32_t length = -1;
        EXPECT_EQ(lookupPatchName(nullptr, c.text, buffer, &length), c.result) << c.text;
        EXPECT_STREQ(buffer, c.name) << c.text;
        EXPECT_EQ(length, static_cast<int32_t>(std::strlen(c.name))) << c.text;
    }
    char buffer[256] = "stale";
    int32_t length = 5;
    EXPECT_EQ(lookupPatchName(nullptr, nullptr, buffer, &length), 0);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(length, 0);

    std::string longText(400, '7');  // copied unchanged, but never beyond the buffer
    longText[0] = 'x';
    EXPECT_EQ(lookupPatchName(nullptr, longText.c_str(), buffer, &length), 0);
    EXPECT_EQ(length, 255);
}

TEST(ParsePatchNumber, OutOfRangeParts) {
    int32_t program = 0, bank = 0;
    EXPECT_EQ(parsePatchNumber("200.5", &program, &bank), 0);
    EXPECT_EQ(program, 1);
    EXPECT_EQ(bank, 5);
    EXPECT_EQ(parsePatchNumber("5.130", &program, &bank), 0);
    EXPECT_EQ(program, 5);
    EXPECT_EQ(bank, 0);
    EXPECT_EQ(parsePatchNumber("0", &program, &bank), 0);
    EXPECT_EQ(program, 1);
    EXPECT_EQ(parsePatchNumber("64.2", &program, &bank), 1);
    EXPECT_EQ(bank, 2);
}

TEST(ParameterDefinitions, TableShapeAndLookups) {
    int rows[8] = {};
    std::set<int> ids, fileNumbers;
    const SSFParameterDefinition* row = ssfParameterTable;
    int previousType = 0;
    for (; row->objectType != kSSFObjectEnd; ++row) {
        ++rows[row->objectType];
        EXPECT_GE(row->objectType, previousType);
        previousType = row->objectType;
        EXPECT_TRUE(ids.insert(row->parameterId).second) << row->parameterId;
        EXPECT_TRUE(fileNumbers.insert(row->fileNumber).second) << row->fileNumber;
        EXPECT_EQ(row->name, nullptr);
        char name[kEngineTextBufferSize];
        EXPECT_GT(findEngineText(row->nameTextId, name), 0) << row->parameterId;
    }
    EXPECT_EQ(row - ssfParameterTable + 1, ssfParameterTableRows);
    EXPECT_EQ(rows[0], 7);
    EXPECT_EQ(rows[1], 4);
    EXPECT_EQ(rows[2], 4);
    EXPECT_EQ(rows[3], 4);
    EXPECT_EQ(rows[4], 5);
    EXPECT_EQ(rows[5], 48);
    EXPECT_EQ(rows[6], 186);
    EXPECT_EQ(ids.size(), 258u);

    ZEngine* engine = zellEngineNew();
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(parameterIdForFileNumber(engine, 43), 158);  // "Pitch"
    EXPECT_EQ(parameterIdForFileNumber(engine, 69), 273);  // "Voice Type"
    EXPECT_EQ(parameterIdForFileNumber(engine, 9999), 0);
    // The "Copyright" of each type is its own row.
    EXPECT_EQ(parameterIdForFileNumber(engine, 76), 3);
    EXPECT_EQ(parameterIdForFileNumber(engine, 219), 14);
    EXPECT_EQ(parameterIdForFileNumber(engine, 234), 90);
    EXPECT_EQ(findParameterDefinition(engine, 166)->fileNumber, 48);
    EXPECT_STREQ(findParameterDefinition(engine, 174)->defaultText, "Yes");
    EXPECT_EQ(findParameterDefinition(engine, 0)->objectType, kSSFObjectEnd);
    EXPECT_EQ(findParameterDefinition(engine, 4242)->objectType, kSSFObjectEnd);
    zellEngineFree(engine);

    EXPECT_EQ(objectTypeForCode(1), 0);
    EXPECT_EQ(objectTypeForCode(7), 6);
    EXPECT_EQ(objectTypeForCode(0), -1);
    EXPECT_EQ(objectTypeForCode(8), -1);
}

}  // namespace
