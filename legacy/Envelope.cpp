#include "legacy/Envelope.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "legacy/UlvString.h"

Envelope::Envelope(const char* text, int32_t maximum, int32_t minimum, int32_t quantum)
    : maximum(maximum), minimum(minimum), quantum(quantum) {
    for (int32_t& level : levels) level = minimum;
    readText(text);
}

Envelope::Envelope(const Envelope& other)
    : ZBaseObject(),
      maximum(other.maximum),
      minimum(other.minimum),
      quantum(other.quantum),
      segment(other.segment),
      lastX(other.lastX),
      lastLevel(other.lastLevel),
      pointCount(other.pointCount) {
    std::memcpy(levels, other.levels, sizeof levels);
    std::memcpy(pointX, other.pointX, sizeof pointX);
    std::memcpy(pointLevel, other.pointLevel, sizeof pointLevel);
}

int Envelope::setLevel(int index, int32_t level) {
    if (index < 0 || index >= kLevels) return 0;
    if (level < minimum) level = minimum;
    else if (level > maximum) level = maximum;
    if (quantum != 0) level = (level / quantum) * quantum;
    levels[index] = level;
    return 1;
}

int32_t Envelope::envelopeValueAt(int index) const {
    if (index < 0) index = 0;
    if (index > kLevels - 1) index = kLevels - 1;
    return levels[index];
}

void Envelope::readText(const char* text) {
    if (!text) return;
    if (text[0] == 'E') readHexTable(text + 1);
    else if (text[0] == '<') readBreakpoints(text);
    else {
        int32_t level = static_cast<int32_t>(std::atol(text));
        for (int p = 0; p < kLevels; ++p) setLevel(p, level);
    }
}

void Envelope::readHexTable(const char* digits) {
    int index = 0;
    for (const char* c = digits; *c; ++c) {
        int value = hexDigitValue(*c);
        if (value < 0) value = 0;
        int i = index > kLevels - 1 ? kLevels - 1 : index;
        if ((c - digits) % 2 == 0) {
            setLevel(i, value * 16);
        } else {
            setLevel(i, levels[i] + value);
            ++index;
        }
    }
}

void Envelope::readBreakpoints(const char* text) {
    int words = countWords(text);
    if (words % 2 != 0 || words / 2 < 1 || words / 2 > kMaxPoints) return;
    char word[10];
    const char* p = nextWord(text, word, sizeof word);  // the opening word
    int remaining = words - 1;
    pointCount = 0;
    float previousX = -1.0f;
    // The last word closes the list; a point needs two words before it.
    while (remaining - 1 >= 2 && pointCount < kMaxPoints - 1) {
        p = nextWord(p, word, sizeof word);
        float x = static_cast<float>(std::atof(word));
        p = nextWord(p, word, sizeof word);
        int32_t level = static_cast<int32_t>(std::atol(word));
        remaining -= 2;
        if (!(x > previousX)) break;
        if (level > maximum) level = maximum;
        else if (level < minimum) level = minimum;
        pointX[pointCount] = x;
        pointLevel[pointCount] = level;
        ++pointCount;
        previousX = x;
    }
    segment = 0;
    lastX = -1.0f;
    lastLevel = 0;
    for (int pct = 0; pct < kLevels; ++pct) setLevel(pct, breakpointLevel(static_cast<float>(pct)));
}

int32_t Envelope::breakpointLevel(float x) {
    while (segment < pointCount) {
        if (x > pointX[segment]) {
            lastX = pointX[segment];
            lastLevel = pointLevel[segment];
            ++segment;
            continue;
        }
        float span = pointX[segment] - lastX;
        if (span < 0.05f) span = 0.05f;
        float rise = static_cast<float>(pointLevel[segment] - lastLevel) * (x - lastX) / span;
        return lastLevel + static_cast<int32_t>(rise);
    }
    return lastLevel;
}

void Envelope::writeText(char* out, int size, int mode) const {
    if (!out || size < kTextSize) return;
    if (mode == 1) {
        bool equal = true;
        for (int i = 1; i < kLevels && equal; ++i) equal = levels[i] == levels[0];
        if (equal) {
            std::snprintf(out, static_cast<size_t>(size), "%d", static_cast<int>(levels[0]));
            return;
        }
    }
    static const char kHex[] = "0123456789ABCDEF";
    char* o = out;
    *o++ = 'E';
    for (int32_t level : levels) {
        *o++ = kHex[(level >> 4) & 0xF];
        *o++ = kHex[level & 0xF];
    }
    *o = 0;
}
