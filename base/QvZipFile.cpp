#include "base/QvZipFile.h"

#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <zlib.h>

#include <climits>
#include <cstring>
#include <vector>

#include "base/QvStream.h"

namespace {

// Deflate cannot expand a byte to more than 1032 bytes, so an entry that claims more than this from its
// compressed data is damaged; the claim is refused before anything is allocated.
constexpr uint64_t kMaxInflateRatio = 1032;
constexpr uint64_t kInflateSlack = 1032;

constexpr int kStoredNameMax = 511;  // longest stored name the directory keeps
constexpr int kLocateNameMax = 255;  // longer names are never found by name

char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsNoCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        if (lowerAscii(*a) != lowerAscii(*b)) return false;
        if (*a == 0) return true;
    }
}

// ---- Callbacks over a QvStream ----

voidpf ZCALLBACK streamOpen(voidpf opaque, const void* filename, int) {
    return filename ? const_cast<void*>(filename) : opaque;
}

uLong ZCALLBACK streamRead(voidpf, voidpf handle, void* buf, uLong size) {
    if (!handle) return 0;
    int count = size > static_cast<uLong>(INT_MAX) ? INT_MAX : static_cast<int>(size);
    int n = static_cast<QvStream*>(handle)->read(buf, count);
    return n > 0 ? static_cast<uLong>(n) : 0;
}

uLong ZCALLBACK streamWrite(voidpf, voidpf handle, const void* buf, uLong size) {
    if (!handle || size > static_cast<uLong>(INT_MAX)) return 0;
    int n = static_cast<QvStream*>(handle)->write(buf, static_cast<int>(size));
    return n > 0 ? static_cast<uLong>(n) : 0;
}

ZPOS64_T ZCALLBACK streamTell(voidpf, voidpf handle) {
    if (!handle) return static_cast<ZPOS64_T>(-1);
    int p = static_cast<QvStream*>(handle)->tell();
    return p < 0 ? static_cast<ZPOS64_T>(-1) : static_cast<ZPOS64_T>(p);
}

long ZCALLBACK streamSeek(voidpf, voidpf handle, ZPOS64_T offset, int origin) {
    if (!handle) return -1;
    QvStream* s = static_cast<QvStream*>(handle);
    switch (origin) {
        case ZLIB_FILEFUNC_SEEK_SET:
            if (offset > static_cast<ZPOS64_T>(INT_MAX)) return -1;
            return s->seek(static_cast<int>(offset), 0);
        case ZLIB_FILEFUNC_SEEK_CUR:
            if (offset > static_cast<ZPOS64_T>(INT_MAX)) return -1;
            return s->seek(static_cast<int>(offset), 1);
        case ZLIB_FILEFUNC_SEEK_END: {
            // The reader means "end plus offset"; stream kinds disagree on the sign of an end-relative
            // offset, so the target is made absolute here.
            if (offset == 0) return s->seek(0, 2);
            int64_t target = static_cast<int64_t>(s->size()) + static_cast<int64_t>(offset);
            if (target < 0 || target > INT_MAX) return -1;
            return s->seek(static_cast<int>(target), 0);
        }
        default:
            return -1;
    }
}

int ZCALLBACK streamClose(voidpf, voidpf) {
    return 0;
}
int ZCALLBACK streamError(voidpf, voidpf) {
    return 0;
}

void fillStreamCallbacks(zlib_filefunc64_def& f, QvStream* s) {
    f.zopen64_file = streamOpen;
    f.zread_file = streamRead;
    f.zwrite_file = streamWrite;
    f.ztell64_file = streamTell;
    f.zseek64_file = streamSeek;
    f.zclose_file = streamClose;
    f.zerror_file = streamError;
    f.opaque = s;
}

// The reader cannot find a directory end that sits at offset 0, which is exactly what an archive of no
// entries is. Such an archive is recognised here: the record alone (and its comment) fills the data.
bool isBareEmptyArchive(const unsigned char* head, int got, int64_t total) {
    if (got < 22 || total < 22) return false;
    auto u16 = [&](int at) { return static_cast<uint32_t>(head[at]) | static_cast<uint32_t>(head[at + 1]) << 8; };
    auto u32 = [&](int at) { return u16(at) | u16(at + 2) << 16; };
    return u32(0) == 0x06054b50u && u16(4) == 0 && u16(6) == 0 && u16(8) == 0 && u16(10) == 0 && u32(12) == 0 &&
           u32(16) == 0 && 22 + static_cast<int64_t>(u16(20)) == total;
}

}  // namespace

struct QvZipFile_Private {
    zlib_filefunc64_def funcs{};
    unzFile reader = nullptr;
    LowImpactStream* lowImpact = nullptr;
};

namespace {

// ---- Callbacks over a LowImpactStream (the opaque pointer is the archive's private part) ----

voidpf ZCALLBACK fileOpen(voidpf, const void* filename, int mode) {
    bool reading = (mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) == ZLIB_FILEFUNC_MODE_READ ||
                   (mode & ZLIB_FILEFUNC_MODE_EXISTING) != 0 || (mode & ZLIB_FILEFUNC_MODE_CREATE) == 0;
    if (!reading || !filename) return nullptr;
    LowImpactStream* s = static_cast<LowImpactStream*>(const_cast<void*>(filename));
    if (!s->ensureOpen()) return nullptr;
    return s;
}

uLong ZCALLBACK fileRead(voidpf, voidpf handle, void* buf, uLong size) {
    if (!handle) return 0;
    int count = size > static_cast<uLong>(INT_MAX) ? INT_MAX : static_cast<int>(size);
    int n = static_cast<LowImpactStream*>(handle)->read(buf, count);
    return n > 0 ? static_cast<uLong>(n) : 0;
}

uLong ZCALLBACK fileWrite(voidpf, voidpf, const void*, uLong) {
    return 0;
}

ZPOS64_T ZCALLBACK fileTell(voidpf, voidpf handle) {
    if (!handle) return 0;
    return static_cast<ZPOS64_T>(static_cast<LowImpactStream*>(handle)->tell());
}

long ZCALLBACK fileSeek(voidpf, voidpf handle, ZPOS64_T offset, int origin) {
    if (!handle || origin < 0 || origin > 2) return -1;
    LowImpactStream* s = static_cast<LowImpactStream*>(handle);
    // Made absolute for the same reason as with streams, and kept inside the file: a disk file would let the
    // reader seek past its end where a memory image refuses, so a directory running past the end of the data
    // would open from disk but not from memory.
    int64_t base = origin == ZLIB_FILEFUNC_SEEK_SET ? 0 : origin == ZLIB_FILEFUNC_SEEK_CUR ? s->tell() : s->fileSize();
    if (origin != ZLIB_FILEFUNC_SEEK_END && offset > static_cast<ZPOS64_T>(INT_MAX)) return -1;
    int64_t target = base + static_cast<int64_t>(offset);
    if (target < 0 || target > s->fileSize() || target > INT_MAX) return -1;
    return s->seek(static_cast<int>(target), 0);
}

int ZCALLBACK fileClose(voidpf opaque, voidpf handle) {
    if (!handle) return -1;
    QvZipFile_Private* p = static_cast<QvZipFile_Private*>(opaque);
    LowImpactStream* s = static_cast<LowImpactStream*>(handle);
    if (p && p->lowImpact == s) p->lowImpact = nullptr;
    delete s;
    return 0;
}

int ZCALLBACK fileError(voidpf, voidpf handle) {
    if (!handle) return -1;
    return static_cast<LowImpactStream*>(handle)->lastError();
}

void fillFileCallbacks(zlib_filefunc64_def& f, QvZipFile_Private* p) {
    f.zopen64_file = fileOpen;
    f.zread_file = fileRead;
    f.zwrite_file = fileWrite;
    f.ztell64_file = fileTell;
    f.zseek64_file = fileSeek;
    f.zclose_file = fileClose;
    f.zerror_file = fileError;
    f.opaque = p;
}

}  // namespace

void qvZipLookupName(const char* storedName, QvString& lookup) {
    if (!storedName) {
        lookup.clear();
        return;
    }
    if (storedName[0] == '/' || storedName[0] == '\\') {
        lookup.set(storedName + 1);
        lookup.replaceChar('\\', '/');
    } else {
        lookup.set(storedName);
    }
}

// ---------------------------------------------------------------------------------------------------------
// LowImpactStream

LowImpactStream::LowImpactStream(const QvFile& p) : path(p) {
    QvStream_ReadOnly_File* f = createFileReadStream(path);
    valid = f != nullptr;
    if (f) {
        size = f->size();
        f->close();
    }
}

LowImpactStream::~LowImpactStream() {
    close();
}

bool LowImpactStream::ensureOpen() {
    if (file) return true;
    file = createFileReadStream(path);
    if (!file) return false;
    if (position != 0 && file->seek(position, 0) != 0) {
        close();
        return false;
    }
    return true;
}

void LowImpactStream::close() {
    if (file) {
        file->close();
        file = nullptr;
    }
}

int LowImpactStream::seek(int offset, int origin) {
    if (origin == 0 && offset == 0) {
        close();
        position = 0;
        return 0;
    }
    if (!ensureOpen()) return -1;
    int r = file->seek(offset, origin);
    int p = file->tell();
    if (p >= 0) position = p;
    return r;
}

int LowImpactStream::read(void* buffer, int count) {
    if (!ensureOpen()) return -1;
    int r = file->read(buffer, count);
    int p = file->tell();
    if (p >= 0) position = p;
    return r;
}

int LowImpactStream::lastError() const {
    return file ? file->lastError() : 0;
}

// ---------------------------------------------------------------------------------------------------------
// QvZipFile

QvZipFile* QvZipFile::create(QvContext* context, QvStream* stream) {
    QvZipFile* z = new QvZipFile(context);
    if (!z->openStream(stream)) {
        delete z;
        return nullptr;
    }
    return z;
}

QvZipFile* QvZipFile::createFromFile(QvContext* context, const QvFile& p) {
    QvZipFile* z = new QvZipFile(context);
    if (!z->openFile(p)) {
        delete z;
        return nullptr;
    }
    return z;
}

QvZipFile::QvZipFile(QvContext* c) : path(c), context(c), priv(new QvZipFile_Private) {}

QvZipFile::~QvZipFile() {
    if (priv->reader) {
        unzCloseCurrentFile(priv->reader);
        unzClose(priv->reader);  // closes (and deletes) a disk archive's LowImpactStream
        priv->reader = nullptr;
    }
    delete priv->lowImpact;
    delete priv;
    items.clear();
    if (copyStream) copyStream->close();
}

bool QvZipFile::open() {
    return false;
}

bool QvZipFile::openReader(const void* handle) {
    priv->reader = unzOpen2_64(handle, &priv->funcs);
    return priv->reader != nullptr;
}

bool QvZipFile::openStream(QvStream* s) {
    if (!s || priv->reader) return false;
    QvBase::init();
    stream = s;
    archiveSize = s->size();
    fillStreamCallbacks(priv->funcs, s);
    unsigned char head[22];
    int got = s->seek(0, 0) == 0 ? s->read(head, 22) : -1;
    if (isBareEmptyArchive(head, got, archiveSize)) return true;
    if (!openReader(s)) return false;
    return readDirectory();
}

bool QvZipFile::openFile(const QvFile& p) {
    if (priv->reader) return false;
    QvBase::init();
    path = p;
    LowImpactStream* lis = new LowImpactStream(p);
    if (!lis->isValid()) {
        delete lis;
        return false;
    }
    priv->lowImpact = lis;
    archiveSize = lis->fileSize();
    fillFileCallbacks(priv->funcs, priv);
    unsigned char head[22];
    int got = lis->seek(0, 0) == 0 ? lis->read(head, 22) : -1;
    lis->close();
    if (isBareEmptyArchive(head, got, archiveSize)) return true;
    if (!openReader(lis)) {
        // The reader closes (and so deletes) the stream itself when it fails after opening it.
        delete priv->lowImpact;
        priv->lowImpact = nullptr;
        return false;
    }
    return readDirectory();
}

bool QvZipFile::openCopy(const void* data, int size) {
    if (!data || size <= 0 || priv->reader) return false;
    if (!copy.copyFrom(static_cast<const unsigned char*>(data), size)) return false;
    copyStream = createMemoryBlockStream(copy.data(), copy.size());
    if (!copyStream) return false;
    return openStream(copyStream);
}

void QvZipFile::closeLowImpact() {
    if (priv->lowImpact) priv->lowImpact->close();
}

bool QvZipFile::holdsOpenFile() const {
    return priv->lowImpact && priv->lowImpact->isOpen();
}

bool QvZipFile::readDirectory() {
    unz_global_info64 gi;
    if (unzGetGlobalInfo64(priv->reader, &gi) != UNZ_OK) {
        closeLowImpact();
        return false;
    }
    numberOfEntries = gi.number_entry > static_cast<ZPOS64_T>(INT_MAX) ? INT_MAX : static_cast<int>(gi.number_entry);
    if (gi.number_entry == 0) {
        closeLowImpact();
        return true;
    }
    if (unzGoToFirstFile(priv->reader) != UNZ_OK) {
        closeLowImpact();
        return false;
    }
    char name[kStoredNameMax + 1];
    for (uint64_t i = 0;; ++i) {
        unz_file_info64 info;
        // The reader leaves the name unterminated when it fills the buffer.
        if (unzGetCurrentFileInfo64(priv->reader, &info, name, kStoredNameMax, nullptr, 0, nullptr, 0) != UNZ_OK) {
            closeLowImpact();
            return false;
        }
        size_t n = info.size_filename < static_cast<uLong>(kStoredNameMax) ? info.size_filename : kStoredNameMax;
        name[n] = 0;
        unz64_file_pos pos;
        if (unzGetFilePos64(priv->reader, &pos) != UNZ_OK) {
            closeLowImpact();
            return false;
        }
        QvZipItem* item = new QvZipItem;
        item->name.set(name);
        qvZipLookupName(name, item->lookupName);
        item->size = info.uncompressed_size > static_cast<ZPOS64_T>(INT_MAX) ? INT_MAX
                                                                             : static_cast<int>(info.uncompressed_size);
        item->date[0] = static_cast<int>(info.tmu_date.tm_year);
        item->date[1] = static_cast<int>(info.tmu_date.tm_mon);
        item->date[2] = static_cast<int>(info.tmu_date.tm_mday);
        item->date[3] = static_cast<int>(info.tmu_date.tm_hour);
        item->date[4] = static_cast<int>(info.tmu_date.tm_min);
        item->date[5] = static_cast<int>(info.tmu_date.tm_sec);
        item->date[6] = 0;
        item->directoryOffset = pos.pos_in_zip_directory;
        item->fileIndex = pos.num_of_file;
        if (items.append(item) != 0) {
            delete item;
            closeLowImpact();
            return false;
        }
        if (i + 1 >= gi.number_entry) break;
        int r = unzGoToNextFile(priv->reader);
        if (r != UNZ_OK) {
            closeLowImpact();
            return false;
        }
    }
    closeLowImpact();
    return true;
}

unsigned char* QvZipFile::readCurrentEntry(int* size) {
    unz_file_info64 info;
    if (unzGetCurrentFileInfo64(priv->reader, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return nullptr;
    if (unzOpenCurrentFile(priv->reader) != UNZ_OK) return nullptr;

    // Bound the claimed size by the bytes that are really there before allocating for it.
    uint64_t dataStart = unzGetCurrentFileZStreamPos64(priv->reader);
    uint64_t total = archiveSize > 0 ? static_cast<uint64_t>(archiveSize) : 0;
    uint64_t packed = info.compressed_size;
    uint64_t claimed = info.uncompressed_size;
    bool sane = dataStart <= total && packed <= total - dataStart && claimed < static_cast<uint64_t>(INT_MAX);
    if (sane) {
        if (info.compression_method == 0)
            sane = claimed <= packed;
        else
            sane = claimed <= packed * kMaxInflateRatio + kInflateSlack;
    }
    if (!sane) {
        unzCloseCurrentFile(priv->reader);
        return nullptr;
    }

    size_t n = static_cast<size_t>(claimed);
    unsigned char* block = static_cast<unsigned char*>(qvMalloc(n + 1));
    if (!block) {
        unzCloseCurrentFile(priv->reader);
        return nullptr;
    }
    block[n] = 0;
    size_t got = 0;
    bool ok = true;
    while (got < n) {
        size_t want = n - got;
        if (want > (1u << 30)) want = 1u << 30;
        int r = unzReadCurrentFile(priv->reader, block + got, static_cast<unsigned>(want));
        if (r <= 0) {
            ok = false;  // error, or the data ended before the claimed size
            break;
        }
        got += static_cast<size_t>(r);
    }
    // The CRC is checked when the entry is closed after all of it was read.
    if (unzCloseCurrentFile(priv->reader) != UNZ_OK) ok = false;
    if (!ok) {
        qvFree(block);
        return nullptr;
    }
    if (size) *size = static_cast<int>(n);
    return block;
}

const QvZipItem* QvZipFile::findEntry(const char* storedName) const {
    if (!storedName || std::strlen(storedName) > static_cast<size_t>(kLocateNameMax)) return nullptr;
    TQvElementListWalker<QvZipItem> w(items);
    while (QvZipItem* item = w.next()) {
        if (equalsNoCase(item->name.c_str(), storedName)) return item;
    }
    return nullptr;
}

unsigned char* QvZipFile::readEntry(const QvFile& name, int* size) {
    return readEntry(name.c_str(), size);
}

unsigned char* QvZipFile::readEntry(const char* name, int* size) {
    if (size) *size = 0;
    const QvZipItem* item = findEntry(name);
    if (!item) {
        closeLowImpact();
        return nullptr;
    }
    return readItem(item, size);
}

unsigned char* QvZipFile::readItem(const QvZipItem* item, int* size) {
    if (size) *size = 0;
    if (!item || !priv->reader) return nullptr;
    unz64_file_pos pos;
    pos.pos_in_zip_directory = item->directoryOffset;
    pos.num_of_file = item->fileIndex;
    unsigned char* block = nullptr;
    if (unzGoToFilePos64(priv->reader, &pos) == UNZ_OK) block = readCurrentEntry(size);
    closeLowImpact();
    return block;
}

// ---------------------------------------------------------------------------------------------------------
// Writing

namespace {

bool writeEntries(QvStream* target, const char* archiveName, int count, const char* const* names,
                  const unsigned char* const* data, const int* sizes) {
    if (!target || count < 0 || (count > 0 && !names)) return false;
    zlib_filefunc64_def funcs{};
    fillStreamCallbacks(funcs, target);
    (void)archiveName;  // the open callback hands back the target whatever the name
    zipFile zf = zipOpen2_64(target, APPEND_STATUS_CREATE, nullptr, &funcs);
    if (!zf) return false;
    bool ok = true;
    for (int i = 0; i < count && ok; ++i) {
        if (!names[i] || sizes[i] < 0 || (sizes[i] > 0 && !data[i])) {
            ok = false;
            break;
        }
        zip_fileinfo zi;
        std::memset(&zi, 0, sizeof zi);
        if (zipOpenNewFileInZip3(zf, names[i], &zi, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, Z_DEFAULT_COMPRESSION,
                                 0, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr, 0) != ZIP_OK) {
            ok = false;
            break;
        }
        if (sizes[i] > 0 && zipWriteInFileInZip(zf, data[i], static_cast<unsigned>(sizes[i])) != ZIP_OK) ok = false;
        if (zipCloseFileInZip(zf) != ZIP_OK) ok = false;
    }
    if (zipClose(zf, nullptr) != ZIP_OK) ok = false;
    return ok;
}

}  // namespace

bool writeZipArchive(QvStream* target, const char* archiveName, int count, const char* const* names,
                     const QvMemoryBufferBase<unsigned char>* const* buffers) {
    if (count < 0 || (count > 0 && !buffers)) return false;
    std::vector<const unsigned char*> data(static_cast<size_t>(count));
    std::vector<int> sizes(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        if (!buffers[i]) return false;
        data[i] = buffers[i]->data();
        sizes[i] = buffers[i]->size();
    }
    return writeEntries(target, archiveName, count, names, data.data(), sizes.data());
}

bool writeZipArchive(QvStream* target, const char* archiveName, int count, const char* const* names,
                     QvStream* const* streams) {
    if (count < 0 || (count > 0 && !streams)) return false;
    std::vector<unsigned char*> blocks(static_cast<size_t>(count), nullptr);
    std::vector<const unsigned char*> data(static_cast<size_t>(count), nullptr);
    std::vector<int> sizes(static_cast<size_t>(count), 0);
    bool ok = true;
    for (int i = 0; i < count && ok; ++i) {
        if (!streams[i]) {
            ok = false;
            break;
        }
        int n = 0;
        blocks[i] = readStreamToBuffer(streams[i], &n);
        if (!blocks[i] && n > 0) ok = false;  // the stream has bytes but they could not be read
        data[i] = blocks[i];
        sizes[i] = blocks[i] ? n : 0;
    }
    if (ok) ok = writeEntries(target, archiveName, count, names, data.data(), sizes.data());
    for (unsigned char* b : blocks) qvFree(b);
    return ok;
}
