#pragma once
// Scanners for the small XML-like settings texts (attributes name="value" and element spans, searched in the raw
// text without building a tree), the JSON and XML text escapers, and the 8.24 fixed-point number text.
//
// Texts are UTF-8 byte ranges (pointer and length); searches step one UTF-8 sequence at a time, ignore ASCII case
// and only find what lies wholly inside the range. A named attribute is found only as a whole name: where it
// starts the range or follows a blank, '<', '{', ';' or a double quote, so "red" is not found inside "defred".
// Attribute patterns are the name followed by '=' and a double quote.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/QvString.h"

// Searching eight bytes at a time: a word read from the text is marked where its bytes equal b.
inline constexpr uint64_t kQvLowBits = 0x0101010101010101ull;
inline constexpr uint64_t kQvHighBits = 0x8080808080808080ull;

// The high bit of every byte of word that equals b. Only the lowest mark is exact (a borrow can mark a byte above
// it), which is all a search for the first such byte asks.
inline uint64_t qvByteMarks(uint64_t word, unsigned char b) {
    const uint64_t v = word ^ (kQvLowBits * b);
    return (v - kQvLowBits) & ~v & kQvHighBits;
}

// Offset, in memory order, of the first byte whose mark is set in marks (not 0).
inline int qvFirstMarkedByte(uint64_t marks) {
    if constexpr (std::endian::native == std::endian::little)
        return std::countr_zero(marks) / 8;
    else
        return std::countl_zero(marks) / 8;
}

// Pointer to the value after the first occurrence of pattern in the range, and its length up to the next double
// quote (which must lie inside the range). Null when the pattern is absent or the value is empty.
const char* findAttributeValue(const char* text, int length, const char* pattern, int patternLength, int* valueLength);
// Pointer to the first startMarker in the range; spanLength runs to the end of the first endMarker after it.
// Null when either is missing.
const char* findTextBetween(const char* text, int length, const char* startMarker, const char* endMarker,
                            int* spanLength);
// The value of an attribute anywhere between "<element" and the next "</element" (nested elements included).
const char* findElementAttribute(const char* text, int length, const char* element, const char* attribute,
                                 int* valueLength);

// The value read by parseIntOrHex; def when text is null or the attribute is missing or empty.
int getAttributeInt(const char* text, int length, const char* name, int def);
bool getAttributeBool(const char* text, int length, const char* name, bool def);
// Sets out to the value (true) or to def (false; a null def empties it).
bool getAttributeString(const char* text, int length, const char* name, QvString& out, const char* def);
bool getAttributeText(const char* text, int length, const char* name, QvString& out, const char* def);
// Decimal value, or def.
int getElementAttributeInt(const char* text, int length, const char* element, const char* attribute, int def);
// True exactly when the decimal value is 1; def when missing.
bool getElementAttributeBool(const char* text, int length, const char* element, const char* attribute, bool def);
bool getElementAttributeString(const char* text, int length, const char* element, const char* attribute, QvString& out,
                               const char* def);

// Groups of perGroup integers in one attribute value: numbers separated by ',' inside a group, groups by ':'
// ("1,2:3,4"). Stores number j of group i at values[i * perGroup + j] and the group count. 0, or -999 when the
// attribute is missing or a group is short (the groups read so far stay). With capacity >= 0 no more than
// capacity values are stored and reading stops when the array is full.
int getAttributeIntGroups(const char* text, int length, const char* pattern, int* values, int perGroup, int* groupCount,
                          int capacity = -1);
// As above, appending every number (parseIntOrHex) to the list.
int appendAttributeIntGroups(const char* text, int length, const char* pattern, std::vector<int>& list, int perGroup);
int getAttributeIntGroups(const char* text, int length, const char* pattern, std::vector<int>& list, int perGroup);
// Pairs of decimal numbers "a,b:c,d" of the attribute name into consecutive places of values. 0 or -999.
int getAttributePairs(const char* text, int length, const char* name, int* values, int capacity = -1,
                      int* pairCount = nullptr);

// The element span from "<name" through the first "</name>" after it into out; its offset in the text, or -1
// (out emptied).
int extractTaggedValue(const char* text, int length, const char* name, QvString& out);
// The quoted value of pattern inside the first tag of the text; unlike findAttributeValue an empty value is
// returned (length 0).
const char* findQuotedAttribute(const char* tagText, int length, const char* pattern, int patternLength,
                                int* valueLength);

// JSON string escapes: tab, line feed, carriage return, double quote and backslash by their short forms, every
// other control character as \u00XX; all else (UTF-8 included) unchanged.
QvString escapeMixJsonText(const char* text);
std::string escapePieceJsonText(const char* text);
// The five XML entities; the append form adds them to a text being built.
std::string xmlEscapeText(const char* text);
void appendXmlEscapedText(std::string& out, const char* text);
std::string xmlUnescapeText(const char* text, int length);

// Decimal text of an 8.24 value: 0, 1.0 and 2.0 give "0.", "1.", "2."; others the trimmed decimal with the point
// kept (0.5 gives ".5"). The buffer is always terminated.
void formatFixed24(char* buffer, size_t size, int32_t value, int precision);
template <size_t N>
inline void formatFixed24(char (&buffer)[N], int32_t value, int precision) {
    formatFixed24(buffer, N, value, precision);
}
QvString formatFixed24(int32_t value, int precision);
