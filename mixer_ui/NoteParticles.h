#pragma once
// The shapes and words a visualiser draws over its background: rings ("Rain") for note-ons and taps, and
// lyric words. A particle moves and fades by itself a step per frame. NoteParticles is the toolkit-free part
// of a visualiser: its list of particles, the choice of what a note-on or a tap gives, the words they show
// and the overlay that updates and draws them.

#include <cstdint>
#include <functional>

#include "base/QvBase.h"
#include "base/QvMutex.h"
#include "base/QvString.h"
#include "mixer_ui/LyricGenerator.h"
#include "mixer_ui/LyricPainter.h"
#include "ui/QvColour.h"

class QvFont;
class QvGraphicsContext;
class QvRandom;
struct RaveloxVisualOptions;

class VisualNoteOnParticle : public QvBase {
public:
    // Velocity 0..127; the clock time of its birth.
    VisualNoteOnParticle(int velocity, uint32_t birthMs);
    const char* getName() const override { return "VisualNoteOnParticle"; }

    // A tap: it stays where it was placed and grows.
    void setPosition(int x, int y);
    virtual void update(int width, int height, QvRandom& random);
    virtual void draw(QvGraphicsContext* g, int width, int height, uint32_t nowMs) = 0;

    bool isDead() const { return dead; }
    bool isPlaced() const { return placed; }
    bool isStarted() const { return started; }
    int getX() const { return x; }
    int getY() const { return y; }
    int getWidth() const { return w; }
    int getHeight() const { return h; }
    float getScale() const { return scale; }

protected:
    bool placed = false;
    uint32_t birth;
    bool started = false;
    int velocity;
    int homeX = 0, homeY = 0, x = 0, y = 0;
    float depth = 0.0f, depthStep = 0.005f;
    float scale = 1.0f;
    int startW = 0, startH = 0, w = 0, h = 0;
    int growX = -1, growY = -1;
    bool dead = false;
};

class VisualNoteOnParticle_Rain : public VisualNoteOnParticle {
public:
    VisualNoteOnParticle_Rain(int velocity, uint32_t birthMs, QvRandom& random);
    const char* getName() const override { return "VisualNoteOnParticle_Rain"; }
    void update(int width, int height, QvRandom& random) override;
    void draw(QvGraphicsContext* g, int width, int height, uint32_t nowMs) override;

private:
    QvColour ring, disc, core;
};

class VisualNoteOnParticle_LyricWord : public VisualNoteOnParticle {
public:
    // Takes the font (a private one: it is rescaled as the word drifts away).
    VisualNoteOnParticle_LyricWord(uint32_t birthMs, QvFont* font, const char* word, QvColour colour);
    ~VisualNoteOnParticle_LyricWord() override;
    const char* getName() const override { return "VisualNoteOnParticle_LyricWord"; }
    void update(int width, int height, QvRandom& random) override;
    void draw(QvGraphicsContext* g, int width, int height, uint32_t nowMs) override;
    const QvString& getWord() const { return word; }
    int getWordWidth() const { return wordWidth; }
    QvColour getColour() const { return colour; }

private:
    QvFont* font;
    QvString word;
    QvColour colour;
    int baseSize, currentSize, wordWidth;
};

class NoteParticles {
public:
    static constexpr int kMaxParticles = 30;
    static constexpr uint32_t kWordIntervalMs = 2000;

    struct Setup {
        const RaveloxVisualOptions* options = nullptr;
        const QvString* customWords = nullptr;
        const QvString* wordBank = nullptr;
        // A private font of the lyric size for a new word particle (owned by the particle).
        std::function<QvFont*()> makeWordFont;
        // The visualiser's cycling colour, the colour of new words.
        std::function<QvColour()> wordColour;
    };
    struct Tap {
        int x, y;
    };

    explicit NoteParticles(const Setup& setup);
    ~NoteParticles();
    NoteParticles(const NoteParticles&) = delete;
    NoteParticles& operator=(const NoteParticles&) = delete;

    // What a note-on or a tap gives (the caller owns the reference), or null; may add a ring to the list
    // itself and step the painter.
    VisualNoteOnParticle* noteOn(int note, int velocity, const Tap* tap, int width, int height);
    // A music note-on packed as note * 256 + velocity: what it gives joins the list.
    void onMusicNoteOn(int packed, int width, int height);
    // Appends (taking the reference); past 30 the oldest goes, live or not.
    void addParticle(VisualNoteOnParticle* p);

    // The touch's particle is held outside the list until the touch ends.
    void hold(VisualNoteOnParticle* p);
    void releaseHeld();

    const char* nextLyricWord();
    void regenerateLyrics();

    // Purges the dead from the front, then updates and draws every particle and the held one; then the
    // message when the settings show it.
    void drawOverlay(QvGraphicsContext* g, const QvFont* messageFont, int width, int height);

    int count();
    VisualNoteOnParticle* at(int i);  // no reference taken
    VisualNoteOnParticle* held() const { return heldParticle; }
    QvLyricPainter& painter() { return lyricPainter; }
    Dralune& generator() { return dralune; }
    int cursorLine() const { return wordLine; }
    int cursorWord() const { return wordIndex; }
    uint32_t lastLyricStep() const { return lastStep; }

private:
    Setup setup;
    QvMutex mutex;
    VisualNoteOnParticle* list[kMaxParticles + 1] = {};
    int listCount = 0;
    VisualNoteOnParticle* snapshot[kMaxParticles] = {};
    VisualNoteOnParticle* heldParticle = nullptr;
    uint32_t lastStep = 0;
    QvLyricPainter lyricPainter;
    Dralune dralune;
    int wordLine = 0, wordIndex = -1;
};
