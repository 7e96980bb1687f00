#pragma once
// The splash's pictures, carried in the program as PNG: the background (640 x 920, no alpha) and the logo
// (396 x 495, with alpha). Decoded once; an invalid image where a picture does not decode.

#include <juce_graphics/juce_graphics.h>

juce::Image raveloxSplashBackground();
juce::Image raveloxSplashLogo();
