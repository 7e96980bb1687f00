#include "ui/QvGuiAdaptor.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "base/QvContext.h"
#include "ui/QvUiPath.h"
#include "ui/QvSkin.h"

// ---------------------------------------------------------------- QvImage

namespace {

// A cached object at its last reference leaves its adaptor's cache, under the cache lock, before it goes:
// another thread may take a reference from the cache while this one waits for the lock, and then it stays.
template <typename T, typename BaseRelease>
void releaseShared(T* object, QvGuiAdaptor* owner, void (QvGuiAdaptor::*drop)(T*), BaseRelease baseRelease) {
    if (!owner || object->getRefCount() != 1) {
        baseRelease();
        return;
    }
    owner->lock();
    if (object->getRefCount() == 1) (owner->*drop)(object);
    baseRelease();
    owner->unlock();
}

}  // namespace


QvImage::QvImage(QvGuiAdaptor* a, int w, int h) : adaptor(a), width(w), height(h) {
    refCount = 1;
}

void QvImage::release() {
    releaseShared(this, cached ? adaptor : nullptr, &QvGuiAdaptor::dropCachedImage, [this] { QvBase::release(); });
}

void QvImage::setInset(float fraction) {
    if (fraction < 0.0f || fraction >= 0.8f) return;
    inset = fraction;
}

// ---------------------------------------------------------------- QvFont

QvFont::QvFont(QvGuiAdaptor* a, int s) : adaptor(a), size(s) {
    refCount = 1;
}

void QvFont::release() {
    releaseShared(this, cached ? adaptor : nullptr, &QvGuiAdaptor::dropCachedFont, [this] { QvBase::release(); });
}

int QvFont::charsFittingWidth(const char* text, int w) const {
    if (!text) return 0;
    int chars = 0;
    const char* p = text;
    while (*p) {
        int n = utf8SequenceLength(p);
        if (n <= 0) break;
        if (measureText(text, static_cast<int>(p - text) + n) > w) break;
        p += n;
        ++chars;
    }
    return chars;
}

void QvFont::setScale(float scale) {
    if (cached || !(scale > 0.0f)) return;
    int scaled = static_cast<int>(static_cast<float>(size) * scale);
    size = scaled > 0 ? scaled : 1;
    rebuild();
}

// ---------------------------------------------------------------- QvGuiAdaptor

QvGuiAdaptor::QvGuiAdaptor(QvContext* c) : context(c) {}

QvGuiAdaptor::~QvGuiAdaptor() {
    lock();
    for (auto& [key, image] : images) {
        image->cached = false;
        image->adaptor = nullptr;
    }
    for (auto& [size, font] : fonts) {
        font->cached = false;
        font->adaptor = nullptr;
    }
    images.clear();
    fonts.clear();
    unlock();
}

void* QvGuiAdaptor::findNamedObject(const char* name) const {
    return context ? context->getNamedValue(name) : nullptr;
}

namespace {


std::string lowerKey(const QvString& path) {
    std::string key(path.c_str(), static_cast<size_t>(path.length()));
    for (char& ch : key) {
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
        if (ch == '\\') ch = '/';
    }
    return key;
}

}  // namespace

bool QvGuiAdaptor::resolveImagePath(const char* path, QvString& out) const {
    out.clear();
    if (!path || !*path) return false;
    const char* rest = nullptr;
    if (strncmp(path, "[skin]/", 7) == 0 || strncmp(path, "<skin>/", 7) == 0) rest = path + 7;
    if (rest) {
        if (qvPathLeavesFolder(rest)) return false;
        QvSkin* skin = context ? context->getSkin() : nullptr;
        if (skin && skin->getSkinFolder().isNotEmpty()) {
            out.set(skin->getSkinFolder().c_str());
            if (!out.endsWithChar('/')) out.appendByte('/');
        }
        out.append(rest);
    } else {
        if (qvPathLeavesFolder(path)) return false;
        out.set(path);
    }
    return true;
}

QvImage* QvGuiAdaptor::loadImage(const char* path) {
    QvString resolved;
    if (!context || !resolveImagePath(path, resolved)) return nullptr;
    int size = 0;
    unsigned char* data = context->loadFile(resolved.c_str(), &size);
    if (!data) return nullptr;
    QvImage* image = size > 0 ? decodeImage(resolved.c_str(), data, size) : nullptr;
    qvFree(data);
    if (image) image->path = resolved;
    return image;
}

QvImage* QvGuiAdaptor::getCachedImage(const char* path) {
    QvString resolved;
    if (!resolveImagePath(path, resolved)) return nullptr;
    std::string key = lowerKey(resolved);
    std::lock_guard<QvMutex> guard(cacheLock);
    auto it = images.find(key);
    if (it != images.end()) {
        it->second->retain();
        return it->second;
    }
    QvImage* image = loadImage(resolved.c_str());
    if (!image) return nullptr;
    image->cached = true;
    images.emplace(key, image);
    return image;
}

bool QvGuiAdaptor::replaceImage(const char* path, QvImage** slot) {
    if (!slot) return false;
    if (*slot) {
        QvImage* old = *slot;
        *slot = nullptr;
        old->release();
    }
    *slot = loadImage(path);
    return *slot != nullptr;
}

void QvGuiAdaptor::dropCachedImage(QvImage* image) {
    if (!image) return;
    std::lock_guard<QvMutex> guard(cacheLock);
    auto it = images.find(lowerKey(image->path));
    if (it != images.end() && it->second == image) images.erase(it);
    image->cached = false;
}

int QvGuiAdaptor::cachedImageCount() {
    std::lock_guard<QvMutex> guard(cacheLock);
    return static_cast<int>(images.size());
}

int QvGuiAdaptor::normaliseFontSize(int size) {
    if (size < 0) size = size == INT32_MIN ? INT32_MAX : -size;
    if (size > 1000) size -= 1000;
    if (size < 10) size = 10;
    return size;
}

QvFont* QvGuiAdaptor::getFont(int size, bool cached) {
    int n = normaliseFontSize(size);
    if (!cached) return createFont(n);
    std::lock_guard<QvMutex> guard(cacheLock);
    auto it = fonts.find(n);
    if (it != fonts.end()) {
        it->second->retain();
        return it->second;
    }
    QvFont* font = createFont(n);
    if (!font) return nullptr;
    font->cached = true;
    fonts.emplace(n, font);
    return font;
}

int QvGuiAdaptor::fontNameSize(const char* name) {
    if (!name) return kDefaultFontSize;
    const char* end = name + strlen(name);
    const char* digits = end;
    while (digits > name && digits[-1] >= '0' && digits[-1] <= '9') --digits;
    // Digits count as the size only as a word of their own, and only as many as a size can have.
    if (digits == end || (digits > name && digits[-1] != ' ') || end - digits > 4) return kDefaultFontSize;
    return atoi(digits);
}

QvFont* QvGuiAdaptor::getFontByName(const char* name, bool cached) {
    return getFont(fontNameSize(name), cached);
}

QvFont* QvGuiAdaptor::copyFont(const QvFont* font) {
    return font ? createFont(font->getSize()) : nullptr;
}

void QvGuiAdaptor::dropCachedFont(QvFont* font) {
    if (!font) return;
    std::lock_guard<QvMutex> guard(cacheLock);
    auto it = fonts.find(font->size);
    if (it != fonts.end() && it->second == font) fonts.erase(it);
    font->cached = false;
}

int QvGuiAdaptor::cachedFontCount() {
    std::lock_guard<QvMutex> guard(cacheLock);
    return static_cast<int>(fonts.size());
}

QvDrawableBitmap* QvGuiAdaptor::createBitmap(int, int, bool) {
    return nullptr;
}
