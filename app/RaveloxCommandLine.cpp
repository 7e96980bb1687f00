#include "app/RaveloxCommandLine.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/QvBase.h"
#include "base/QvContext.h"
#include "base/QvFile.h"
#include "base/QvFileSystem.h"
#include "base/QvPlatform.h"
#include "base/QvString.h"
#include "mixer/RaveloxMixFiles.h"
#include "mixer/RaveloxPendingOpen.h"

namespace {

// Without a screen to measure, a window no larger than this.
constexpr long kUnmeasuredLimit = 8192;

// The number a size word gives, at most the limit, or the value it had when the word holds none above 0.
int sizeWordValue(const char* digits, int previous, int limit) {
    const long value = std::strtol(digits, nullptr, 10);
    if (value < 1) return previous;
    return static_cast<int>(std::min<long>(value, limit > 0 ? limit : kUnmeasuredLimit));
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "file:///p" and "file://localhost/p" as the path they name, its %XX escapes decoded. A decoded NUL would
// cut the path short of what the desktop meant: such a URL names nothing.
bool filePathOfUrl(const std::string& url, std::string& path) {
    static const std::string scheme = "file://";
    if (url.compare(0, scheme.size(), scheme) != 0) return false;
    std::string rest = url.substr(scheme.size());
    if (rest.compare(0, 9, "localhost") == 0) rest.erase(0, 9);
    if (rest.empty() || rest[0] != '/') return false;
    path.clear();
    for (size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] == '%' && i + 2 < rest.size() && hexValue(rest[i + 1]) >= 0 && hexValue(rest[i + 2]) >= 0) {
            const char c = static_cast<char>(hexValue(rest[i + 1]) * 16 + hexValue(rest[i + 2]));
            if (c == '\0') return false;
            path += c;
            i += 2;
        } else {
            path += rest[i];
        }
    }
    return true;
}

void replaceAllIn(std::string& text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

enum class FileRead { kMissing, kRefused, kRead };

// A disk file, opened without waiting: a pipe or a device would hold the message thread (and, handed over
// by a later start, the running program) until something writes to it. Only a regular file of at most a
// mix's size is read.
FileRead readDiskFile(const std::string& path, std::string& bytes) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT && !path.empty() && path[0] == '/') {
        std::string found;
        if (qvFindDiskPath(path.c_str(), found)) fd = ::open(found.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    }
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? FileRead::kMissing : FileRead::kRefused;
    struct stat st {};
    FileRead result = FileRead::kRefused;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 && st.st_size <= mixfiles::kMaxMixBytes) {
        bytes.resize(static_cast<size_t>(st.st_size));
        size_t got = 0;
        for (;;) {
            // One byte more than the size says: a file that grew past it is not taken half.
            if (got == bytes.size()) bytes.resize(got + 1);
            const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                result = n == 0 ? FileRead::kRead : FileRead::kRefused;
                break;
            }
            got += static_cast<size_t>(n);
            if (got > static_cast<size_t>(mixfiles::kMaxMixBytes)) break;
        }
        bytes.resize(got);
    }
    ::close(fd);
    return result;
}

// A path of the context's file system: on the disk as written or below the Documents folder, else in the
// program's archives (read from memory, bounded by the entry's size).
FileRead readOpenFile(QvContext* context, const char* path, std::string& bytes) {
    if (isAbsolutePath(path)) return readDiskFile(path, bytes);
    const std::string inDocuments = resolveDocumentsFile(context, path, false).c_str();
    const FileRead onDisk = readDiskFile(inDocuments, bytes);
    if (onDisk != FileRead::kMissing) return onDisk;
    QvFileSystem* fs = context ? context->getFileSystem() : nullptr;
    QvFileInfo info;
    if (!fs || fs->getFileInfo(path, &info) != 0) return FileRead::kMissing;
    if ((info.mode & QvFileInfo::kFolder) || info.size > static_cast<uint32_t>(mixfiles::kMaxMixBytes))
        return FileRead::kRefused;
    int size = 0;
    unsigned char* data = fs->loadFile(path, &size);
    if (!data) return FileRead::kRefused;
    bytes.assign(reinterpret_cast<const char*>(data), static_cast<size_t>(size > 0 ? size : 0));
    qvFree(data);
    return FileRead::kRead;
}

}  // namespace

RaveloxCommandLine readCommandLine(const std::vector<std::string>& args, RaveloxWindowSize largestScreen) {
    RaveloxCommandLine line;
    for (const std::string& arg : args) {
        if (arg.compare(0, 2, "w=") == 0) {
            line.size.width = sizeWordValue(arg.c_str() + 2, line.size.width, largestScreen.width);
        } else if (arg.compare(0, 2, "h=") == 0) {
            line.size.height = sizeWordValue(arg.c_str() + 2, line.size.height, largestScreen.height);
        } else {
            if (!line.openText.empty()) line.openText += ' ';
            line.openText += arg;
        }
    }
    return line;
}

std::string packArguments(const std::vector<std::string>& args) {
    std::string packed;
    for (const std::string& arg : args) packed.append(arg.c_str()).push_back('\0');
    return packed;
}

std::vector<std::string> unpackArguments(const std::string& packed) {
    std::vector<std::string> args;
    for (size_t at = 0; at < packed.size();) {
        const size_t end = packed.find('\0', at);
        if (end == std::string::npos) {
            args.push_back(packed.substr(at));
            break;
        }
        args.push_back(packed.substr(at, end - at));
        at = end + 1;
    }
    return args;
}

void normaliseOpenText(QvString& text) {
    std::string s(text.c_str(), static_cast<size_t>(text.length()));
    s.erase(std::remove(s.begin(), s.end(), '"'), s.end());
    replaceAllIn(s, "ravelox:///?", "ravelox://?");
    replaceAllIn(s, "wembric:///?", "wembric://?");
    std::string path;
    if (filePathOfUrl(s, path)) s = path;
    text.assign(s.data(), static_cast<int>(s.size()));
}

void handleOpenText(QvContext* context, QvString& text, PendingOpenRequest& slot) {
    normaliseOpenText(text);
    if (mixfiles::isMixUrl(text.c_str())) {
        slot.post("Ravelox", text.c_str(), text.length(), true);
        return;
    }
    QvFile file(context, text);
    QvString base, extension;
    splitFileNameExtension(file, base, extension);
    if (strcasecmp(extension.c_str(), "ravelox") != 0 && strcasecmp(extension.c_str(), "wembric") != 0) return;
    std::string bytes;
    const FileRead read = readOpenFile(context, text.c_str(), bytes);
    if (read == FileRead::kMissing) return;
    if (read == FileRead::kRefused) bytes.clear();
    slot.post(file.getFileName().c_str(), bytes.data(), static_cast<int>(bytes.size()), false);
}
