#pragma once
// Drawing as widgets see it: a graphics context with integer coordinates and 0xTTRRGGBB colours, and
// off-screen bitmaps. Nothing is drawn with an invisible colour. The toolkit's adaptor implements both.

#include <cstdint>

#include "ui/QvColour.h"

class QvFont;
class QvImage;

struct QvRect {
    int x = 0, y = 0, w = 0, h = 0;
};

// Alignment bits of boxed text. Without bits the text starts at the box's top-left corner.
enum QvTextAlign : int {
    QV_ALIGN_CENTRE_X = 1,
    QV_ALIGN_CENTRE_Y = 4,  // centred by the font's height
    QV_ALIGN_RIGHT = 8,     // wins over QV_ALIGN_CENTRE_X
};

class QvGraphicsContext {
public:
    virtual ~QvGraphicsContext() = default;

    virtual void fillRect(int x, int y, QvColour colour, int w, int h) = 0;
    // A frame of the given thickness inside the rectangle.
    virtual void drawRect(int x, int y, QvColour colour, int w, int h, int thickness) = 0;
    virtual void fillRoundedRect(int x, int y, QvColour colour, int w, int h, int radius) = 0;
    // An ellipse of w x h around the centre (x, y).
    virtual void fillEllipseCentred(int x, int y, QvColour colour, int w, int h) = 0;
    virtual void drawLine(int x1, int y1, QvColour colour, int x2, int y2, int thickness) = 0;
    // A quadratic curve from (x1, y1) through the control point to (x2, y2).
    virtual void drawCurve(int x1, int y1, int cx, int cy, int x2, int y2, QvColour colour, int thickness) = 0;
    // The whole image scaled into the box; opacity 0..1. Nothing for a null image.
    virtual void drawImageIfAny(const QvImage* image, int x, int y, int w, int h, float opacity) = 0;
    // Fitted into the box keeping its aspect, centred.
    virtual void drawImageKeepAspect(const QvImage* image, const QvRect& box, float opacity) = 0;
    // One line of UTF-8 text with its top-left corner at (x, y); nothing for an empty text.
    virtual void drawText(const QvFont* font, int x, int y, const char* text, QvColour colour) = 0;
    // The first charCount code points (all with charCount < 0) within the box, which clips the call.
    virtual void drawTextInBox(const QvFont* font, const QvRect& box, const char* text, int charCount, int alignment,
                               QvColour colour) = 0;

    // Drawing outside the rectangle is cut away until the matching restore.
    virtual void saveAndClip(const QvRect& clip) = 0;
    virtual void restore() = 0;
    // Moves the origin (widgets draw in their own coordinates).
    virtual void translate(int dx, int dy) = 0;
};

// Takes every call and draws nothing: what a painter costs beside the drawing, measured or fuzzed.
class QvGraphicsContext_None : public QvGraphicsContext {
public:
    void fillRect(int, int, QvColour, int, int) override {}
    void drawRect(int, int, QvColour, int, int, int) override {}
    void fillRoundedRect(int, int, QvColour, int, int, int) override {}
    void fillEllipseCentred(int, int, QvColour, int, int) override {}
    void drawLine(int, int, QvColour, int, int, int) override {}
    void drawCurve(int, int, int, int, int, int, QvColour, int) override {}
    void drawImageIfAny(const QvImage*, int, int, int, int, float) override {}
    void drawImageKeepAspect(const QvImage*, const QvRect&, float) override {}
    void drawText(const QvFont*, int, int, const char*, QvColour) override {}
    void drawTextInBox(const QvFont*, const QvRect&, const char*, int, int, QvColour) override {}
    void saveAndClip(const QvRect&) override {}
    void restore() override {}
    void translate(int, int) override {}
};

void drawTextThunk(QvGraphicsContext* g, const QvFont* font, int x, int y, int w, int h, const char* text,
                   int charCount, int alignment, QvColour colour);

// A picture that can be drawn into and then drawn elsewhere.
class QvDrawableBitmap {
public:
    virtual ~QvDrawableBitmap() = default;
    virtual int getWidth() const = 0;
    virtual int getHeight() const = 0;
    // A context drawing into the bitmap, valid until closeContext.
    virtual QvGraphicsContext* openContext() = 0;
    virtual void closeContext(QvGraphicsContext* context) = 0;
    // The region (sx, sy, sw, sh) of the bitmap scaled into the box (dx, dy, dw, dh) of the context.
    virtual void drawInto(QvGraphicsContext* context, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh,
                          float opacity) = 0;
    // Replaces every pixel from rows of opaque 0x00RRGGBB values of half the bitmap's width and height, shown
    // twice as large: a pixel that falls between two or four of them is their mean (the last row and column
    // repeat where a side is odd). False where the bitmap takes no pixels or the size is not half its own.
    virtual bool writeDoubledPixels(const uint32_t* pixels, int w, int h) {
        (void)pixels, (void)w, (void)h;
        return false;
    }
};
