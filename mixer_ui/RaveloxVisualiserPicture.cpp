#include "mixer_ui/RaveloxVisualiserPicture.h"

#include <algorithm>

#include "base/QvPlatform.h"
#include "base/QvString.h"
#include "dsp/PanLaw.h"
#include "ui/QvGraphics.h"

namespace {

struct Named {
    const char* name;
    VisualiserKind kind;
};
// In the order the chooser offers them.
const Named kKinds[] = {{"Black", VisualiserKind::Black},
                        {"Shades", VisualiserKind::Shades},
                        {"Horizon", VisualiserKind::Horizon},
                        {"Vortex", VisualiserKind::Vortex},
                        {"Wave", VisualiserKind::Wave}};

void bounce(int* c, int* speed, int low, int high) {
    if (*c > high) {
        *c = high;
        *speed = -*speed;
    } else if (*c < low) {
        *c = low;
        *speed = -*speed;
    }
}

// The last frame enlarged by 5 pixels on every side: where each pixel of a side of n (at least 2) falls on the
// last frame, as the pixel before it (16.16 fixed point). The pixel after it is always there.
std::vector<int32_t> zoomMap(int n) {
    std::vector<int32_t> map(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double at = (i + 5.5) * n / (n + 10.0) - 0.5;
        map[static_cast<size_t>(i)] = static_cast<int32_t>(std::clamp(at, 0.0, n - 2.0) * 65536.0);
    }
    return map;
}

constexpr uint64_t kLanes = 0x000000FF00FF00FFull;

inline uint64_t spread(uint32_t c) {
    return (static_cast<uint64_t>(c & 0xFF0000u) << 16) | (static_cast<uint64_t>(c & 0xFF00u) << 8) | (c & 0xFFu);
}

inline uint32_t pack(uint64_t v) {
    return static_cast<uint32_t>(((v >> 16) & 0xFF0000u) | ((v >> 8) & 0xFF00u) | (v & 0xFFu));
}

// Two spread pixels mixed by a weight of the second out of 256.
inline uint64_t mix(uint64_t a, uint64_t b, uint64_t w) {
    return ((a * (256 - w) + b * w) >> 8) & kLanes;
}

// Draws lines, square-ended, into a frame of pixels; the rest of a context's calls draw nothing there.
class PixelLines : public QvGraphicsContext_None {
public:
    PixelLines(uint64_t* pixels, int w, int h) : pixels(pixels), w(w), h(h) {}
    void drawLine(int x1, int y1, QvColour colour, int x2, int y2, int thickness) override {
        const uint64_t c = spread(colour & 0xFFFFFFu);
        const int half = std::max(thickness, 1) / 2, side = std::max(thickness, 1);
        const int steps = std::max(std::abs(x2 - x1), std::abs(y2 - y1));
        // Far outside the frame a segment is cut to what can show: a wild sample costs no more than a tame one.
        if (steps > 4 * (w + h)) return;
        for (int i = 0; i <= steps; ++i) {
            const int x = steps ? x1 + (x2 - x1) * i / steps : x1;
            const int y = steps ? y1 + (y2 - y1) * i / steps : y1;
            square(x - half, y - half, side, c);
        }
    }

private:
    void square(int x, int y, int side, uint64_t c) {
        const int x0 = std::max(x, 0), x1 = std::min(x + side, w);
        const int y0 = std::max(y, 0), y1 = std::min(y + side, h);
        for (int row = y0; row < y1; ++row) std::fill(pixels + row * w + x0, pixels + row * w + std::max(x0, x1), c);
    }
    uint64_t* pixels;
    int w, h;
};

}  // namespace

bool visualiserKindByName(const char* name, VisualiserKind* kind) {
    for (const Named& k : kKinds)
        if (qvStrcmp(name, k.name) == 0) {
            if (kind) *kind = k.kind;
            return true;
        }
    return false;
}

void appendVisualiserNames(QvStringArray* list, bool includeNone) {
    if (includeNone) list->append("None");
    for (const Named& k : kKinds) list->append(k.name);
}

void appendParticleShapeNames(QvStringArray* list) {
    list->append("None");
    list->append("Rain");
}

int drawVisualiserWave(QvGraphicsContext* g, int mode, int w, int h, QvColour colour, const int32_t* samples,
                       int frames) {
    if (!samples || frames <= 0) return 0;
    const int count = std::min({w / 4, frames, 128});
    if (count <= 0) return 0;
    const int step = frames / count;
    double s[128];
    double mean = 0.0;
    for (int j = 0; j < count; ++j) {
        s[j] = static_cast<double>(samples[j * step]) / 16777216.0;
        mean += s[j];
    }
    mean /= count;
    if (mode == 0) {
        int px = -1, py = h / 2;
        for (int j = 0; j < count; ++j) {
            int x = static_cast<int>(static_cast<double>(w) * j * (1.0 / count));
            int y = h / 2 + static_cast<int>((s[j] - mean) * (h / 2));
            g->drawLine(px, py, colour, x, y, 3);
            px = x;
            py = y;
        }
        return count;
    }
    const int32_t* table = getSineTable();
    const uint32_t phaseStep = 0x1000000u / static_cast<uint32_t>(count);
    uint32_t phase = 0;
    int px = w / 2, py = h / 2;
    for (int j = 0; j < count; ++j, phase += phaseStep) {
        double r = std::abs(s[j] - mean) * (std::min(w, h) / 2);
        double cosv = table[((phase + 0x400000u) & 0xFFFFFFu) >> 12] / 16777216.0;
        double sinv = table[(phase & 0xFFFFFFu) >> 12] / 16777216.0;
        int x = w / 2 + static_cast<int>(cosv * r) * 4;
        int y = h / 2 + static_cast<int>(sinv * r) * 4;
        g->drawLine(px, py, colour, x, y, 3);
        px = x;
        py = y;
    }
    return count;
}

RaveloxVisualiserPicture::RaveloxVisualiserPicture(VisualiserKind k, int w, int h, const BitmapMaker& makeBitmap)
    : kind(k), width(w), height(h), random(testSeed) {
    // A frame of less than 2 x 2 has nothing to enlarge: the background colour alone then.
    if (makeBitmap && (kind == VisualiserKind::Horizon || kind == VisualiserKind::Vortex) && w / kScale >= 2 &&
        h / kScale >= 2) {
        feedW = w / kScale;
        feedH = h / kScale;
        shown = makeBitmap(w, h);
        if (shown) {
            const size_t n = static_cast<size_t>(feedW) * static_cast<size_t>(feedH);
            feedA.assign(n, 0);
            feedB.assign(n, 0);
            packed.assign(n, 0);
            zoomRowA.assign(static_cast<size_t>(feedW), 0);
            zoomRowB.assign(static_cast<size_t>(feedW), 0);
            zoomX = zoomMap(feedW);
            zoomY = zoomMap(feedH);
        }
    }
    red = random.nextBelow(127) + 127;
    green = random.nextBelow(127) + 40;
    blue = random.nextBelow(127) + 40;
    redSpeed = 5 - random.nextBelow(10);
    greenSpeed = 5 - random.nextBelow(10);
    blueSpeed = 5 - random.nextBelow(10);
    QvRandom& shared = qvVisualRandom();
    shadeRed = shared.nextBelow(127) + 127;
    shadeGreen = shared.nextBelow(127) + 127;
    shadeBlue = shared.nextBelow(127) + 127;
    shadeStep = qvGetTimeMs();
}

RaveloxVisualiserPicture::~RaveloxVisualiserPicture() {
    delete shown;
}

void RaveloxVisualiserPicture::cycleColour() {
    ++steps;
    red += redSpeed * kScale;
    green += greenSpeed * kScale;
    blue += blueSpeed * kScale;
    bounce(&red, &redSpeed, 0, 255);
    bounce(&green, &greenSpeed, 0, 255);
    bounce(&blue, &blueSpeed, 0, 255);
}

void RaveloxVisualiserPicture::renderFeedback(const int32_t* samples, int frames) {
    const uint64_t* last = (flip ? feedB : feedA).data();
    uint64_t* next = (flip ? feedA : feedB).data();
    flip = !flip;
    // The last frame enlarged by 5 pixels on every side under the new wave: the picture zooms out of the
    // centre. Each pixel mixes the four it falls between: across first, a row of the last frame at a time
    // (each is needed by one or two rows of the next), then down.
    uint64_t* upper = zoomRowA.data();
    uint64_t* lower = zoomRowB.data();
    int upperRow = -1, lowerRow = -1;
    const int w2 = feedW;
    const int32_t* map = zoomX.data();
    auto across = [last, w2, map](int sourceRow, uint64_t* out) {
        const uint64_t* in = last + static_cast<size_t>(sourceRow) * static_cast<size_t>(w2);
        for (int x = 0; x < w2; ++x) {
            const int32_t u = map[x];
            const uint64_t* p = in + (u >> 16);
            out[x] = mix(p[0], p[1], static_cast<uint64_t>((u >> 8) & 0xFF));
        }
    };
    for (int y = 0; y < feedH; ++y) {
        const int32_t v = zoomY[static_cast<size_t>(y)];
        const int y0 = v >> 16, y1 = y0 + 1;
        if (upperRow != y0) {
            if (lowerRow == y0) {
                std::swap(upper, lower);
                std::swap(upperRow, lowerRow);
            } else {
                across(y0, upper);
                upperRow = y0;
            }
        }
        if (lowerRow != y1) {
            across(y1, lower);
            lowerRow = y1;
        }
        const auto wy = static_cast<uint64_t>((v >> 8) & 0xFF);
        uint64_t* out = next + static_cast<size_t>(y) * static_cast<size_t>(feedW);
        for (int x = 0; x < w2; ++x) out[x] = mix(upper[x], lower[x], wy);
    }
    PixelLines lines(next, feedW, feedH);
    drawVisualiserWave(&lines, kind == VisualiserKind::Vortex ? 1 : 0, feedW, feedH, cyclingColour(), samples, frames);
    uint32_t* out = packed.data();
    for (size_t i = 0; i < packed.size(); ++i) out[i] = pack(next[i]);
    shown->writeDoubledPixels(out, feedW, feedH);
}

void RaveloxVisualiserPicture::drawBackground(QvGraphicsContext* g, const int32_t* samples, int frames,
                                              uint32_t nowMs) {
    switch (kind) {
        case VisualiserKind::Black:
            g->fillRect(0, 0, 0x000000, width, height);
            break;
        case VisualiserKind::Shades:
            if (nowMs - shadeStep >= 100) {
                shadeRed += shadeRedSpeed;
                shadeGreen += shadeGreenSpeed;
                shadeBlue += shadeBlueSpeed;
                bounce(&shadeRed, &shadeRedSpeed, 127, 255);
                bounce(&shadeGreen, &shadeGreenSpeed, 127, 255);
                bounce(&shadeBlue, &shadeBlueSpeed, 127, 255);
                shadeStep = nowMs;
            }
            g->fillRect(0, 0, shadesColour(), width, height);
            break;
        case VisualiserKind::Wave:
            g->fillRect(0, 0, 0x000000, width, height);
            cycleColour();
            drawVisualiserWave(g, 0, width, height, cyclingColour(), samples, frames);
            break;
        case VisualiserKind::Horizon:
        case VisualiserKind::Vortex: {
            cycleColour();
            cycleColour();
            if (!shown) {
                g->fillRect(0, 0, makeColour(0, 64, 80, 176), width, height);
                break;
            }
            // The frame covers the widget: no background under it.
            renderFeedback(samples, frames);
            shown->drawInto(g, 0, 0, width, height, 0, 0, width, height, 1.0f);
            break;
        }
    }
}

// ---------------------------------------------------------------- touch play

int VisualiserTouchPlay::noteFor(int y, int height) {
    if (height <= 0) return 64;
    return std::clamp((height - y) * 126 / height + 1, 1, 127);
}

int VisualiserTouchPlay::panFor(int x, int width) {
    if (width <= 0) return 64;
    return std::clamp(x * 127 / width, 0, 127);
}

int VisualiserTouchPlay::bendFor(int downY, int y, int height) {
    if (height <= 0) return 8192;
    return std::clamp((downY - y) * 8191 / height + 8192, 0, 16383);
}

void VisualiserTouchPlay::down(int x, int y, int width, int height, const Send& send, const SetPan& setPan) {
    if (held >= 0) send(0x80, held, 127);
    setPan(panFor(x, width));
    send(0xE0, 0, 64);
    const int note = noteFor(y, height);
    send(0x90, note, 127);
    held = note;
    downY = y;
}

void VisualiserTouchPlay::move(int x, int y, int width, int height, const Send& send, const SetPan& setPan) {
    if (held < 0) return;
    setPan(panFor(x, width));
    const int bend = bendFor(downY, y, height);
    send(0xE0, bend & 0x7F, bend >> 7);
}

void VisualiserTouchPlay::up(const Send& send) {
    if (held >= 0) send(0x80, held, 127);
    held = -1;
}
