#include "sound/QssRecordingNames.h"

#include <cstdio>

#include "base/QvAttributes.h"
#include "base/QvFile.h"
#include "base/QvPlatform.h"
#include "base/QvReplaceFile.h"
#include "base/QvStream.h"
#include "base/QvString.h"

namespace {

std::string text(const char* t) {
    return t ? t : "";
}

bool pathTaken(const std::string& path) {
    QvStatInfo info;
    return statPath(path.c_str(), &info) == 0;
}

}  // namespace

std::string recordingExtension(const char* primaryFormat) {
    std::string ext;
    for (const char* p = primaryFormat ? primaryFormat : ""; *p; ++p) {
        char c = *p;
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        ext.push_back(c);
    }
    return ext;
}

std::string micRecordingPath(const char* folder, const char* preface, bool intoCell, const char* mixName, int bars,
                             const char* stamp, const char* ext) {
    if (intoCell) return mixRecordingPath(folder, preface, mixName, bars, stamp, ext);
    return text(folder) + "/" + text(preface) + text(stamp) + "." + text(ext);
}

std::string mixRecordingPath(const char* folder, const char* preface, const char* mixName, int bars,
                             const char* stamp, const char* ext) {
    return text(folder) + "/" + text(preface) + text(mixName) + "_" + std::to_string(bars) + "b_" + text(stamp) +
           "." + text(ext);
}

std::string recordingStamp() {
    QvString stamp;
    formatTimestamp(stamp);
    return stamp.c_str();
}

std::string freeRecordingPath(const char* absolutePath) {
    const std::string path = text(absolutePath);
    if (!pathTaken(path)) return path;
    const size_t slash = path.find_last_of('/');
    size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) dot = path.size();
    for (int n = 2;; ++n) {
        std::string candidate = path.substr(0, dot) + "_" + std::to_string(n) + path.substr(dot);
        if (!pathTaken(candidate)) return candidate;
    }
}

int latencyFrames(int rate, int milliseconds) {
    return static_cast<int>(rate * milliseconds * 0.001);
}

std::string recordingMetaPath(const char* absolutePath) {
    const std::string path = text(absolutePath);
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string();
    return path.substr(0, dot) + "_ravelox.xml";
}

bool writeRecordingMeta(QvContext* context, const char* absolutePath, const char* builtPath, bool withTempoAndRoot,
                        int tempo, const char* root) {
    const std::string metaPath = recordingMetaPath(absolutePath);
    if (metaPath.empty()) return false;
    std::string body = "<?xml version=\"1.0\"?>\n<ravelox_meta\n";
    body += "  path=\"" + xmlEscapeText(text(builtPath).c_str()) + "\"\n";
    if (withTempoAndRoot) {
        body += "  tempo=\"" + std::to_string(tempo) + "\"\n";
        body += "  root=\"" + xmlEscapeText(text(root).c_str()) + "\"\n";
    }
    body += "> </ravelox_meta>\n";
    return qvReplaceFile(QvFile(context, metaPath.c_str()).path().c_str(), body.data(), body.size()) == 0;
}
