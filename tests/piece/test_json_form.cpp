#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/QvBase64.h"
#include "base/QvContext.h"
#include "base/QvStream.h"
#include "base/QvZipFile.h"
#include "piece/OmbrileFile.h"
#include "piece/PieceJson.h"
#include "piece/PieceXml.h"
#include "tests/StreamBytes.h"
#include "tests/piece/PieceJsonText.h"

namespace {

std::string valueOf(Ombrile_File& document, int type, int index, int id) {
    Ombrile_File_ObjectInstance* instance = document.objectByType(type)->instanceAt(index);
    if (!instance) return "<no instance>";
    Ombrile_File_ParameterInstance* value = instance->parameterInstanceById(id);
    return value ? value->formatValue() : "<none>";
}

class PieceJsonTest : public ::testing::Test {
protected:
    std::string roundTrip(const std::string& text) {
        Ombrile_File document(&context, text.data(), static_cast<int>(text.size()));
        EXPECT_TRUE(document.isOk()) << text;
        return json(document);
    }
    QvContext context{"Ravelox"};
};

}  // namespace

TEST_F(PieceJsonTest, DefaultDocumentWritesTheCompactTextAndReadsBackToIt) {
    Ombrile_File document(&context, nullptr, 0);
    EXPECT_EQ(json(document), kDefaultJson);
    EXPECT_EQ(roundTrip(kDefaultJson), kDefaultJson);

    // The XML writer's json flag writes the same form.
    QvStream_ReadWrite_Memory* stream = createMemoryStream(0);
    writePieceXml(&document, stream, true);
    EXPECT_EQ(streamBytes(stream), kDefaultJson);
    stream->close();
}

TEST_F(PieceJsonTest, ShareUrlIsAZippedJsonBehindThePrefix) {
    Ombrile_File document(&context, nullptr, 0);
    document.objectByType(kPieceTypeVoice)->addInstance("Bass", false, true, nullptr);
    const std::string expectedJson = json(document);
    int length = 0;
    char* url = makePieceUrlText(&document, &length);
    ASSERT_NE(url, nullptr);
    std::string text(url, static_cast<size_t>(length));
    qvFree(url);
    const std::string prefix = "http://ombrile.quorvane.example/?obk2";
    ASSERT_EQ(text.substr(0, prefix.size()), prefix);
    EXPECT_EQ(std::string(pieceShareUrlPrefix()), prefix);
    EXPECT_EQ(text.find_first_of("+/\r\n", prefix.size()), std::string::npos);

    QvString viaString;
    ASSERT_TRUE(pieceUrlTextToString(&document, viaString));
    EXPECT_EQ(std::string(viaString.c_str()), text);

    std::vector<uint8_t> zipBytes;
    decodeBase64Url(zipBytes, text.c_str() + prefix.size());
    QvZipFile zip(&context);
    ASSERT_TRUE(zip.openCopy(zipBytes.data(), static_cast<int>(zipBytes.size())));
    ASSERT_EQ(zip.entryCount(), 1);
    int size = 0;
    unsigned char* entry = zip.readEntry("n.ombrile", &size);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(entry), static_cast<size_t>(size)), expectedJson);
    qvFree(entry);

    EXPECT_EQ(roundTrip(text), expectedJson);
    // Line breaks that mail programs put into long links are dropped.
    std::string broken = text.substr(0, prefix.size() + 10) + "%0A" + text.substr(prefix.size() + 10);
    EXPECT_EQ(roundTrip(broken), expectedJson);
}

TEST_F(PieceJsonTest, KeysNumbersAndStringsByKind) {
    Ombrile_File document(&context, nullptr, 0);
    Ombrile_File_Object* voices = document.objectByType(kPieceTypeVoice);
    Ombrile_File_Object* harmonies = document.objectByType(kPieceTypeHarmonyRule);
    harmonies->addInstance("Jazz", false, true, nullptr);
    Ombrile_File_ObjectInstance* bass = voices->addInstance("Bass \"low\"", false, true, nullptr);
    Ombrile_File_ObjectInstance* piece = document.objectByType(kPieceTypePiece)->instanceAt(1);
    piece->parameterInstanceById(10)->setValue("120");                      // kind 2: a number
    piece->parameterInstanceById(14)->setValue("3:4");                      // kind 5: offset from 222
    piece->parameterInstanceById(72)->setValue("0-100%=64");                // kind 10: value id 290
    bass->parameterInstanceById(62)->setValue("Jazz");                      // kind 11: index among harmony rules
    bass->parameterInstanceById(43)->setValue("40");                        // kind 4: as text
    bass->parameterInstanceById(33)->setValue("Seconds (thousands of a)");  // written as its default: left out
    bass->parameterInstanceById(69)->setValue("Ambient");                   // kind 16: as text
    document.objectByType(kPieceTypeFile)->instanceAt(1)->parameterInstanceById(3)->setValue("Tab\there");

    const std::string expected =
        "{\"n\":[{\"F\":[3,\"Tab\\there\"]},{\"f\":[6,292]},{\"h\":[5,293]},{\"hJazz\":[5,293]},{\"r\":[8,294]},"
        "{\"s\":[7,295]},{\"p\":[10,120,14,2,72,290]},{\"v\":[]},{\"vBass "
        "\\\"low\\\"\":[43,\"40\",62,1,69,\"Ambient\"]}]}";
    EXPECT_EQ(json(document), expected);
    EXPECT_EQ(roundTrip(expected), expected);
}

TEST_F(PieceJsonTest, ReferencesResolveAfterTheWholeText) {
    // The voice names the second harmony rule before the rule itself appears.
    const char text[] = "{\"n\":[{\"vLead\":[62,1,41,0]},{\"h\":[]},{\"hJazz\":[]}]}";
    Ombrile_File document(&context, text, static_cast<int>(sizeof text - 1));
    ASSERT_TRUE(document.isOk());
    EXPECT_EQ(valueOf(document, kPieceTypeVoice, 1, 62), "Jazz");
    EXPECT_EQ(valueOf(document, kPieceTypeVoice, 1, 41), "Lead");
}

TEST_F(PieceJsonTest, TextsThatNumbersCannotCarryRoundTripAsStrings) {
    Ombrile_File document(&context, nullptr, 0);
    Ombrile_File_ObjectInstance* voice = document.objectByType(kPieceTypeVoice)->instanceAt(1);
    Ombrile_File_ObjectInstance* piece = document.objectByType(kPieceTypePiece)->instanceAt(1);
    struct Case {
        Ombrile_File_ObjectInstance* instance;
        int id;
        const char* text;
    };
    const Case cases[] = {
        {piece, 10, "fast"},    // kind 2, not a number
        {piece, 15, "1.5"},     // kind 2, not an integer
        {piece, 16, "007"},     // kind 2, a number that prints otherwise
        {voice, 62, "Gone"},    // a reference to no instance
        {voice, 41, "Nobody"},  // a voice reference to no instance
        {piece, 14, "13:8"},    // a choice outside the value texts
        {voice, 322,
         "a\x01"
         "b\x1f"},  // control characters JSON strings cannot hold raw
    };
    for (const Case& c : cases) c.instance->parameterInstanceById(c.id)->setValue(c.text);
    std::string written = json(document);
    Ombrile_File back(&context, written.data(), static_cast<int>(written.size()));
    ASSERT_TRUE(back.isOk()) << written;
    for (const Case& c : cases) {
        int type = c.instance->getObjectType();
        EXPECT_EQ(valueOf(back, type, 1, c.id), c.text) << written;
    }
    EXPECT_EQ(json(back), written);
    EXPECT_NE(written.find("322,\"a\\u0001b\\u001f\""), std::string::npos) << written;
}

TEST_F(PieceJsonTest, ReaderResults) {
    struct Case {
        const char* text;
        int result;
        int type, id;  // a value to check afterwards (type 0: none)
        const char* value;
    };
    const Case cases[] = {
        // An id of another object type inside an instance fails the load.
        {"{\"n\":[{\"v\":[10,120]}]}", -1, 0, 0, nullptr},
        // An id not in the table is skipped with its value; the next pair still reads.
        {"{\"n\":[{\"p\":[9999,5,10,90]}]}", 0, kPieceTypePiece, 10, "90"},
        {"{\"n\":[{\"p\":[9999,\"x\",10,91]}]}", 0, kPieceTypePiece, 10, "91"},
        // Floating numbers, null, true and false are ignored without losing the pairing.
        {"{\"n\":[{\"p\":[10,1.5,null,true,false,92]}]}", 0, kPieceTypePiece, 10, "92"},
        // A reference index with no instance fails the whole load.
        {"{\"n\":[{\"v\":[62,3]}]}", -1, 0, 0, nullptr},
        // -1 is read as the first instance.
        {"{\"n\":[{\"h\":[]},{\"v\":[62,-1]}]}", 0, kPieceTypeVoice, 62, "Default"},
        // Value id 0 adds nothing: the default stays.
        {"{\"n\":[{\"p\":[72,0]}]}", 0, kPieceTypePiece, 72, "0-100%=0"},
        // Kind 1, 9 and 10 numbers are value ids; one not in the table gives the empty text.
        {"{\"n\":[{\"F\":[3,2,4,25000]}]}", 0, kPieceTypeFile, 3, "Yes"},
        {"{\"n\":[{\"F\":[3,2,4,25000]}]}", 0, kPieceTypeFile, 4, ""},
        // Keys of unknown letters are skipped with their pairs; "n" keys change nothing.
        {"{\"n\":[{\"x\":[10,5]},{\"p\":[10,93]}]}", 0, kPieceTypePiece, 10, "93"},
        // Comments are allowed; broken or unfinished JSON fails.
        {"{\"n\":[/* c */{\"p\":[10,94]}]}", 0, kPieceTypePiece, 10, "94"},
        {"{\"n\":[{\"p\":[10,95]}", -1, 0, 0, nullptr},
        {"{\"n\":[{\"p\":[10,95]}]}}", -1, 0, 0, nullptr},
        {"{\"n\":[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]}", -1, 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        Ombrile_File document(&context, c.text, static_cast<int>(std::strlen(c.text)));
        EXPECT_EQ(document.getLoadResult(), c.result) << c.text;
        if (c.type) EXPECT_EQ(valueOf(document, c.type, 1, c.id), c.value) << c.text;
    }
}
