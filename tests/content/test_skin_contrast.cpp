// Every text of the built-in skin can be read on what it is drawn on: each text/background pair of its lists,
// help and grid, as the skin reader gives the colours, has a contrast ratio of at least 4.5:1 (relative
// luminance, sRGB).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <tuple>
#include <cstdlib>
#include <string>
#include <vector>

#include "content/ListList.h"
#include "tests/content/SkinFixture.h"

namespace {

double channel(uint32_t c, int shift) {
    const double v = static_cast<double>((c >> shift) & 0xFF) / 255.0;
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}
double luminance(uint32_t c) { return 0.2126 * channel(c, 16) + 0.7152 * channel(c, 8) + 0.0722 * channel(c, 0); }
double contrast(uint32_t a, uint32_t b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colour of a style text's "c=", or -1 when it has none or no words to draw.
long styleColour(const std::string& style) {
    const size_t words = style.find("m=");
    if (words == std::string::npos || words + 2 >= style.size() || style[words + 2] == ';') return -1;
    const size_t c = style.find(";c=");
    return c == std::string::npos ? -1 : std::strtol(style.c_str() + c + 3, nullptr, 0);
}

struct Pair {
    std::string what;
    uint32_t text, background;
};

class SkinContrast : public skintest::SkinFixture {};

TEST_F(SkinContrast, EveryTextOfTheBuiltInSkinStandsOutFromItsBackground) {
    mountShippedSkin();
    int status = 1;
    auto skin = loadSkin(skintest::kSkinPath, &status);
    ASSERT_EQ(status, 0);
    std::vector<Pair> pairs;

    // The lists' rows as their painter colours them, normal and selected.
    const ContentListColours colours = contentListColours(skin.get());
    const struct {
        const char* what;
        const char* row;
        ContentListKind kind;
    } rows[] = {
        {"a row", "Example mix.ravelox", ContentListKind::Mixes},
        {"a folder", "(Loops)", ContentListKind::Content},
        {"a navigation row", "-Up", ContentListKind::Content},
        {"an indented navigation row", "  [Random]", ContentListKind::Content},
        {"an option row", "+<All>", ContentListKind::Content},
        {"a user mix", "quorvane/ravelox/paks/User_Content/Mine.ravelox", ContentListKind::Mixes},
        {"a content kind row", "c_Organ stabs.wembric", ContentListKind::Content},
    };
    for (const auto& r : rows) {
        for (bool selected : {false, true}) {
            const ContentListRowLook look = paintContentListRow(colours, r.kind, r.row, selected, true);
            pairs.push_back({std::string(r.what) + (selected ? ", selected" : ""), look.textColour, look.backgroundColour});
        }
    }
    // The content browser's file rows take the grid's content colours on the list.
    for (const char* file : {"loop.ogg", "piece.ombrile", "layer.wembric"}) {
        const char* dot = std::strrchr(file, '.');
        const uint32_t own = skin->contentTextColour(file, dot);
        pairs.push_back({std::string("browser row ") + file, own, colours.background});
        pairs.push_back({std::string("browser row ") + file + ", selected", colours.background, own});
    }
    // The help's text and links.
    pairs.push_back({"help text", colours.text, colours.background});
    pairs.push_back({"help link", skin->help.hpc, colours.background});
    pairs.push_back({"help web link", skin->help.uc, colours.background});

    // The grid: content names and counters on their track's colour, FX cells on their fill, the splash title.
    for (int t = 0; t < skin->trackCount; ++t) {
        const uint32_t track = skin->trackColour(t) & 0xFFFFFF;
        pairs.push_back({"file cell of track " + std::to_string(t), skin->colours.filecelltextc, track});
        pairs.push_back({"composition cell of track " + std::to_string(t), skin->colours.ombrilecelltextc, track});
        for (const auto& [key, style] : skin->ombrileCellStyles)
            if (styleColour(style.c_str()) >= 0)
                pairs.push_back({key + " of track " + std::to_string(t), static_cast<uint32_t>(styleColour(style.c_str())), track});
    }
    for (const auto& [fill, text, what] : {std::tuple{skin->colours.mainfxfillc, skin->colours.mainfxtextc, "global"},
                                           std::tuple{skin->colours.trackfxfillc, skin->colours.trackfxtextc, "track"}}) {
        pairs.push_back({std::string(what) + " FX cell", text, fill});
        for (const auto& [key, style] : skin->fxCellStyles)
            if (styleColour(style.c_str()) >= 0)
                pairs.push_back({std::string(what) + " FX cell " + key, static_cast<uint32_t>(styleColour(style.c_str())), fill});
    }
    pairs.push_back({"time", skin->colours.timetextc, skin->colours.timetextfillc});
    pairs.push_back({"splash title", skin->colours.titletextc, skin->ksplash.c});

    ASSERT_GT(pairs.size(), 40u);
    for (const Pair& p : pairs)
        EXPECT_GE(contrast(p.text & 0xFFFFFF, p.background & 0xFFFFFF), 4.5)
            << p.what << ": " << std::hex << p.text << " on " << p.background;
}

}  // namespace
