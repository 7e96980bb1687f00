#include "synth/ModelText.h"

#include <cstddef>
#include <cstring>

#include "base/QvString.h"

namespace modeltext {

namespace {

char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

const char* find(const char* begin, const char* end, const char* needle) {
    if (!begin || !end || !needle) return nullptr;
    const size_t n = std::strlen(needle);
    if (n == 0 || end - begin < static_cast<ptrdiff_t>(n)) return nullptr;
    for (const char* p = begin; p + n <= end; ++p) {
        if (*p == *needle && std::memcmp(p, needle, n) == 0) return p;
    }
    return nullptr;
}

bool startsWithNoCase(const char* p, const char* end, const char* prefix) {
    if (!p || !end || !prefix) return false;
    for (; *prefix; ++prefix, ++p) {
        if (p >= end || lower(*p) != lower(*prefix)) return false;
    }
    return true;
}

const char* findNoCase(const char* begin, const char* end, const char* needle) {
    if (!begin || !end || !needle || !*needle) return nullptr;
    const size_t n = std::strlen(needle);
    for (const char* p = begin; p + n <= end; ++p) {
        if (startsWithNoCase(p, end, needle)) return p;
    }
    return nullptr;
}

const char* findAttribute(const char* begin, const char* end, const char* name) {
    if (!begin || !end || !name) return nullptr;
    const size_t n = std::strlen(name);
    for (const char* p = begin; p + n + 2 <= end; ++p) {
        if (std::memcmp(p, name, n) != 0 || p[n] != '=' || p[n + 1] != '"') continue;
        if (p != begin) {
            const char before = p[-1];
            if (!isBlank(before) && before != '<' && before != '{' && before != ';' && before != '"') continue;
        }
        return p + n + 2;
    }
    return nullptr;
}

int attributeLength(const char* value, const char* end) {
    for (const char* p = value; p && p < end; ++p) {
        if (*p == '"') return static_cast<int>(p - value);
    }
    return -1;
}

int32_t parseDecimal(const char* p, const char* end) {
    if (!p) return 0;
    bool negative = false;
    if (p < end && (*p == '-' || *p == '+')) {
        negative = *p == '-';
        ++p;
    }
    int64_t v = 0;
    for (; p < end && *p >= '0' && *p <= '9'; ++p) {
        if (v < 0x80000000LL) v = v * 10 + (*p - '0');
    }
    if (negative) v = -v;
    if (v > 0x7FFFFFFFLL) v = 0x7FFFFFFFLL;
    if (v < -0x80000000LL) v = -0x80000000LL;
    return static_cast<int32_t>(v);
}

int32_t attributeInt(const char* begin, const char* end, const char* name, int32_t def) {
    const char* v = findAttribute(begin, end, name);
    return v ? parseDecimal(v, end) : def;
}

void appendNetworkSetBlock(QvString& out, int line, int polyphony, const char* network) {
    out.appendFormat("<fxms l=\"%d\" p=\"%d\">%s</fxms>", line, polyphony, network ? network : "");
}

void appendEffectsLine(QvString& out, int line, const char* network) {
    out.appendFormat("<fxline line=\"%d\">%s</fxline>", line, network ? network : "");
}

}  // namespace modeltext
