#include "mixer_ui/NoteParticles.h"

#include <algorithm>
#include <mutex>

#include "base/QvPlatform.h"
#include "base/QvRandom.h"
#include "mixer/RaveloxOptions.h"
#include "ui/QvGraphics.h"
#include "ui/QvGuiAdaptor.h"

// ---------------------------------------------------------------- the shared movement

VisualNoteOnParticle::VisualNoteOnParticle(int v, uint32_t birthMs) : birth(birthMs), velocity(v) {
    refCount = 1;
}

void VisualNoteOnParticle::setPosition(int px, int py) {
    placed = true;
    homeX = x = px;
    homeY = y = py;
    depth = 0.0f;
}

void VisualNoteOnParticle::update(int width, int height, QvRandom& random) {
    if (!started) {
        started = true;
        depthStep = 0.005f;
        if (placed) {
            w = 127;
        } else {
            homeX = x = random.nextBelow(width);
            homeY = y = random.nextBelow(height);
            depth = 0.0f;
            w = random.nextBelow(velocity) * width / 254;
        }
        w = std::max(w, 5);
        h = w;
        growX = growY = -1;
        startW = w;
        startH = h;
        return;
    }
    if (x - w / 2 > width || x < 0 || y - h / 2 > height || y < 0) {
        dead = true;
        return;
    }
    if (placed) {
        // Taps stay where they were and grow to half the widget.
        if (w < width / 2) {
            w += 2;
            h += 2;
            startW = w;
            startH = h;
            scale = 1.0f;
            depth = 0.0f;
        }
    } else if (w > 0) {
        // Drifting towards the centre and shrinking, as if moving away.
        depth += depthStep;
        scale = 1.0f / (1.0f + depth);
        x = static_cast<int>(static_cast<float>(homeX - width / 2) * scale) + width / 2;
        y = static_cast<int>(static_cast<float>(homeY - height / 2) * scale) + height / 2;
        w = static_cast<int>(static_cast<float>(startW) * scale);
        h = static_cast<int>(static_cast<float>(startH) * scale);
        if (w < 1) dead = true;
    }
}

// ---------------------------------------------------------------- rings

namespace {
QvColour randomLight(QvRandom& random) {
    int r = random.nextBelow(191) + 64;
    int g = random.nextBelow(191) + 64;
    int b = random.nextBelow(191) + 64;
    return makeColour(0, r, g, b);
}
}  // namespace

VisualNoteOnParticle_Rain::VisualNoteOnParticle_Rain(int v, uint32_t birthMs, QvRandom& random)
    : VisualNoteOnParticle(v, birthMs) {
    static const QvColour kCores[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
    ring = randomLight(random);
    disc = randomLight(random);
    core = kCores[random.nextBelow(7)];
}

void VisualNoteOnParticle_Rain::update(int width, int height, QvRandom& random) {
    bool first = !started;
    VisualNoteOnParticle::update(width, height, random);
    if (!first) return;
    int percent = random.nextBelow(10) + 20;
    w = percent * w / 100;
    h = percent * h / 100;
    startW = w;
    startH = h;
}

void VisualNoteOnParticle_Rain::draw(QvGraphicsContext* g, int, int, uint32_t nowMs) {
    if (dead) return;
    const int age = static_cast<int>(nowMs - birth);
    const int inner = w * (6000 - age) / 12000;
    if (inner <= 1) {
        dead = true;
        return;
    }
    // The ring widens and fades out within 4 s while the disc shrinks to nothing at 6 s.
    const int outer = w + w * age / 8000;
    g->fillEllipseCentred(x, y, setColourTransparency(ring, std::min(age * 255 / 4000, 255)), outer, outer);
    g->fillEllipseCentred(x, y, setColourTransparency(disc, std::min(age * 255 / 8000, 255)), inner, inner);
    if (inner < 8) g->fillEllipseCentred(x, y, core, inner, inner);
}

// ---------------------------------------------------------------- words

VisualNoteOnParticle_LyricWord::VisualNoteOnParticle_LyricWord(uint32_t birthMs, QvFont* f, const char* text,
                                                               QvColour c)
    : VisualNoteOnParticle(127, birthMs), font(f), word(text), colour(c) {
    baseSize = currentSize = font ? font->getSize() : 0;
    wordWidth = font ? font->getStringWidth(word.c_str()) : 0;
}

VisualNoteOnParticle_LyricWord::~VisualNoteOnParticle_LyricWord() {
    if (font) font->release();
}

void VisualNoteOnParticle_LyricWord::update(int width, int height, QvRandom& random) {
    bool wasStarted = started;
    VisualNoteOnParticle::update(width, height, random);
    int t = colourTransparency(colour);
    if (wasStarted && t <= 253) colour = setColourTransparency(colour, t + 2);
}

void VisualNoteOnParticle_LyricWord::draw(QvGraphicsContext* g, int, int height, uint32_t) {
    if (dead || isColourInvisible(colour) || !font) return;
    int size = static_cast<int>(static_cast<float>(baseSize) * scale);
    if (size != currentSize && size > 0) {
        // The font scales from its present size: ask for the step from there to the size wanted.
        font->setScale((static_cast<float>(size) + 0.5f) / static_cast<float>(font->getSize()));
        currentSize = size;
        wordWidth = font->getStringWidth(word.c_str());
    }
    drawLyricText(g, font, x - wordWidth / 2, y - height / 15, word.c_str(), colour);
}

// ---------------------------------------------------------------- the visualiser's particles

NoteParticles::NoteParticles(const Setup& s) : setup(s) {
    regenerateLyrics();
    lyricPainter.attach(setup.options, setup.wordBank, setup.customWords ? setup.customWords->c_str() : "");
}

NoteParticles::~NoteParticles() {
    std::lock_guard<QvMutex> hold(mutex);
    releaseHeld();
    for (int i = 0; i < listCount; ++i) list[i]->release();
    listCount = 0;
}

namespace {
bool showsRain(const RaveloxVisualOptions* o) {
    return o->shape.compareNoCase("Rain") == 0 || o->shape.compareNoCase("Circle") == 0;
}
}  // namespace

VisualNoteOnParticle* NoteParticles::noteOn(int, int velocity, const Tap* tap, int width, int height) {
    const RaveloxVisualOptions* o = setup.options;
    const uint32_t now = qvGetTimeMs();
    const bool words = o->wd && !(o->wdm == 1 && !o->gwwsm);
    const bool advance = tap || now - lastStep >= kWordIntervalMs;
    auto rain = [&]() -> VisualNoteOnParticle* {
        if (!showsRain(o)) return nullptr;
        auto* p = new VisualNoteOnParticle_Rain(velocity, now, qvVisualRandom());
        if (tap) p->setPosition(tap->x, tap->y);
        return p;
    };
    if (!(words && advance)) {
        if (!tap && !o->me) return nullptr;
        if (advance) lyricPainter.step();
        if (!o->te) return nullptr;
        return rain();
    }
    if (tap && o->te) {
        if (VisualNoteOnParticle* p = rain()) addParticle(p);
    } else if (tap) {
        lyricPainter.step();
        return nullptr;
    }
    if (!o->me && !o->gwwsm) return nullptr;
    QvColour colour = setColourTransparency(setup.wordColour ? setup.wordColour() : 0xFFFFFFu, 0);
    QvString word = nextLyricWord();
    lyricPainter.step();
    lastStep = now;
    QvFont* font = setup.makeWordFont ? setup.makeWordFont() : nullptr;
    auto* p = new VisualNoteOnParticle_LyricWord(now, font, word.c_str(), colour);
    if (tap) {
        // Moved inside the widget, and down far enough that the raised word stays on screen.
        int x = tap->x, y = tap->y;
        const int tw = p->getWordWidth();
        if (x - tw / 2 < 0)
            x = tw / 2;
        else if (x + tw / 2 > width)
            x -= x + tw / 2 - width;
        const int d = y - (height / 15 + (font ? font->getHeight() : 0) / 2);
        if (d < 0) y -= d;
        p->setPosition(x, y);
    }
    return p;
}

void NoteParticles::onMusicNoteOn(int packed, int width, int height) {
    if (VisualNoteOnParticle* p = noteOn((packed >> 8) & 0x7F, packed & 0x7F, nullptr, width, height))
        addParticle(p);
}

void NoteParticles::addParticle(VisualNoteOnParticle* p) {
    if (!p) return;
    std::lock_guard<QvMutex> hold(mutex);
    list[listCount++] = p;
    if (listCount > kMaxParticles) {
        list[0]->release();
        std::copy(list + 1, list + listCount, list);
        --listCount;
    }
}

void NoteParticles::hold(VisualNoteOnParticle* p) {
    releaseHeld();
    heldParticle = p;
}

void NoteParticles::releaseHeld() {
    if (heldParticle) heldParticle->release();
    heldParticle = nullptr;
}

const char* NoteParticles::nextLyricWord() {
    const RaveloxVisualOptions* o = setup.options;
    if (o->wdm == 0 && !o->rm) return lyricPainter.currentWord();
    const WordMap& map = dralune.wordMap();
    if (++wordIndex >= map.wordCount(wordLine)) {
        ++wordLine;
        wordIndex = 0;
    }
    if (wordLine >= map.lineCount()) {
        regenerateLyrics();
        wordLine = 0;
        wordIndex = 0;
    }
    return dralune.wordMap().entry(wordLine, wordIndex).c_str();
}

void NoteParticles::regenerateLyrics() {
    const QvString* custom = setup.customWords;
    const bool bank = setup.options->mwwyw || !custom || custom->isEmpty();
    dralune.generate(custom ? custom->c_str() : "", bank && setup.wordBank ? setup.wordBank->c_str() : "", "");
    wordLine = 0;
    wordIndex = -1;
}

void NoteParticles::drawOverlay(QvGraphicsContext* g, const QvFont* messageFont, int width, int height) {
    int n = 0;
    {
        std::lock_guard<QvMutex> hold(mutex);
        int dead = 0;
        while (dead < listCount && list[dead]->isDead()) list[dead++]->release();
        std::copy(list + dead, list + listCount, list);
        listCount -= dead;
        for (; n < listCount; ++n) {
            snapshot[n] = list[n];
            snapshot[n]->retain();
        }
    }
    const uint32_t now = qvGetTimeMs();
    QvRandom& random = qvVisualRandom();
    for (int i = 0; i < n; ++i) {
        snapshot[i]->update(width, height, random);
        snapshot[i]->draw(g, width, height, now);
    }
    if (heldParticle) {
        heldParticle->update(width, height, random);
        heldParticle->draw(g, width, height, now);
    }
    for (int i = 0; i < n; ++i) snapshot[i]->release();
    if (setup.options->wd && setup.options->wdm == 1) lyricPainter.drawMessage(g, messageFont, width, height);
}

int NoteParticles::count() {
    std::lock_guard<QvMutex> hold(mutex);
    return listCount;
}

VisualNoteOnParticle* NoteParticles::at(int i) {
    std::lock_guard<QvMutex> hold(mutex);
    return i >= 0 && i < listCount ? list[i] : nullptr;
}
