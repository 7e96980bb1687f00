// The skin's pictures are drawn at build time from tools/skin_pictures.txt. Every picture path that the
// built-in skin's style maps and resource table, the shipped layouts and the catalogues name must be drawn,
// and the built-in archive must hold exactly what the table draws.


#include <map>
#include <regex>
#include <set>
#include <string>

#include "base/QvBuiltinArchives.h"
#include "base/QvContext.h"
#include "tests/content/SkinFixture.h"
#include "tests/ui/ToolkitPictures.h"
#include "tools/SkinPictures.h"
#include "ui/QvGadgetPicture.h"

namespace {

using skintest::kSkinPath;
using skintest::readFile;

const std::string kFolder = "quorvane/ravelox/skins/640x920/";
const std::string kTable = RAVELOX_SOURCE_DIR "/tools/skin_pictures.txt";

// The part after the skin prefix of a picture path, or empty for a path that is not the skin's.
std::string skinRelative(const std::string& path) {
    for (const char* prefix : {"[skin]/", "<skin>/"}) {
        if (path.rfind(prefix, 0) == 0) return path.substr(7);
    }
    return "";
}

class SkinPicturesLint : public skintest::SkinFixture {
protected:
    void SetUp() override {
        SkinFixture::SetUp();
        ASSERT_TRUE(qvMountBuiltinArchive(context->getFileSystem(), "ravelox_skin_640x920_zip"));
        std::string error;
        ASSERT_TRUE(skinpictures::parseTable(readFile(kTable), rows, error)) << error;
        for (const auto& row : rows) drawn[row.path] = &row;
    }

    // Where each skin picture is named: path below the skin folder -> one place that names it.
    void named(const std::string& path, const std::string& where) {
        const std::string relative = skinRelative(path);
        if (!relative.empty()) places.emplace(relative, where);
    }
    void namedByStyle(const QvString& style, const std::string& where) {
        named(QvGadget_Picture::parseSpec(style.c_str(), nullptr, nullptr).c_str(), where);
    }

    std::vector<skinpictures::PictureRow> rows;
    std::map<std::string, const skinpictures::PictureRow*> drawn;
    std::map<std::string, std::string> places;
};

TEST_F(SkinPicturesLint, EveryNamedPictureIsDrawnAndBuiltIn) {
    int status = 1;
    auto skin = loadSkin(kSkinPath, &status);
    ASSERT_EQ(status, 0);

    // The resource table, every row.
    ASSERT_EQ(RaveloxSkin::resourceCount(), 26);
    for (int i = 0; i < RaveloxSkin::resourceCount(); ++i) {
        QvString text;
        ASSERT_NE(skin->resourcePath(RaveloxSkin::resourceIdAt(i), text), nullptr);
        namedByStyle(text, "resource " + std::to_string(RaveloxSkin::resourceIdAt(i)));
    }
    // The four style maps.
    for (const auto* map : {&skin->fxCellStyles, &skin->cellButtonStyles, &skin->cellOverlays, &skin->ombrileCellStyles})
        for (const auto& [key, style] : *map) namedByStyle(style, "style " + key);
    // Every layout, catalogue and skin text that is shipped, read as text: a skin path is any "[skin]/" or
    // "<skin>/" (escaped in XML) up to the end of its value or item.
    const std::regex skinPath(R"((\[skin\]|<skin>|&lt;skin&gt;)/[^";<&\s]+)");
    int filesRead = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(RAVELOX_SOURCE_DIR "/resources")) {
        const std::string ext = e.path().extension().string();
        if (!e.is_regular_file() || (ext != ".xml" && ext != ".asm")) continue;
        ++filesRead;
        const std::string text = readFile(e.path().string());
        for (auto m = std::sregex_iterator(text.begin(), text.end(), skinPath); m != std::sregex_iterator(); ++m) {
            std::string path = m->str();
            if (path.rfind("&lt;skin&gt;/", 0) == 0) path = "<skin>/" + path.substr(13);
            named(path, e.path().filename().string());
        }
    }
    EXPECT_GT(filesRead, 10);
    // The walks found what they must: a default resource file, an overlay, a button and the splash.
    for (const char* known : {"screens/rvx_panel_top.png", "generic/icons/orange/mute.png", "generic/icons/white/play.png",
                              "splash/icon.png", "generic/backgrounds/rvx_blank.png", "generic/icons/white/fx.png"})
        EXPECT_EQ(places.count(known), 1u) << known;

    for (const auto& [path, where] : places) {
        SCOPED_TRACE(path + " (named by " + where + ")");
        auto row = drawn.find(path);
        ASSERT_NE(row, drawn.end()) << "no row of tools/skin_pictures.txt draws it";
        int size = 0;
        unsigned char* bytes = context->loadFile((kFolder + path).c_str(), &size);
        ASSERT_NE(bytes, nullptr) << "not in the built-in skin archive";
        juce::Image image = uitest::decodeWithToolkit(bytes, static_cast<size_t>(size));
        qvFree(bytes);
        ASSERT_TRUE(image.isValid());
        EXPECT_EQ(image.getWidth(), row->second->width);
        EXPECT_EQ(image.getHeight(), row->second->height);
    }
}

// The build embeds what the table draws, byte for byte: drawing does not depend on the run.
TEST_F(SkinPicturesLint, TheArchiveHoldsWhatTheTableDraws) {
    ASSERT_GT(rows.size(), 26u);
    for (const skinpictures::PictureRow& row : rows) {
        SCOPED_TRACE(row.path);
        const std::vector<uint8_t> png = skinpictures::encodePng(row.width, row.height, skinpictures::renderPicture(row));
        int size = 0;
        unsigned char* bytes = context->loadFile((kFolder + row.path).c_str(), &size);
        ASSERT_NE(bytes, nullptr);
        EXPECT_TRUE(static_cast<size_t>(size) == png.size() && std::memcmp(bytes, png.data(), png.size()) == 0);
        qvFree(bytes);
    }
}

TEST(SkinPictureTable, RefusesWhatCannotBeDrawn) {
    struct Row {
        const char* text;
        bool ok;
    } rows[] = {
        {"# only a comment\n\na/b.png 4 4 play 0xffffff\n", true},
        {"a/b.png 4 4 play 0x80ffffff 0x000000 0x101010 # with a background\n", true},
        {"a/b.png 4 4 play\n", false},                          // no colour
        {"a/b.png 4 4 nosuchfigure 0xffffff\n", false},
        {"a/b.png 0 4 play 0xffffff\n", false},
        {"a/b.png 4 4 play white\n", false},
        {"/abs.png 4 4 play 0xffffff\n", false},
        {"a/../b.png 4 4 play 0xffffff\n", false},
        {"a/b.jpg 4 4 play 0xffffff\n", false},
        {"a/b.png 4 4 play 0xffffff\na/b.png 8 8 stop 0xffffff\n", false},  // twice
    };
    for (const Row& r : rows) {
        std::vector<skinpictures::PictureRow> parsed;
        std::string error;
        EXPECT_EQ(skinpictures::parseTable(r.text, parsed, error), r.ok) << r.text << error;
    }
}

// A figure covers what it should: the play triangle's middle is full, its corner empty, and a background
// runs from its top colour to its bottom colour.
TEST(SkinPictureTable, FiguresAndBackgroundsDraw) {
    std::vector<skinpictures::PictureRow> rows;
    std::string error;
    ASSERT_TRUE(skinpictures::parseTable("p.png 64 64 play 0xff8000\nb.png 2 3 none 0x000000 0x102030 0x304050\n", rows, error));
    const std::vector<uint8_t> play = skinpictures::renderPicture(rows[0]);
    auto at = [&](const std::vector<uint8_t>& px, int w, int x, int y) {
        const uint8_t* p = &px[(static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4];
        return (uint32_t{p[3]} << 24) | (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
    };
    EXPECT_EQ(at(play, 64, 32, 32), 0xFFFF8000u);
    EXPECT_EQ(at(play, 64, 2, 2), 0x00000000u);
    const std::vector<uint8_t> bg = skinpictures::renderPicture(rows[1]);
    EXPECT_EQ(at(bg, 2, 0, 0), 0xFF102030u);
    EXPECT_EQ(at(bg, 2, 1, 1), 0xFF203040u);
    EXPECT_EQ(at(bg, 2, 1, 2), 0xFF304050u);
    // The file decodes to the same pixels.
    const std::vector<uint8_t> png = skinpictures::encodePng(2, 3, bg);
    juce::Image image = uitest::decodeWithToolkit(png.data(), png.size());
    ASSERT_TRUE(image.isValid());
    EXPECT_EQ(image.getPixelAt(1, 1).getARGB(), 0xFF203040u);
}

}  // namespace
