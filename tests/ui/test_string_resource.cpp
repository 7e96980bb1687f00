#include <string>

#include "tests/ui/UiTestSupport.h"
#include "ui/StringResource.h"

namespace {

using uitest::DocumentsFixture;

class Catalogue : public DocumentsFixture {};

const char* kPlain =
    "; the mixer's texts\n"
    "# a second comment form\n"
    "rv_1 \"Play\"\n"
    "2 \"Stop\\tnow\"\r\n"
    "  rv_3 \"first line\\nsecond \\\"quoted\\\" \\\\ end\"\n"
    "rv_4 \"joined \"\n"
    "  \"from \"\n"
    "\"three lines\"\n"
    "rv_5 \"\"\n"
    "rv_6 \"no-break\\u00A0space \\uD83C\\uDFB5\"\n"
    "title \"Named key\"\n";

const char* kXml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<strings>\n"
    "  <s id=\"1\">Play</s>\n"
    "  <s id=\"rv_2\">Stop\tnow</s>\n"
    "  <s id=\"3\">first line\nsecond &quot;quoted&quot; \\ end</s>\n"
    "  <s id=\"4\">joined from three lines</s>\n"
    "  <s id=\"5\"/>\n"
    "  <s id=\"6\">no-break&#160;space &#x1F3B5;</s>\n"
    "  <s id=\"title\">Named key</s>\n"
    "</strings>\n";

TEST_F(Catalogue, BothFormsGiveEqualLookups) {
    StringResource plain, xml;
    ASSERT_EQ(plain.loadText(kPlain, static_cast<int>(strlen(kPlain))), 7);
    ASSERT_EQ(xml.loadText(kXml, static_cast<int>(strlen(kXml))), 7);
    const char* keys[] = {"1", "rv_2", "3", "rv_4", "5", "6", "title", "rv_99", "missing"};
    for (const char* key : keys) EXPECT_STREQ(plain.lookup(key), xml.lookup(key)) << key;
    for (int id = 0; id < 8; ++id) EXPECT_STREQ(plain.lookup(id), xml.lookup(id)) << id;

    EXPECT_STREQ(plain.lookup(1), "Play");
    EXPECT_STREQ(plain.lookup("2"), "Stop\tnow");
    EXPECT_STREQ(plain.lookup(3), "first line\nsecond \"quoted\" \\ end");
    EXPECT_STREQ(plain.lookup(4), "joined from three lines");  // continuation lines join
    EXPECT_STREQ(plain.lookup(5), "");
    EXPECT_TRUE(plain.contains("5"));
    // &#160; and \u00A0 are both U+00A0; a surrogate pair is one code point.
    EXPECT_STREQ(xml.lookup(6), "no-break\xC2\xA0space \xF0\x9F\x8E\xB5");
    EXPECT_STREQ(plain.lookup("missing"), "");
}

TEST_F(Catalogue, TextsThatAreNotKeysComeBackAsTheyAre) {
    StringResource c;
    c.loadText(kPlain, static_cast<int>(strlen(kPlain)));
    for (const char* text : {"<b>bold</b>", "[skin]/a.png", "np=1;i=x.png", "<", "["})
        EXPECT_STREQ(c.lookup(text), text);
    EXPECT_STREQ(c.lookup(static_cast<const char*>(nullptr)), "");
    EXPECT_STREQ(c.lookup("np"), "");  // only the whole prefix "np=" counts
}

TEST_F(Catalogue, LineBreaksAndBlanksSurviveTheXmlReader) {
    const std::string xml = "<strings><s id=\"7\">  two\n\n  paragraphs  </s><s id=\"8\"><![CDATA[a <b> c]]></s></strings>";
    StringResource c;
    ASSERT_EQ(c.loadText(xml.data(), static_cast<int>(xml.size())), 2);
    EXPECT_STREQ(c.lookup(7), "  two\n\n  paragraphs  ");
    EXPECT_STREQ(c.lookup(8), "a <b> c");
}

TEST_F(Catalogue, StatusOfBrokenCatalogues) {
    struct Case {
        const char* what;
        std::string text;
        int status;
    } cases[] = {
        {"unclosed element", "<strings><s id=\"1\">x</strings>", StringResource::kBadXml},
        {"another root", "<texts><s id=\"1\">x</s></texts>", StringResource::kBadXml},
        {"empty plain text", "", 0},
        {"key without quotes", "rv_1 Play\n\"orphan continuation\"\n", 0},
        {"unterminated quote", "rv_1 \"open to the end\r\n", 1},
        {"BOM before XML", "\xEF\xBB\xBF<strings><s id=\"1\">x</s></strings>", 1},
    };
    for (const Case& c : cases) {
        StringResource r;
        EXPECT_EQ(r.loadText(c.text.data(), static_cast<int>(c.text.size())), c.status) << c.what;
        EXPECT_EQ(r.getStatus(), c.status) << c.what;
    }
    StringResource r;
    r.loadText("rv_1 \"open to the end\r\n", 24);
    EXPECT_STREQ(r.lookup(1), "open to the end");
}

TEST_F(Catalogue, FolderTriesTheLanguageThenEnglishInBothForms) {
    write("skin/messages/en.asm", "rv_1 \"english plain\"\n");
    write("skin/messages/de.xml", "<strings><s id=\"1\">deutsch</s></strings>");
    write("other/messages/en.xml", "<strings><s id=\"1\">english xml</s></strings>");
    write("other/messages/en.asm", "rv_1 \"not reached\"\n");

    makeContext("de");
    EXPECT_STREQ(StringResource("skin/messages", context.get()).lookup(1), "deutsch");
    StringResource fallback("other/messages/", context.get());
    EXPECT_EQ(fallback.getStatus(), 1);
    EXPECT_STREQ(fallback.lookup(1), "english xml");  // de is missing there: en.xml comes before en.asm

    makeContext("fr");
    EXPECT_STREQ(StringResource("skin/messages", context.get()).lookup(1), "english plain");
    EXPECT_EQ(StringResource("nowhere/messages", context.get()).getStatus(), StringResource::kUnreadable);
}

TEST_F(Catalogue, FileTriesTheLanguageVariantFirst) {
    write("texts/strings.xml", "<strings><s id=\"1\">base</s></strings>");
    write("texts/strings_de.xml", "<strings><s id=\"1\">variant</s></strings>");
    makeContext("de");
    StringResource de("texts/strings.xml", context.get());
    EXPECT_STREQ(de.lookup(1), "variant");
    EXPECT_EQ(std::string(de.getSourcePath().c_str()), "texts/strings_de.xml");
    makeContext("en");
    EXPECT_STREQ(StringResource("texts/strings.xml", context.get()).lookup(1), "base");
}

TEST_F(Catalogue, PathsOutsideTheDocumentsAreRefused) {
    write("texts/en.asm", "rv_1 \"x\"\n");
    for (std::string path : {root + "/texts", std::string("texts/../texts"), std::string("../x/texts"),
                             std::string("C:/texts"), std::string("texts\\..\\texts")}) {
        EXPECT_EQ(StringResource(path.c_str(), context.get()).getStatus(), StringResource::kUnreadable) << path;
    }
    EXPECT_EQ(StringResource("texts", context.get()).getStatus(), 1);
}

}  // namespace
