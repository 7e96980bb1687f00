// The program's command line and the texts handed in from outside: the window's size words and what each
// text leaves in the pending-open slot.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/RaveloxCommandLine.h"
#include "base/QvContext.h"
#include "base/QvString.h"
#include "mixer/RaveloxPendingOpen.h"

namespace apptest {
namespace {

namespace fs = std::filesystem;

class CommandLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("ravelox-cmdline-" + std::to_string(getpid()));
        fs::create_directories(dir);
        std::ofstream(dir / "a.RAVELOX", std::ios::binary) << std::string("{\"m\":[]}\0tail", 13);
        std::ofstream(dir / "notes.txt") << "{\"m\":[]}";
        std::ofstream(dir / "my mix.wembric") << "wem";
    }
    void TearDown() override { fs::remove_all(dir); }

    // What the slot holds after the text, from an empty slot.
    PendingOpenRequest& handle(const std::string& text) {
        slot.clear();
        QvString copy(text.c_str());
        handleOpenText(&context, copy, slot);
        return slot;
    }

    QvContext context{"Ravelox"};
    PendingOpenRequest slot;
    fs::path dir;
};

TEST_F(CommandLineTest, SizeWordsAndWhatEachLineQueues) {
    const std::string a = (dir / "a.RAVELOX").string();
    const std::string spaced = (dir / "my mix.wembric").string();
    struct Row {
        std::string line;
        int width, height;
        bool queued;
        std::string name, payload;
        bool play;
    };
    const Row rows[] = {
        {"", 480, 690, false, "", "", false},
        {"w=800 h=600", 800, 600, false, "", "", false},
        {"w=800x", 800, 690, false, "", "", false},
        {"w=0 h=600", 480, 600, false, "", "", false},
        {"W=800", 480, 690, false, "", "", false},
        {"w=", 480, 690, false, "", "", false},
        {"w=abc", 480, 690, false, "", "", false},
        {"w=-3", 480, 690, false, "", "", false},
        {"w=300 w=500  h=400 h=0", 500, 400, false, "", "", false},
        {"\"" + a + "\"", 480, 690, true, "a.RAVELOX", std::string("{\"m\":[]}\0tail", 13), false},
        {"\"" + spaced + "\"", 480, 690, true, "my mix.wembric", "wem", false},
        {"file://" + (dir / "my%20mix.wembric").string(), 480, 690, true, "my mix.wembric", "wem", false},
        {"ravelox:///?rvk3AbC", 480, 690, true, "Ravelox", "ravelox://?rvk3AbC", true},
        {"\"wembric:///?rvk4AbC\"", 480, 690, true, "Ravelox", "wembric://?rvk4AbC", true},
        {"http://ravelox.quorvane.example/?rvk4xyz", 480, 690, true, "Ravelox", "http://ravelox.quorvane.example/?rvk4xyz", true},
        {(dir / "missing.ravelox").string(), 480, 690, false, "", "", false},
        {(dir / "notes.txt").string(), 480, 690, false, "", "", false},
        {"file://" + (dir / "a%00.RAVELOX").string(), 480, 690, false, "", "", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("line: " + row.line);
        const RaveloxWindowSize size = readWindowSize(row.line.c_str());
        EXPECT_EQ(size.width, row.width);
        EXPECT_EQ(size.height, row.height);
        PendingOpenRequest& got = handle(row.line);
        EXPECT_EQ(got.pending, row.queued);
        if (!row.queued) continue;
        EXPECT_STREQ(got.name.c_str(), row.name.c_str());
        EXPECT_EQ(std::string(got.payload.c_str(), static_cast<size_t>(got.payload.length())), row.payload);
        EXPECT_EQ(got.playAfterOpen, row.play);
    }
}

TEST_F(CommandLineTest, WembricUrlsLoseTheirThirdSlashToo) {
    QvString text("\"wembric:///?wbk3Q\" and ravelox:///?rvk3Z");
    normaliseOpenText(text);
    EXPECT_STREQ(text.c_str(), "wembric://?wbk3Q and ravelox://?rvk3Z");
}

TEST_F(CommandLineTest, ANewerRequestReplacesOneNotYetTaken) {
    const std::string a = (dir / "a.RAVELOX").string();
    QvString first("ravelox:///?rvk3First");
    handleOpenText(&context, first, slot);
    QvString second(a.c_str());
    handleOpenText(&context, second, slot);
    EXPECT_TRUE(slot.pending);
    EXPECT_STREQ(slot.name.c_str(), "a.RAVELOX");
    EXPECT_FALSE(slot.playAfterOpen);
    // Something that names nothing keeps the waiting request.
    QvString junk("w=800");
    handleOpenText(&context, junk, slot);
    EXPECT_STREQ(slot.name.c_str(), "a.RAVELOX");
}

}  // namespace
}  // namespace apptest
