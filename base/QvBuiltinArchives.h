#pragma once
// The zip archives built into the program. The build zips each folder of resources/ and embeds it; the
// table of them sits in the lowest library, so every program that has a file system has them too.
//
// Everything here reads the current table, which is the built one unless a test put its own in place
// (qvUseBuiltinArchiveTable): registration and lookups by label follow it.

class QvFileSystem;

struct QvBuiltinArchive {
    const char* label;  // names the archive in the build; not a path
    const unsigned char* data;
    int size;
};

int qvBuiltinArchiveCount();
const QvBuiltinArchive* qvBuiltinArchiveAt(int index);
// Null when no archive of that label is built in.
const QvBuiltinArchive* qvFindBuiltinArchive(const char* label);
// Mounts the archive of that label in place (not copied); false when it is not built in or not readable.
bool qvMountBuiltinArchive(QvFileSystem* fileSystem, const char* label);

// Puts a table of count archives in place of the built one (borrowed: it and its bytes must outlive its
// use); a null table restores the built one. Not for concurrent use: tests and tools swap it between runs.
void qvUseBuiltinArchiveTable(const QvBuiltinArchive* table, int count);

// A table in place for the life of the object; the built one comes back after it.
class QvBuiltinArchiveTableScope {
public:
    QvBuiltinArchiveTableScope(const QvBuiltinArchive* table, int count) { qvUseBuiltinArchiveTable(table, count); }
    ~QvBuiltinArchiveTableScope() { qvUseBuiltinArchiveTable(nullptr, 0); }
    QvBuiltinArchiveTableScope(const QvBuiltinArchiveTableScope&) = delete;
    QvBuiltinArchiveTableScope& operator=(const QvBuiltinArchiveTableScope&) = delete;
};

// Supplied by the embedding library.
extern const QvBuiltinArchive kQvBuiltinArchiveTable[];
extern const int kQvBuiltinArchiveTableSize;
