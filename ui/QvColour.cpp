#include "ui/QvColour.h"

QvColour makeColour(int transparency, int red, int green, int blue) {
    return (static_cast<uint32_t>(transparency & 0xFF) << 24) | (static_cast<uint32_t>(red & 0xFF) << 16) |
           (static_cast<uint32_t>(green & 0xFF) << 8) | static_cast<uint32_t>(blue & 0xFF);
}

int colourTransparency(QvColour colour) {
    return static_cast<int>(colour >> 24);
}

QvColour setColourTransparency(QvColour colour, int transparency) {
    if (transparency > 255) transparency = 255;
    if (transparency < 0) transparency = 0;
    return (colour & 0x00FFFFFFu) | (static_cast<uint32_t>(transparency) << 24);
}

bool isColourInvisible(QvColour colour) {
    return (colour >> 24) == 0xFF;
}

QvColour colourWithOpacity(QvColour colour, float factor) {
    float o = static_cast<float>(255 - static_cast<int>(colour >> 24)) * factor;
    // Keep the product inside what the top byte can say before truncating it.
    if (!(o > -1.0e6f)) o = -1.0e6f;
    if (o > 1.0e6f) o = 1.0e6f;
    int opacity = static_cast<int>(o);
    return (colour & 0x00FFFFFFu) | (static_cast<uint32_t>(255 - opacity) & 0xFFu) << 24;
}
