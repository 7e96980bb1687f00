#include "base/QvFileSystem.h"

#include <cstring>
#include <new>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/QvContext.h"
#include "base/QvStream.h"
#include "base/QvZipFile.h"

namespace {

char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lowered(const char* text, size_t n) {
    std::string s(text, n);
    for (char& c : s) c = lowerAscii(c);
    return s;
}
std::string lowered(const std::string& text) {
    return lowered(text.data(), text.size());
}

bool isSeparator(char c) {
    return c == '/' || c == '\\';
}

// One leading separator dropped, every '\\' turned into '/'.
std::string virtualForm(const char* path) {
    if (!path) return std::string();
    if (isSeparator(*path)) ++path;
    std::string s(path);
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}

void dropTrailingSeparator(std::string& s) {
    if (!s.empty() && s.back() == '/') s.pop_back();
}

bool startsWithNoCase(const char* text, const std::string& loweredPrefix) {
    for (size_t i = 0; i < loweredPrefix.size(); ++i) {
        if (text[i] == 0 || lowerAscii(text[i]) != loweredPrefix[i]) return false;
    }
    return true;
}

// Older Windows tools store names like dir\file.txt. The names asked of the file system have their '\\'
// turned into '/', so a mounted archive's names are turned the same way, or such an entry could never be
// found (and the listing shows '/').
void useForwardSlashes(QvZipFile* archive) {
    TQvElementListWalker<QvZipItem> w(archive->entries());
    while (QvZipItem* item = w.next())
        if (item->lookupName.findChar('\\')) item->lookupName.replaceChar('\\', '/');
}

const char* const kBuiltInArchives[] = {
    "genmix1_dmaj_qv_cv.zix", "genmix2_dmaj_qv_cv.zix", "genmix3_dmaj_qv_cv.zix", "genmix4_dmaj_qv_cv.zix",
    "genmix5_dmaj_qv_cv.zix", "loopbeats1_cv_qv.zix",   "loopbeats2_cv_qv.zix",   "ravelox_core_data.zix",
    "ravelox_fx.zix",         "ravelox_ui_core.zix",    "ravelox_ui_text.zix",    "SCWaves.zix",
    "user_content.zix",       "zzz_rests_cv_qv.zix",
};

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// QvZipFileMount

QvZipFileMount::QvZipFileMount(QvContext* c) : context(c), mountPoint(c) {}

QvZipFileMount::~QvZipFileMount() {
    // The archive reads through the stream, so it goes first.
    delete archive;
    archive = nullptr;
    if (memoryStream) memoryStream->close();
    memoryStream = nullptr;
}

// ---------------------------------------------------------------------------------------------------------
// QV_DIR

QV_DIR::~QV_DIR() {
    for (QV_DIR_Entry* e = head; e;) {
        QV_DIR_Entry* next = e->next;
        delete e;
        e = next;
    }
}

const QV_DIR_Entry* QV_DIR::next() {
    QV_DIR_Entry* e = cursor;
    if (e) cursor = e->next;
    return e;
}

QV_DIR_Entry* QV_DIR::append(const char* name, int nameLength, bool isDirectory, int size) {
    QV_DIR_Entry* e = new (std::nothrow) QV_DIR_Entry;
    if (!e) return nullptr;
    e->name.assign(name, nameLength);
    e->isDirectory = isDirectory ? 1 : 0;
    e->size = size;
    if (tail)
        tail->next = e;
    else
        head = e;
    tail = e;
    return e;
}

// ---------------------------------------------------------------------------------------------------------
// QvFileSystem

QvFileSystem::QvFileSystem(QvContext* c) : context(c) {}

QvFileSystem::~QvFileSystem() {
    index.clear();
    mounts.clear();
}

void QvFileSystem::indexMount(const QvZipFileMount* mount) {
    if (!mount || !mount->archive) return;
    TQvElementListWalker<QvZipItem> w(mount->archive->entries());
    while (const QvZipItem* item = w.next()) {
        std::string key = lowered(item->lookupName.c_str(), static_cast<size_t>(item->lookupName.length()));
        Slot& own = index[key];
        if (!own.file.item) own.file = Hit{mount, item};
        if (!own.any.item) {
            own.any = Hit{mount, item};
            own.anyIsFolder = false;
        }
        // Every folder above the entry: the text before each '/'.
        for (size_t i = 0; i < key.size(); ++i) {
            if (key[i] != '/') continue;
            Slot& folder = index[key.substr(0, i)];
            if (!folder.any.item) {
                folder.any = Hit{mount, item};
                folder.anyIsFolder = true;
            }
        }
    }
}

void QvFileSystem::rebuildIndex() {
    index.clear();
    TQvElementListWalker<QvZipFileMount> w(mounts);
    while (const QvZipFileMount* m = w.next()) indexMount(m);
}

const QvFileSystem::Slot* QvFileSystem::findSlot(const std::string& key) const {
    auto it = index.find(key);
    return it == index.end() ? nullptr : &it->second;
}

unsigned char* QvFileSystem::loadFile(const char* path, int* size, bool diskFirst) {
    if (size) *size = 0;
    if (!path) return nullptr;
    if (std::strncmp(path, "http://", 7) == 0) {
        size_t n = std::strlen(path);
        unsigned char* copy = static_cast<unsigned char*>(qvCalloc(n + 1, 1));
        if (!copy) return nullptr;
        std::memcpy(copy, path, n);
        if (size) *size = static_cast<int>(n);
        return copy;
    }
    if (diskFirst) {
        if (isAbsolutePath(path)) {
            if (unsigned char* b = loadDiskFile(context, path, size)) return b;
        }
        QvString local = resolveDocumentsFile(context, path, false);
        if (unsigned char* b = loadDiskFile(context, local.c_str(), size)) return b;
    }
    const Slot* slot = findSlot(lowered(virtualForm(path)));
    if (!slot || !slot->file.item) return nullptr;
    // A damaged entry ends the search: a later archive holding the same name is not tried.
    return slot->file.mount->archive->readItem(slot->file.item, size);
}

QvStream_ReadOnly_MemoryBlock* QvFileSystem::openStream(const char* path) {
    int n = 0;
    unsigned char* block = loadFile(path, &n, true);
    if (!block) return nullptr;
    QvStream_ReadOnly_MemoryBlock* s = createOwningMemoryBlockStream(block, n);
    if (!s) qvFree(block);
    return s;
}

int QvFileSystem::getFileInfo(const char* path, QvFileInfo* info) {
    if (!path) return -1;
    QvFileInfo local;
    QvFileInfo* out = info ? info : &local;
    if (isAbsolutePath(path) && statPath(path, out) == 0) return 0;
    QvString docs = resolveDocumentsFile(context, path, false);
    if (statPath(docs.c_str(), out) == 0) return 0;
    std::string v = virtualForm(path);
    dropTrailingSeparator(v);
    const Slot* slot = findSlot(lowered(v));
    if (!slot || !slot->any.item) return -1;
    *out = QvFileInfo();
    out->size = static_cast<uint32_t>(slot->any.item->size);
    out->mode = slot->anyIsFolder ? QvFileInfo::kFolder : 0;
    return 0;
}

bool QvFileSystem::exists(const char* path, int kind) {
    QvFileInfo info;
    if (getFileInfo(path, &info) != 0) return false;
    bool folder = (info.mode & QvFileInfo::kFolder) != 0;
    if (kind == 1) return !folder;
    if (kind == 2) return folder;
    return true;
}

bool QvFileSystem::isInArchive(const char* path) {
    if (!path) return false;
    const Slot* slot = findSlot(lowered(virtualForm(path)));
    return slot && slot->file.item;
}

QV_DIR* QvFileSystem::openDir(const char* path) {
    if (!path) return nullptr;
    QV_DIR* dir = new (std::nothrow) QV_DIR;
    if (!dir) return nullptr;
    dir->init();
    bool ok = true;
    bool sawDot = false, sawDotDot = false;
    std::unordered_set<std::string> seen;

    // Disk first, in the platform's order.
    QvString folder = resolveDocumentsFile(context, path, true);
    QvOpenDir od;
    if (od.open(folder.c_str())) {
        std::string base(folder.c_str());
        if (!base.empty() && base.back() != '/') base.push_back('/');
        while (const QvOpenDirEntry* e = od.next()) {
            const char* name = e->name.c_str();
            bool isDot = std::strcmp(name, ".") == 0;
            bool isDotDot = std::strcmp(name, "..") == 0;
            bool isFolder = isDot || isDotDot;
            int size = 0;
            if (!isDotDot) {
                QvStatInfo st;
                if (statPath((base + name).c_str(), &st) == 0) {
                    size = static_cast<int>(st.size > 0x7FFFFFFFu ? 0x7FFFFFFFu : st.size);
                    if (st.mode & QvStatInfo::kFolder) isFolder = true;
                }
            }
            sawDot = sawDot || isDot;
            sawDotDot = sawDotDot || isDotDot;
            if (!dir->append(name, e->name.length(), isFolder, size)) {
                ok = false;
                break;
            }
            seen.insert(lowered(name, static_cast<size_t>(e->name.length())));
        }
    }

    // Then the archives, mounts in order and entries in order.
    std::string v = virtualForm(path);
    dropTrailingSeparator(v);
    std::string prefix;
    if (!v.empty()) prefix = lowered(v) + "/";
    TQvElementListWalker<QvZipFileMount> mw(mounts);
    while (ok) {
        const QvZipFileMount* m = mw.next();
        if (!m) break;
        if (!m->archive) continue;
        TQvElementListWalker<QvZipItem> iw(m->archive->entries());
        while (const QvZipItem* item = iw.next()) {
            const char* name = item->lookupName.c_str();
            if (!prefix.empty()) {
                if (!startsWithNoCase(name, prefix)) continue;
                name += prefix.size();
                if (*name == 0) continue;  // the folder's own entry
            }
            const char* slash = std::strchr(name, '/');
            size_t n = slash ? static_cast<size_t>(slash - name) : std::strlen(name);
            // A doubled separator would list a nameless folder that leads back to this one.
            if (n == 0) continue;
            std::string key = lowered(name, n);
            if (!seen.insert(key).second) continue;
            if (!dir->append(name, static_cast<int>(n), slash != nullptr, item->size)) {
                ok = false;
                break;
            }
        }
    }

    if (ok && dir->first()) {
        if (!sawDot && !dir->append(".", 1, true, 0)) ok = false;
        if (ok && !sawDotDot && !dir->append("..", 2, true, 0)) ok = false;
    }
    if (!ok || !dir->first()) {
        dir->release();
        return nullptr;
    }
    dir->rewind();
    return dir;
}

QvZipFileMount* QvFileSystem::mountZipMemory(const char*, const void* data, int size) {
    if (!data || size <= 0) return nullptr;
    QvZipFileMount* mount = new QvZipFileMount(context);
    mount->memoryStream = createMemoryBlockStream(data, size);
    mount->archive = new QvZipFile(context);
    if (!mount->memoryStream || !mount->archive->openStream(mount->memoryStream) || mounts.append(mount) != 0) {
        delete mount;
        return nullptr;
    }
    useForwardSlashes(mount->archive);
    indexMount(mount);
    return mount;
}

QvZipFileMount* QvFileSystem::mountZipFile(const QvFile& archivePath, const QvFile& mountPoint, int flag) {
    if (flag != 0 || archivePath.isEmpty()) return nullptr;
    if (!mountPoint.isEmpty() && !mountPoint.isAbsolute()) return nullptr;
    QvZipFileMount* mount = new QvZipFileMount(context);
    mount->mountPoint = mountPoint;
    mount->mountPoint.setContext(context);
    mount->archive = new QvZipFile(context);
    // The new archive opens before the old mount goes, so a damaged replacement leaves the old one in place.
    if (!mount->archive->openFile(archivePath)) {
        delete mount;
        return nullptr;
    }
    useForwardSlashes(mount->archive);
    std::vector<QvZipFileMount*> replaced;
    TQvElementListWalker<QvZipFileMount> w(mounts);
    while (QvZipFileMount* m = w.next()) {
        if (m->archive && !m->archive->getPath().isEmpty() && m->archive->getPath().equals(archivePath))
            replaced.push_back(m);
    }
    if (mounts.append(mount) != 0) {
        delete mount;
        return nullptr;
    }
    for (QvZipFileMount* m : replaced) {
        mounts.remove(m);
        delete m;
    }
    if (replaced.empty())
        indexMount(mount);
    else
        rebuildIndex();
    return mount;
}

QvZipFileMount* QvFileSystem::mountZipFile(const char* archivePath) {
    return mountZipFile(QvFile(context, archivePath), QvFile(context), 0);
}

// ---------------------------------------------------------------------------------------------------------
// Folder scan

bool isBuiltInArchiveName(const char* name) {
    if (!name) return false;
    for (const char* builtIn : kBuiltInArchives)
        if (std::strcmp(name, builtIn) == 0) return true;
    return false;
}

void mountZipFolder(QvContext* context, const char* folder) {
    if (!context || !folder) return;
    QvFileSystem* fs = context->getFileSystem();
    if (!fs) return;
    std::vector<std::string> names;
    {
        QvOpenDir od;
        if (!od.open(folder)) return;
        while (const QvOpenDirEntry* e = od.next()) {
            const char* name = e->name.c_str();
            const char* dot = std::strrchr(name, '.');
            if (!dot) continue;
            std::string ext = lowered(dot, std::strlen(dot));
            if (ext != ".zip" && ext != ".zix") continue;
            if (isBuiltInArchiveName(name)) continue;
            names.emplace_back(name);
        }
    }
    for (const std::string& name : names) {
        QvFile p(context, folder);
        p.appendPath(name.c_str());
        fs->mountZipFile(p, QvFile(context), 0);
    }
}

void mountZipFolder(QvContext* context, const QvFile& root, const char* folder) {
    QvFile p(context, root);
    p.appendPath(folder ? folder : "");
    mountZipFolder(context, p.c_str());
}

// ---------------------------------------------------------------------------------------------------------
// Wiring into the context and QvFile

QvFileSystem* qvCreateFileSystem(QvContext* owner) {
    return new (std::nothrow) QvFileSystem(owner);
}
void qvDestroyFileSystem(QvFileSystem* fs) {
    delete fs;
}
unsigned char* qvLoadThroughFileSystem(QvFileSystem* fs, const char* path, int* size, bool diskFirst) {
    return fs ? fs->loadFile(path, size, diskFirst) : nullptr;
}
QvStream* qvOpenThroughFileSystem(QvFileSystem* fs, const char* path) {
    return fs ? fs->openStream(path) : nullptr;
}

void qvInstallFileSystem() {
    QvFileSystemHooks hooks;
    hooks.create = qvCreateFileSystem;
    hooks.destroy = qvDestroyFileSystem;
    hooks.loadFile = qvLoadThroughFileSystem;
    QvContext::setFileSystemHooks(hooks);
    qvSetFileSystemStreamOpener(qvOpenThroughFileSystem);
}
