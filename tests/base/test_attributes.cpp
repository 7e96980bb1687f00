#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>
#include <vector>

#include "base/QvAttributes.h"

namespace {

int len(const char* t) {
    return static_cast<int>(std::strlen(t));
}

std::string valueOf(const char* text, const char* name) {
    std::string pattern = std::string(name) + "=\"";
    int n = -1;
    const char* v = findAttributeValue(text, len(text), pattern.c_str(), static_cast<int>(pattern.size()), &n);
    return v ? std::string(v, static_cast<size_t>(n)) : std::string("<none>");
}

TEST(Attributes, NamesMatchWholeAndIgnoreCase) {
    const struct {
        const char* text;
        const char* name;
        const char* value;
    } cases[] = {
        {"<x defred=\"3\"/>", "red", "<none>"},
        {"<x defred=\"3\" red=\"4\"/>", "red", "4"},
        {"<e ba=\"1\" a=\"2\">", "a", "2"},
        {"t=\"x\"p=\"y\"", "t", "x"},
        {"t=\"x\"p=\"y\"", "p", "y"},
        {"<x\tRED=\"5\"/>", "red", "5"},
        {"{a=\"1\"}", "a", "1"},
        {"q=\"0\";a=\"1\"", "a", "1"},
        {"a=\"\"", "a", "<none>"},      // an empty value counts as absent
        {"<x a=\"1/>", "a", "<none>"},  // no closing quote inside the text
        {"<x name=\"caf\xC3\xA9\"/>", "name", "caf\xC3\xA9"},
    };
    for (const auto& c : cases) EXPECT_EQ(valueOf(c.text, c.name), c.value) << c.text << " " << c.name;
}

TEST(Attributes, SearchesStayInsideTheRange) {
    const char text[] = "<a x=\"12\" y=\"34\"/>";
    int n = 0;
    // The pattern must lie wholly inside the range, and so must the closing quote.
    EXPECT_EQ(findAttributeValue(text, 5, "x=\"", 3, &n), nullptr);
    EXPECT_EQ(findAttributeValue(text, 8, "x=\"", 3, &n), nullptr);
    EXPECT_NE(findAttributeValue(text, 9, "x=\"", 3, &n), nullptr);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(getAttributeInt(text, 0, "x", -7), -7);
    EXPECT_EQ(getAttributeInt(text, -5, "x", -7), -7);
    EXPECT_EQ(getAttributeInt(nullptr, 100, "x", -7), -7);
}

TEST(Attributes, IntBoolAndStringReaders) {
    const char text[] = "<s color=\"0xff00ff\" n=\"12abc\" e=\"\" b=\"2\" neg=\"-5\" big=\"0X10\"/>";
    const int n = len(text);
    const struct {
        const char* name;
        int expected;
    } ints[] = {{"color", 16711935}, {"n", 12}, {"e", 99}, {"missing", 99}, {"neg", -5}, {"big", 0}};
    for (const auto& c : ints) EXPECT_EQ(getAttributeInt(text, n, c.name, 99), c.expected) << c.name;

    EXPECT_TRUE(getAttributeBool(text, n, "b", false));
    EXPECT_TRUE(getAttributeBool(text, n, "missing", true));
    EXPECT_FALSE(getAttributeBool(text, n, "big", true));

    QvString s;
    EXPECT_TRUE(getAttributeString(text, n, "n", s, "d"));
    EXPECT_STREQ(s.c_str(), "12abc");
    EXPECT_FALSE(getAttributeText(text, n, "e", s, "dflt"));
    EXPECT_STREQ(s.c_str(), "dflt");
    EXPECT_FALSE(getAttributeString(text, n, "missing", s, nullptr));
    EXPECT_TRUE(s.isEmpty());
}

TEST(Attributes, ElementSpans) {
    const char text[] = "<screen size=\"7\"/><help vx=\"3\" on=\"2\" one=\"1\"><sub hbwi=\"9\"/></help> vy=\"4\"";
    const int n = len(text);
    EXPECT_EQ(getElementAttributeInt(text, n, "help", "vx", -1), 3);
    EXPECT_EQ(getElementAttributeInt(text, n, "help", "hbwi", -1), 9);     // nested elements count
    EXPECT_EQ(getElementAttributeInt(text, n, "help", "vy", -1), -1);      // after the end tag
    EXPECT_EQ(getElementAttributeInt(text, n, "screen", "size", -1), -1);  // no end tag
    EXPECT_EQ(getElementAttributeInt(text, n, "nope", "vx", -1), -1);
    EXPECT_FALSE(getElementAttributeBool(text, n, "help", "on", true));
    EXPECT_TRUE(getElementAttributeBool(text, n, "help", "one", false));
    EXPECT_TRUE(getElementAttributeBool(text, n, "help", "missing", true));
    QvString s;
    EXPECT_TRUE(getElementAttributeString(text, n, "help", "vx", s, "x"));
    EXPECT_STREQ(s.c_str(), "3");

    int span = 0;
    const char* p = findTextBetween(text, n, "<help", "</help>", &span);
    ASSERT_NE(p, nullptr);
    const std::string help(p, static_cast<size_t>(span));
    EXPECT_EQ(help, "<help vx=\"3\" on=\"2\" one=\"1\"><sub hbwi=\"9\"/></help>");
    EXPECT_EQ(findTextBetween(text, n, "<help", "</nope>", &span), nullptr);
    EXPECT_EQ(findTextBetween(text, n - 40, "<help", "</help>", &span), nullptr);

    QvString out;
    EXPECT_EQ(extractTaggedValue(text, n, "HELP", out), 18);
    EXPECT_EQ(std::string(out.c_str()), help);
    EXPECT_EQ(extractTaggedValue(text, n, "screen", out), -1);
    EXPECT_TRUE(out.isEmpty());
}

TEST(Attributes, QuotedAttributeOfTheFirstTag) {
    const char text[] = "<i id=\"\" x=\"1\"><j id=\"2\"/></i>";
    int n = -1;
    const char* v = findQuotedAttribute(text, len(text), "id=\"", 4, &n);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(v, text + 7);
    EXPECT_EQ(findQuotedAttribute("<i x=\"1\"><j id=\"2\"/>", 20, "id=\"", 4, &n), nullptr);
    EXPECT_EQ(findQuotedAttribute("<i id=\"3\"", 9, "id=\"", 4, &n), nullptr);  // no '>'
}

TEST(Attributes, IntGroups) {
    const struct {
        const char* text;
        int perGroup;
        int result;
        std::vector<int> values;
    } cases[] = {
        {"g=\"1,2:3,4\"", 2, 0, {1, 2, 3, 4}},
        {"g=\"1,2:\"", 2, 0, {1, 2}},
        {"g=\"5:6:7\"", 1, 0, {5, 6, 7}},
        {"g=\"1,2,3:4,5,6\"", 3, 0, {1, 2, 3, 4, 5, 6}},
        {"g=\"1,2:3\"", 2, QV_ERROR, {1, 2}},
        // The comma of a short group is not taken from the next attribute.
        {"g=\"1:2\" h=\"3,4\"", 2, QV_ERROR, {}},
        {"gg=\"1,2\"", 2, QV_ERROR, {}},
    };
    for (const auto& c : cases) {
        int values[16] = {};
        int groups = -1;
        int r = getAttributeIntGroups(c.text, len(c.text), "g=\"", values, c.perGroup, &groups);
        EXPECT_EQ(r, c.result) << c.text;
        ASSERT_EQ(static_cast<size_t>(groups * c.perGroup), c.values.size()) << c.text;
        EXPECT_EQ(std::vector<int>(values, values + c.values.size()), c.values) << c.text;
    }

    // A full array stops the reading instead of writing past it.
    int small[3] = {0, 0, -1};
    int groups = 0;
    EXPECT_EQ(getAttributeIntGroups("g=\"1,2:3,4\"", 11, "g=\"", small, 2, &groups, 2), 0);
    EXPECT_EQ(groups, 1);
    EXPECT_EQ(small[2], -1);

    std::vector<int> list{9};
    EXPECT_EQ(appendAttributeIntGroups("g=\"0x10,2:3,0x1F\"", 18, "g=\"", list, 2), 0);
    EXPECT_EQ(list, (std::vector<int>{9, 16, 2, 3, 31}));
    EXPECT_EQ(getAttributeIntGroups("g=\"1,2:3\"", 9, "g=\"", list, 2), QV_ERROR);
    EXPECT_EQ(list.size(), 8u);  // 1, 2, 3 stay appended

    int pairs[4] = {};
    int count = 0;
    EXPECT_EQ(getAttributePairs("<k p=\"10,20:30,40\"/>", 20, "p", pairs, 4, &count), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(pairs[3], 40);
}

TEST(Escaping, JsonAndXmlTexts) {
    const struct {
        const char* in;
        const char* json;
        const char* xml;
    } cases[] = {
        {"plain", "plain", "plain"},
        {"a\"b\\c", "a\\\"b\\\\c", "a&quot;b\\c"},
        {"\t\n\r/\x01", "\\t\\n\\r/\\u0001", "\t\n\r/\x01"},
        // JSON forbids raw control characters; other readers would refuse the whole text.
        {"a\x07\x08\x0c\x1b[1m\x1f\x7f", "a\\u0007\\u0008\\u000c\\u001b[1m\\u001f\x7f", "a\x07\x08\x0c\x1b[1m\x1f\x7f"},
        {"<&'>", "<&'>", "&lt;&amp;&apos;&gt;"},
        {"caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC"},
        // A malformed lead byte cannot hide a quote from the escapers.
        {"\xE0\"", "\xE0\\\"", "\xE0&quot;"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(escapeMixJsonText(c.in).c_str(), c.json) << c.in;
        EXPECT_EQ(escapePieceJsonText(c.in), c.json) << c.in;
        std::string x = xmlEscapeText(c.in);
        EXPECT_EQ(x, c.xml) << c.in;
        EXPECT_EQ(xmlUnescapeText(x.data(), static_cast<int>(x.size())), c.in) << c.in;
    }
    EXPECT_EQ(escapePieceJsonText(nullptr), "");
}

TEST(Escaping, XmlEntitiesDecode) {
    const struct {
        const char* in;
        int length;
        const char* out;
    } cases[] = {
        {"&AMP;lt;", -1, "&lt;"}, {"a & b", -1, "a & b"}, {"&Quot;&apos;&GT;&lt", -1, "\"'>&lt"},
        {"&amp;", 4, "&amp"},  // an entity cut by the length is copied as it stands
        {"x&amp;", 0, ""},        {"x&amp;", -3, ""},
    };
    for (const auto& c : cases) {
        int n = c.length == -1 ? len(c.in) : c.length;
        EXPECT_EQ(xmlUnescapeText(c.in, n), c.out) << c.in;
    }
    EXPECT_EQ(xmlUnescapeText(nullptr, 5), "");
}

TEST(FixedText, Formats8Dot24Values) {
    const struct {
        int32_t value;
        int precision;
        const char* text;
    } cases[] = {
        {0, 3, "0."},           {0x1000000, 3, "1."}, {0x2000000, 3, "2."},    {0x800000, 3, ".5"},
        {0x1400000, 3, "1.25"}, {0x3000000, 3, "3."}, {-0x800000, 3, "-0.5"},  {16777, 3, ".001"},
        {6710, 3, "0."},        {0x4CCCCD, 1, ".3"},  {-0xA000000, 3, "-10."}, {0x32000000, 3, "50."},
    };
    for (const auto& c : cases) {
        char buffer[32];
        formatFixed24(buffer, c.value, c.precision);
        EXPECT_STREQ(buffer, c.text) << c.value;
        EXPECT_STREQ(formatFixed24(c.value, c.precision).c_str(), c.text) << c.value;
    }
    char tiny[2];
    formatFixed24(tiny, sizeof tiny, 0x1400000, 3);
    EXPECT_LE(std::strlen(tiny), 1u);
}

TEST(FixedText, IgnoresTheProcessLocale) {
    const char* chosen = nullptr;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"}) {
        if (std::setlocale(LC_NUMERIC, name)) {
            chosen = name;
            break;
        }
    }
    if (!chosen) GTEST_SKIP() << "no locale with a decimal comma installed";
    // Written documents are read back with '.', so a decimal comma would corrupt them.
    std::string half = formatFixed24(0x800000, 3).c_str();
    std::string mixed = formatFixed24(0x1400000, 3).c_str();
    std::string whole = formatFixed24(0x3000000, 3).c_str();
    std::setlocale(LC_NUMERIC, "C");
    EXPECT_EQ(half, ".5") << chosen;
    EXPECT_EQ(mixed, "1.25") << chosen;
    EXPECT_EQ(whole, "3.") << chosen;
}

}  // namespace
