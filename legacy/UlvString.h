#pragma once
// The older engine's growable byte string, character classes, zero-filled blocks and word functions.
// Texts are 8-bit bytes ending in a zero byte; whitespace and case are those of the POSIX locale.

#include <cstddef>
#include <cstdint>

#include "legacy/ZBase.h"

class UlvString : public ZBaseObject {
public:
    UlvString(int32_t initialCapacity, int32_t growthStep);
    ~UlvString() override;

    int32_t length() const { return length_; }
    const char* buffer() const { return buffer_; }
    int32_t capacity() const { return capacity_; }

    // Writes count bytes of text at position the way strncpy does; 0 when the block cannot grow (the
    // string then keeps its old block and text).
    int writeAt(const char* text, int32_t position, int32_t count);
    int append(const char* text);
    int appendN(const char* text, int32_t count);
    int appendString(const UlvString& other);
    // Hands the block (from qvMalloc, free with qvFree) to the caller; the string stays usable.
    void detachBuffer(char** out);

private:
    int32_t length_ = 0;
    char* buffer_ = nullptr;
    int32_t capacity_ = 0;
    int32_t growthStep_ = 64;
};

// A class value for each of the 256 byte values, looked up by the unsigned byte.
class CharacterPredicate : public ZBaseObject {
public:
    // Value 1 builds the class of the given characters, value 0 the class of all other characters.
    CharacterPredicate(const char* chars, uint8_t value);
    ~CharacterPredicate() override;

    void set(char ch, uint8_t value);
    uint8_t test(char ch) const;
    void fill(uint8_t value);
    void setChars(const char* text, uint8_t value);
    void setMember(char ch, uint8_t flag) { set(ch, flag); }
    uint8_t isMember(char ch) const { return test(ch); }
    // First index whose class equals value, or that holds the terminator, or that equals limit
    // (negative: no limit); -1 for a null text.
    int32_t find(uint8_t value, const char* text, int32_t limit) const;

private:
    uint8_t* table_ = nullptr;
};

// count × size zero bytes from qvMalloc (free with qvFree); null when the size overflows or memory runs out.
void* allocateZeroed(size_t count, size_t size);
// A new zero-filled block of newSize bytes holding the first oldSize bytes of block; block is released
// in every case.
void* reallocateZeroed(void* block, size_t oldSize, size_t newSize);

bool isEngineSpace(char ch);
int hexDigitValue(char ch);
// 'L' lower-cases, 'U' upper-cases, any other mode changes nothing.
void convertCase(char* text, char mode);
// Copies source without leading and trailing whitespace and with every inner run of whitespace cut
// to its first character, then applies convertCase; destination holds strlen(source) + 1 bytes.
void normaliseSpaces(const char* source, char* destination, char mode);
// The next word of source into word (size bytes); returns where the next call continues. A longer
// word comes out in pieces of size - 1 characters.
const char* nextWord(const char* source, char* word, int size);
// The n-th word (from 1) of text, cut to size - 1 characters; empty when there is none.
char* nthWord(const char* text, int n, char* word, int size);
int countWords(const char* text);
