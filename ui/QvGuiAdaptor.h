#pragma once
// What the skin, the painters and the gadgets ask of the GUI layer, without naming the toolkit behind it:
// the surface size, images by path (loaded, cached and with an inset), fonts by size (shared when cached),
// off-screen bitmaps and the lock that guards the caches. The toolkit's adaptor fills in the decoding,
// the fonts and the bitmaps; tests use a recording one.

#include <cstdint>
#include <map>
#include <string>

#include "base/QvBase.h"
#include "base/QvMutex.h"
#include "base/QvString.h"

class QvContext;
class QvGuiAdaptor;
class QvSkin;
class QvDrawableBitmap;

// A picture with its pixel size. A cached image belongs to its adaptor's cache until its last release.
class QvImage : public QvBase {
public:
    QvImage(QvGuiAdaptor* adaptor, int width, int height);
    ~QvImage() override = default;

    // A cached image at its last reference leaves the cache under the adaptor's lock before it goes.
    void release() override;
    const char* getName() const override { return "QvImage"; }

    int getWidth() const { return width; }
    int getHeight() const { return height; }
    // The fraction of each side that painters leave free around the picture. Values below 0 or from 0.8
    // up are ignored; 0 clears the inset.
    void setInset(float fraction);
    float getInset() const { return inset; }
    bool hasInset() const { return inset > 0.0f; }

    bool isCached() const { return cached; }
    const QvString& getPath() const { return path; }
    QvGuiAdaptor* getAdaptor() const { return adaptor; }

protected:
    friend class QvGuiAdaptor;
    QvGuiAdaptor* adaptor;
    int width;
    int height;
    float inset = 0.0f;
    bool cached = false;
    QvString path;  // the resolved path it was loaded from
};

// A font of one pixel size. A cached font is shared by everyone who asks its adaptor for that size.
class QvFont : public QvBase {
public:
    QvFont(QvGuiAdaptor* adaptor, int size);
    ~QvFont() override = default;

    void release() override;
    const char* getName() const override { return "QvFont"; }

    int getSize() const { return size; }
    virtual int getHeight() const { return size; }
    // Pixel width of a UTF-8 text (nBytes < 0: up to its NUL).
    virtual int measureText(const char* text, int nBytes = -1) const = 0;
    int getStringWidth(const char* text) const { return text ? measureText(text) : 0; }
    // How many code points from the start of the text fit the width.
    int charsFittingWidth(const char* text, int width) const;
    // An uncached font re-creates itself at the truncated size x scale; a shared one never changes.
    void setScale(float scale);

    bool isCached() const { return cached; }
    QvGuiAdaptor* getAdaptor() const { return adaptor; }

protected:
    // Called after the size changed.
    virtual void rebuild() {}

    friend class QvGuiAdaptor;
    QvGuiAdaptor* adaptor;
    int size;
    bool cached = false;
};

class QvGuiAdaptor {
public:
    explicit QvGuiAdaptor(QvContext* context);
    // Cached images and fonts still held elsewhere are cut loose and go with their last release.
    virtual ~QvGuiAdaptor();
    QvGuiAdaptor(const QvGuiAdaptor&) = delete;
    QvGuiAdaptor& operator=(const QvGuiAdaptor&) = delete;

    QvContext* getContext() const { return context; }
    // A value registered in the context's named data ("skinclass" is the skin), or null.
    void* findNamedObject(const char* name) const;

    virtual int getSurfaceWidth() const = 0;
    virtual int getSurfaceHeight() const = 0;

    // ---- Images ----
    // The path as the file system is asked for it: "[skin]/" and "<skin>/" become the installed skin's folder.
    // False for absolute paths and paths with a ".." component, which never reach the file system.
    bool resolveImagePath(const char* path, QvString& out) const;
    // A new, uncached image (one reference for the caller), or null when it cannot be read or decoded.
    QvImage* loadImage(const char* path);
    // The shared image of that path, loaded on first use; one more reference for the caller, or null.
    QvImage* getCachedImage(const char* path);
    // Releases the image in the slot and loads the path into it; false (slot empty) when it cannot be loaded.
    bool replaceImage(const char* path, QvImage** slot);
    void dropCachedImage(QvImage* image);
    int cachedImageCount();

    // ---- Fonts ----
    static constexpr int kDefaultFontSize = 16;
    // Negative sizes count as positive, sizes above 1000 lose 1000, sizes below 10 give 10.
    static int normaliseFontSize(int size);
    // With cached set the font of that size is shared and reference counted; otherwise a new font.
    QvFont* getFont(int size, bool cached);
    // A font by name: a face with its pixel size last ("DejaVu Sans 20"), a size alone ("20") or a face
    // alone (the default size). Every text is set in the adaptor's one face, so the face only names it; a
    // null or empty name is the default font. The same as getFont of the name's size.
    QvFont* getFontByName(const char* name, bool cached);
    // The size a font name gives (before normalising).
    static int fontNameSize(const char* name);
    // A new uncached font of the font's size.
    QvFont* copyFont(const QvFont* font);
    void dropCachedFont(QvFont* font);
    int cachedFontCount();

    // ---- Bitmaps ----
    // A new off-screen bitmap, or null where the adaptor draws nothing.
    virtual QvDrawableBitmap* createBitmap(int width, int height, bool alpha);

    // ---- The cache lock ----
    QvMutex& getLock() { return cacheLock; }
    void lock() { cacheLock.lock(); }
    void unlock() { cacheLock.unlock(); }

protected:
    // A decoded picture of the file's bytes (ref count 1), or null.
    virtual QvImage* decodeImage(const char* resolvedPath, const unsigned char* data, int size) = 0;
    // A new font of an already normalised size (ref count 1), or null.
    virtual QvFont* createFont(int size) = 0;

private:
    QvContext* context;
    QvMutex cacheLock;
    std::map<std::string, QvImage*> images;  // by lower-cased resolved path
    std::map<int, QvFont*> fonts;
};
