// The program's command line and the texts handed in from outside: the window's size words, what each text
// leaves in the pending-open slot, and links and files that hold no mix meeting an open mix.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/RaveloxCommandLine.h"
#include "base/QvContext.h"
#include "base/QvString.h"
#include "mixer/RaveloxMixFiles.h"
#include "mixer/RaveloxPendingOpen.h"
#include "tests/mixer/MixerFixture.h"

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
    using Args = std::vector<std::string>;
    struct Row {
        Args args;
        int width, height;
        bool queued;
        std::string name, payload;
        bool play;
    };
    const Row rows[] = {
        {{}, 480, 690, false, "", "", false},
        {{"w=800", "h=600"}, 800, 600, false, "", "", false},
        {{"w=800x"}, 800, 690, false, "", "", false},
        {{"w=0", "h=600"}, 480, 600, false, "", "", false},
        {{"W=800"}, 480, 690, false, "", "", false},
        {{"w="}, 480, 690, false, "", "", false},
        {{"w=abc"}, 480, 690, false, "", "", false},
        {{"w=-3"}, 480, 690, false, "", "", false},
        {{"w=300", "w=500", "h=400", "h=0"}, 500, 400, false, "", "", false},
        // Clamped to the largest screen, 1920 x 1080 here.
        {{"w=1048576", "h=20000"}, 1920, 1080, false, "", "", false},
        {{"\"" + a + "\""}, 480, 690, true, "a.RAVELOX", std::string("{\"m\":[]}\0tail", 13), false},
        {{"w=640", a}, 640, 690, true, "a.RAVELOX", std::string("{\"m\":[]}\0tail", 13), false},
        {{spaced}, 480, 690, true, "my mix.wembric", "wem", false},
        {{"file://" + (dir / "my%20mix.wembric").string()}, 480, 690, true, "my mix.wembric", "wem", false},
        // Size words inside an argument belong to a file's name.
        {{(dir / "x w=1048576 h=1048576.ravelox").string()}, 480, 690, true, "x w=1048576 h=1048576.ravelox", "big", false},
        {{(dir / "w=20000 h=20000.ravelox").string()}, 480, 690, true, "w=20000 h=20000.ravelox", "big", false},
        {{"ravelox:///?rvk3AbC"}, 480, 690, true, "Ravelox", "ravelox://?rvk3AbC", true},
        {{"\"wembric:///?rvk4AbC\""}, 480, 690, true, "Ravelox", "wembric://?rvk4AbC", true},
        {{"http://ravelox.quorvane.example/?rvk4xyz"}, 480, 690, true, "Ravelox", "http://ravelox.quorvane.example/?rvk4xyz", true},
        {{(dir / "missing.ravelox").string()}, 480, 690, false, "", "", false},
        {{(dir / "notes.txt").string()}, 480, 690, false, "", "", false},
        {{"file://" + (dir / "a%00.RAVELOX").string()}, 480, 690, false, "", "", false},
    };
    std::ofstream(dir / "x w=1048576 h=1048576.ravelox") << "big";
    std::ofstream(dir / "w=20000 h=20000.ravelox") << "big";
    for (const Row& row : rows) {
        std::string shown;
        for (const std::string& arg : row.args) shown += "[" + arg + "]";
        SCOPED_TRACE("args: " + shown);
        const RaveloxCommandLine line = readCommandLine(row.args, RaveloxWindowSize{1920, 1080});
        EXPECT_EQ(line.size.width, row.width);
        EXPECT_EQ(line.size.height, row.height);
        // What a later start hands over is the same arguments.
        EXPECT_EQ(unpackArguments(packArguments(row.args)), row.args);
        PendingOpenRequest& got = handle(line.openText);
        EXPECT_EQ(got.pending, row.queued);
        if (!row.queued) continue;
        EXPECT_STREQ(got.name.c_str(), row.name.c_str());
        EXPECT_EQ(std::string(got.payload.c_str(), static_cast<size_t>(got.payload.length())), row.payload);
        EXPECT_EQ(got.playAfterOpen, row.play);
    }
}

// What is no regular file of a mix's size is not read: its name alone goes to the mixer, which reports it.
// A pipe with no writer is refused at once rather than waited on.
TEST_F(CommandLineTest, OnlyRegularFilesOfAMixsSizeAreRead) {
    fs::create_directories(dir / "folder.ravelox");
    ASSERT_EQ(mkfifo((dir / "f.ravelox").c_str(), 0600), 0);
    {
        std::ofstream big(dir / "big.ravelox", std::ios::binary);
        big.seekp(16 * 1024 * 1024);
        big.put('x');
    }
    std::ofstream(dir / "empty.ravelox");
    for (const char* name : {"folder.ravelox", "f.ravelox", "big.ravelox", "empty.ravelox"}) {
        SCOPED_TRACE(name);
        const auto started = std::chrono::steady_clock::now();
        PendingOpenRequest& got = handle((dir / name).string());
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
        EXPECT_TRUE(got.pending);
        EXPECT_STREQ(got.name.c_str(), name);
        EXPECT_EQ(got.payload.length(), 0);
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

struct QuietServer : IRaveloxMixerServer {
    bool initServer(QssAppRavelox*) override { return true; }
    int command(int, intptr_t) override { return 0; }
    void queueCell(int, int) override {}
};
IRaveloxMixerServer* makeQuietServer() { return new QuietServer; }

// Links and files from outside that hold no mix, each handed in the way the program hands it to the mixer
// (the command line, a later start, Import), against an open mix that plays: each is reported, and the mix
// stays as it was, still playing.
class BadInputKeepsTheMix : public mixertest::MixerFixture {
protected:
    void SetUp() override {
        previous = setMixerServerFactory(&makeQuietServer);
        MixerFixture::SetUp();
    }
    void TearDown() override {
        PendingOpenRequest::process().clear();
        MixerFixture::TearDown();
        setMixerServerFactory(previous);
    }
    RaveloxMixerServerFactory previous = nullptr;
};

TEST_F(BadInputKeepsTheMix, EveryRowIsReportedAndTheMixStaysPlaying) {
    const std::string doc = R"({"m":[{"g":[0,77,1,"E"]},{"t0":[0,50]}]})";
    const std::string zipped = [&] {
        // A zip whose only entry is no mix: "PK" and the local header of "x.txt".
        const std::string dirPath = root + "/z";
        fs::create_directories(dirPath);
        std::ofstream(dirPath + "/x.txt") << "hello";
        EXPECT_EQ(std::system(("cd '" + dirPath + "' && zip -q -X out.zip x.txt").c_str()), 0);
        std::ifstream in(dirPath + "/out.zip", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();
    writeFile("in/nozip.ravelox", zipped);
    writeFile("in/damaged.ravelox", zipped.substr(0, zipped.size() / 2));
    writeFile("in/words.ravelox", "these are words, not a mix");
    writeFile("in/broken.ravelox", R"({"m":[{"g":[0,91]},{"t0":[0,)");
    writeFile("in/empty.ravelox", "");
    fs::create_directories(root + "/in/folder.ravelox");
    ASSERT_EQ(mkfifo((root + "/in/pipe.ravelox").c_str(), 0600), 0);

    const std::string importFailed = "Import failed|Format error";
    auto openFailed = [](const char* name) {
        return std::string("Open failed|") + name + "\nholds no mix that Ravelox can open.";
    };
    struct Row {
        std::string what, text;
        bool typedIntoImport;
        std::string alert;
    };
    const Row rows[] = {
        {"a link of malformed Base64", "ravelox://?rvk3NotAValidMixAtAll", false, importFailed},
        {"the same typed into Import", "see ravelox://?rvk3NotAValidMixAtAll", true, importFailed},
        {"a link of a zip without the mix", mixfiles::sharePrefix(false) + "UEsDBAoAAAAAAA", false, importFailed},
        {"a zip without the mix", root + "/in/nozip.ravelox", false, openFailed("nozip.ravelox")},
        {"a damaged zip", root + "/in/damaged.ravelox", false, openFailed("damaged.ravelox")},
        {"a file that is no mix", root + "/in/words.ravelox", false, openFailed("words.ravelox")},
        {"JSON broken halfway", root + "/in/broken.ravelox", false, openFailed("broken.ravelox")},
        {"an empty file", root + "/in/empty.ravelox", false, openFailed("empty.ravelox")},
        {"a directory", root + "/in/folder.ravelox", false, openFailed("folder.ravelox")},
        {"a pipe", root + "/in/pipe.ravelox", false, openFailed("pipe.ravelox")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_EQ(app->openMixData("open.ravelox", doc.data(), static_cast<int>(doc.size())), 0);
        app->play(0, 1);
        ASSERT_TRUE(app->isPlaying());
        const std::string mixPath = app->mixPath.c_str();
        ui.alerts.clear();
        if (row.typedIntoImport) {
            EXPECT_LT(app->importMixText(row.text.c_str(), true), 0);
        } else {
            QvString text(row.text.c_str());
            const auto started = std::chrono::steady_clock::now();
            handleOpenText(app->getContext(), text, PendingOpenRequest::process());
            EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
            ASSERT_TRUE(PendingOpenRequest::process().pending);
            app->update();
            EXPECT_FALSE(PendingOpenRequest::process().pending);
        }
        EXPECT_EQ(ui.alerts, std::vector<std::string>{row.alert});
        EXPECT_TRUE(app->isPlaying());
        EXPECT_EQ(app->tempo.bpm, 77);
        EXPECT_EQ(app->trackVolume[0], 50);
        EXPECT_STREQ(app->mixPath.c_str(), mixPath.c_str());
        app->stop(1);
    }
}

}  // namespace
}  // namespace apptest
