// Readers of the value texts files hold: decimals, rule weights and envelopes. Declared with the document model.
#include <locale.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/QvString.h"
#include "dsp/FixedMath.h"
#include "piece/OmbrileFile.h"

// They are kept apart from the model itself because they read outside input: the fuzz build traces the
// comparisons here, and leaves them out of the model's file (see CMakeLists.txt).

namespace {

locale_t cLocale() {
    static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

}  // namespace

double pieceParseDecimal(const char* text, const char** end) {
    if (!text) {
        if (end) *end = text;
        return 0.0;
    }
    char* stop = nullptr;
    locale_t loc = cLocale();
    double v = loc ? strtod_l(text, &stop, loc) : std::strtod(text, &stop);
    if (end) *end = stop ? stop : text;
    if (!std::isfinite(v)) return v != v ? 0.0 : v;
    return v;
}

void parseRuleValues(const char* text, int32_t* values, int count) {
    if (!values || count <= 0) return;
    for (int i = 0; i < count; ++i) values[i] = 0;
    const char* p = text ? text : "";
    int n = 0;
    while (n < count) {
        while (*p && qvIsSpace(*p)) ++p;
        if (!*p) break;
        const char* end = p;
        double x = pieceParseDecimal(p, &end);
        if (end == p) {
            // Not a number: skip the word so that the rest still reads.
            while (*p && !qvIsSpace(*p)) ++p;
            values[n++] = 0;
            continue;
        }
        p = end;
        int32_t v = truncateToInt32(x * 16777216.0);
        values[n++] = v < 0 ? 0 : v;
    }
    int32_t m = 0;
    for (int i = 0; i < count; ++i) m = values[i] > m ? values[i] : m;
    if (m > 0x1000000 || (m >= 2113929 && m <= 2147483)) {
        for (int i = 0; i < count; ++i) {
            values[i] = static_cast<int32_t>((static_cast<int64_t>(values[i]) << 24) / m);
        }
    }
}

void parsePieceEnvelope(const char* source, int32_t* envelope) {
    for (int i = 0; i < kPieceEnvelopePoints; ++i) envelope[i] = 0;
    const char* p = source;
    while (*p) {
        while (*p && qvIsSpace(*p)) ++p;
        if (!*p) break;
        char* after = nullptr;
        long start = std::strtol(p, &after, 10);
        const char* equals = std::strchr(after, '=');
        if (!equals) break;
        long end = start;
        const char* minus = static_cast<const char*>(std::memchr(after, '-', static_cast<size_t>(equals - after)));
        if (minus) {
            end = std::strtol(minus + 1, nullptr, 10);
            if (end < start) end = start;
        }
        if (start > 100) break;
        // Indexes outside the 101 stored points are clipped rather than written past the array.
        if (start < 0) start = 0;
        if (end > 100) end = 100;
        double x = pieceParseDecimal(equals + 1, nullptr) * 65536.0;
        int32_t v = truncateToInt32(x);
        if (v < 0) v = 0;
        if (v > 127 * 65536) v = 127 * 65536;
        for (long i = start; i <= end; ++i) envelope[i] = v;
        if (end >= 100) break;
        p = equals + 1;
        while (*p && !qvIsSpace(*p)) ++p;
    }
}
