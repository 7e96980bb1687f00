#include "content/ContentNames.h"

#include <cstring>

#include "base/QvString.h"
#include "sound/QssCodecRegistry.h"

namespace {

bool isKindLetter(char c) {
    switch (c) {
        case 'b': case 'c': case 'd': case 'l': case 'u':
        case 'B': case 'C': case 'D': case 'L': case 'U':
            return true;
        default:
            return false;
    }
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

const Codecs& defaultCodecs() {
    static const Codecs codecs;
    return codecs;
}

const char* afterDot(const char* extension) {
    if (!extension) return nullptr;
    return *extension == '.' ? extension + 1 : extension;
}

const char* baseName(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

int characterCount(const char* s, int bytes) {
    int n = 0;
    for (int i = 0; i < bytes; ++i)
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) ++n;
    return n;
}

}  // namespace

int isAudioCacheExtension(const Codecs* codecs, const char* extension) {
    const char* e = afterDot(extension);
    if (!e || !*e) return 0;
    return (codecs ? *codecs : defaultCodecs()).isAudioFileKind(e) ? 1 : 0;
}

int isMidiFile(const char* extension) {
    const char* e = afterDot(extension);
    if (!e) return 0;
    for (const char* kind : {"mid", "midi", "kar", "rtttl", "imy", "mld"})
        if (compareTextNoCase(e, kind) == 0) return 1;
    return 0;
}

int isOmbrileFile(const char* extension) {
    return extension && compareTextNoCase(extension, ".ombrile") == 0 ? 1 : 0;
}

int isWembricFile(const char* extension) {
    return extension && compareTextNoCase(extension, ".wembric") == 0 ? 1 : 0;
}

int isStreamableExtension(const Codecs* codecs, const char* extension) {
    if (!extension) return 0;
    if (compareTextNoCase(extension, ".mxmf") == 0) return 1;
    const char* e = afterDot(extension);
    return (codecs ? *codecs : defaultCodecs()).isMidiFileKind(e);
}

const char* contentExtension(const char* path) {
    if (!path) return nullptr;
    const char* dot = std::strrchr(path, '.');
    const char* slash = std::strrchr(path, '/');
    return dot && (!slash || dot > slash) ? dot : nullptr;
}

int contentFlagsFromName(const Codecs* codecs, const char* path, const char* extension, bool* isContent, int* count) {
    bool content = false;
    int n = -1;
    int kind = 5;
    if (!extension || isAudioCacheExtension(codecs, extension)) {
        content = extension != nullptr;
        kind = 0;
    } else if (isMidiFile(extension)) {
        content = true;
        kind = 1;
    } else if (isOmbrileFile(extension)) {
        content = true;
        kind = 5;
    } else if (!isWembricFile(extension)) {
        kind = isStreamableExtension(codecs, extension) ? 1 : 0;
    } else {
        content = true;
        if (path && extension > path) {
            const char* name = baseName(path);
            if (isKindLetter(name[0]) && name[1] == '_') {
                const char* flags = nullptr;
                const char* dash = std::strchr(name + 2, '-');
                if (isDigit(name[2]) && dash) {
                    n = static_cast<int>(qvAtol(name + 2));
                    if (n == 0) n = 2147483647;
                    flags = std::strchr(dash + 1, '-');
                } else {
                    flags = dash;
                }
                if (flags) {
                    for (const char* p = flags + 1; *p && *p != '.' && *p != '_'; ++p) {
                        switch (*p) {
                            case 'a': kind = (kind | 2) & ~1; break;
                            case 'k': kind |= 4; break;
                            case 's': kind |= 8; break;
                            case 'o': kind |= 16; break;
                            case 'm': kind |= 32; break;
                            default: break;
                        }
                    }
                }
            }
        }
    }
    if (isContent) *isContent = content;
    if (count) *count = n;
    return kind;
}

const char* contentDisplayName(const char* name, int* length, int* characters, int skipCount) {
    if (length) *length = 0;
    if (characters) *characters = 0;
    if (!name) return nullptr;
    const char* start;
    const char* end = nullptr;
    int minimum;
    if (isKindLetter(name[0]) && name[1] == '_') {
        start = name + 2;
        minimum = 2;
        const char* dash = std::strchr(start, '-');
        if (isDigit(*start) && dash) {
            end = std::strchr(dash + 1, '-');
            if (skipCount == 1 && dash[1]) start = dash + 1;
        } else {
            end = std::strchr(name, '-');
        }
        if (!end) {
            const char* dot = std::strrchr(start, '.');
            end = dot;
        }
    } else {
        start = name;
        minimum = 1;
        end = std::strrchr(name, '.');
    }
    if (!end || end - start < minimum) return nullptr;
    const int bytes = static_cast<int>(end - start);
    if (length) *length = bytes;
    if (characters) *characters = characterCount(start, bytes);
    return start;
}

const char* fxTextUnitName(const char* text) {
    if (!text) return "";
    if (*text == '<') {
        const char* first = nullptr;
        for (const char* p = std::strstr(text, " t=\""); p; p = std::strstr(p + 4, " t=\"")) {
            const char* cls = p + 4;
            if (!first) first = cls;
            if (std::strncmp(cls, "c/", 2) != 0) return cls;
        }
        return first ? first : text + std::strlen(text);
    }
    const char* name = baseName(text);
    if (*name && name[1] == '_') return name + 2;
    return name;
}
