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
    if (makeBitmap && (kind == VisualiserKind::Horizon || kind == VisualiserKind::Vortex)) {
        bufferA = makeBitmap(std::max(1, w / kScale), std::max(1, h / kScale));
        bufferB = makeBitmap(std::max(1, w / kScale), std::max(1, h / kScale));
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
    delete bufferA;
    delete bufferB;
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

QvDrawableBitmap* RaveloxVisualiserPicture::renderFeedback(const int32_t* samples, int frames) {
    QvDrawableBitmap* source = flip ? bufferB : bufferA;
    QvDrawableBitmap* target = flip ? bufferA : bufferB;
    flip = !flip;
    if (!source || !target) return nullptr;
    const int w2 = target->getWidth(), h2 = target->getHeight();
    QvGraphicsContext* g = target->openContext();
    if (!g) return nullptr;
    // The last frame enlarged by 5 pixels on every side under the new wave: the picture zooms out of the
    // centre.
    source->drawInto(g, -5, -5, w2 + 10, h2 + 10, 0, 0, source->getWidth(), source->getHeight(), 1.0f);
    drawVisualiserWave(g, kind == VisualiserKind::Vortex ? 1 : 0, w2, h2, cyclingColour(), samples, frames);
    target->closeContext(g);
    return target;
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
            g->fillRect(0, 0, makeColour(0, 64, 80, 176), width, height);
            cycleColour();
            cycleColour();
            if (QvDrawableBitmap* b = renderFeedback(samples, frames))
                b->drawInto(g, 0, 0, width, height, 0, 0, b->getWidth(), b->getHeight(), 1.0f);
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
