#include "base/QvString.h"

#include <locale.h>

#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Every empty string shares this byte until it first grows; nothing writes to it
// because each write path checks the capacity first.
char gEmpty[1] = {0};

inline unsigned char ub(char c) {
    return static_cast<unsigned char>(c);
}
inline bool isAsciiUpper(unsigned char c) {
    return c >= 'A' && c <= 'Z';
}
inline bool isAsciiLower(unsigned char c) {
    return c >= 'a' && c <= 'z';
}
inline unsigned char asciiLower(unsigned char c) {
    return isAsciiUpper(c) ? static_cast<unsigned char>(c + 32) : c;
}
inline unsigned char asciiUpper(unsigned char c) {
    return isAsciiLower(c) ? static_cast<unsigned char>(c - 32) : c;
}
// The C classification isspace in the "C" locale: 9-13 and 32.
inline bool isCSpace(unsigned char c) {
    return c == ' ' || (c >= 9 && c <= 13);
}
inline int hexValue(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

inline int trailingBytes(unsigned char lead) {
    if (lead < 0xC0) return 0;
    if (lead < 0xE0) return 1;
    if (lead < 0xF0) return 2;
    if (lead < 0xF8) return 3;
    if (lead < 0xFC) return 4;
    return 5;
}

// Sequence length by the lead byte, cut at a NUL so that a truncated sequence
// at the end of a text never carries a walk past the terminator.
inline int stepAt(const char* p) {
    int n = 1 + trailingBytes(ub(*p));
    for (int i = 1; i < n; ++i)
        if (p[i] == 0) return i;
    return n;
}

const uint32_t kDecodeOffsets[4] = {0x00000000u, 0x00003080u, 0x000E2080u, 0x03C82080u};

const char* findBoundedImpl(const char* text, size_t rangeBytes, const char* pattern, size_t patternLength) {
    if (!text || !pattern) {
        qvAssert(false);
        return nullptr;
    }
    if (patternLength > rangeBytes) return nullptr;
    size_t last = rangeBytes - patternLength;
    size_t off = 0;
    while (off <= last) {
        const char* p = text + off;
        if (qvStrnicmp(p, pattern, static_cast<int>(patternLength)) == 0) return p;
        if (*p == 0) break;
        // The range need not be terminated where it ends: a lead byte near its end is stepped over without
        // looking at the bytes behind the range.
        size_t step = 1 + static_cast<size_t>(trailingBytes(ub(*p)));
        for (size_t i = 1; i < step; ++i) {
            if (off + i >= rangeBytes || p[i] == 0) {
                step = i;
                break;
            }
        }
        off += step;
    }
    return nullptr;
}

locale_t cNumericLocale() {
    static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

bool isPunctuation(unsigned char c) {
    switch (c) {
        case 9:
        case 34:
        case 40:
        case 41:
        case 42:
        case 43:
        case 44:
        case 46:
        case 47:
        case 58:
        case 59:
        case 61:
        case 62:
        case 63:
        case 91:
        case 92:
        case 93:
            return true;
        default:
            return false;
    }
}

}  // namespace

// ============================================================================
// QvString
// ============================================================================

QvString::QvString() : buffer(gEmpty) {}

QvString::QvString(const char* text) : buffer(gEmpty) {
    if (!text) {
        qvAssert(false);
        return;
    }
    setBytes(text, std::strlen(text));
}

QvString::QvString(const char* data, int n) : buffer(gEmpty) {
    if (!data || n <= 0) {
        qvAssert(false);
        return;
    }
    size_t count = static_cast<size_t>(n);
    char* b = static_cast<char*>(qvMalloc(count + 1));
    if (!b) return;
    std::strncpy(b, data, count);
    b[count] = 0;
    buffer = b;
    capacity = count;
    len = n;
    charCount = -1;
}

QvString::QvString(const QvString& other) : buffer(gEmpty) {
    setBytes(other.buffer, static_cast<size_t>(other.len));
    charCount = other.charCount;
}

QvString::QvString(QvString&& other) noexcept
    : buffer(other.buffer), len(other.len), charCount(other.charCount), capacity(other.capacity) {
    other.buffer = gEmpty;
    other.len = 0;
    other.charCount = 0;
    other.capacity = 0;
}

QvString::~QvString() {
    releaseBuffer();
}

void QvString::releaseBuffer() {
    if (capacity) qvFree(buffer);
    buffer = gEmpty;
    capacity = 0;
}

QvString& QvString::operator=(const QvString& other) {
    if (this == &other) return *this;
    setBytes(other.buffer, static_cast<size_t>(other.len));
    charCount = other.charCount;
    return *this;
}

QvString& QvString::operator=(QvString&& other) noexcept {
    if (this == &other) return *this;
    releaseBuffer();
    buffer = other.buffer;
    len = other.len;
    charCount = other.charCount;
    capacity = other.capacity;
    other.buffer = gEmpty;
    other.len = 0;
    other.charCount = 0;
    other.capacity = 0;
    return *this;
}

QvString& QvString::operator=(const char* text) {
    set(text);
    return *this;
}

// Replaces the content. Copies before freeing, so data may lie inside the buffer.
void QvString::setBytes(const char* data, size_t n) {
    if (n > static_cast<size_t>(INT_MAX) - 1) {
        qvAssert(false);
        return;
    }
    // Reuse the buffer unless it would waste most of a large block.
    bool reuse = capacity != 0 && n <= capacity && (capacity <= 256 || n >= capacity / 4);
    if (reuse) {
        if (n) std::memmove(buffer, data, n);
        buffer[n] = 0;
    } else if (n == 0) {
        releaseBuffer();
    } else {
        char* b = static_cast<char*>(qvMalloc(n + 1));
        if (!b) return;
        std::memcpy(b, data, n);
        b[n] = 0;
        releaseBuffer();
        buffer = b;
        capacity = n;
    }
    len = static_cast<int>(n);
    charCount = n == 0 ? 0 : -1;
}

// Geometric growth keeps appends amortised O(1); copies before freeing, so data
// may lie inside the buffer.
void QvString::appendBytes(const char* data, size_t n) {
    if (n == 0) return;
    size_t oldLen = static_cast<size_t>(len);
    if (n > static_cast<size_t>(INT_MAX) - 1 - oldLen) {
        qvAssert(false);
        return;
    }
    size_t need = oldLen + n;
    if (need > capacity) {
        size_t cap = capacity < 8 ? 16 : capacity * 2;
        if (cap > static_cast<size_t>(INT_MAX) - 1) cap = static_cast<size_t>(INT_MAX) - 1;
        if (cap < need) cap = need;
        char* b = static_cast<char*>(qvMalloc(cap + 1));
        if (!b) return;
        std::memcpy(b, buffer, oldLen);
        std::memcpy(b + oldLen, data, n);
        b[need] = 0;
        releaseBuffer();
        buffer = b;
        capacity = cap;
    } else {
        std::memmove(buffer + oldLen, data, n);
        buffer[need] = 0;
    }
    len = static_cast<int>(need);
    charCount = -1;
}

void QvString::reserve(int n) {
    if (n <= 0 || static_cast<size_t>(n) <= capacity || n == INT_MAX) return;
    size_t cap = static_cast<size_t>(n);
    char* b = static_cast<char*>(qvMalloc(cap + 1));
    if (!b) return;
    std::memcpy(b, buffer, static_cast<size_t>(len) + 1);
    releaseBuffer();
    buffer = b;
    capacity = cap;
}

void QvString::set(const char* text) {
    if (!text) {
        qvAssert(false);
        clear();
        return;
    }
    setBytes(text, std::strlen(text));
}

QvString& QvString::setText(const char* text) {
    set(text);
    return *this;
}

void QvString::assign(const char* data, int n) {
    if (!data || n < 0) {
        qvAssert(false);
        clear();
        return;
    }
    setBytes(data, static_cast<size_t>(n));
}

void QvString::assignChars(const char* text, int n) {
    if (!text) {
        qvAssert(false);
        clear();
        return;
    }
    setBytes(text, static_cast<size_t>(utf8ByteLength(text, n)));
}

void QvString::setByte(char b) {
    setBytes(&b, b == 0 ? 0 : 1);
}

void QvString::setInt(int n) {
    char tmp[16];
    int k = std::snprintf(tmp, sizeof tmp, "%d", n);
    setBytes(tmp, static_cast<size_t>(k));
}

void QvString::clear() {
    if (capacity > 256) {
        releaseBuffer();
    } else if (capacity) {
        buffer[0] = 0;
    }
    len = 0;
    charCount = 0;
}

void QvString::append(const char* text) {
    if (!text) {
        qvAssert(false);
        return;
    }
    appendBytes(text, std::strlen(text));
}

void QvString::append(const char* data, int n) {
    if (!data || n < 0) {
        qvAssert(false);
        return;
    }
    appendBytes(data, static_cast<size_t>(n));
}

void QvString::append(const QvString& other) {
    appendBytes(other.buffer, static_cast<size_t>(other.len));
}

void QvString::appendByte(char b) {
    appendBytes(&b, 1);
}

void QvString::appendCodePoint(uint32_t cp) {
    char tmp[4];
    char* end = utf8Encode(cp, tmp);
    appendBytes(tmp, static_cast<size_t>(end - tmp));
}

void QvString::appendInt(int n) {
    char tmp[16];
    int k = std::snprintf(tmp, sizeof tmp, "%d", n);
    appendBytes(tmp, static_cast<size_t>(k));
}

QvString& QvString::operator+=(const char* text) {
    append(text);
    return *this;
}

QvString& QvString::operator+=(const QvString& other) {
    append(other);
    return *this;
}

QvString QvString::concat(const QvString& a, const char* b) {
    QvString r;
    size_t bl = b ? std::strlen(b) : 0;
    size_t total = static_cast<size_t>(a.len) + bl;
    if (total < static_cast<size_t>(INT_MAX)) r.reserve(static_cast<int>(total));
    r.append(a);
    if (b) r.appendBytes(b, bl);
    return r;
}

// Formats into scratch space first: the arguments may point into this string, and
// a failure must leave the content as it was.
static int formatInto(QvString& s, bool append, const char* fmt, va_list args) {
    if (!fmt) {
        qvAssert(false);
        return -1;
    }
    char small[256];
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(small, sizeof small, fmt, copy);
    va_end(copy);
    if (n < 0) {
        qvAssert(false);
        return -1;
    }
    if (static_cast<size_t>(n) < sizeof small) {
        if (append)
            s.append(small, n);
        else
            s.assign(small, n);
        return n;
    }
    size_t size = static_cast<size_t>(n) + 1;
    char* big = static_cast<char*>(qvMalloc(size));
    if (!big) {
        qvAssert(false);
        return -1;
    }
    va_copy(copy, args);
    int m = std::vsnprintf(big, size, fmt, copy);
    va_end(copy);
    if (m < 0 || static_cast<size_t>(m) >= size) {
        qvFree(big);
        return -1;
    }
    if (append)
        s.append(big, m);
    else
        s.assign(big, m);
    qvFree(big);
    return m;
}

int QvString::vformat(const char* fmt, va_list args) {
    return formatInto(*this, false, fmt, args);
}
int QvString::vappendFormat(const char* fmt, va_list args) {
    return formatInto(*this, true, fmt, args);
}

int QvString::format(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int r = vformat(fmt, ap);
    va_end(ap);
    return r;
}

int QvString::appendFormat(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int r = vappendFormat(fmt, ap);
    va_end(ap);
    return r;
}

int QvString::getCharCount() const {
    if (charCount < 0) charCount = utf8Length(buffer);
    return charCount;
}

uint32_t QvString::charAt(int i) const {
    const char* p = buffer;
    for (int k = 0; k < i && *p; ++k) p += stepAt(p);
    if (*p == 0) return 0;
    int l = 0;
    return utf8DecodeAt(p, &l);
}

bool QvString::endsWithChar(char b) const {
    if (len == 0 || buffer[0] == 0) return b == 0;
    return *utf8LastChar(buffer) == b;
}

int QvString::compare(const char* text) const {
    return qvStrcmp(buffer, text);
}
int QvString::compareN(const char* text, int n) const {
    return qvStrncmp(buffer, text, n);
}
int QvString::compareNoCase(const char* text) const {
    return qvStricmp(buffer, text);
}
bool QvString::lessThan(const QvString& a, const QvString& b) {
    return qvStrcmp(a.buffer, b.buffer) == -1;
}

int QvString::startsWith(const char* prefix) const {
    if (!prefix) return -1;
    return qvStrncmp(buffer, prefix, static_cast<int>(std::strlen(prefix)));
}

int QvString::indexOf(const char* text) const {
    const char* p = find(text);
    return p ? static_cast<int>(p - buffer) : -1;
}

const char* QvString::find(const char* text) const {
    return text ? std::strstr(buffer, text) : nullptr;
}
const char* QvString::findChar(char b) const {
    return utf8FindChar(buffer, b);
}
const char* QvString::findLastChar(char b) const {
    return utf8FindLastChar(buffer, b);
}
int QvString::toLong() const {
    return qvAtol(buffer);
}
double QvString::toDouble() const {
    return qvAtof(buffer);
}
int QvString::toIntOrHex() const {
    return parseIntOrHex(buffer);
}

char* QvString::toNewBuffer() const {
    size_t n = static_cast<size_t>(len);
    char* b = static_cast<char*>(qvMalloc(n + 1));
    if (!b) return nullptr;
    std::memcpy(b, buffer, n + 1);
    return b;
}

QvString QvString::substring(int start, int n) const {
    QvString r;
    if (start < 0 || start > len) return r;
    int64_t count = n;
    if (static_cast<int64_t>(start) + count > len) count = static_cast<int64_t>(len) - start;
    if (count <= 0) return r;
    r.setBytes(buffer + start, static_cast<size_t>(count));
    return r;
}

QvString QvString::trimmed() const {
    size_t b = 0, e = static_cast<size_t>(len);
    while (b < e && ub(buffer[b]) < 0x80 && isCSpace(ub(buffer[b]))) ++b;
    while (e > b && ub(buffer[e - 1]) < 0x80 && isCSpace(ub(buffer[e - 1]))) --e;
    QvString r;
    r.setBytes(buffer + b, e - b);
    return r;
}

void QvString::replaceAllImpl(const char* from, const char* to, bool noCase) {
    if (!from || !*from) {
        qvAssert(false);
        return;
    }
    if (!to) to = "";
    const int fromLen = static_cast<int>(std::strlen(from));
    const size_t toLen = std::strlen(to);
    auto matches = [&](const char* p) {
        return noCase ? qvStrnicmp(p, from, fromLen) == 0 : qvStrncmp(p, from, fromLen) == 0;
    };
    uint64_t count = 0;
    for (const char* p = buffer; *p;) {
        if (matches(p)) {
            ++count;
            p += fromLen;
        } else {
            p += stepAt(p);
        }
    }
    if (count == 0) return;
    int64_t newLen = static_cast<int64_t>(len) +
                     static_cast<int64_t>(count) * (static_cast<int64_t>(toLen) - static_cast<int64_t>(fromLen));
    if (newLen < 0 || newLen >= INT_MAX) {
        qvAssert(false);
        return;
    }
    char* out = static_cast<char*>(qvMalloc(static_cast<size_t>(newLen) + 1));
    if (!out) return;
    char* w = out;
    for (const char* p = buffer; *p;) {
        if (matches(p)) {
            std::memcpy(w, to, toLen);
            w += toLen;
            p += fromLen;
        } else {
            int s = stepAt(p);
            std::memcpy(w, p, static_cast<size_t>(s));
            w += s;
            p += s;
        }
    }
    *w = 0;
    releaseBuffer();
    buffer = out;
    capacity = static_cast<size_t>(newLen);
    len = static_cast<int>(w - out);
    charCount = len == 0 ? 0 : -1;
}

void QvString::replaceAll(const char* from, const char* to) {
    replaceAllImpl(from, to, false);
}
void QvString::replaceAll(const QvString& from, const QvString& to) {
    replaceAllImpl(from.c_str(), to.c_str(), false);
}
void QvString::replaceAllNoCase(const char* from, const char* to) {
    replaceAllImpl(from, to, true);
}

void QvString::replaceChar(char a, char b) {
    if (a == b) {
        qvAssert(false);
        return;
    }
    for (char* p = buffer; *p;) {
        int s = stepAt(p);
        if (*p == a) {
            *p = b;
            if (b == 0) break;
        }
        p += s;
    }
    len = static_cast<int>(std::strlen(buffer));
    charCount = -1;
}

void QvString::toLowerAscii() {
    for (char* p = buffer; *p;) {
        int s = stepAt(p);
        if (s == 1 && isAsciiUpper(ub(*p))) *p = static_cast<char>(*p + 32);
        p += s;
    }
}

void QvString::toUpperAscii() {
    for (char* p = buffer; *p;) {
        int s = stepAt(p);
        if (s == 1 && isAsciiLower(ub(*p))) *p = static_cast<char>(*p - 32);
        p += s;
    }
}

void QvString::removeLastChar() {
    if (len < 1 || buffer[0] == 0) return;
    char* last = utf8LastChar(buffer);
    *last = 0;
    len = static_cast<int>(last - buffer);
    charCount = -1;
}

void qvStringSet(QvString& s, const char* text) {
    s.set(text);
}
void qvStringSet(QvString* s, const char* text) {
    if (s) s->set(text);
}
void qvStringAppend(QvString& s, const char* text) {
    s.append(text);
}
void qvStringAppend(QvString* s, const char* text) {
    if (s) s->append(text);
}
int qvStringCharCount(const QvString& s) {
    return s.getCharCount();
}
int qvStringCharCount(const char* text) {
    return text ? utf8Length(text) : 0;
}

// ============================================================================
// UTF-8 primitives
// ============================================================================

int utf8SequenceLength(const char* p) {
    if (!p) {
        qvAssert(false);
        return 0;
    }
    return stepAt(p);
}

int utf8EncodedLength(uint32_t cp) {
    if (cp <= 0x7F) return 1;
    if (cp <= 0x7FF) return 2;
    if (cp <= 0xFFFF) return 3;
    if (cp <= 0x1FFFFF) return 4;
    if (cp <= 0x3FFFFFF) return 5;
    return 6;
}

char* utf8Encode(uint32_t cp, char* out) {
    if (!out) return out;
    if (cp <= 0x7F) {
        out[0] = static_cast<char>(cp);
        return out + 1;
    }
    if (cp <= 0x7FF) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return out + 2;
    }
    if (cp <= 0xFFFF) {
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return out + 3;
    }
    if (cp <= 0x10FFFF) {
        out[0] = static_cast<char>(0xF0 | (cp >> 18));
        out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[3] = static_cast<char>(0x80 | (cp & 0x3F));
        return out + 4;
    }
    qvAssert(false);
    return out;
}

// Checks front to back and stops at the first bad byte: a NUL is never a
// continuation byte, so a sequence cut short is rejected without reading past it.
bool utf8IsLegalSequence(const char* p, int n) {
    if (!p || n < 1 || n > 4) return false;
    unsigned char lead = ub(p[0]);
    if ((lead >= 0x80 && lead < 0xC2) || lead > 0xF4) return false;
    if (n == 1) return true;
    unsigned char a = ub(p[1]);
    if (a < 0x80 || a > 0xBF) return false;
    switch (lead) {
        case 0xE0:
            if (a < 0xA0) return false;
            break;
        case 0xED:
            if (a > 0x9F) return false;
            break;
        case 0xF0:
            if (a < 0x90) return false;
            break;
        case 0xF4:
            if (a > 0x8F) return false;
            break;
        default:
            break;
    }
    for (int i = 2; i < n; ++i) {
        unsigned char c = ub(p[i]);
        if (c < 0x80 || c > 0xBF) return false;
    }
    return true;
}

int utf8Decode(const char* p, uint32_t* cp, int* length, bool replace) {
    if (cp) *cp = 0;
    if (!p) {
        qvAssert(false);
        return 3;
    }
    int t = trailingBytes(ub(p[0]));
    if (t >= 4) return 1;
    if (!utf8IsLegalSequence(p, t + 1)) return 3;
    if (length) *length = t + 1;
    uint32_t value = 0;
    for (int i = 0; i < t; ++i) value = (value + ub(p[i])) << 6;
    value += ub(p[t]);
    value -= kDecodeOffsets[t];
    if (value > 0x10FFFF) {
        if (cp) *cp = 0xFFFD;
        return 3;
    }
    if (value >= 0xD800 && value <= 0xDFFF) {
        if (!replace) return 3;
        if (cp) *cp = 0xFFFD;
        return 0;
    }
    if (cp) *cp = value;
    return 0;
}

uint32_t utf8DecodeAt(const char* p, int* length) {
    uint32_t cp = 0;
    int l = 0;
    int status = utf8Decode(p, &cp, &l, true);
    // The decoder leaves the length unwritten on failure; a caller stepping by it
    // still needs to make progress.
    if (status != 0 && p) l = stepAt(p);
    if (length) *length = l;
    return status == 0 ? cp : 0;
}

int utf8Length(const char* text) {
    if (!text) return 0;
    int n = 0;
    for (const char* p = text; *p; p += stepAt(p)) ++n;
    return n;
}

int utf8ByteLength(const char* text, int n) {
    if (!text) return 0;
    const char* p = text;
    for (int k = 0; k < n && *p; ++k) p += stepAt(p);
    return static_cast<int>(p - text);
}

int utf8CharCountInBytes(const char* text, int nBytes) {
    if (!text || nBytes <= 0) return 0;
    int n = 0;
    const char* p = text;
    while (*p && p - text < nBytes) {
        ++n;
        p += stepAt(p);
    }
    return n;
}

const char* utf8Advance(const char* text, int n) {
    if (!text) return nullptr;
    for (int k = 0; k < n && *text; ++k) text += stepAt(text);
    return text;
}
char* utf8Advance(char* text, int n) {
    return const_cast<char*>(utf8Advance(static_cast<const char*>(text), n));
}

const char* utf8LastChar(const char* text) {
    if (!text) return nullptr;
    const char* last = text;
    for (const char* p = text; *p; p += stepAt(p)) last = p;
    return last;
}
char* utf8LastChar(char* text) {
    return const_cast<char*>(utf8LastChar(static_cast<const char*>(text)));
}

const char* utf8FindChar(const char* text, char b) {
    if (!text) {
        qvAssert(false);
        return nullptr;
    }
    if (b == 0) return nullptr;
    for (const char* p = text; *p; p += stepAt(p))
        if (*p == b) return p;
    return nullptr;
}
char* utf8FindChar(char* text, char b) {
    return const_cast<char*>(utf8FindChar(static_cast<const char*>(text), b));
}
const char* findCharUtf8(const char* text, char b) {
    return utf8FindChar(text, b);
}

const char* utf8FindLastChar(const char* text, char b) {
    if (!text) {
        qvAssert(false);
        return nullptr;
    }
    const char* found = nullptr;
    const char* p = text;
    for (; *p; p += stepAt(p))
        if (*p == b) found = p;
    return b == 0 ? p : found;
}
char* utf8FindLastChar(char* text, char b) {
    return const_cast<char*>(utf8FindLastChar(static_cast<const char*>(text), b));
}

const char* utf8FindNoCase(const char* text, const char* pattern) {
    if (!text || !pattern) {
        qvAssert(false);
        return nullptr;
    }
    const int n = static_cast<int>(std::strlen(pattern));
    for (const char* p = text;; p += stepAt(p)) {
        if (qvStrnicmp(p, pattern, n) == 0) return p;
        if (*p == 0) return nullptr;
    }
}

const char* utf8FindBounded(const char* text, int rangeBytes, const char* pattern, int patternLength) {
    if (rangeBytes < 0 || patternLength < 0) return nullptr;
    return findBoundedImpl(text, static_cast<size_t>(rangeBytes), pattern, static_cast<size_t>(patternLength));
}
const char* utf8FindInRange(const char* text, int rangeBytes, const char* pattern, int patternLength) {
    return utf8FindBounded(text, rangeBytes, pattern, patternLength);
}

int utf8CompareN(const char* a, const char* b, int n) {
    if (!a || !b) return a == b ? 0 : -1;
    for (int k = 0; k < n; ++k) {
        if (*a == 0) return 0;
        int la = stepAt(a), lb = stepAt(b);
        if (la != lb) return lb - la;
        if (la == 1) {
            if (*a != *b) return static_cast<int>(ub(*b)) - static_cast<int>(ub(*a));
        } else {
            int c = std::memcmp(a, b, static_cast<size_t>(la));
            if (c != 0) return c;
        }
        a += la;
        b += lb;
    }
    return 0;
}

int utf8CompareNoCaseN(const char* a, const char* b, int n) {
    if (!a || !b) return a == b ? 0 : -1;
    for (int k = 0; k < n; ++k) {
        unsigned char ca = asciiUpper(ub(*a)), cb = asciiUpper(ub(*b));
        if (ca != cb) return static_cast<int>(ca) - static_cast<int>(cb);
        if (ca == 0) return 0;
        a += stepAt(a);
        b += stepAt(b);
    }
    return 0;
}

int utf8CopyChars(char* dst, const char* src, int n) {
    if (!dst || !src) return 0;
    const char* p = src;
    int k = 0;
    for (; k < n && *p; ++k) p += stepAt(p);
    size_t bytes = static_cast<size_t>(p - src);
    std::memmove(dst, src, bytes);
    if (k < n) dst[bytes] = 0;
    return static_cast<int>(bytes);
}

int utf8AppendChars(char* dst, const char* src, int n) {
    if (!dst) return 0;
    return utf8CopyChars(dst + std::strlen(dst), src, n);
}

void utf8ToLowerInPlace(char* text) {
    if (!text) return;
    for (char* p = text; *p;) {
        int s = stepAt(p);
        if (s == 1) *p = static_cast<char>(asciiLower(ub(*p)));
        p += s;
    }
}

void utf8ToUpperChar(char* dst, const char* src) {
    if (!dst || !src) return;
    if (stepAt(src) != 1) {
        qvAssert(false);
        return;
    }
    if (isAsciiLower(ub(*src))) *dst = static_cast<char>(*src - 32);
}

// ============================================================================
// Null-safe C texts
// ============================================================================

int qvStrlen(const char* t) {
    return t ? static_cast<int>(std::strlen(t)) : -1;
}

int qvStrcmp(const char* a, const char* b) {
    if (!a || !b) return -1;
    int c = std::strcmp(a, b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int qvStrncmp(const char* a, const char* b, int n) {
    if (!a || !b) return -1;
    if (n < 0) return std::strcmp(a, b);
    return std::strncmp(a, b, static_cast<size_t>(n));
}
int compareStringN(const char* a, const char* b, int n) {
    return qvStrncmp(a, b, n);
}

int qvStricmp(const char* a, const char* b) {
    if (!a || !b) {
        qvAssert(false);
        return -1;
    }
    for (;; ++a, ++b) {
        int ca = asciiLower(ub(*a)), cb = asciiLower(ub(*b));
        if (ca != cb) return ca - cb;
        if (ca == 0) return 0;
    }
}
int compareTextNoCase(const char* a, const char* b) {
    return qvStricmp(a, b);
}

int qvStrnicmp(const char* a, const char* b, int n) {
    if (!a || !b || n < 0) {
        qvAssert(false);
        return -1;
    }
    for (int i = 0; i < n; ++i) {
        int ca = asciiLower(ub(a[i])), cb = asciiLower(ub(b[i]));
        if (ca != cb) return ca - cb;
        if (ca == 0) return 0;
    }
    return 0;
}
int compareNoCaseN(const char* a, const char* b, int n) {
    return qvStrnicmp(a, b, n);
}

char* qvStrcpy(char* dst, const char* src) {
    if (dst && src) std::strcpy(dst, src);
    return dst;
}
char* qvStrcat(char* dst, const char* src) {
    if (dst && src) std::strcat(dst, src);
    return dst;
}
char* qvStrncpy(char* dst, const char* src, int n) {
    if (dst && src && n >= 0) std::strncpy(dst, src, static_cast<size_t>(n));
    return dst;
}
void qvCopyBounded(char* out, const char* text, int size) {
    if (!out || size <= 0) return;
    size_t n = text ? std::strlen(text) : 0;
    if (n > static_cast<size_t>(size - 1)) n = static_cast<size_t>(size - 1);
    if (n) std::memcpy(out, text, n);
    out[n] = 0;
}
char* qvStrncat(char* dst, const char* src, int n) {
    if (dst && src && n >= 0) std::strncat(dst, src, static_cast<size_t>(n));
    return dst;
}

const char* qvStrstr(const char* text, const char* pattern) {
    return text && pattern ? std::strstr(text, pattern) : nullptr;
}
char* qvStrstr(char* text, const char* pattern) {
    return text && pattern ? std::strstr(text, pattern) : nullptr;
}
const char* qvStrstrB(const char* text, const char* pattern) {
    return qvStrstr(text, pattern);
}
char* qvStrstrB(char* text, const char* pattern) {
    return qvStrstr(text, pattern);
}

bool qvIsSpace(char b) {
    return b == 9 || b == 10 || b == 11 || b == 13 || b == 32;
}
bool isSpaceChar(char b) {
    return qvIsSpace(b);
}

// Decimal as C atol reads it, saturating at the 32-bit range as a 32-bit long does.
namespace {
// Blanks, an optional sign, then digits; saturates at the int range. `more(p)` says whether p is
// still inside the text, so the NUL-terminated form never looks for the terminator ahead of time:
// callers hand it pointers into texts that only end in a non-digit.
template <typename More>
int atolWhile(const unsigned char* p, More more) {
    while (more(p) && isCSpace(*p)) ++p;
    bool negative = false;
    if (more(p) && (*p == '+' || *p == '-')) negative = *p++ == '-';
    int64_t v = 0;
    const int64_t limit = negative ? -static_cast<int64_t>(INT_MIN) : INT_MAX;
    for (; more(p) && *p >= '0' && *p <= '9'; ++p) {
        v = v * 10 + (*p - '0');
        if (v > limit) {
            v = limit;
            break;
        }
    }
    return static_cast<int>(negative ? -v : v);
}
}  // namespace

int qvAtolRange(const char* begin, const char* end) {
    if (!begin || !end) return 0;
    const auto* e = reinterpret_cast<const unsigned char*>(end);
    return atolWhile(reinterpret_cast<const unsigned char*>(begin), [e](const unsigned char* p) { return p < e; });
}
int qvAtol(const char* t) {
    if (!t) return 0;
    return atolWhile(reinterpret_cast<const unsigned char*>(t), [](const unsigned char* p) { return *p != 0; });
}
int qvStringToInt(const char* t) {
    return qvAtol(t);
}

double qvAtof(const char* t) {
    if (!t) return 0.0;
    locale_t loc = cNumericLocale();
    return loc ? strtod_l(t, nullptr, loc) : std::strtod(t, nullptr);
}

int parseIntOrHex(const char* t) {
    if (!t) return 0;
    if (t[0] == '0' && t[1] == 'x') {
        uint32_t v = 0;
        for (const char* p = t + 2; hexValue(ub(*p)) >= 0; ++p) v = (v << 4) | static_cast<uint32_t>(hexValue(ub(*p)));
        return static_cast<int>(v);
    }
    return qvAtol(t);
}

// ============================================================================
// QvStringArray
// ============================================================================

QvStringArray::QvStringArray(int n) {
    if (n > 0) items.resize(static_cast<size_t>(n));
}

void QvStringArray::append(const QvString& s) {
    items.push_back(s);
}

void QvStringArray::insertAt(int i, const QvString& s) {
    if (i < 0 || i > count()) {
        qvAssert(false);
        i = count();
    }
    items.insert(items.begin() + i, s);
}

QvString& QvStringArray::at(int i) {
    if (i < 0 || i >= count()) {
        qvAssert(false);
        if (items.empty()) items.emplace_back();
        i = 0;
    }
    return items[static_cast<size_t>(i)];
}

const QvString& QvStringArray::at(int i) const {
    static const QvString empty;
    if (i >= 0 && i < count()) return items[static_cast<size_t>(i)];
    qvAssert(false);
    return items.empty() ? empty : items[0];
}

int QvStringArray::split(const char* text, const char* separators, const char* extra) {
    if (!text) {
        qvAssert(false);
        return count();
    }
    std::vector<uint32_t> seps;
    for (const char* set : {separators, extra}) {
        if (!set) continue;
        for (const char* p = set; *p;) {
            int l = 1;
            seps.push_back(utf8DecodeAt(p, &l));
            p += l;
        }
    }
    const char* tokenStart = text;
    const char* p = text;
    while (*p) {
        int l = 1;
        uint32_t cp = utf8DecodeAt(p, &l);
        bool isSep = false;
        for (uint32_t s : seps)
            if (s == cp) {
                isSep = true;
                break;
            }
        if (isSep) {
            if (p > tokenStart) items.emplace_back(QvString(tokenStart, static_cast<int>(p - tokenStart)));
            tokenStart = p + l;
        }
        p += l;
    }
    if (p > tokenStart) items.emplace_back(QvString(tokenStart, static_cast<int>(p - tokenStart)));
    return count();
}

// ============================================================================
// StringToLineAnalyser
// ============================================================================

StringToLineAnalyser::StringToLineAnalyser(const char* text, bool stripPunctuation) {
    analyse(text, stripPunctuation);
}

void StringToLineAnalyser::reset() {
    lines.clear();
    words.clear();
}

void StringToLineAnalyser::analyse(const char* text, bool stripPunctuation) {
    QvString t(text ? text : "");  // copied first: the text may be one of our own lines
    reset();
    t.replaceAll("\r\n", "\n");
    t.replaceAll("\r", "\n");
    if (stripPunctuation) t.replaceAll("\t", " ");
    t = t.trimmed();
    if (stripPunctuation) {
        QvString kept;
        kept.reserve(t.length());
        const char* runStart = t.c_str();
        const char* p = runStart;
        while (*p) {
            int s = utf8SequenceLength(p);
            if (s == 1 && isPunctuation(ub(*p))) {
                kept.append(runStart, static_cast<int>(p - runStart));
                runStart = p + 1;
            }
            p += s;
        }
        kept.append(runStart, static_cast<int>(p - runStart));
        t = kept.trimmed();
    }

    const char* rest = t.c_str();
    for (const char* lf; (lf = std::strchr(rest, '\n')) != nullptr; rest = lf + 1) {
        QvString line;
        line.assign(rest, static_cast<int>(lf - rest));
        lines.append(line);
    }
    lines.append(QvString(rest));

    words.resize(static_cast<size_t>(lines.count()) + 1);
    for (int i = 0; i < lines.count(); ++i) {
        const char* s = lines.at(i).c_str();
        const char* wordStart = s;
        const char* p = s;
        auto flush = [&]() {
            if (p > wordStart)
                words[static_cast<size_t>(i)].append(QvString(wordStart, static_cast<int>(p - wordStart)));
        };
        while (*p) {
            int l = utf8SequenceLength(p);
            unsigned char c = ub(*p);
            if (l == 1 && (qvIsSpace(*p) || isPunctuation(c))) {
                flush();
                wordStart = p + 1;
            }
            p += l;
        }
        flush();
    }
}

QvString& StringToLineAnalyser::getLine(int i) {
    return lines.at(i);
}

QvStringArray& StringToLineAnalyser::wordsOf(int line) {
    if (line < 0 || line >= lines.count()) {
        qvAssert(false);
        line = 0;
    }
    if (static_cast<size_t>(line) >= words.size()) return noWords;
    return words[static_cast<size_t>(line)];
}

int StringToLineAnalyser::getWordCount(int line) {
    return wordsOf(line).count();
}

QvString& StringToLineAnalyser::getWord(int line, int i) {
    QvStringArray& w = wordsOf(line);
    if (i < 0 || i >= w.count()) qvAssert(false);
    return w.at(i);
}

// ============================================================================
// Wide text
// ============================================================================

namespace {

// UTF-32 units; a UTF-16 surrogate pair that arrives in two units is joined,
// and what cannot be a code point becomes U+FFFD, as the platform converter does.
template <typename Sink>
void walkWide(const wchar_t* w, Sink sink) {
    for (; *w; ++w) {
        uint32_t c = static_cast<uint32_t>(*w);
        if (c >= 0xD800 && c <= 0xDBFF) {
            uint32_t d = static_cast<uint32_t>(w[1]);
            if (d >= 0xDC00 && d <= 0xDFFF) {
                sink(0x10000u + ((c - 0xD800u) << 10) + (d - 0xDC00u));
                ++w;
                continue;
            }
            c = 0xFFFD;
        } else if ((c >= 0xDC00 && c <= 0xDFFF) || c > 0x10FFFF) {
            c = 0xFFFD;
        }
        sink(c);
    }
}

}  // namespace

QvWcharToMultibyte::QvWcharToMultibyte(const wchar_t* wide) {
    uint64_t bytes = 0;
    if (wide) walkWide(wide, [&](uint32_t cp) { bytes += static_cast<uint64_t>(utf8EncodedLength(cp)); });
    if (!wide || bytes + 1 >= static_cast<uint64_t>(INT_MAX)) {
        qvAssert(false);
        text = static_cast<char*>(qvCalloc(1, 1));
        size = 0;
        return;
    }
    size = static_cast<int>(bytes + 1);
    text = static_cast<char*>(qvCalloc(static_cast<size_t>(size) + 1, 1));
    if (!text) {
        size = 0;
        return;
    }
    char* out = text;
    walkWide(wide, [&](uint32_t cp) { out = utf8Encode(cp, out); });
}

QvWcharToMultibyte::~QvWcharToMultibyte() {
    qvFree(text);
}

int utf8BoundedLength(const char* text, int maxBytes) {
    if (!text || maxBytes <= 0) return 0;
    int n = 0;
    while (n < maxBytes && text[n]) ++n;
    if (text[n] == 0 || n < maxBytes) return n;
    // Cut at maxBytes: step back over continuation bytes to the start of the character that would be split.
    int start = n;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    return start;
}
