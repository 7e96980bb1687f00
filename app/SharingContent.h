#pragma once
// What the file-sharing server answers, worked out from the request path and the disk alone (no sockets
// here, so the rules can be tested and fuzzed directly). The requests come from other machines: every path
// is decoded strictly and must stay inside the shared folder once its links are resolved.
//
// The shared folder is the maker's folder in the Documents folder, "quorvane/", with the mixer's files in
// "quorvane/ravelox/". "/", "/index.html" and "/index.htm" answer the page of the mixer's files; any other
// folder answers the page of the whole shared folder; a file answers its bytes.

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

enum class ShareAnswer {
    Page,        // the HTML page listing `folder`
    File,        // the bytes of `file`
    BadRequest,  // 400: a path no link of ours makes (bad escapes, "..", backslashes, "//", not UTF-8)
    NotFound,    // 404: nothing there, or only outside the shared folder
};

struct ShareTarget {
    ShareAnswer answer = ShareAnswer::NotFound;
    std::string folder;  // Page: the folder listed, as reached from the root
    std::string file;    // File: the file's canonical path
    std::string name;    // File: the last component of the request, the name the download gets
};

// <Documents>/quorvane/ (with the trailing "/").
std::string raveloxShareRoot();

// Percent-decodes a request path: "%" takes exactly two hex digits, and neither %00 nor a decoded text that
// is not well-formed UTF-8 (overlong forms included) is accepted. "+" stays itself. False when refused.
bool decodeSharePath(std::string_view raw, std::string& decoded);

// Every byte but letters, digits, "-._~" and "/" as %XX: the page's links, which decodeSharePath undoes.
std::string percentEncodePath(std::string_view path);
// &, <, >, " and ' as entities.
std::string htmlEscape(std::string_view text);
// True for well-formed UTF-8 without NUL.
bool isWellFormedUtf8(std::string_view text);

// The answer to a request path as the client sent it (a query or fragment is dropped) for the shared
// folder `root`. Folder and file paths lie under the root's canonical path.
ShareTarget resolveShareRequest(const std::string& root, std::string_view rawPath);

// The page listing the folder (reached from `root`): a link per .zip file anywhere below it, then a link per
// mix, synth-layer, composition, MIDI, MOD, karaoke, WAV and AU file; folders named "ui" (any case) are
// neither listed nor searched, links leading out of the root are not followed, and a folder reached twice
// is listed once.
std::string buildSharePage(const std::string& root, const std::string& folder);

// Makes the shared folder and the mixer's folder in it, so that the index lists what there is (nothing
// yet) from the start. False when they are not there afterwards.
bool makeShareFolders(const std::string& root);

// A file a download streams from, open for reading; closed with its reply. Move only.
class ShareFile {
public:
    ShareFile() = default;
    ShareFile(int descriptor, uint64_t length) : fd(descriptor), size(length) {}
    ShareFile(ShareFile&& other) noexcept : fd(other.fd), size(other.size) { other.fd = -1; }
    ShareFile& operator=(ShareFile&& other) noexcept;
    ~ShareFile();
    ShareFile(const ShareFile&) = delete;
    ShareFile& operator=(const ShareFile&) = delete;

    bool isOpen() const { return fd >= 0; }
    int descriptor() const { return fd; }
    uint64_t length() const { return size; }

private:
    int fd = -1;
    uint64_t size = 0;
};

// A whole reply: status, reason, headers (in the order written) and the body, which for a download is the
// file's bytes, read chunk by chunk as they are written.
struct ShareReply {
    int status = 200;
    std::string reason = "OK";
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    ShareFile file;
};

// At most this much of a download is held at a time.
inline constexpr size_t kShareChunkBytes = 64 * 1024;

// The reply to a request path: the page, the file with its download headers (none for a file that starts
// with "<html"), or 400 / 404 with a short fixed page. Throws only what the system throws (no memory).
ShareReply shareReply(const std::string& root, std::string_view rawPath);

// A short fixed page for an error status (400, 403, 404, 413, 500, 503; others say "Error"): it says
// nothing of the cause.
ShareReply shareStatusPage(int status);
// The reply when answering failed: 500.
inline ShareReply shareInternalError() {
    return shareStatusPage(500);
}

// Writes the reply as HTTP/1.0: the status line, "Content-Length", "Content-Type" "text/html" unless the
// reply names one, its headers, then the body or the file chunk by chunk, calling `progress` after each
// chunk went out. False when the stream failed or the file ended early.
bool writeShareReply(std::ostream& out, const ShareReply& reply, const std::function<void()>& progress = {});

// True when a request's Host header value names one of `names` (compared without regard to case, an IPv6
// address in brackets), with no port or with `port`.
bool shareHostIsOneOf(std::string_view host, int port, const std::vector<std::string>& names);

// The download headers' values for a requested name.
std::string shareContentType(std::string_view name);
std::string shareContentDisposition(std::string_view name);
