#include "base/QvBuiltinArchives.h"

#include <cstring>

#include "base/QvFileSystem.h"

int qvBuiltinArchiveCount() {
    return kQvBuiltinArchiveTableSize;
}

const QvBuiltinArchive* qvBuiltinArchiveAt(int index) {
    if (index < 0 || index >= kQvBuiltinArchiveTableSize) return nullptr;
    return &kQvBuiltinArchiveTable[index];
}

const QvBuiltinArchive* qvFindBuiltinArchive(const char* label) {
    if (!label) return nullptr;
    for (int i = 0; i < kQvBuiltinArchiveTableSize; ++i)
        if (std::strcmp(kQvBuiltinArchiveTable[i].label, label) == 0) return &kQvBuiltinArchiveTable[i];
    return nullptr;
}

bool qvMountBuiltinArchive(QvFileSystem* fileSystem, const char* label) {
    const QvBuiltinArchive* archive = qvFindBuiltinArchive(label);
    if (!fileSystem || !archive) return false;
    return fileSystem->mountZipMemory(archive->label, archive->data, archive->size) != nullptr;
}
