#include "ui/SkinBase.h"

#include <cstdlib>
#include <cstring>

#include "base/QvAttributes.h"
#include "base/QvContext.h"
#include "base/QvFileSystem.h"
#include "ui/QvGuiAdaptor.h"

SkinBase::SkinBase(QvContext* c, QvGuiAdaptor* a, const char* folder) : QvSkin(c), adaptor(a), skinsFolder(folder) {
    if (adaptor) {
        surfaceWidth = adaptor->getSurfaceWidth();
        surfaceHeight = adaptor->getSurfaceHeight();
    }
    while (skinsFolder.endsWithChar('/')) skinsFolder.removeLastChar();
}

namespace {

bool isNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.' || c == ':';
}

const char* findBytes(const char* text, const char* end, const char* pattern, size_t n) {
    if (end - text < static_cast<ptrdiff_t>(n)) return nullptr;
    return static_cast<const char*>(memmem(text, static_cast<size_t>(end - text), pattern, n));
}

// One skin on offer while choosing.
struct Candidate {
    QvString folder;
    int width = 0;
    int height = 0;
};

// Whether a is the better pick than b for the surface: nearer, or as near and larger.
bool nearerOrLarger(const Candidate& a, const Candidate& b, int w, int h) {
    int64_t da = llabs(static_cast<int64_t>(a.width) - w) + llabs(static_cast<int64_t>(a.height) - h);
    int64_t db = llabs(static_cast<int64_t>(b.width) - w) + llabs(static_cast<int64_t>(b.height) - h);
    if (da != db) return da < db;
    return static_cast<int64_t>(a.width) * a.height > static_cast<int64_t>(b.width) * b.height;
}

}  // namespace

const char* SkinBase::findElement(const char* text, int length, const char* name, int* spanLength) {
    if (spanLength) *spanLength = 0;
    if (!text || length <= 0 || !name || !*name) return nullptr;
    std::string open = std::string("<") + name;
    std::string close = std::string("</") + name + ">";
    const char* end = text + length;
    const char* p = text;
    while ((p = findBytes(p, end, open.data(), open.size())) != nullptr) {
        const char* after = p + open.size();
        if (after < end && !isNameChar(*after)) break;
        p = after;
    }
    if (!p) return nullptr;
    const char* c = findBytes(p + open.size(), end, close.data(), close.size());
    if (!c) return nullptr;
    if (spanLength) *spanLength = static_cast<int>(c + close.size() - p);
    return p;
}

bool SkinBase::parseSize(const char* text, int length, int* width, int* height) {
    if (!text || length <= 0) return false;
    const char* end = text + length;
    const char* p = text;
    auto number = [&](int* out) {
        int64_t v = 0;
        const char* start = p;
        while (p < end && *p >= '0' && *p <= '9' && v < 1000000) v = v * 10 + (*p++ - '0');
        *out = static_cast<int>(v);
        return p > start && v > 0 && v < 1000000;
    };
    int w = 0, h = 0;
    if (!number(&w)) return false;
    if (p >= end || (*p != 'x' && *p != 'X' && *p != ',')) return false;
    ++p;
    if (!number(&h)) return false;
    *width = w;
    *height = h;
    return true;
}

char* SkinBase::readSkinXml(const char* skinPath, int* outLength, const char* skinClass) {
    if (outLength) *outLength = 0;
    loaded = false;
    if (!context) return qvErrorPtr<char>(QV_ERROR);
    int size = 0;
    unsigned char* data = nullptr;
    if (skinPath && *skinPath) data = context->loadFile(skinPath, &size);
    if (data) {
        const char* slash = strrchr(skinPath, '/');
        skinFolder.clear();
        if (slash) skinFolder.assign(skinPath, static_cast<int>(slash - skinPath));
    } else {
        QvFileSystem* fs = context->getFileSystem();
        QV_DIR* dir = fs ? fs->openDir(skinsFolder.c_str()) : nullptr;
        if (!dir) return qvErrorPtr<char>(QV_ERROR);
        Candidate exact, sameAspect, nearest;
        bool haveExact = false, haveAspect = false, haveNearest = false;
        const int w = surfaceWidth, h = surfaceHeight;
        while (const QV_DIR_Entry* e = dir->next()) {
            if (!e->isDirectory || e->name.c_str()[0] == '.') continue;
            Candidate c;
            c.folder.format("%s/%s", skinsFolder.c_str(), e->name.c_str());
            QvString file;
            file.format("%s/skin.xml", c.folder.c_str());
            int n = 0;
            unsigned char* text = context->loadFile(file.c_str(), &n);
            if (!text) continue;
            int span = 0;
            const char* screen = findElement(reinterpret_cast<const char*>(text), n, "screen", &span);
            QvString cls, sizeText;
            bool ok = screen && getAttributeString(screen, span, "size", sizeText, nullptr) &&
                      parseSize(sizeText.c_str(), sizeText.length(), &c.width, &c.height);
            if (ok && skinClass && *skinClass && getAttributeString(screen, span, "class", cls, nullptr))
                ok = cls.compareNoCase(skinClass) == 0;
            qvFree(text);
            if (!ok) continue;
            if (c.width == w && c.height == h && !haveExact) {
                exact = c;
                haveExact = true;
            }
            bool aspect = w > 0 && h > 0 && static_cast<int64_t>(c.width) * h == static_cast<int64_t>(w) * c.height;
            if (aspect && (!haveAspect || nearerOrLarger(c, sameAspect, w, h))) {
                sameAspect = c;
                haveAspect = true;
            }
            if (!haveNearest || nearerOrLarger(c, nearest, w, h)) {
                nearest = c;
                haveNearest = true;
            }
        }
        dir->release();
        const Candidate* pick = haveExact ? &exact : haveAspect ? &sameAspect : haveNearest ? &nearest : nullptr;
        if (!pick) return qvErrorPtr<char>(QV_ERROR);
        skinFolder = pick->folder;
        QvString file;
        file.format("%s/skin.xml", pick->folder.c_str());
        data = context->loadFile(file.c_str(), &size);
        if (!data) return qvErrorPtr<char>(QV_ERROR);
    }
    readGenericElements(reinterpret_cast<const char*>(data), size);
    if (outLength) *outLength = size;
    return reinterpret_cast<char*>(data);
}

void SkinBase::readGenericElements(const char* text, int length) {
    int span = 0;
    if (const char* screen = findElement(text, length, "screen", &span)) {
        QvString sizeText;
        if (getAttributeString(screen, span, "size", sizeText, nullptr))
            parseSize(sizeText.c_str(), sizeText.length(), &designWidth, &designHeight);
        genericWidth = getAttributeInt(screen, span, "genericw", 0);
        genericHeight = getAttributeInt(screen, span, "generich", 0);
        getAttributeString(screen, span, "class", screenClass, nullptr);
    }
    if (const char* e = findElement(text, length, "help", &span)) {
        help.vx = getAttributeInt(e, span, "vx", 0);
        help.vy = getAttributeInt(e, span, "vy", 0);
        help.vf = getAttributeInt(e, span, "vf", 0);
        help.vc = static_cast<uint32_t>(getAttributeInt(e, span, "vc", 0));
        help.va = getAttributeInt(e, span, "va", 0);
        help.fc = static_cast<uint32_t>(getAttributeInt(e, span, "fc", 0));
        help.uc = static_cast<uint32_t>(getAttributeInt(e, span, "uc", 0));
        help.hrc = static_cast<uint32_t>(getAttributeInt(e, span, "hrc", 0));
        help.hpc = static_cast<uint32_t>(getAttributeInt(e, span, "hpc", 0));
        help.hbwi = getAttributeInt(e, span, "hbwi", 0);
        help.hbwh = getAttributeInt(e, span, "hbwh", 0);
        getAttributeString(e, span, "tags", help.tags, nullptr);
    }
    if (const char* e = findElement(text, length, "gadgets", &span)) {
        gadgets.focusc = static_cast<uint32_t>(getAttributeInt(e, span, "focusc", 0xFF0000));
        gadgets.listgrabber_fixedheight = getAttributeInt(e, span, "listgrabber_fixedheight", 0);
        gadgets.dfs = getAttributeInt(e, span, "dfs", 0);
        gadgets.sliderindent = getAttributeInt(e, span, "sliderindent", 0);
        gadgets.sliderkw = getAttributeInt(e, span, "sliderkw", 0);
        gadgets.sliderkh = getAttributeInt(e, span, "sliderkh", 0);
        gadgets.masox = getAttributeInt(e, span, "masox", 0);
        gadgets.masoy = getAttributeInt(e, span, "masoy", 0);
        gadgets.masow = getAttributeInt(e, span, "masow", 0);
        gadgets.masoh = getAttributeInt(e, span, "masoh", 0);
    }
    loaded = true;
}

void SkinBase::scaleBaseValues(float sx, float sy) {
    auto scaled = [](int v, float f) {
        float r = static_cast<float>(v) * f;
        if (!(r > -2147483520.0f)) return r != r ? 0 : INT32_MIN;
        if (r > 2147483520.0f) return INT32_MAX;
        return static_cast<int>(r);
    };
    auto byX = [&](int& v) { v = scaled(v, sx); };
    auto byY = [&](int& v) { v = scaled(v, sy); };
    byX(help.vx);
    byX(help.hbwi);
    byX(gadgets.sliderindent);
    byX(gadgets.sliderkw);
    byX(gadgets.masox);
    byX(gadgets.masow);
    byY(help.vy);
    byY(help.vf);
    byY(gadgets.listgrabber_fixedheight);
    byY(gadgets.dfs);
    byY(gadgets.sliderkh);
    byY(gadgets.masoy);
    byY(gadgets.masoh);
}

intptr_t SkinBase::query(int code, intptr_t arg) {
    switch (code) {
    case QV_SKIN_QUERY_LOADED: return loaded ? 1 : 0;
    case QV_SKIN_QUERY_FOCUS_COLOUR: return static_cast<intptr_t>(gadgets.focusc);
    default: return QvSkin::query(code, arg);
    }
}
