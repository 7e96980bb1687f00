#include "app/SharingContent.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>
#include <set>

#include "base/QvPlatform.h"

namespace {

constexpr std::string_view kPageHead =
    "<html><title>Quorvane Ravelox Linux Files</title><body>Quorvane Ravelox Files on my Linux PC<br><br>";
constexpr std::string_view kPageTail = "</body></html>";
constexpr const char* kMixerFolder = "ravelox";
// The media the page offers besides the zips, compared without regard to case.
constexpr std::string_view kMediaExtensions[] = {".ravelox", ".wembric", ".ombrile", ".mid", ".mod",
                                                 ".kar",     ".midi",    ".wav",     ".au"};

bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && equalsNoCase(text.substr(0, prefix.size()), prefix);
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The canonical path, or empty when the path does not exist (or is too long to exist).
std::string canonical(const std::string& path) {
    if (path.size() >= PATH_MAX) return {};
    std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr), &std::free);
    return resolved ? std::string(resolved.get()) : std::string();
}

// True when the canonical path is the canonical root or lies below it.
bool isUnder(const std::string& path, const std::string& canonicalRoot) {
    if (path.compare(0, canonicalRoot.size(), canonicalRoot) != 0) return false;
    return path.size() == canonicalRoot.size() || path[canonicalRoot.size()] == '/';
}

std::string withoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// The file open for streaming, or closed when it is no regular file (or cannot be read).
ShareFile openShareFile(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return {};
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
        close(fd);
        return {};
    }
    return ShareFile(fd, static_cast<uint64_t>(st.st_size));
}

// Up to `size` bytes from `offset`; fewer only at the file's end or on a read error.
size_t readAt(int fd, char* into, size_t size, uint64_t offset) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = pread(fd, into + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    return done;
}

// ---------------------------------------------------------------- the page

struct Listing {
    std::string canonicalRoot;
    std::string zips, others;
    std::set<std::pair<dev_t, ino_t>> visited;
};

void writeLink(std::string& out, const std::string& below) {
    std::string_view text = below;
    if (startsWithNoCase(text, "quorvane/")) text.remove_prefix(9);
    if (startsWithNoCase(text, "ravelox/")) text.remove_prefix(8);
    out += "<A HREF=\"";
    out += htmlEscape(percentEncodePath("/" + below));
    out += "\">";
    out += htmlEscape(text);
    out += "</a><br>";
}

// `disk` is the folder as reached from the root, `below` its path below the root ("" for the root).
void listFolder(Listing& listing, const std::string& disk, const std::string& below) {
    QvPlatformList* entries = platformListOpen(disk.c_str());
    if (!entries) return;
    while (QvPlatformListEntry* entry = platformListNext(entries)) {
        const std::string& name = entry->name;
        if (name == "." || name == ".." || !isWellFormedUtf8(name)) continue;
        const std::string path = disk + "/" + name;
        if (path.size() >= PATH_MAX) continue;
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0) continue;
        if (S_ISLNK(st.st_mode)) {
            const std::string target = canonical(path);
            if (target.empty() || !isUnder(target, listing.canonicalRoot) || stat(target.c_str(), &st) != 0) continue;
        }
        const std::string entryBelow = below.empty() ? name : below + "/" + name;
        if (S_ISDIR(st.st_mode)) {
            if (equalsNoCase(name, "ui")) continue;
            if (!listing.visited.insert({st.st_dev, st.st_ino}).second) continue;
            listFolder(listing, path, entryBelow);
            continue;
        }
        if (!S_ISREG(st.st_mode)) continue;
        const size_t dot = name.rfind('.');
        if (dot == std::string::npos) continue;
        const std::string_view extension = std::string_view(name).substr(dot);
        if (equalsNoCase(extension, ".zip")) {
            writeLink(listing.zips, entryBelow);
            continue;
        }
        for (std::string_view media : kMediaExtensions) {
            if (equalsNoCase(extension, media)) {
                writeLink(listing.others, entryBelow);
                break;
            }
        }
    }
    platformListClose(entries);
}

}  // namespace

std::string raveloxShareRoot() {
    std::string root = qvDocumentsFolderPath().c_str();
    for (char& c : root)
        if (c == '\\') c = '/';
    return withoutTrailingSlash(root) + "/quorvane/";
}

bool isWellFormedUtf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        if (lead == 0) return false;
        if (lead < 0x80) {
            ++i;
            continue;
        }
        size_t extra;
        uint32_t cp, minimum;
        if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1, cp = lead & 0x1F, minimum = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2, cp = lead & 0x0F, minimum = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3, cp = lead & 0x07, minimum = 0x10000;
        } else {
            return false;  // a continuation byte, an overlong two-byte lead (C0, C1) or beyond U+10FFFF
        }
        if (text.size() - i <= extra) return false;
        for (size_t k = 1; k <= extra; ++k) {
            const unsigned char c = static_cast<unsigned char>(text[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (c & 0x3F);
        }
        if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

bool decodeSharePath(std::string_view raw, std::string& decoded) {
    decoded.clear();
    decoded.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        if (c == '%') {
            if (raw.size() - i < 3) return false;
            const int high = hexValue(raw[i + 1]), low = hexValue(raw[i + 2]);
            if (high < 0 || low < 0) return false;
            c = static_cast<char>(high * 16 + low);
            i += 2;
        }
        decoded += c;
    }
    return isWellFormedUtf8(decoded);
}

std::string percentEncodePath(std::string_view path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(path.size());
    for (char ch : path) {
        const unsigned char c = static_cast<unsigned char>(ch);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string htmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

ShareTarget resolveShareRequest(const std::string& root, std::string_view rawPath) {
    ShareTarget target;
    const size_t cut = rawPath.find_first_of("?#");
    if (cut != std::string_view::npos) rawPath = rawPath.substr(0, cut);
    std::string path;
    target.answer = ShareAnswer::BadRequest;
    if (!decodeSharePath(rawPath, path)) return target;
    // Only an origin path of names: no absolute form, no empty component, no way up, no other separator.
    if (path.empty() || path[0] != '/' || path.find('\\') != std::string::npos ||
        path.find("//") != std::string::npos)
        return target;
    for (size_t start = 1; start <= path.size();) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (path.compare(start, end - start, "..") == 0) return target;
        start = end + 1;
    }

    target.answer = ShareAnswer::NotFound;
    const std::string canonicalRoot = canonical(withoutTrailingSlash(root));
    if (canonicalRoot.empty()) return target;
    const bool index = path == "/" || path == "/index.html" || path == "/index.htm";
    const std::string asked = withoutTrailingSlash(canonicalRoot + (index ? std::string("/") + kMixerFolder : path));
    const std::string found = canonical(asked);
    if (found.empty() || !isUnder(found, canonicalRoot)) return target;
    struct stat st {};
    if (stat(found.c_str(), &st) != 0) return target;
    if (S_ISDIR(st.st_mode)) {
        target.answer = ShareAnswer::Page;
        target.folder = index ? asked : canonicalRoot;
    } else if (S_ISREG(st.st_mode) && !index) {
        target.answer = ShareAnswer::File;
        target.file = found;
        const std::string asName = withoutTrailingSlash(path);
        target.name = asName.substr(asName.rfind('/') + 1);
    }
    return target;
}

std::string buildSharePage(const std::string& root, const std::string& folder) {
    Listing listing;
    listing.canonicalRoot = canonical(withoutTrailingSlash(root));
    std::string page(kPageHead);
    if (!listing.canonicalRoot.empty()) {
        const std::string start = withoutTrailingSlash(folder);
        std::string below;
        if (start.size() > listing.canonicalRoot.size() && isUnder(start, listing.canonicalRoot))
            below = start.substr(listing.canonicalRoot.size() + 1);
        struct stat st {};
        if (stat(start.c_str(), &st) == 0) listing.visited.insert({st.st_dev, st.st_ino});
        listFolder(listing, start, below);
    }
    page += listing.zips;
    page += listing.others;
    page += kPageTail;
    return page;
}

std::string shareContentType(std::string_view name) {
    const size_t dot = name.rfind('.');
    return dot != std::string_view::npos && name.substr(dot) == ".zip" ? "application/zip"
                                                                         : "application/octet-stream";
}

std::string shareContentDisposition(std::string_view name) {
    std::string clean;
    for (char c : name)
        if (c != '"' && c != '\\' && static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) clean += c;
    if (clean.empty()) clean = "unknown.file";
    return "attachment; filename=\"" + clean + "\"";
}

ShareReply shareStatusPage(int status) {
    struct Known {
        int status;
        const char* reason;
        const char* text;
    };
    static constexpr Known kKnown[] = {
        {400, "Bad Request", "Bad request."},
        {403, "Forbidden", "Forbidden."},
        {404, "Not Found", "Not found."},
        {413, "Request Entity Too Large", "Request too large."},
        {500, "Internal Server Error", "The request could not be answered."},
        {503, "Service Unavailable", "Too many connections; try again later."},
    };
    ShareReply reply;
    reply.status = status;
    reply.reason = "Error";
    const char* text = "Error.";
    for (const Known& known : kKnown) {
        if (known.status != status) continue;
        reply.reason = known.reason;
        text = known.text;
    }
    reply.body = std::string("<html><body>") + text + "</body></html>";
    return reply;
}

ShareReply shareReply(const std::string& root, std::string_view rawPath) {
    const ShareTarget target = resolveShareRequest(root, rawPath);
    switch (target.answer) {
        case ShareAnswer::BadRequest: return shareStatusPage(400);
        case ShareAnswer::NotFound: return shareStatusPage(404);
        case ShareAnswer::Page: {
            ShareReply reply;
            reply.body = buildSharePage(root, target.folder);
            return reply;
        }
        case ShareAnswer::File: break;
    }
    ShareReply reply;
    reply.file = openShareFile(target.file);
    if (!reply.file.isOpen()) return shareStatusPage(404);
    // A shared page goes out as the page it is.
    char start[5];
    const size_t got = readAt(reply.file.descriptor(), start, sizeof start, 0);
    if (std::string_view(start, got) != "<html") {
        reply.headers.emplace_back("Content-Transfer-Encoding", "binary");
        reply.headers.emplace_back("Content-Type", shareContentType(target.name));
        reply.headers.emplace_back("Content-Disposition", shareContentDisposition(target.name));
    }
    return reply;
}

bool makeShareFolders(const std::string& root) {
    std::error_code error;
    const std::filesystem::path mixer = std::filesystem::path(withoutTrailingSlash(root)) / kMixerFolder;
    std::filesystem::create_directories(mixer, error);
    return std::filesystem::is_directory(mixer, error);
}

ShareFile& ShareFile::operator=(ShareFile&& other) noexcept {
    if (this != &other) {
        if (fd >= 0) close(fd);
        fd = other.fd;
        size = other.size;
        other.fd = -1;
    }
    return *this;
}

ShareFile::~ShareFile() {
    if (fd >= 0) close(fd);
}

bool writeShareReply(std::ostream& out, const ShareReply& reply, const std::function<void()>& progress) {
    const uint64_t length = reply.file.isOpen() ? reply.file.length() : reply.body.size();
    out << "HTTP/1.0 " << reply.status << ' ' << reply.reason << "\r\n";
    out << "Content-Length: " << length << "\r\n";
    bool typed = false;
    for (const auto& [key, value] : reply.headers) typed = typed || equalsNoCase(key, "Content-Type");
    if (!typed) out << "Content-Type: text/html\r\n";
    for (const auto& [key, value] : reply.headers) out << key << ": " << value << "\r\n";
    out << "\r\n";
    if (!reply.file.isOpen()) {
        out.write(reply.body.data(), static_cast<std::streamsize>(reply.body.size()));
        out.flush();
        return static_cast<bool>(out);
    }
    std::unique_ptr<char[]> chunk(new char[kShareChunkBytes]);
    for (uint64_t sent = 0; sent < length && out;) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(kShareChunkBytes, length - sent));
        const size_t got = readAt(reply.file.descriptor(), chunk.get(), want, sent);
        // A file that shrank meanwhile cannot give the length promised: the connection ends short.
        if (got == 0) return false;
        out.write(chunk.get(), static_cast<std::streamsize>(got));
        out.flush();
        sent += got;
        if (out && progress) progress();
    }
    return static_cast<bool>(out);
}

bool shareHostIsOneOf(std::string_view host, int port, const std::vector<std::string>& names) {
    while (!host.empty() && (host.front() == ' ' || host.front() == '\t')) host.remove_prefix(1);
    while (!host.empty() && (host.back() == ' ' || host.back() == '\t')) host.remove_suffix(1);
    std::string_view name = host, rest;
    if (!host.empty() && host.front() == '[') {
        const size_t close = host.find(']');
        if (close == std::string_view::npos) return false;
        name = host.substr(1, close - 1);
        rest = host.substr(close + 1);
    } else if (const size_t colon = host.find(':'); colon != std::string_view::npos) {
        name = host.substr(0, colon);
        rest = host.substr(colon);
    }
    if (name.empty()) return false;
    if (!rest.empty() && rest != ":" + std::to_string(port)) return false;
    for (const std::string& known : names)
        if (equalsNoCase(name, known)) return true;
    return false;
}
