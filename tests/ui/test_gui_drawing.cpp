#include <gtest/gtest.h>

#include <functional>

#include "tests/ui/GuiHarness.h"
#include "ui/QvColour.h"
#include "ui/QvEmail.h"
#include "ui/QvGraphics.h"
#include "ui/QvGuiJuce.h"

namespace {

using uitest::GuiHarness;

// A widget that paints with the function it is given.
class Painter : public QvWidget {
public:
    Painter(QvHostSurface* surface, std::function<void(QvGraphicsContext*)> f) : QvWidget(surface), draw(std::move(f)) {
        attach();
    }
    void paint(QvGraphicsContext* g) override { draw(g); }
    std::function<void(QvGraphicsContext*)> draw;
};

TEST(Colours, Helpers) {
    struct Case {
        const char* what;
        QvColour got, want;
    } cases[] = {
        {"opacity 0.4 of opaque", colourWithOpacity(0x00123456, 0.4f), 0x99123456},
        {"opacity 0.4 of half", colourWithOpacity(0x80FFFFFF, 0.4f), 0xCDFFFFFF},  // 127 * 0.4 = 50.8 -> 50
        {"opacity 1 keeps", colourWithOpacity(0x20ABCDEF, 1.0f), 0x20ABCDEF},
        {"opacity 0 hides", colourWithOpacity(0x00ABCDEF, 0.0f), 0xFFABCDEF},
        {"transparency 300", setColourTransparency(0x00123456, 300), 0xFF123456},
        {"transparency 0x40", setColourTransparency(0xFF123456, 0x40), 0x40123456},
        {"transparency -3", setColourTransparency(0x80123456, -3), 0x00123456},
        {"make", makeColour(0x10, 0x20, 0x30, 0x40), 0x10203040},
        {"make keeps 8 bits", makeColour(0x110, 0x120, 0x130, 0x140), 0x10203040},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what << std::hex << " got " << c.got;
    EXPECT_EQ(colourTransparency(0xA0123456), 0xA0);
    EXPECT_TRUE(isColourInvisible(0xFF000000));
    EXPECT_FALSE(isColourInvisible(0xFE000000));
}

class Drawing : public GuiHarness {
protected:
    // Paints the function over a white surface and takes the picture.
    juce::Image paintOnWhite(std::function<void(QvGraphicsContext*)> f) {
        auto* p = new Painter(surface(), [f](QvGraphicsContext* g) {
            g->fillRect(0, 0, 0x00FFFFFF, kWidth, kHeight);
            f(g);
        });
        p->setBounds(0, 0, kWidth, kHeight);
        app()->addChild(p, 0);
        juce::Image image = snapshot();
        app()->removeChild(p);
        p->release();
        return image;
    }
    // The box around every pixel that is not white; empty when there is none.
    static juce::Rectangle<int> inkBounds(const juce::Image& image) {
        int x0 = image.getWidth(), y0 = image.getHeight(), x1 = -1, y1 = -1;
        for (int y = 0; y < image.getHeight(); ++y) {
            for (int x = 0; x < image.getWidth(); ++x) {
                if (image.getPixelAt(x, y).getARGB() == 0xFFFFFFFFu) continue;
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
        }
        return x1 < 0 ? juce::Rectangle<int>() : juce::Rectangle<int>(x0, y0, x1 - x0 + 1, y1 - y0 + 1);
    }
    QvGuiAdaptor* adaptor() { return component->getGuiAdaptor(); }

    void writePicture(const char* relative, int w, int h) {
        juce::Image image(juce::Image::ARGB, w, h, true);
        juce::Graphics g(image);
        g.fillAll(juce::Colour(0xFF2060C0));
        g.setColour(juce::Colour(0xFFF0A020));
        g.fillRect(0, 0, w / 2, h);
        writePng(image, juce::File(root).getChildFile(relative));
    }
};

TEST_F(Drawing, FontsAreDejaVuSansOfTheNormalisedSize) {
    struct Size {
        int asked, made;
    } sizes[] = {{-5, 10}, {5, 10}, {1020, 20}, {14, 14}};
    for (const Size& s : sizes) {
        QvFont* f = adaptor()->getFont(s.asked, false);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->getSize(), s.made) << s.asked;
        f->release();
    }
    // A font by name is the one face at the size the name ends with.
    struct Named {
        const char* name;
        int made;
    } names[] = {
        {"DejaVu Sans 20", 20}, {"20", 20},      {"Arial 14", 14},        {"Arial", 16},
        {"", 16},               {nullptr, 16},   {"Sans 5", 10},          {"Sans 1020", 20},
        {"Sans20", 16},         {"Sans 12345", 16},  // a word with digits, a number too long for a size
    };
    for (const Named& n : names) {
        QvFont* f = adaptor()->getFontByName(n.name, false);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->getSize(), n.made) << (n.name ? n.name : "null");
        EXPECT_FALSE(f->isCached());
        f->release();
    }
    auto* font = static_cast<QvFont_Juce*>(adaptor()->getFont(20, true));
    EXPECT_EQ(font->getFont().getTypefacePtr()->getName(), juce::String("DejaVu Sans"));
    EXPECT_GT(font->getStringWidth("Ravelox"), 40);
    EXPECT_EQ(font->getStringWidth(""), 0);
    QvFont* same = adaptor()->getFont(1020, true);
    EXPECT_EQ(same, font);
    same->release();
    same = adaptor()->getFontByName("DejaVu Sans 20", true);
    EXPECT_EQ(same, font);
    same->release();
    EXPECT_EQ(adaptor()->cachedFontCount(), 1);
    font->release();
    EXPECT_EQ(adaptor()->cachedFontCount(), 0);
}

TEST_F(Drawing, ImagesDecodeWithTheirSizeAndInset) {
    writePicture("pictures/a.png", 40, 20);
    write("pictures/broken.png", "not a picture");
    QvImage* image = adaptor()->loadImage("pictures/a.png");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->getWidth(), 40);
    EXPECT_EQ(image->getHeight(), 20);
    image->setInset(0.25f);
    image->setInset(0.9f);
    EXPECT_FLOAT_EQ(image->getInset(), 0.25f);
    image->setInset(0.0f);
    EXPECT_FALSE(image->hasInset());
    image->release();
    EXPECT_EQ(adaptor()->loadImage("pictures/broken.png"), nullptr);
    QvImage* slot = nullptr;
    EXPECT_FALSE(adaptor()->replaceImage("pictures/missing.png", &slot));
}

TEST_F(Drawing, InvisibleColoursDrawNothing) {
    QvFont* font = adaptor()->getFont(16, true);
    juce::Image image = paintOnWhite([font](QvGraphicsContext* g) {
        const QvColour clear = 0xFF000000;
        g->fillRect(10, 10, clear, 50, 50);
        g->drawRect(10, 10, clear, 50, 50, 3);
        g->fillRoundedRect(70, 10, clear, 50, 50, 8);
        g->fillEllipseCentred(150, 40, clear, 40, 40);
        g->drawLine(0, 0, clear, 300, 200, 4);
        g->drawCurve(0, 200, 150, 0, 300, 200, clear, 3);
        g->drawText(font, 10, 100, "invisible", clear);
        drawTextThunk(g, font, 10, 150, 200, 30, "invisible", -1, 5, clear);
    });
    EXPECT_TRUE(inkBounds(image).isEmpty()) << inkBounds(image).toString();
    font->release();
}

TEST_F(Drawing, BoxedTextStaysInItsBoxAndRightAlignmentEndsAtTheEdge) {
    QvFont* font = adaptor()->getFont(16, true);
    const juce::Rectangle<int> box(40, 60, 200, 40);
    struct Case {
        int alignment;
        const char* text;
    } cases[] = {{0, "Left"}, {1, "Centre"}, {8, "Right"}, {9, "Right wins"}, {12, "Low right"},
                 {5, "Centred both ways"}, {8, "A text far too long to fit into the box it is given"}};
    for (const Case& c : cases) {
        juce::Image image = paintOnWhite([&](QvGraphicsContext* g) {
            drawTextThunk(g, font, box.getX(), box.getY(), box.getWidth(), box.getHeight(), c.text, -1, c.alignment,
                          0x00000000);
        });
        juce::Rectangle<int> ink = inkBounds(image);
        ASSERT_FALSE(ink.isEmpty()) << c.text;
        EXPECT_TRUE(box.contains(ink)) << c.text << ": " << ink.toString();
        if (c.alignment & QV_ALIGN_RIGHT) EXPECT_GE(ink.getRight(), box.getRight() - 3) << c.text;
        if (c.alignment == 0) {
            EXPECT_LE(ink.getX(), box.getX() + 3) << c.text;
            EXPECT_LE(ink.getY(), box.getY() + 6) << c.text;
        }
        if (c.alignment & QV_ALIGN_CENTRE_Y)
            EXPECT_NEAR(ink.getCentreY(), box.getCentreY(), 5) << c.text;
        if (c.alignment == 1 || c.alignment == 5)
            EXPECT_NEAR(ink.getCentreX(), box.getCentreX(), 3) << c.text;
    }
    // A character count cuts the text.
    juce::Image whole = paintOnWhite([&](QvGraphicsContext* g) { drawTextThunk(g, font, 40, 60, 200, 40, "WWWW", -1, 0, 0); });
    juce::Image half = paintOnWhite([&](QvGraphicsContext* g) { drawTextThunk(g, font, 40, 60, 200, 40, "WWWW", 2, 0, 0); });
    EXPECT_LT(inkBounds(half).getWidth() * 3, inkBounds(whole).getWidth() * 2);
    font->release();
}

TEST_F(Drawing, ReferencePicture) {
    writePicture("pictures/wide.png", 60, 20);
    QvImage* wide = adaptor()->loadImage("pictures/wide.png");
    ASSERT_NE(wide, nullptr);
    QvFont* font = adaptor()->getFont(14, true);
    auto* p = new Painter(surface(), [&](QvGraphicsContext* g) {
        g->fillRect(0, 0, 0x00F4F0E8, kWidth, kHeight);
        g->fillRect(10, 10, 0x00C03030, 60, 40);
        g->fillRect(40, 30, 0x803030C0, 60, 40);  // half transparent over the red one
        g->drawRect(110, 10, 0x00207020, 60, 40, 3);
        g->fillRoundedRect(180, 10, 0x00E0A000, 60, 40, 10);
        g->fillEllipseCentred(280, 30, 0x00008080, 60, 40);
        g->drawLine(10, 90, 0x00000000, 150, 130, 1);
        g->drawLine(10, 130, 0x00600060, 150, 90, 4);
        g->drawCurve(170, 130, 230, 50, 300, 130, 0x000000C0, 2);
        g->drawRect(10, 145, 0x00808080, 100, 80, 1);
        g->drawImageKeepAspect(wide, QvRect{11, 146, 98, 78}, 1.0f);
        const int align[] = {0, 5, 12};
        for (int i = 0; i < 3; ++i) {
            g->drawRect(125, 145 + i * 30, 0x00A0A0A0, 185, 26, 1);
            drawTextThunk(g, font, 125, 145 + i * 30, 185, 26, "Ravelox grid", -1, align[i], 0x00101010);
        }
    });
    p->setBounds(0, 0, kWidth, kHeight);
    app()->addChild(p, 0);
    expectMatchesReference(snapshot(), "drawing");
    font->release();
    wide->release();
}

TEST_F(Drawing, BitmapsDrawIntoTheirContextAndElsewhere) {
    QvDrawableBitmap* bitmap = adaptor()->createBitmap(20, 10, false);
    ASSERT_NE(bitmap, nullptr);
    QvGraphicsContext* g = bitmap->openContext();
    g->fillRect(0, 0, 0x000000FF, 20, 10);
    bitmap->closeContext(g);
    juce::Image image = paintOnWhite([&](QvGraphicsContext* gc) { bitmap->drawInto(gc, 100, 50, 40, 20, 0, 0, 20, 10, 1.0f); });
    EXPECT_EQ(inkBounds(image), juce::Rectangle<int>(100, 50, 40, 20));
    EXPECT_EQ(image.getPixelAt(120, 60).getARGB(), 0xFF0000FFu);
    delete bitmap;
    EXPECT_EQ(adaptor()->createBitmap(0, 10, true), nullptr);
}

std::vector<std::vector<std::string>> gLaunched;

TEST_F(Drawing, TheWidgetReachesItsContextsAndTheMailClientStartsWithArguments) {
    auto* fakeSound = reinterpret_cast<QssContext*>(0x1000);
    context->setSoundContext(fakeSound);
    EXPECT_EQ(app()->getSoundContext(), fakeSound);
    EXPECT_EQ(app()->getContext(), context.get());
    context->setSoundContext(nullptr);

    gLaunched.clear();
    qvSetLaunchHook([](const std::vector<std::string>& argv) {
        gLaunched.push_back(argv);
        return 0;
    });
    EXPECT_EQ(openEmailWithAttachments("-x@example.invalid", "Mix; rm -rf", "Hello\nthere", {"recordings/a.wav", ""}), 0);
    qvSetLaunchHook(nullptr);
    ASSERT_EQ(gLaunched.size(), 1u);
    std::vector<std::string> want{"xdg-email", "--utf8", "--subject", "Mix; rm -rf", "--body", "Hello\nthere",
                                  "--attach", root + "/recordings/a.wav", "mailto:-x@example.invalid"};
    EXPECT_EQ(gLaunched[0], want);
}

}  // namespace
