#include "base/QvParamString.h"

#include <climits>
#include <cstdint>
#include <string>

#include "base/QvString.h"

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
