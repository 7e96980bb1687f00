#include "app/RaveloxCommandLine.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <string>

#include "base/QvBase.h"
#include "base/QvFile.h"
#include "base/QvString.h"
#include "mixer/RaveloxMixFiles.h"
#include "mixer/RaveloxPendingOpen.h"

namespace {

// The number a size word gives, or the value it had when the word holds none above 0.
int sizeWordValue(const char* digits, int previous) {
    const long value = std::strtol(digits, nullptr, 10);
    return value >= 1 && value <= 1 << 20 ? static_cast<int>(value) : previous;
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

}  // namespace

RaveloxWindowSize readWindowSize(const char* commandLine) {
    RaveloxWindowSize size;
    const char* p = commandLine ? commandLine : "";
    while (*p) {
        while (*p == ' ') ++p;
        if (p[0] == 'w' && p[1] == '=') size.width = sizeWordValue(p + 2, size.width);
        if (p[0] == 'h' && p[1] == '=') size.height = sizeWordValue(p + 2, size.height);
        while (*p && *p != ' ') ++p;
    }
    return size;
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
    QvMemoryBufferBase<unsigned char> bytes;
    if (!file.readAll(bytes) || !bytes.data()) return;
    slot.post(file.getFileName().c_str(), reinterpret_cast<const char*>(bytes.data()), bytes.size(), false);
}
