#pragma once
// The pictures a skin ships, drawn from a table: one row a picture, giving its path below the skin folder, its
// size, the figure drawn on it, the figure's colour and, for opaque pictures, the two colours of a background
// running from top to bottom. Figures are sets of shapes (discs, rings, arcs, boxes, frames, triangles and
// lines) in fractions of the picture's width and height, their radii and widths in fractions of its smaller
// side; each pixel is the share of 16 sample points that fall inside a shape. Nothing depends on the time or
// the machine, so a table gives the same bytes on every run.
//
// Table lines ('#' starts a comment):  path  width  height  figure  colour  [top bottom]
// Colours are 0xAARRGGBB, AA the opacity (not the skins' transparency), or 0xRRGGBB (opaque).

#include <cstdint>
#include <string>
#include <vector>

namespace skinpictures {

struct PictureRow {
    std::string path;
    int width = 0, height = 0;
    std::string figure;
    uint32_t colour = 0;
    bool background = false;
    uint32_t top = 0, bottom = 0;
    int line = 0;  // in the table text
};

// The rows of the table text; false (with the reason in error) for a malformed line, an unknown figure, a
// size outside 1..2048, a path that is absolute, has "..", is not a ".png" or comes twice.
bool parseTable(const std::string& text, std::vector<PictureRow>& rows, std::string& error);

// Whether the figure of that name exists ("none" draws nothing).
bool hasFigure(const std::string& name);

// The row's picture as straight RGBA, row after row.
std::vector<uint8_t> renderPicture(const PictureRow& row);

// A PNG file (8-bit RGBA, no interlace) of the pixels.
std::vector<uint8_t> encodePng(int width, int height, const std::vector<uint8_t>& rgba);

}  // namespace skinpictures
