#pragma once
// The program's own text type and the UTF-8 helpers every layer shares.
//
// All text inside the system is UTF-8 in NUL-terminated byte strings. Code-point
// operations step by the lead byte: 0x00-0xBF one byte (a stray continuation byte
// counts as a code point of its own), 0xC0-0xDF two, 0xE0-0xEF three, 0xF0-0xF7
// four, 0xF8-0xFB five, 0xFC-0xFF six. A sequence cut short by the terminating NUL
// ends at that NUL, so no walk ever reads past the end of a text.

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/QvBase.h"

namespace juce {
class String;
}

#if defined(__GNUC__) || defined(__clang__)
#define QV_PRINTF_FORMAT(fmtIndex, firstArg) __attribute__((format(printf, fmtIndex, firstArg)))
#else
#define QV_PRINTF_FORMAT(fmtIndex, firstArg)
#endif

// Owned, NUL-terminated UTF-8 bytes with their byte length and a cached
// code-point count. Strings are values: copying one copies its bytes.
// Appends grow the buffer geometrically, so building a text piece by piece costs
// amortised O(1) per byte.
class QvString {
public:
    QvString();
    QvString(const char* text);  // null gives the empty string
    // n bytes; a NUL inside them ends the copy and the rest is zero-filled (length stays n).
    QvString(const char* data, int n);
    QvString(const QvString& other);
    QvString(QvString&& other) noexcept;
    virtual ~QvString();

    // Returns the number of bytes produced, or -1 (the string then keeps its content).
    virtual int format(const char* fmt, ...) QV_PRINTF_FORMAT(2, 3);
    virtual int appendFormat(const char* fmt, ...) QV_PRINTF_FORMAT(2, 3);

    QvString& operator=(const QvString& other);
    QvString& operator=(QvString&& other) noexcept;
    QvString& operator=(const char* text);

    // Setting: null clears.
    void set(const char* text);
    QvString& setText(const char* text);
    void assign(const char* data, int n);       // n bytes copied as they are; null or n < 0 clears
    void assignChars(const char* text, int n);  // first n code points
    void setByte(char b);                       // length 1, or 0 when b is NUL
    void setInt(int n);
    void clear();
    // Makes room for at least n bytes plus the terminator without changing the content.
    void reserve(int n);

    // Appending: null or empty changes nothing.
    void append(const char* text);
    void append(const char* data, int n);  // exactly n bytes; they must not contain NUL
    void append(const QvString& other);
    void appendByte(char b);
    void appendCodePoint(uint32_t cp);  // above 0x10FFFF appends nothing
    void appendInt(int n);
    QvString& operator+=(const char* text);
    QvString& operator+=(const QvString& other);
    static QvString concat(const QvString& a, const char* b);

    int vformat(const char* fmt, va_list args);
    int vappendFormat(const char* fmt, va_list args);

    // Queries.
    const char* c_str() const { return buffer; }
    const char* data() const { return buffer; }
    int length() const { return len; }
    bool isEmpty() const { return buffer[0] == 0; }
    bool isNotEmpty() const { return buffer[0] != 0; }
    int getCharCount() const;
    uint32_t charAt(int i) const;         // code point at code-point index i; 0 past the end
    bool endsWithChar(char b) const;      // lead byte of the last code point; empty: true only for NUL
    int compare(const char* text) const;  // -1, 0 or 1 (exact)
    int compare(const QvString& other) const { return compare(other.buffer); }
    int compareN(const char* text, int n) const;  // 0 when the first n bytes are equal
    int compareNoCase(const char* text) const;    // 0 when equal ignoring ASCII case
    static bool lessThan(const QvString& a, const QvString& b);
    // 0 when the string starts with the prefix (a comparison result, not a flag).
    int startsWith(const char* prefix) const;
    int indexOf(const char* text) const;       // byte offset or -1
    const char* find(const char* text) const;  // first occurrence or null
    const char* findChar(char b) const;
    const char* findLastChar(char b) const;
    int toLong() const;
    double toDouble() const;
    // "0x" (small x) followed by hex digits, read as unsigned 32-bit; otherwise decimal.
    int toIntOrHex() const;
    char* toNewBuffer() const;  // free with qvFree
    QvString substring(int start, int n) const;
    QvString trimmed() const;

    // Editing in place. The search text of replaceAll must not be empty.
    void replaceAll(const char* from, const char* to);
    void replaceAll(const QvString& from, const QvString& to);
    void replaceAllNoCase(const char* from, const char* to);
    void replaceChar(char a, char b);  // lead bytes equal to a become b; b = NUL cuts the string
    void toLowerAscii();
    void toUpperAscii();
    void removeLastChar();

private:
    bool growFor(size_t needed, bool keep);
    void setBytes(const char* data, size_t n);
    void appendBytes(const char* data, size_t n);
    void releaseBuffer();
    void replaceAllImpl(const char* from, const char* to, bool noCase);

    char* buffer;
    int len = 0;
    mutable int charCount = 0;
    size_t capacity = 0;  // usable bytes before the terminator; 0: the shared empty buffer
};

void qvStringSet(QvString& s, const char* text);
void qvStringSet(QvString* s, const char* text);
void qvStringAppend(QvString& s, const char* text);
void qvStringAppend(QvString* s, const char* text);
int qvStringCharCount(const QvString& s);
int qvStringCharCount(const char* text);

// ---- UTF-8 primitives on NUL-terminated texts ----

int utf8SequenceLength(const char* p);  // null gives 0
int utf8EncodedLength(uint32_t cp);
char* utf8Encode(uint32_t cp, char* out);  // 1-4 bytes; above 0x10FFFF writes nothing
bool utf8IsLegalSequence(const char* p, int n);
// Status 0 ok, 1 five- or six-byte lead, 3 ill-formed. On failure the length is not written.
int utf8Decode(const char* p, uint32_t* cp, int* length, bool replace);
// Decode with replacement; an ill-formed sequence yields 0 and its stepping length.
uint32_t utf8DecodeAt(const char* p, int* length);
int utf8Length(const char* text);
int utf8ByteLength(const char* text, int n);
int utf8CharCountInBytes(const char* text, int nBytes);
const char* utf8Advance(const char* text, int n);
char* utf8Advance(char* text, int n);
const char* utf8LastChar(const char* text);
char* utf8LastChar(char* text);
const char* utf8FindChar(const char* text, char b);
char* utf8FindChar(char* text, char b);
const char* findCharUtf8(const char* text, char b);
const char* utf8FindLastChar(const char* text, char b);
char* utf8FindLastChar(char* text, char b);
const char* utf8FindNoCase(const char* text, const char* pattern);
const char* utf8FindBounded(const char* text, int rangeBytes, const char* pattern, int patternLength);
const char* utf8FindInRange(const char* text, int rangeBytes, const char* pattern, int patternLength);
int utf8CompareN(const char* a, const char* b, int n);  // callers test for 0 only
int utf8CompareNoCaseN(const char* a, const char* b, int n);
int utf8CopyChars(char* dst, const char* src, int n);  // NUL written only when src ends first
int utf8AppendChars(char* dst, const char* src, int n);
void utf8ToLowerInPlace(char* text);
void utf8ToUpperChar(char* dst, const char* src);

// ---- Null-safe C texts (ASCII case folding, independent of the locale) ----

int qvStrlen(const char* t);                 // null gives -1
int qvStrcmp(const char* a, const char* b);  // -1, 0, 1; null gives -1
int qvStrncmp(const char* a, const char* b, int n);
int compareStringN(const char* a, const char* b, int n);
int qvStricmp(const char* a, const char* b);
int compareTextNoCase(const char* a, const char* b);
int qvStrnicmp(const char* a, const char* b, int n);  // null or n < 0 gives -1
int compareNoCaseN(const char* a, const char* b, int n);
char* qvStrcpy(char* dst, const char* src);
char* qvStrcat(char* dst, const char* src);
char* qvStrncpy(char* dst, const char* src, int n);
// As much of text as fits in size bytes with its NUL (a null text copies as ""); nothing when out is null or
// size is not positive.
void qvCopyBounded(char* out, const char* text, int size);
char* qvStrncat(char* dst, const char* src, int n);
const char* qvStrstr(const char* text, const char* pattern);
char* qvStrstr(char* text, const char* pattern);
const char* qvStrstrB(const char* text, const char* pattern);
char* qvStrstrB(char* text, const char* pattern);
bool qvIsSpace(char b);    // 9, 10, 11, 13, 32
bool isSpaceChar(char b);  // the same test
int qvAtol(const char* t);
// qvAtol over [begin, end): a text that need not end with NUL.
int qvAtolRange(const char* begin, const char* end);
int qvStringToInt(const char* t);
double qvAtof(const char* t);
int parseIntOrHex(const char* t);

// ---- Arrays of strings ----

class QvStringArray {
public:
    explicit QvStringArray(int n = 0);
    virtual ~QvStringArray() = default;
    QvStringArray(const QvStringArray&) = default;
    QvStringArray(QvStringArray&&) noexcept = default;
    QvStringArray& operator=(const QvStringArray&) = default;
    QvStringArray& operator=(QvStringArray&&) noexcept = default;

    int count() const { return static_cast<int>(items.size()); }
    void append(const QvString& s);
    void insertAt(int i, const QvString& s);  // 0 <= i <= count
    // Never fails: an index past the end gives element 0, created empty when needed.
    QvString& at(int i);
    const QvString& at(int i) const;  // an empty array gives an empty string
    QvString& operator[](int i) { return at(i); }
    const QvString& operator[](int i) const { return at(i); }
    void clear() { items.clear(); }
    // Appends every non-empty token between separator code points; returns the count.
    // The code points of extra separate as well.
    int split(const char* text, const char* separators, const char* extra = nullptr);

private:
    std::vector<QvString> items;
};

// Splits a text into lines and each line into words, for the lyric and text displays.
class StringToLineAnalyser {
public:
    StringToLineAnalyser(const char* text, bool stripPunctuation);
    virtual ~StringToLineAnalyser() = default;

    void analyse(const char* text, bool stripPunctuation);
    void reset();
    int getLineCount() const { return lines.count(); }
    QvString& getLine(int i);
    int getWordCount(int line);
    QvString& getWord(int line, int i);

private:
    QvStringArray& wordsOf(int line);

    QvStringArray lines;
    std::vector<QvStringArray> words;  // one per line plus a spare
    QvStringArray noWords;
};

// Wide text from the platform boundary (32-bit wchar_t) as UTF-8.
class QvWcharToMultibyte {
public:
    explicit QvWcharToMultibyte(const wchar_t* wide);
    virtual ~QvWcharToMultibyte();
    QvWcharToMultibyte(const QvWcharToMultibyte&) = delete;
    QvWcharToMultibyte& operator=(const QvWcharToMultibyte&) = delete;

    const char* getText() const { return text ? text : ""; }
    const char* c_str() const { return getText(); }
    int getSize() const { return size; }  // bytes including the terminator; 0 for a null text

private:
    char* text = nullptr;
    int size = 0;
};

// The GUI library's strings (declared here, defined with JUCE included).
juce::String toJuceString(const QvString& s);
QvString fromJuceString(const juce::String& s);

// The longest prefix of text within maxBytes that ends on a whole UTF-8 character (fields of fixed length
// cut their texts there rather than inside a character).
int utf8BoundedLength(const char* text, int maxBytes);
