#include "base/QvReplaceFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "base/QvFile.h"

int QvFileWriteLayer::create(const char* path) {
    return ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}
long QvFileWriteLayer::write(int fd, const void* bytes, size_t count) {
    return ::write(fd, bytes, count);
}
int QvFileWriteLayer::sync(int fd) {
    return ::fsync(fd);
}
int QvFileWriteLayer::close(int fd) {
    return ::close(fd);
}
int QvFileWriteLayer::rename(const char* from, const char* to) {
    return ::rename(from, to);
}
int QvFileWriteLayer::syncFolder(const char* folder) {
    const int fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    const int result = ::fsync(fd);
    const int error = errno;
    ::close(fd);
    errno = error;
    return result;
}
int QvFileWriteLayer::remove(const char* path) {
    return ::unlink(path);
}

namespace {

QvFileWriteLayer gDisk;
std::atomic<QvFileWriteLayer*> gLayer{&gDisk};
std::atomic<unsigned> gSaves{0};

int failure() {
    return errno != 0 ? errno : EIO;
}

}  // namespace

QvFileWriteLayer& qvFileWriteLayer() {
    return *gLayer.load(std::memory_order_acquire);
}

QvFileWriteLayer* qvSetFileWriteLayer(QvFileWriteLayer* layer) {
    QvFileWriteLayer* before = gLayer.exchange(layer ? layer : &gDisk, std::memory_order_acq_rel);
    return before == &gDisk ? nullptr : before;
}

std::string qvTemporaryFileName(const char* path) {
    return std::string(path) + "." + std::to_string(::getpid()) + "-" +
           std::to_string(gSaves.fetch_add(1, std::memory_order_relaxed)) + ".tmp";
}

int qvReplaceFile(const char* path, const void* bytes, size_t size) {
    if (!path || !*path || (!bytes && size > 0)) return EINVAL;
    // Writing in place would fail on such a file; a rename would replace it all the same.
    if (::access(path, F_OK) == 0 && ::access(path, W_OK) != 0) return EACCES;
    const std::string full = path;
    const size_t slash = full.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : full.substr(0, slash);
    QvFileWriteLayer& layer = qvFileWriteLayer();

    std::string temporary;
    int fd = -1;
    // A name left by a process that died under the same id is passed over.
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temporary = qvTemporaryFileName(path);
        errno = 0;
        fd = layer.create(temporary.c_str());
        if (fd < 0 && errno != EEXIST) return failure();
    }
    if (fd < 0) return EEXIST;

    int error = 0;
    auto* p = static_cast<const unsigned char*>(bytes);
    for (size_t left = size; left > 0 && !error;) {
        errno = 0;
        const long put = layer.write(fd, p, left);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            error = put == 0 ? ENOSPC : failure();
            break;
        }
        p += put;
        left -= static_cast<size_t>(put);
    }
    errno = 0;
    if (!error && layer.sync(fd) != 0) error = failure();
    errno = 0;
    if (layer.close(fd) != 0 && !error) error = failure();
    errno = 0;
    if (!error && layer.rename(temporary.c_str(), path) != 0) error = failure();
    if (error) {
        layer.remove(temporary.c_str());
        return error;
    }
    errno = 0;
    return layer.syncFolder(folder.c_str()) == 0 ? 0 : failure();
}

// ---- QvStream_WriteOnly_ReplaceFile ----

bool QvStream_WriteOnly_ReplaceFile::open(const QvFile& path, bool createFolders) {
    QvFile native(path);
    native.toNativeSeparators();
    path_.assign(native.path().c_str(), static_cast<size_t>(native.path().length()));
    if (path_.empty() || !QvStream_ReadWrite_Memory::open(0)) return false;
    if (createFolders) {
        QvFile parent = native.getParent();
        if (!parent.isEmpty() && !parent.equals(native)) parent.createDirectories();
    }
    return true;
}

int QvStream_WriteOnly_ReplaceFile::write(const void* data, int count) {
    const int put = QvStream_ReadWrite_Memory::write(data, count);
    if (put != (count > 0 ? count : 0)) failed_ = true;
    return put;
}

int QvStream_WriteOnly_ReplaceFile::close() {
    int size = 0;
    unsigned char* bytes = failed_ ? nullptr : contents(&size);
    const bool replaced = bytes && qvReplaceFile(path_.c_str(), bytes, static_cast<size_t>(size)) == 0;
    qvFree(bytes);
    QvStream_ReadWrite_Memory::close();
    return replaced ? 0 : -1;
}

QvStream_WriteOnly_ReplaceFile* createFileReplaceStream(const QvFile& file, bool createFolders) {
    auto* s = new (std::nothrow) QvStream_WriteOnly_ReplaceFile;
    if (!s) return nullptr;
    if (!s->open(file, createFolders)) {
        delete s;
        return nullptr;
    }
    return s;
}
