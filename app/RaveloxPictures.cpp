#include "app/RaveloxPictures.h"

namespace {

juce::Image decode(const RaveloxPicturePng& png) {
    // The image cache keeps a decoded picture by its address, so each is decoded once.
    return juce::ImageCache::getFromMemory(png.data, static_cast<int>(png.size));
}

}  // namespace

juce::Image raveloxSplashBackground() {
    return decode(kRaveloxSplashBackgroundPng);
}

juce::Image raveloxSplashLogo() {
    return decode(kRaveloxSplashLogoPng);
}
