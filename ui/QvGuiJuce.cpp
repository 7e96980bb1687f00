#include "ui/QvGuiJuce.h"

#include <cstring>

namespace {

juce::Colour toJuce(QvColour c) {
    return juce::Colour(static_cast<juce::uint8>((c >> 16) & 0xFF), static_cast<juce::uint8>((c >> 8) & 0xFF),
                        static_cast<juce::uint8>(c & 0xFF), colourAlpha(c));
}

juce::String utf8Prefix(const char* text, int nBytes) {
    if (!text) return {};
    size_t n = nBytes < 0 ? strlen(text) : static_cast<size_t>(nBytes);
    return juce::String::fromUTF8(text, static_cast<int>(n));
}

const juce::Font& fontOf(const QvFont* font) {
    static const juce::Font fallback(juce::String(QvFont_Juce::kTypeface), 10.0f, juce::Font::plain);
    auto* f = dynamic_cast<const QvFont_Juce*>(font);
    return f ? f->getFont() : fallback;
}

const juce::Image* imageOf(const QvImage* image) {
    auto* i = dynamic_cast<const QvImage_Juce*>(image);
    return i && i->getImage().isValid() ? &i->getImage() : nullptr;
}

float clampOpacity(float opacity) {
    if (!(opacity > 0.0f)) return 0.0f;
    return opacity > 1.0f ? 1.0f : opacity;
}

}  // namespace

// ---------------------------------------------------------------- fonts

QvFont_Juce::QvFont_Juce(QvGuiAdaptor* a, int s)
    : QvFont(a, s), font(juce::String(kTypeface), static_cast<float>(s), juce::Font::plain) {}

void QvFont_Juce::rebuild() {
    font = juce::Font(juce::String(kTypeface), static_cast<float>(getSize()), juce::Font::plain);
}

int QvFont_Juce::measureText(const char* text, int nBytes) const {
    return font.getStringWidth(utf8Prefix(text, nBytes));
}

int QvFont_Juce::getHeight() const {
    return static_cast<int>(font.getHeight() + 0.5f);
}

// ---------------------------------------------------------------- graphics context

bool QvGraphicsContext_Juce::setColour(QvColour colour) {
    if (isColourInvisible(colour)) return false;
    g.setColour(toJuce(colour));
    return true;
}

void QvGraphicsContext_Juce::fillRect(int x, int y, QvColour colour, int w, int h) {
    if (w > 0 && h > 0 && setColour(colour)) g.fillRect(x, y, w, h);
}

void QvGraphicsContext_Juce::drawRect(int x, int y, QvColour colour, int w, int h, int thickness) {
    if (w > 0 && h > 0 && thickness > 0 && setColour(colour)) g.drawRect(x, y, w, h, thickness);
}

void QvGraphicsContext_Juce::fillRoundedRect(int x, int y, QvColour colour, int w, int h, int radius) {
    if (w > 0 && h > 0 && setColour(colour))
        g.fillRoundedRectangle(static_cast<float>(x), static_cast<float>(y), static_cast<float>(w),
                               static_cast<float>(h), static_cast<float>(radius > 0 ? radius : 0));
}

void QvGraphicsContext_Juce::fillEllipseCentred(int x, int y, QvColour colour, int w, int h) {
    if (w > 0 && h > 0 && setColour(colour))
        g.fillEllipse(static_cast<float>(x) - static_cast<float>(w) / 2.0f,
                      static_cast<float>(y) - static_cast<float>(h) / 2.0f, static_cast<float>(w),
                      static_cast<float>(h));
}

void QvGraphicsContext_Juce::drawLine(int x1, int y1, QvColour colour, int x2, int y2, int thickness) {
    if (thickness > 0 && setColour(colour))
        g.drawLine(static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2), static_cast<float>(y2),
                   static_cast<float>(thickness));
}

void QvGraphicsContext_Juce::drawCurve(int x1, int y1, int cx, int cy, int x2, int y2, QvColour colour,
                                       int thickness) {
    if (thickness <= 0 || !setColour(colour)) return;
    juce::Path path;
    path.startNewSubPath(static_cast<float>(x1), static_cast<float>(y1));
    path.quadraticTo(static_cast<float>(cx), static_cast<float>(cy), static_cast<float>(x2), static_cast<float>(y2));
    g.strokePath(path, juce::PathStrokeType(static_cast<float>(thickness)));
}

void QvGraphicsContext_Juce::drawImageIfAny(const QvImage* image, int x, int y, int w, int h, float opacity) {
    const juce::Image* i = imageOf(image);
    if (!i || w <= 0 || h <= 0) return;
    g.setOpacity(clampOpacity(opacity));
    g.drawImage(*i, x, y, w, h, 0, 0, i->getWidth(), i->getHeight());
    g.setOpacity(1.0f);
}

void QvGraphicsContext_Juce::drawImageKeepAspect(const QvImage* image, const QvRect& box, float opacity) {
    const juce::Image* i = imageOf(image);
    if (!i || box.w <= 0 || box.h <= 0) return;
    g.setOpacity(clampOpacity(opacity));
    g.drawImage(*i, juce::Rectangle<float>(static_cast<float>(box.x), static_cast<float>(box.y),
                                           static_cast<float>(box.w), static_cast<float>(box.h)),
                juce::RectanglePlacement::centred);
    g.setOpacity(1.0f);
}

void QvGraphicsContext_Juce::drawText(const QvFont* font, int x, int y, const char* text, QvColour colour) {
    if (!text || !*text || !setColour(colour)) return;
    const juce::Font& f = fontOf(font);
    g.setFont(f);
    g.drawSingleLineText(juce::String::fromUTF8(text), x, y + static_cast<int>(f.getAscent() + 0.5f));
}

void QvGraphicsContext_Juce::drawTextInBox(const QvFont* font, const QvRect& box, const char* text, int charCount,
                                           int alignment, QvColour colour) {
    if (!text || !*text || box.w <= 0 || box.h <= 0 || !setColour(colour)) return;
    juce::String s = juce::String::fromUTF8(text);
    if (charCount >= 0 && charCount < s.length()) s = s.substring(0, charCount);
    const juce::Font& f = fontOf(font);
    int fontHeight = static_cast<int>(f.getHeight() + 0.5f);
    int width = f.getStringWidth(s);
    int x = box.x;
    if (alignment & QV_ALIGN_RIGHT)
        x = box.x + box.w - width;
    else if (alignment & QV_ALIGN_CENTRE_X)
        x = box.x + (box.w - width) / 2;
    int y = box.y;
    if (alignment & QV_ALIGN_CENTRE_Y) y = box.y + (box.h - fontHeight) / 2;
    juce::Graphics::ScopedSaveState state(g);
    g.reduceClipRegion(box.x, box.y, box.w, box.h);
    g.setFont(f);
    g.drawSingleLineText(s, x, y + static_cast<int>(f.getAscent() + 0.5f));
}

void QvGraphicsContext_Juce::saveAndClip(const QvRect& clip) {
    g.saveState();
    g.reduceClipRegion(clip.x, clip.y, clip.w, clip.h);
}

void QvGraphicsContext_Juce::restore() {
    g.restoreState();
}

void QvGraphicsContext_Juce::translate(int dx, int dy) {
    g.setOrigin(dx, dy);
}

// ---------------------------------------------------------------- bitmaps

struct QvDrawableBitmap_Juce::Open : QvGraphicsContext_Juce {
    explicit Open(juce::Image& image) : QvGraphicsContext_Juce(graphics), graphics(image) {}
    // Constructed before the base uses it: the base only stores the reference.
    juce::Graphics graphics;
};

QvDrawableBitmap_Juce::QvDrawableBitmap_Juce(int width, int height, bool alpha)
    : image(alpha ? juce::Image::ARGB : juce::Image::RGB, width > 0 ? width : 1, height > 0 ? height : 1, true,
            juce::SoftwareImageType()) {}

QvGraphicsContext* QvDrawableBitmap_Juce::openContext() {
    return new Open(image);
}

void QvDrawableBitmap_Juce::closeContext(QvGraphicsContext* context) {
    delete static_cast<Open*>(context);
}

void QvDrawableBitmap_Juce::drawInto(QvGraphicsContext* context, int dx, int dy, int dw, int dh, int sx, int sy,
                                     int sw, int sh, float opacity) {
    auto* target = dynamic_cast<QvGraphicsContext_Juce*>(context);
    if (!target || dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return;
    juce::Graphics& g = target->getGraphics();
    g.setOpacity(clampOpacity(opacity));
    g.drawImage(image, dx, dy, dw, dh, sx, sy, sw, sh);
    g.setOpacity(1.0f);
}

#if JUCE_MAC || JUCE_BIG_ENDIAN
#error "the doubled pixels are written in the byte order of a little-endian non-Apple build"
#endif

namespace {

// Two 0x00RRGGBB pixels' mean, rounded down in each channel.
inline uint32_t halfway(uint32_t a, uint32_t b) {
    return ((a >> 1) & 0x7F7F7Fu) + ((b >> 1) & 0x7F7F7Fu) + (a & b & 0x010101u);
}

// A pixel as the image keeps it: the four bytes of 0x00RRGGBB in memory order are blue, green, red and a
// fourth, the order of both formats' components here. A 3-byte pixel's fourth byte is the next pixel's first,
// written after it; the last of a row is written alone, so nothing lands past the row.
template <int Stride>
void writeDoubledRows(const juce::Image::BitmapData& data, const uint32_t* pixels, int w, int h, uint32_t* between) {
    static_assert(Stride == 3 || Stride == 4);
    const int width = data.width, height = data.height;
    auto put = [](juce::uint8* at, uint32_t c) {
        constexpr uint32_t opaque = Stride == 4 ? 0xFF000000u : 0u;
        c |= opaque;
        std::memcpy(at, &c, 4);
    };
    for (int y = 0; y < height; ++y) {
        const int sy = std::min(y / 2, h - 1);
        const uint32_t* row = pixels + static_cast<size_t>(sy) * static_cast<size_t>(w);
        if ((y & 1) && sy + 1 < h) {
            const uint32_t* below = row + w;
            for (int x = 0; x < w; ++x) between[x] = halfway(row[x], below[x]);
            row = between;
        }
        juce::uint8* out = data.getLinePointer(y);
        // Every pixel but the row's last with a whole-word store.
        int ox = 0;
        for (int x = 0; x + 1 < w && ox + 2 < width; ++x, ox += 2, out += 2 * Stride) {
            put(out, row[x]);
            put(out + Stride, halfway(row[x], row[x + 1]));
        }
        for (; ox < width; ++ox, out += Stride) {
            const uint32_t c = row[std::min(ox / 2, w - 1)];
            if (ox + 1 < width || Stride == 4) {
                put(out, c);
            } else {
                out[0] = static_cast<juce::uint8>(c);
                out[1] = static_cast<juce::uint8>(c >> 8);
                out[2] = static_cast<juce::uint8>(c >> 16);
            }
        }
    }
}

}  // namespace

bool QvDrawableBitmap_Juce::writeDoubledPixels(const uint32_t* pixels, int w, int h) {
    if (!pixels || w < 1 || h < 1 || w != image.getWidth() / 2 || h != image.getHeight() / 2) return false;
    // Made at the first frame; a software image then hands out its own memory: no copy, no allocation.
    if (between.size() != static_cast<size_t>(w)) between.assign(static_cast<size_t>(w), 0);
    juce::Image::BitmapData data(image, juce::Image::BitmapData::writeOnly);
    if (data.pixelFormat == juce::Image::ARGB && data.pixelStride == 4)
        writeDoubledRows<4>(data, pixels, w, h, between.data());
    else if (data.pixelFormat == juce::Image::RGB && data.pixelStride == 3)
        writeDoubledRows<3>(data, pixels, w, h, between.data());
    else
        return false;
    return true;
}

// ---------------------------------------------------------------- adaptor

QvGuiAdaptor_Juce::QvGuiAdaptor_Juce(QvContext* context, std::function<juce::Rectangle<int>()> surfaceBounds)
    : QvGuiAdaptor(context), bounds(std::move(surfaceBounds)) {}

int QvGuiAdaptor_Juce::getSurfaceWidth() const {
    return bounds ? bounds().getWidth() : 0;
}

int QvGuiAdaptor_Juce::getSurfaceHeight() const {
    return bounds ? bounds().getHeight() : 0;
}

QvDrawableBitmap* QvGuiAdaptor_Juce::createBitmap(int width, int height, bool alpha) {
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return nullptr;
    return new QvDrawableBitmap_Juce(width, height, alpha);
}

QvImage* QvGuiAdaptor_Juce::decodeImage(const char*, const unsigned char* data, int size) {
    juce::Image image = juce::ImageFileFormat::loadFrom(data, static_cast<size_t>(size));
    if (!image.isValid()) return nullptr;
    return new QvImage_Juce(this, image);
}

QvFont* QvGuiAdaptor_Juce::createFont(int size) {
    return new QvFont_Juce(this, size);
}
