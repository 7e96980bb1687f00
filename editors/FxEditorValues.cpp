#include "editors/FxEditorValues.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <limits>

#include "base/QvAttributes.h"
#include "base/QvParamString.h"
#include "legacy/EngineNumber.h"

namespace fxvalues {

int clampedInt(double v) {
    if (!(v == v)) return 0;
    if (v >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (v <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

int32_t levelFromPosition(int p, int steps) {
    return steps > 0 ? static_cast<int32_t>(static_cast<int64_t>(p) * kUnity / steps) : 0;
}

int levelPosition(int64_t v, int steps) {
    return static_cast<int>(v * steps / kUnity);
}

QvString intText(int v, const char* suffix) {
    QvString s;
    s.format("%d%s", v, suffix ? suffix : "");
    return s;
}

QvString unitText(int32_t v, const char* format) {
    QvString s;
    s.format(format, static_cast<double>(v) / kUnity);
    return s;
}

void appendFixedPair(QvString* nonDefault, QvString* full, int id, int32_t v, int32_t defaultValue) {
    const QvString printed = formatFixed24(v, 3);
    for (QvString* text : {full, v != defaultValue ? nonDefault : nullptr}) {
        if (!text) continue;
        text->appendFormat("%d=%s;", id, printed.c_str());
    }
}

void appendPrintedPair(QvString* nonDefault, QvString* full, int id, int32_t v, int32_t defaultValue) {
    appendParamFixed(nonDefault, full, id, static_cast<double>(v) / kUnity, 3,
                     static_cast<double>(defaultValue) / kUnity);
}

void endNonDefault(QvString* nonDefault) {
    if (nonDefault && nonDefault->endsWithChar(';')) nonDefault->removeLastChar();
}

namespace {
struct Reader {
    void* model;
    void (*apply)(void*, int, int32_t);
};
}  // namespace

void readParamText(const char* text, void* model, void (*apply)(void*, int, int32_t)) {
    Reader reader{model, apply};
    parseParamString(&reader, text, [](void* r, int id, const char* value) {
        auto* self = static_cast<Reader*>(r);
        self->apply(self->model, id, parseEngineNumber(value, 0));
        return 0;
    });
}

}  // namespace fxvalues

const char* const BpmSyncList::kRowTexts[kRows] = {
    "00-Default",  "01-BPM",      "02-BPM x 2",  "04-BPM / 2",   "14-BPM x 3",  "06-BPM / 3",
    "03-BPM x 4",  "05-BPM / 4",  "15-BPM x 5",  "07-BPM / 5",   "17-BPM x 7",  "08-BPM / 7",
    "18-BPM x 8",  "09-BPM / 8",  "19-BPM x 9",  "10-BPM / 9",   "20-BPM x 11", "11-BPM / 11",
    "21-BPM x 16", "12-BPM / 16", "22-BPM x 32", "13-BPM / 32",
};

int BpmSyncList::rowOfCode(int code) {
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "%02d-", code);
    for (int row = 0; row < kRows; ++row)
        if (strncasecmp(kRowTexts[row], prefix, 3) == 0) return row;
    return -1;
}

int BpmSyncList::codeOfRow(const char* rowText) {
    return rowText ? qvAtol(rowText) : 0;
}

const char* BpmSyncList::shownText(void*, const char* rowText) {
    if (!rowText) return "";
    return std::strlen(rowText) > 3 ? rowText + 3 : "";
}
