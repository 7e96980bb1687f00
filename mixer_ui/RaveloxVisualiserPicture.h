#pragma once
// What a visualiser paints under its particles, without a widget: the five kinds' backgrounds, the cycling
// colour, the wave of the mixed block (a line across, or a ring around the centre), and the zooming
// feedback buffers that Horizon and Vortex draw the wave into. Also what a touch plays.

#include <cstdint>
#include <functional>
#include <vector>

#include "base/QvRandom.h"
#include "base/QvString.h"
#include "ui/QvColour.h"

class QvDrawableBitmap;
class QvGraphicsContext;
class QvStringArray;

enum class VisualiserKind { Black, Shades, Wave, Horizon, Vortex };

// The kind a name offers; false for "None" and for names that are not offered.
bool visualiserKindByName(const char* name, VisualiserKind* kind);
// "None" (with includeNone), "Black", "Shades", "Horizon", "Vortex", "Wave".
void appendVisualiserNames(QvStringArray* list, bool includeNone);
void appendParticleShapeNames(QvStringArray* list);

// The wave of a block of 8.24 samples in a w x h box (mode 0 a line, 1 a ring): at most 128 points, one
// every frames / count samples. Returns the number of points drawn.
int drawVisualiserWave(QvGraphicsContext* g, int mode, int w, int h, QvColour colour, const int32_t* samples,
                       int frames);

class RaveloxVisualiserPicture {
public:
    static constexpr int kScale = 2;
    // Makes an opaque off-screen bitmap (the caller's toolkit); the picture owns what it returns.
    using BitmapMaker = std::function<QvDrawableBitmap*(int w, int h)>;

    RaveloxVisualiserPicture(VisualiserKind kind, int width, int height, const BitmapMaker& makeBitmap);
    ~RaveloxVisualiserPicture();
    RaveloxVisualiserPicture(const RaveloxVisualiserPicture&) = delete;
    RaveloxVisualiserPicture& operator=(const RaveloxVisualiserPicture&) = delete;

    // The kind's background with the wave of the block (none while samples is null).
    void drawBackground(QvGraphicsContext* g, const int32_t* samples, int frames, uint32_t nowMs);
    // Each component moves by its speed times the scale and bounces at 0 and 255.
    void cycleColour();
    QvColour cyclingColour() const { return makeColour(0, red, green, blue); }
    QvColour shadesColour() const { return makeColour(0, shadeRed, shadeGreen, shadeBlue); }
    VisualiserKind getKind() const { return kind; }
    int colourSteps() const { return steps; }

    // Pictures made while it is not 0 draw their colours from this seed in place of their own address.
    static void setSeedForTests(uint32_t seed) { testSeed = seed; }

private:
    void renderFeedback(const int32_t* samples, int frames);

    VisualiserKind kind;
    int width, height;
    QvRandom random;
    int red, green, blue, redSpeed, greenSpeed, blueSpeed;
    int shadeRed, shadeGreen, shadeBlue, shadeRedSpeed = 2, shadeGreenSpeed = 2, shadeBlueSpeed = 2;
    uint32_t shadeStep;
    // Horizon and Vortex: two half-size frames, the last and the next, each pixel's channels spread to 16 bits
    // apiece (0x00RR00GG00BB) so that one multiplication mixes all three; what maps each pixel of the next to
    // the point of the last that it enlarges (16.16 fixed point); and the next frame packed for the bitmap,
    // which shows it twice as large. The frames are drawn in place, with no graphics context of the toolkit,
    // so a frame allocates nothing.
    int feedW = 0, feedH = 0;
    std::vector<uint64_t> feedA, feedB, zoomRowA, zoomRowB;
    std::vector<uint32_t> packed;
    std::vector<int32_t> zoomX, zoomY;
    QvDrawableBitmap* shown = nullptr;
    bool flip = false;
    int steps = 0;
    static inline uint32_t testSeed = 0;
};

// What a touch on a full-screen visualiser plays: a note by height, the tap tracks' pan by position, and a
// pitch bend as the finger moves. Every data byte stays below 128 however far a drag leaves the widget.
class VisualiserTouchPlay {
public:
    using Send = std::function<void(int status, int data1, int data2)>;
    using SetPan = std::function<void(int pan)>;  // every tap track

    static int noteFor(int y, int height);
    static int panFor(int x, int width);
    static int bendFor(int downY, int y, int height);

    void down(int x, int y, int width, int height, const Send& send, const SetPan& setPan);
    void move(int x, int y, int width, int height, const Send& send, const SetPan& setPan);
    void up(const Send& send);
    int heldNote() const { return held; }

private:
    int held = -1;
    int downY = -1;
};
