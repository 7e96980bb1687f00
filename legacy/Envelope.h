#pragma once
// A level for every percent of a span (0 to 100), held in a range and optionally quantised, with the
// three text forms that envelope parameters are stored in: "E" and two hex digits per level, a
// breakpoint list "< x level ... >" and a plain number.

#include <cstdint>

#include "legacy/ZBase.h"

class Envelope : public ZBaseObject {
public:
    static constexpr int kLevels = 101;
    static constexpr int kMaxPoints = 10;
    // "E", two digits per level and the terminator.
    static constexpr int kTextSize = 1 + 2 * kLevels + 1;

    Envelope(const char* text, int32_t maximum, int32_t minimum, int32_t quantum);
    // The levels, range and reading state of another envelope.
    Envelope(const Envelope& other);
    Envelope& operator=(const Envelope&) = delete;

    void readText(const char* text);
    int setLevel(int index, int32_t level);
    int32_t envelopeValueAt(int index) const;
    // Mode 1 writes a single number when all levels are equal; nothing is written below kTextSize bytes.
    void writeText(char* out, int size, int mode) const;
    int32_t breakpointLevel(float x);

    int32_t levels[kLevels];
    int32_t maximum;
    int32_t minimum;
    int32_t quantum;
    uint32_t segment = 0;
    float lastX = -1.0f;
    int32_t lastLevel = 0;
    uint32_t pointCount = 0;
    float pointX[kMaxPoints] = {};
    int32_t pointLevel[kMaxPoints] = {};

private:
    void readHexTable(const char* digits);
    void readBreakpoints(const char* text);
};
