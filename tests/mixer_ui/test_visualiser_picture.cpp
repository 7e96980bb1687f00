// The visualisers' pictures without a widget: the names offered, the colour steps per frame, the wave's
// points, the feedback buffers, and what a touch plays.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <vector>

#include "base/QvRandom.h"
#include "base/QvString.h"
#include "mixer_ui/RaveloxVisualiserPicture.h"
#include "tests/mixer_ui/VisualTestSupport.h"

namespace {

constexpr int kW = 640, kH = 920;

std::vector<std::string> names(bool includeNone) {
    QvStringArray list;
    appendVisualiserNames(&list, includeNone);
    std::vector<std::string> out;
    for (int i = 0; i < list.count(); ++i) out.push_back(list.at(i).c_str());
    return out;
}

}  // namespace

TEST(VisualiserPicture, TheNamesOfferedAndTheKindsTheyMake) {
    EXPECT_EQ(names(true), (std::vector<std::string>{"None", "Black", "Shades", "Horizon", "Vortex", "Wave"}));
    EXPECT_EQ(names(false), (std::vector<std::string>{"Black", "Shades", "Horizon", "Vortex", "Wave"}));
    VisualiserKind k;
    EXPECT_TRUE(visualiserKindByName("Vortex", &k));
    EXPECT_EQ(k, VisualiserKind::Vortex);
    for (const char* refused : {"None", "vortex", "Circle", "", static_cast<const char*>(nullptr)}) EXPECT_FALSE(visualiserKindByName(refused, &k));
}

TEST(VisualiserPicture, HorizonAndVortexStepTheColourTwiceAFrameWaveOnce) {
    struct Case {
        VisualiserKind kind;
        int steps;
    } cases[] = {{VisualiserKind::Black, 0},
                 {VisualiserKind::Shades, 0},
                 {VisualiserKind::Wave, 1},
                 {VisualiserKind::Horizon, 2},
                 {VisualiserKind::Vortex, 2}};
    std::vector<int32_t> samples(1024, 1 << 22);
    for (const Case& c : cases) {
        RaveloxVisualiserPicture::setSeedForTests(5);
        RaveloxVisualiserPicture p(c.kind, kW, kH, [](int w, int h) { return new RecordingBitmap(w, h); });
        RecordingContext g;
        for (int frame = 1; frame <= 10; ++frame) {
            p.drawBackground(&g, samples.data(), 1024, 1000u * frame);
            EXPECT_EQ(p.colourSteps(), c.steps * frame);
        }
        int r = (p.cyclingColour() >> 16) & 0xFF, gr = (p.cyclingColour() >> 8) & 0xFF;
        EXPECT_TRUE(r >= 0 && r <= 255 && gr >= 0 && gr <= 255);
    }
    RaveloxVisualiserPicture::setSeedForTests(0);
}

TEST(VisualiserPicture, AWaveOfA1024FrameBlockAt640Has128PointsFromEvery8thFrame) {
    // Every 8th frame is +-0.25 in turn; the frames between are full scale and must never show.
    std::vector<int32_t> samples(1024, 1 << 24);
    for (int j = 0; j < 128; ++j) samples[static_cast<size_t>(j * 8)] = (j % 2 ? 1 : -1) * (1 << 22);
    for (int mode : {0, 1}) {
        RecordingContext g;
        EXPECT_EQ(drawVisualiserWave(&g, mode, kW, kH, 0xFFFFFF, samples.data(), 1024), 128);
        ASSERT_EQ(g.count('l'), 128);
        std::set<int> ys;
        for (const auto& c : g.calls) ys.insert(c.h);  // a line's end point y
        if (mode == 0) {
            EXPECT_EQ(ys, (std::set<int>{kH / 2 - kH / 8, kH / 2 + kH / 8}));
            EXPECT_EQ(g.calls[0].x, -1);
            EXPECT_EQ(g.calls[127].w, kW * 127 / 128);
        } else {
            EXPECT_EQ(g.calls[0].x, kW / 2);  // from the centre
            EXPECT_EQ(g.calls[0].y, kH / 2);
        }
    }
    RecordingContext none;
    EXPECT_EQ(drawVisualiserWave(&none, 0, kW, kH, 0xFFFFFF, nullptr, 1024), 0);
    EXPECT_EQ(drawVisualiserWave(&none, 0, 3, kH, 0xFFFFFF, samples.data(), 1024), 0);
    EXPECT_TRUE(none.calls.empty());
}

TEST(VisualiserPicture, FeedbackDrawsTheLastFrameEnlargedUnderTheWave) {
    for (VisualiserKind kind : {VisualiserKind::Horizon, VisualiserKind::Vortex}) {
        std::vector<RecordingBitmap*> made;
        RaveloxVisualiserPicture p(kind, kW, kH, [&](int w, int h) {
            made.push_back(new RecordingBitmap(w, h));
            return made.back();
        });
        ASSERT_EQ(made.size(), 1u);
        const int w2 = kW / 2, h2 = kH / 2;
        EXPECT_EQ(made[0]->getWidth(), kW);
        EXPECT_EQ(made[0]->getHeight(), kH);
        // +-0.25 in turn: a zigzag across the middle half, or a ring around the centre.
        std::vector<int32_t> samples(1024);
        for (size_t i = 0; i < samples.size(); ++i) samples[i] = (i / 8 % 2 ? 1 : -1) * (1 << 22);
        // The lit pixels of the last frame, and how far up or down they reach from the centre.
        auto lit = [&](QvColour* colour) {
            int count = 0, reach = 0;
            for (int y = 0; y < h2; ++y)
                for (int x = 0; x < w2; ++x) {
                    const uint32_t px = made[0]->pixels[static_cast<size_t>(y * w2 + x)];
                    if (!px) continue;
                    ++count;
                    reach = std::max(reach, std::abs(2 * y - h2));
                    if (colour) *colour = px;
                }
            return std::pair{count, reach};
        };
        RecordingContext g;
        p.drawBackground(&g, samples.data(), 1024, 0);
        ASSERT_EQ(made[0]->written, 1);
        QvColour wave = 0;
        const auto first = lit(&wave);
        EXPECT_GT(first.first, 0);
        EXPECT_EQ(wave, p.cyclingColour() & 0xFFFFFFu);
        // No new wave: the last frame comes back enlarged, reaching further out.
        p.drawBackground(&g, nullptr, 0, 0);
        const auto second = lit(nullptr);
        EXPECT_GT(second.second, first.second);
        // On screen: only the frame, over the whole widget, once a frame.
        ASSERT_EQ(g.count('b'), 2);
        EXPECT_EQ(g.count('r'), 0);
        EXPECT_EQ(g.calls[1].w, kW);
        EXPECT_EQ(g.calls[1].h, kH);
    }
}

TEST(VisualiserPicture, TouchesPlayNotesByHeightAndBendWithinTheDataRange) {
    struct Case {
        int y, note;
    } notes[] = {{kH, 1}, {0, 127}, {kH / 2, 64}};
    for (const Case& c : notes) EXPECT_EQ(VisualiserTouchPlay::noteFor(c.y, kH), c.note) << c.y;

    std::vector<std::array<int, 3>> sent;
    std::vector<int> pans;
    auto send = [&](int s, int a, int b) { sent.push_back({s, a, b}); };
    auto pan = [&](int p) { pans.push_back(p); };
    VisualiserTouchPlay touch;
    touch.down(kW, kH, kW, kH, send, pan);
    touch.move(kW, 0, kW, kH, send, pan);  // the whole height up: +8191
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0], (std::array<int, 3>{0xE0, 0, 64}));
    EXPECT_EQ(sent[1], (std::array<int, 3>{0x90, 1, 127}));
    EXPECT_EQ((sent[2][2] << 7 | sent[2][1]) - 8192, 8191);
    EXPECT_EQ(pans, (std::vector<int>{127, 127}));

    sent.clear();
    pans.clear();
    for (int x : {-100000, 100000})
        for (int y : {-100000, 100000}) touch.move(x, y, kW, kH, send, pan);
    touch.down(0, 0, kW, kH, send, pan);  // a second touch lets the first note go
    touch.up(send);
    EXPECT_EQ(touch.heldNote(), -1);
    for (const auto& m : sent)
        for (int i = 1; i < 3; ++i) EXPECT_LT(m[static_cast<size_t>(i)], 128) << std::hex << m[0];
    for (int p : pans) EXPECT_TRUE(p >= 0 && p <= 127) << p;
    EXPECT_EQ(sent[4], (std::array<int, 3>{0x80, 1, 127}));
    EXPECT_EQ(sent.back(), (std::array<int, 3>{0x80, 127, 127}));
}
