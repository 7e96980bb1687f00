// The pictures of the visualisers after ten frames of a fixed block, with a few rings over them, at the
// screen's full size, through the toolkit's own bitmaps.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "base/QvRandom.h"
#include "mixer/RaveloxOptions.h"
#include "mixer_ui/NoteParticles.h"
#include "mixer_ui/RaveloxVisualiserPicture.h"
#include "tests/ui/GuiHarness.h"

namespace {

constexpr int kW = 640, kH = 920;

class VisualiserReferences : public uitest::GuiHarness {};

}  // namespace

TEST_F(VisualiserReferences, TenFramesOfEachKind) {
    struct Case {
        VisualiserKind kind;
        const char* name;
    } cases[] = {{VisualiserKind::Vortex, "visualiser_vortex_640x920"},
                 {VisualiserKind::Horizon, "visualiser_horizon_640x920"},
                 {VisualiserKind::Wave, "visualiser_wave_640x920"},
                 {VisualiserKind::Shades, "visualiser_shades_640x920"}};
    std::vector<int32_t> samples(1024);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int32_t>(std::sin(static_cast<double>(i) * 3.0 * 6.283185307 / 1024.0) *
                                          0.4 * 16777216.0);
    for (const Case& c : cases) {
        uitest::gFakeNow = 5000;
        qvVisualRandom().setSeed(61);
        RaveloxVisualiserPicture::setSeedForTests(61);
        RaveloxVisualiserPicture picture(c.kind, kW, kH,
                                         [](int w, int h) { return new QvDrawableBitmap_Juce(w, h, false); });
        RaveloxVisualiserPicture::setSeedForTests(0);
        RaveloxVisualOptions options;
        options.wd = 0;
        QvString none;
        NoteParticles::Setup setup;
        setup.options = &options;
        setup.customWords = &none;
        setup.wordBank = &none;
        NoteParticles particles(setup);
        QvDrawableBitmap_Juce screen(kW, kH, false);
        for (int frame = 0; frame < 10; ++frame) {
            if (frame % 3 == 0) particles.onMusicNoteOn((48 + frame) * 256 + 120, kW, kH);
            QvGraphicsContext* g = screen.openContext();
            picture.drawBackground(g, samples.data(), 1024, uitest::gFakeNow);
            particles.drawOverlay(g, nullptr, kW, kH);
            screen.closeContext(g);
            uitest::gFakeNow += 200;
        }
        EXPECT_EQ(particles.count(), 4) << c.name;
        expectMatchesReference(screen.getImage(), c.name);
    }
}
