// Draws a skin's pictures from their table (see tools/SkinPictures.h) into a folder.
//
//   make_skin_pictures <table> <skin folder>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/SkinPictures.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_skin_pictures <table> <skin folder>\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "make_skin_pictures: cannot read %s\n", argv[1]);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::vector<skinpictures::PictureRow> rows;
    std::string error;
    if (!skinpictures::parseTable(text.str(), rows, error)) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
        return 1;
    }
    for (const skinpictures::PictureRow& row : rows) {
        const std::vector<uint8_t> png =
            skinpictures::encodePng(row.width, row.height, skinpictures::renderPicture(row));
        const std::filesystem::path path = std::filesystem::path(argv[2]) / row.path;
        std::error_code ignored;
        std::filesystem::create_directories(path.parent_path(), ignored);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
        if (png.empty() || !out) {
            std::fprintf(stderr, "make_skin_pictures: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
