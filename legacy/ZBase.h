#pragma once
// Root of the older engine's classes, its 8.24 value type and a file-size probe.

#include <cstdint>

// Objects of the family are made with new and destroyed through this destructor; they carry no
// reference count.
class ZBaseObject {
public:
    ZBaseObject() = default;
    virtual ~ZBaseObject() = default;
    ZBaseObject(const ZBaseObject&) = delete;
    ZBaseObject& operator=(const ZBaseObject&) = delete;
};

// One 8.24 fixed-point value (1.0 is 2^24). Conversions truncate toward zero; values outside
// [-128, 128) stop at the ends of the 32-bit range.
struct ZFixed {
    int32_t value = 0;

    int32_t setFloat(float x);
    int32_t setFloatChecked(float x);
    float toFloat() const;
};

// Size in bytes of the file at the path (a path of the program's own form), or 0 when it cannot be
// examined; files beyond the 32-bit range read as 0 too, since nothing can hold them.
int32_t fileSizeOf(const char* path);
