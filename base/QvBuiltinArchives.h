#pragma once
// The zip archives built into the program. The build zips each folder of resources/ and embeds it; the
// table of them sits in the lowest library, so every program that has a file system has them too.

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

// Supplied by the embedding library.
extern const QvBuiltinArchive kQvBuiltinArchiveTable[];
extern const int kQvBuiltinArchiveTableSize;
