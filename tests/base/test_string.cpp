#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/QvString.h"

namespace {

// A text in a heap block of exactly its size, so AddressSanitizer reports any
// read past the terminator.
struct ExactText {
    explicit ExactText(const std::string& bytes) : block(new char[bytes.size() + 1]) {
        std::memcpy(block, bytes.data(), bytes.size());
        block[bytes.size()] = 0;
    }
    ~ExactText() { delete[] block; }
    ExactText(const ExactText&) = delete;
    ExactText& operator=(const ExactText&) = delete;
    char* block;
};

std::string bytesOf(const QvString& s) {
    return std::string(s.c_str(), static_cast<size_t>(s.length()));
}

const char* const kMixed = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";  // a, é, €, U+1F600

TEST(QvString, ToIntOrHex) {
    struct Case {
        const char* text;
        int value;
    } cases[] = {
        {"0x1F", 31}, {"0xFFFFFFFF", -1},          {"0x", 0}, {"0xfg", 15}, {"0X1F", 0}, {"42", 42}, {"0x1ff\"", 511},
        {"-17", -17}, {"0x123456789", 0x23456789},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QvString(c.text).toIntOrHex(), c.value) << c.text;
        EXPECT_EQ(parseIntOrHex(c.text), c.value) << c.text;
    }
}

TEST(QvString, AtolReadsLikeC) {
    struct Case {
        const char* text;
        int value;
    } cases[] = {
        {"  -12x", -12}, {"+7", 7}, {"abc", 0}, {"\f\t 3", 3}, {"99999999999", 2147483647}, {"-99999999999", INT32_MIN},
    };
    for (const auto& c : cases) EXPECT_EQ(qvAtol(c.text), c.value) << c.text;
    EXPECT_EQ(qvAtol(nullptr), 0);
    EXPECT_DOUBLE_EQ(qvAtof("2.5e1x"), 25.0);
    EXPECT_DOUBLE_EQ(QvString(" -0.25").toDouble(), -0.25);
}

TEST(Utf8, DecodeStatusForEveryKindOfLead) {
    struct Case {
        std::string bytes;
        int status;
        uint32_t cp;
        int length;  // -1: left unwritten
    } cases[] = {
        {"A", 0, 0x41, 1},
        {"\xC3\xA9", 0, 0xE9, 2},
        {"\xE2\x82\xAC", 0, 0x20AC, 3},
        {"\xF0\x9F\x98\x80", 0, 0x1F600, 4},
        {"\xF4\x8F\xBF\xBF", 0, 0x10FFFF, 4},
        {"\xED\xA0\x80", 3, 0, -1},      // encoded surrogate
        {"\xF4\x90\x80\x80", 3, 0, -1},  // above U+10FFFF
        {"\xE0\x80\x80", 3, 0, -1},      // overlong
        {"\xF0\x80\x80\x80", 3, 0, -1},  // overlong
        {"\xC0\x80", 3, 0, -1},          // overlong lead
        {"\xC1\xBF", 3, 0, -1},
        {"\x80", 3, 0, -1},  // stray continuation byte
        {"\xBF", 3, 0, -1},
        {"\xF5\x80\x80\x80", 3, 0, -1},
        {"\xC3\x41", 3, 0, -1},              // missing continuation
        {"\xF8\x88\x80\x80\x80", 1, 0, -1},  // five-byte lead
        {"\xFC\x84\x80\x80\x80\x80", 1, 0, -1},
        {"\xFF", 1, 0, -1},
    };
    for (const auto& c : cases) {
        ExactText t(c.bytes);
        for (bool replace : {false, true}) {
            uint32_t cp = 0xDEAD;
            int length = -1;
            EXPECT_EQ(utf8Decode(t.block, &cp, &length, replace), c.status) << c.bytes;
            EXPECT_EQ(cp, c.cp) << c.bytes;
            EXPECT_EQ(length, c.length) << c.bytes;
        }
        int stepped = 0;
        EXPECT_EQ(utf8DecodeAt(t.block, &stepped), c.cp);
        EXPECT_GE(stepped, 1);  // a walker always makes progress
    }
}

TEST(Utf8, TruncatedSequenceAtEndNeverReadsPastTheText) {
    const std::string tails[] = {"\xE2\x82", "\xF0\x9F\x98", "\xF0", "\xC3", "\xFC\x80\x80", "\xF8"};
    for (const auto& tail : tails) {
        ExactText t("ab" + tail);
        const char* last = t.block + 2;
        EXPECT_EQ(utf8Length(t.block), 3);
        EXPECT_EQ(utf8LastChar(t.block), last);
        EXPECT_EQ(utf8SequenceLength(last), static_cast<int>(tail.size()));
        EXPECT_EQ(*utf8Advance(t.block, 10), 0);
        EXPECT_EQ(utf8ByteLength(t.block, 10), static_cast<int>(tail.size()) + 2);
        uint32_t cp = 1;
        int length = 0;
        EXPECT_NE(utf8Decode(last, &cp, &length, true), 0);
        EXPECT_EQ(utf8DecodeAt(last, &length), 0u);
        EXPECT_EQ(utf8FindNoCase(t.block, "zz"), nullptr);
        EXPECT_EQ(utf8FindLastChar(t.block, 0), t.block + 2 + tail.size());
        EXPECT_NE(utf8CompareN(t.block, "ab", 5), 0);
        utf8ToLowerInPlace(t.block);

        QvString s(t.block);
        EXPECT_EQ(s.getCharCount(), 3);
        EXPECT_EQ(s.charAt(2), 0u);
        EXPECT_EQ(s.trimmed().length(), s.length());
        s.replaceAll("b", "XY");
        EXPECT_EQ(s.length(), static_cast<int>(tail.size()) + 3);
        QvStringArray parts;
        EXPECT_EQ(parts.split(t.block, "b"), 2);
        StringToLineAnalyser lines(t.block, true);
        EXPECT_EQ(lines.getWordCount(0), 1);
        s.removeLastChar();
        EXPECT_EQ(bytesOf(s), "aXY");
    }
}

TEST(Utf8, LegalityOfSequences) {
    struct Case {
        const char* bytes;
        int n;
        bool legal;
    } cases[] = {
        {"A", 1, true},
        {"\x80", 1, false},
        {"\xC2\x80", 2, true},
        {"\xC2\x7F", 2, false},
        {"\xE0\xA0\x80", 3, true},
        {"\xE0\x9F\x80", 3, false},
        {"\xED\x9F\xBF", 3, true},
        {"\xED\xA0\x80", 3, false},
        {"\xF0\x90\x80\x80", 4, true},
        {"\xF0\x8F\x80\x80", 4, false},
        {"\xF4\x8F\x80\x80", 4, true},
        {"\xF4\x90\x80\x80", 4, false},
        {"\xF5\x80\x80\x80", 4, false},
        {"\xE2\x82\xAC", 5, false},
        {"\xE2\x82\xAC", 0, false},
    };
    for (const auto& c : cases) EXPECT_EQ(utf8IsLegalSequence(c.bytes, c.n), c.legal) << c.bytes << " n=" << c.n;
}

TEST(Utf8, EncodeRoundTripsAndRefusesBeyondUnicode) {
    for (uint32_t cp : {0x0u, 0x7Fu, 0x80u, 0x7FFu, 0x800u, 0xFFFFu, 0x10000u, 0x10FFFFu}) {
        char out[8] = {};
        char* end = utf8Encode(cp, out);
        ASSERT_EQ(end - out, utf8EncodedLength(cp)) << cp;
        if (cp == 0) continue;
        uint32_t back = 0;
        int length = 0;
        EXPECT_EQ(utf8Decode(out, &back, &length, false), 0);
        EXPECT_EQ(back, cp);
    }
    char out[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(utf8Encode(0x110000, out), out);
    EXPECT_EQ(out[0], 'x');
    EXPECT_EQ(utf8EncodedLength(0x1FFFFF), 4);
    EXPECT_EQ(utf8EncodedLength(0x3FFFFFF), 5);
    EXPECT_EQ(utf8EncodedLength(0x4000000), 6);

    QvString s;
    s.appendCodePoint(0x20AC);
    s.appendCodePoint(0x110000);
    s.appendCodePoint('!');
    EXPECT_EQ(bytesOf(s), "\xE2\x82\xAC!");
}

TEST(Utf8, CountingSteppingAndSearching) {
    EXPECT_EQ(utf8Length(kMixed), 4);
    EXPECT_EQ(utf8ByteLength(kMixed, 3), 6);
    EXPECT_EQ(utf8CharCountInBytes(kMixed, 2), 2);  // é starts inside the first two bytes
    EXPECT_EQ(utf8CharCountInBytes(kMixed, 3), 2);
    EXPECT_EQ(utf8Advance(kMixed, 2), kMixed + 3);
    EXPECT_EQ(utf8LastChar(kMixed), kMixed + 6);
    EXPECT_EQ(*utf8LastChar(""), 0);
    EXPECT_EQ(utf8FindChar("a/b/c", '/'), std::string_view("/b/c"));
    EXPECT_EQ(utf8FindLastChar("a/b/c", '/'), std::string_view("/c"));
    EXPECT_EQ(utf8FindChar("abc", 0), nullptr);
    const char* t = "abc";
    EXPECT_EQ(utf8FindLastChar(t, 0), t + 3);
    EXPECT_EQ(utf8FindChar(static_cast<const char*>(nullptr), 'a'), nullptr);
    // 0xA9 is the continuation byte of é, never a lead byte: not found.
    EXPECT_EQ(utf8FindChar(kMixed, '\xA9'), nullptr);

    EXPECT_EQ(utf8FindNoCase("Hello World", "WORLD"), std::string_view("World"));
    EXPECT_EQ(utf8FindNoCase("Hello", "xyz"), nullptr);
    const char* hay = "key=\"v\" name=\"x\"";
    EXPECT_EQ(utf8FindBounded(hay, 16, "NAME", 4), hay + 8);
    EXPECT_EQ(utf8FindBounded(hay, 11, "NAME", 4), nullptr);  // would end past the range
    EXPECT_EQ(utf8FindBounded(hay, 12, "NAME", 4), hay + 8);
    EXPECT_EQ(utf8FindInRange(hay, 3, "key", 3), hay);

    // A range cut out of a larger block ends without a terminator; a lead byte at its end must not carry the
    // search into the bytes behind it (AddressSanitizer sees the heap block end right there).
    for (const std::string& range : {std::string("Ab\xF0"), std::string("a\xE2\x82"), std::string("a\xFC")}) {
        std::vector<char> block(range.begin(), range.end());
        EXPECT_EQ(utf8FindBounded(block.data(), static_cast<int>(block.size()), "z", 1), nullptr) << range;
        EXPECT_EQ(utf8FindBounded(block.data(), static_cast<int>(block.size()), "A", 1), block.data()) << range;
    }
}

TEST(Utf8, ComparingAndCopyingByCodePoint) {
    EXPECT_EQ(utf8CompareN("abc", "abd", 2), 0);
    EXPECT_NE(utf8CompareN("abc", "abd", 3), 0);
    EXPECT_NE(utf8CompareN("a\xC3\xA9", "a\xC3\xA8", 2), 0);
    EXPECT_NE(utf8CompareN("ae", "a\xC3\xA9", 2), 0);
    EXPECT_EQ(utf8CompareN("", "xyz", 3), 0);  // ends with a
    EXPECT_EQ(utf8CompareNoCaseN("HeLLo", "hello", 5), 0);
    EXPECT_EQ(utf8CompareNoCaseN("abc", "abc", 10), 0);
    EXPECT_LT(utf8CompareNoCaseN("abc", "abd", 3), 0);

    char dst[32];
    std::memset(dst, 'z', sizeof dst);
    EXPECT_EQ(utf8CopyChars(dst, kMixed, 2), 3);
    EXPECT_EQ(dst[3], 'z');  // no terminator when n code points were copied
    EXPECT_EQ(utf8CopyChars(dst, "ab", 5), 2);
    EXPECT_STREQ(dst, "ab");
    EXPECT_EQ(utf8AppendChars(dst, kMixed + 1, 1), 2);
    dst[4] = 0;
    EXPECT_STREQ(dst, "ab\xC3\xA9");

    char lower[] = "AbC\xC3\x89";
    utf8ToLowerInPlace(lower);
    EXPECT_STREQ(lower, "abc\xC3\x89");
    char up = '?';
    utf8ToUpperChar(&up, "q");
    EXPECT_EQ(up, 'Q');
    utf8ToUpperChar(&up, "1");
    EXPECT_EQ(up, 'Q');
    utf8ToUpperChar(&up, "\xC3\xA9");
    EXPECT_EQ(up, 'Q');
}

TEST(CText, NullSafeFunctions) {
    EXPECT_EQ(qvStrcmp(nullptr, "a"), -1);
    EXPECT_EQ(qvStrcmp("a", nullptr), -1);
    EXPECT_EQ(qvStrcmp("b", "a"), 1);
    EXPECT_EQ(qvStrcmp("a", "b"), -1);
    EXPECT_EQ(qvStrcmp("\xC3", "a"), 1);  // unsigned bytes
    EXPECT_EQ(qvStrlen(nullptr), -1);
    EXPECT_EQ(qvStrlen(kMixed), 10);
    EXPECT_EQ(qvStrncmp("abcX", "abcY", 3), 0);
    EXPECT_EQ(qvStrncmp(nullptr, "a", 1), -1);
    EXPECT_EQ(qvStricmp("Track.ZIP", "track.zip"), 0);
    EXPECT_LT(qvStricmp("a", "B"), 0);
    EXPECT_EQ(qvStrnicmp("ABCx", "abcy", 3), 0);
    EXPECT_EQ(qvStrnicmp("a", "a", -1), -1);
    EXPECT_EQ(qvStrnicmp(nullptr, "a", 1), -1);
    EXPECT_EQ(compareNoCaseN("Ab", "aB", 2), 0);
    EXPECT_EQ(compareTextNoCase("Ab", "aB"), 0);

    char buf[16] = "keep";
    EXPECT_STREQ(qvStrcpy(buf, nullptr), "keep");
    EXPECT_EQ(qvStrcpy(nullptr, "x"), nullptr);
    EXPECT_STREQ(qvStrcat(buf, "er"), "keeper");
    EXPECT_STREQ(qvStrncat(buf, "sxyz", 1), "keepers");
    EXPECT_STREQ(qvStrncpy(buf, "zz", -1), "keepers");
    EXPECT_STREQ(qvStrncpy(buf, "zz", 3), "zz");
    EXPECT_EQ(qvStrstr("abcabc", "ca"), std::string_view("cabc"));

    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(qvIsSpace(static_cast<char>(b)), b == 9 || b == 10 || b == 11 || b == 13 || b == 32) << b;
    for (int b = 0; b < 256; ++b) EXPECT_EQ(isSpaceChar(static_cast<char>(b)), qvIsSpace(static_cast<char>(b))) << b;
}

TEST(QvString, ConstructionAndAssignment) {
    QvString empty("");
    EXPECT_EQ(empty.length(), 0);
    EXPECT_EQ(empty.getCharCount(), 0);
    EXPECT_TRUE(QvString().isEmpty());
    EXPECT_TRUE(QvString(nullptr).isEmpty());
    EXPECT_TRUE(QvString("x", 0).isEmpty());

    QvString n("ab\0cd", 5);  // the NUL ends the copy, the rest is zero-filled
    EXPECT_EQ(n.length(), 5);
    EXPECT_EQ(std::memcmp(n.c_str(), "ab\0\0\0", 6), 0);

    QvString a(kMixed);
    QvString b(a);
    a.set("changed");
    EXPECT_EQ(bytesOf(b), kMixed);
    EXPECT_EQ(b.getCharCount(), 4);
    const QvString& alias = b;
    b = alias;
    EXPECT_EQ(bytesOf(b), kMixed);

    QvString c;
    c.assign("x\0y", 3);
    EXPECT_EQ(c.length(), 3);
    c.assign(nullptr, 2);
    EXPECT_TRUE(c.isEmpty());
    c.assignChars(kMixed, 3);
    EXPECT_EQ(bytesOf(c), "a\xC3\xA9\xE2\x82\xAC");
    c.setByte('q');
    EXPECT_EQ(bytesOf(c), "q");
    c.setByte(0);
    EXPECT_EQ(c.length(), 0);
    c.setInt(-42);
    EXPECT_EQ(bytesOf(c), "-42");
    c.appendInt(7);
    EXPECT_EQ(bytesOf(c), "-427");
    EXPECT_EQ(&c.setText("t"), &c);
    c.set(nullptr);
    EXPECT_EQ(c.length(), 0);
    c.clear();
    EXPECT_EQ(c.getCharCount(), 0);

    QvString moved(std::move(b));
    EXPECT_EQ(bytesOf(moved), kMixed);
    EXPECT_TRUE(b.isEmpty());  // NOLINT: a moved-from string is empty and usable
    b.append("again");
    EXPECT_EQ(bytesOf(b), "again");
}

TEST(QvString, AppendingGrowsAndKeepsContent) {
    QvString s;
    std::string expect;
    for (int i = 0; i < 2000; ++i) {
        s.append("ab");
        s.appendByte('c');
        s.append("xyz", 1);
        expect += "abcx";
    }
    EXPECT_EQ(bytesOf(s), expect);
    EXPECT_EQ(s.getCharCount(), static_cast<int>(expect.size()));

    // Sources inside the string itself survive reallocation.
    QvString self("0123456789");
    self.append(self.c_str());
    self += self;
    EXPECT_EQ(bytesOf(self), "0123456789012345678901234567890123456789");
    self.set(self.c_str() + 35);
    EXPECT_EQ(bytesOf(self), "56789");
    self.format("[%s|%s]", self.c_str(), self.c_str());
    EXPECT_EQ(bytesOf(self), "[56789|56789]");

    QvString a("x");
    a.append(nullptr);
    a.append("");
    a += QvString();
    EXPECT_EQ(bytesOf(a), "x");
    EXPECT_EQ(bytesOf(QvString::concat(a, "yz")), "xyz");
    EXPECT_EQ(bytesOf(QvString::concat(a, nullptr)), "x");
    qvStringAppend(a, "1");
    qvStringAppend(&a, "2");
    EXPECT_EQ(bytesOf(a), "x12");
    qvStringSet(&a, "r");
    EXPECT_EQ(qvStringCharCount(a), 1);
    EXPECT_EQ(qvStringCharCount(kMixed), 4);
}

TEST(QvString, FormatBeyondTheFirstBuffer) {
    const std::string hundred(100, 'h');
    QvString s("old");
    EXPECT_EQ(s.format("%s", hundred.c_str()), 100);
    EXPECT_EQ(bytesOf(s), hundred);
    const std::string big(5000, 'b');
    EXPECT_EQ(s.format("<%s>%d", big.c_str(), 12), 5004);
    EXPECT_EQ(bytesOf(s), "<" + big + ">12");
    s.set("n=");
    EXPECT_EQ(s.appendFormat("%d/%s", 3, "x"), 3);
    EXPECT_EQ(bytesOf(s), "n=3/x");
    EXPECT_EQ(s.format("%s", ""), 0);
    EXPECT_TRUE(s.isEmpty());
}

TEST(QvString, Queries) {
    QvString s(kMixed);
    EXPECT_EQ(s.charAt(0), 'a');
    EXPECT_EQ(s.charAt(2), 0x20ACu);
    EXPECT_EQ(s.charAt(3), 0x1F600u);
    EXPECT_EQ(s.charAt(4), 0u);
    EXPECT_EQ(s.charAt(99), 0u);
    EXPECT_TRUE(s.endsWithChar('\xF0'));
    EXPECT_FALSE(s.endsWithChar('\x80'));
    EXPECT_TRUE(QvString().endsWithChar(0));
    EXPECT_FALSE(QvString().endsWithChar('a'));

    QvString p("path/name.ogg");
    EXPECT_EQ(p.compare("path/name.ogg"), 0);
    EXPECT_EQ(p.compare(nullptr), -1);
    EXPECT_EQ(p.compareN("path/x", 5), 0);
    EXPECT_EQ(p.compareNoCase("PATH/NAME.OGG"), 0);
    EXPECT_EQ(p.startsWith("path/"), 0);
    EXPECT_NE(p.startsWith("name"), 0);
    EXPECT_EQ(p.indexOf("name"), 5);
    EXPECT_EQ(p.indexOf("zip"), -1);
    EXPECT_EQ(p.find("name"), p.c_str() + 5);
    EXPECT_EQ(p.find("zip"), nullptr);
    EXPECT_EQ(p.findChar('.'), p.c_str() + 9);
    EXPECT_EQ(p.findLastChar('a'), p.c_str() + 6);
    EXPECT_TRUE(QvString::lessThan(QvString("a"), QvString("b")));
    EXPECT_FALSE(QvString::lessThan(QvString("b"), QvString("b")));
    EXPECT_EQ(QvString("123abc").toLong(), 123);

    char* copy = p.toNewBuffer();
    EXPECT_STREQ(copy, p.c_str());
    EXPECT_NE(copy, p.c_str());
    qvFree(copy);
}

TEST(QvString, SubstringAndTrim) {
    QvString s("abcdef");
    struct Case {
        int start, n;
        const char* result;
    } cases[] = {{3, 10, "def"}, {6, 1, ""}, {0, 2, "ab"}, {2, 0, ""},
                 {1, -3, ""},    {7, 1, ""}, {-1, 3, ""},  {2, 2147483647, "cdef"}};
    for (const auto& c : cases) EXPECT_EQ(bytesOf(s.substring(c.start, c.n)), c.result) << c.start << "," << c.n;

    EXPECT_EQ(bytesOf(QvString(" \t\xC3\xA9 \n").trimmed()), "\xC3\xA9");
    EXPECT_EQ(bytesOf(QvString("\v\f\r x y \r").trimmed()), "x y");
    EXPECT_EQ(QvString(" \t\n").trimmed().length(), 0);
}

TEST(QvString, ReplaceAll) {
    QvString s("a\r\nb\r\n");
    s.replaceAll("\r\n", "\n");
    EXPECT_EQ(bytesOf(s), "a\nb\n");
    EXPECT_EQ(s.length(), 4);

    QvString u("untouched");
    const char* before = u.c_str();
    u.replaceAll("zz", "y");
    EXPECT_EQ(u.c_str(), before);
    EXPECT_EQ(bytesOf(u), "untouched");

    struct Case {
        const char* text;
        const char* from;
        const char* to;
        bool noCase;
        const char* result;
    } cases[] = {
        {"aaaa", "aa", "b", false, "bb"},
        {"aaa", "aa", "", false, "a"},
        {"x-x", "x", "\xC3\xA9\xC3\xA9", false, "\xC3\xA9\xC3\xA9-\xC3\xA9\xC3\xA9"},
        {"abAB", "ab", "c", false, "cAB"},
        {"abAB", "ab", "c", true, "cc"},
        {"\xC3\xA9x", "\xA9x", "!", false, "\xC3\xA9x"},  // matches start only at code-point boundaries
        {"%%", "%", "%%", false, "%%%%"},
    };
    for (const auto& c : cases) {
        QvString t(c.text);
        if (c.noCase)
            t.replaceAllNoCase(c.from, c.to);
        else
            t.replaceAll(QvString(c.from), QvString(c.to));
        EXPECT_EQ(bytesOf(t), c.result) << c.text;
        EXPECT_EQ(t.getCharCount(), utf8Length(c.result));
    }
    QvString e("abc");
    e.replaceAll("", "x");  // an empty search text changes nothing
    EXPECT_EQ(bytesOf(e), "abc");
}

TEST(QvString, EditsInPlace) {
    QvString s("a/b/c");
    s.replaceChar('/', '\\');
    EXPECT_EQ(bytesOf(s), "a\\b\\c");
    QvString cut("abxcdx");
    cut.replaceChar('x', 0);
    EXPECT_EQ(bytesOf(cut), "ab");
    EXPECT_EQ(cut.length(), 2);
    QvString same("aa");
    same.replaceChar('a', 'a');
    EXPECT_EQ(bytesOf(same), "aa");

    QvString r("a\xC3\xA9");
    r.removeLastChar();
    EXPECT_EQ(bytesOf(r), "a");
    EXPECT_EQ(r.length(), 1);
    EXPECT_EQ(r.getCharCount(), 1);
    r.removeLastChar();
    r.removeLastChar();
    EXPECT_EQ(r.length(), 0);

    QvString c("Mix \xC3\x89t\xC3\xA9 ZZ");
    c.toLowerAscii();
    EXPECT_EQ(bytesOf(c), "mix \xC3\x89t\xC3\xA9 zz");
    c.toUpperAscii();
    EXPECT_EQ(bytesOf(c), "MIX \xC3\x89T\xC3\xA9 ZZ");
}

TEST(QvStringArray, AccessInsertAndSplit) {
    QvStringArray empty;
    EXPECT_EQ(empty.at(5).length(), 0);
    EXPECT_EQ(empty.count(), 1);
    const QvStringArray constEmpty;
    EXPECT_TRUE(constEmpty.at(3).isEmpty());

    QvStringArray a(2);
    EXPECT_EQ(a.count(), 2);
    QvString src("x");
    a.append(src);
    src.set("changed");
    a.insertAt(0, "first");
    a.insertAt(a.count(), "last");
    std::vector<std::string> got;
    for (int i = 0; i < a.count(); ++i) got.push_back(bytesOf(a.at(i)));
    EXPECT_EQ(got, (std::vector<std::string>{"first", "", "", "x", "last"}));
    EXPECT_EQ(bytesOf(a.at(99)), "first");

    struct Case {
        const char* text;
        const char* separators;
        std::vector<std::string> tokens;
    } cases[] = {
        {",,a,,b,", ",", {"a", "b"}},
        {"one two\tthree", " \t", {"one", "two", "three"}},
        {"a\xE2\x80\xA2"
         "b\xE2\x80\xA2",
         "\xE2\x80\xA2",
         {"a", "b"}},                                        // multi-byte separator
        {"\xE2\x80\xA2", "\xE2\x80\xA3", {"\xE2\x80\xA2"}},  // same lead byte is not enough
        {"a\x80"
         ",b",
         ",",
         {"a\x80", "b"}},  // ill-formed bytes stay in the token
        {"", ",", {}},
        {"abc", "", {"abc"}},
    };
    for (const auto& c : cases) {
        QvStringArray parts(1);  // existing elements stay
        EXPECT_EQ(parts.split(c.text, c.separators), static_cast<int>(c.tokens.size()) + 1) << c.text;
        std::vector<std::string> tokens;
        for (int i = 1; i < parts.count(); ++i) tokens.push_back(bytesOf(parts.at(i)));
        EXPECT_EQ(tokens, c.tokens) << c.text;
    }
    QvStringArray extra;
    EXPECT_EQ(extra.split("a;b,c", ",", ";"), 3);
    EXPECT_EQ(extra.split("d,e", ",", ""), 5);
}

std::vector<std::string> wordsOf(StringToLineAnalyser& a, int line) {
    std::vector<std::string> w;
    for (int i = 0; i < a.getWordCount(line); ++i) w.push_back(bytesOf(a.getWord(line, i)));
    return w;
}

TEST(StringToLineAnalyser, LinesAndWords) {
    const char* text = "One, two.\r\nThree";
    StringToLineAnalyser plain(text, false);
    ASSERT_EQ(plain.getLineCount(), 2);
    EXPECT_EQ(bytesOf(plain.getLine(0)), "One, two.");
    EXPECT_EQ(wordsOf(plain, 0), (std::vector<std::string>{"One", "two"}));
    EXPECT_EQ(wordsOf(plain, 1), (std::vector<std::string>{"Three"}));

    StringToLineAnalyser stripped(text, true);
    ASSERT_EQ(stripped.getLineCount(), 2);
    EXPECT_EQ(bytesOf(stripped.getLine(0)), "One two");
    EXPECT_EQ(bytesOf(stripped.getLine(1)), "Three");

    StringToLineAnalyser empty("", false);
    EXPECT_EQ(empty.getLineCount(), 1);
    EXPECT_EQ(empty.getWordCount(0), 0);

    StringToLineAnalyser a("\n(x)\r\rdon't-stop! <y>=[z]", false);
    ASSERT_EQ(a.getLineCount(), 3);  // the leading line feed is trimmed away
    EXPECT_EQ(wordsOf(a, 0), (std::vector<std::string>{"x"}));
    EXPECT_EQ(a.getWordCount(1), 0);
    EXPECT_EQ(wordsOf(a, 2), (std::vector<std::string>{"don't-stop!", "<y", "z"}));

    // Out of range: clamped to line 0, never a crash.
    a.analyse("  l\xC3\xA9o  \n b ", true);
    ASSERT_EQ(a.getLineCount(), 2);
    EXPECT_EQ(bytesOf(a.getLine(7)), "l\xC3\xA9o  ");
    EXPECT_EQ(a.getWordCount(9), 1);
    EXPECT_EQ(bytesOf(a.getWord(9, 4)), "l\xC3\xA9o");
    a.analyse(a.getLine(1).c_str(), false);  // its own line as the new text
    ASSERT_EQ(a.getLineCount(), 1);
    EXPECT_EQ(bytesOf(a.getLine(0)), "b");
    a.reset();
    EXPECT_EQ(a.getWordCount(0), 0);
    EXPECT_TRUE(a.getWord(0, 0).isEmpty());
}

TEST(QvWcharToMultibyte, ConvertsWideTextToUtf8) {
    const wchar_t text[] = {L'a', 0xE9, 0x20AC, 0x1F600, 0};
    QvWcharToMultibyte w(text);
    EXPECT_STREQ(w.getText(), kMixed);
    EXPECT_EQ(w.getSize(), 11);

    const wchar_t odd[] = {0xD83D, 0xDE00, 0xDC00, L'x', 0xD800, 0x110000, 0};
    QvWcharToMultibyte o(odd);
    EXPECT_STREQ(o.getText(), "\xF0\x9F\x98\x80\xEF\xBF\xBDx\xEF\xBF\xBD\xEF\xBF\xBD");

    QvWcharToMultibyte e(L"");
    EXPECT_STREQ(e.getText(), "");
    EXPECT_EQ(e.getSize(), 1);
    QvWcharToMultibyte n(nullptr);
    EXPECT_STREQ(n.getText(), "");
    EXPECT_EQ(n.getSize(), 0);
}

TEST(QvString, JuceStringRoundTrip) {
    juce::String j = toJuceString(QvString(kMixed));
    EXPECT_EQ(j.length(), 4);
    EXPECT_EQ(static_cast<uint32_t>(j[3]), 0x1F600u);
    EXPECT_EQ(bytesOf(fromJuceString(j)), kMixed);
    EXPECT_TRUE(fromJuceString(juce::String()).isEmpty());
    EXPECT_TRUE(toJuceString(QvString()).isEmpty());
}

}  // namespace
