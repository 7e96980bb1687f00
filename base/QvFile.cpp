#include "base/QvFile.h"

#include <sys/stat.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/QvContext.h"
#include "base/QvFileReads.h"
#include "base/QvFileSystem.h"
#include "base/QvPlatform.h"
#include "base/QvStream.h"

namespace {

// The file system's own from the start, as the context's hooks are (see QvContext.cpp).
constinit std::atomic<QvFileSystemStreamOpener> gOpener{qvOpenThroughFileSystem};

void replaceByte(QvString& s, char from, char to) {
    if (s.findChar(from)) s.replaceChar(from, to);
}

std::string diskSpelling(const char* text) {
    std::string p(text ? text : "");
    for (char& c : p) {
        if (c == '\\') c = '/';
    }
    return p;
}

// stat, retrying an absolute path case-insensitively when it is not found as written.
bool statDisk(const std::string& native, struct stat* st) {
    if (native.empty()) return false;
    if (::stat(native.c_str(), st) == 0) return true;
    if (native[0] != '/') return false;
    std::string found;
    return qvFindDiskPath(native.c_str(), found) && found != native && ::stat(found.c_str(), st) == 0;
}

}  // namespace

// ---- QvFile ----

QvFile::QvFile(QvContext* context) : context_(context) {}
QvFile::QvFile(QvContext* context, const char* text) : context_(context), path_(text ? text : "") {}
QvFile::QvFile(QvContext* context, const QvString& text) : context_(context), path_(text) {}
QvFile::QvFile(QvContext* context, const QvFile& other) : context_(context), path_(other.path_) {}
QvFile::QvFile(const QvFile& other) : QvBase(), context_(other.context_), path_(other.path_) {}

QvFile& QvFile::operator=(const QvFile& other) {
    if (this != &other) {
        context_ = other.context_;
        path_ = other.path_;
    }
    return *this;
}

QvFile::~QvFile() = default;

bool QvFile::init(const QvString& path) {
    if (&path != &path_) path_ = path;
    return QvBase::init();
}

void QvFile::setPath(const char* text) {
    path_.set(text ? text : "");
}
void QvFile::setPath(const QvString& text) {
    path_ = text;
}
bool QvFile::isEmpty() const {
    return path_.isEmpty();
}
bool QvFile::isAbsolute() const {
    return isAbsolutePath(path_.c_str());
}
bool QvFile::equals(const QvFile& other) const {
    return qvStricmp(path_.c_str(), other.path_.c_str()) == 0;
}

void QvFile::toNativeSeparators() {
    replaceByte(path_, '\\', qvPathSeparator);
}
void QvFile::toForwardSlashes() {
    replaceByte(path_, '\\', '/');
}

void QvFile::dropTrailingSeparator() {
    int n = path_.length();
    if (n > 0 && qvIsPathSeparator(path_.c_str()[n - 1])) path_.assign(path_.c_str(), n - 1);
}

void QvFile::toVirtualPath() {
    toVirtualPath(nullptr);
}

void QvFile::toVirtualPath(const char* text) {
    QvString p = text ? QvString(text) : path_;
    if (p.length() > 0 && qvIsPathSeparator(p.c_str()[0])) p = p.substring(1, p.length() - 1);
    replaceByte(p, '\\', '/');
    path_ = p;
}

void QvFile::appendPath(const char* component) {
    if (!component || !component[0]) return;
    addPath(component);
}

void QvFile::appendPath(const QvString& component) {
    appendPath(component.c_str());
}

void QvFile::addPath(const char* component) {
    if (!component) component = "";
    if (!qvIsPathSeparator(component[0])) path_.append("/");
    path_.append(component);
}

void QvFile::appendSeparator() {
    path_.append("/");
}

QvString QvFile::getFileName() const {
    QvFile copy(*this);
    copy.toNativeSeparators();
    const char* last = strrchr(copy.path_.c_str(), qvPathSeparator);
    return last ? QvString(last + 1) : copy.path_;
}

QvFile QvFile::getParent() const {
    QvFile copy(*this);
    copy.toNativeSeparators();
    const char* text = copy.path_.c_str();
    const char* last = strrchr(text, qvPathSeparator);
    if (!last) {
        copy.path_.clear();
    } else {
        copy.path_.assign(text, static_cast<int>(last - text));
    }
    return copy;
}

bool QvFile::isDirectory() {
    toNativeSeparators();
    QvStatInfo info;
    return statPath(path_.c_str(), &info) == 0 && (info.mode & QvStatInfo::kFolder) != 0;
}

bool QvFile::exists() {
    toNativeSeparators();
    QvStatInfo info;
    return statPath(path_.c_str(), &info) == 0;
}

bool QvFile::isFile() {
    toNativeSeparators();
    QvStatInfo info;
    return statPath(path_.c_str(), &info) == 0 && (info.mode & QvStatInfo::kFolder) == 0;
}

int QvFile::createDirectories() {
    return ::createDirectories(context_, path_.c_str());
}

bool QvFile::deleteFile() {
    return deleteFileOrFolder(context_, path_.c_str()) == 0;
}

QvStream* QvFile::openRead() const {
    QvFile copy(*this);
    copy.toForwardSlashes();
    if (copy.path_.isEmpty()) return nullptr;
    if (copy.path_.c_str()[0] == '/') return createFileReadStream(copy);

    QvFileSystem* fs = context_ ? context_->getFileSystem() : nullptr;
    QvFileSystemStreamOpener opener = gOpener.load();
    if (fs && opener) return opener(fs, copy.path_.c_str());

    // Without a file system a relative path can only be below the Documents folder.
    QvFile inDocuments(context_, resolveDocumentsFile(context_, copy.path_.c_str(), false));
    return createFileReadStream(inDocuments);
}

bool QvFile::copyFileTo(const QvFile& target) const {
    QvStream* source = openRead();
    if (!source) return false;
    QvStream_WriteOnly_File* out = createFileWriteStreamNoFolders(target);
    if (!out) {
        source->close();
        return false;
    }
    int copied = out->copyFrom(source);
    // A read error, a short write or bytes that cannot be stored (they only
    // show up when the buffers are flushed) all make the copy a failure.
    bool ok = copied >= 0 && source->lastError() == 0 && out->flush() == 0;
    out->close();
    source->close();
    return ok;
}

bool QvFile::readInto(QvMemoryBufferBase<unsigned char>& buffer) const {
    QvStream* s = openRead();
    if (!s) return false;
    readStreamIntoMemoryBuffer(s, buffer);
    s->close();
    return true;
}

bool QvFile::readAll(QvMemoryBufferBase<unsigned char>& buffer) const {
    return readInto(buffer);
}

// ---- Opener of the virtual file system ----

void qvSetFileSystemStreamOpener(QvFileSystemStreamOpener opener) {
    gOpener.store(opener);
}
QvFileSystemStreamOpener qvGetFileSystemStreamOpener() {
    return gOpener.load();
}

// ---- Free helpers ----

void splitFileNameExtension(const QvFile& file, QvString& base, QvString& extension) {
    QvString name = file.getFileName();
    const char* text = name.c_str();
    const char* dot = strrchr(text, '.');
    if (!dot) {
        base = name;
        extension.clear();
        return;
    }
    base.assign(text, static_cast<int>(dot - text));
    extension.set(dot + 1);
}

void splitFileNameExtension(const char* path, QvString& base, QvString& extension) {
    splitFileNameExtension(QvFile(nullptr, path), base, extension);
}

bool isAbsolutePath(const char* text) {
    if (!text || !text[0]) return false;
    if (qvIsPathSeparator(text[0])) return true;
    return text[1] == ':' && qvIsPathSeparator(text[2]);
}

int statPath(const char* text, QvStatInfo* info) {
    if (!text) return -1;
    struct stat st;
    if (!statDisk(diskSpelling(text), &st)) return -1;
    if (info) {
        info->mode = static_cast<uint32_t>(st.st_mode) & 0xFFFFu;
        info->size = st.st_size < 0                                      ? 0u
                     : static_cast<uint64_t>(st.st_size) > 0xFFFFFFFFull ? 0xFFFFFFFFu
                                                                         : static_cast<uint32_t>(st.st_size);
        info->modified = static_cast<int64_t>(st.st_mtime);
    }
    return 0;
}

QvString resolveDocumentsFile(QvContext* context, const char* path, bool keepAbsolute) {
    if (!path) path = "";
    if (keepAbsolute && isAbsolutePath(path)) return QvString(path);
    QvFile result = getDocumentsFolder(context);
    result.appendPath(path);
    result.toNativeSeparators();
    return result.path();
}

QvString getDocumentsFilePath(QvContext* context, const char* path) {
    if (!path) path = "";
    QvFile given(context, path);
    given.toNativeSeparators();
    QvFile documents = getDocumentsFolder(context);
    documents.toNativeSeparators();
    if (isAbsolutePath(path) || documents.isEmpty() || given.path().startsWith(documents.path().c_str()) == 0)
        return given.path();
    const char* rest = given.c_str();
    if (rest[0] == qvPathSeparator) ++rest;
    QvFile result(documents);
    if (rest[0]) {
        result.appendSeparator();
        QvString joined = result.path();
        joined.append(rest);
        result.setPath(joined);
        // The folder goes first so that the caller can create the file.
        QvFile folder = result.getParent();
        if (!folder.isEmpty()) folder.createDirectories();
    }
    return result.path();
}

QvString stripDocumentsPrefix(const QvFile& file, QvContext* context) {
    QvFile path(file);
    path.toForwardSlashes();
    QvFile documents = getDocumentsFolder(context);
    documents.toForwardSlashes();
    documents.dropTrailingSeparator();
    int n = documents.path().length();
    const char* text = path.path().c_str();
    // Only a whole folder name counts: Documents2/x does not lie inside Documents.
    if (n > 0 && path.path().length() > n + 1 && path.path().compareN(documents.path().c_str(), n) == 0 &&
        text[n] == '/')
        return QvString(text + n + 1);
    return path.path();
}

void stripDocumentsPrefix(const char* path, QvString& out, QvContext* context) {
    out = stripDocumentsPrefix(QvFile(context, path), context);
}

unsigned char* loadDiskFile(QvContext*, const char* path, int* size) {
    if (size) *size = 0;
    if (!path) return nullptr;
    if (strncmp(path, "http://", 7) == 0) {
        size_t n = strlen(path);
        if (n > static_cast<size_t>(INT_MAX)) return nullptr;
        unsigned char* copy = static_cast<unsigned char*>(qvCalloc(n + 1, 1));
        if (!copy) return nullptr;
        memcpy(copy, path, n);
        if (size) *size = static_cast<int>(n);
        return copy;
    }
    std::string native = diskSpelling(path);
    if (native.empty()) return nullptr;
    struct stat st;
    if (::stat(native.c_str(), &st) != 0) {
        std::string found;
        if (native[0] != '/' || !qvFindDiskPath(native.c_str(), found) || ::stat(found.c_str(), &st) != 0)
            return nullptr;
        native = found;
    }
    // The size comes back as a signed 32-bit count.
    if (!S_ISREG(st.st_mode) || st.st_size < 0 || static_cast<uint64_t>(st.st_size) > static_cast<uint64_t>(INT_MAX))
        return nullptr;
    size_t count = static_cast<size_t>(st.st_size);
    FILE* f = fopen(native.c_str(), "rb");
    if (!f) return nullptr;
    unsigned char* block = static_cast<unsigned char*>(qvMalloc(count + 1));
    if (!block) {
        fclose(f);
        return nullptr;
    }
    size_t got = count ? qvFileRead(block, count, f) : 0;
    fclose(f);
    if (got != count) {
        qvFree(block);
        return nullptr;
    }
    block[count] = 0;
    if (size) *size = static_cast<int>(count);
    return block;
}

// ---- QvOpenDir ----

QvOpenDir::~QvOpenDir() {
    close();
}

bool QvOpenDir::open(const char* path) {
    close();
    if (!path) return false;
    listing_ = platformListOpen(path);
    return listing_ != nullptr;
}

const QvOpenDirEntry* QvOpenDir::next() {
    if (!listing_) return nullptr;
    QvPlatformListEntry* e = platformListNext(listing_);
    if (!e) return nullptr;
    entry_.name.assign(e->name.data(), static_cast<int>(e->name.size()));
    entry_.isDirectory = e->isDirectory ? 1 : 0;
    return &entry_;
}

void QvOpenDir::close() {
    if (listing_) platformListClose(listing_);
    listing_ = nullptr;
}
