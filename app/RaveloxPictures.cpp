#include "app/RaveloxPictures.h"

juce::Image raveloxSplashBackground() {
    return {};
}

juce::Image raveloxSplashLogo() {
    return {};
}
