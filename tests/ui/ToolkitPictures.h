#pragma once
// Part of the GUI test harness: the toolkit's own picture reader, for tests that check the pictures we make
// against a reader other than ours.

#include <juce_graphics/juce_graphics.h>

#include <cstddef>

namespace uitest {

// The picture the bytes hold (PNG, JPEG or GIF); an invalid image when they hold none.
inline juce::Image decodeWithToolkit(const void* bytes, size_t size) {
    return juce::ImageFileFormat::loadFrom(bytes, size);
}

}  // namespace uitest
