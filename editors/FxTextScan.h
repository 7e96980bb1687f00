#pragma once
// The search the network sets and effect lines readers share: case-insensitive, stepping by code points,
// bounded by the end of the text.

#include <cstring>

#include "base/QvString.h"

namespace fxtext {

// The first occurrence of pattern in [from, end), ignoring ASCII case, or null.
inline const char* find(const char* from, const char* end, const char* pattern) {
    if (!from || from >= end) return nullptr;
    return utf8FindBounded(from, static_cast<int>(end - from), pattern, static_cast<int>(std::strlen(pattern)));
}

}  // namespace fxtext
