#include "base/QvBase64.h"

#include <array>
#include <climits>
#include <cstring>

#include "base/QvStream.h"

namespace {

constexpr char kUrlAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr char kStdAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Six-bit value of every character of either alphabet; -1 for everything else.
constexpr std::array<int8_t, 256> buildDecodeTable() {
    std::array<int8_t, 256> t{};
    for (auto& v : t) v = -1;
    for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kUrlAlphabet[i])] = static_cast<int8_t>(i);
    t['+'] = 62;
    t['/'] = 63;
    return t;
}
constexpr std::array<int8_t, 256> kDecode = buildDecodeTable();

constexpr size_t kLineChars = 76;

void encode(std::string& out, const uint8_t* in, size_t count, bool backslashBreaks, bool lineBreaks,
            const char* alphabet) {
    if (!in || count == 0) return;
    size_t groups = count / 3 + (count % 3 != 0);
    size_t breaks = lineBreaks ? (groups * 4 - 1) / kLineChars : 0;
    out.reserve(out.size() + groups * 4 + breaks * 3);
    for (size_t g = 0; g < groups; ++g) {
        if (lineBreaks && g > 0 && (g * 4) % kLineChars == 0) out += backslashBreaks ? "\\\r\n" : "\r\n";
        size_t i = g * 3;
        size_t left = count - i;
        uint32_t v = static_cast<uint32_t>(in[i]) << 16;
        if (left > 1) v |= static_cast<uint32_t>(in[i + 1]) << 8;
        if (left > 2) v |= in[i + 2];
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += left > 1 ? alphabet[(v >> 6) & 63] : '=';
        out += left > 2 ? alphabet[v & 63] : '=';
    }
}

}  // namespace

void encodeBase64Url(std::string& out, const void* bytes, size_t count, bool backslashBreaks, bool lineBreaks) {
    encode(out, static_cast<const uint8_t*>(bytes), count, backslashBreaks, lineBreaks, kUrlAlphabet);
}

void encodeBase64(std::string& out, const void* bytes, size_t count, bool backslashBreaks, bool lineBreaks) {
    encode(out, static_cast<const uint8_t*>(bytes), count, backslashBreaks, lineBreaks, kStdAlphabet);
}

void encodeBase64Url(QvString& out, const void* bytes, size_t count, bool backslashBreaks, bool lineBreaks) {
    std::string s;
    encodeBase64Url(s, bytes, count, backslashBreaks, lineBreaks);
    if (s.size() > static_cast<size_t>(INT_MAX)) return;
    out.append(s.data(), static_cast<int>(s.size()));
}

size_t base64DecodedSizeBound(size_t length) {
    return length / 4 * 3 + 2;
}

void decodeBase64Url(std::vector<uint8_t>& out, const char* text, ptrdiff_t length) {
    if (!text) return;
    size_t n = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
    out.reserve(out.size() + base64DecodedSizeBound(n));
    uint32_t acc = 0;
    int have = 0;
    for (size_t i = 0; i < n; ++i) {
        int v = kDecode[static_cast<unsigned char>(text[i])];
        if (v < 0) continue;
        acc = (acc << 6) | static_cast<uint32_t>(v);
        if (++have == 4) {
            out.push_back(static_cast<uint8_t>(acc >> 16));
            out.push_back(static_cast<uint8_t>(acc >> 8));
            out.push_back(static_cast<uint8_t>(acc));
            acc = 0;
            have = 0;
        }
    }
    // Missing filling: two characters carry one byte, three carry two.
    if (have == 2) {
        out.push_back(static_cast<uint8_t>(acc >> 4));
    } else if (have == 3) {
        out.push_back(static_cast<uint8_t>(acc >> 10));
        out.push_back(static_cast<uint8_t>(acc >> 2));
    }
}

int base64EncodeToString(const QvMemoryBuffer& buffer, QvString& text, bool backslashBreaks, bool lineBreaks) {
    text.clear();
    if (buffer.size() <= 0) return QV_OK;
    if (!buffer.data()) return QV_FAIL;
    encodeBase64Url(text, buffer.data(), static_cast<size_t>(buffer.size()), backslashBreaks, lineBreaks);
    return QV_OK;
}

namespace {

// The text without its "%0A" (escaped line feeds), decoded.
bool decodeUrlText(const char* text, std::vector<uint8_t>& bytes) {
    if (!text) return false;
    size_t n = std::strlen(text);
    std::string kept;
    kept.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        if (text[i] == '%' && n - i >= 3 && text[i + 1] == '0' && text[i + 2] == 'A') {
            i += 2;
            continue;
        }
        kept += text[i];
    }
    decodeBase64Url(bytes, kept.data(), static_cast<ptrdiff_t>(kept.size()));
    return true;
}

}  // namespace

int base64DecodeUrlText(const char* text, QvMemoryBuffer& buffer) {
    std::vector<uint8_t> bytes;
    if (!decodeUrlText(text, bytes)) return QV_FAIL;
    if (bytes.size() > static_cast<size_t>(INT_MAX)) return QV_NO_MEMORY;
    if (!buffer.copyFrom(bytes.data(), static_cast<int>(bytes.size()))) return QV_NO_MEMORY;
    return QV_OK;
}

int base64DecodeUrlText(const char* text, QvStream* stream) {
    std::vector<uint8_t> bytes;
    if (!stream || !decodeUrlText(text, bytes)) return QV_FAIL;
    if (bytes.size() > static_cast<size_t>(INT_MAX)) return QV_NO_MEMORY;
    if (bytes.empty()) return QV_OK;
    int n = static_cast<int>(bytes.size());
    return stream->write(bytes.data(), n) == n ? QV_OK : QV_FAIL;
}

int base64EncodeToString(QvStream* stream, QvString& text, bool backslashBreaks, bool lineBreaks) {
    text.clear();
    if (!stream) return QV_FAIL;
    int size = stream->size();
    if (size < 0) return QV_FAIL;
    if (size == 0) return QV_OK;
    int position = stream->tell();
    std::vector<uint8_t> bytes;
    bytes.resize(static_cast<size_t>(size));
    int got = -1;
    if (stream->seek(0, 0) == 0) {
        got = 0;
        while (got < size) {
            int r = stream->read(bytes.data() + got, size - got);
            if (r <= 0) break;
            got += r;
        }
    }
    if (position >= 0) stream->seek(position, 0);
    if (got != size) return QV_FAIL;
    encodeBase64Url(text, bytes.data(), bytes.size(), backslashBreaks, lineBreaks);
    return QV_OK;
}
