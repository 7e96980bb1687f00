#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/QvContext.h"
#include "base/QvPlatform.h"
#include "base/QvStream.h"
#include "piece/OmbrileFile.h"
#include "piece/PieceParameterTable.h"
#include "piece/PieceXml.h"
#include "tests/StreamBytes.h"

namespace {

std::string writeXml(Ombrile_File& document) {
    QvStream_ReadWrite_Memory* stream = createMemoryStream(0);
    EXPECT_TRUE(writePieceXml(&document, stream, false));
    std::string text = streamBytes(stream);
    stream->close();
    return text;
}

std::vector<std::string> instanceNames(Ombrile_File& document, int type) {
    std::vector<std::string> names;
    TQvElementListWalker<Ombrile_File_ObjectInstance> walker(document.objectByType(type)->getInstances());
    while (Ombrile_File_ObjectInstance* instance = walker.next()) names.push_back(instance->getName());
    return names;
}

std::string valueOf(Ombrile_File_ObjectInstance* instance, int id) {
    Ombrile_File_ParameterInstance* value = instance->parameterInstanceById(id);
    return value ? value->formatValue() : "<none>";
}

class PieceXmlTest : public ::testing::Test {
protected:
    void SetUp() override { qvSetClipboardInProcess(true); }
    QvContext context{"Ravelox"};
};

// The File instance exactly as the writers lay it out.
const char kFileInstance[] =
    "    <objinst type=\"File\" id=\"File\">\n"
    "      <param id=\"3\" name=\"Title\">\n        <parinst value=\"?\"> </parinst>\n      </param>\n"
    "      <param id=\"4\" name=\"Author\">\n        <parinst value=\"?\"> </parinst>\n      </param>\n"
    "      <param id=\"90\" name=\"Midi File Recordable ?\">\n        <parinst value=\"Yes\"> </parinst>\n      "
    "</param>\n"
    "      <param id=\"91\" name=\"Midi File Recording Rights Relinquished ?\">\n"
    "        <parinst value=\"No\"> </parinst>\n      </param>\n"
    "      <param id=\"308\" name=\"Midi Output Device\">\n        <parinst value=\"?\"> </parinst>\n      </param>\n"
    "      <param id=\"309\" name=\"Midi Input Device\">\n        <parinst value=\"?\"> </parinst>\n      </param>\n"
    "      <param id=\"310\" name=\"Midi Sync?\">\n        <parinst value=\"No\"> </parinst>\n      </param>\n"
    "      <param id=\"329\" name=\"Wembric?\">\n        <parinst value=\"Yes\"> </parinst>\n      </param>\n"
    "      <param id=\"311\" name=\"Notes\">\n        <parinst value=\"?\"> </parinst>\n      </param>\n"
    "      <param id=\"323\" name=\"Listen?\">\n        <parinst value=\"No\"> </parinst>\n      </param>\n"
    "    </objinst>\n";

}  // namespace

TEST_F(PieceXmlTest, DefaultDocumentLayoutIsExactAndReadsBackToTheSameText) {
    Ombrile_File document(&context, nullptr, 0);
    std::string xml = writeXml(document);
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ombrile>\n <objects>\n  <File>\n";
    EXPECT_EQ(xml.substr(0, head.size()), head);
    EXPECT_EQ(xml.substr(head.size(), std::strlen(kFileInstance)), kFileInstance);
    const std::string tail = "    </objinst>\n  </Voice>\n </objects>\n</ombrile>\n";
    EXPECT_EQ(xml.substr(xml.size() - tail.size()), tail);
    const char* elements[] = {"File", "FrequencyJumpRule", "HarmonyRule", "RhythmRule", "ScaleRule", "Piece", "Voice"};
    size_t at = 0;
    for (const char* element : elements) {
        std::string open = std::string("  <") + element + ">\n    <objinst type=\"" + element + "\" id=\"";
        size_t found = xml.find(open, at);
        ASSERT_NE(found, std::string::npos) << element;
        at = found;
    }
    // Rule weights are written formatted (normalised), not as their default texts.
    EXPECT_NE(xml.find("<parinst value=\".3693 0 0 .622 .8654 1 .622 .622 .622 .1173 .0945 0\">"), std::string::npos);

    Ombrile_File back(&context, xml.data(), static_cast<int>(xml.size()));
    EXPECT_TRUE(back.isOk());
    EXPECT_EQ(writeXml(back), xml);
}

TEST_F(PieceXmlTest, EditedValuesAndEscapedNamesRoundTrip) {
    Ombrile_File document(&context, nullptr, 0);
    Ombrile_File_Object* voices = document.objectByType(kPieceTypeVoice);
    const std::string odd = "Lead & <Bass> \"quoted\" 'one'";
    Ombrile_File_ObjectInstance* voice = voices->addInstance(odd.c_str(), false, true, nullptr);
    voice->parameterInstanceById(43)->setValue("60");
    voice->parameterInstanceById(65)->setValue("0-49%=10 50-100%=127");
    voice->parameterInstanceById(322)->setValue("if x < 3 and y > 2 then\n  print(\"a&b\")\nend\n");
    voice->parameterInstanceById(33)->setValue("Seconds (thousands of a)");

    std::string xml = writeXml(document);
    EXPECT_NE(xml.find("id=\"Lead &amp; &lt;Bass&gt; &quot;quoted&quot; &apos;one&apos;\""), std::string::npos);
    EXPECT_EQ(xml.find("thousands"), std::string::npos);

    Ombrile_File back(&context, xml.data(), static_cast<int>(xml.size()));
    ASSERT_TRUE(back.isOk());
    EXPECT_EQ(instanceNames(back, kPieceTypeVoice), (std::vector<std::string>{"Default", odd}));
    Ombrile_File_ObjectInstance* read = back.objectByType(kPieceTypeVoice)->instanceByName(odd.c_str());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(valueOf(read, 43), "60");
    char buffer[1000];
    EXPECT_STREQ(read->parameterInstanceById(65)->formatValue(buffer), "0-49%=10 50-100%=127");
    EXPECT_EQ(valueOf(read, 322), "if x < 3 and y > 2 then\n  print(\"a&b\")\nend\n");
    EXPECT_EQ(valueOf(read, 33), "Seconds (thousandths of a)");
    EXPECT_EQ(writeXml(back), xml);
}

// Tags are found ignoring the case of their letters and nothing else, up to the last byte of the text.
TEST_F(PieceXmlTest, TagsMatchInAnyLetterCaseOnly) {
    Ombrile_File document(&context, nullptr, 0);
    Ombrile_File_ObjectInstance* file = document.objectByType(kPieceTypeFile)->instanceAt(1);
    file->parameterInstanceById(3)->setValue("T");
    file->parameterInstanceById(4)->setValue("Me");
    Ombrile_File_ObjectInstance* voice = document.objectByType(kPieceTypeVoice)->instanceAt(1);
    voice->parameterInstanceById(43)->setValue("61");
    std::string xml = writeXml(document);
    auto replaceAll = [](std::string text, const std::string& from, const std::string& to) {
        for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
        return text;
    };
    std::string shouted = xml;
    for (const char* tag : {"param", "parinst", "objinst", "Voice", "File"}) {
        std::string upper(tag);
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        shouted = replaceAll(shouted, std::string("<") + tag, "<" + upper);
        shouted = replaceAll(shouted, std::string("</") + tag + ">", "</" + upper + ">");
    }
    // The text ends with the last element the reader needs.
    shouted.resize(shouted.rfind("</VOICE>") + std::strlen("</VOICE>"));
    Ombrile_File read(&context, shouted.data(), static_cast<int>(shouted.size()));
    ASSERT_TRUE(read.isOk());
    EXPECT_EQ(valueOf(read.objectByType(kPieceTypeFile)->instanceAt(1), 4), "Me");
    EXPECT_EQ(valueOf(read.objectByType(kPieceTypeVoice)->instanceAt(1), 43), "61");

    // 0x0F differs from '/' in the case bit alone but is no letter: the title's element then runs on to the next
    // closing tag, and the author's value is read as one of the title's.
    std::string bent = xml;
    size_t close = bent.find("</param>");
    ASSERT_NE(close, std::string::npos);
    bent[close + 1] = '\x0f';
    Ombrile_File misread(&context, bent.data(), static_cast<int>(bent.size()));
    EXPECT_EQ(valueOf(misread.objectByType(kPieceTypeFile)->instanceAt(1), 4), "?");
}

// Each type's element is the first whose opening tag starts with its name, wherever it stands, up to the first
// closing tag of that name; an objinst counts only when it closes inside it.
TEST_F(PieceXmlTest, ObjectElementsAreFoundWhereverTheyStand) {
    const std::string xml =
        "<?xml version=\"1.0\"?><ombrile><objects>"
        "<Voice><objinst type=\"Voice\" id=\"Lead\"><param id=\"43\" name=\"n\"><parinst value=\"61\"> </parinst>"
        "</param></objinst><objinst type=\"Voice\" id=\"Cut\"></Voice></objinst>"
        "<FileX><objinst type=\"File\" id=\"File\"><param id=\"4\" name=\"Author\"><parinst value=\"Me\"> "
        "</parinst></param></objinst></File>"
        "<FrequencyJumpRule></FrequencyJumpRule><HarmonyRule></HarmonyRule><RhythmRule></RhythmRule>"
        "<ScaleRule></ScaleRule><Piece></Piece></objects></ombrile>";
    Ombrile_File read(&context, xml.data(), static_cast<int>(xml.size()));
    ASSERT_TRUE(read.isOk());
    Ombrile_File_Object* voices = read.objectByType(kPieceTypeVoice);
    ASSERT_EQ(voices->instanceCount(), 1);
    EXPECT_STREQ(voices->instanceAt(1)->getName(), "Lead");
    EXPECT_EQ(valueOf(voices->instanceAt(1), 43), "61");
    EXPECT_EQ(valueOf(read.objectByType(kPieceTypeFile)->instanceAt(1), 4), "Me");
    EXPECT_EQ(read.objectByType(kPieceTypeScaleRule)->instanceCount(), 1);  // its Default

    // Without any closing tag of its name a type's element is missing, however many others there are.
    std::string unclosed = xml;
    unclosed.erase(unclosed.find("</File>"), std::strlen("</File>"));
    Ombrile_File broken(&context, unclosed.data(), static_cast<int>(unclosed.size()));
    EXPECT_FALSE(broken.isOk());
}

// The compact form has no way to write an empty name (its bare key means "Default"), so an instance read
// without one takes that name.
TEST_F(PieceXmlTest, AnInstanceWithoutANameReadsAsDefault) {
    Ombrile_File document(&context, nullptr, 0);
    const std::string xml = writeXml(document);
    const std::string voice = "<objinst type=\"Voice\" id=\"Default\">";
    std::string unnamed = xml;
    size_t at = unnamed.find(voice);
    ASSERT_NE(at, std::string::npos);
    unnamed.replace(at, voice.size(), "<objinst type=\"Voice\" id=\"\">");
    Ombrile_File read(&context, unnamed.data(), static_cast<int>(unnamed.size()));
    ASSERT_TRUE(read.isOk());
    EXPECT_EQ(instanceNames(read, kPieceTypeVoice), (std::vector<std::string>{"Default"}));
    EXPECT_EQ(writeXml(read), xml);
}

TEST_F(PieceXmlTest, HiddenOverrideRulesAreNotWritten) {
    Ombrile_File document(&context, nullptr, 0);
    document.setHarmonyRuleOverride(true, "1 0 0 0 0 0 0 0 0 0 0 0");
    ASSERT_GE(document.indexOfInstance(kPieceTypeHarmonyRule, kOmbrileOverrideRuleName), 0);
    EXPECT_EQ(writeXml(document).find("FR\x01"), std::string::npos);
}

TEST_F(PieceXmlTest, MissingObjectElementFailsAfterTheObjectsBeforeIt) {
    Ombrile_File source(&context, nullptr, 0);
    source.objectByType(kPieceTypeRhythmRule)->addInstance("Swing", false, true, nullptr);
    std::string xml = writeXml(source);
    size_t from = xml.find("  <ScaleRule>"), to = xml.find("  </ScaleRule>\n");
    ASSERT_NE(to, std::string::npos);
    xml.erase(from, to + std::strlen("  </ScaleRule>\n") - from);

    Ombrile_File document(&context, xml.data(), static_cast<int>(xml.size()));
    EXPECT_FALSE(document.isOk());
    EXPECT_EQ(document.getLoadResult(), -1);
    // Read before the failure: File and the rules up to Rhythm (with the added one); the rest is completed.
    EXPECT_EQ(instanceNames(document, kPieceTypeRhythmRule), (std::vector<std::string>{"Default", "Swing"}));
    EXPECT_EQ(instanceNames(document, kPieceTypeScaleRule), (std::vector<std::string>{"Default"}));
    EXPECT_EQ(instanceNames(document, kPieceTypeVoice), (std::vector<std::string>{"Default"}));
}

TEST_F(PieceXmlTest, ReaderTakesSeveralValuesAsAlternativesAndSkipsUnknownIds) {
    const char xml[] =
        "<?xml version=\"1.0\"?><ombrile><objects><File></File><FrequencyJumpRule></FrequencyJumpRule>"
        "<HarmonyRule></HarmonyRule><RhythmRule></RhythmRule><ScaleRule></ScaleRule>"
        "<Piece><objinst type=\"Piece\" id=\"Whatever\">"
        "<param id=\"10\" name=\"Tempo\"><parinst value=\"40\"> </parinst><parinst value=\"120\"> </parinst></param>"
        "<param id=\"9999\" name=\"Nothing\"><parinst value=\"1\"> </parinst></param>"
        "<param id=\"43\" name=\"Pitch of a voice\"><parinst value=\"1\"> </parinst></param>"
        "</objinst></Piece><Voice><objinst type=\"Voice\"></objinst></Voice></objects></ombrile>";
    Ombrile_File document(&context, xml, static_cast<int>(sizeof xml - 1));
    EXPECT_TRUE(document.isOk());
    EXPECT_EQ(instanceNames(document, kPieceTypePiece), (std::vector<std::string>{"Piece"}));
    Ombrile_File_ObjectInstance* piece = document.objectByType(kPieceTypePiece)->instanceAt(1);
    EXPECT_EQ(valueOf(piece, 10), "40");
    EXPECT_NE(valueOf(piece, 312).find("ombrile_Trigger_Parameter_Set(\"Tempo\", \"120\")"), std::string::npos);
    // An objinst without an id adds nothing; completion then adds the default voice.
    EXPECT_EQ(instanceNames(document, kPieceTypeVoice), (std::vector<std::string>{"Default"}));
}

TEST_F(PieceXmlTest, ClipboardTextsClassify) {
    Ombrile_File document(&context, nullptr, 0);
    Ombrile_File_ObjectInstance* voice = document.objectByType(kPieceTypeVoice)->instanceAt(1);
    QvString instanceText, valueText;
    ASSERT_TRUE(copyInstanceToClipboard(voice, &instanceText));
    ASSERT_TRUE(copyValueToClipboard(voice->parameterInstanceById(44), &valueText));
    EXPECT_EQ(std::string(valueText.c_str()),
              "<ombrileclipboard>      <param id=\"44\" name=\"Pitch Range\">\n"
              "        <parinst value=\"24\"> </parinst>\n      </param>\n</ombrileclipboard>");
    QvString fileClip;
    copyInstanceToClipboard(document.objectByType(kPieceTypeFile)->instanceAt(1), &fileClip);
    EXPECT_EQ(std::string(fileClip.c_str()), std::string("<ombrileclipboard>") + kFileInstance + "</ombrileclipboard>");

    const std::string longName(300, 'n');
    struct Case {
        std::string text;
        int kind, type, parameterId;
        std::string name;
    };
    const Case cases[] = {
        {instanceText.c_str(), 1, kPieceTypeVoice, 0, "Default"},
        {valueText.c_str(), 2, kPieceTypeVoice, 44, "Pitch Range"},
        {"<ombrileclipboard><objinst type=\"Voice\" id=\"a &amp; b\"></objinst></ombrileclipboard>", 1, 7, 0,
         "a &amp; b"},
        {"<ombrileclipboard><objinst type=\"Voice\" id=\"" + longName + "\"></objinst></ombrileclipboard>", 1, 7, 0,
         longName},
        {"<ombrileclipboard><objinst type=\"Voices\" id=\"x\"></objinst></ombrileclipboard>", 0, 0, 0, ""},
        {"<ombrileclipboard><objinst type=\"Voice\" id=\"\"></objinst></ombrileclipboard>", 0, 0, 0, ""},
        {"<ombrileclipboard><param id=\"44\"><parinst value=\"\"> </parinst></param></ombrileclipboard>", 0, 0, 0, ""},
        {"<ombrileclipboard><param id=\"9999\"><parinst value=\"1\"> </parinst></param></ombrileclipboard>", 0, 0, 0,
         ""},
        {"<ombrileclipboard><param id=\"10\"><parinst value=\"90\"> </parinst></param></ombrileclipboard>", 2, 6, 10,
         "Tempo"},
        {"<objinst type=\"Voice\" id=\"x\"></objinst>", 0, 0, 0, ""},
        {"", 0, 0, 0, ""},
    };
    for (const Case& c : cases) {
        int type = 0, id = 0;
        QvString name;
        EXPECT_EQ(classifyClipboardText(c.text.c_str(), &type, &id, &name), c.kind) << c.text;
        if (c.kind == 0) continue;
        EXPECT_EQ(type, c.type) << c.text;
        EXPECT_EQ(id, c.parameterId) << c.text;
        EXPECT_EQ(std::string(name.c_str()), c.name) << c.text;
    }

    // Through the system clipboard.
    ASSERT_TRUE(copyValueToClipboard(voice->parameterInstanceById(44), nullptr));
    QvString name;
    int kind = 0, type = 0, id = 0;
    EXPECT_TRUE(queryClipboard(&name, &kind, &type, &id));
    EXPECT_EQ(kind, 2);
    EXPECT_EQ(id, 44);
    EXPECT_STREQ(name.c_str(), "Pitch Range");
    setClipboardText("plain text");
    EXPECT_FALSE(queryClipboard(&name, &kind, &type, &id));
    EXPECT_EQ(kind, 0);
}

TEST_F(PieceXmlTest, PastingInstancesTakesFreeNames) {
    Ombrile_File document(&context, nullptr, 0);
    Ombrile_File_Object* voices = document.objectByType(kPieceTypeVoice);
    Ombrile_File_ObjectInstance* first = voices->instanceAt(1);
    first->rename("Voice", 0);
    first->parameterInstanceById(43)->setValue("72");
    QvString clip;
    ASSERT_TRUE(copyInstanceToClipboard(first, &clip));

    Ombrile_File_ObjectInstance* second = pasteInstance(&document, clip.c_str(), first);
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(second->getName(), "Voice 2");
    EXPECT_EQ(valueOf(second, 43), "72");
    EXPECT_EQ(valueOf(second, 44), "24");
    Ombrile_File_ObjectInstance* third = pasteInstance(&document, clip.c_str(), nullptr);
    ASSERT_NE(third, nullptr);
    EXPECT_STREQ(third->getName(), "Voice 3");
    // Pasting after the first puts the copy right behind it.
    Ombrile_File_ObjectInstance* fourth = pasteInstance(&document, clip.c_str(), first);
    ASSERT_NE(fourth, nullptr);
    EXPECT_EQ(instanceNames(document, kPieceTypeVoice),
              (std::vector<std::string>{"Voice", "Voice 4", "Voice 2", "Voice 3"}));

    // A long name from the clipboard arrives whole.
    const std::string longName(300, 'x');
    std::string longClip =
        "<ombrileclipboard><objinst type=\"Voice\" id=\"" + longName + "\"></objinst></ombrileclipboard>";
    Ombrile_File_ObjectInstance* longOne = pasteInstance(&document, longClip.c_str(), nullptr);
    ASSERT_NE(longOne, nullptr);
    EXPECT_EQ(std::string(longOne->getName()), longName);

    EXPECT_EQ(pasteInstance(&document, "<ombrileclipboard></ombrileclipboard>", nullptr), nullptr);
}

TEST_F(PieceXmlTest, PastingValuesOnlyOntoTheirOwnParameter) {
    Ombrile_File document(&context, nullptr, 0);
    Ombrile_File_ObjectInstance* voice = document.objectByType(kPieceTypeVoice)->instanceAt(1);
    Ombrile_File_ObjectInstance* other = document.objectByType(kPieceTypeVoice)->addInstance("B", false, true, nullptr);
    voice->parameterInstanceById(43)->setValue("a & \"b\"");
    QvString clip;
    ASSERT_TRUE(copyValueToClipboard(voice->parameterInstanceById(43), &clip));

    EXPECT_FALSE(pasteValue(other->parameterInstanceById(44), clip.c_str()));
    EXPECT_EQ(valueOf(other, 44), "24");
    EXPECT_TRUE(pasteValue(other->parameterInstanceById(43), clip.c_str()));
    EXPECT_EQ(valueOf(other, 43), "a & \"b\"");
    EXPECT_FALSE(pasteValue(other->parameterInstanceById(43), "not a clipboard text"));
}
