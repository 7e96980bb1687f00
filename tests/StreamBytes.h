#pragma once
// What a memory stream holds, as a string of bytes; the stream stays open.

#include <string>

#include "base/QvStream.h"

inline std::string streamBytes(QvStream_ReadWrite_Memory* stream) {
    int size = 0;
    unsigned char* bytes = stream->contents(&size);
    std::string out(reinterpret_cast<char*>(bytes), static_cast<size_t>(size));
    qvFree(bytes);
    return out;
}
