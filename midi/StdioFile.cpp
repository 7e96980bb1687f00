#include "midi/StdioFile.h"

#include <sys/stat.h>

#include <cstring>

#include "base/QvByteOrder.h"
#include "base/QvFileReads.h"

StdioFile::~StdioFile() {
    close();
}

int StdioFile::open(const char* p, int32_t f) {
    if (!p) return 0;
    close();
    path = p;
    flags = f;
    const char* mode;
    if (f & kWrite)
        mode = (f & kAppend) ? "ab" : "wb";
    else if (f & kRead)
        mode = "rb";
    else if (f & kReadWrite)
        mode = "r+b";
    else
        return 0;
    handle = std::fopen(path.c_str(), mode);
    return handle ? 1 : 0;
}

namespace {
// size * count bytes, or 0 when the product does not fit.
size_t byteCount(size_t size, size_t count) {
    if (size != 0 && count > SIZE_MAX / size) return 0;
    return size * count;
}
}  // namespace

size_t StdioFile::read(void* buffer, size_t size, size_t count) {
    const size_t n = byteCount(size, count);
    if (!handle || !buffer || n == 0) return 0;
    return qvFileRead(buffer, n, handle);
}

size_t StdioFile::write(const void* buffer, size_t size, size_t count) {
    const size_t n = byteCount(size, count);
    if (!handle || !buffer || n == 0) return 0;
    return std::fwrite(buffer, 1, n, handle);
}

int StdioFile::writeByte(int value) {
    if (!handle) return 0;
    const unsigned char b = static_cast<unsigned char>(value);
    return static_cast<int>(std::fwrite(&b, 1, 1, handle));
}

size_t StdioFile::writeString(const char* text) {
    if (!text) return 0;
    return write(text, 1, std::strlen(text));
}

int StdioFile::seekFromStart(int64_t offset) {
    if (!handle) return -1;
    return fseeko(handle, static_cast<off_t>(offset), SEEK_SET);
}

int StdioFile::seekFromEnd(int64_t offset) {
    if (!handle) return -1;
    return fseeko(handle, static_cast<off_t>(offset), SEEK_END);
}

int StdioFile::flush() {
    if (handle) std::fflush(handle);
    return 1;
}

int64_t StdioFile::fileSize() const {
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return 0;
    return static_cast<int64_t>(st.st_size);
}

void StdioFile::close() {
    if (handle) std::fclose(handle);
    handle = nullptr;
}

void deleteStdioFile(StdioFile* file, int flags) {
    if (!file) return;
    if (flags & 1)
        delete file;
    else
        file->close();
}

uint32_t getU32(const uint8_t* b, int asStored) {
    return asStored == 1 ? readLittleEndian32(b) : readBigEndian32(b);
}

uint16_t getU16(const uint8_t* b, int asStored) {
    return asStored == 1 ? readLittleEndian16(b) : readBigEndian16(b);
}

void swapBytes32(uint32_t& v) {
    v = (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

void swapBytes16(uint16_t& v) {
    v = static_cast<uint16_t>((v >> 8) | (v << 8));
}
