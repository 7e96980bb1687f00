#pragma once
// The splash over the mixer's surface for two seconds after start-up, which serves as the about box too,
// staying until a click, a key or a resize. QvSplashScreen is the general component; QvSplashScreen_Ravelox
// draws the mixer's logo and texts over the background picture.
//
// A splash deletes itself (on its deadline, a click, a key) or is deleted by its owner (a resize, a new
// splash); either way its destructor tells the listener, who forgets it.

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

#include "base/QvString.h"

class IQvSplashScreenListener {
public:
    virtual ~IQvSplashScreenListener() = default;
    virtual void splashScreenClosed() = 0;
};

class QvSplashScreen : public juce::Component, private juce::Timer, public juce::DeletedAtShutdown {
public:
    static constexpr int kTimerMs = 200;

    // parent null: the splash goes on the desktop as a window of its own.
    QvSplashScreen(juce::Component* parent, IQvSplashScreenListener* listener);
    ~QvSplashScreen() override;

    // Names itself, takes the picture, goes on top of the parent's children (or the desktop), centred at the
    // size, and stays at least durationMs milliseconds of qvGetTimeMs.
    void show(const juce::String& title, const juce::Image& image, int width, int height, uint32_t durationMs);
    uint32_t getDeadline() const { return deadline; }

    // The timer's work: after the deadline the splash removes and deletes itself. True when it did (the
    // object is gone then).
    bool tick();

    void mouseDown(const juce::MouseEvent&) override;
    bool keyPressed(const juce::KeyPress&) override;
    void paint(juce::Graphics& g) override;

protected:
    const juce::Image& getBackground() const { return backgroundImage; }

private:
    void timerCallback() override { tick(); }
    void dismiss();

    juce::Image backgroundImage;
    uint32_t deadline = 0;
    juce::Component* parent;
    IQvSplashScreenListener* listener;
};

class QvSplashScreen_Ravelox : public QvSplashScreen {
public:
    static constexpr const char* kVersion = "5.2.11";
    static constexpr const char* kTitle = "Quorvane Ravelox";
    static constexpr const char* kTagline = "Generative Music Mixer";
    static constexpr const char* kNotice = "\xC2\xA9 Quorvane. Ravelox is a trademark of Quorvane. All rights reserved.";
    // The pictures' own sizes: the background fills the screen, the logo keeps its proportions.
    static constexpr int kBackgroundWidth = 640, kBackgroundHeight = 920;
    static constexpr int kLogoWidth = 396, kLogoHeight = 495;

    // Where things go on a screen of the size; every quotient is taken in floating point and truncated.
    struct Layout {
        int smallFont = 10;  // the TM mark, the version line and the notice (before it shrinks)
        int titleFont = 10;  // the tagline
        juce::Rectangle<int> logoBox;
        juce::Rectangle<int> logo;  // the logo fitted into its box, centred along the spare side
    };
    static Layout layout(int width, int height);
    // The notice's font height: the small one, lowered a pixel at a time while the line is wider than nine
    // tenths of the width; never below 1.
    static int noticeFontHeight(const juce::String& notice, int smallFont, int width);
    static juce::Font font(int height);
    // "5.2.11, 64-bit": the version and the program's pointer width; the plug-in's line reads
    // "5.2.11, plug-in, 64-bit".
    static juce::String versionLine(const juce::String& version, bool plugin = false);

    // logo: the decoded logo; an invalid image draws none (the texts still go on).
    QvSplashScreen_Ravelox(juce::Component* parent, IQvSplashScreenListener* listener, const QvString& versionText,
                           const juce::Image& logo, bool plugin = false);
    // The build line it draws.
    juce::String shownVersionLine() const;

    void paint(juce::Graphics& g) override;

private:
    QvString versionText;
    juce::Image logo;
    bool plugin = false;
};
