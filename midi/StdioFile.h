#pragma once
// A buffered disk file with whole-byte reads and writes, and the byte-order readers of chunk headers.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

class StdioFile {
public:
    // Open flags; append only together with write. Read wins over read-and-write.
    enum : int32_t { kWrite = 1, kRead = 2, kReadWrite = 4, kAppend = 8 };

    StdioFile() = default;
    ~StdioFile();
    StdioFile(const StdioFile&) = delete;
    StdioFile& operator=(const StdioFile&) = delete;

    // 1 on success, 0 otherwise. 1: "wb" ("ab" with 8); 2: "rb"; 4: "r+b" (existing file, not truncated).
    int open(const char* path, int32_t flags);
    size_t read(void* buffer, size_t size, size_t count);
    size_t write(const void* buffer, size_t size, size_t count);
    int writeByte(int value);
    size_t writeString(const char* text);
    int seekFromStart(int64_t offset);
    int seekFromEnd(int64_t offset);
    int flush();
    // The size of the file named by the path, asked of the file system; 0 when it cannot be examined.
    int64_t fileSize() const;
    void close();

    const char* getPath() const { return path.c_str(); }
    int32_t getFlags() const { return flags; }
    FILE* getHandle() const { return handle; }

private:
    std::string path;
    int32_t flags = 0;
    FILE* handle = nullptr;
};

// Closes the file; with bit 0 of flags also deletes the record.
void deleteStdioFile(StdioFile* file, int flags);

// asStored 1: the bytes in the machine's (little-endian) order; 0: big-endian.
uint32_t getU32(const uint8_t* bytes, int asStored);
uint16_t getU16(const uint8_t* bytes, int asStored);
void swapBytes32(uint32_t& value);
void swapBytes16(uint16_t& value);
