#include "ui/QvEmail.h"

#include <cstring>

#include "base/QvPlatform.h"

int openEmailWithAttachments(const char* address, const char* subject, const char* body,
                             const std::vector<std::string>& attachments) {
    std::vector<std::string> argv{"xdg-email", "--utf8"};
    if (subject && *subject) argv.insert(argv.end(), {"--subject", subject});
    if (body && *body) argv.insert(argv.end(), {"--body", body});
    for (const std::string& path : attachments) {
        if (path.empty()) continue;
        argv.insert(argv.end(), {"--attach", qvNativeDiskPath(path.c_str())});
    }
    std::string to = address ? address : "";
    if (strncasecmp(to.c_str(), "mailto:", 7) != 0) to = "mailto:" + to;
    argv.push_back(to);
    return qvLaunch(argv) == 0 ? 0 : -1;
}
