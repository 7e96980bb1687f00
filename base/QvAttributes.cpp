#include "base/QvAttributes.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "dsp/FixedFormat.h"

namespace {

inline unsigned char foldAscii(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c;
}

// Bytes of the UTF-8 sequence that starts with lead byte c (a stray continuation byte counts as one).
inline int sequenceLength(unsigned char c) {
    if (c < 0xC0) return 1;
    if (c < 0xE0) return 2;
    if (c < 0xF0) return 3;
    if (c < 0xF8) return 4;
    if (c < 0xFC) return 5;
    return 6;
}

inline bool isNameChar(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.' || c == ':' || c >= 0x80;
}

// A name counts only where it starts the range or follows a blank, '<', '{', ';' or the quote ending a value.
inline bool startsName(const char* rangeStart, const char* p) {
    if (p == rangeStart) return true;
    char before = p[-1];
    return qvIsSpace(before) || before == '<' || before == '{' || before == ';' || before == '"';
}

bool equalNoCase(const char* a, const char* b, size_t n) {
    // Texts mostly carry the case they are looked for in.
    if (std::memcmp(a, b, n) == 0) return true;
    for (size_t i = 0; i < n; ++i)
        if (foldAscii(static_cast<unsigned char>(a[i])) != foldAscii(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

// First occurrence of pattern lying wholly inside [begin, end), stepping by UTF-8 sequences. With wholeName an
// occurrence must also start a name.
const char* findInRange(const char* rangeStart, const char* begin, const char* end, const char* pattern,
                        size_t patternLength, bool wholeName) {
    if (!begin || !pattern || patternLength == 0 || begin >= end) return nullptr;
    const char* p = begin;
    const unsigned char first = foldAscii(static_cast<unsigned char>(pattern[0]));
    const unsigned char firstUpper = (first >= 'a' && first <= 'z') ? static_cast<unsigned char>(first - 32) : first;
    while (static_cast<size_t>(end - p) >= patternLength) {
        // Texts are long and patterns rare: eight ASCII bytes none of which can start the pattern pass at once.
        // Bytes from 0x80 up take the step below, so the walk stays on the same UTF-8 boundaries.
        if (end - p >= 8) {
            uint64_t word;
            std::memcpy(&word, p, 8);
            const uint64_t marks = (word & kQvHighBits) | qvByteMarks(word, first) | qvByteMarks(word, firstUpper);
            if (marks == 0) {
                p += 8;
                continue;
            }
            p += qvFirstMarkedByte(marks);
            if (static_cast<size_t>(end - p) < patternLength) break;
        }
        // Most bytes are ASCII and differ from the pattern's first: let them pass with the least work.
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c < 0x80 && (c >= 'A' && c <= 'Z' ? c + 32 : c) != first) {
            ++p;
            continue;
        }
        if (equalNoCase(p, pattern, patternLength) && (!wholeName || startsName(rangeStart, p))) return p;
        size_t step = static_cast<size_t>(sequenceLength(static_cast<unsigned char>(*p)));
        if (step > static_cast<size_t>(end - p)) break;
        p += step;
    }
    return nullptr;
}

inline size_t rangeLength(int length) {
    return length > 0 ? static_cast<size_t>(length) : 0;
}

inline bool isAttributePattern(const char* pattern, size_t patternLength) {
    return patternLength > 0 && isNameChar(static_cast<unsigned char>(pattern[0]));
}

// The value after a pattern, up to the next double quote inside [.., end). Null when there is no closing quote.
const char* valueAfter(const char* at, size_t patternLength, const char* end, size_t* valueLength) {
    const char* v = at + patternLength;
    if (v > end) return nullptr;
    const void* q = std::memchr(v, '"', static_cast<size_t>(end - v));
    if (!q) return nullptr;
    *valueLength = static_cast<size_t>(static_cast<const char*>(q) - v);
    return v;
}

const char* findValue(const char* text, size_t length, const char* pattern, size_t patternLength, size_t* valueLength) {
    if (!text || !pattern) return nullptr;
    const char* end = text + length;
    const char* at = findInRange(text, text, end, pattern, patternLength, isAttributePattern(pattern, patternLength));
    if (!at) return nullptr;
    size_t n = 0;
    const char* v = valueAfter(at, patternLength, end, &n);
    if (!v || n == 0) return nullptr;
    *valueLength = n;
    return v;
}

inline std::string attributePattern(const char* name) {
    return std::string(name ? name : "") + "=\"";
}

const char* findNamedValue(const char* text, int length, const char* name, size_t* valueLength) {
    if (!text || !name) return nullptr;
    std::string pattern = attributePattern(name);
    return findValue(text, rangeLength(length), pattern.data(), pattern.size(), valueLength);
}

// The span of an element: from "<element" to the start of the next "</element" after it.
const char* findElementSpan(const char* text, size_t length, const char* element, size_t* spanLength) {
    if (!text || !element) return nullptr;
    std::string open = std::string("<") + element;
    std::string close = std::string("</") + element;
    const char* end = text + length;
    const char* s = findInRange(text, text, end, open.data(), open.size(), false);
    if (!s) return nullptr;
    const char* e = findInRange(text, s + open.size(), end, close.data(), close.size(), false);
    if (!e) return nullptr;
    *spanLength = static_cast<size_t>(e - s);
    return s;
}

const char* findElementValue(const char* text, int length, const char* element, const char* attribute,
                             size_t* valueLength) {
    size_t span = 0;
    const char* s = findElementSpan(text, rangeLength(length), element, &span);
    if (!s || !attribute) return nullptr;
    std::string pattern = attributePattern(attribute);
    return findValue(s, span, pattern.data(), pattern.size(), valueLength);
}

// Walks the groups of an attribute value; every search stays inside the value. store(index, text) gets each
// number's text; it answers false when no more may be stored.
template <typename Store>
int readIntGroups(const char* text, int length, const char* pattern, int perGroup, int* groupCount, Store store) {
    if (groupCount) *groupCount = 0;
    if (!pattern || perGroup < 1) return QV_ERROR;
    size_t n = 0;
    const char* v = findValue(text, rangeLength(length), pattern, std::strlen(pattern), &n);
    if (!v) return QV_ERROR;
    const char* end = v + n;
    const char* p = v;
    int groups = 0;
    for (;;) {
        for (int j = 0; j < perGroup; ++j) {
            if (j > 0) {
                const void* comma = std::memchr(p, ',', static_cast<size_t>(end - p));
                if (!comma) return QV_ERROR;
                p = static_cast<const char*>(comma) + 1;
            }
            if (!store(static_cast<size_t>(groups) * static_cast<size_t>(perGroup) + static_cast<size_t>(j), p))
                return QV_OK;
        }
        ++groups;
        if (groupCount) *groupCount = groups;
        const void* colon = std::memchr(p, ':', static_cast<size_t>(end - p));
        if (!colon || static_cast<const char*>(colon) + 1 >= end) return QV_OK;
        p = static_cast<const char*>(colon) + 1;
    }
}

// The bytes each form escapes, looked up rather than searched for with the C library: under the sanitizers'
// string checks each such search reads the whole rest of the text, which made escaping a script of many lines or
// quotes take time in the square of its length.
struct EscapedBytes {
    bool json[256] = {};
    bool xml[256] = {};
    constexpr EscapedBytes() {
        // JSON strings hold no raw control characters: every one below a blank is escaped.
        for (int c = 1; c < 0x20; ++c) json[c] = true;
        for (unsigned char c : std::string_view("\"\\")) json[c] = true;
        for (unsigned char c : std::string_view("\"&'<>")) xml[c] = true;
    }
};

void appendEscaped(std::string& out, const char* text, bool json) {
    if (!text) return;
    static constexpr EscapedBytes kEscaped;
    const bool* special = json ? kEscaped.json : kEscaped.xml;
    for (const char* p = text; *p; ++p) {
        // Most texts hold nothing to escape: runs of plain bytes go in whole.
        const char* plain = p;
        while (*p && !special[static_cast<unsigned char>(*p)]) ++p;
        out.append(plain, static_cast<size_t>(p - plain));
        if (!*p) break;
        char c = *p;
        if (json) {
            switch (c) {
                case '\t':
                    out += "\\t";
                    continue;
                case '\n':
                    out += "\\n";
                    continue;
                case '\r':
                    out += "\\r";
                    continue;
                case '"':
                    out += "\\\"";
                    continue;
                case '\\':
                    out += "\\\\";
                    continue;
                default: {
                    static constexpr char kHex[] = "0123456789abcdef";
                    const unsigned char b = static_cast<unsigned char>(c);
                    out += "\\u00";
                    out += kHex[b >> 4];
                    out += kHex[b & 0x0F];
                    continue;
                }
            }
        } else {
            switch (c) {
                case '"':
                    out += "&quot;";
                    continue;
                case '&':
                    out += "&amp;";
                    continue;
                case '\'':
                    out += "&apos;";
                    continue;
                case '<':
                    out += "&lt;";
                    continue;
                case '>':
                    out += "&gt;";
                    continue;
                default:
                    break;
            }
        }
        out += c;
    }
}

}  // namespace

const char* findAttributeValue(const char* text, int length, const char* pattern, int patternLength, int* valueLength) {
    size_t n = 0;
    const char* v = findValue(text, rangeLength(length), pattern, rangeLength(patternLength), &n);
    if (valueLength) *valueLength = v ? static_cast<int>(n) : 0;
    return v;
}

const char* findTextBetween(const char* text, int length, const char* startMarker, const char* endMarker,
                            int* spanLength) {
    if (spanLength) *spanLength = 0;
    if (!text || !startMarker || !endMarker) return nullptr;
    const char* end = text + rangeLength(length);
    size_t startLength = std::strlen(startMarker);
    size_t endLength = std::strlen(endMarker);
    const char* s = findInRange(text, text, end, startMarker, startLength, false);
    if (!s) return nullptr;
    const char* e = findInRange(text, s + startLength, end, endMarker, endLength, false);
    if (!e) return nullptr;
    if (spanLength) *spanLength = static_cast<int>(e + endLength - s);
    return s;
}

const char* findElementAttribute(const char* text, int length, const char* element, const char* attribute,
                                 int* valueLength) {
    size_t n = 0;
    const char* v = findElementValue(text, length, element, attribute, &n);
    if (valueLength) *valueLength = v ? static_cast<int>(n) : 0;
    return v;
}

int getAttributeInt(const char* text, int length, const char* name, int def) {
    size_t n = 0;
    // The value ends at its closing quote, where the number reading stops.
    const char* v = findNamedValue(text, length, name, &n);
    return v ? parseIntOrHex(v) : def;
}

bool getAttributeBool(const char* text, int length, const char* name, bool def) {
    return getAttributeInt(text, length, name, def ? 1 : 0) != 0;
}

bool getAttributeString(const char* text, int length, const char* name, QvString& out, const char* def) {
    size_t n = 0;
    const char* v = findNamedValue(text, length, name, &n);
    if (v) {
        out.assign(v, static_cast<int>(n));
        return true;
    }
    if (def)
        out.set(def);
    else
        out.clear();
    return false;
}

bool getAttributeText(const char* text, int length, const char* name, QvString& out, const char* def) {
    return getAttributeString(text, length, name, out, def);
}

int getElementAttributeInt(const char* text, int length, const char* element, const char* attribute, int def) {
    size_t n = 0;
    const char* v = findElementValue(text, length, element, attribute, &n);
    return v ? qvAtol(v) : def;
}

bool getElementAttributeBool(const char* text, int length, const char* element, const char* attribute, bool def) {
    size_t n = 0;
    const char* v = findElementValue(text, length, element, attribute, &n);
    return v ? qvAtol(v) == 1 : def;
}

bool getElementAttributeString(const char* text, int length, const char* element, const char* attribute, QvString& out,
                               const char* def) {
    size_t n = 0;
    const char* v = findElementValue(text, length, element, attribute, &n);
    if (v) {
        out.assign(v, static_cast<int>(n));
        return true;
    }
    if (def)
        out.set(def);
    else
        out.clear();
    return false;
}

int getAttributeIntGroups(const char* text, int length, const char* pattern, int* values, int perGroup, int* groupCount,
                          int capacity) {
    if (!values) return QV_ERROR;
    return readIntGroups(text, length, pattern, perGroup, groupCount, [&](size_t index, const char* number) {
        if (capacity >= 0 && index >= static_cast<size_t>(capacity)) return false;
        values[index] = qvAtol(number);
        return true;
    });
}

int appendAttributeIntGroups(const char* text, int length, const char* pattern, std::vector<int>& list, int perGroup) {
    return readIntGroups(text, length, pattern, perGroup, nullptr, [&](size_t, const char* number) {
        list.push_back(parseIntOrHex(number));
        return true;
    });
}

int getAttributeIntGroups(const char* text, int length, const char* pattern, std::vector<int>& list, int perGroup) {
    return appendAttributeIntGroups(text, length, pattern, list, perGroup);
}

int getAttributePairs(const char* text, int length, const char* name, int* values, int capacity, int* pairCount) {
    if (!name) return QV_ERROR;
    std::string pattern = attributePattern(name);
    int pairs = 0;
    int r = getAttributeIntGroups(text, length, pattern.c_str(), values, 2, &pairs, capacity);
    if (pairCount) *pairCount = pairs;
    return r;
}

int extractTaggedValue(const char* text, int length, const char* name, QvString& out) {
    out.clear();
    if (!text || !name) return -1;
    std::string open = std::string("<") + name;
    std::string close = std::string("</") + name + ">";
    const char* end = text + rangeLength(length);
    const char* s = findInRange(text, text, end, open.data(), open.size(), false);
    if (!s) return -1;
    const char* e = findInRange(text, s + open.size(), end, close.data(), close.size(), false);
    if (!e) return -1;
    out.assign(s, static_cast<int>(e + close.size() - s));
    return static_cast<int>(s - text);
}

const char* findQuotedAttribute(const char* tagText, int length, const char* pattern, int patternLength,
                                int* valueLength) {
    if (valueLength) *valueLength = 0;
    size_t range = rangeLength(length);
    size_t patLen = rangeLength(patternLength);
    if (!tagText || !pattern || range < 2) return nullptr;
    const void* gt = std::memchr(tagText + 1, '>', range - 1);
    if (!gt) return nullptr;
    size_t tagLength = static_cast<size_t>(static_cast<const char*>(gt) - tagText) + 1;
    const char* end = tagText + range;
    const char* at =
        findInRange(tagText, tagText, tagText + tagLength, pattern, patLen, isAttributePattern(pattern, patLen));
    if (!at) return nullptr;
    size_t n = 0;
    const char* v = valueAfter(at, patLen, end, &n);
    if (v && valueLength) *valueLength = static_cast<int>(n);
    return v;
}

QvString escapeMixJsonText(const char* text) {
    std::string s;
    appendEscaped(s, text, true);
    QvString out;
    out.assign(s.data(), static_cast<int>(s.size()));
    return out;
}

std::string escapePieceJsonText(const char* text) {
    std::string s;
    appendEscaped(s, text, true);
    return s;
}

void appendXmlEscapedText(std::string& out, const char* text) {
    appendEscaped(out, text, false);
}

std::string xmlEscapeText(const char* text) {
    std::string s;
    appendEscaped(s, text, false);
    return s;
}

std::string xmlUnescapeText(const char* text, int length) {
    std::string out;
    if (!text || length <= 0) return out;
    static const struct {
        const char* entity;
        size_t length;
        char c;
    } kEntities[] = {{"&amp;", 5, '&'}, {"&lt;", 4, '<'}, {"&gt;", 4, '>'}, {"&quot;", 6, '"'}, {"&apos;", 6, '\''}};
    size_t n = static_cast<size_t>(length);
    const void* firstAmpersand = std::memchr(text, '&', n);
    if (!firstAmpersand) return std::string(text, n);
    out.reserve(n);
    size_t i = static_cast<size_t>(static_cast<const char*>(firstAmpersand) - text);
    out.append(text, i);
    while (i < n) {
        if (text[i] == '&') {
            bool decoded = false;
            for (const auto& e : kEntities) {
                if (n - i >= e.length && equalNoCase(text + i, e.entity, e.length)) {
                    out += e.c;
                    i += e.length;
                    decoded = true;
                    break;
                }
            }
            if (decoded) continue;
        }
        out += text[i++];
    }
    return out;
}

void formatFixed24(char* buffer, size_t size, int32_t value, int precision) {
    if (!buffer || size == 0) return;
    if (value == 0 || value == 0x1000000 || value == 0x2000000) {
        std::snprintf(buffer, size, "%d.", value >> 24);
        return;
    }
    float f = static_cast<float>(value) / 16777216.0f;
    formatTrimmedDecimal(buffer, size, static_cast<double>(f), precision, true);
}

QvString formatFixed24(int32_t value, int precision) {
    char buffer[128];
    formatFixed24(buffer, sizeof buffer, value, precision);
    return QvString(buffer);
}
