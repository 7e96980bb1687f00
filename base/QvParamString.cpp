#include "base/QvParamString.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <cstdint>
#include <string>

#include "base/QvString.h"
#include "dsp/FixedFormat.h"

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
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
        callback(target, qvAtolRange(p, eq), value.c_str());
        ++delivered;
        if (!*end) break;
        p = end + 1;
        while (isBlank(*p)) ++p;
    }
    return delivered;
}

namespace {

void appendPair(QvString* text, int id, const char* value) {
    if (!text) return;
    text->appendInt(id);
    text->appendByte('=');
    text->append(value);
    text->appendByte(';');
}

}  // namespace

void appendParamInt(QvString* nonDefault, QvString* full, int id, int value, int defaultValue) {
    char printed[16];
    snprintf(printed, sizeof printed, "%d", value);
    appendPair(full, id, printed);
    if (value != defaultValue) appendPair(nonDefault, id, printed);
}

void appendParamFixed(QvString* nonDefault, QvString* full, int id, double value, int precision,
                      double defaultValue) {
    // Wide enough for any double at a precision the callers use; a longer text is cut, never overrun.
    char printed[352], printedDefault[352];
    if (precision < 0) precision = 0;
    if (precision > 20) precision = 20;
    formatTrimmedDecimal(printed, sizeof printed, value, precision, true);
    formatTrimmedDecimal(printedDefault, sizeof printedDefault, defaultValue, precision, true);
    appendPair(full, id, printed);
    if (strcmp(printed, printedDefault) != 0) appendPair(nonDefault, id, printed);
}
