#pragma once
// Byte streams: one interface over disk files, read-only memory images and
// growable memory buffers, so every reader and writer works on either.
//
// Positions, sizes and counts are signed 32-bit. A stream is created, opened
// (reference count 1) and ended with close(), which deletes it.

#include <cstdarg>
#include <cstdio>
#include <string>

#include "base/QvBase.h"
#include "base/QvElementList.h"

class QvFile;
class QvContext;
class QvString;

class QvStream {
public:
    virtual ~QvStream() = default;

    // Bytes read (0 at the end), -1 when the stream cannot read.
    virtual int read(void* buffer, int count) = 0;
    // Bytes written, -1 when the stream cannot write.
    virtual int write(const void* data, int count) = 0;
    // Current position, -1 when unknown.
    virtual int tell() = 0;
    // whence 0 from the start, 1 from the position, 2 from the end; 0 or -1.
    virtual int seek(int offset, int whence) = 0;
    // Releases the object (which deletes it); returns 0.
    virtual int close() = 0;
    // 0 when the last read, write or seek succeeded, else -1.
    virtual int lastError() = 0;
    virtual int size() = 0;
    virtual int isSeekable();
    virtual int flush() = 0;
    virtual int writeString(const char* text);
    virtual int writeString(const QvString& text);
    // Writes the low byte of the value.
    virtual int writeByte(int value);
    virtual int writeByte(unsigned int value);
    // Formats like C printf and writes the text without its NUL; the text's
    // length, or -1 when memory runs out or the stream refuses the write.
    virtual int printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    virtual bool ownsData();
    // Hands an owned memory block to the caller; null when there is none.
    virtual void* detachData(int* size);

    int vprintf(const char* format, va_list args);
    // Reads the source in 1024-byte blocks until a read gives less than one
    // byte; the bytes written, or -1 when a write failed or fell short.
    int copyFrom(QvStream* source);
    // Rewinds this stream and copies it to the target in blocks of blockSize:
    // 0 at the end, -999 when a read, write or the final flush failed, -998
    // when the block cannot be allocated.
    int copyTo(QvStream* target, int blockSize);
};

class QvStream_ReadOnly : public QvStream, public QvBase {
public:
    int write(const void* data, int count) override;
    int close() override;
    // Found by seeking to the end; the position is restored.
    int size() override;
    int flush() override;
    bool ownsData() override;
    void* detachData(int* size) override;
    virtual bool open();
};

class QvStream_WriteOnly : public QvStream, public QvBase {
public:
    int read(void* buffer, int count) override;
    int close() override;
    int flush() override;
    bool ownsData() override;
    void* detachData(int* size) override;
    virtual bool open();
};

// Reads a caller's block. An owning stream frees the block with qvFree.
class QvStream_ReadOnly_MemoryBlock : public QvStream_ReadOnly {
public:
    ~QvStream_ReadOnly_MemoryBlock() override;
    int read(void* buffer, int count) override;
    int tell() override;
    // whence 2 counts backwards from the end: seek(10, 2) is ten bytes before it.
    int seek(int offset, int whence) override;
    int lastError() override;
    bool ownsData() override;
    void* detachData(int* size) override;
    bool open() override;
    // With takeOwnership the block must come from the base allocator.
    virtual bool open(const void* data, int size, bool takeOwnership);

    const unsigned char* data() const { return data_; }

private:
    unsigned char* data_ = nullptr;
    int size_ = 0;
    int position_ = 0;
    bool owns_ = false;
    int lastError_ = -1;
};

class QvStream_ReadOnly_File : public QvStream_ReadOnly {
public:
    ~QvStream_ReadOnly_File() override;
    int read(void* buffer, int count) override;
    int tell() override;
    // Follows the C runtime: seek(-10, 2) is ten bytes before the end.
    int seek(int offset, int whence) override;
    int lastError() override;
    bool open() override;
    virtual bool open(const QvFile& path);

    const char* nativePath() const { return path_.c_str(); }

private:
    FILE* file_ = nullptr;
    std::string path_;
    int lastError_ = -1;
};

class QvStream_WriteOnly_File : public QvStream_WriteOnly {
public:
    ~QvStream_WriteOnly_File() override;
    int write(const void* data, int count) override;
    int tell() override;
    // Follows the C runtime, like the read file.
    int seek(int offset, int whence) override;
    int lastError() override;
    int size() override;
    int flush() override;
    bool open() override;
    // createFolders makes the parent folder and its missing ancestors first.
    virtual bool open(const QvFile& path, bool createFolders);

    const char* nativePath() const { return path_.c_str(); }

private:
    FILE* file_ = nullptr;
    std::string path_;
    int lastError_ = -1;
};

// One chunk of a growable memory stream.
class QvsMemoryChunk {
public:
    static constexpr int kSize = 1024;
    virtual ~QvsMemoryChunk() = default;
    unsigned char data[kSize];
};

// Growable memory in 1024-byte chunks that are never moved once written; byte
// n lies in chunk n / 1024 at offset n % 1024. A maximum size of 0 is unlimited.
class QvStream_ReadWrite_Memory : public QvStream_WriteOnly {
public:
    QvStream_ReadWrite_Memory();
    ~QvStream_ReadWrite_Memory() override;
    int read(void* buffer, int count) override;
    // With a maximum size the count is cut to what still fits.
    int write(const void* data, int count) override;
    int tell() override;
    // whence 2 counts backwards from the end; a seek never extends the stream.
    int seek(int offset, int whence) override;
    int lastError() override;
    int size() override;
    int flush() override;
    bool open() override;
    virtual bool open(int maximumSize);
    // The whole stream as a new NUL-terminated block from the base allocator
    // (the caller frees it with qvFree); the position is left at the end.
    virtual unsigned char* contents(int* size);

    int chunkCount() const { return chunkCount_; }
    int maximumSize() const { return maximumSize_; }

private:
    bool addChunk();

    TQvElementList<QvsMemoryChunk> chunks_;  // owns the chunks
    QvsMemoryChunk** table_ = nullptr;
    int tableCapacity_ = 0;
    int chunkCount_ = 0;
    int lastError_ = -1;
    int position_ = 0;
    int size_ = 0;
    int maximumSize_ = 0;
};

// Factories: each opens the new stream and deletes it when the open fails.
QvStream_ReadOnly_MemoryBlock* createMemoryBlockStream(const void* data, int size);
QvStream_ReadOnly_MemoryBlock* openMemoryBlockStream(const void* data, int size);
// Takes over a block from the base allocator, which the stream then frees; on
// a null result the block stays with the caller.
QvStream_ReadOnly_MemoryBlock* createOwningMemoryBlockStream(void* data, int size);
QvStream_ReadOnly_File* createFileReadStream(const QvFile& file);
QvStream_WriteOnly_File* createFileWriteStream(const QvFile& file, bool createFolders);
QvStream_WriteOnly_File* createFileWriteStreamNoFolders(const QvFile& file);
QvStream_ReadWrite_Memory* createMemoryStream(int maximumSize);
QvStream_ReadWrite_Memory* newMemoryStream(int maximumSize);
// Opens a path for reading the way QvFile::openRead does.
QvStream* openFileStream(const char* path, QvContext* context);

// The whole stream as a new NUL-terminated block (freed with qvFree), null
// when the stream is empty; *size receives the byte count in both cases. The
// position is restored.
unsigned char* readStreamToBuffer(QvStream* stream, int* size);
// Reads until count bytes arrived or the stream ends (a stream may answer in pieces): the bytes
// read, or a negative status when nothing could be read.
int readStreamFully(QvStream* stream, void* buffer, int count);
// Hands the stream's bytes to the buffer (an empty stream resets it); the size.
int readStreamIntoMemoryBuffer(QvStream* stream, QvMemoryBufferBase<unsigned char>& buffer);
// Copies the source to a new disk file (no folder creation) with copyTo: its
// result, or -999 when the file cannot be created.
int saveStreamToFile(QvContext* context, QvStream* source, const char* pathText, int blockSize);
int writeStreamToFile(QvContext* context, QvStream* source, const char* pathText, int blockSize);
