#include "base/QvStream.h"

#include <sys/stat.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <new>

#include "base/QvFile.h"
#include "base/QvFileReads.h"
#include "base/QvPlatform.h"
#include "base/QvString.h"

namespace {

constexpr int kCopyBlock = 1024;

// Resolves the target of a memory seek; false when whence is unknown or the
// target leaves 0..size. Counted in 64 bits so no offset can overflow.
bool memorySeekTarget(int offset, int whence, int position, int size, int* target) {
    int64_t t;
    switch (whence) {
        case 0:
            t = offset;
            break;
        case 1:
            t = static_cast<int64_t>(position) + offset;
            break;
        case 2:
            t = static_cast<int64_t>(size) - offset;
            break;
        default:
            return false;
    }
    if (t < 0 || t > size) return false;
    *target = static_cast<int>(t);
    return true;
}

int fileSeek(FILE* f, int offset, int whence) {
    int w;
    switch (whence) {
        case 0:
            w = SEEK_SET;
            break;
        case 1:
            w = SEEK_CUR;
            break;
        case 2:
            w = SEEK_END;
            break;
        default:
            return -1;
    }
    return fseeko(f, static_cast<off_t>(offset), w) == 0 ? 0 : -1;
}

// Positions beyond the 32-bit range are unknown to the interface.
int fileTell(FILE* f) {
    off_t p = ftello(f);
    if (p < 0 || p > INT_MAX) return -1;
    return static_cast<int>(p);
}

std::string nativePathOf(const QvFile& file) {
    QvFile copy(file);
    copy.toNativeSeparators();
    return std::string(copy.path().c_str(), static_cast<size_t>(copy.path().length()));
}

}  // namespace

// ---- QvStream ----

int QvStream::isSeekable() {
    return 1;
}

int QvStream::writeString(const char* text) {
    if (!text) return write("", 0);
    size_t n = strlen(text);
    if (n > static_cast<size_t>(INT_MAX)) return -1;
    return write(text, static_cast<int>(n));
}

int QvStream::writeString(const QvString& text) {
    return write(text.c_str(), text.length());
}

int QvStream::writeByte(int value) {
    unsigned char b = static_cast<unsigned char>(value & 0xFF);
    return write(&b, 1);
}

int QvStream::writeByte(unsigned int value) {
    return writeByte(static_cast<int>(value & 0xFFu));
}

int QvStream::printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = vprintf(format, args);
    va_end(args);
    return n;
}

int QvStream::vprintf(const char* format, va_list args) {
    if (!format) return -1;
    size_t bufSize = 30;
    char* buf = static_cast<char*>(qvMalloc(bufSize));
    if (!buf) return -1;
    int n;
    for (;;) {
        va_list copy;
        va_copy(copy, args);
        n = vsnprintf(buf, bufSize, format, copy);
        va_end(copy);
        if (n >= 0 && static_cast<size_t>(n) < bufSize) break;
        size_t grown = n >= 0 ? static_cast<size_t>(n) + 1 : bufSize * 2;
        if (n < 0 && bufSize > static_cast<size_t>(INT_MAX)) {
            qvFree(buf);
            return -1;
        }
        char* bigger = static_cast<char*>(qvRealloc(buf, 0, grown));
        if (!bigger) {
            qvFree(buf);
            return -1;
        }
        buf = bigger;
        bufSize = grown;
    }
    int written = write(buf, n);
    qvFree(buf);
    return written < 0 ? -1 : n;
}

bool QvStream::ownsData() {
    return false;
}

void* QvStream::detachData(int* size) {
    if (size) *size = 0;
    return nullptr;
}

int QvStream::copyFrom(QvStream* source) {
    if (!source) return -1;
    unsigned char block[kCopyBlock];
    int total = 0;
    for (;;) {
        int got = source->read(block, kCopyBlock);
        if (got < 1) break;
        int put = write(block, got);
        if (put != got) return -1;
        total = total > INT_MAX - put ? INT_MAX : total + put;
    }
    return total;
}

int QvStream::copyTo(QvStream* target, int blockSize) {
    if (!target || blockSize < 1) return QV_ERROR;
    unsigned char* block = static_cast<unsigned char*>(qvMalloc(static_cast<size_t>(blockSize)));
    if (!block) return QV_NO_MEMORY;
    int result = 0;
    if (seek(0, 0) != 0) result = QV_ERROR;
    while (result == 0) {
        int got = read(block, blockSize);
        if (got == 0) break;
        if (got < 0 || target->write(block, got) < got) result = QV_ERROR;
    }
    // Buffered bytes that cannot be stored only show up here.
    if (target->flush() != 0) result = QV_ERROR;
    qvFree(block);
    return result;
}

// ---- QvStream_ReadOnly / QvStream_WriteOnly ----

int QvStream_ReadOnly::write(const void*, int) {
    return -1;
}

int QvStream_ReadOnly::close() {
    release();
    return 0;
}

int QvStream_ReadOnly::size() {
    int remembered = tell();
    if (seek(0, 2) != 0) return -1;
    int length = tell();
    if (remembered >= 0) seek(remembered, 0);
    return length;
}

int QvStream_ReadOnly::flush() {
    return 0;
}
bool QvStream_ReadOnly::ownsData() {
    return false;
}

void* QvStream_ReadOnly::detachData(int* size) {
    if (size) *size = 0;
    return nullptr;
}

bool QvStream_ReadOnly::open() {
    return QvBase::init();
}

int QvStream_WriteOnly::read(void*, int) {
    return -1;
}

int QvStream_WriteOnly::close() {
    release();
    return 0;
}

int QvStream_WriteOnly::flush() {
    return 0;
}
bool QvStream_WriteOnly::ownsData() {
    return false;
}

void* QvStream_WriteOnly::detachData(int* size) {
    if (size) *size = 0;
    return nullptr;
}

bool QvStream_WriteOnly::open() {
    return QvBase::init();
}

// ---- QvStream_ReadOnly_MemoryBlock ----

QvStream_ReadOnly_MemoryBlock::~QvStream_ReadOnly_MemoryBlock() {
    if (owns_) qvFree(data_);
}

bool QvStream_ReadOnly_MemoryBlock::open() {
    return false;
}

bool QvStream_ReadOnly_MemoryBlock::open(const void* data, int size, bool takeOwnership) {
    if (!QvStream_ReadOnly::open()) return false;
    if (owns_) qvFree(data_);
    data_ = static_cast<unsigned char*>(const_cast<void*>(data));
    size_ = data && size > 0 ? size : 0;
    owns_ = takeOwnership && data;
    position_ = 0;
    lastError_ = 0;
    return true;
}

int QvStream_ReadOnly_MemoryBlock::read(void* buffer, int count) {
    lastError_ = 0;
    int n = count < size_ - position_ ? count : size_ - position_;
    if (n < 1) return 0;
    if (!buffer) {
        lastError_ = -1;
        return -1;
    }
    memcpy(buffer, data_ + position_, static_cast<size_t>(n));
    position_ += n;
    return n;
}

int QvStream_ReadOnly_MemoryBlock::tell() {
    return position_;
}

int QvStream_ReadOnly_MemoryBlock::seek(int offset, int whence) {
    int target;
    if (!memorySeekTarget(offset, whence, position_, size_, &target)) {
        lastError_ = -1;
        return -1;
    }
    position_ = target;
    lastError_ = 0;
    return 0;
}

int QvStream_ReadOnly_MemoryBlock::lastError() {
    return lastError_;
}

bool QvStream_ReadOnly_MemoryBlock::ownsData() {
    return owns_;
}

void* QvStream_ReadOnly_MemoryBlock::detachData(int* size) {
    if (!owns_) {
        if (size) *size = 0;
        return nullptr;
    }
    void* d = data_;
    if (size) *size = size_;
    data_ = nullptr;
    size_ = 0;
    position_ = 0;
    owns_ = false;
    return d;
}

// ---- QvStream_ReadOnly_File ----

QvStream_ReadOnly_File::~QvStream_ReadOnly_File() {
    if (file_) fclose(file_);
}

bool QvStream_ReadOnly_File::open() {
    return false;
}

bool QvStream_ReadOnly_File::open(const QvFile& path) {
    if (!QvStream_ReadOnly::open()) return false;
    if (file_) {
        fclose(file_);
        file_ = nullptr;
    }
    path_ = nativePathOf(path);
    if (path_.empty()) return false;
    file_ = fopen(path_.c_str(), "rb");
    if (!file_ && path_[0] == '/') {
        // Content written on Windows may differ in letter case from the name asked for.
        std::string found;
        if (qvFindDiskPath(path_.c_str(), found) && found != path_) {
            file_ = fopen(found.c_str(), "rb");
            if (file_) path_ = found;
        }
    }
    if (!file_) return false;
    // A folder opens as a file here but reads nothing; it is not a file.
    struct stat st;
    if (fstat(fileno(file_), &st) != 0 || S_ISDIR(st.st_mode)) {
        fclose(file_);
        file_ = nullptr;
        return false;
    }
    return true;
}

int QvStream_ReadOnly_File::read(void* buffer, int count) {
    if (!file_) {
        lastError_ = -1;
        return -1;
    }
    if (count < 1) {
        lastError_ = 0;
        return 0;
    }
    if (!buffer) {
        lastError_ = -1;
        return -1;
    }
    size_t got = qvFileRead(buffer, static_cast<size_t>(count), file_);
    lastError_ = ferror(file_) ? -1 : 0;
    return static_cast<int>(got);
}

int QvStream_ReadOnly_File::tell() {
    return file_ ? fileTell(file_) : -1;
}

int QvStream_ReadOnly_File::seek(int offset, int whence) {
    if (!file_) {
        lastError_ = -1;
        return -1;
    }
    int r = fileSeek(file_, offset, whence);
    lastError_ = r == 0 ? 0 : -1;
    return r;
}

int QvStream_ReadOnly_File::lastError() {
    return lastError_;
}

// ---- QvStream_WriteOnly_File ----

QvStream_WriteOnly_File::~QvStream_WriteOnly_File() {
    if (file_) fclose(file_);
}

bool QvStream_WriteOnly_File::open() {
    return false;
}

bool QvStream_WriteOnly_File::open(const QvFile& path, bool createFolders) {
    if (!QvStream_WriteOnly::open()) return false;
    if (file_) {
        fclose(file_);
        file_ = nullptr;
    }
    QvFile native(path);
    native.toNativeSeparators();
    path_.assign(native.path().c_str(), static_cast<size_t>(native.path().length()));
    if (path_.empty()) return false;
    if (createFolders) {
        QvFile parent = native.getParent();
        if (!parent.isEmpty() && !parent.equals(native)) parent.createDirectories();
    }
    file_ = fopen(path_.c_str(), "wb");
    return file_ != nullptr;
}

int QvStream_WriteOnly_File::write(const void* data, int count) {
    if (!file_) {
        lastError_ = -1;
        return -1;
    }
    if (count < 1) {
        lastError_ = 0;
        return 0;
    }
    if (!data) {
        lastError_ = -1;
        return -1;
    }
    size_t put = fwrite(data, 1, static_cast<size_t>(count), file_);
    lastError_ = put == static_cast<size_t>(count) ? 0 : -1;
    return static_cast<int>(put);
}

int QvStream_WriteOnly_File::tell() {
    return file_ ? fileTell(file_) : -1;
}

int QvStream_WriteOnly_File::seek(int offset, int whence) {
    if (!file_) {
        lastError_ = -1;
        return -1;
    }
    int r = fileSeek(file_, offset, whence);
    lastError_ = r == 0 ? 0 : -1;
    return r;
}

int QvStream_WriteOnly_File::lastError() {
    return lastError_;
}

int QvStream_WriteOnly_File::size() {
    if (!file_) return -1;
    int remembered = tell();
    if (fileSeek(file_, 0, 2) != 0) return -1;
    int length = tell();
    if (remembered >= 0) fileSeek(file_, remembered, 0);
    return length;
}

int QvStream_WriteOnly_File::flush() {
    if (!file_) {
        lastError_ = -1;
        return -1;
    }
    return fflush(file_) == 0 ? 0 : -1;
}

// ---- QvStream_ReadWrite_Memory ----

QvStream_ReadWrite_Memory::QvStream_ReadWrite_Memory() {
    addChunk();
}

QvStream_ReadWrite_Memory::~QvStream_ReadWrite_Memory() {
    chunks_.clear();
    qvFree(table_);
}

bool QvStream_ReadWrite_Memory::addChunk() {
    if (chunkCount_ == tableCapacity_) {
        // The table grows geometrically so that long streams do not copy it
        // on every chunk; the chunks themselves never move.
        int grown = tableCapacity_ ? tableCapacity_ * 2 : 8;
        void* t = qvRealloc(table_, sizeof(QvsMemoryChunk*) * static_cast<size_t>(tableCapacity_),
                            sizeof(QvsMemoryChunk*) * static_cast<size_t>(grown));
        if (!t) return false;
        table_ = static_cast<QvsMemoryChunk**>(t);
        tableCapacity_ = grown;
    }
    QvsMemoryChunk* chunk = new (std::nothrow) QvsMemoryChunk;
    if (!chunk) return false;
    if (chunks_.append(chunk) != 0) {
        delete chunk;
        return false;
    }
    table_[chunkCount_++] = chunk;
    return true;
}

bool QvStream_ReadWrite_Memory::open() {
    return false;
}

bool QvStream_ReadWrite_Memory::open(int maximumSize) {
    if (!QvStream_WriteOnly::open()) return false;
    maximumSize_ = maximumSize > 0 ? maximumSize : 0;
    return true;
}

int QvStream_ReadWrite_Memory::write(const void* data, int count) {
    lastError_ = 0;
    if (count < 1) return 0;
    if (!data) {
        lastError_ = -1;
        return -1;
    }
    // The interface counts in 32 bits: the stream never grows past INT_MAX.
    int64_t limit = maximumSize_ > 0 ? maximumSize_ : INT_MAX;
    int64_t room = limit - position_;
    if (room <= 0) return 0;
    int n = count < room ? count : static_cast<int>(room);
    int64_t end = static_cast<int64_t>(position_) + n;
    while (static_cast<int64_t>(chunkCount_) * QvsMemoryChunk::kSize < end) {
        if (!addChunk()) {
            lastError_ = -1;
            return -1;
        }
    }
    const unsigned char* src = static_cast<const unsigned char*>(data);
    int left = n;
    int pos = position_;
    while (left > 0) {
        int offset = pos % QvsMemoryChunk::kSize;
        int step = QvsMemoryChunk::kSize - offset;
        if (step > left) step = left;
        memcpy(table_[pos / QvsMemoryChunk::kSize]->data + offset, src, static_cast<size_t>(step));
        src += step;
        pos += step;
        left -= step;
    }
    position_ = pos;
    if (position_ > size_) size_ = position_;
    return n;
}

int QvStream_ReadWrite_Memory::read(void* buffer, int count) {
    lastError_ = 0;
    int n = count < size_ - position_ ? count : size_ - position_;
    if (n < 1) return 0;
    if (!buffer) {
        lastError_ = -1;
        return -1;
    }
    unsigned char* dst = static_cast<unsigned char*>(buffer);
    int left = n;
    int pos = position_;
    while (left > 0) {
        int offset = pos % QvsMemoryChunk::kSize;
        int step = QvsMemoryChunk::kSize - offset;
        if (step > left) step = left;
        memcpy(dst, table_[pos / QvsMemoryChunk::kSize]->data + offset, static_cast<size_t>(step));
        dst += step;
        pos += step;
        left -= step;
    }
    position_ = pos;
    return n;
}

int QvStream_ReadWrite_Memory::tell() {
    return position_;
}

int QvStream_ReadWrite_Memory::seek(int offset, int whence) {
    int target;
    if (!memorySeekTarget(offset, whence, position_, size_, &target)) {
        lastError_ = -1;
        return -1;
    }
    position_ = target;
    lastError_ = 0;
    return 0;
}

int QvStream_ReadWrite_Memory::lastError() {
    return lastError_;
}
int QvStream_ReadWrite_Memory::size() {
    return size_;
}
int QvStream_ReadWrite_Memory::flush() {
    return 0;
}

unsigned char* QvStream_ReadWrite_Memory::contents(int* size) {
    if (size) *size = 0;
    seek(0, 0);
    unsigned char* block = static_cast<unsigned char*>(qvMalloc(static_cast<size_t>(size_) + 1));
    if (!block) return nullptr;
    int got = read(block, size_);
    if (got < 0) got = 0;
    block[got] = 0;
    if (size) *size = got;
    return block;
}

// ---- Factories ----

QvStream_ReadOnly_MemoryBlock* createMemoryBlockStream(const void* data, int size) {
    auto* s = new (std::nothrow) QvStream_ReadOnly_MemoryBlock;
    if (!s) return nullptr;
    if (!s->open(data, size, false)) {
        delete s;
        return nullptr;
    }
    return s;
}

QvStream_ReadOnly_MemoryBlock* openMemoryBlockStream(const void* data, int size) {
    return createMemoryBlockStream(data, size);
}

QvStream_ReadOnly_MemoryBlock* createOwningMemoryBlockStream(void* data, int size) {
    auto* s = new (std::nothrow) QvStream_ReadOnly_MemoryBlock;
    if (!s) return nullptr;
    if (!s->open(data, size, true)) {
        delete s;
        return nullptr;
    }
    return s;
}

QvStream_ReadOnly_File* createFileReadStream(const QvFile& file) {
    auto* s = new (std::nothrow) QvStream_ReadOnly_File;
    if (!s) return nullptr;
    if (!s->open(file)) {
        delete s;
        return nullptr;
    }
    return s;
}

QvStream_WriteOnly_File* createFileWriteStream(const QvFile& file, bool createFolders) {
    auto* s = new (std::nothrow) QvStream_WriteOnly_File;
    if (!s) return nullptr;
    if (!s->open(file, createFolders)) {
        delete s;
        return nullptr;
    }
    return s;
}

QvStream_WriteOnly_File* createFileWriteStreamNoFolders(const QvFile& file) {
    return createFileWriteStream(file, false);
}

QvStream_ReadWrite_Memory* createMemoryStream(int maximumSize) {
    auto* s = new (std::nothrow) QvStream_ReadWrite_Memory;
    if (!s) return nullptr;
    if (!s->open(maximumSize)) {
        delete s;
        return nullptr;
    }
    return s;
}

QvStream_ReadWrite_Memory* newMemoryStream(int maximumSize) {
    return createMemoryStream(maximumSize);
}

QvStream* openFileStream(const char* path, QvContext* context) {
    if (!path) return nullptr;
    return QvFile(context, path).openRead();
}

// ---- Helpers ----

unsigned char* readStreamToBuffer(QvStream* stream, int* size) {
    if (size) *size = 0;
    if (!stream) return nullptr;
    int remembered = stream->tell();
    int length = stream->seek(0, 2) == 0 ? stream->tell() : -1;
    unsigned char* buffer = nullptr;
    int got = 0;
    if (length >= 1) {
        buffer = static_cast<unsigned char*>(qvMalloc(static_cast<size_t>(length) + 1));
        if (buffer && stream->seek(0, 0) == 0) {
            while (got < length) {
                int n = stream->read(buffer + got, length - got);
                if (n < 1) break;
                got += n;
            }
            // A stream that ends early hands over what it had, never stale bytes.
            buffer[got] = 0;
        } else if (buffer) {
            qvFree(buffer);
            buffer = nullptr;
        }
    }
    if (remembered >= 0) stream->seek(remembered, 0);
    if (buffer && got < 1) {
        qvFree(buffer);
        buffer = nullptr;
    }
    if (size) *size = buffer ? got : 0;
    return buffer;
}

int readStreamIntoMemoryBuffer(QvStream* stream, QvMemoryBufferBase<unsigned char>& buffer) {
    int size = 0;
    unsigned char* data = readStreamToBuffer(stream, &size);
    if (data) {
        buffer.adopt(data, size);
    } else {
        buffer.reset();
        size = 0;
    }
    return size;
}

int saveStreamToFile(QvContext* context, QvStream* source, const char* pathText, int blockSize) {
    if (!source || !pathText) return QV_ERROR;
    QvStream_WriteOnly_File* out = createFileWriteStreamNoFolders(QvFile(context, pathText));
    if (!out) return QV_ERROR;
    int result = source->copyTo(out, blockSize);
    out->close();
    return result;
}

int writeStreamToFile(QvContext* context, QvStream* source, const char* pathText, int blockSize) {
    return saveStreamToFile(context, source, pathText, blockSize);
}

int readStreamFully(QvStream* stream, void* buffer, int count) {
    auto* p = static_cast<unsigned char*>(buffer);
    int got = 0;
    while (got < count) {
        int r = stream->read(p + got, count - got);
        if (r < 0) return got > 0 ? got : r;
        if (r == 0) break;
        got += r;
    }
    return got;
}
