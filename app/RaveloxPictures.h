#pragma once
// The splash's pictures, drawn at build time (app/splash_pictures.txt) and carried in the program as PNG: the
// background (640 x 920, opaque) and the logo (396 x 495, with alpha). Decoded once; an invalid image where a
// picture does not decode.

#include <juce_graphics/juce_graphics.h>

#include <cstddef>

struct RaveloxPicturePng {
    const unsigned char* data;
    size_t size;
};
extern const RaveloxPicturePng kRaveloxSplashBackgroundPng;
extern const RaveloxPicturePng kRaveloxSplashLogoPng;

juce::Image raveloxSplashBackground();
juce::Image raveloxSplashLogo();
