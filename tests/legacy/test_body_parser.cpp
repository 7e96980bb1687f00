// Piece bodies: headers, 7-bit packing, records, selectors and escapes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "legacy/BodyParser.h"
#include "LegacyPieceWriter.h"
#include "legacy/PieceFileIo.h"
#include "legacy/PieceModel.h"
#include "legacy/ZEngine.h"

namespace {

using legacy_test::packSevenBit;

struct Piece {
    Piece() : engine(zellEngineNew()), file(new SSFile(engine)) {}
    ~Piece() {
        delete file;
        zellEngineFree(engine);
    }
    int load(const std::string& data) {
        ssfile_vector_io reader(engine);
        return reader.load(file, 3, data.data(), static_cast<int>(data.size()));
    }
    std::vector<std::string> instanceNames(int type) {
        std::vector<std::string> names;
        UlvListWalker w(&file->findObject(type)->instances);
        while (SSFObjectInstance* i = nextAs<SSFObjectInstance>(w)) names.push_back(i->name);
        return names;
    }
    std::vector<std::string> frontToBack(int type, const char* instance, int parameterId) {
        std::vector<std::string> values;
        SSFParameter* p = file->findObject(type)->findInstance(instance)->findParameter(parameterId);
        UlvListWalker w(&p->values);
        while (SSFParameterInstance* v = nextAs<SSFParameterInstance>(w)) values.push_back(v->storedText());
        return values;
    }
    ZEngine* engine;
    SSFile* file;
};

TEST(LegacyPieceHeaders, Recognition) {
    EXPECT_TRUE(isLegacyPieceText("UZD", 3));
    EXPECT_TRUE(isLegacyPieceText("UZDanything", 11));
    EXPECT_TRUE(isLegacyPieceText("uzp", 3));
    EXPECT_TRUE(isLegacyPieceText("ULVAK Zell Development File Version 1.3", 39));
    EXPECT_FALSE(isLegacyPieceText("ULVAK Zell Development File Version 1.3", 38));
    EXPECT_FALSE(isLegacyPieceText("UzD", 3));
    EXPECT_FALSE(isLegacyPieceText("UZ", 2));
    EXPECT_FALSE(isLegacyPieceText(nullptr, 3));
    EXPECT_EQ(detectLegacyPieceKind("ULVAK Zell Development File Version 1.5\n", 40), kLegacyNoHeader);
    EXPECT_EQ(detectLegacyPieceKind(kLegacyPieceHeaders[kLegacyPlainBody], 20), kLegacyPlainBody);
}

TEST(LegacyPieceHeaders, SevenBitUnpacking) {
    const uint8_t one = 0xFF;
    EXPECT_EQ(unpackSevenBit(&one, 1), std::string("\x7F\x40"));
    const uint8_t seven[7] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(unpackSevenBit(seven, 7), std::string(8, '\x7F'));
    EXPECT_EQ(unpackSevenBit(seven, 6).size(), 7u);
}

TEST(BodyParser, RecordsBecomeInstancesAndEveryTypeGetsOne) {
    Piece plain;
    ASSERT_EQ(plain.load("uzd^7:Lead!43;60"), 1);
    EXPECT_EQ(plain.instanceNames(kSSFObjectVoice), (std::vector<std::string>{"Lead"}));
    EXPECT_EQ(plain.frontToBack(kSSFObjectVoice, "Lead", 158), (std::vector<std::string>{"60"}));
    for (int type : {0, 1, 2, 3, 4, 5}) EXPECT_EQ(plain.instanceNames(type), (std::vector<std::string>{"1"}));

    // The same records packed behind "UZD" read the same, with blanks and line breaks in the body removed.
    Piece packed;
    ASSERT_EQ(packed.load("UZD" + packSevenBit("^7:Le ad\r\n!4\t3;6 0")), 1);
    EXPECT_EQ(packed.frontToBack(kSSFObjectVoice, "Lead", 158), (std::vector<std::string>{"60"}));

    Piece header;
    ASSERT_EQ(header.load("UZD"), 1);
    for (int type = 0; type < 7; ++type) EXPECT_EQ(header.instanceNames(type), (std::vector<std::string>{"1"}));

    Piece twice;
    ASSERT_EQ(twice.load("uzd ignored!43;1 ^7^7"), 1);
    EXPECT_EQ(twice.instanceNames(kSSFObjectVoice), (std::vector<std::string>{"1", "New 1"}));

    Piece kind3;
    ASSERT_EQ(kind3.load(std::string(kLegacyPieceHeaders[kLegacyPlainBody]) + "^6:P!10;120"), 1);
    EXPECT_EQ(kind3.frontToBack(kSSFObjectPiece, "P", 46), (std::vector<std::string>{"120"}));
}

TEST(BodyParser, AnUnknownObjectCodeStopsTheParse) {
    Piece p;
    EXPECT_EQ(p.load("uzd^7:Lead^8!43;60^7:Late"), 0);
    EXPECT_EQ(p.instanceNames(kSSFObjectVoice), (std::vector<std::string>{"Lead"}));
    EXPECT_TRUE(p.instanceNames(kSSFObjectPiece).empty());
}

TEST(BodyParser, ValuesOverwriteTheDefaultThenGoInFront) {
    Piece p;
    ASSERT_EQ(p.load("uzd^7:V!43;60;61;62!9999;1!10;5!43"), 1);
    EXPECT_EQ(p.frontToBack(kSSFObjectVoice, "V", 158), (std::vector<std::string>{"62", "61", "60"}));
    EXPECT_EQ(p.frontToBack(kSSFObjectVoice, "V", 213), (std::vector<std::string>{"0"}));  // untouched default
}

TEST(BodyParser, EscapesAndSwappedCharacters) {
    struct Case {
        const char* field;
        std::string value;
    } cases[] = {{"A_B", "A B"}, {"A%20B", "A_B"}, {"[x]", "<x>"}, {"%3C%3e", "[]"}, {"a%zzb", "a\xFF" "b"},
                 {"ab%00cd", "ab"}, {"end%4", "end\xFF"}, {"end%", "end\xFF"}};
    for (const auto& c : cases) EXPECT_EQ(unescapeField(nullptr, c.field), c.value) << c.field;
}

TEST(BodyParser, SelectorShortForms) {
    struct Case {
        const char* selector;
        int fileNumber;
    } cases[] = {{")", 69}, {")x", 69}, {"@", 258}, {"@2", 260}, {"@3", 262}, {"@9", 278},
                 {"@1", 279}, {"@10", 279}, {"@x", 279}, {"43", 43}};
    for (const auto& c : cases) EXPECT_EQ(selectorFileNumber(c.selector), c.fileNumber) << c.selector;
}

}  // namespace
