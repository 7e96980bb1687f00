#pragma once
// Names that the skin, the catalogues and the image loader take from data files.

// True for a name that could reach outside the folders the program reads from: an absolute path, a drive
// letter, or a ".." component (either separator).
inline bool qvPathLeavesFolder(const char* path) {
    if (!path) return false;
    if (path[0] == '/' || path[0] == '\\') return true;
    if (path[0] && path[1] == ':') return true;
    const char* part = path;
    for (const char* p = path;; ++p) {
        if (*p == '/' || *p == '\\' || *p == 0) {
            if (p - part == 2 && part[0] == '.' && part[1] == '.') return true;
            if (*p == 0) break;
            part = p + 1;
        }
    }
    return false;
}
