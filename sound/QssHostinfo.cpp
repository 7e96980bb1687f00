#include "sound/QssHostinfo.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "base/QvAttributes.h"
#include "base/QvContext.h"
#include "base/QvFile.h"
#include "base/QvPlatform.h"
#include "base/QvString.h"

namespace {

template <size_t N>
void setText(char (&field)[N], const char* text) {
    std::snprintf(field, N, "%s", text ? text : "");
}

// Skips the prefix (ignoring case) when the text starts with it.
bool skipPrefix(const char*& text, const char* prefix) {
    const int n = static_cast<int>(std::strlen(prefix));
    if (qvStrnicmp(text, prefix, n) != 0) return false;
    text += n;
    return true;
}

const char* devicePathRest(const char* path) {
    if (*path == '/') ++path;
    if (!skipPrefix(path, "device/volume/") && !skipPrefix(path, "device/hostfs/")) skipPrefix(path, "device/hostfsroot/");
    return path;
}

bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

bool QssAppLibHostinfo::open(const QssHostinfoOpenRecord* record) {
    platformKind = 0;
    context = record ? record->context : nullptr;
    if (!QvBase::init()) return false;
    setUpFolders();
    return true;
}

void QssAppLibHostinfo::setUpFolders() {
    for (char* field : {documentsFromFile, item0, item2, imagesRelative, videosRelative, musicRelative, applicationFolder,
                        documents, images, videos, music, sounds, ringtones, recordings})
        field[0] = 0;
    setText(documents, getDocumentsFolder(context).path().c_str());
    setText(applicationFolder, "/ravelox");
    debug = 0;
    fromFile = 0;

    int size = 0;
    unsigned char* file = context ? context->loadFile(kHostinfoPath, &size) : nullptr;
    if (!file) return;
    if (size <= 0) {
        qvFree(file);
        return;
    }
    applyHostinfoText(reinterpret_cast<const char*>(file), size);
    qvFree(file);
}

void QssAppLibHostinfo::applyHostinfoText(const char* text, int size) {
    if (!text || size <= 0) return;
    debug = getElementAttributeInt(text, size, "hostinfo", "debug", 0);
    applicationFolder[0] = 0;
    fromFile = 1;
    if (readMedia(text, size, "documents", documents)) setText(documentsFromFile, documents);
    if (readMedia(text, size, "videos", videos)) relativeOf(videos, videosRelative);
    if (readMedia(text, size, "photos", images)) relativeOf(images, imagesRelative);
    if (readMedia(text, size, "music", music)) relativeOf(music, musicRelative);
    readMedia(text, size, "sounds", sounds);
    readMedia(text, size, "ringtones", ringtones);
    readMedia(text, size, "recordings", recordings);
}

bool QssAppLibHostinfo::readMedia(const char* text, int length, const char* attribute, char* field) {
    int n = 0;
    const char* value = findElementAttribute(text, length, "media", attribute, &n);
    if (!value || n < 0 || n >= kTextSize) return false;
    std::memcpy(field, value, static_cast<size_t>(n));
    field[n] = 0;
    return true;
}

void QssAppLibHostinfo::relativeOf(const char* full, char* relative) {
    // Cut only what is the documents folder: a folder elsewhere keeps its whole path.
    const size_t l = std::strlen(documentsFromFile);
    const char* rest = (l > 0 && qvStrnicmp(full, documentsFromFile, static_cast<int>(l)) == 0) ? full + l : full;
    std::snprintf(relative, kTextSize, "%s", rest);
}

int QssAppLibHostinfo::getValue(int item, char* buffer) {
    const char* text = nullptr;
    switch (item) {
        case 0: text = item0; break;
        case 1: text = documentsFromFile; break;
        case 2: text = item2; break;
        case 3: text = imagesRelative; break;
        case 4: text = videosRelative; break;
        case 6: text = documents; break;
        case 7: text = images; break;
        case 8: text = videos; break;
        case 11: text = musicRelative; break;
        case 12: text = music; break;
        case 15: text = sounds; break;
        case 16: text = ringtones; break;
        case 17: text = recordings; break;
        case 19: text = applicationFolder; break;
        case 9: return debug;
        case 14: return 1;
        case 20: return fromFile;
        default: return 0;
    }
    if (buffer) std::snprintf(buffer, kTextSize, "%s", text);
    return 0;
}

bool QssAppLibHostinfo::pathsEqual(const char* a, const char* b) {
    if (!a || !b) return false;
    return compareTextNoCase(devicePathRest(a), devicePathRest(b)) == 0;
}

int QssAppLibHostinfo::mapPath(const char* virtualPath, char* out, size_t outSize) {
    if (!out || outSize == 0) return -1;
    const char* p = virtualPath ? virtualPath : "";
    if (p[0] == '/' && p[1]) ++p;
    if (!skipPrefix(p, "device/volume/") && !skipPrefix(p, "device/hostfs/") && !skipPrefix(p, "device/hostfsroot/") &&
        !skipPrefix(p, "device/platfs/") && !skipPrefix(p, "device/") && *p == '/')
        ++p;
    if (isLetter(p[0]) && p[1] == ':')
        std::snprintf(out, outSize, "%s", p);
    else
        std::snprintf(out, outSize, "/%s", p);
    return 0;
}

std::string QssAppLibHostinfo::mapPath(const char* virtualPath) {
    const size_t n = (virtualPath ? std::strlen(virtualPath) : 0) + 2;
    std::string out(n, '\0');
    mapPath(virtualPath, out.data(), n);
    out.resize(std::strlen(out.c_str()));
    return out;
}

QssAppLibHostinfo* createHostinfo(QvContext* context) {
    auto* unit = new (std::nothrow) QssAppLibHostinfo;
    if (!unit) return nullptr;
    QssHostinfoOpenRecord record;
    record.context = context;
    if (!unit->open(&record)) {
        delete unit;
        return nullptr;
    }
    return unit;
}
