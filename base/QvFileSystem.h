#pragma once
// One file tree for the whole program: a name is looked up on disk (as an absolute path, then below the
// user's Documents folder) and then in the zip archives mounted into the tree, whose entries all appear at
// its root. Names in the archives compare ignoring ASCII case.

#include <string>
#include <unordered_map>

#include "base/QvBase.h"
#include "base/QvElementList.h"
#include "base/QvFile.h"
#include "base/QvString.h"

class QvContext;
class QvStream;
class QvStream_ReadOnly_MemoryBlock;
class QvZipFile;
class QvZipItem;

// Mode word 0x4000 marks a folder. A name found in an archive reports only its size and that mark.
using QvFileInfo = QvStatInfo;

// One mounted archive.
class QvZipFileMount {
public:
    explicit QvZipFileMount(QvContext* context);
    virtual ~QvZipFileMount();
    QvZipFileMount(const QvZipFileMount&) = delete;
    QvZipFileMount& operator=(const QvZipFileMount&) = delete;

    QvContext* context;
    // For a memory mount: the stream over the caller's bytes, which it borrows.
    QvStream_ReadOnly_MemoryBlock* memoryStream = nullptr;
    // Stored only: every entry is found at the root whatever the mount point.
    QvFile mountPoint;
    QvZipFile* archive = nullptr;
};

// One entry of a folder listing.
struct QV_DIR_Entry {
    QV_DIR_Entry* next = nullptr;
    QvString name;
    uint8_t isDirectory = 0;  // 1 for a folder
    int size = 0;             // a subfolder found in an archive carries the size of the first entry below it
};

// A merged folder listing; its entries go with its last release.
class QV_DIR : public QvBase {
public:
    QV_DIR() = default;
    ~QV_DIR() override;

    // The entry at the cursor, advancing; null at the end.
    const QV_DIR_Entry* next();
    const char* nextName() {
        const QV_DIR_Entry* e = next();
        return e ? e->name.c_str() : nullptr;
    }
    void rewind() { cursor = head; }
    // Null when memory runs out.
    QV_DIR_Entry* append(const char* name, int nameLength, bool isDirectory, int size);
    const QV_DIR_Entry* first() const { return head; }

private:
    QV_DIR_Entry* head = nullptr;
    QV_DIR_Entry* tail = nullptr;
    QV_DIR_Entry* cursor = nullptr;
};

class QvFileSystem {
public:
    explicit QvFileSystem(QvContext* context = nullptr);
    virtual ~QvFileSystem();
    QvFileSystem(const QvFileSystem&) = delete;
    QvFileSystem& operator=(const QvFileSystem&) = delete;

    void setContext(QvContext* c) { context = c; }
    QvContext* getContext() const { return context; }

    // The whole file as a new block of size + 1 bytes (NUL after the data, freed with qvFree), or null. With
    // diskFirst false only the mounts are searched. A path beginning with "http://" yields its own text.
    unsigned char* loadFile(const char* path, int* size, bool diskFirst = true);
    // An owning memory-block stream over the loaded file, or null.
    QvStream_ReadOnly_MemoryBlock* openStream(const char* path);
    // 0 when found (info filled), -1 when not.
    int getFileInfo(const char* path, QvFileInfo* info);
    // kind 1: a file; kind 2: a folder; any other kind: found at all.
    bool exists(const char* path, int kind);
    // The disk folder and the archives merged, then "." and ".." when the disk did not give them; null when
    // nothing lists. Release the result when done.
    QV_DIR* openDir(const char* path);
    // Whether some mounted archive has an entry of that name.
    bool isInArchive(const char* path);
    bool isZipEntry(const char* path) { return isInArchive(path); }

    // Mounts an archive held in memory (neither copied nor owned: the bytes must outlive the file system).
    // The label is not used. Null when the bytes are not a readable archive.
    QvZipFileMount* mountZipMemory(const char* label, const void* data, int size);
    QvZipFileMount* mountZipMemory(const void* data, int size) { return mountZipMemory(nullptr, data, size); }
    // Mounts a disk archive; the flag must be 0 and the mount point empty or absolute. A mount of the same
    // file (ignoring case) is replaced only once the new one has opened, so a failed remount keeps the old.
    QvZipFileMount* mountZipFile(const QvFile& archivePath, const QvFile& mountPoint, int flag = 0);
    QvZipFileMount* mountZipFile(const char* archivePath);

    // In mount order.
    const TQvElementList<QvZipFileMount>& getMounts() const { return mounts; }
    int mountCount() const { return mounts.count(); }

private:
    struct Hit {
        const QvZipFileMount* mount = nullptr;
        const QvZipItem* item = nullptr;
    };
    // For a lower-cased name: the first entry of that name, and the first entry of that name or below it as
    // a folder, each in mount order and then directory order.
    struct Slot {
        Hit file;
        Hit any;
        bool anyIsFolder = false;
    };

    void indexMount(const QvZipFileMount* mount);
    void rebuildIndex();
    const Slot* findSlot(const std::string& key) const;

    QvContext* context = nullptr;
    TQvElementList<QvZipFileMount> mounts;
    std::unordered_map<std::string, Slot> index;
};

// The archives built into the program, which a folder scan never mounts from disk (byte-exact names).
bool isBuiltInArchiveName(const char* name);
// Mounts every ".zip" or ".zix" file (any case) of a disk folder into the context's file system, except the
// names of the built-in archives. A folder that cannot be listed mounts nothing; failures are not reported.
void mountZipFolder(QvContext* context, const char* folder);
// The same for a folder below a root (joined with QvFile::appendPath).
void mountZipFolder(QvContext* context, const QvFile& root, const char* folder);

// The file system's side of the context's hooks and of QvFile's opener. A context and QvFile start out with
// these (statically, so no link can leave a context without its file system).
QvFileSystem* qvCreateFileSystem(QvContext* owner);
void qvDestroyFileSystem(QvFileSystem* fileSystem);
unsigned char* qvLoadThroughFileSystem(QvFileSystem* fileSystem, const char* path, int* size, bool diskFirst);
QvStream* qvOpenThroughFileSystem(QvFileSystem* fileSystem, const char* path);

// Makes the file system again the one every new context owns and the one relative QvFile paths are read
// through, after other hooks were set; calling it again changes nothing.
void qvInstallFileSystem();
