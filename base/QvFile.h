#pragma once
// File names: a path bound to the process-wide context, with path editing,
// disk tests and opening as a stream; the Documents-relative helpers, whole
// disk file reads and the disk folder iterator.
//
// Paths have a virtual spelling with '/' (archives, the virtual file system)
// and a native spelling for disk calls; on this platform both use '/'. Every
// operation accepts '\\' as a separator on input. Relative paths are relative
// to the user's Documents folder. Path lengths are not limited.

#include <cstdint>

#include "base/QvBase.h"
#include "base/QvString.h"

class QvContext;
class QvFileSystem;
class QvStream;
struct QvPlatformList;

constexpr char qvPathSeparator = '/';

inline bool qvIsPathSeparator(char c) {
    return c == '/' || c == '\\';
}

class QvFile : public QvBase {
public:
    explicit QvFile(QvContext* context = nullptr);
    QvFile(QvContext* context, const char* text);
    QvFile(QvContext* context, const QvString& text);
    QvFile(QvContext* context, const QvFile& other);
    QvFile(const QvFile& other);
    QvFile& operator=(const QvFile& other);
    ~QvFile() override;

    using QvBase::init;
    virtual bool init(const QvString& path);

    QvContext* getContext() const { return context_; }
    void setContext(QvContext* context) { context_ = context; }
    void setPath(const char* text);
    void setPath(const QvString& text);
    const QvString& path() const { return path_; }
    const char* c_str() const { return path_.c_str(); }
    bool isEmpty() const;
    bool isAbsolute() const;
    // Paths equal ignoring ASCII case.
    bool equals(const QvFile& other) const;

    // Path editing, in place.
    void toNativeSeparators();
    void toForwardSlashes();
    // Removes one trailing separator.
    void dropTrailingSeparator();
    // Drops one leading separator and turns every '\\' into '/'.
    void toVirtualPath();
    void toVirtualPath(const char* text);
    // An empty component changes nothing; "/" goes in between unless the
    // component begins with a separator.
    void appendPath(const char* component);
    void appendPath(const QvString& component);
    // Like appendPath, but an empty component still adds "/".
    void addPath(const char* component);
    void appendSeparator();

    // Queries on a copy of the path.
    QvString getFileName() const;
    // The path before the last separator; empty when there is none.
    QvFile getParent() const;

    // Disk tests; each first turns the own path into native separators.
    bool isDirectory();
    bool exists();
    bool isFile();

    // Creates the folder and all missing parents; 0 on success.
    int createDirectories();
    // Deletes the file or removes the (empty) folder.
    bool deleteFile();
    // A path that begins with a separator is read from disk; any other goes
    // through the context's virtual file system. Null when it cannot be opened.
    QvStream* openRead() const;
    // False when either file cannot be opened or any byte fails to arrive.
    bool copyFileTo(const QvFile& target) const;
    // Reads the whole file into the buffer; false when it cannot be opened.
    bool readInto(QvMemoryBufferBase<unsigned char>& buffer) const;
    // Like readInto, but the buffer stays as it was when the file cannot be read.
    bool readAll(QvMemoryBufferBase<unsigned char>& buffer) const;

private:
    QvContext* context_ = nullptr;
    QvString path_;
};

// The virtual file system answers relative paths for QvFile::openRead. Its
// owner installs this opener; until then (or when the context has no file
// system) a relative path is read from disk below the Documents folder.
using QvFileSystemStreamOpener = QvStream* (*)(QvFileSystem* fileSystem, const char* virtualPath);
void qvSetFileSystemStreamOpener(QvFileSystemStreamOpener opener);
QvFileSystemStreamOpener qvGetFileSystemStreamOpener();

// At its last '.' of the file name: base before, extension after (no dot);
// without a dot the whole name and an empty extension.
void splitFileNameExtension(const QvFile& file, QvString& base, QvString& extension);
void splitFileNameExtension(const char* path, QvString& base, QvString& extension);

// A leading separator, or a drive letter, ':' and a separator.
bool isAbsolutePath(const char* text);

struct QvStatInfo {
    static constexpr uint32_t kFolder = 0x4000;
    static constexpr uint32_t kOwnerWrite = 0x80;
    uint32_t mode = 0;
    uint32_t size = 0;     // bytes, saturated at 0xFFFFFFFF
    int64_t modified = 0;  // seconds since 1970
};
// The C runtime stat of a path in either spelling; 0 on success.
int statPath(const char* text, QvStatInfo* info);

// An absolute path unchanged when keepAbsolute is set; otherwise the path
// below the Documents folder, in native separators.
QvString resolveDocumentsFile(QvContext* context, const char* path, bool keepAbsolute);
// An absolute path or one already inside Documents unchanged; otherwise the
// path below Documents, whose folder is created first.
QvString getDocumentsFilePath(QvContext* context, const char* path);
// The path relative to the Documents folder when it lies inside it, else the
// path unchanged; forward slashes in both cases.
QvString stripDocumentsPrefix(const QvFile& file, QvContext* context);
void stripDocumentsPrefix(const char* path, QvString& out, QvContext* context);

// A whole disk file as a new NUL-terminated block from the base allocator
// (freed with qvFree) and its size; null when it cannot be read whole. A path
// that begins with "http://" is not read: its own text is the result.
unsigned char* loadDiskFile(QvContext* context, const char* path, int* size);

struct QvOpenDirEntry {
    QvString name;
    uint8_t isDirectory = 0;  // 1 for a folder
};

// Lists one disk folder entry by entry.
class QvOpenDir {
public:
    QvOpenDir() = default;
    ~QvOpenDir();
    QvOpenDir(const QvOpenDir&) = delete;
    QvOpenDir& operator=(const QvOpenDir&) = delete;

    // Ends any listing held and starts a new one; false when the folder
    // cannot be listed.
    bool open(const char* path);
    // The next entry, or null at the end. The record is the iterator's own and
    // is overwritten by the next call.
    const QvOpenDirEntry* next();
    void close();

private:
    QvPlatformList* listing_ = nullptr;
    QvOpenDirEntry entry_;
};
