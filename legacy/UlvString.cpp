#include "legacy/UlvString.h"

#include <cstring>

#include "base/QvBase.h"

UlvString::UlvString(int32_t initialCapacity, int32_t growthStep) : growthStep_(growthStep > 0 ? growthStep : 64) {
    if (initialCapacity > 0) buffer_ = static_cast<char*>(qvMalloc(static_cast<size_t>(initialCapacity)));
    if (buffer_) {
        buffer_[0] = 0;
        capacity_ = initialCapacity;
    }
}

UlvString::~UlvString() {
    qvFree(buffer_);
}

int UlvString::writeAt(const char* text, int32_t position, int32_t count) {
    if (!text || position < 0 || count < 0) return 0;
    int64_t end = static_cast<int64_t>(position) + count;
    int64_t needed = end > length_ ? end + 1 : end;
    if (needed > INT32_MAX) return 0;
    if (needed > capacity_ || !buffer_) {
        int64_t excess = needed - capacity_;
        int64_t grown = capacity_ + (excess / growthStep_ + 1) * growthStep_;
        if (grown > INT32_MAX) return 0;
        char* block = static_cast<char*>(qvMalloc(static_cast<size_t>(grown)));
        if (!block) return 0;
        std::memset(block, 0, static_cast<size_t>(grown));
        if (buffer_) std::memcpy(block, buffer_, static_cast<size_t>(capacity_));
        qvFree(buffer_);
        buffer_ = block;
        capacity_ = static_cast<int32_t>(grown);
    }
    std::strncpy(buffer_ + position, text, static_cast<size_t>(count));
    if (end > length_) {
        length_ = static_cast<int32_t>(end);
        buffer_[length_] = 0;
    }
    return 1;
}

int UlvString::append(const char* text) {
    if (!text) return 0;
    size_t n = std::strlen(text);
    if (n > INT32_MAX) return 0;
    return writeAt(text, length_, static_cast<int32_t>(n));
}

int UlvString::appendN(const char* text, int32_t count) {
    return writeAt(text, length_, count);
}

int UlvString::appendString(const UlvString& other) {
    return writeAt(other.buffer_ ? other.buffer_ : "", length_, other.length_);
}

void UlvString::detachBuffer(char** out) {
    if (out) *out = buffer_;
    else qvFree(buffer_);
    buffer_ = nullptr;
    length_ = 0;
    capacity_ = 0;
}

CharacterPredicate::CharacterPredicate(const char* chars, uint8_t value) {
    table_ = static_cast<uint8_t*>(qvMalloc(256));
    fill(value != 1 ? 1 : 0);
    if (chars) setChars(chars, value);
}

CharacterPredicate::~CharacterPredicate() {
    qvFree(table_);
}

// Without a table every character is of class 0: nothing is stored, and a search runs to the end.
void CharacterPredicate::set(char ch, uint8_t value) {
    if (table_) table_[static_cast<unsigned char>(ch)] = value;
}

uint8_t CharacterPredicate::test(char ch) const {
    return table_ ? table_[static_cast<unsigned char>(ch)] : 0;
}

void CharacterPredicate::fill(uint8_t value) {
    if (table_) std::memset(table_, value, 256);
}

void CharacterPredicate::setChars(const char* text, uint8_t value) {
    if (!text) return;
    for (; *text; ++text) set(*text, value);
}

int32_t CharacterPredicate::find(uint8_t value, const char* text, int32_t limit) const {
    if (!text) return -1;
    int32_t i = 0;
    for (;; ++i) {
        if (test(text[i]) == value || text[i] == 0 || i == limit) return i;
    }
}

void* allocateZeroed(size_t count, size_t size) {
    return qvCalloc(count, size);
}

void* reallocateZeroed(void* block, size_t oldSize, size_t newSize) {
    void* fresh = allocateZeroed(newSize, 1);
    if (fresh && block) std::memcpy(fresh, block, oldSize < newSize ? oldSize : newSize);
    qvFree(block);
    return fresh;
}

bool isEngineSpace(char ch) {
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r';
}

int hexDigitValue(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    return -1;
}

void convertCase(char* text, char mode) {
    if (!text || (mode != 'L' && mode != 'U')) return;
    for (; *text; ++text) {
        if (mode == 'L' && *text >= 'A' && *text <= 'Z') *text = static_cast<char>(*text + ('a' - 'A'));
        if (mode == 'U' && *text >= 'a' && *text <= 'z') *text = static_cast<char>(*text - ('a' - 'A'));
    }
}

void normaliseSpaces(const char* source, char* destination, char mode) {
    if (!source || !destination) return;
    while (isEngineSpace(*source)) ++source;
    char* out = destination;
    while (*source) {
        if (isEngineSpace(*source)) {
            const char* run = source;
            while (isEngineSpace(*source)) ++source;
            if (!*source) break;  // trailing whitespace
            *out++ = *run;
        } else {
            *out++ = *source++;
        }
    }
    *out = 0;
    convertCase(destination, mode);
}

const char* nextWord(const char* source, char* word, int size) {
    if (!source || !word || size <= 0) return source;
    while (isEngineSpace(*source)) ++source;
    int i = 0;
    for (;;) {
        char c = *source;
        if (c != 0 && isEngineSpace(c)) {
            word[i] = 0;
            return source;
        }
        word[i++] = c;
        if (c == 0) return source;
        if (i == size) {
            // The character that did not fit is given back: the next call resumes with it.
            word[i - 1] = 0;
            return source;
        }
        ++source;
    }
}

char* nthWord(const char* text, int n, char* word, int size) {
    if (!word || size <= 0) return word;
    word[0] = 0;
    if (!text || n < 1) return word;
    int starts = 0;
    const char* p = text;
    for (; *p; ++p) {
        bool start = !isEngineSpace(*p) && (p == text || isEngineSpace(p[-1]));
        if (start && ++starts == n) break;
    }
    for (int i = 0;; ++i) {
        char c = p[i];
        word[i] = c;
        if (c == 0 || isEngineSpace(c) || i + 1 >= size) {
            word[i] = 0;
            return word;
        }
    }
}

int countWords(const char* text) {
    if (!text) return 0;
    int words = 0;
    bool inWord = false;
    for (; *text; ++text) {
        if (isEngineSpace(*text)) {
            if (inWord) ++words;
            inWord = false;
        } else {
            inWord = true;
        }
    }
    return inWord ? words + 1 : words;
}
