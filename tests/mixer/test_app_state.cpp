// The application's state text and the first start, over built-in packs the tests make: a default pak with
// its starter mix, the rests pak and one pak more.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/QvAttributes.h"
#include "base/QvFileSystem.h"
#include "mixer/RaveloxMixFiles.h"
#include "tests/InjectedArchives.h"
#include "tests/mixer/MixerFixture.h"

namespace mixertest {
namespace {

int serverStarts = 0;

struct CountingServer : IRaveloxMixerServer {
    bool initServer(QssAppRavelox*) override { return true; }
    int command(int n, intptr_t) override {
        if (n == kStart) ++serverStarts;
        return 0;
    }
    void queueCell(int, int) override {}
};
IRaveloxMixerServer* makeCountingServer() { return new CountingServer; }

constexpr const char* kDefaultPak = "quorvane/ravelox/paks/QV_GenMix1_DMaj";
constexpr const char* kOtherPak = "quorvane/ravelox/paks/QV_GenMix7";
constexpr const char* kLoop = "quorvane/ravelox/paks/QV_GenMix1_DMaj/loop.wav";
constexpr const char* kUserContent = "quorvane/ravelox/paks/User_Content";

// A mix at the tempo with the loop in the first content cell of tracks 0 and 1.
std::string mixJson(int tempo) {
    return "{\"m\":[{\"g\":[0," + std::to_string(tempo) + ",1,\"D\"]},{\"t0\":[{\"c0\":[0,\"" + kLoop +
           "\"]}]},{\"t1\":[{\"c0\":[0,\"" + kLoop + "\"]}]}]}";
}

// A fresh Documents folder, a server that counts its starts, and room for an application.
class AppFixture : public ContentFixture {
protected:
    void SetUp() override {
        ContentFixture::SetUp();
        previousFactory = setMixerServerFactory(&makeCountingServer);
        serverStarts = 0;
    }
    void TearDown() override {
        app.reset();
        setMixerServerFactory(previousFactory);
        ContentFixture::TearDown();
    }
    RaveloxMixerServerFactory previousFactory = nullptr;
    RecordingUi ui;
    std::unique_ptr<QssAppRavelox> app;
};

class AppState : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        const std::string loop = wavBytes(tone(22050, 2), 2, 22050);
        archives.add("ravelox_core_data_zip", ZipMembers{{"quorvane/ravelox/data/qv_gm.xml", "<data></data>"}})
            .add("zzz_rests_cv_qv_zip",
                 ZipMembers{{"quorvane/ravelox/paks/ZZZ_Rests/pak.xml", "<pak displayname=\"Rests\"> </pak>"},
                            {"quorvane/ravelox/paks/ZZZ_Rests/rest.wav", wavBytes(std::vector<int16_t>(400), 1, 22050)}})
            .add("genmix1_dmaj_qv_cv_zip",
                 ZipMembers{{std::string(kDefaultPak) + "/pak.xml", "<pak displayname=\"GenMix1\" tempo=\"100\" root=\"D\"> </pak>"},
                            {kLoop, loop},
                            {QssAppRavelox::kStarterMix, mixJson(100)},
                            {std::string(kDefaultPak) + "/same.txt", "built-in"}})
            .add("genmix7_qv_cv_zip",
                 ZipMembers{{std::string(kOtherPak) + "/pak.xml", "<pak displayname=\"GenMix7\" tempo=\"100\" root=\"D\"> </pak>"}});
        archives.use();
    }

    // A new application (the last one gone first), started unless asked not to.
    QssAppRavelox& startApp(bool pluginForm = false, bool start = true) {
        app.reset();
        app = std::make_unique<QssAppRavelox>(base.get(), 640, 920, nullptr, &ui);
        app->pluginForm = pluginForm;
        if (start) EXPECT_TRUE(app->start(sound));
        return *app;
    }
    mm_cellinfo* cell(int c, int t) {
        AudioGrid* grid = app->getGrid();
        return app->cellAt(grid->firstTrackColumn + c, grid->firstTrackRow + t);
    }
    // The starter mix is open: its tempo, its two cells loaded from the default pak, the pak current.
    void expectStarterOpen() {
        EXPECT_STREQ(app->mixPath.c_str(), QssAppRavelox::kStarterMix);
        EXPECT_EQ(app->tempo.bpm, 100);
        for (int t : {0, 1}) {
            EXPECT_STREQ(cell(0, t)->data.contentPath.c_str(), kLoop) << t;
            EXPECT_EQ(cell(0, t)->data.missing, 0) << t;
            EXPECT_NE(cell(0, t)->data.cacheEntry, nullptr) << t;
        }
        ASSERT_NE(app->currentPak(), nullptr);
        EXPECT_STREQ(app->currentPak()->path.c_str(), kDefaultPak);
    }
    std::string documentsPath(const std::string& relative) const { return root + "/" + relative; }
    void writeAutosave(const std::string& name, int tempo, int secondsAgo) {
        writeFile(std::string(kUserContent) + "/" + name, mixJson(tempo));
        std::filesystem::last_write_time(documentsPath(std::string(kUserContent) + "/" + name),
                                         std::filesystem::file_time_type::clock::now() -
                                             std::chrono::seconds(secondsAgo));
    }
    // The file names in the Documents' User_Content folder.
    std::vector<std::string> userContentFiles() const {
        std::vector<std::string> out;
        std::error_code error;
        for (const auto& e : std::filesystem::directory_iterator(documentsPath(kUserContent), error))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    InjectedArchives archives, core;
};

TEST_F(AppState, TheDefaultPakIsTheFirstMixPakOnlyWhenAPakBeyondTheCoreOnesIsBuiltIn) {
    startApp();
    EXPECT_STREQ(app->defaultPakPath(), kDefaultPak);
    ASSERT_NE(app->currentPak(), nullptr);
    EXPECT_STREQ(app->currentPak()->path.c_str(), kDefaultPak);
    app.reset();

    // The program without content packs: a new sound-system context registers again, over a table without them.
    sound->release();
    base = std::make_unique<QvContext>("Ravelox");
    sound = new QssContext;
    ASSERT_TRUE(sound->init(base.get()));
    core.add("ravelox_core_data_zip", ZipMembers{{"quorvane/ravelox/data/qv_gm.xml", "<data></data>"}})
        .add("zzz_rests_cv_qv_zip", ZipMembers{{"quorvane/ravelox/paks/ZZZ_Rests/pak.xml", "<pak> </pak>"}})
        .add("ravelox_fx_zip", ZipMembers{{"quorvane/ravelox/fx/a.fxm", "<fxm></fxm>"}});
    core.use();
    startApp();
    EXPECT_STREQ(app->defaultPakPath(), "quorvane/ravelox/paks/ZZZ_Rests");
    ASSERT_NE(app->currentPak(), nullptr);
    EXPECT_STREQ(app->currentPak()->folderName.c_str(), "ZZZ_Rests");
    // The starter mix is not there to open.
    app->readAppState(nullptr, 0);
    EXPECT_FALSE(app->isPlaying());
    EXPECT_EQ(serverStarts, 0);
}

TEST_F(AppState, AFileOfABuiltInPakAndOfAUserZipReadsFromTheBuiltInOne) {
    writeFile("quorvane/ravelox/paks/mine.zip",
              zipBytes({{std::string(kDefaultPak) + "/same.txt", "user"}, {std::string(kDefaultPak) + "/mine.txt", "user"}}));
    startApp();
    for (const auto& [path, expected] : {std::pair<std::string, std::string>{std::string(kDefaultPak) + "/same.txt", "built-in"},
                                         {std::string(kDefaultPak) + "/mine.txt", "user"}}) {
        int size = 0;
        unsigned char* bytes = base->getFileSystem()->loadFile(path.c_str(), &size, false);
        ASSERT_NE(bytes, nullptr) << path;
        EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), static_cast<size_t>(size)), expected) << path;
        qvFree(bytes);
    }
}

TEST_F(AppState, AnEmptyStatePlaysTheStarterMixAsAMixUrlDoes) {
    for (bool beforeStart : {false, true}) {
        SCOPED_TRACE(beforeStart ? "read before start" : "read after start");
        serverStarts = 0;
        startApp(false, !beforeStart);
        if (beforeStart) {
            app->readAppState("", 0);
            EXPECT_EQ(serverStarts, 0);
            ASSERT_TRUE(app->start(sound));
        } else {
            app->readAppState(nullptr, 0);
        }
        EXPECT_TRUE(app->noState);
        expectStarterOpen();
        EXPECT_TRUE(app->isPlaying());
        EXPECT_EQ(serverStarts, 1);
        EXPECT_TRUE(ui.alerts.empty()) << ui.alerts.front();
        // Its shutdown keeps it for the next start.
        app.reset();
        EXPECT_EQ(userContentFiles(), std::vector<std::string>{"Example-GenMix1-A.autosave"});
        std::filesystem::remove(documentsPath(std::string(kUserContent) + "/Example-GenMix1-A.autosave"));
    }
}

TEST_F(AppState, TheNewestAutosaveOpensStoppedAndGoesAndShutdownWritesOne) {
    // An empty mix leaves none.
    startApp();
    app.reset();
    EXPECT_TRUE(userContentFiles().empty());

    writeAutosave("Older.autosave", 92, 100);
    writeAutosave("Newer.autosave", 91, 10);
    writeAutosave("Newest.txt", 93, 1);
    startApp().readAppState(nullptr, 0);
    EXPECT_EQ(app->tempo.bpm, 91);
    EXPECT_STREQ(app->mixPath.c_str(), "quorvane/ravelox/paks/User_Content/Newer.ravelox");
    EXPECT_NE(cell(0, 1)->data.cacheEntry, nullptr);
    EXPECT_FALSE(app->isPlaying());
    EXPECT_EQ(serverStarts, 0);
    EXPECT_EQ(userContentFiles(), (std::vector<std::string>{"Newest.txt", "Older.autosave"}));

    // The shutdown writes the mix as an autosave, which the next start opens in turn.
    app.reset();
    EXPECT_EQ(userContentFiles(), (std::vector<std::string>{"Newer.autosave", "Newest.txt", "Older.autosave"}));
    std::filesystem::remove(documentsPath(std::string(kUserContent) + "/Older.autosave"));
    startApp().readAppState(nullptr, 0);
    EXPECT_EQ(app->tempo.bpm, 91);
    EXPECT_STREQ(cell(0, 0)->data.contentPath.c_str(), kLoop);
    EXPECT_EQ(userContentFiles(), std::vector<std::string>{"Newest.txt"});
}

// What the settings page changes on the application is written at shutdown and back at the next start.
TEST_F(AppState, TheOutputFormatAndFullContentNamesSurviveARestart) {
    const struct {
        int rate, channels, fullNames;
    } cases[] = {{32000, 1, 1}, {44100, 2, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate + c.channels);
        startApp();
        app->setAudioBlockFormat(c.rate, c.channels);
        app->fullContentNames = c.fullNames;
        startApp();
        EXPECT_EQ(app->sampleRate, c.rate);
        EXPECT_EQ(app->channelCount, c.channels);
        EXPECT_EQ(app->fullContentNames, c.fullNames);
    }
}

TEST_F(AppState, ThePlugInFormOpensTheStarterStoppedAndLeavesTheAutosave) {
    writeAutosave("Newer.autosave", 91, 10);
    startApp(true).readAppState(nullptr, 0);
    expectStarterOpen();
    EXPECT_FALSE(app->isPlaying());
    EXPECT_EQ(serverStarts, 0);
    // Nor does its shutdown write one.
    app.reset();
    EXPECT_EQ(userContentFiles(), std::vector<std::string>{"Newer.autosave"});
}

TEST_F(AppState, AWrittenStateGivesAFreshApplicationBackItsModePathAndPack) {
    struct Case {
        const char* what;
        bool saveAsUserMix;  // else the starter as it stands in the default pak
        const char* state;
    };
    const Case cases[] = {
        {"the starter mix of the built-in pak, in the mixer", false,
         "<rvstate mode=\"0\" path=\"quorvane/ravelox/paks/QV_GenMix1_DMaj/Example-GenMix1-A.ravelox\" "
         "pack=\"quorvane/ravelox/paks/QV_GenMix1_DMaj\"/>"},
        // A saved mix lies in User_Content while its path names its pak; the name needs escaping.
        {"a saved mix of another pak, in the mix list", true,
         "<rvstate mode=\"1\" path=\"quorvane/ravelox/paks/QV_GenMix7/Tom &amp; &quot;Jerry&quot; &lt;1&gt;.ravelox\" "
         "pack=\"quorvane/ravelox/paks/QV_GenMix7\"/>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each begins as a first start: no autosave of the application before.
        app.reset();
        std::filesystem::remove_all(documentsPath(kUserContent));
        startApp().readAppState(nullptr, 0);
        app->stop(1);
        if (c.saveAsUserMix) {
            ASSERT_TRUE(app->selectPak("QV_GenMix7", 0));
            app->saveAsName = "Tom & \"Jerry\" <1>";
            ASSERT_TRUE(app->mixes().saveMixAs(".ravelox", false));
            app->mixes().showPakMixList();
        }
        const QvString state = app->saveAppState();
        EXPECT_STREQ(state.c_str(), c.state);
        const std::string path = app->mixPath.c_str();
        const std::string pack = app->currentPak()->path.c_str();
        const int mode = app->viewMode;

        startApp();
        app->readAppState(state.c_str(), static_cast<int>(state.length()));
        EXPECT_FALSE(app->noState);
        EXPECT_EQ(app->mixPath.c_str(), path);
        ASSERT_NE(app->currentPak(), nullptr);
        EXPECT_EQ(app->currentPak()->path.c_str(), pack);
        EXPECT_EQ(app->viewMode, mode);
        EXPECT_STREQ(cell(0, 1)->data.contentPath.c_str(), kLoop);
        EXPECT_FALSE(app->isPlaying());
    }
}

TEST_F(AppState, AStatePathOutsideTheDocumentsAndArchivesOpensNothing) {
    // A mix that does exist, beside the Documents folder.
    const std::filesystem::path documents(root);
    const std::string outsideName = documents.filename().string() + "_outside.ravelox";
    const std::filesystem::path outside = documents.parent_path() / outsideName;
    std::ofstream(outside, std::ios::binary) << mixJson(61);
    const std::string longPath = "quorvane/" + std::string(240, 'x') + "/long.ravelox";
    writeFile(longPath, mixJson(62));
    struct Case {
        const char* what;
        std::string path;
        const char* pack;
        const char* expectedPak;
    };
    const Case cases[] = {
        {"a parent folder", "../" + outsideName, "", kDefaultPak},
        {"a parent folder further in", "quorvane/ravelox/../../../" + outsideName, "", kDefaultPak},
        {"a backslash parent", "..\\" + outsideName, "", kDefaultPak},
        {"an absolute path", outside.string(), "", kDefaultPak},
        {"a path over 254 bytes", longPath, "", kDefaultPak},
        {"a URL", mixfiles::sharePrefix(false) + "AAAA.ravelox", "", kDefaultPak},
        {"a file that is no mix", std::string(kDefaultPak) + "/same.txt", "", kDefaultPak},
        {"refused, the pack still counts", "../" + outsideName, "QV_GenMix7", kOtherPak},
    };
    startApp();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        app->selectPak("QV_GenMix7", 0);
        app->tempo.bpm = 120;
        app->mixPath = "before.ravelox";
        std::string state = "<rvstate mode=\"0\" path=\"";
        appendXmlEscapedText(state, c.path.c_str());
        state += std::string("\" pack=\"") + c.pack + "\"/>";
        app->readAppState(state.c_str(), static_cast<int>(state.size()));
        EXPECT_EQ(app->tempo.bpm, 100) << "the pak's tempo, not the mix's";
        EXPECT_STREQ(app->mixPath.c_str(), "before.ravelox");
        ASSERT_NE(app->currentPak(), nullptr);
        EXPECT_STREQ(app->currentPak()->path.c_str(), c.expectedPak);
    }
    // The same path inside the Documents tree opens.
    writeFile(outsideName, mixJson(63));
    const std::string state = "<rvstate path=\"" + outsideName + "\"/>";
    app->readAppState(state.c_str(), static_cast<int>(state.size()));
    EXPECT_EQ(app->tempo.bpm, 63);
    std::filesystem::remove(outside);
}

// The program's own archives, as built.
class FirstStart : public AppFixture {};

TEST_F(FirstStart, OnAFreshDocumentsFolderTheBuiltInStarterMixPlays) {
    app = std::make_unique<QssAppRavelox>(base.get(), 640, 920, nullptr, &ui);
    ASSERT_TRUE(app->start(sound));
    EXPECT_STREQ(app->defaultPakPath(), kDefaultPak);
    ASSERT_NE(app->currentPak(), nullptr);
    EXPECT_STREQ(app->currentPak()->path.c_str(), kDefaultPak);
    app->readAppState(nullptr, 0);
    EXPECT_STREQ(app->mixPath.c_str(), QssAppRavelox::kStarterMix);
    EXPECT_TRUE(app->mixes().lastMissingPaks().empty());
    EXPECT_TRUE(ui.alerts.empty()) << ui.alerts.front();
    int filled = 0;
    for (const mm_cellinfo& cell : app->getGrid()->cells) {
        if (cell.kind != kCellContent || cell.data.contentPath.isEmpty()) continue;
        ++filled;
        EXPECT_EQ(cell.data.missing, 0) << cell.data.contentPath.c_str();
    }
    EXPECT_GE(filled, app->getGrid()->trackCount);
    EXPECT_TRUE(app->isPlaying());
    EXPECT_EQ(serverStarts, 1);
}

}  // namespace
}  // namespace mixertest
