#include "legacy/EngineNumber.h"

#include <cmath>
#include <cstdlib>

namespace {

// Truncates toward zero; out-of-range values saturate instead of being undefined.
int32_t toInt32(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool endsSearch(char c) {
    return c == '\0' || c == ';' || c == '\t' || c == '\n' || c == '\v' || c == '\r' || c == ' ';
}

bool hasDecimalPoint(const char* text) {
    const char* p = text;
    if (*p == '+' || *p == '-') ++p;
    for (; !endsSearch(*p); ++p)
        if (*p == '.') return true;
    return false;
}

}  // namespace

int32_t parseEngineNumber(const char* text, int mode) {
    if (!text) return 0;
    if (mode != 1 && !hasDecimalPoint(text)) return toInt32(std::atof(text));
    // "1." and "0." before a non-digit are taken as exactly one and zero.
    if (text[0] == '1' && text[1] == '.' && !isDigit(text[2])) return 0x1000000;
    if (text[0] == '0' && text[1] == '.' && !isDigit(text[2])) return 0;
    return toInt32(std::atof(text) * 16777216.0);
}
