#pragma once
// What the visualiser tests draw with: a font without a toolkit (every byte 10 pixels wide, the height its
// size), a graphics context that records what it is asked to draw, and a fake clock.
#include <cstdint>
#include <string>
#include <vector>

#include "base/QvPlatform.h"
#include "ui/QvGraphics.h"
#include "ui/QvGuiAdaptor.h"

class LyricTestFont : public QvFont {
public:
    explicit LyricTestFont(int size = 20) : QvFont(nullptr, size) {}
    int measureText(const char* text, int nBytes = -1) const override {
        int n = 0;
        while (text[n] && (nBytes < 0 || n < nBytes)) ++n;
        return n * 10;
    }
};

class RecordingContext : public QvGraphicsContext_None {
public:
    struct Call {
        char kind;  // 'e' ellipse, 'l' line, 't' text, 'r' filled rectangle, 'i' image
        int x, y, w, h;
        QvColour colour;
        std::string text;
    };
    std::vector<Call> calls;
    int count(char kind) const {
        int n = 0;
        for (const Call& c : calls) n += c.kind == kind;
        return n;
    }
    void fillRect(int x, int y, QvColour c, int w, int h) override { calls.push_back({'r', x, y, w, h, c, {}}); }
    void fillEllipseCentred(int x, int y, QvColour c, int w, int h) override {
        calls.push_back({'e', x, y, w, h, c, {}});
    }
    void drawLine(int x1, int y1, QvColour c, int x2, int y2, int) override {
        calls.push_back({'l', x1, y1, x2, y2, c, {}});
    }
    void drawText(const QvFont*, int x, int y, const char* text, QvColour c) override {
        calls.push_back({'t', x, y, 0, 0, c, text});
    }
    void drawImageIfAny(const QvImage*, int x, int y, int w, int h, float) override {
        calls.push_back({'i', x, y, w, h, 0, {}});
    }
    void drawImageKeepAspect(const QvImage*, const QvRect& b, float) override {
        calls.push_back({'i', b.x, b.y, b.w, b.h, 0, {}});
    }
};

// The millisecond clock while a test holds it.
struct FakeClock {
    static inline uint32_t now = 100000;
    FakeClock() { qvSetTimeSource([] { return now; }); }
    ~FakeClock() { qvSetTimeSource(nullptr); }
    void advance(uint32_t ms) { now += ms; }
};

// An off-screen bitmap whose drawing is recorded; drawn elsewhere it records a 'b' call there.
class RecordingBitmap : public QvDrawableBitmap {
public:
    RecordingBitmap(int w, int h) : w(w), h(h) {}
    int getWidth() const override { return w; }
    int getHeight() const override { return h; }
    QvGraphicsContext* openContext() override {
        ++opened;
        return &inside;
    }
    void closeContext(QvGraphicsContext*) override {}
    void drawInto(QvGraphicsContext* context, int dx, int dy, int dw, int dh, int, int, int, int, float) override {
        if (auto* r = dynamic_cast<RecordingContext*>(context)) r->calls.push_back({'b', dx, dy, dw, dh, 0, {}});
    }
    bool writeDoubledPixels(const uint32_t* p, int pw, int ph) override {
        if (pw != w / 2 || ph != h / 2) return false;
        pixels.assign(p, p + static_cast<size_t>(pw) * static_cast<size_t>(ph));
        ++written;
        return true;
    }
    int w, h;
    int opened = 0;
    int written = 0;
    std::vector<uint32_t> pixels;  // the last written, at half the size
    RecordingContext inside;
};
