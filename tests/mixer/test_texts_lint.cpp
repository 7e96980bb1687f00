// Every text id that the mixer and its screen read is in the built-in catalogue (strings.xml of the ui text
// archive) and not empty. The ids are found in the sources of mixer/ and mixer_ui/, in the forms the code
// reads them: appText with a number, a named constant or a choice of two; the refusal helper; the rows of
// menu tables; every constant named k...TextId; and the skin's styles that name a text by number (m=1386).

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "base/QvBuiltinArchives.h"
#include "base/QvContext.h"
#include "tests/mixer/MixerFixture.h"
#include "ui/StringResource.h"

namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string trimmed(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\n");
    const size_t b = s.find_last_not_of(" \t\n");
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// id -> one place that reads it.
std::map<int, std::string> textIdsRead() {
    std::map<std::string, std::string> sources;  // file name -> text
    for (const char* folder : {"mixer", "mixer_ui"}) {
        const fs::path dir = fs::path(RAVELOX_SOURCE_DIR) / folder;
        if (!fs::is_directory(dir)) continue;
        for (const auto& e : fs::directory_iterator(dir)) {
            const std::string ext = e.path().extension().string();
            if (ext == ".cpp" || ext == ".h") sources[std::string(folder) + "/" + e.path().filename().string()] = readFile(e.path());
        }
    }
    // Line by line, each line only through the patterns whose marker it holds (whole-file searches are slow).
    auto lines = [](const std::string& text, auto&& each) {
        std::stringstream in(text);
        int number = 0;
        for (std::string line; std::getline(in, line);) each(line, ++number);
    };
    auto matches = [](const std::string& line, const std::regex& r, auto&& each) {
        for (auto m = std::sregex_iterator(line.begin(), line.end(), r); m != std::sregex_iterator(); ++m) each(*m);
    };
    // Named constants of the sources.
    std::map<std::string, int> constants;
    const std::regex constant(R"(\b(k\w+)\s*=\s*(\d+)\s*[;,])");
    for (const auto& source : sources)
        lines(source.second, [&](const std::string& line, int) {
            if (line.find('=') != std::string::npos)
                matches(line, constant, [&](const std::smatch& m) { constants[m[1]] = std::stoi(m[2]); });
        });

    std::map<int, std::string> read;
    auto add = [&](int id, const std::string& where) {
        if (id > 0) read.emplace(id, where);  // a menu table ends at its row of text id 0
    };
    // What an argument names: a number or a constant (the last part of a qualified name); else nothing.
    auto resolve = [&](std::string arg) -> int {
        arg = trimmed(arg);
        if (!arg.empty() && std::all_of(arg.begin(), arg.end(), ::isdigit)) return std::stoi(arg);
        const size_t colons = arg.rfind("::");
        if (colons != std::string::npos) arg = arg.substr(colons + 2);
        auto it = constants.find(arg);
        return it == constants.end() ? -1 : it->second;
    };
    const std::regex appText(R"(appText\(([^()]*)\))");
    const struct {
        const char* marker;
        std::regex pattern;  // the id is its last group
    } others[] = {
        {"refuse(", std::regex(R"(\brefuse\(\s*\w+\s*,\s*(\d+)\s*\))")},
        {"{}", std::regex(R"(\{\s*-?\d+\s*,\s*(\d+)\s*,\s*\{\}\s*\})")},
        {"TextId", std::regex(R"(\b(k\w*TextId)\s*=\s*(\d+))")},
    };
    for (const auto& source : sources) {
        const std::string& file = source.first;
        lines(source.second, [&](const std::string& line, int number) {
            const std::string where = file + ":" + std::to_string(number);
            if (line.find("appText(") != std::string::npos)
                matches(line, appText, [&](const std::smatch& m) {
                    const std::string args = m[1];
                    const size_t question = args.find('?'), colon = args.rfind(':');
                    std::vector<std::string> choices{args};
                    if (question != std::string::npos && colon != std::string::npos && colon > question)
                        choices = {args.substr(question + 1, colon - question - 1), args.substr(colon + 1)};
                    for (const std::string& c : choices) add(resolve(c), where);
                });
            for (const auto& o : others)
                if (line.find(o.marker) != std::string::npos)
                    matches(line, o.pattern, [&](const std::smatch& m) { add(std::stoi(m[m.size() - 1]), where); });
        });
    }
    // The skin's styles: a number as the label is a text id the painters look up.
    const fs::path skin = fs::path(RAVELOX_SOURCE_DIR) / "resources/ravelox_skin_640x920_zip/quorvane/ravelox/skins/640x920/skin.xml";
    const std::regex styleLabel(R"(\bm=(\d+)[;"])");
    lines(readFile(skin), [&](const std::string& line, int number) {
        if (line.find("m=") != std::string::npos)
            matches(line, styleLabel, [&](const std::smatch& m) { add(std::stoi(m[1]), "skin.xml:" + std::to_string(number)); });
    });
    return read;
}

class TextsLint : public mixertest::MixerFixture {};

TEST_F(TextsLint, EveryTextIdReadIsInTheBuiltInCatalogue) {
    const std::map<int, std::string> read = textIdsRead();
    // Each form of reading was found: the ids any change must keep.
    for (int id : {15, 17, 25, 27, 28, 33, 35, 36, 38, 169, 460, 480, 500, 625, 1150, 1151, 1162, 1365, 1366, 1386})
        EXPECT_EQ(read.count(id), 1u) << "rv_" << id << " is no longer found read";

    QvContext texts("Ravelox");
    ASSERT_TRUE(qvMountBuiltinArchive(texts.getFileSystem(), "ravelox_ui_text_zip"));
    StringResource catalogue;
    ASSERT_GT(catalogue.load(QssAppRavelox::kStringsPath, &texts), 0);
    for (const auto& [id, where] : read) {
        EXPECT_TRUE(catalogue.contains(std::to_string(id).c_str())) << "rv_" << id << " (read at " << where << ")";
        EXPECT_STRNE(catalogue.lookup(id), "") << "rv_" << id << " (read at " << where << ")";
    }
    // A started application reads it (the fixture adds only its own few texts).
    EXPECT_STREQ(app->appText(28), catalogue.lookup(28));
    EXPECT_STREQ(app->appText(1366), catalogue.lookup(1366));
    // Its line breaks and no-break spaces are the texts' own.
    EXPECT_STREQ(catalogue.lookup(16), "Mix File file save failed\nfor some reason!");
    EXPECT_STREQ(catalogue.lookup(480), "\xC2\xA0\xC2\xA0-[CLEAR]");
    EXPECT_STREQ(catalogue.lookup(33), "+<OPTIONS>");
}

}  // namespace
