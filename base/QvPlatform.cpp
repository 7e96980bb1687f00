#include "base/QvPlatform.h"

#include <dirent.h>
#include <fcntl.h>
#include <juce_core/juce_core.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>
#include <thread>

#include "base/QvBase.h"
#include "base/QvFile.h"

extern char** environ;

// ---------------------------------------------------------------- clock, process, debugger

namespace {
std::atomic<QvTimeSource> gTimeSource{nullptr};
std::atomic<QvDebugSink> gDebugSink{nullptr};
std::atomic<QvLaunchHook> gLaunchHook{nullptr};
}  // namespace

uint32_t qvGetTimeMs() {
    if (QvTimeSource source = gTimeSource.load(std::memory_order_acquire)) return source();
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);
}

void qvSetTimeSource(QvTimeSource source) {
    gTimeSource.store(source, std::memory_order_release);
}

int qvGetProcessId() {
    return static_cast<int>(getpid());
}

void qvSetDebugSink(QvDebugSink sink) {
    gDebugSink.store(sink, std::memory_order_release);
}

void qvDebugPrintf(const char* format, ...) {
    if (!format) return;
    constexpr size_t kLimit = 10000;
    char* block = static_cast<char*>(qvCalloc(kLimit + 1, 1));
    if (!block) return;
    va_list args;
    va_start(args, format);
    vsnprintf(block, kLimit + 1, format, args);
    va_end(args);
    if (QvDebugSink sink = gDebugSink.load(std::memory_order_acquire))
        sink(block);
    else
        fputs(block, stderr);
    qvFree(block);
}

// ---------------------------------------------------------------- shell

namespace {

int spawnDetached(const std::vector<std::string>& argv) {
    if (argv.empty() || argv[0].empty()) return -1;
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
    // The handler returns at once (it hands the document to the desktop); reap it so it leaves no zombie.
    try {
        std::thread([pid] {
            int status = 0;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (...) {
    }
    return 0;
}

int launch(const std::vector<std::string>& argv) {
    if (QvLaunchHook hook = gLaunchHook.load(std::memory_order_acquire)) return hook(argv);
    return spawnDetached(argv);
}

bool startsWithNoCase(const char* text, const char* prefix) {
    return qvStrnicmp(text, prefix, static_cast<int>(strlen(prefix))) == 0;
}

// A scheme of two letters or more followed by ':' ("http:", "mailto:", "file:"); a drive letter is not one.
bool looksLikeUrl(const char* text) {
    if (!isalpha(static_cast<unsigned char>(text[0]))) return false;
    const char* p = text + 1;
    while (isalnum(static_cast<unsigned char>(*p)) || *p == '+' || *p == '-' || *p == '.') ++p;
    return *p == ':' && p - text >= 2;
}

// The argument handed to the handler: URLs as they stand, anything else as the existing disk path. Relative
// paths become absolute, so nothing can reach the handler looking like one of its options.
bool handlerArgument(const char* target, std::string& out) {
    if (!target || !*target) return false;
    if (looksLikeUrl(target)) {
        out = target;
        return true;
    }
    qvFindDiskPath(target, out);
    return !out.empty() && out[0] != '-';
}

}  // namespace

void qvSetLaunchHook(QvLaunchHook hook) {
    gLaunchHook.store(hook, std::memory_order_release);
}

int qvLaunch(const std::vector<std::string>& argv) {
    if (argv.empty() || argv[0].empty()) return -1;
    return launch(argv);
}

void shellOpen(const char* file) {
    std::string arg;
    if (!handlerArgument(file, arg)) return;
    launch({"xdg-open", arg});
}

int openUrl(QvContext*, const char* url) {
    std::string arg;
    if (!handlerArgument(url, arg)) return -1;
    if (startsWithNoCase(arg.c_str(), "mailto:")) return launch({"xdg-email", arg}) == 0 ? 0 : -1;
    return launch({"xdg-open", arg}) == 0 ? 0 : -1;
}

// ---------------------------------------------------------------- clipboard

namespace {

std::mutex gClipboardMutex;
std::string gClipboardText;
QvClipboardBackend gSystemClipboard;
std::atomic<bool> gClipboardInProcess{false};

bool useSystemClipboard(QvClipboardBackend& backend) {
    if (gClipboardInProcess.load(std::memory_order_acquire)) return false;
    const char* x = getenv("DISPLAY");
    const char* w = getenv("WAYLAND_DISPLAY");
    if (!((x && *x) || (w && *w))) return false;
    std::lock_guard<std::mutex> guard(gClipboardMutex);
    backend = gSystemClipboard;
    return backend.get && backend.set;
}

}  // namespace

void qvSetSystemClipboard(const QvClipboardBackend& backend) {
    std::lock_guard<std::mutex> guard(gClipboardMutex);
    gSystemClipboard = backend;
}

void qvSetClipboardInProcess(bool force) {
    gClipboardInProcess.store(force, std::memory_order_release);
}

char* getClipboardText(int* length) {
    int ignored = 0;
    if (!length) length = &ignored;
    *length = 0;
    QvClipboardBackend system;
    if (useSystemClipboard(system)) {
        char* text = system.get(length);
        if (!text || *length <= 0) {
            qvFree(text);
            *length = 0;
            return nullptr;
        }
        return text;
    }
    std::lock_guard<std::mutex> guard(gClipboardMutex);
    if (gClipboardText.empty() || gClipboardText.size() > 0x7FFFFFFEu) return nullptr;
    char* block = static_cast<char*>(qvMalloc(gClipboardText.size() + 1));
    if (!block) return nullptr;
    memcpy(block, gClipboardText.data(), gClipboardText.size() + 1);
    *length = static_cast<int>(gClipboardText.size());
    return block;
}

int setClipboardText(const char* text) {
    if (!text || !*text) return -1;
    QvClipboardBackend system;
    if (useSystemClipboard(system)) return system.set(text) == 0 ? 0 : -1;
    try {
        std::string copy(text);
        std::lock_guard<std::mutex> guard(gClipboardMutex);
        gClipboardText.swap(copy);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return 0;
}

// ---------------------------------------------------------------- disk paths

namespace {

void appendComponent(std::string& path, const std::string& component) {
    if (path.empty() || path.back() != '/') path += '/';
    path += component;
}

bool statOk(const std::string& path, struct stat* st = nullptr) {
    struct stat local {};
    return stat(path.c_str(), st ? st : &local) == 0;
}

// The entry of a folder whose name equals the component ignoring ASCII case; when several do, the one that
// sorts first byte by byte, so the choice does not depend on the directory's order.
bool findNoCase(const std::string& folder, const std::string& component, std::string& found) {
    DIR* dir = opendir(folder.empty() ? "/" : folder.c_str());
    if (!dir) return false;
    bool any = false;
    while (dirent* e = readdir(dir)) {
        if (qvStricmp(e->d_name, component.c_str()) != 0) continue;
        if (!any || strcmp(e->d_name, found.c_str()) < 0) found = e->d_name;
        any = true;
    }
    closedir(dir);
    return any;
}

// Splits a native absolute path into its components ("" and "." dropped; ".." kept).
std::vector<std::string> components(const std::string& native) {
    std::vector<std::string> parts;
    size_t i = 0;
    while (i < native.size()) {
        size_t j = native.find('/', i);
        if (j == std::string::npos) j = native.size();
        std::string part = native.substr(i, j - i);
        if (!part.empty() && part != ".") parts.push_back(part);
        i = j + 1;
    }
    return parts;
}

// Resolves as many leading components of the path as exist on disk, case-insensitively where the exact
// spelling fails. `prefix` receives the existing folder or file reached, `rest` the index of the first
// component that could not be found (parts.size() when the whole path exists).
void resolvePrefix(const std::vector<std::string>& parts, std::string& prefix, size_t& rest) {
    prefix.assign(1, '/');
    rest = 0;
    for (; rest < parts.size(); ++rest) {
        std::string candidate = prefix;
        appendComponent(candidate, parts[rest]);
        if (statOk(candidate)) {
            prefix.swap(candidate);
            continue;
        }
        if (parts[rest] == "..") return;
        std::string name;
        if (!findNoCase(prefix, parts[rest], name)) return;
        appendComponent(prefix, name);
    }
}

}  // namespace

std::string qvNativeDiskPath(const char* path) {
    std::string p = path ? path : "";
    std::replace(p.begin(), p.end(), '\\', '/');
    if (!p.empty() && p[0] == '/') return p;
    std::string documents = qvDocumentsFolderPath().c_str();
    if (p.empty()) return documents;
    appendComponent(documents, p);
    return documents;
}

bool qvFindDiskPath(const char* path, std::string& out) {
    out = qvNativeDiskPath(path);
    if (statOk(out)) return true;
    std::vector<std::string> parts = components(out);
    std::string prefix;
    size_t rest = 0;
    resolvePrefix(parts, prefix, rest);
    if (rest < parts.size()) return false;
    out = prefix;
    return true;
}

// ---------------------------------------------------------------- folder listing

namespace {

bool listOrder(const QvPlatformListEntry* a, const QvPlatformListEntry* b) {
    if (a->isDirectory != b->isDirectory) return a->isDirectory < b->isDirectory;
    int c = qvStricmp(a->name.c_str(), b->name.c_str());
    if (c != 0) return c < 0;
    return strcmp(a->name.c_str(), b->name.c_str()) < 0;
}

}  // namespace

QvPlatformList* platformListOpen(const char* path) {
    if (!path) return nullptr;
    QvPlatformList* listing = nullptr;
    std::vector<QvPlatformListEntry*> entries;
    DIR* dir = nullptr;
    try {
        std::string folder;
        if (!qvFindDiskPath(path, folder)) return nullptr;
        dir = opendir(folder.c_str());
        if (!dir) return nullptr;
        listing = new QvPlatformList;
        listing->path = folder;
        auto add = [&](const char* name, bool isDirectory) {
            auto* e = new QvPlatformListEntry;
            entries.push_back(e);
            e->name = std::string(name);
            e->isDirectory = isDirectory ? 1 : 0;
        };
        add(".", true);
        add("..", true);
        while (dirent* d = readdir(dir)) {
            // The dot entries were made above; the system's own would only repeat them.
            if (strcmp(d->d_name, ".") == 0 || strcmp(d->d_name, "..") == 0) continue;
            bool isDirectory = d->d_type == DT_DIR;
            if (d->d_type == DT_UNKNOWN || d->d_type == DT_LNK) {
                std::string full = folder;
                appendComponent(full, d->d_name);
                struct stat st {};
                isDirectory = stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
            }
            add(d->d_name, isDirectory);
        }
        closedir(dir);
        dir = nullptr;
        std::sort(entries.begin(), entries.end(), listOrder);
    } catch (const std::bad_alloc&) {
        if (dir) closedir(dir);
        for (QvPlatformListEntry* e : entries) delete e;
        delete listing;
        return nullptr;
    }
    for (size_t i = 0; i + 1 < entries.size(); ++i) entries[i]->next = entries[i + 1];
    listing->entries = entries.empty() ? nullptr : entries.front();
    listing->count = static_cast<int>(entries.size());
    listing->cursor = listing->entries;
    return listing;
}

QvPlatformListEntry* platformListNext(QvPlatformList* listing) {
    if (!listing || !listing->cursor) return nullptr;
    QvPlatformListEntry* e = listing->cursor;
    listing->cursor = e->next;
    return e;
}

void platformListClose(QvPlatformList* listing) {
    if (!listing) return;
    for (QvPlatformListEntry* e = listing->entries; e;) {
        QvPlatformListEntry* next = e->next;
        delete e;
        e = next;
    }
    delete listing;
}

// ---------------------------------------------------------------- the user's folders

namespace {

std::string withoutTrailingSlash(std::string p) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

std::string envPath(const char* name) {
    const char* v = getenv(name);
    return v && *v ? std::string(v) : std::string();
}

std::string homeFolder() {
    std::string home = envPath("HOME");
    if (!home.empty()) return home;
    struct passwd pw {};
    struct passwd* result = nullptr;
    char buffer[4096];
    if (getpwuid_r(getuid(), &pw, buffer, sizeof buffer, &result) == 0 && result && result->pw_dir)
        return result->pw_dir;
    return std::string();
}

}  // namespace

QvString qvDocumentsFolderPath() {
    std::string fromEnv = envPath("RAVELOX_DOCUMENTS");
    if (!fromEnv.empty()) return QvString(withoutTrailingSlash(fromEnv).c_str());
    // The desktop's folder means reading its settings file; it does not change while the program runs.
    static const std::string desktop = withoutTrailingSlash(
        juce::File::getSpecialLocation(juce::File::userDocumentsDirectory).getFullPathName().toStdString());
    return QvString(desktop.c_str());
}

QvString qvAppDataFolderPath() {
    std::string config = envPath("XDG_CONFIG_HOME");
    if (config.empty() || config[0] != '/') {
        std::string home = homeFolder();
        if (home.empty()) return QvString();
        config = withoutTrailingSlash(home) + "/.config";
    }
    return QvString(withoutTrailingSlash(config).c_str());
}

QvString qvProgramFolderPath() {
    std::string exe;
    for (size_t size = 256; size <= (1u << 20); size *= 2) {
        std::string buffer(size, '\0');
        ssize_t n = readlink("/proc/self/exe", buffer.data(), size);
        if (n < 0) break;
        if (static_cast<size_t>(n) < size) {
            exe.assign(buffer.data(), static_cast<size_t>(n));
            break;
        }
    }
    size_t slash = exe.rfind('/');
    if (slash == std::string::npos) return QvString();
    return QvString(slash == 0 ? "/" : exe.substr(0, slash).c_str());
}

QvFile getDocumentsFolder(QvContext* context) {
    return QvFile(context, qvDocumentsFolderPath());
}

void getDocumentsFolder(QvFile& file, QvContext* context) {
    file.setContext(context);
    file.setPath(qvDocumentsFolderPath());
}

QvFile getAppDataFolder(QvContext* context) {
    return QvFile(context, qvAppDataFolderPath());
}

QvFile getProgramFolder(QvContext* context) {
    return QvFile(context, qvProgramFolderPath());
}

QvString getCommonAppDataFolder() {
    juce::String p = juce::File::getSpecialLocation(juce::File::commonApplicationDataDirectory).getFullPathName();
    return QvString(p.toRawUTF8());
}

// ---------------------------------------------------------------- file operations

int createDirectories(QvContext*, const char* path) {
    if (!path || !*path) return EINVAL;
    std::string existing;
    if (qvFindDiskPath(path, existing)) return 0;
    std::vector<std::string> parts = components(qvNativeDiskPath(path));
    std::string folder;
    size_t rest = 0;
    // Folders that exist in another letter case are reused rather than doubled.
    resolvePrefix(parts, folder, rest);
    for (; rest < parts.size(); ++rest) {
        appendComponent(folder, parts[rest]);
        if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
            qvAssert(false);
            return errno > 0 ? errno : EIO;
        }
    }
    return 0;
}

int deleteFileOrFolder(QvContext*, const char* path) {
    if (!path || !*path) return -1;
    std::string found;
    if (!qvFindDiskPath(path, found)) return -1;
    struct stat st {};
    if (lstat(found.c_str(), &st) != 0) return -1;
    int rc = S_ISDIR(st.st_mode) ? rmdir(found.c_str()) : unlink(found.c_str());
    return rc == 0 ? 0 : -1;
}

namespace {

bool writeAll(int fd, const char* data, size_t n) {
    while (n > 0) {
        ssize_t w = write(fd, data, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

// Copies a regular file to a target that must not exist yet. On any failure the partial target is removed.
bool copyRegularFile(const std::string& from, const std::string& to, mode_t mode) {
    int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode & 07777);
    if (out < 0) {
        close(in);
        return false;
    }
    bool ok = true;
    char buffer[65536];
    for (;;) {
        ssize_t r = read(in, buffer, sizeof buffer);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) ok = false;
        if (r <= 0) break;
        if (!writeAll(out, buffer, static_cast<size_t>(r))) {
            ok = false;
            break;
        }
    }
    close(in);
    if (close(out) != 0) ok = false;
    if (!ok) unlink(to.c_str());
    return ok;
}

}  // namespace

int renameFile(QvContext*, const char* from, const char* to) {
    if (!from || !*from || !to || !*to) return -1;
    std::string source;
    if (!qvFindDiskPath(from, source)) return -1;
    struct stat sourceInfo {};
    if (lstat(source.c_str(), &sourceInfo) != 0) return -1;

    // The target's folder may be spelt in another case; its own name is kept as given.
    std::string target = qvNativeDiskPath(to);
    std::string targetName = target.substr(target.rfind('/') + 1);
    if (targetName.empty()) return -1;
    std::string parent;
    size_t cut = target.rfind('/');
    std::string parentText = cut == 0 ? std::string("/") : target.substr(0, cut);
    if (!qvFindDiskPath(parentText.c_str(), parent)) return -1;
    target = parent;
    appendComponent(target, targetName);

    // An existing target is never replaced, whatever its letter case, unless it is the source itself
    // (a rename that only changes the case of a name).
    std::string existing;
    if (qvFindDiskPath(target.c_str(), existing)) {
        struct stat targetInfo {};
        if (lstat(existing.c_str(), &targetInfo) != 0) return -1;
        if (targetInfo.st_dev != sourceInfo.st_dev || targetInfo.st_ino != sourceInfo.st_ino) return -1;
        if (existing == source && target == source) return 0;
    }

    if (renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return 0;
    int err = errno;
    if (err == EINVAL || err == ENOSYS) {
        // The file system cannot refuse replacement itself; the existence test above stands in for it.
        if (rename(source.c_str(), target.c_str()) == 0) return 0;
        err = errno;
    }
    if (err != EXDEV || !S_ISREG(sourceInfo.st_mode)) return -1;

    // Another file system: the move is a copy and a delete, and a copy that fails is a failed move.
    if (!copyRegularFile(source, target, sourceInfo.st_mode)) return -1;
    if (unlink(source.c_str()) != 0) {
        unlink(target.c_str());
        return -1;
    }
    return 0;
}

void formatTimestamp(QvString& out) {
    time_t now = time(nullptr);
    struct tm local {};
    char text[32] = {};
    if (!localtime_r(&now, &local) || strftime(text, sizeof text, "%Y%m%d_%H%M%S", &local) == 0) {
        out.clear();
        return;
    }
    out.set(text);
}

// ---------------------------------------------------------------- numeric and platform facts

bool qvIsLittleEndian() {
    return std::endian::native == std::endian::little;
}

float qvPowf(float base, float exponent) {
    return std::pow(base, exponent);
}
