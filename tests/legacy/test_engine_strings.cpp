// The older engine's growable string, character classes, blocks and word functions.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/QvBase.h"
#include "legacy/UlvString.h"
#include "legacy/ZBase.h"

namespace {

TEST(UlvString, GrowsByWholeStepsAndKeepsItsText) {
    UlvString s(256, 64);
    std::string text(250, 'a');
    ASSERT_EQ(s.append(text.c_str()), 1);
    EXPECT_EQ(s.capacity(), 256);
    ASSERT_EQ(s.append("0123456789"), 1);  // needs 261: an excess of 5 gains one step
    EXPECT_EQ(s.capacity(), 320);
    EXPECT_EQ(s.length(), 260);
    EXPECT_EQ(std::string(s.buffer()), text + "0123456789");

    UlvString exact(256, 64);
    std::string fill(319, 'b');  // needs exactly 320 bytes: an excess of 64 still gains a further step
    ASSERT_EQ(exact.append(fill.c_str()), 1);
    EXPECT_EQ(exact.capacity(), 384);
}

TEST(UlvString, WritesInsideLeaveLengthAndDetachedBlocksBelongToTheCaller) {
    UlvString s(128, 64);
    s.append("abcdef");
    s.writeAt("XY", 1, 2);
    EXPECT_STREQ(s.buffer(), "aXYdef");
    EXPECT_EQ(s.length(), 6);
    UlvString other(16, 64);
    other.append("gh");
    s.appendString(other);
    s.appendN("ijk", 2);
    EXPECT_STREQ(s.buffer(), "aXYdefghij");

    char* block = nullptr;
    s.detachBuffer(&block);
    EXPECT_STREQ(block, "aXYdefghij");
    qvFree(block);
    EXPECT_EQ(s.length(), 0);
    EXPECT_EQ(s.capacity(), 0);
    ASSERT_EQ(s.append("x"), 1);
    EXPECT_EQ(s.capacity(), 64);
    EXPECT_STREQ(s.buffer(), "x");
    EXPECT_EQ(s.writeAt("y", -1, 1), 0);
}

TEST(CharacterPredicate, FindStopsAtClassTerminatorOrLimit) {
    CharacterPredicate set(" $>", 1);
    EXPECT_EQ(set.find(1, "ab$cd", -1), 2);
    EXPECT_EQ(set.find(1, "abcd", -1), 4);
    EXPECT_EQ(set.find(1, "abcd", 2), 2);
    EXPECT_EQ(set.find(1, nullptr, -1), -1);

    CharacterPredicate others("ab", 0);  // value 0: the class of every other character
    EXPECT_EQ(others.test('a'), 0);
    EXPECT_EQ(others.test('z'), 1);
    EXPECT_EQ(others.find(1, "abba!", -1), 4);

    CharacterPredicate high(nullptr, 1);
    high.setMember(static_cast<char>(0xE9), 1);
    EXPECT_EQ(high.isMember(static_cast<char>(0xE9)), 1);
    EXPECT_EQ(high.isMember(static_cast<char>(0x69)), 0);
}

TEST(EngineBlocks, ZeroFilledAndCopiedOnGrowth) {
    auto* block = static_cast<unsigned char*>(allocateZeroed(4, 3));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(block[i], 0);
    std::memcpy(block, "abc", 3);
    auto* grown = static_cast<char*>(reallocateZeroed(block, 3, 8));
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(std::string(grown, 8), std::string("abc\0\0\0\0\0", 8));
    qvFree(grown);
    EXPECT_EQ(allocateZeroed(SIZE_MAX / 2, 4), nullptr);
}

TEST(EngineTextFunctions, SpacesCaseAndHexDigits) {
    char out[32];
    normaliseSpaces("  a \t b  ", out, ' ');
    EXPECT_STREQ(out, "a b");
    normaliseSpaces("a\t \tb", out, 'U');
    EXPECT_STREQ(out, "A\tB");
    normaliseSpaces(" \t\n ", out, ' ');
    EXPECT_STREQ(out, "");
    char text[] = "MiXed";
    convertCase(text, 'L');
    EXPECT_STREQ(text, "mixed");
    convertCase(text, 'x');
    EXPECT_STREQ(text, "mixed");
    EXPECT_EQ(hexDigitValue('f'), 15);
    EXPECT_EQ(hexDigitValue('A'), 10);
    EXPECT_EQ(hexDigitValue('7'), 7);
    EXPECT_EQ(hexDigitValue('G'), -1);
}

TEST(EngineTextFunctions, Words) {
    EXPECT_EQ(countWords(""), 0);
    EXPECT_EQ(countWords("   "), 0);
    EXPECT_EQ(countWords(" a  b "), 2);
    EXPECT_EQ(countWords("abc"), 1);

    char word[10];
    EXPECT_STREQ(nthWord("a bb ccc", 2, word, 10), "bb");
    EXPECT_STREQ(nthWord("a bb ccc", 3, word, 10), "ccc");
    EXPECT_STREQ(nthWord("a bb ccc", 4, word, 10), "");
    EXPECT_STREQ(nthWord("a bb ccc", 0, word, 10), "");
    EXPECT_STREQ(nthWord("abcdef", 1, word, 4), "abc");

    std::string longWord = "abcdefghijklmnopqrstuvwxy";  // 25 characters
    std::string source = "  " + longWord + " next";
    char piece[20];
    const char* p = nextWord(source.c_str(), piece, 20);
    EXPECT_EQ(std::string(piece), longWord.substr(0, 19));
    p = nextWord(p, piece, 20);
    EXPECT_EQ(std::string(piece), longWord.substr(19));
    p = nextWord(p, piece, 20);
    EXPECT_STREQ(piece, "next");
    p = nextWord(p, piece, 20);
    EXPECT_STREQ(piece, "");
    EXPECT_EQ(*p, 0);
}

TEST(ZFixed, TruncatesTowardZero) {
    ZFixed f;
    EXPECT_EQ(f.setFloat(1.0f), 16777216);
    EXPECT_EQ(f.setFloat(-1.5f), -25165824);
    EXPECT_EQ(f.setFloat(0.1f), 1677721);
    EXPECT_EQ(f.setFloatChecked(0.1f), 1677721);
    f.value = 8388608;
    EXPECT_FLOAT_EQ(f.toFloat(), 0.5f);
}

TEST(FileSizeOf, MissingAndEmptyFilesAreZero) {
    EXPECT_EQ(fileSizeOf("/nonexistent/legacy/file.uzd"), 0);
    char path[] = "/tmp/legacy_size_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(fileSizeOf(path), 0);
    ASSERT_EQ(write(fd, "12345", 5), 5);
    close(fd);
    EXPECT_EQ(fileSizeOf(path), 5);
    unlink(path);
}

}  // namespace
