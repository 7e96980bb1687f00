#pragma once
// Colours are 0xTTRRGGBB words: TT is the transparency (0 opaque, 0xFF invisible: nothing is drawn).

#include <cstdint>

using QvColour = uint32_t;

// Components above 255 are kept to their low 8 bits.
QvColour makeColour(int transparency, int red, int green, int blue);
int colourTransparency(QvColour colour);
// Replaces the top byte; values above 255 give 255, below 0 give 0.
QvColour setColourTransparency(QvColour colour, int transparency);
bool isColourInvisible(QvColour colour);
// The opacity (255 - TT) times the factor, truncated toward zero, becomes the new opacity; red, green and
// blue stay. Disabled buttons draw through it with 0.4.
QvColour colourWithOpacity(QvColour colour, float factor);
// The alpha a toolkit expects (255 opaque).
inline uint8_t colourAlpha(QvColour colour) {
    return static_cast<uint8_t>(255 - (colour >> 24));
}
