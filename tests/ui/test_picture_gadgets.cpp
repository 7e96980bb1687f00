#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/QvHosts.h"
#include "base/QvPlatform.h"
#include "tests/ui/GuiHarness.h"
#include "ui/QvDialog.h"
#include "ui/QvGadgetPicture.h"

namespace {

using uitest::GuiHarness;

constexpr uint32_t kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kGreen = 0xFF00FF00;
// What the component shows where nothing is drawn.
constexpr uint32_t kNothing = 0xFF000000;

class PictureGadgets : public GuiHarness {
protected:
    void SetUp() override {
        GuiHarness::SetUp();
        // 20 x 10, red on the left half and blue on the right; a green 10 x 10 square.
        juce::Image halves(juce::Image::ARGB, 20, 10, true);
        halves.clear({0, 0, 10, 10}, juce::Colours::red);
        halves.clear({10, 0, 10, 10}, juce::Colour(0xFF0000FFu));
        juce::Image square(juce::Image::ARGB, 10, 10, true);
        square.clear(square.getBounds(), juce::Colour(kGreen));
        writePng(halves, juce::File(root + "/pics/halves.png"));
        writePng(square, juce::File(root + "/pics/square.png"));
    }

    // A dialog as large as the surface, painting no background, with the one picture item.
    QvDialog* openPicture(const std::string& item) {
        const std::string text = "<dialog sw=\"320\" sh=\"240\" flags=\"ub=0\">" + item + "</dialog>";
        auto* d = new QvDialog(surface());
        QvLayoutRequest request;
        if (!d->loadLayoutText(app(), request, text.c_str(), static_cast<int>(text.size()), "")) {
            d->release();
            return nullptr;
        }
        d->showFocused(app());
        return d;
    }
};

struct Probe {
    int x, y;
    uint32_t argb;
};

// Each channel within 2 levels: room for the renderer's rounding of a blend.
bool near(uint32_t a, uint32_t b) {
    for (int shift = 0; shift < 32; shift += 8) {
        const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        if (d > 2 || d < -2) return false;
    }
    return true;
}

TEST_F(PictureGadgets, ItemsDrawAsTheirTextSays) {
    struct Row {
        const char* what;
        std::string item;
        int gadgets;
        std::vector<Probe> probes;
    } rows[] = {
        {"stretched over exactly its box (a skin path without a skin installed is the plain path)",
         R"(<item type="picture" x="20" y="10" w="200" h="100" text="[skin]/pics/halves.png;stretch=1"/>)", 1,
         {{20, 10, kRed}, {100, 60, kRed}, {140, 60, kBlue}, {219, 109, kBlue}, {19, 50, kNothing},
          {220, 50, kNothing}, {100, 9, kNothing}, {100, 110, kNothing}}},
        {"no text, a fully transparent c1: nothing", R"(<item type="picture" x="0" y="0" w="320" h="240" c1="FFdddddd"/>)",
         1, {{160, 120, kNothing}, {0, 0, kNothing}}},
        {"no text, c1 0x993399ff: the box in 0x3399ff at transparency 0x99 (over black)",
         R"(<item type="picture" x="10" y="10" w="50" h="50" c1="0x993399ff"/>)", 1,
         {{10, 10, 0xFF143D66}, {59, 59, 0xFF143D66}, {9, 30, kNothing}, {60, 30, kNothing}}},
        {"a logo letterboxed and centred",
         R"(<item type="picture" x="0" y="0" w="200" h="100" text="np=1;i=pics/square.png;stretch=1;ratio=1"/>)", 1,
         {{50, 0, kGreen}, {149, 99, kGreen}, {100, 50, kGreen}, {48, 50, kNothing}, {151, 50, kNothing}}},
        {"width and height 0: the image's own size", R"(<item type="picture" x="30" y="40" text="pics/halves.png"/>)",
         1, {{30, 40, kRed}, {49, 49, kBlue}, {50, 45, kNothing}, {40, 50, kNothing}}},
        {"stretch=2 does not stretch",
         R"(<item type="picture" x="0" y="0" w="200" h="100" text="pics/halves.png;stretch=2"/>)", 1,
         {{0, 0, kRed}, {19, 9, kBlue}, {20, 5, kNothing}, {5, 10, kNothing}}},
        {"ratio without stretch: the own size",
         R"(<item type="picture" x="0" y="0" w="200" h="100" text="pics/square.png;ratio=1"/>)", 1,
         {{9, 9, kGreen}, {10, 5, kNothing}, {100, 50, kNothing}}},
        {"a later token without '=' is no path",
         R"(<item type="picture" x="0" y="0" w="200" h="100" text="i=pics/square.png;pics/halves.png"/>)", 1,
         {{9, 9, kGreen}, {15, 5, kNothing}}},
        {"an image that does not load: left out",
         R"(<item type="picture" x="0" y="0" w="200" h="100" text="pics/missing.png;stretch=1"/>)", 0,
         {{100, 50, kNothing}}},
        {"an absolute path: left out, although the file is there",
         R"(<item type="picture" x="0" y="0" w="200" h="100" text=")" + root + R"(/pics/halves.png;stretch=1"/>)", 0,
         {{100, 50, kNothing}}},
        {"a path leaving its folder: left out",
         R"(<item type="picture" x="0" y="0" w="200" h="100" text="[skin]/../pics/halves.png;stretch=1"/>)", 0,
         {{100, 50, kNothing}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        QvDialog* d = openPicture(row.item);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->getGadgetCount(), row.gadgets);
        juce::Image shot = snapshot();
        for (const Probe& p : row.probes) {
            const uint32_t got = shot.getPixelAt(p.x, p.y).getARGB();
            EXPECT_TRUE(near(got, p.argb)) << p.x << "," << p.y << ": " << std::hex << got << " wanted " << p.argb;
        }
        d->close();
        advance(20);
    }
}

// One layout of pictures, one of them broken: the others still show and the dialog builds.
TEST_F(PictureGadgets, ABrokenPictureLeavesJustItselfOut) {
    QvDialog* d = openPicture(R"(<item type="picture" x="0" y="0" w="20" h="10" text="pics/halves.png;stretch=1"/>
        <item type="picture" name="broken" x="40" y="0" w="20" h="10" text="pics/none.png"/>
        <item type="picture" name="square" x="80" y="0" text="pics/square.png"/>)");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->getGadgetCount(), 2);
    EXPECT_EQ(d->findGadget("broken"), nullptr);
    ASSERT_NE(d->findGadget("square"), nullptr);
    EXPECT_EQ(d->findGadget("square")->getWidth(), 10);
    juce::Image shot = snapshot();
    EXPECT_EQ(shot.getPixelAt(2, 2).getARGB(), kRed);
    EXPECT_EQ(shot.getPixelAt(50, 5).getARGB(), kNothing);
    EXPECT_EQ(shot.getPixelAt(85, 5).getARGB(), kGreen);
    // The own size holds when the dialog is laid out again at another size.
    d->setSize(160, 120);
    EXPECT_EQ(d->findGadget("square")->getWidth(), 10);
    EXPECT_EQ(d->findGadget("square")->getX(), 40);
}

TEST(PictureSpec, TokensSetThePathAndTheFlags) {
    struct Row {
        const char* text;
        const char* path;
        bool stretch, ratio;
    } rows[] = {
        {"[skin]/generic/backgrounds/rvx_blank.png;stretch=1", "[skin]/generic/backgrounds/rvx_blank.png", true, false},
        {"[skin]/generic/icons/mixercell/genbars.png;stretch=1;ratio=1", "[skin]/generic/icons/mixercell/genbars.png",
         true, true},
        {"np=1;i=[skin]/generic/logos/ombrile.png;stretch=1;ratio=1", "[skin]/generic/logos/ombrile.png", true, true},
        {"np=1;i=", "np=1;i=", false, false},  // no path named: the whole text is tried
        {"a.png;stretch=2;ratio=1", "a.png", false, true},
        {"a.png;stretch=1;stretch=0", "a.png", false, false},  // in order: the last one counts
    };
    for (const Row& r : rows) {
        bool stretch = !r.stretch, ratio = !r.ratio;
        EXPECT_STREQ(QvGadget_Picture::parseSpec(r.text, &stretch, &ratio).c_str(), r.path) << r.text;
        EXPECT_EQ(stretch, r.stretch) << r.text;
        EXPECT_EQ(ratio, r.ratio) << r.text;
    }
}

}  // namespace
