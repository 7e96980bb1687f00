#include "app/QvSplashScreen.h"

#include <algorithm>

#include "base/QvPlatform.h"
#include "ui/QvGuiJuce.h"

QvSplashScreen::QvSplashScreen(juce::Component* p, IQvSplashScreenListener* l) : parent(p), listener(l) {
    setOpaque(true);
}

QvSplashScreen::~QvSplashScreen() {
    stopTimer();
    if (listener) listener->splashScreenClosed();
    backgroundImage = juce::Image();
}

void QvSplashScreen::show(const juce::String& title, const juce::Image& image, int width, int height,
                          uint32_t durationMs) {
    setName(title);
    backgroundImage = image;
    setAlwaysOnTop(true);
    setVisible(true);
    if (parent) {
        parent->addAndMakeVisible(this);
        toFront(false);
        setBounds(parent->getLocalBounds().withSizeKeepingCentre(width, height));
    } else {
        addToDesktop(juce::ComponentPeer::windowHasDropShadow | juce::ComponentPeer::windowAppearsOnTaskbar);
        centreWithSize(width, height);
    }
    repaint();
    deadline = qvGetTimeMs() + durationMs;
    startTimer(kTimerMs);
}

bool QvSplashScreen::tick() {
    // The clock wraps: the deadline has passed once it lies behind the current time.
    if (static_cast<int32_t>(qvGetTimeMs() - deadline) <= 0) return false;
    dismiss();
    return true;
}

void QvSplashScreen::dismiss() {
    if (parent) parent->removeChildComponent(this);
    delete this;
}

void QvSplashScreen::mouseDown(const juce::MouseEvent&) {
    dismiss();
}

bool QvSplashScreen::keyPressed(const juce::KeyPress&) {
    dismiss();
    return true;
}

void QvSplashScreen::paint(juce::Graphics& g) {
    // The component is opaque: without a picture that decodes it is black.
    g.fillAll(juce::Colours::black);
    g.setOpacity(1.0f);
    if (backgroundImage.isValid())
        g.drawImage(backgroundImage, 0, 0, getWidth(), getHeight(), 0, 0, backgroundImage.getWidth(),
                    backgroundImage.getHeight());
}

// ---------------------------------------------------------------- the mixer's splash

QvSplashScreen_Ravelox::Layout QvSplashScreen_Ravelox::layout(int w, int h) {
    Layout out;
    out.smallFont = std::max(10, static_cast<int>(h * 18.0 / 920));
    out.titleFont = std::max(10, static_cast<int>(h * 36.0 / 920));
    const int boxW = static_cast<int>(w * static_cast<double>(kLogoWidth) / kBackgroundWidth);
    const int boxH = static_cast<int>(h * 485.0 / 920);
    const int boxX = static_cast<int>((w - boxW) * 0.5);
    const int boxY = static_cast<int>((h - boxH) * 0.5);
    out.logoBox = {boxX, boxY, boxW, boxH};
    const double fullHeight = static_cast<double>(boxW) / kLogoWidth * kLogoHeight;
    if (boxH < fullHeight) {
        const int logoW = static_cast<int>(static_cast<double>(boxH) / kLogoHeight * kLogoWidth);
        out.logo = {boxX + static_cast<int>((boxW - logoW) * 0.5), boxY, logoW, boxH};
    } else {
        const int logoH = static_cast<int>(fullHeight);
        out.logo = {boxX, boxY + static_cast<int>((boxH - logoH) * 0.5), boxW, logoH};
    }
    return out;
}

juce::Font QvSplashScreen_Ravelox::font(int height) {
    return juce::Font(juce::String(QvFont_Juce::kTypeface), static_cast<float>(height), juce::Font::plain);
}

int QvSplashScreen_Ravelox::noticeFontHeight(const juce::String& notice, int smallFont, int width) {
    const int limit = width * 9 / 10;
    int height = std::max(1, smallFont);
    while (height > 1 && font(height).getStringWidth(notice) > limit) --height;
    return height;
}

juce::String QvSplashScreen_Ravelox::versionLine(const juce::String& version, bool plugin) {
    return version + juce::String::formatted(plugin ? ", plug-in, %d-bit" : ", %d-bit", static_cast<int>(sizeof(void*) * 8));
}

QvSplashScreen_Ravelox::QvSplashScreen_Ravelox(juce::Component* p, IQvSplashScreenListener* l,
                                               const QvString& version, const juce::Image& logoImage, bool inPlugin)
    : QvSplashScreen(p, l), versionText(version), logo(logoImage), plugin(inPlugin) {}

juce::String QvSplashScreen_Ravelox::shownVersionLine() const {
    return versionLine(juce::String::fromUTF8(versionText.c_str()), plugin);
}

void QvSplashScreen_Ravelox::paint(juce::Graphics& g) {
    QvSplashScreen::paint(g);
    const int w = getWidth(), h = getHeight();
    const Layout at = layout(w, h);
    const juce::Font small = font(at.smallFont);
    const juce::Colour grey(0xFF999999);

    g.setOpacity(1.0f);
    if (logo.isValid())
        g.drawImage(logo, at.logo.getX(), at.logo.getY(), at.logo.getWidth(), at.logo.getHeight(), 0, 0,
                    logo.getWidth(), logo.getHeight());

    g.setFont(small);
    g.setColour(grey);
    g.drawSingleLineText("TM", at.logo.getRight(), at.logo.getY() + at.smallFont, juce::Justification::right);
    g.drawSingleLineText(shownVersionLine(), w - 5,
                         static_cast<int>(h * 5.0 / 920) + at.smallFont, juce::Justification::right);

    const juce::Font title = font(at.titleFont);
    const juce::String tagline(kTagline);
    g.setFont(title);
    g.setColour(juce::Colour(0xFFFFFFFF));
    g.drawSingleLineText(tagline, (w - title.getStringWidth(tagline)) / 2,
                         static_cast<int>(h * 770.0 / 920) + at.titleFont);

    const juce::String notice = juce::String::fromUTF8(kNotice);
    const juce::Font noticeFont = font(noticeFontHeight(notice, at.smallFont, w));
    g.setFont(noticeFont);
    g.setColour(juce::Colour(0xFFFFA366));
    g.drawSingleLineText(notice, (w - noticeFont.getStringWidth(notice)) / 2, h - 10);
}
