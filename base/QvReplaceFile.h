#pragma once
// The one way the program writes a file it keeps (mixes, pieces, networks, options, preferences, the side
// files of recordings): the bytes go to a temporary file of this process beside the old one, which is synced,
// renamed over the old file, and its folder synced. A reader, a crash or a full disk sees the old file or the
// new one, whole; a failed save leaves the old file as it was and says so.
//
// Every disk call a save makes goes through one file layer, which tests replace to record the order of the
// calls or to refuse one of them.

#include <cstddef>
#include <string>

#include "base/QvStream.h"

class QvFile;

class QvFileWriteLayer {
public:
    virtual ~QvFileWriteLayer() = default;
    // Each call is the system call of the same name: its result, with errno set on a failure. create makes a
    // new file that must not exist yet.
    virtual int create(const char* path);
    virtual long write(int fd, const void* bytes, size_t count);
    virtual int sync(int fd);
    virtual int close(int fd);
    virtual int rename(const char* from, const char* to);
    // Makes the folder's entries (a rename into it) last.
    virtual int syncFolder(const char* folder);
    virtual int remove(const char* path);
};

// The layer saves go through: the disk's own until a test installs another.
QvFileWriteLayer& qvFileWriteLayer();
// Installs a layer (null: the disk's own again) and returns the one it replaces. Tests only; not for use while
// a save runs on another thread.
QvFileWriteLayer* qvSetFileWriteLayer(QvFileWriteLayer* layer);

// The temporary name a save of the path writes first: the path, this process's id and a number no other save
// of this process has used, so that two processes, or two threads, saving the same file never share one.
std::string qvTemporaryFileName(const char* path);

// Replaces the file at the (native) path by the bytes. 0 on success; otherwise the errno of the step that
// failed, the old file untouched (after a failed folder sync the new file is in place but may not last) and no
// temporary file left. A file that exists and may not be written stays as it is (EACCES).
int qvReplaceFile(const char* path, const void* bytes, size_t size);

// A write stream whose bytes replace the file only when it is closed: close() returns 0 when the file was
// replaced, and -1, the old file kept, when it was not or when a write to the stream failed.
class QvStream_WriteOnly_ReplaceFile : public QvStream_ReadWrite_Memory {
public:
    int write(const void* data, int count) override;
    int close() override;
    // createFolders makes the parent folder and its missing ancestors first.
    virtual bool open(const QvFile& path, bool createFolders);

    const char* nativePath() const { return path_.c_str(); }

private:
    using QvStream_ReadWrite_Memory::open;
    std::string path_;
    bool failed_ = false;
};

// The stream on the file, or null when the path is empty or the stream cannot be made.
QvStream_WriteOnly_ReplaceFile* createFileReplaceStream(const QvFile& file, bool createFolders);
