#include "dsp/FixedFormat.h"

#include <locale.h>

#include <cstdio>
#include <cstring>

namespace {

// The texts go into documents and network files that are read back with '.' as the decimal point, so they are
// printed in the C locale whatever locale the process (or a plug-in's host) has set.
locale_t cLocale() {
    static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

}  // namespace

int formatTrimmedDecimal(char* buffer, size_t size, double value, int precision, bool keepPoint) {
    if (!buffer || size == 0) return -1;
    if (precision < 0) precision = 0;
    locale_t c = cLocale();
    locale_t previous = c ? uselocale(c) : static_cast<locale_t>(nullptr);
    int written = std::snprintf(buffer, size, "%0.*f", precision, value);
    if (previous) uselocale(previous);
    if (written < 0) {
        buffer[0] = '\0';
        return -1;
    }
    const bool cut = static_cast<size_t>(written) >= size;
    char* point = std::strchr(buffer, '.');
    if (point) {
        size_t len = std::strlen(buffer);
        while (len > static_cast<size_t>(point - buffer) + 1 && buffer[len - 1] == '0') buffer[--len] = '\0';
        if (buffer + len - 1 == point && !keepPoint) buffer[--len] = '\0';
        if (len > 2 && buffer[0] == '0' && buffer[1] == '.') std::memmove(buffer, buffer + 1, len);
    }
    return cut ? -1 : 0;
}
