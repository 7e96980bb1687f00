#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <set>
#include <random>
#include <thread>
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/QvStream.h"
#include "content/ListList.h"
#include "mixer/RaveloxMixFiles.h"
#include "mixer/RaveloxMixSteps.h"
#include "mixer/RaveloxPendingOpen.h"
#include "piece/OmbrileFile.h"
#include "piece/PieceXml.h"
#include "tests/FileWriteLayers.h"
#include "tests/InjectedArchives.h"
#include "tests/mixer/MixerFixture.h"

namespace mixertest {
namespace {

struct QuietServer : IRaveloxMixerServer {
    bool initServer(QssAppRavelox*) override { return true; }
    int command(int, intptr_t) override { return 0; }
    void queueCell(int, int) override {}
};
IRaveloxMixerServer* makeQuietServer() { return new QuietServer; }

// The stream's bytes; the stream is closed.
std::string takeText(QvStream_ReadWrite_Memory* out) {
    int size = 0;
    unsigned char* bytes = out->contents(&size);
    std::string text(reinterpret_cast<char*>(bytes), static_cast<size_t>(size));
    qvFree(bytes);
    out->close();
    return text;
}

std::string run(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buffer[512];
    while (size_t n = fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
    pclose(p);
    return out;
}

const char* kMixCatalogue =
    "rv_27 \"File not deleted\"\n"
    "rv_28 \"Could not delete file...\"\n"
    "rv_33 \"+<OPTIONS>\"\n"
    "rv_35 \"-[DELETE MIX]\"\n"
    "rv_36 \"-<OPTIONS>\"\n"
    "rv_38 \"-[DELETE MIX (cancel)]\"\n"
    "rv_1365 \"Import the ravelox?\"\n"
    "rv_1366 \"OK: Import with message.\"\n";

// The rows of a list gadget.
class RowsView : public IContentListView {
public:
    void addRow(const char* text, bool) override { rows.push_back(text); }
    void clearRows() override {
        rows.clear();
        selected = -1;
    }
    int rowCount() const override { return static_cast<int>(rows.size()); }
    void selectRow(int row) override { selected = row; }
    int selectedRow() const override { return selected; }
    const char* rowText(int row) const override { return rows[static_cast<size_t>(row)].c_str(); }
    void makeLastRowCurrent() override {}
    void beginUpdate() override {}
    void endUpdate() override {}
    void repaint() override {}
    void setRowPainter(RowPainter, void*) override {}
    std::vector<std::string> rows;
    int selected = -1;
};

class MixFilesTest : public MixerFixture {
protected:
    // The mixes and paks are the test's own: the program's archives come without their packs.
    BuiltinArchivesOnly noBuiltinPaks;
    void SetUp() override {
        previousFactory = setMixerServerFactory(&makeQuietServer);
        MixerFixture::SetUp();
        freshApp(4, 4);
    }
    void TearDown() override {
        mixes = nullptr;
        MixerFixture::TearDown();
        setMixerServerFactory(previousFactory);
    }
    void freshApp(int tracks, int cells) {
        mixes = nullptr;
        app.reset();
        app = std::make_unique<TestApp>(base.get(), 640, 920, nullptr, &ui);
        ASSERT_TRUE(app->start(sound));
        app->getStrings()->loadText(kMixCatalogue, static_cast<int>(strlen(kMixCatalogue)));
        app->useGridLayout(tracks, cells);
        mixes = &app->mixes();
        mixes->generator().setSeed(7);
    }
    std::string json() {
        QvStream_ReadWrite_Memory* out = createMemoryStream(0);
        EXPECT_TRUE(writeMixJson(*app, "m.ravelox", out));
        return takeText(out);
    }
    std::string urlText(const char* mixPath = "m.ravelox") {
        QvStream_ReadWrite_Memory* out = createMemoryStream(0);
        EXPECT_TRUE(mixes->exportMix(mixPath, out));
        return takeText(out);
    }
    std::string path(const std::string& relative) const { return root + "/" + relative; }
    std::string readFile(const std::string& relative) const {
        std::ifstream in(path(relative), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    bool exists(const std::string& relative) const {
        struct stat st {};
        return stat(path(relative).c_str(), &st) == 0;
    }
    // The temporary files left in the folder by saves of the process, which each removes.
    std::vector<std::string> temporaryFiles(const std::string& folder, pid_t process) const {
        std::vector<std::string> names;
        const std::string mark = "." + std::to_string(process) + "-";
        for (const auto& e : std::filesystem::directory_iterator(path(folder))) {
            const std::string name = e.path().filename().string();
            if (name.find(mark) != std::string::npos && name.size() > 4 && name.substr(name.size() - 4) == ".tmp")
                names.push_back(e.path().string());
        }
        return names;
    }
    mm_cellinfo* cell(int c, int t) { return app->cellAt(column(c), row(t)); }
    // A zip of the named files made by the zip tool, its bytes.
    std::string zipOf(const std::vector<std::pair<std::string, std::string>>& members) {
        const std::string dir = path("ziptmp");
        run("rm -rf '" + dir + "' && mkdir -p '" + dir + "'");
        std::string names;
        for (const auto& [name, bytes] : members) {
            std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
            names += " '" + name + "'";
        }
        run("cd '" + dir + "' && zip -q -X out.zip" + names);
        std::ifstream in(dir + "/out.zip", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    RaveloxMixerServerFactory previousFactory = nullptr;
    RaveloxMixes* mixes = nullptr;
};

const char* kDoc = R"({"m":[{"g":[0,77,1,"E"]},{"t0":[0,50]}]})";

TEST_F(MixFilesTest, OpeningForms) {
    writePak("Gone1", "", {});
    // The JSON, then its share URL in both header forms.
    const std::string doc = kDoc;
    std::string url;
    {
        ASSERT_TRUE(mixes->loadMixFromBuffer("x.ravelox", doc.data(), static_cast<int>(doc.size()), nullptr, false));
        url = urlText();
    }
    const std::string scheme = "ravelox://?rvk3" + url.substr(mixfiles::sharePrefix(false).size());
    struct Case {
        const char* what;
        std::string file;   // written under this name, opened by openPath
        std::string bytes;
        std::string openPath;
        int result;
        std::function<void()> check;
    };
    auto tempo77 = [this]() {
        EXPECT_EQ(app->tempo.bpm, 77);
        EXPECT_EQ(app->trackVolume[0], 50);
    };
    const std::string broken = std::string(R"({"m":[{"g":[0,91]},{"t0":[0,33]},{"t1":[0,)");
    const Case cases[] = {
        {"no extension opens .ravelox", "a.ravelox", doc, "a", 0, tempo77},
        {"a file holding the http URL", "u.ravelox", url, "u.ravelox", 0, tempo77},
        {"a file holding the scheme URL", "s.ravelox", scheme, "s.ravelox", 0, tempo77},
        {"a zip whose second entry is m.ravelox", "z.ravelox", zipOf({{"x.txt", "hello"}, {"m.ravelox", doc}}),
         "z.ravelox", 0, tempo77},
        // What is no mix is found out before anything is reset.
        {"a zip without a mix entry", "y.ravelox", zipOf({{"x.txt", "hello"}}), "y.ravelox", -999, nullptr},
        {"JSON broken halfway", "b.ravelox", broken, "b.ravelox", -999, nullptr},
        {"a URL decoding to under 4 bytes", "t.ravelox", mixfiles::sharePrefix(false) + "QUI", "t.ravelox", -999, nullptr},
        {"a text of no form", "n.ravelox", "just some words", "n.ravelox", -999, nullptr},
        {"the older form", "l.ravelox", "<?xml version=\"1.0\"?>\n<Ravelox>\n<global tempo=\"66\"></global>\n</Ravelox>\n",
         "l.ravelox", 0, [this]() { EXPECT_EQ(app->tempo.bpm, 66); }},
        {"an empty file", "e.ravelox", "", "e.ravelox", -999, nullptr},
        {"no file", "", "", "nothing.ravelox", -999, nullptr},
        {"a path over 254 bytes", "", "", std::string(250, 'p') + ".ravelox", -999, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.file.empty()) writeFile(c.file, c.bytes);
        app->tempo.bpm = 120;
        EXPECT_EQ(mixes->openMix(c.openPath.c_str()), c.result);
        if (c.check) c.check();
    }
    // Nothing was reset by the refusals.
    EXPECT_EQ(app->tempo.bpm, 120);
}

TEST_F(MixFilesTest, ImportWithMessageAsksOnceAndCancelDropsOnlyTheWords) {
    const std::string doc = R"({"m":[{"g":[0,88,15,"hello there"]}]})";
    ASSERT_TRUE(mixes->loadMixFromBuffer("x.ravelox", doc.data(), static_cast<int>(doc.size()), nullptr, false));
    app->customWords = "hello there";
    const std::string url = urlText();
    ASSERT_EQ(url.rfind(mixfiles::sharePrefix(true), 0), 0u);
    const std::string text = "see ravelox://?rvk4" + url.substr(37);
    for (bool ok : {false, true}) {
        SCOPED_TRACE(ok);
        app->customWords = "";
        app->tempo.bpm = 120;
        ui.alerts.clear();
        EXPECT_EQ(app->importMixText(text.c_str(), true), 0);
        ASSERT_EQ(ui.questions.size(), 1u);
        EXPECT_EQ(ui.questions[0].text, "Import the ravelox?|OK: Import with message.");
        EXPECT_TRUE(ui.alerts.empty());
        // The mix is open while the question waits; its words are not yet its own.
        EXPECT_EQ(app->tempo.bpm, 88);
        EXPECT_TRUE(app->customWords.isEmpty());
        ui.answer(ok);
        EXPECT_EQ(app->tempo.bpm, 88);
        EXPECT_STREQ(app->customWords.c_str(), ok ? "hello there" : "");
        EXPECT_TRUE(app->pendingCustomWords.isEmpty());
    }
    // Without confirmation the words come at once; with it and no screen to ask on, they are dropped.
    EXPECT_EQ(app->importMixText(text.c_str(), false), 0);
    EXPECT_TRUE(ui.questions.empty());
    EXPECT_STREQ(app->customWords.c_str(), "hello there");
    IRaveloxUi silent;
    app->setUi(&silent);
    EXPECT_EQ(app->importMixText(text.c_str(), true), 0);
    app->setUi(&ui);
    EXPECT_TRUE(app->customWords.isEmpty());
    EXPECT_TRUE(app->pendingCustomWords.isEmpty());
    // A mix without words or tunes asks nothing.
    app->customWords = "";
    const std::string plain = urlText();
    EXPECT_EQ(app->importMixText(plain.c_str(), true), 0);
    EXPECT_TRUE(ui.questions.empty());

    ui.alerts.clear();
    EXPECT_EQ(app->importMixText("http://ravelox.quorvane.example/?rvk3AAAA", false), -999);
    EXPECT_EQ(ui.alerts, std::vector<std::string>{"Import failed|Format error"});
    EXPECT_EQ(app->importMixText("no url here", false), 2);
}

TEST_F(MixFilesTest, OpenMixUrlAndDataOnTheApplication) {
    const std::string doc = kDoc;
    ASSERT_TRUE(mixes->loadMixFromBuffer("x.ravelox", doc.data(), static_cast<int>(doc.size()), nullptr, false));
    const std::string url = urlText();
    const std::string scheme = "ravelox://?rvk3" + url.substr(mixfiles::sharePrefix(false).size());
    app->tempo.bpm = 120;
    EXPECT_EQ(app->openMixUrl(scheme.c_str(), true), 0);
    EXPECT_EQ(app->tempo.bpm, 77);
    EXPECT_TRUE(app->isPlaying());
    app->stop(1);
    ui.alerts.clear();
    EXPECT_EQ(app->openMixUrl((mixfiles::sharePrefix(false) + "QUI").c_str(), true), -1);
    EXPECT_EQ(ui.alerts, std::vector<std::string>{"Import failed|Format error"});
    EXPECT_FALSE(app->isPlaying());
    EXPECT_EQ(app->openMixUrl("see http://ravelox.quorvane.example/?rvk3", false), 2);

    // Data as a text, as bytes, and too few bytes to be a mix.
    app->tempo.bpm = 120;
    EXPECT_EQ(app->openMixData("dropped", url.c_str()), 0);
    EXPECT_EQ(app->tempo.bpm, 77);
    app->tempo.bpm = 120;
    EXPECT_EQ(app->openMixData("bytes", doc.data(), static_cast<int>(doc.size())), 0);
    EXPECT_EQ(app->tempo.bpm, 77);
    ui.alerts.clear();
    EXPECT_EQ(app->openMixData("short.ravelox", "{\"m"), -1);
    EXPECT_EQ(ui.alerts, std::vector<std::string>{"Open failed|short.ravelox\nholds no mix that Ravelox can open."});
}

// The request left by the program's command line or a later start: only the newest is opened, once, on the
// next update; a URL plays, a file's bytes open stopped.
TEST_F(MixFilesTest, PendingOpenRequestTakenByTheUpdate) {
    const std::string doc = kDoc;
    ASSERT_TRUE(mixes->loadMixFromBuffer("x.ravelox", doc.data(), static_cast<int>(doc.size()), nullptr, false));
    const std::string url = urlText();
    PendingOpenRequest& slot = PendingOpenRequest::process();
    const std::string doc99 = R"({"m":[{"g":[0,99,1,"E"]},{"t0":[0,50]}]})";

    app->tempo.bpm = 120;
    slot.post("Ravelox", url.c_str(), static_cast<int>(url.size()), true);
    slot.post("second.ravelox", doc99.data(), static_cast<int>(doc99.size()), false);
    app->update();
    EXPECT_FALSE(slot.pending);
    EXPECT_EQ(app->tempo.bpm, 99);
    EXPECT_FALSE(app->isPlaying());
    app->tempo.bpm = 120;
    app->update();
    EXPECT_EQ(app->tempo.bpm, 120);

    // The desktop's form of a URL, in the older scheme's name too.
    const std::string older = "wembric://?rvk3" + url.substr(mixfiles::sharePrefix(false).size());
    slot.post("Ravelox", older.c_str(), static_cast<int>(older.size()), true);
    app->update();
    EXPECT_EQ(app->tempo.bpm, 77);
    EXPECT_TRUE(app->isPlaying());
    app->stop(1);
    slot.clear();
}

TEST_F(MixFilesTest, MissingPaksListedOnceInOrder) {
    writeFile("m.ravelox",
              R"({"m":[{"t0":[{"c0":[0,"quorvane/ravelox/paks/Zed/a.wav"]},{"c1":[0,"quorvane/ravelox/paks/Alpha/b.wav"]},)"
              R"({"c2":[0,"quorvane/ravelox/paks/Zed/c.wav"]}]}]})");
    ui.alerts.clear();
    EXPECT_EQ(mixes->openMix("m.ravelox"), 0);
    std::vector<std::string> shown;
    for (const std::string& a : ui.alerts)
        if (a.rfind("Missing Content|", 0) == 0) shown.push_back(a);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "Missing Content|This mix references content not available to Ravelox, which is shown "
                            "in red, from the following:\nAlpha\nZed");
}

TEST_F(MixFilesTest, AutosaveDeletesOnlyTheOpenedFile) {
    writeFile("quorvane/ravelox/paks/User_Content/Other.autosave", kDoc);
    writeFile("Mine.AUTOSAVE",
              R"({"m":[{"g":[0,80,2,"quorvane/ravelox/paks/User_Content/Other.autosave"]}]})");
    EXPECT_EQ(mixes->openMix("Mine.AUTOSAVE"), 0);
    EXPECT_FALSE(exists("Mine.AUTOSAVE"));
    EXPECT_TRUE(exists("quorvane/ravelox/paks/User_Content/Other.autosave"));
    EXPECT_STREQ(app->mixPath.c_str(), "quorvane/ravelox/paks/User_Content/Other.ravelox");
}

TEST_F(MixFilesTest, PakInParenthesesGivesTheMixPath) {
    writePak("QV_GenMix7", "", {});
    app->scanPaks();
    writeFile("Song (qv_genmix7).ravelox", kDoc);
    EXPECT_EQ(mixes->openMix("Song (qv_genmix7).ravelox"), 0);
    EXPECT_STREQ(app->mixPath.c_str(), "quorvane/ravelox/paks/QV_GenMix7/Song (qv_genmix7).ravelox");
    EXPECT_STREQ(app->displayName.c_str(), "Song (qv_genmix7)");
}

TEST_F(MixFilesTest, ShareUrlAgainstIndependentTools) {
    const std::string doc = kDoc;
    ASSERT_TRUE(mixes->loadMixFromBuffer("x.ravelox", doc.data(), static_cast<int>(doc.size()), nullptr, false));
    const std::string url = urlText();
    const std::string prefix = mixfiles::sharePrefix(false);
    ASSERT_EQ(url.compare(0, prefix.size(), prefix), 0);
    EXPECT_EQ(prefix, "http://ravelox.quorvane.example/?rvk3");
    EXPECT_EQ(url.find_first_of("=+/\r\n", prefix.size()), std::string::npos);
    writeFile("url.txt", url.substr(prefix.size()));
    const std::string zip = path("out.zip");
    run("python3 -c \"import base64,sys; t=open(sys.argv[1]).read(); "
        "open(sys.argv[2],'wb').write(base64.urlsafe_b64decode(t + '=' * (-len(t) % 4)))\" '" +
        path("url.txt") + "' '" + zip + "'");
    const std::string listing = run("unzip -Z1 '" + zip + "'");
    EXPECT_EQ(listing, "m.ravelox\n");
    EXPECT_EQ(run("unzip -p '" + zip + "' m.ravelox"), json());

    app->customWords = "hello";
    EXPECT_EQ(urlText().compare(0, 37, mixfiles::sharePrefix(true)), 0);
}

// The piece text of a default piece whose voices play the pattern.
std::string pieceWithPattern(QvContext* context, const char* pattern) {
    Ombrile_File piece(context, nullptr, 0);
    Ombrile_File_Object* voices = piece.objectByType(7);
    EXPECT_NE(voices, nullptr);
    for (TQvElementListWalker<Ombrile_File_ObjectInstance> walk(voices->getInstances());
         Ombrile_File_ObjectInstance* voice = walk.next();)
        EXPECT_TRUE(piece.setValueUndoable(voice->parameterInstanceById(51), pattern, 2));
    QvStream_ReadWrite_Memory* out = createMemoryStream(0);
    EXPECT_TRUE(writePieceXml(&piece, out, false));
    return takeText(out);
}

TEST_F(MixFilesTest, CustomPatternGivesRvk4) {
    struct Case {
        const char* pattern;
        bool rvk4;
    };
    for (const Case& c : {Case{"<100 B 240 0>", false}, Case{"<100 B 120 0>", true}}) {
        SCOPED_TRACE(c.pattern);
        cell(0, 0)->data.contentPath = "quorvane/ravelox/paks/P/a.ombrile";
        cell(0, 0)->data.pieceDocument.enabled = 1;
        cell(0, 0)->data.pieceDocument.text = pieceWithPattern(base.get(), c.pattern).c_str();
        EXPECT_EQ(mixes->mixHasCustomPatterns(), c.rvk4);
        const std::string url = urlText();
        EXPECT_EQ(url.substr(0, 37), mixfiles::sharePrefix(c.rvk4));
    }
}

TEST_F(MixFilesTest, SavingAndNames) {
    writePak("QV_GenMix7", "", {});
    app->scanPaks();
    ASSERT_TRUE(app->selectPak("QV_GenMix7", 0));
    // A pak mix is saved into User_Content under its own file name, over the old file.
    writeFile("quorvane/ravelox/paks/User_Content/Example-GenMix7-A.ravelox", "old");
    {
        // Through the one writer: its folder synced last, after the rename.
        filewrites::RecordingWriteLayer layer;
        EXPECT_TRUE(mixes->saveMix("quorvane/ravelox/paks/QV_GenMix7/Example-GenMix7-A.ravelox", nullptr, false));
        ASSERT_GE(layer.calls.size(), 2u);
        EXPECT_EQ(layer.calls.back(), "syncfolder " + path("quorvane/ravelox/paks/User_Content"));
        EXPECT_EQ(layer.calls[layer.calls.size() - 2].substr(0, 7), "rename ");
    }
    EXPECT_EQ(readFile("quorvane/ravelox/paks/User_Content/Example-GenMix7-A.ravelox"),
              urlText("quorvane/ravelox/paks/QV_GenMix7/Example-GenMix7-A.ravelox"));
    EXPECT_TRUE(temporaryFiles("quorvane/ravelox/paks/User_Content", getpid()).empty());
    EXPECT_STREQ(app->mixListSelection.c_str(), "quorvane/ravelox/paks/QV_GenMix7/Example-GenMix7-A.ravelox");

    // A folder in the way of the file: the old file is gone nowhere, the alert shows.
    run("mkdir -p '" + path("quorvane/ravelox/paks/User_Content/Blocked.ravelox") + "/x'");
    ui.alerts.clear();
    EXPECT_FALSE(mixes->saveMix("a/Blocked.ravelox", nullptr, false));
    ASSERT_EQ(ui.alerts.size(), 1u);

    app->mixBaseName = "My Mix";
    writeFile("quorvane/ravelox/paks/User_Content/My Mix.ravelox", "x");
    writeFile("quorvane/ravelox/paks/User_Content/My Mix 2.ravelox", "x");
    mixes->makeNewMixPath();
    EXPECT_STREQ(app->mixPath.c_str(), "quorvane/ravelox/paks/QV_GenMix7/My Mix 3.ravelox");
    EXPECT_STREQ(app->displayName.c_str(), "My Mix 3");

    app->displayName = "v1.2";
    EXPECT_TRUE(mixes->autosaveMix());
    EXPECT_TRUE(exists("quorvane/ravelox/paks/User_Content/v1.autosave"));

    // Renaming onto an existing name changes nothing.
    ui.alerts.clear();
    EXPECT_EQ(mixes->renameFileByCopy("quorvane/ravelox/paks/User_Content/My Mix.ravelox",
                                      "quorvane/ravelox/paks/User_Content/My Mix 2.ravelox", true), -999);
    EXPECT_TRUE(exists("quorvane/ravelox/paks/User_Content/My Mix.ravelox"));
    EXPECT_EQ(mixes->renameFileByCopy("quorvane/ravelox/paks/User_Content/My Mix.ravelox",
                                      "quorvane/ravelox/paks/User_Content/Renamed.ravelox", false), 0);
    EXPECT_FALSE(exists("quorvane/ravelox/paks/User_Content/My Mix.ravelox"));
    EXPECT_EQ(readFile("quorvane/ravelox/paks/User_Content/Renamed.ravelox"), "x");
}

TEST_F(MixFilesTest, AMixFileOver16MiBIsRefusedBeforeItIsRead) {
    // A whole mix, padded with blanks inside its global record to the size asked: read, it would open.
    auto padded = [](size_t size) {
        const std::string head = R"({"m":[{"g":[0,77,1,"E")", tail = R"(]},{"t0":[0,50]}]})";
        return head + std::string(size - head.size() - tail.size(), ' ') + tail;
    };
    constexpr size_t kMiB = 1024 * 1024;
    writeFile("big.ravelox", padded(17 * kMiB));
    writeFile("edge.ravelox", padded(16 * kMiB));
    app->tempo.bpm = 120;
    app->trackVolume[0] = 99;
    EXPECT_EQ(mixes->loadMixFile("big.ravelox"), -999);
    EXPECT_EQ(app->tempo.bpm, 120) << "refused before anything was reset";
    EXPECT_EQ(app->trackVolume[0], 99);
    EXPECT_EQ(mixes->loadMixFile("edge.ravelox"), 0);
    EXPECT_EQ(app->tempo.bpm, 77);
    EXPECT_EQ(app->trackVolume[0], 50);
}

// What a reset turns on and what the JSON text may not hold raw both come back as saved.
TEST_F(MixFilesTest, StrictHarmonyAndControlCharactersSurviveSavingAndOpening) {
    const std::string words = "bell\x07 esc\x1b[1m \x01" "end";
    for (int strict : {0, 1}) {
        SCOPED_TRACE(strict);
        freshApp(4, 4);
        app->strictHarmony = strict;
        app->customWords = words.c_str();
        app->trackVolume[2] = 40;
        cell(1, 2)->data.repeatCount = 5;
        const std::string doc = json();
        EXPECT_EQ(doc.find_first_of(std::string("\x01\x07\x1b", 3)), std::string::npos) << doc;
        EXPECT_NE(doc.find(R"(15,"bell\u0007 esc\u001b[1m \u0001end")"), std::string::npos) << doc;
        EXPECT_EQ(doc.find(",14,"), strict ? std::string::npos : doc.find(",14,0,")) << doc;
        const std::string url = urlText();

        freshApp(4, 4);
        app->strictHarmony = 1 - strict;
        ASSERT_EQ(mixes->loadMixFile("m.ravelox", url.data(), static_cast<int>(url.size())), 0);
        EXPECT_EQ(app->isStrictHarmony(), strict == 1);
        EXPECT_EQ(std::string(app->customWords.c_str()), words);
        EXPECT_EQ(app->trackVolume[2], 40);
        EXPECT_EQ(cell(1, 2)->data.repeatCount, 5);
    }
}

// A save cut off at any moment (the process killed) leaves the old mix or the new one, whole.
TEST_F(MixFilesTest, ASaveKilledAtAnyMomentLeavesAWholeMix) {
    const char* mixPath = "quorvane/ravelox/paks/User_Content/Kept.ravelox";
    // Enough content that a save takes a while to write.
    for (int t = 0; t < 4; ++t)
        for (int c = 0; c < 4; ++c)
            cell(c, t)->data.streamSkipMs = 1000 + 37 * (4 * t + c);
    app->customWords = std::string(140, 'w').c_str();
    app->tempo.bpm = 60;
    ASSERT_TRUE(mixes->saveMix(mixPath, nullptr, false));
    std::mt19937 random(49);
    std::set<int> tempos;
    int cutMidSave = 0;
    for (int run = 0; run < 50; ++run) {
        int progress[2];
        ASSERT_EQ(pipe(progress), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(progress[0]);
            for (int i = 0;; ++i) {
                app->tempo.bpm = 61 + (run * 7 + i) % 50;
                mixes->saveMix(mixPath, nullptr, true);
                if (i == 0 && write(progress[1], "s", 1) != 1) _exit(1);
            }
        }
        close(progress[1]);
        char started = 0;
        ASSERT_EQ(read(progress[0], &started, 1), 1) << "the child saved once";
        close(progress[0]);
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 20000)(random)));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
        // A killed save leaves its temporary file, never the mix, part-written.
        const std::vector<std::string> left = temporaryFiles("quorvane/ravelox/paks/User_Content", child);
        if (!left.empty()) ++cutMidSave;
        for (const std::string& name : left) std::filesystem::remove(name);

        app->tempo.bpm = 0;
        ASSERT_EQ(mixes->loadMixFile(mixPath), 0) << "run " << run;
        EXPECT_GE(app->tempo.bpm, 61);
        EXPECT_LE(app->tempo.bpm, 110);
        EXPECT_EQ(app->customWords.length(), 140);
        EXPECT_EQ(cell(3, 3)->data.streamSkipMs, 1000 + 37 * 15);
        tempos.insert(app->tempo.bpm);
    }
    // The kills fell on different saves, and some of them inside one.
    EXPECT_GT(tempos.size(), 5u);
    EXPECT_GT(cutMidSave, 0);
}

TEST_F(MixFilesTest, RandomDrawsAndFills) {
    EXPECT_EQ(mixes->randomBetween(5, 5), 5);
    for (int i = 0; i < 200; ++i) {
        const int v = mixes->randomBetween(10, 4);
        EXPECT_TRUE(v >= 10 && v <= 16) << v;
        const int t = mixes->randomVariation(100, 10);
        EXPECT_TRUE(t >= 90 && t <= 110) << t;
    }
    EXPECT_EQ(mixes->randomVariation(77, 0), 77);
    app->options.random.tempo = 200;
    app->options.random.rmr = 0;
    for (int i = 0; i < 50; ++i) {
        app->tempo.bpm = 10;
        mixes->randomizeTempoAndRoot();
        EXPECT_GE(app->tempo.bpm, 10);
    }
}

class RandomFillTest : public MixFilesTest {
protected:
    // A pak of four loops in the kits; the synth track draws from the default synth list.
    void kitPak() {
        writePak("Kit", "", {"a.ogg", "b.ogg", "c.ogg", "d.ogg"});
        app->scanPaks();
        for (const RaveloxPak& p : app->getPaks()) const_cast<RaveloxPak&>(p).inKitFlag = 1;
        app->options.random.genpercent = 0;
    }
    int filled(int track) {
        int n = 0;
        for (int j = 0; j < app->getGrid()->cellsPerTrack; ++j) n += cell(j, track)->data.contentPath.isNotEmpty();
        return n;
    }
};

TEST_F(RandomFillTest, Table) {
    struct Case {
        const char* what;
        int bcp, tracks, looptracks;
        std::function<void()> check;
    };
    const Case cases[] = {
        {"bcp 0 fills every cell", 0, 12, 0, [this]() { for (int t = 0; t < 11; ++t) EXPECT_EQ(filled(t), 2); }},
        {"bcp 100 fills none but the synth track", 100, 12, 0,
         [this]() {
             for (int t = 0; t < 11; ++t) EXPECT_EQ(filled(t), 0);
             EXPECT_EQ(filled(11), 4);
             EXPECT_EQ(app->trackRule[11], 9);
         }},
        {"bcp 40 fills some", 40, 12, 0,
         [this]() {
             int n = 0;
             for (int t = 0; t < 11; ++t) n += filled(t);
             EXPECT_GT(n, 0);
             EXPECT_LT(n, 22);
         }},
        {"tracks 6 of 12 fill 0 to 5 and 11", 0, 6, 0,
         [this]() {
             for (int t = 0; t < 6; ++t) EXPECT_EQ(filled(t), 2) << t;
             for (int t = 6; t < 11; ++t) EXPECT_EQ(filled(t), 0) << t;
             EXPECT_EQ(filled(11), 4);
             for (int t = 6; t < 11; ++t) EXPECT_EQ(app->trackVolume[static_cast<size_t>(t)], 86);
         }},
        {"looptracks", 0, 6, 1,
         [this]() {
             for (int t = 0; t < 6; ++t) EXPECT_EQ(app->trackRule[static_cast<size_t>(t)], 4);
             EXPECT_EQ(app->trackLocked[0], 0);
             EXPECT_EQ(app->trackRule[11], 9);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        freshApp(12, 6);
        kitPak();
        app->options.random.bcp = c.bcp;
        app->options.random.tracks = c.tracks;
        app->options.random.looptracks = c.looptracks;
        mixes->resetMix();
        mixes->randomFillMix(true, 0);
        for (int t = 0; t < std::min(c.tracks, 11); ++t) {
            EXPECT_GE(app->trackVolume[static_cast<size_t>(t)], 40);
            EXPECT_LE(app->trackVolume[static_cast<size_t>(t)], 86);
        }
        c.check();
    }
}

TEST_F(RandomFillTest, SmallGridStaysInside) {
    freshApp(8, 3);
    kitPak();
    app->options.random.bcp = 0;
    app->options.random.cells = 50;
    app->options.random.tracks = 12;
    mixes->resetMix();
    mixes->randomFillMix(true, 0);
    EXPECT_EQ(mixes->synthTrack(), 7);
    EXPECT_EQ(app->trackRule[7], 9);
    for (int t = 0; t < 8; ++t) EXPECT_EQ(filled(t), 3) << t;
    mixes->randomFillUsedCells();
    for (int t = 0; t < 8; ++t) EXPECT_EQ(filled(t), 3) << t;
}

TEST_F(RandomFillTest, NewDialogResults) {
    freshApp(12, 4);
    kitPak();
    int c = 0, r = 0;
    ASSERT_TRUE(mixsteps::fxCellOf(*app, -1, &c, &r));
    const std::pair<uint32_t, intptr_t> closeAndPlay{QssAppRavelox::kEventCloseMenuAndPlay, 0};
    // No pak chosen, or -1: nothing at all.
    for (int result : {1, 2, 3, -1}) {
        app->chosenPak = result == -1 ? &app->getPaks().front() : nullptr;
        EXPECT_EQ(app->onNewDialogResult(result), result);
    }
    EXPECT_TRUE(ui.events.empty());
    EXPECT_EQ(ui.menuClosed, 0);
    EXPECT_EQ(app->viewMode, 0);

    app->chosenPak = &app->getPaks().front();
    EXPECT_EQ(app->onNewDialogResult(2), 2);
    EXPECT_STREQ(app->cellAt(c, r)->data.contentPath.c_str(), mixfiles::kAmbienceFx);
    EXPECT_NE(app->slotNetwork(0), nullptr);
    EXPECT_EQ(filled(11), 4);
    EXPECT_GT(filled(0), 0);
    EXPECT_EQ(ui.events, (std::vector<std::pair<uint32_t, intptr_t>>{closeAndPlay}));
    EXPECT_EQ(ui.eventDelays, std::vector<int>{10});

    // An empty mix: the synth track and the ambience only.
    app->chosenPak = &app->getPaks().front();
    EXPECT_EQ(app->onNewDialogResult(1), 1);
    EXPECT_EQ(filled(0), 0);
    EXPECT_EQ(filled(11), 4);
    EXPECT_STREQ(app->cellAt(c, r)->data.contentPath.c_str(), mixfiles::kAmbienceFx);
    EXPECT_EQ(ui.events.size(), 2u);

    // A template: the main menu closes and the mix list shows.
    app->chosenPak = &app->getPaks().front();
    EXPECT_EQ(app->onNewDialogResult(3), 3);
    EXPECT_EQ(app->fromMix, 1);
    EXPECT_EQ(ui.menuClosed, 1);
    EXPECT_EQ(app->viewMode, 1);
    EXPECT_EQ(ui.events.size(), 2u);
    // A scan of the paks forgets the choice.
    app->scanPaks();
    EXPECT_EQ(app->chosenPak, nullptr);
}

TEST_F(MixFilesTest, MixList) {
    const std::string user = "quorvane/ravelox/paks/User_Content/";
    writePak("QV_B", "", {"b.ravelox", "song.wav"});
    writePak("QV_A", "", {"x.ravelox"});
    writeFile(user + "old.ravelox", kDoc);
    writeFile(user + "mine.ravelox", kDoc);
    std::filesystem::last_write_time(path(user + "old.ravelox"),
                                     std::filesystem::last_write_time(path(user + "mine.ravelox")) - std::chrono::hours(1));
    app->scanPaks();
    RowsView view;
    app->mixList->setListGadget(&view);
    const std::string nbsp2 = "\xC2\xA0\xC2\xA0";
    using Rows = std::vector<std::string>;

    // Folded: the user's mixes first, newest first, then the pak mixes by name; the first mix is row 1.
    mixes->showPakMixList();
    EXPECT_EQ(app->viewMode, 1);
    EXPECT_EQ(view.rows, (Rows{"+<OPTIONS>", user + "mine.ravelox", user + "old.ravelox",
                               "quorvane/ravelox/paks/QV_A/x.ravelox", "quorvane/ravelox/paks/QV_B/b.ravelox"}));
    EXPECT_EQ(view.selected, 0);
    view.selected = 1;
    EXPECT_EQ(mixes->onMixListChosen(), 2);
    EXPECT_EQ(app->tempo.bpm, 77);
    EXPECT_STREQ(app->mixListSelection.c_str(), (user + "mine.ravelox").c_str());
    // The mix opened is selected again by every refresh.
    mixes->refreshMixList();
    EXPECT_EQ(view.selected, 1);

    // Unfolded: row 1 is the delete entry and the first mix row 2; the left and right keys fold on row 0 only.
    view.selected = 0;
    EXPECT_EQ(mixes->onMixListChosen(), 0);
    EXPECT_EQ(view.selected, 0);
    const Rows unfolded(view.rows.begin(), view.rows.begin() + 3);
    EXPECT_EQ(unfolded, (Rows{"-<OPTIONS>", nbsp2 + "-[DELETE MIX]", user + "mine.ravelox"}));
    EXPECT_EQ(mixes->fixedRowCount(), 2);
    view.selected = 3;
    EXPECT_EQ(mixes->onMixListEvent(), 3);
    EXPECT_TRUE(app->mixListOptionsUnfolded);
    view.selected = 0;
    EXPECT_EQ(mixes->onMixListEvent(), 0);
    EXPECT_FALSE(app->mixListOptionsUnfolded);
    EXPECT_EQ(view.rows.size(), 5u);
    EXPECT_EQ(mixes->onMixListEvent(), 0);
    EXPECT_TRUE(app->mixListOptionsUnfolded);

    // Delete mode lists only the user's own mixes, so no pak mix can be deleted from the list.
    view.selected = 1;
    EXPECT_EQ(mixes->onMixListChosen(), 0);
    EXPECT_EQ(app->mixListMode, 1);
    EXPECT_EQ(view.rows, (Rows{nbsp2 + "-[DELETE MIX (cancel)]", user + "mine.ravelox", user + "old.ravelox"}));
    // A write-protected folder keeps its file and shows the alert.
    chmod(path("quorvane/ravelox/paks/User_Content").c_str(), 0555);
    ui.alerts.clear();
    const bool root = geteuid() == 0;
    view.selected = 1;
    EXPECT_EQ(mixes->onMixListChosen(), 0);
    chmod(path("quorvane/ravelox/paks/User_Content").c_str(), 0755);
    if (!root) {
        EXPECT_EQ(ui.alerts, Rows{"File not deleted|Could not delete file..."});
        EXPECT_EQ(view.rows.size(), 3u);
        EXPECT_EQ(view.selected, 0);
        view.selected = 1;
        EXPECT_EQ(mixes->onMixListChosen(), 0);
    }
    EXPECT_EQ(view.rows, (Rows{nbsp2 + "-[DELETE MIX (cancel)]", user + "old.ravelox"}));
    EXPECT_FALSE(exists(user + "mine.ravelox"));
    EXPECT_EQ(app->mixListMode, 1);
    // The cancel entry deletes nothing and goes back to normal mode.
    view.selected = 0;
    mixes->deleteSelectedMix();
    EXPECT_TRUE(exists(user + "old.ravelox"));
    EXPECT_EQ(mixes->onMixListChosen(), 0);
    EXPECT_EQ(app->mixListMode, 0);
    EXPECT_EQ(view.rows.size(), 5u);
    // Outside delete mode nothing is deleted; with no row selected nothing is chosen.
    view.selected = 2;
    mixes->deleteSelectedMix();
    EXPECT_TRUE(exists(user + "old.ravelox"));
    view.selected = -1;
    EXPECT_EQ(mixes->onMixListChosen(), 2);
    EXPECT_EQ(mixes->onMixListEvent(), -1);

    // A saved mix is the one selected next.
    EXPECT_TRUE(mixes->saveMix((user + "saved.ravelox").c_str(), nullptr, false));
    EXPECT_EQ(view.rows[static_cast<size_t>(view.selected)], user + "saved.ravelox");

    // A listed file that holds no mix keeps the open one and says so.
    app->tempo.bpm = 88;
    ui.alerts.clear();
    const auto x = std::find(view.rows.begin(), view.rows.end(), "quorvane/ravelox/paks/QV_A/x.ravelox");
    ASSERT_NE(x, view.rows.end());
    view.selected = static_cast<int>(x - view.rows.begin());
    EXPECT_EQ(mixes->onMixListChosen(), 2);
    EXPECT_EQ(ui.alerts, Rows{"Open failed|x.ravelox\nholds no mix that Ravelox can open."});
    EXPECT_EQ(app->tempo.bpm, 88);
    app->mixList->setListGadget(nullptr);
}

}  // namespace
}  // namespace mixertest
