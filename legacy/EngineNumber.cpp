#include "legacy/EngineNumber.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dsp/FixedMath.h"
#include "legacy/UlvString.h"

namespace {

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
    if (mode != 1 && !hasDecimalPoint(text)) return truncateToInt32(std::atof(text));
    // "1." and "0." before a non-digit are taken as exactly one and zero.
    if (text[0] == '1' && text[1] == '.' && !isDigit(text[2])) return 0x1000000;
    if (text[0] == '0' && text[1] == '.' && !isDigit(text[2])) return 0;
    return truncateToInt32(std::atof(text) * 16777216.0);
}

void formatDecimal(char* out, double value, int decimals) {
    if (!out) return;
    int n = decimals > 3 ? 4 : (decimals < 1 ? 1 : decimals);
    static const int64_t kScale[5] = {1, 10, 100, 1000, 10000};
    if (std::isnan(value)) {
        std::strcpy(out, "0");
        return;
    }
    bool negative = value < 0;
    int64_t whole;
    int64_t digits;
    if (std::fabs(value) >= 2147483648.0) {
        whole = INT32_MAX;
        digits = 0;
    } else {
        whole = static_cast<int64_t>(std::floor(std::fabs(value)));
        double scaled = std::fmod(value, 1.0) * static_cast<double>(kScale[n]);
        digits = static_cast<int64_t>(scaled);
        if (std::fmod(scaled, 1.0) >= 0.5) ++digits;
        if (digits >= kScale[n]) {
            digits = 0;
            ++whole;
        }
        if (whole > INT32_MAX) whole = INT32_MAX;
    }
    int64_t magnitude = digits < 0 ? -digits : digits;
    char text[32];
    if (whole != 0)
        std::snprintf(text, sizeof text, "%s%lld.%0*lld", negative ? "-" : "", static_cast<long long>(whole), n,
                      static_cast<long long>(magnitude));
    else
        std::snprintf(text, sizeof text, "%s.%0*lld", negative ? "-" : "", n, static_cast<long long>(magnitude));
    if (std::strchr(text, '.')) {
        size_t len = std::strlen(text);
        while (len > 0 && text[len - 1] == '0') text[--len] = 0;
        if (len > 0 && text[len - 1] == '.') text[--len] = 0;
        if (text[0] == '0' && text[1] == '.') std::memmove(text, text + 1, len);
    }
    if (text[0] == 0 || std::strcmp(text, ".") == 0 || std::strcmp(text, "-") == 0) std::strcpy(text, "0");
    std::strcpy(out, text);
}

void parseFloatList(float* values, int count, const char* text) {
    if (!values || !text || count <= 0) return;
    // The normalised copy is as long as the text needs, so long lists are read whole.
    std::vector<char> normalised(std::strlen(text) + 1);
    normaliseSpaces(text, normalised.data(), ' ');
    const char* p = normalised.data();
    char word[20];
    for (int i = 0; i < count; ++i) {
        p = nextWord(p, word, sizeof word);
        values[i] = static_cast<float>(std::atof(word));
    }
}

void formatFloatList(const float* values, int count, char* out, int size) {
    if (!values || !out || count <= 0 || size <= 0) return;
    out[0] = 0;
    int length = 0;
    for (int i = 0; i < count; ++i) {
        char number[kDecimalTextSize];
        formatDecimal(number, values[i], 4);
        int needed = static_cast<int>(std::strlen(number)) + (i > 0 ? 1 : 0);
        if (length + needed >= size) break;
        if (i > 0) out[length++] = ' ';
        std::strcpy(out + length, number);
        length += static_cast<int>(std::strlen(number));
    }
}

void scaleBlockFixed24(int32_t* samples, int frames, int32_t gain, int channels) {
    if (!samples || frames <= 0) return;
    int64_t n = channels == 2 ? 2 * static_cast<int64_t>(frames) : frames;
    for (int64_t i = 0; i < n; ++i) samples[i] = mulFixed24(samples[i], gain);
}
