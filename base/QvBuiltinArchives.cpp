#include "base/QvBuiltinArchives.h"

#include <cstring>

#include "base/QvFileSystem.h"

namespace {

const QvBuiltinArchive* currentTable = nullptr;  // null: the built table
int currentCount = 0;

const QvBuiltinArchive* table() { return currentTable ? currentTable : kQvBuiltinArchiveTable; }

}  // namespace

void qvUseBuiltinArchiveTable(const QvBuiltinArchive* replacement, int count) {
    currentTable = replacement;
    currentCount = replacement && count > 0 ? count : 0;
}

int qvBuiltinArchiveCount() {
    return currentTable ? currentCount : kQvBuiltinArchiveTableSize;
}

const QvBuiltinArchive* qvBuiltinArchiveAt(int index) {
    if (index < 0 || index >= qvBuiltinArchiveCount()) return nullptr;
    return &table()[index];
}

const QvBuiltinArchive* qvFindBuiltinArchive(const char* label) {
    if (!label) return nullptr;
    for (int i = 0; i < qvBuiltinArchiveCount(); ++i)
        if (table()[i].label && std::strcmp(table()[i].label, label) == 0) return &table()[i];
    return nullptr;
}

bool qvMountBuiltinArchive(QvFileSystem* fileSystem, const char* label) {
    const QvBuiltinArchive* archive = qvFindBuiltinArchive(label);
    if (!fileSystem || !archive || !archive->data || archive->size <= 0) return false;
    return fileSystem->mountZipMemory(archive->label, archive->data, archive->size) != nullptr;
}
