#include "editors/UnitEditorText.h"

#include <cstdarg>

#include "base/QvAttributes.h"

void appendFixed24Pair(QvString* nonDefault, QvString* full, int id, int32_t value, int precision,
                       int32_t defaultValue) {
    char number[48];
    formatFixed24(number, value, precision);
    QvString pair;
    pair.format("%d=%s;", id, number);
    if (full) full->append(pair.c_str());
    if (nonDefault && value != defaultValue) nonDefault->append(pair.c_str());
}

QvString printedLabel(const char* format, ...) {
    QvString s;
    va_list args;
    va_start(args, format);
    s.vformat(format, args);
    va_end(args);
    return s;
}
