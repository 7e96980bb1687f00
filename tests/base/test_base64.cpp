#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/QvBase64.h"
#include "base/QvStream.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::string encodeUrl(const Bytes& b, bool backslash = false, bool breaks = false) {
    std::string s;
    encodeBase64Url(s, b.data(), b.size(), backslash, breaks);
    return s;
}

Bytes decode(const std::string& s) {
    Bytes b;
    decodeBase64Url(b, s.c_str());
    return b;
}

Bytes sequence(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7 + 3);
    return b;
}

TEST(Base64, EncodesBothAlphabets) {
    const struct {
        Bytes in;
        const char* url;
        const char* standard;
    } cases[] = {
        {{'a', 'b', 'c'}, "YWJj", "YWJj"},
        {{0xFB, 0xFF}, "-_8=", "+/8="},
        {{0x00}, "AA==", "AA=="},
        {{}, "", ""},
        {{0xFF, 0xFF, 0xFF, 0x01}, "____AQ==", "////AQ=="},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(encodeUrl(c.in), c.url);
        std::string s;
        encodeBase64(s, c.in.data(), c.in.size(), false, false);
        EXPECT_EQ(s, c.standard);
    }
}

TEST(Base64, LineBreaksEvery76Characters) {
    std::string one = encodeUrl(sequence(57), false, true);
    EXPECT_EQ(one.size(), 76u);
    EXPECT_EQ(one.find('\n'), std::string::npos);

    std::string two = encodeUrl(sequence(114), false, true);
    ASSERT_EQ(two.size(), 76u + 2 + 76u);
    EXPECT_EQ(two.substr(0, 76), encodeUrl(sequence(114)).substr(0, 76));
    EXPECT_EQ(two.substr(76, 2), "\r\n");

    std::string slashed = encodeUrl(sequence(115), true, true);
    ASSERT_EQ(slashed.size(), 76u + 3 + 76u + 3 + 4);
    EXPECT_EQ(slashed.substr(76, 3), "\\\r\n");
    EXPECT_EQ(slashed.substr(155, 3), "\\\r\n");
    EXPECT_EQ(slashed.substr(slashed.size() - 2), "==");
}

TEST(Base64, DecodesEitherAlphabetWithOrWithoutFilling) {
    const struct {
        const char* text;
        Bytes out;
    } cases[] = {
        {"YWJj", {'a', 'b', 'c'}},
        {"-_8", {0xFB, 0xFF}},
        {"+/8=", {0xFB, 0xFF}},
        {"-_8=", {0xFB, 0xFF}},
        {"AA==", {0x00}},
        {"AA", {0x00}},
        {"Y W\r\nJ\\\r\nj", {'a', 'b', 'c'}},
        {"YW=Jj", {'a', 'b', 'c'}},
        {"YWJjA", {'a', 'b', 'c'}},  // a lone last character carries no byte
        {"", {}},
        {"!!!", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(decode(c.text), c.out) << c.text;
}

TEST(Base64, RoundTripsEveryLengthAndByte) {
    for (size_t n = 0; n < 300; n += (n < 20 ? 1 : 37)) {
        Bytes b = sequence(n);
        for (bool breaks : {false, true})
            for (bool backslash : {false, true}) EXPECT_EQ(decode(encodeUrl(b, backslash, breaks)), b) << n;
        std::string s;
        encodeBase64(s, b.data(), b.size(), false, true);
        EXPECT_EQ(decode(s), b) << n;
    }
    Bytes all(256);
    for (int i = 0; i < 256; ++i) all[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    EXPECT_EQ(decode(encodeUrl(all)), all);
}

TEST(Base64, BufferAndUrlTextForms) {
    QvMemoryBuffer in;
    ASSERT_TRUE(in.copyFrom(reinterpret_cast<const unsigned char*>("\xFB\xFF"), 2));
    QvString text("old");
    EXPECT_EQ(base64EncodeToString(in, text, false, false), 0);
    EXPECT_STREQ(text.c_str(), "-_8=");

    QvMemoryBuffer empty;
    EXPECT_EQ(base64EncodeToString(empty, text, false, false), 0);
    EXPECT_TRUE(text.isEmpty());
    QvMemoryBuffer lying(nullptr, 10, false);
    EXPECT_EQ(base64EncodeToString(lying, text, false, false), -1);

    QvMemoryBuffer out;
    // Escaped line feeds are removed before decoding: their '0' and 'A' would otherwise be read.
    EXPECT_EQ(base64DecodeUrlText("YW%0AJj%0A", out), 0);
    ASSERT_EQ(out.size(), 3);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.data()), 3), "abc");
    EXPECT_TRUE(out.owns());
    EXPECT_EQ(base64DecodeUrlText("", out), 0);
    EXPECT_EQ(out.size(), 0);
    EXPECT_EQ(base64DecodeUrlText(nullptr, out), -1);
}

TEST(Base64, StreamForms) {
    QvStream_ReadWrite_Memory* stream = createMemoryStream(0);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(base64DecodeUrlText("YW%0AJj-_8", stream), 0);
    EXPECT_EQ(stream->size(), 5);
    int position = stream->tell();
    QvString text;
    EXPECT_EQ(base64EncodeToString(stream, text, false, false), 0);
    EXPECT_STREQ(text.c_str(), "YWJj-_8=");
    EXPECT_EQ(stream->tell(), position);
    stream->close();
    EXPECT_EQ(base64EncodeToString(static_cast<QvStream*>(nullptr), text, false, false), -1);
}

}  // namespace
