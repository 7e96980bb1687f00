#include "base/QvParamString.h"

#include <climits>
#include <cstdint>
#include <string>

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// atoi over [p, end): blanks, an optional sign, then digits; saturates instead of overflowing.
int readId(const char* p, const char* end) {
    while (p < end && isBlank(*p)) ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    int64_t v = 0;
    for (; p < end && *p >= '0' && *p <= '9'; ++p) {
        v = v * 10 + (*p - '0');
        if (v > static_cast<int64_t>(INT_MAX) + 1) v = static_cast<int64_t>(INT_MAX) + 1;
    }
    if (negative) v = -v;
    if (v > INT_MAX) v = INT_MAX;
    if (v < INT_MIN) v = INT_MIN;
    return static_cast<int>(v);
}

}  // namespace

int parseParamString(void* target, const char* text, QvParamStringFn callback) {
    if (!text || !callback) return 0;
    const char* p = text;
    while (isBlank(*p)) ++p;
    if ((p[0] == 'p' || p[0] == 'P') && p[1] == '=') p += 2;

    int delivered = 0;
    std::string value;
    while (*p) {
        const char* end = p;
        const char* eq = nullptr;
        while (*end && *end != ';') {
            if (!eq && *end == '=') eq = end;
            ++end;
        }
        if (!eq) break;
        value.assign(eq + 1, end);
        callback(target, readId(p, eq), value.c_str());
        ++delivered;
        if (!*end) break;
        p = end + 1;
        while (isBlank(*p)) ++p;
    }
    return delivered;
}
