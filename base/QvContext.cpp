#include "base/QvContext.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "base/QvFile.h"
#include "base/QvFileSystem.h"
#include "base/QvPlatform.h"

namespace {
// Every context is made with the file system attached. The hooks are set here, at constant initialization,
// rather than registered by the file system's own unit from a static initializer: a static library's member
// that nothing names is left out of the link, initializer and all, and its contexts would have no file system.
constinit QvFileSystemHooks gFileSystemHooks{qvCreateFileSystem, qvDestroyFileSystem, qvLoadThroughFileSystem};
}  // namespace

// ---------------------------------------------------------------- QvNda

bool QvNda::init(QvContext* ownerContext, const char* entryName, void* entryValue, int entryInt) {
    if (!QvBase::init()) return false;
    owner = ownerContext;
    name.set(entryName);
    value = entryValue;
    intValue = entryInt;
    return true;
}

void QvNda::release() {
    if (refCount == 1 && owner) owner->removeNamedData(this, false);
    QvBase::release();
}

// ---------------------------------------------------------------- QvCachedFile

QvCachedFile::~QvCachedFile() {
    qvFree(data);
}

bool QvCachedFile::init(QvContext* ownerContext, const char* fileName) {
    if (!QvBase::init()) return false;
    owner = ownerContext;
    if (!owner || !fileName) return false;
    data = owner->loadFile(fileName, &size, true);
    if (!data) return false;
    name.set(fileName);
    return true;
}

void QvCachedFile::release() {
    if (refCount == 1 && owner) owner->removeCachedFile(this, false);
    QvBase::release();
}

// ---------------------------------------------------------------- QvContext

void QvContext::setFileSystemHooks(const QvFileSystemHooks& hooks) {
    gFileSystemHooks = hooks;
}

const QvFileSystemHooks& QvContext::getFileSystemHooks() {
    return gFileSystemHooks;
}

QvContext::QvContext(const char* name, int contextFlags) : flags(contextFlags) {
    qvAssert(qvIsLittleEndian());
    namedData.setOwnsElements(false);
    if (gFileSystemHooks.create) fileSystem = gFileSystemHooks.create(this);
    setAppName(name);
}

QvContext::~QvContext() {
    releaseAllNamedData();
    // Cached files and the named-data nodes go before the file system, which goes last.
    cachedFiles.clear();
    namedData.clear();
    setFileSystem(nullptr);
}

void QvContext::setFileSystem(QvFileSystem* fs) {
    if (fileSystem == fs) return;
    QvFileSystem* old = fileSystem;
    fileSystem = fs;
    if (old && gFileSystemHooks.destroy) gFileSystemHooks.destroy(old);
}

unsigned char* QvContext::loadFile(const char* path, int* size, bool diskFirst) {
    int ignored = 0;
    if (!size) size = &ignored;
    *size = 0;
    if (!path) return nullptr;
    if (strncmp(path, "http://", 7) == 0) return loadDiskFile(this, path, size);
    if (fileSystem && gFileSystemHooks.loadFile) return gFileSystemHooks.loadFile(fileSystem, path, size, diskFirst);
    if (!diskFirst) return nullptr;  // only the mounts were asked for, and there are none
    // Without a file system the disk is all there is: the path as an absolute one, then below Documents.
    std::string found;
    if (isAbsolutePath(path) && qvFindDiskPath(path, found)) {
        if (unsigned char* data = loadDiskFile(this, found.c_str(), size)) return data;
    }
    QvString documentsPath = resolveDocumentsFile(this, path, false);
    if (qvFindDiskPath(documentsPath.c_str(), found)) return loadDiskFile(this, found.c_str(), size);
    *size = 0;
    return nullptr;
}

void QvContext::setSharedService(SharedClock* clock) {
    qvAssert(!(sharedClock && clock));
    sharedClock = clock;
}

QvNda* QvContext::addNamedData(const char* name, void* value, int intValue) {
    if (!name) {
        qvAssert(false);
        return nullptr;
    }
    // The test and the append form one step, so two threads cannot register the same name.
    namedData.lock();
    QvNda* entry = nullptr;
    if (findNamedData(name)) {
        qvAssert(false);
    } else if ((entry = new (std::nothrow) QvNda)) {
        if (!entry->init(this, name, value, intValue) || namedData.append(entry) != 0) {
            delete entry;
            entry = nullptr;
        }
    }
    namedData.unlock();
    return entry;
}

QvNda* QvContext::findNamedData(const char* name) {
    if (!name) return nullptr;
    QvNda* found = nullptr;
    namedData.lock();
    TQvElementListWalker<QvNda> walker(namedData);
    while (QvNda* entry = walker.next()) {
        if (strcmp(entry->getName(), name) == 0) {
            found = entry;
            break;
        }
    }
    namedData.unlock();
    return found;
}

void* QvContext::getNamedValue(const char* name) {
    QvNda* entry = findNamedData(name);
    return entry ? entry->getValue() : nullptr;
}

void QvContext::releaseNamedDataByName(const char* name) {
    if (QvNda* entry = findNamedData(name)) entry->release();
}

void QvContext::removeNamedData(QvNda* entry, bool release) {
    if (!entry) return;
    if (!namedData.remove(entry) && release) {
        qvAssert(false);
        entry->release();
    }
}

void QvContext::releaseAllNamedData() {
    namedData.lock();
    while (namedData.count() > 0) delete namedData.removeLast();
    namedData.unlock();
}

QvCachedFile* QvContext::findCachedFile(const char* name) {
    if (!name) return nullptr;
    QvCachedFile* found = nullptr;
    cachedFiles.lock();
    TQvElementListWalker<QvCachedFile> walker(cachedFiles);
    while (QvCachedFile* entry = walker.next()) {
        if (qvStricmp(entry->getName(), name) == 0) {
            found = entry;
            break;
        }
    }
    cachedFiles.unlock();
    return found;
}

QvCachedFile* QvContext::addCachedFile(const char* name) {
    if (!name || findCachedFile(name)) return nullptr;
    auto* entry = new (std::nothrow) QvCachedFile;
    if (!entry) return nullptr;
    if (!entry->init(this, name)) {
        delete entry;
        return nullptr;
    }
    // The file is read outside the lock; whoever registers the name first keeps it.
    cachedFiles.lock();
    bool added = !findCachedFile(name) && cachedFiles.append(entry) == 0;
    cachedFiles.unlock();
    if (!added) {
        delete entry;
        return nullptr;
    }
    return entry;
}

void QvContext::removeCachedFile(QvCachedFile* entry, bool release) {
    if (!entry) return;
    if (!cachedFiles.remove(entry) && release) {
        qvAssert(false);
        entry->release();
    }
}

void QvContext::setLastErrorText(const char* text) {
    lastErrorText.set(text);
}

void QvContext::clearLastErrorText() {
    lastErrorText.clear();
}

namespace {

// The language part of a POSIX locale name such as "de_DE.UTF-8": two or three letters, then the end or one
// of '_', '.', '@'. "C" and "POSIX" name no language.
bool localeLanguage(const char* locale, char out[3]) {
    if (!locale) return false;
    int n = 0;
    while (n < 4 && isalpha(static_cast<unsigned char>(locale[n]))) ++n;
    char after = locale[n];
    if (n < 2 || n > 3 || !(after == 0 || after == '_' || after == '.' || after == '@')) return false;
    if (strncmp(locale, "POSIX", 5) == 0) return false;
    out[0] = static_cast<char>(tolower(static_cast<unsigned char>(locale[0])));
    out[1] = static_cast<char>(tolower(static_cast<unsigned char>(locale[1])));
    out[2] = 0;
    return true;
}

}  // namespace

const char* QvContext::getLanguage() {
    if (language[0]) return language;
    strcpy(language, "en");
    // The variables that decide the messages' language, in the order the C library weighs them.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = getenv(variable);
        if (!value || !*value) continue;
        char code[3];
        if (localeLanguage(value, code)) memcpy(language, code, 3);
        break;
    }
    return language;
}

void QvContext::setAppName(const char* name) {
    qvAssert(appName.isEmpty());
    appName.set(name);
}

const char* getUiLanguage(QvContext* context) {
    return context ? context->getLanguage() : "en";
}
