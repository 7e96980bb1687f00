#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/QvSplashScreen.h"
#include "app/RaveloxPictures.h"
#include "tests/app/AppHarness.h"

namespace apptest {
namespace {

using Splash = QvSplashScreen_Ravelox;

class SplashTest : public AppHarness {
protected:
    // The component painted into an image of its size.
    static juce::Image paintOf(juce::Component& c) {
        juce::Image image(juce::Image::ARGB, c.getWidth(), c.getHeight(), true, juce::SoftwareImageType());
        juce::Graphics g(image);
        c.paintEntireComponent(g, true);
        return image;
    }
    // Pixels of the colour within the rows.
    static int pixelsOf(const juce::Image& image, juce::uint32 argb, int top, int bottom) {
        int n = 0;
        for (int y = std::max(0, top); y < std::min(bottom, image.getHeight()); ++y)
            for (int x = 0; x < image.getWidth(); ++x) n += image.getPixelAt(x, y).getARGB() == argb;
        return n;
    }
    // Moves the fake clock and runs the splash's timer body; true when it went.
    bool tickAfter(QvSplashScreen* splash, int ms) {
        uitest::gFakeNow += static_cast<uint32_t>(ms);
        return splash->tick();
    }
    juce::MouseEvent clickOn(juce::Component* c) {
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), {10.0f, 10.0f},
                                juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), 0.0f, 0.0f, 0.0f, 0.0f,
                                0.0f, c, c, juce::Time::getCurrentTime(), {10.0f, 10.0f}, juce::Time::getCurrentTime(),
                                1, false);
    }
};

TEST_F(SplashTest, LayoutBySize) {
    struct Case {
        int w, h;
        int smallFont, titleFont;
        juce::Rectangle<int> box, logo;
    };
    const Case cases[] = {
        // 480 x 690: 690 * 18 / 920 = 13.5 and 690 * 36 / 920 = 27; the box is lower than the logo at its
        // width, so the logo takes the box's height and is centred across it.
        {480, 690, 13, 27, {91, 163, 297, 363}, {94, 163, 290, 363}},
        {640, 920, 18, 36, {122, 217, 396, 485}, {126, 217, 388, 485}},
        // Under 512 high the small font stops at 10; under 256 both do.
        {480, 511, 10, 19, {91, 121, 297, 269}, {132, 121, 215, 269}},
        {480, 255, 10, 10, {91, 60, 297, 134}, {186, 60, 107, 134}},
        // Tall and narrow: the logo takes the box's width and is centred down it.
        {200, 900, 17, 35, {38, 213, 123, 474}, {38, 373, 123, 153}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        const Splash::Layout at = Splash::layout(c.w, c.h);
        EXPECT_EQ(at.smallFont, c.smallFont);
        EXPECT_EQ(at.titleFont, c.titleFont);
        EXPECT_EQ(at.logoBox, c.box);
        EXPECT_EQ(at.logo, c.logo);
    }
}

TEST_F(SplashTest, TheNoticeShrinksToNineTenthsOfTheWidth) {
    const juce::String notice = juce::String::fromUTF8(Splash::kNotice);
    for (int w : {640, 480, 320, 200, 60}) {
        SCOPED_TRACE(w);
        const int small = Splash::layout(w, 690).smallFont;
        const int h = Splash::noticeFontHeight(notice, small, w);
        ASSERT_GE(h, 1);
        ASSERT_LE(h, small);
        if (h > 1) EXPECT_LE(Splash::font(h).getStringWidth(notice), w * 9 / 10);
        if (h < small) EXPECT_GT(Splash::font(h + 1).getStringWidth(notice), w * 9 / 10);
    }
    // A notice that fits keeps the small font; one that can never fit stops at 1.
    EXPECT_EQ(Splash::noticeFontHeight("ok", 13, 480), 13);
    EXPECT_EQ(Splash::noticeFontHeight(notice, 13, 0), 1);
    EXPECT_LT(Splash::noticeFontHeight(notice, 13, 200), 13);
}

TEST_F(SplashTest, TheStartUpSplashGoesAfterTwoSecondsOfTheClock) {
    ravelox_Window& w = windowAt();
    QvSplashScreen* splash = w.getSplash();
    ASSERT_NE(splash, nullptr);
    EXPECT_EQ(splash->getParentComponent(), &content());
    EXPECT_EQ(splash->getBounds(), content().getLocalBounds());
    EXPECT_TRUE(splash->isAlwaysOnTop());
    EXPECT_EQ(splash->getName(), "Quorvane Ravelox");
    int elapsed = 0;
    bool gone = false;
    while (!gone && elapsed < 5000) {
        elapsed += QvSplashScreen::kTimerMs;
        gone = tickAfter(splash, QvSplashScreen::kTimerMs);
    }
    EXPECT_TRUE(gone);
    // The first tick after the deadline: between 2000 and 2200 ms.
    EXPECT_GT(elapsed, 2000);
    EXPECT_LE(elapsed, 2200);
    EXPECT_EQ(w.getSplash(), nullptr);
    EXPECT_EQ(content().getNumChildComponents(), 1);  // the drawing surface alone
}

TEST_F(SplashTest, TheAboutBoxStaysUntilAClickAKeyOrAResize) {
    struct Case {
        const char* what;
        std::function<void(QvSplashScreen*)> dismiss;
    };
    const Case cases[] = {
        {"a click", [&](QvSplashScreen* s) { s->mouseDown(clickOn(s)); }},
        {"a key", [](QvSplashScreen* s) { EXPECT_TRUE(s->keyPressed(juce::KeyPress('a'))); }},
        {"a resize", [&](QvSplashScreen*) { mainWindow->setContentComponentSize(500, 700); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ravelox_Window& w = windowAt();
        ASSERT_TRUE(perform(ContentComp::kAbout));
        QvSplashScreen* about = w.getSplash();
        ASSERT_NE(about, nullptr);
        EXPECT_EQ(about->getDeadline(), uitest::gFakeNow + ContentComp::kAboutSplashMs);
        // A day of ticks later it is still up.
        for (int i = 0; i < 24; ++i) ASSERT_FALSE(tickAfter(about, 3600 * 1000));
        juce::Component::SafePointer<juce::Component> watched(about);
        c.dismiss(about);
        EXPECT_EQ(watched.getComponent(), nullptr);
        EXPECT_EQ(w.getSplash(), nullptr);
    }
}

TEST_F(SplashTest, AboutOverTheStartUpSplashReplacesIt) {
    ravelox_Window& w = windowAt();
    juce::Component::SafePointer<juce::Component> startUp(w.getSplash());
    ASSERT_NE(startUp.getComponent(), nullptr);
    const uint32_t startDeadline = w.getSplash()->getDeadline();
    ASSERT_TRUE(perform(ContentComp::kAbout));
    EXPECT_EQ(startUp.getComponent(), nullptr);
    ASSERT_NE(w.getSplash(), nullptr);
    EXPECT_NE(w.getSplash()->getDeadline(), startDeadline);
    EXPECT_EQ(w.getSplash()->getDeadline(), uitest::gFakeNow + ContentComp::kAboutSplashMs);
    int splashes = 0;
    for (auto* child : content().getChildren()) splashes += dynamic_cast<QvSplashScreen*>(child) != nullptr;
    EXPECT_EQ(splashes, 1);
}

TEST_F(SplashTest, AnUndecodablePictureLeavesTheTexts) {
    const char garbage[] = "not a picture";
    const juce::Image broken = juce::ImageFileFormat::loadFrom(garbage, sizeof garbage);
    ASSERT_FALSE(broken.isValid());
    juce::Component parent;
    parent.setSize(480, 690);
    auto* splash = new Splash(&parent, nullptr, Splash::kVersion, broken);
    splash->show(Splash::kTitle, broken, 480, 690, 2000);
    const juce::Image image = paintOf(*splash);
    // The tagline's white below 770/920 of the height, the notice's orange at the bottom, the grey version
    // line at the top.
    EXPECT_GT(pixelsOf(image, 0xFFFFFFFF, 560, 620), 50);
    EXPECT_GT(pixelsOf(image, 0xFFFFA366, 660, 690), 20);
    EXPECT_GT(pixelsOf(image, 0xFF999999, 0, 30), 10);
    delete splash;
}

TEST_F(SplashTest, ReferenceAt480x690) {
    EXPECT_EQ(Splash::versionLine("5.2.11"), "5.2.11, 64-bit");
    const juce::Image background = raveloxSplashBackground(), logo = raveloxSplashLogo();
    EXPECT_EQ(background.getBounds(), juce::Rectangle<int>(0, 0, 640, 920));
    EXPECT_EQ(background.getPixelAt(0, 0).getAlpha(), 255);
    EXPECT_EQ(logo.getBounds(), juce::Rectangle<int>(0, 0, 396, 495));
    EXPECT_EQ(logo.getPixelAt(0, 0).getAlpha(), 0);
    juce::Component parent;
    parent.setSize(480, 690);
    auto* splash = new Splash(&parent, nullptr, Splash::kVersion, raveloxSplashLogo());
    splash->show(Splash::kTitle, raveloxSplashBackground(), 480, 690, 2000);
    expectMatchesReference(paintOf(*splash), "splash_480x690");
    delete splash;
}

}  // namespace
}  // namespace apptest
