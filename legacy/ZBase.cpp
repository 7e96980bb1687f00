#include "legacy/ZBase.h"

#include <sys/stat.h>

#include <cmath>
#include <string>

#include "base/QvPlatform.h"
#include "dsp/FixedMath.h"

int32_t ZFixed::setFloat(float x) {
    double scaled = static_cast<double>(x) * 16777216.0;
    value = truncateToInt32(scaled);
    return value;
}

int32_t ZFixed::setFloatChecked(float x) {
    return setFloat(x);
}

float ZFixed::toFloat() const {
    return static_cast<float>(value) * (1.0f / 16777216.0f);
}

int32_t fileSizeOf(const char* path) {
    if (!path || !*path) return 0;
    std::string native = qvNativeDiskPath(path);
    struct stat st;
    if (::stat(native.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    if (st.st_size < 0 || st.st_size > INT32_MAX) return 0;
    return static_cast<int32_t>(st.st_size);
}
