#pragma once

#include <vector>
// The GUI adaptor, graphics context, fonts, images and bitmaps on the toolkit: drawing goes to a
// juce::Graphics (the software renderer), pictures are decoded by juce::ImageFileFormat, and text is set in
// DejaVu Sans by name, so that it looks the same wherever the font package is installed.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

#include "ui/QvGraphics.h"
#include "ui/QvGuiAdaptor.h"

class QvImage_Juce : public QvImage {
public:
    QvImage_Juce(QvGuiAdaptor* adaptor, const juce::Image& image)
        : QvImage(adaptor, image.getWidth(), image.getHeight()), image(image) {}
    const juce::Image& getImage() const { return image; }

private:
    juce::Image image;
};

class QvFont_Juce : public QvFont {
public:
    static constexpr const char* kTypeface = "DejaVu Sans";

    QvFont_Juce(QvGuiAdaptor* adaptor, int size);
    int measureText(const char* text, int nBytes = -1) const override;
    int getHeight() const override;
    const juce::Font& getFont() const { return font; }

protected:
    void rebuild() override;

private:
    juce::Font font;
};

class QvGraphicsContext_Juce : public QvGraphicsContext {
public:
    explicit QvGraphicsContext_Juce(juce::Graphics& g) : g(g) {}

    void fillRect(int x, int y, QvColour colour, int w, int h) override;
    void drawRect(int x, int y, QvColour colour, int w, int h, int thickness) override;
    void fillRoundedRect(int x, int y, QvColour colour, int w, int h, int radius) override;
    void fillEllipseCentred(int x, int y, QvColour colour, int w, int h) override;
    void drawLine(int x1, int y1, QvColour colour, int x2, int y2, int thickness) override;
    void drawCurve(int x1, int y1, int cx, int cy, int x2, int y2, QvColour colour, int thickness) override;
    void drawImageIfAny(const QvImage* image, int x, int y, int w, int h, float opacity) override;
    void drawImageKeepAspect(const QvImage* image, const QvRect& box, float opacity) override;
    void drawText(const QvFont* font, int x, int y, const char* text, QvColour colour) override;
    void drawTextInBox(const QvFont* font, const QvRect& box, const char* text, int charCount, int alignment,
                       QvColour colour) override;
    void saveAndClip(const QvRect& clip) override;
    void restore() override;
    void translate(int dx, int dy) override;

    juce::Graphics& getGraphics() { return g; }

private:
    bool setColour(QvColour colour);
    juce::Graphics& g;
};

class QvDrawableBitmap_Juce : public QvDrawableBitmap {
public:
    QvDrawableBitmap_Juce(int width, int height, bool alpha);
    int getWidth() const override { return image.getWidth(); }
    int getHeight() const override { return image.getHeight(); }
    QvGraphicsContext* openContext() override;
    void closeContext(QvGraphicsContext* context) override;
    void drawInto(QvGraphicsContext* context, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh,
                  float opacity) override;
    bool writeDoubledPixels(const uint32_t* pixels, int w, int h) override;
    const juce::Image& getImage() const { return image; }

private:
    struct Open;
    juce::Image image;
    std::vector<uint32_t> between;  // a row between two rows of the doubled pixels
};

class QvGuiAdaptor_Juce : public QvGuiAdaptor {
public:
    // The surface is the size that the function reports (the hosting component's size).
    QvGuiAdaptor_Juce(QvContext* context, std::function<juce::Rectangle<int>()> surfaceBounds);
    int getSurfaceWidth() const override;
    int getSurfaceHeight() const override;
    QvDrawableBitmap* createBitmap(int width, int height, bool alpha) override;

protected:
    QvImage* decodeImage(const char* resolvedPath, const unsigned char* data, int size) override;
    QvFont* createFont(int size) override;

private:
    std::function<juce::Rectangle<int>()> bounds;
};
