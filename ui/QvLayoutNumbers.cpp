#include "ui/QvLayoutNumbers.h"

#include <algorithm>
#include <cctype>
#include <cmath>

int qvLayoutNumber(const char* text, int fallback, int lo, int hi) {
    if (!text) return fallback;
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
    bool negative = false;
    if (*p == '-' || *p == '+') negative = *p++ == '-';
    if (!isdigit(static_cast<unsigned char>(*p))) return fallback;
    // Digits past the range only keep the value at its bound: the sum stops growing there.
    const long long bound = std::max(std::llabs(static_cast<long long>(lo)), std::llabs(static_cast<long long>(hi)));
    long long v = 0;
    for (; isdigit(static_cast<unsigned char>(*p)); ++p) v = std::min(bound + 1, v * 10 + (*p - '0'));
    return static_cast<int>(std::clamp(negative ? -v : v, static_cast<long long>(lo), static_cast<long long>(hi)));
}

float qvLayoutScale(int surfaceLength, int designLength) {
    if (designLength < 1 || surfaceLength <= 0) return 0.0f;
    return std::min(kQvLayoutMaxScale, static_cast<float>(surfaceLength) / static_cast<float>(designLength));
}

namespace {
int scaledWithin(int v, float factor, int lo, int hi) {
    const double r = std::trunc(static_cast<double>(v) * static_cast<double>(factor));
    if (!(r == r)) return 0;  // NaN
    return static_cast<int>(std::clamp(r, static_cast<double>(lo), static_cast<double>(hi)));
}
}  // namespace

int qvLayoutScaled(int v, float factor) {
    return scaledWithin(v, factor, -kQvLayoutMaxLength, kQvLayoutMaxLength);
}

int qvLayoutScaledFont(int size, float factor) {
    return scaledWithin(size, factor, 0, kQvLayoutMaxFontSize);
}
