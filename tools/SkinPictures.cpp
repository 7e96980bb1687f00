#include "tools/SkinPictures.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>

namespace skinpictures {

namespace {

// x, y: fractions of the width and height; r, w: fractions of the smaller side; angles in degrees,
// counter-clockwise from the right.
enum class Shape : uint8_t {
    Disc,   // cx cy r
    Ring,   // cx cy r w
    Arc,    // cx cy r w from to
    Box,    // x0 y0 x1 y1 corner
    Frame,  // x0 y0 x1 y1 w
    Tri,    // x0 y0 x1 y1 x2 y2
    Line,   // x0 y0 x1 y1 w (round ends)
};

struct Part {
    Shape shape;
    float v[6];
};

struct Figure {
    const char* name;
    std::vector<Part> parts;
};

Part disc(float cx, float cy, float r) { return {Shape::Disc, {cx, cy, r, 0, 0, 0}}; }
Part ring(float cx, float cy, float r, float w) { return {Shape::Ring, {cx, cy, r, w, 0, 0}}; }
Part arc(float cx, float cy, float r, float w, float from, float to) { return {Shape::Arc, {cx, cy, r, w, from, to}}; }
Part box(float x0, float y0, float x1, float y1, float corner = 0) { return {Shape::Box, {x0, y0, x1, y1, corner, 0}}; }
Part frame(float x0, float y0, float x1, float y1, float w) { return {Shape::Frame, {x0, y0, x1, y1, w, 0}}; }
Part tri(float x0, float y0, float x1, float y1, float x2, float y2) { return {Shape::Tri, {x0, y0, x1, y1, x2, y2}}; }
Part line(float x0, float y0, float x1, float y1, float w) { return {Shape::Line, {x0, y0, x1, y1, w, 0}}; }

// A loudspeaker at the left of the square.
std::vector<Part> speaker() { return {box(0.12f, 0.38f, 0.3f, 0.62f), tri(0.22f, 0.5f, 0.5f, 0.2f, 0.5f, 0.8f)}; }

std::vector<Part> joined(std::vector<Part> a, const std::vector<Part>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Waveform bars around the middle line.
std::vector<Part> waveform() {
    const float heights[] = {0.12f, 0.28f, 0.18f, 0.34f, 0.1f, 0.24f};
    std::vector<Part> parts;
    for (int i = 0; i < 6; ++i) {
        const float x = 0.2f + 0.12f * static_cast<float>(i);
        parts.push_back(line(x, 0.5f - heights[i], x, 0.5f + heights[i], 0.07f));
    }
    return parts;
}

// A rounded square grid of three by three cells, five of them filled: the program's mark.
std::vector<Part> mark(float x0, float y0, float size) {
    std::vector<Part> parts;
    const float cell = size * 0.28f, step = size * 0.36f;
    const bool filled[9] = {true, false, true, false, true, false, true, true, false};
    for (int i = 0; i < 9; ++i) {
        const float x = x0 + step * static_cast<float>(i % 3), y = y0 + step * static_cast<float>(i / 3);
        parts.push_back(filled[i] ? box(x, y, x + cell, y + cell, cell * 0.2f)
                                  : frame(x, y, x + cell, y + cell, cell * 0.18f));
    }
    return parts;
}

// The letters of the word mark, each in a seventh of the width.
std::vector<Part> wordmark() {
    const float w = 0.05f;  // of the height
    auto cell = [](int i, float fx) { return (static_cast<float>(i) + 0.15f + 0.7f * fx) / 7.0f; };
    std::vector<Part> p;
    // R
    p.push_back(line(cell(0, 0), 0.2f, cell(0, 0), 0.8f, w));
    p.push_back(line(cell(0, 0), 0.2f, cell(0, 0.6f), 0.2f, w));
    p.push_back(line(cell(0, 0), 0.5f, cell(0, 0.6f), 0.5f, w));
    p.push_back(line(cell(0, 0.6f), 0.2f, cell(0, 0.85f), 0.35f, w));
    p.push_back(line(cell(0, 0.85f), 0.35f, cell(0, 0.6f), 0.5f, w));
    p.push_back(line(cell(0, 0.45f), 0.5f, cell(0, 1), 0.8f, w));
    // A
    p.push_back(line(cell(1, 0), 0.8f, cell(1, 0.5f), 0.2f, w));
    p.push_back(line(cell(1, 0.5f), 0.2f, cell(1, 1), 0.8f, w));
    p.push_back(line(cell(1, 0.22f), 0.58f, cell(1, 0.78f), 0.58f, w));
    // V
    p.push_back(line(cell(2, 0), 0.2f, cell(2, 0.5f), 0.8f, w));
    p.push_back(line(cell(2, 0.5f), 0.8f, cell(2, 1), 0.2f, w));
    // E
    p.push_back(line(cell(3, 0), 0.2f, cell(3, 0), 0.8f, w));
    p.push_back(line(cell(3, 0), 0.2f, cell(3, 1), 0.2f, w));
    p.push_back(line(cell(3, 0), 0.5f, cell(3, 0.8f), 0.5f, w));
    p.push_back(line(cell(3, 0), 0.8f, cell(3, 1), 0.8f, w));
    // L
    p.push_back(line(cell(4, 0), 0.2f, cell(4, 0), 0.8f, w));
    p.push_back(line(cell(4, 0), 0.8f, cell(4, 1), 0.8f, w));
    // O
    p.push_back(ring((cell(5, 0) + cell(5, 1)) / 2, 0.5f, 0.3f, w));
    // X
    p.push_back(line(cell(6, 0), 0.2f, cell(6, 1), 0.8f, w));
    p.push_back(line(cell(6, 0), 0.8f, cell(6, 1), 0.2f, w));
    return p;
}

const std::vector<Figure>& figures() {
    static const std::vector<Figure> all = {
        {"none", {}},
        {"play", {tri(0.32f, 0.2f, 0.32f, 0.8f, 0.8f, 0.5f)}},
        {"stop", {box(0.25f, 0.25f, 0.75f, 0.75f, 0.05f)}},
        {"record", {disc(0.5f, 0.5f, 0.28f)}},
        {"mute", joined(speaker(), {line(0.62f, 0.36f, 0.88f, 0.64f, 0.08f), line(0.62f, 0.64f, 0.88f, 0.36f, 0.08f)})},
        {"solo", joined(speaker(), {arc(0.5f, 0.5f, 0.18f, 0.07f, -45, 45), arc(0.5f, 0.5f, 0.33f, 0.07f, -45, 45)})},
        {"speaker", joined(speaker(), {arc(0.5f, 0.5f, 0.2f, 0.07f, -40, 40)})},
        {"volume", {box(0.15f, 0.62f, 0.3f, 0.85f, 0.02f), box(0.42f, 0.42f, 0.57f, 0.85f, 0.02f),
                    box(0.69f, 0.2f, 0.84f, 0.85f, 0.02f)}},
        {"pan", {line(0.2f, 0.5f, 0.8f, 0.5f, 0.06f), tri(0.06f, 0.5f, 0.22f, 0.36f, 0.22f, 0.64f),
                 tri(0.94f, 0.5f, 0.78f, 0.36f, 0.78f, 0.64f), disc(0.5f, 0.5f, 0.1f)}},
        {"settings", {ring(0.5f, 0.5f, 0.19f, 0.12f), disc(0.8f, 0.5f, 0.08f), disc(0.712f, 0.288f, 0.08f),
                      disc(0.5f, 0.2f, 0.08f), disc(0.288f, 0.288f, 0.08f), disc(0.2f, 0.5f, 0.08f),
                      disc(0.288f, 0.712f, 0.08f), disc(0.5f, 0.8f, 0.08f), disc(0.712f, 0.712f, 0.08f)}},
        {"mic", {box(0.38f, 0.12f, 0.62f, 0.56f, 0.12f), arc(0.5f, 0.44f, 0.21f, 0.06f, 180, 360),
                 line(0.5f, 0.66f, 0.5f, 0.82f, 0.06f), line(0.36f, 0.85f, 0.64f, 0.85f, 0.06f)}},
        {"eq", {line(0.25f, 0.15f, 0.25f, 0.85f, 0.05f), line(0.5f, 0.15f, 0.5f, 0.85f, 0.05f),
                line(0.75f, 0.15f, 0.75f, 0.85f, 0.05f), box(0.16f, 0.58f, 0.34f, 0.7f, 0.03f),
                box(0.41f, 0.28f, 0.59f, 0.4f, 0.03f), box(0.66f, 0.48f, 0.84f, 0.6f, 0.03f)}},
        {"video", {box(0.1f, 0.3f, 0.64f, 0.7f, 0.06f), tri(0.66f, 0.5f, 0.9f, 0.32f, 0.9f, 0.68f)}},
        {"storerecall", {frame(0.2f, 0.2f, 0.8f, 0.8f, 0.07f), box(0.34f, 0.2f, 0.62f, 0.42f),
                         box(0.32f, 0.56f, 0.68f, 0.8f)}},
        {"lock", {box(0.24f, 0.46f, 0.76f, 0.86f, 0.06f), arc(0.5f, 0.4f, 0.17f, 0.08f, 0, 180),
                  line(0.33f, 0.4f, 0.33f, 0.5f, 0.08f), line(0.67f, 0.4f, 0.67f, 0.5f, 0.08f)}},
        {"clear", {line(0.26f, 0.26f, 0.74f, 0.74f, 0.1f), line(0.26f, 0.74f, 0.74f, 0.26f, 0.1f)}},
        {"tools", {line(0.28f, 0.72f, 0.6f, 0.4f, 0.12f), ring(0.7f, 0.3f, 0.13f, 0.08f), disc(0.26f, 0.74f, 0.08f)}},
        {"fx", {line(0.2f, 0.25f, 0.2f, 0.75f, 0.08f), line(0.2f, 0.25f, 0.44f, 0.25f, 0.08f),
                line(0.2f, 0.48f, 0.4f, 0.48f, 0.08f), line(0.56f, 0.25f, 0.82f, 0.75f, 0.08f),
                line(0.56f, 0.75f, 0.82f, 0.25f, 0.08f)}},
        {"trackfx", {line(0.2f, 0.2f, 0.2f, 0.62f, 0.07f), line(0.2f, 0.2f, 0.42f, 0.2f, 0.07f),
                     line(0.2f, 0.4f, 0.38f, 0.4f, 0.07f), line(0.54f, 0.2f, 0.8f, 0.62f, 0.07f),
                     line(0.54f, 0.62f, 0.8f, 0.2f, 0.07f), box(0.15f, 0.76f, 0.85f, 0.84f, 0.03f)}},
        {"globalfx", {line(0.32f, 0.34f, 0.32f, 0.66f, 0.06f), line(0.32f, 0.34f, 0.48f, 0.34f, 0.06f),
                      line(0.32f, 0.49f, 0.45f, 0.49f, 0.06f), line(0.54f, 0.34f, 0.7f, 0.66f, 0.06f),
                      line(0.54f, 0.66f, 0.7f, 0.34f, 0.06f), ring(0.5f, 0.5f, 0.38f, 0.06f)}},
        {"oneshot", {line(0.14f, 0.5f, 0.62f, 0.5f, 0.08f), tri(0.6f, 0.3f, 0.6f, 0.7f, 0.82f, 0.5f),
                     line(0.87f, 0.28f, 0.87f, 0.72f, 0.07f)}},
        {"sequence", {line(0.2f, 0.5f, 0.8f, 0.5f, 0.04f), disc(0.2f, 0.5f, 0.1f), disc(0.5f, 0.5f, 0.1f),
                      disc(0.8f, 0.5f, 0.1f)}},
        {"loop", {arc(0.5f, 0.5f, 0.28f, 0.09f, 70, 380), tri(0.5f, 0.1f, 0.5f, 0.34f, 0.68f, 0.22f)}},
        {"tap", {disc(0.5f, 0.5f, 0.12f), ring(0.5f, 0.5f, 0.3f, 0.06f)}},
        {"mote", {disc(0.5f, 0.5f, 0.3f)}},
        {"generative", {tri(0.5f, 0.08f, 0.58f, 0.5f, 0.42f, 0.5f), tri(0.5f, 0.92f, 0.58f, 0.5f, 0.42f, 0.5f),
                        tri(0.08f, 0.5f, 0.5f, 0.42f, 0.5f, 0.58f), tri(0.92f, 0.5f, 0.5f, 0.42f, 0.5f, 0.58f)}},
        {"repeat", {arc(0.5f, 0.5f, 0.27f, 0.08f, 20, 160), tri(0.64f, 0.38f, 0.86f, 0.38f, 0.75f, 0.54f),
                    arc(0.5f, 0.5f, 0.27f, 0.08f, 200, 340), tri(0.14f, 0.62f, 0.36f, 0.62f, 0.25f, 0.46f)}},
        {"silent", {ring(0.5f, 0.5f, 0.3f, 0.09f), line(0.29f, 0.71f, 0.71f, 0.29f, 0.09f)}},
        {"skip", {tri(0.14f, 0.25f, 0.14f, 0.75f, 0.46f, 0.5f), tri(0.44f, 0.25f, 0.44f, 0.75f, 0.76f, 0.5f),
                  line(0.83f, 0.25f, 0.83f, 0.75f, 0.08f)}},
        {"voice", {disc(0.38f, 0.7f, 0.13f), line(0.5f, 0.7f, 0.5f, 0.18f, 0.06f), line(0.5f, 0.2f, 0.72f, 0.34f, 0.08f)}},
        {"voice_rhythmic", {box(0.2f, 0.46f, 0.8f, 0.82f, 0.06f), line(0.28f, 0.14f, 0.46f, 0.4f, 0.05f),
                            line(0.72f, 0.14f, 0.54f, 0.4f, 0.05f)}},
        {"voice_ambient", {arc(0.32f, 0.5f, 0.17f, 0.06f, 0, 180), arc(0.66f, 0.5f, 0.17f, 0.06f, 180, 360)}},
        {"voice_follows", {disc(0.28f, 0.72f, 0.1f), line(0.37f, 0.72f, 0.37f, 0.26f, 0.05f), disc(0.66f, 0.62f, 0.1f),
                           line(0.75f, 0.62f, 0.75f, 0.16f, 0.05f), line(0.37f, 0.26f, 0.75f, 0.16f, 0.08f)}},
        {"voice_repeatbar", {box(0.16f, 0.2f, 0.26f, 0.8f), line(0.36f, 0.2f, 0.36f, 0.8f, 0.04f),
                             disc(0.5f, 0.4f, 0.06f), disc(0.5f, 0.6f, 0.06f), line(0.66f, 0.5f, 0.86f, 0.5f, 0.06f)}},
        {"voice_fixedpattern", {frame(0.1f, 0.1f, 0.9f, 0.9f, 0.04f), box(0.2f, 0.2f, 0.38f, 0.38f),
                                box(0.41f, 0.41f, 0.59f, 0.59f), box(0.62f, 0.2f, 0.8f, 0.38f),
                                box(0.2f, 0.62f, 0.38f, 0.8f), box(0.62f, 0.62f, 0.8f, 0.8f)}},
        {"voice_listening", {arc(0.5f, 0.42f, 0.24f, 0.08f, -30, 200), line(0.71f, 0.54f, 0.52f, 0.84f, 0.08f),
                             disc(0.5f, 0.42f, 0.07f)}},
        {"midi", {ring(0.5f, 0.5f, 0.35f, 0.07f), disc(0.28f, 0.52f, 0.055f), disc(0.72f, 0.52f, 0.055f),
                  disc(0.34f, 0.34f, 0.055f), disc(0.66f, 0.34f, 0.055f), disc(0.5f, 0.28f, 0.055f),
                  box(0.44f, 0.7f, 0.56f, 0.78f)}},
        {"synth", {frame(0.1f, 0.25f, 0.9f, 0.75f, 0.05f), line(0.3f, 0.25f, 0.3f, 0.75f, 0.03f),
                   line(0.5f, 0.25f, 0.5f, 0.75f, 0.03f), line(0.7f, 0.25f, 0.7f, 0.75f, 0.03f),
                   box(0.25f, 0.25f, 0.35f, 0.52f), box(0.45f, 0.25f, 0.55f, 0.52f), box(0.65f, 0.25f, 0.75f, 0.52f)}},
        {"sample_audio", joined(waveform(), {line(0.12f, 0.5f, 0.88f, 0.5f, 0.03f)})},
        {"sample_dls", joined(waveform(), {frame(0.06f, 0.08f, 0.94f, 0.92f, 0.04f)})},
        {"menu", {box(0.2f, 0.25f, 0.8f, 0.33f, 0.04f), box(0.2f, 0.46f, 0.8f, 0.54f, 0.04f),
                  box(0.2f, 0.67f, 0.8f, 0.75f, 0.04f)}},
        {"vissettings", {arc(0.5f, 0.78f, 0.44f, 0.06f, 45, 135), arc(0.5f, 0.22f, 0.44f, 0.06f, 225, 315),
                         disc(0.5f, 0.5f, 0.12f)}},
        {"infinite", {ring(0.33f, 0.5f, 0.15f, 0.07f), ring(0.67f, 0.5f, 0.15f, 0.07f)}},
        {"mark", mark(0.12f, 0.12f, 0.76f)},
        {"wordmark", wordmark()},
        // Backgrounds: a rule along the bottom or the top, a centred mark, a rounded box.
        {"bottomrule", {box(0.0f, 0.96f, 1.0f, 1.0f)}},
        {"toprule", {box(0.0f, 0.0f, 1.0f, 0.06f)}},
        {"screenmark", {ring(0.5f, 0.42f, 0.12f, 0.025f), disc(0.5f, 0.42f, 0.05f)}},
        {"roundbox", {box(0.01f, 0.01f, 0.99f, 0.99f, 0.08f)}},
        // The piece editor's buttons and mark.
        {"tick", {line(0.2f, 0.52f, 0.42f, 0.74f, 0.1f), line(0.42f, 0.74f, 0.82f, 0.28f, 0.1f)}},
        {"folder", {frame(0.14f, 0.32f, 0.86f, 0.78f, 0.07f), box(0.14f, 0.22f, 0.44f, 0.34f, 0.03f)}},
        {"pencil", {line(0.24f, 0.76f, 0.72f, 0.28f, 0.12f), tri(0.18f, 0.82f, 0.2f, 0.7f, 0.3f, 0.8f)}},
        {"undo", {arc(0.52f, 0.6f, 0.26f, 0.08f, 0, 180), tri(0.14f, 0.56f, 0.38f, 0.56f, 0.26f, 0.8f)}},
        {"redo", {arc(0.48f, 0.6f, 0.26f, 0.08f, 0, 180), tri(0.62f, 0.56f, 0.86f, 0.56f, 0.74f, 0.8f)}},
        {"uparrow", {tri(0.5f, 0.18f, 0.18f, 0.58f, 0.82f, 0.58f), box(0.4f, 0.56f, 0.6f, 0.84f)}},
        {"downarrow", {tri(0.5f, 0.82f, 0.18f, 0.42f, 0.82f, 0.42f), box(0.4f, 0.16f, 0.6f, 0.44f)}},
        {"plus", {line(0.5f, 0.2f, 0.5f, 0.8f, 0.12f), line(0.2f, 0.5f, 0.8f, 0.5f, 0.12f)}},
        {"minus", {line(0.2f, 0.5f, 0.8f, 0.5f, 0.12f)}},
        {"info", {ring(0.5f, 0.5f, 0.36f, 0.07f), disc(0.5f, 0.32f, 0.06f), line(0.5f, 0.46f, 0.5f, 0.72f, 0.1f)}},
        {"notes", {disc(0.3f, 0.7f, 0.12f), disc(0.68f, 0.62f, 0.12f), line(0.4f, 0.7f, 0.4f, 0.24f, 0.06f),
                   line(0.78f, 0.62f, 0.78f, 0.18f, 0.06f), line(0.4f, 0.24f, 0.78f, 0.18f, 0.08f)}},
    };
    return all;
}

const Figure* findFigure(const std::string& name) {
    for (const Figure& f : figures())
        if (name == f.name) return &f;
    return nullptr;
}

float distanceToSegment(float px, float py, float x0, float y0, float x1, float y1) {
    const float dx = x1 - x0, dy = y1 - y0;
    const float length2 = dx * dx + dy * dy;
    float t = length2 > 0 ? ((px - x0) * dx + (py - y0) * dy) / length2 : 0.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    const float ex = px - (x0 + t * dx), ey = py - (y0 + t * dy);
    return std::sqrt(ex * ex + ey * ey);
}

bool insideBox(float x, float y, float x0, float y0, float x1, float y1, float corner) {
    if (x < x0 || x > x1 || y < y0 || y > y1) return false;
    if (corner <= 0) return true;
    const float cx = std::clamp(x, x0 + corner, x1 - corner), cy = std::clamp(y, y0 + corner, y1 - corner);
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= corner * corner;
}

// (px, py) in pixels; the part's measures turned into pixels by the picture's size.
bool inside(const Part& part, float px, float py, float width, float height) {
    const float unit = std::min(width, height);
    const float* v = part.v;
    auto X = [&](float f) { return f * width; };
    auto Y = [&](float f) { return f * height; };
    switch (part.shape) {
        case Shape::Disc: {
            const float dx = px - X(v[0]), dy = py - Y(v[1]), r = v[2] * unit;
            return dx * dx + dy * dy <= r * r;
        }
        case Shape::Ring:
        case Shape::Arc: {
            const float dx = px - X(v[0]), dy = py - Y(v[1]);
            const float d = std::sqrt(dx * dx + dy * dy);
            if (std::fabs(d - v[2] * unit) > v[3] * unit / 2) return false;
            if (part.shape == Shape::Ring) return true;
            float angle = std::atan2(-dy, dx) * 57.29578f;
            const float span = v[5] - v[4];
            float from = std::fmod(angle - v[4], 360.0f);
            if (from < 0) from += 360.0f;
            return from <= span;
        }
        case Shape::Box:
            return insideBox(px, py, X(v[0]), Y(v[1]), X(v[2]), Y(v[3]), v[4] * unit);
        case Shape::Frame: {
            const float w = v[4] * unit;
            return insideBox(px, py, X(v[0]), Y(v[1]), X(v[2]), Y(v[3]), 0) &&
                   !insideBox(px, py, X(v[0]) + w, Y(v[1]) + w, X(v[2]) - w, Y(v[3]) - w, 0);
        }
        case Shape::Tri: {
            const float ax = X(v[0]), ay = Y(v[1]), bx = X(v[2]), by = Y(v[3]), cx = X(v[4]), cy = Y(v[5]);
            const float d1 = (px - bx) * (ay - by) - (ax - bx) * (py - by);
            const float d2 = (px - cx) * (by - cy) - (bx - cx) * (py - cy);
            const float d3 = (px - ax) * (cy - ay) - (cx - ax) * (py - ay);
            const bool negative = d1 < 0 || d2 < 0 || d3 < 0, positive = d1 > 0 || d2 > 0 || d3 > 0;
            return !(negative && positive);
        }
        case Shape::Line:
            return distanceToSegment(px, py, X(v[0]), Y(v[1]), X(v[2]), Y(v[3])) <= v[4] * unit / 2;
    }
    return false;
}

bool readColour(const std::string& text, uint32_t& out) {
    if (text.size() != 8 && text.size() != 10) return false;
    if (text.compare(0, 2, "0x") != 0) return false;
    char* end = nullptr;
    const unsigned long v = std::strtoul(text.c_str() + 2, &end, 16);
    if (!end || *end) return false;
    out = static_cast<uint32_t>(v) | (text.size() == 8 ? 0xFF000000u : 0u);
    return true;
}

bool acceptablePath(const std::string& path) {
    if (path.empty() || path[0] == '/' || path.find('\\') != std::string::npos) return false;
    if (path.size() < 5 || path.compare(path.size() - 4, 4, ".png") != 0) return false;
    std::stringstream parts(path);
    for (std::string part; std::getline(parts, part, '/');)
        if (part.empty() || part == "." || part == "..") return false;
    return true;
}

void appendBig32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

void appendChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    appendBig32(out, static_cast<uint32_t>(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    const uLong crc = crc32(0L, out.data() + start, static_cast<uInt>(out.size() - start));
    appendBig32(out, static_cast<uint32_t>(crc));
}

}  // namespace

bool hasFigure(const std::string& name) { return findFigure(name) != nullptr; }

bool parseTable(const std::string& text, std::vector<PictureRow>& rows, std::string& error) {
    rows.clear();
    std::set<std::string> seen;
    std::stringstream lines(text);
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
        ++number;
        const size_t hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        std::stringstream fields(line);
        std::vector<std::string> f;
        for (std::string field; fields >> field;) f.push_back(field);
        if (f.empty()) continue;
        auto fail = [&](const std::string& why) {
            error = "line " + std::to_string(number) + ": " + why;
            return false;
        };
        if (f.size() != 5 && f.size() != 7) return fail("expected path width height figure colour [top bottom]");
        PictureRow row;
        row.path = f[0];
        row.line = number;
        row.width = std::atoi(f[1].c_str());
        row.height = std::atoi(f[2].c_str());
        row.figure = f[3];
        if (!acceptablePath(row.path)) return fail("not a relative .png path: " + row.path);
        if (!seen.insert(row.path).second) return fail("the path comes twice: " + row.path);
        if (row.width < 1 || row.width > 2048 || row.height < 1 || row.height > 2048) return fail("bad size");
        if (!hasFigure(row.figure)) return fail("no figure " + row.figure);
        if (!readColour(f[4], row.colour)) return fail("bad colour " + f[4]);
        if (f.size() == 7) {
            row.background = true;
            if (!readColour(f[5], row.top) || !readColour(f[6], row.bottom)) return fail("bad background colour");
        }
        rows.push_back(row);
    }
    return true;
}

std::vector<uint8_t> renderPicture(const PictureRow& row) {
    const Figure* figure = findFigure(row.figure);
    const int w = row.width, h = row.height;
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    const float fw = static_cast<float>(w), fh = static_cast<float>(h);
    auto channel = [](uint32_t c, int shift) { return static_cast<float>((c >> shift) & 0xFF); };
    for (int y = 0; y < h; ++y) {
        // The background's colour for this row, top to bottom.
        const float t = h > 1 ? static_cast<float>(y) / static_cast<float>(h - 1) : 0.0f;
        float base[4] = {0, 0, 0, 0};
        if (row.background) {
            for (int c = 0; c < 4; ++c) {
                const int shift = c == 3 ? 24 : 16 - 8 * c;
                base[c] = channel(row.top, shift) + (channel(row.bottom, shift) - channel(row.top, shift)) * t;
            }
        }
        for (int x = 0; x < w; ++x) {
            int hits = 0;
            if (figure) {
                for (int s = 0; s < 16; ++s) {
                    const float px = static_cast<float>(x) + (static_cast<float>(s % 4) + 0.5f) / 4.0f;
                    const float py = static_cast<float>(y) + (static_cast<float>(s / 4) + 0.5f) / 4.0f;
                    for (const Part& part : figure->parts) {
                        if (inside(part, px, py, fw, fh)) {
                            ++hits;
                            break;
                        }
                    }
                }
            }
            // The figure over the background, both straight (not premultiplied).
            const float coverage = static_cast<float>(hits) / 16.0f * channel(row.colour, 24) / 255.0f;
            const float under = base[3] / 255.0f;
            const float alpha = coverage + under * (1.0f - coverage);
            uint8_t* p = &rgba[(static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4];
            for (int c = 0; c < 3; ++c) {
                const float top = channel(row.colour, 16 - 8 * c);
                const float mixed = alpha > 0 ? (top * coverage + base[c] * under * (1.0f - coverage)) / alpha : 0.0f;
                p[c] = static_cast<uint8_t>(std::lround(std::clamp(mixed, 0.0f, 255.0f)));
            }
            p[3] = static_cast<uint8_t>(std::lround(std::clamp(alpha * 255.0f, 0.0f, 255.0f)));
        }
    }
    return rgba;
}

std::vector<uint8_t> encodePng(int width, int height, const std::vector<uint8_t>& rgba) {
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    appendBig32(header, static_cast<uint32_t>(width));
    appendBig32(header, static_cast<uint32_t>(height));
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, no filter choice, no interlace
    appendChunk(out, "IHDR", header);
    // Each row after a filter byte of 0 (none).
    const size_t stride = static_cast<size_t>(width) * 4;
    std::vector<uint8_t> raw;
    raw.reserve((stride + 1) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);
        const uint8_t* row = rgba.data() + stride * static_cast<size_t>(y);
        raw.insert(raw.end(), row, row + stride);
    }
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK) return {};
    packed.resize(packedSize);
    appendChunk(out, "IDAT", packed);
    appendChunk(out, "IEND", {});
    return out;
}

}  // namespace skinpictures
