#include "composer/ObRuntimeHelpers.h"

#include <cmath>
#include <cstdlib>

#include "base/QvElementList.h"
#include "base/QvRandom.h"
#include "base/QvString.h"
#include "dsp/FixedMath.h"
#include "piece/OmbrileFile.h"
#include "piece/PieceParameterTable.h"

namespace {

// atol as the C library reads it, saturated at the 32-bit range instead of overflowing.
int64_t readLong(const char* p) {
    if (!p) return 0;
    while (qvIsSpace(*p)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    int64_t n = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        if (n < 10000000000LL) n = n * 10 + (*p - '0');
    }
    return negative ? -n : n;
}

}  // namespace

ObMetre parseMetre(const char* text) {
    ObMetre m;
    if (!text) text = "";
    int64_t beats = readLong(text);
    int64_t unit = 8;
    for (const char* p = text; *p; ++p) {
        if (*p == ':') {
            unit = readLong(p + 1);
            break;
        }
    }
    if (beats < 1) beats = 4;
    if (beats > 100) beats = 100;
    if (unit != 4 && unit != 8) unit = 4;
    m.beats = static_cast<int32_t>(beats);
    m.unit = static_cast<int32_t>(unit);
    if (unit == 4) {
        m.barTicks = m.beats * 60;
        m.subdivision = 15;
    } else {
        m.barTicks = m.beats * 20;
        m.subdivision = 20;
    }
    return m;
}

int wordOffset(const char* text, int n) {
    if (!text || !*text) return 0;
    int words = 0;
    const char* p = text;
    while (*p) {
        while (*p && qvIsSpace(*p)) ++p;
        if (!*p) break;
        if (n >= 0 && words == n) return static_cast<int>(p - text);
        ++words;
        while (*p && !qvIsSpace(*p)) ++p;
    }
    return n < 0 ? words : -1;
}

const char* pickRandomWord(const char* text) {
    int words = wordOffset(text, -1);
    if (words <= 0) return "C";
    int offset = wordOffset(text, qvEngineRandom().nextBelow(words));
    return offset < 0 ? "C" : text + offset;
}

int noteNumberOfName(const char* text) {
    if (!text || !*text) return 67;
    int n;
    switch (*text | 0x20) {
        case 'a':
            n = 57;
            break;
        case 'b':
            n = 59;
            break;
        case 'c':
            n = 60;
            break;
        case 'd':
            n = 62;
            break;
        case 'e':
            n = 64;
            break;
        case 'f':
            n = 65;
            break;
        default:
            n = 67;
            break;
    }
    if (text[1] == '#')
        ++n;
    else if (text[1] == 'b')
        --n;
    return n;
}

int32_t interpolateEnvelope(const int32_t* points, int32_t p, bool exact) {
    if (!points) return 0;
    if (p <= 0) return points[0] >> 16;
    const int32_t i = p >> 24;
    if (i >= 100) return points[100] >> 16;
    int64_t v = points[i];
    if (!exact) {
        const int64_t fraction = static_cast<int64_t>(p >> 8) - (static_cast<int64_t>(i) << 16);
        v += ((static_cast<int64_t>(points[i + 1]) - points[i]) * fraction) >> 16;
    }
    return static_cast<int32_t>(v >> 16);
}

void setEnvelopePoint(int32_t* points, int index, double x) {
    if (!points || index < 0 || index >= kObEnvelopePoints) return;
    points[index] = truncateToInt32(x * 65536.0);
}

int32_t floatToFixed824(float x) {
    return truncateToInt32(x * 16777216.0f);
}

int32_t floatToFixed1616(float x) {
    return truncateToInt32(x * 65536.0f);
}

int32_t doubleToFixed824(double x) {
    return truncateToInt32(x * 16777216.0);
}

const PieceParameterDefinition* obParameterDefinition(int parameterId) {
    return lookupParameterDefinition(parameterId);
}

const char* obObjectTypeName(int typeId) {
    return objectTypeName(typeId);
}

const char* obValueText(int valueId) {
    const char* t = lookupOptionText(valueId);
    return t ? t : "";
}

const PieceObjectTypeRow* obObjectTypeTable() {
    return pieceObjectTypeTable;
}

bool obHasInstances(const Ombrile_File* document, int typeId) {
    if (!document) return false;
    Ombrile_File_Object* object = document->objectByType(typeId);
    return object && object->instanceCount() > 0;
}

TQvElementList<Ombrile_File_ObjectInstance>* obInstancesOfType(const Ombrile_File* document, int typeId) {
    if (!document) return nullptr;
    Ombrile_File_Object* object = document->objectByType(typeId);
    return object ? &object->getInstances() : nullptr;
}
