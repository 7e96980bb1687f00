#pragma once
// Zip archives: the archives built into the program, content packs on disk and the zip envelopes of shared
// documents. An archive opens over any stream or over a disk file, lists its entries and reads an entry whole
// into memory. Disk archives keep their file closed between accesses, so dozens of mounted packs hold no
// file descriptors.

#include <cstdint>

#include "base/QvBase.h"
#include "base/QvElementList.h"
#include "base/QvFile.h"
#include "base/QvString.h"

class QvContext;
class QvStream;
class QvStream_ReadOnly_File;
class QvStream_ReadOnly_MemoryBlock;
struct QvZipFile_Private;

// One archive entry.
class QvZipItem {
public:
    QvZipItem() = default;
    virtual ~QvZipItem() = default;

    // Exactly as stored (at most 511 bytes).
    QvString name;
    // A name stored with a leading '/' or '\\' loses that character and has every '\\' turned into '/';
    // any other name is used as stored (mounting the archive into the file system turns its '\\' too).
    QvString lookupName;
    // Uncompressed size as the directory claims it (saturated at INT32_MAX); reading checks it against the data.
    int size = 0;
    // Year, month (0-11), day, hour, minute, second, 0.
    int date[7] = {};

    // Where the entry sits in the archive's directory, so that it is read without a search.
    uint64_t directoryOffset = 0;
    uint64_t fileIndex = 0;
};

// Sets lookup from a stored name by the rule above.
void qvZipLookupName(const char* storedName, QvString& lookup);

// A read-only view of a disk file that holds the file open only while it is being read. Every read and seek
// reopens it on demand at the remembered position.
class LowImpactStream {
public:
    explicit LowImpactStream(const QvFile& path);
    ~LowImpactStream();
    LowImpactStream(const LowImpactStream&) = delete;
    LowImpactStream& operator=(const LowImpactStream&) = delete;

    // Whether the file could be opened when the object was made.
    bool isValid() const { return valid; }
    bool ensureOpen();
    // Closes the file; the position stays.
    void close();
    // seek(0, 0) only forgets the position and closes the file, without touching the disk.
    int seek(int offset, int origin);
    int read(void* buffer, int count);
    // The position, whether or not the file is open.
    int tell() const { return position; }
    int lastError() const;
    bool isOpen() const { return file != nullptr; }
    // File size seen when the object was made.
    int64_t fileSize() const { return size; }
    const QvFile& getPath() const { return path; }

private:
    QvFile path;
    QvStream_ReadOnly_File* file = nullptr;
    int position = 0;
    int64_t size = 0;
    bool valid = false;
};

class QvZipFile : public QvBase {
public:
    // An archive over the stream, or null when it cannot be opened. The stream stays the caller's and must
    // outlive the archive.
    static QvZipFile* create(QvContext* context, QvStream* stream);
    // An archive over a disk file (closed between accesses), or null.
    static QvZipFile* createFromFile(QvContext* context, const QvFile& path);

    explicit QvZipFile(QvContext* context = nullptr);
    ~QvZipFile() override;

    virtual bool openStream(QvStream* stream);
    virtual bool openFile(const QvFile& path);
    // Refuses: an archive needs a stream or a file.
    virtual bool open();
    // Opens over a private copy of the bytes; false for an empty block.
    virtual bool openCopy(const void* data, int size);

    // The entry count of the archive's directory.
    int entryCount() const { return numberOfEntries; }
    // Entries in directory order; walk it with a TQvElementListWalker.
    TQvElementList<QvZipItem>& entries() { return items; }
    const TQvElementList<QvZipItem>& entries() const { return items; }

    // The first entry (in directory order) whose stored name equals the name ignoring ASCII case; names of
    // more than 255 bytes are never found.
    const QvZipItem* findEntry(const char* storedName) const;
    // The whole entry as a new block of size + 1 bytes (NUL after the data, freed with qvFree), or null when
    // the entry is missing or damaged (a size the data cannot hold, a short read, an inflate or CRC error).
    unsigned char* readEntry(const QvFile& name, int* size);
    unsigned char* readEntry(const char* name, int* size);
    // The same for an entry of this archive's own list.
    unsigned char* readItem(const QvZipItem* item, int* size);

    const QvFile& getPath() const { return path; }
    QvContext* getContext() const { return context; }
    QvStream* getStream() const { return stream; }
    // Whether the archive currently holds its disk file open (always false between accesses).
    bool holdsOpenFile() const;

private:
    bool openReader(const void* handle);
    bool readDirectory();
    unsigned char* readCurrentEntry(int* size);
    void closeLowImpact();

    QvFile path;
    TQvElementList<QvZipItem> items;
    QvContext* context = nullptr;
    QvZipFile_Private* priv = nullptr;
    QvStream* stream = nullptr;
    int numberOfEntries = 0;
    int64_t archiveSize = 0;
    QvMemoryBufferBase<unsigned char> copy;
    QvStream_ReadOnly_MemoryBlock* copyStream = nullptr;
};

// Writes count deflated entries (default level, zero date and attributes, no comment) into the target, a
// growable memory stream as a rule; names[i] holds buffers[i]. The archive name is handed to the writer and
// not otherwise used. True when every step succeeded; on failure the target holds a partial archive.
bool writeZipArchive(QvStream* target, const char* archiveName, int count, const char* const* names,
                     const QvMemoryBufferBase<unsigned char>* const* buffers);
// The same with one stream per entry, each read whole from its start (the streams stay the caller's).
bool writeZipArchive(QvStream* target, const char* archiveName, int count, const char* const* names,
                     QvStream* const* streams);
