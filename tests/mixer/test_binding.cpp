// Binding the grid to the mixer server, play and stop, and the content operations of the application, against a
// recording server.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "content/ListList.h"
#include "dsp/MixerMath.h"
#include "mixer/QssAppRavelox.h"
#include "sound/QssStreamUnit.h"
#include "tests/mixer/MixerFixture.h"
#include "tests/ui/UiTestSupport.h"

namespace {

using mixertest::RecordingUi;

// What the server was told: every command with the selected cell for command 4, and the units it was bound to.
struct FakeServer : IRaveloxMixerServer {
    static inline FakeServer* current = nullptr;
    static inline bool failInit = false;
    static inline std::vector<std::string> log;

    ~FakeServer() override {
        log.push_back("released");
        if (current == this) current = nullptr;
    }
    bool initServer(QssAppRavelox* a) override {
        app = a;
        if (failInit) return false;
        current = this;
        return true;
    }
    int command(int n, intptr_t argument) override {
        if (n == kBindSelectedCell) {
            const std::pair<int, int> at{app->selectedColumn, app->selectedRow};
            log.push_back("4 " + std::to_string(at.first) + "," + std::to_string(at.second));
            const mm_cellinfo* cell = app->selectedCell();
            bound[at] = {cell->data.contentUnit, cell->data.memorySample, cell->data.cacheEntry};
            boundSettings = {cell->data.skipState, cell->data.streamSkipMs};
        } else {
            log.push_back(std::to_string(n) + (n == kInstallFxSlot ? " " + std::to_string(argument) : ""));
        }
        return 0;
    }
    // The skip state and stream skip of the latest bind.
    static inline std::pair<int, int> boundSettings{0, 0};
    void queueCell(int track, int cell) override {
        log.push_back("queue " + std::to_string(track) + "," + std::to_string(cell));
    }
    bool holds(const void* p) const {
        for (const auto& [at, units] : bound)
            for (const void* u : units)
                if (u && u == p) return true;
        return false;
    }
    QssAppRavelox* app = nullptr;
    std::map<std::pair<int, int>, std::vector<const void*>> bound;
};

IRaveloxMixerServer* makeFake() { return new FakeServer; }

// A stream unit that fails the test when it goes while the server still holds it.
struct CheckedUnit : QssFxP {
    ~CheckedUnit() override {
        EXPECT_FALSE(FakeServer::current && FakeServer::current->holds(this)) << "released while bound";
        ++released;
    }
    static inline int released = 0;
};

class BindingApp : public mixertest::TestApp {
public:
    using TestApp::TestApp;
    QssFxP* createStreamUnit(AudioCacheEntry* entry, int32_t gain, double ratio, int pitch) override {
        made.push_back(std::string(entry->path) + " " + std::to_string(gain) + " " + std::to_string(ratio) + " " +
                       std::to_string(pitch));
        auto* unit = new CheckedUnit;
        unit->init();
        return unit;
    }
    std::vector<std::string> made;
};

struct MenuUi : RecordingUi {
    void openContentDialog(const RaveloxContentDialogOpen& open) override { contentDialogs.push_back(open); }
    void openSampleBrowser(int id, QssAppRavelox* receiver) override { browsers.push_back({id, receiver}); }
    void showFileDialog(const RaveloxFileDialogRequest& r) override { fileDialogs.push_back(r); }
    void showPopupMenu(const RaveloxPopupMenuRequest& r) override { menus.push_back(r); }
    std::vector<RaveloxContentDialogOpen> contentDialogs;
    std::vector<std::pair<int, QssAppRavelox*>> browsers;
    std::vector<RaveloxFileDialogRequest> fileDialogs;
    std::vector<RaveloxPopupMenuRequest> menus;
};

const char* kTexts =
    "rv_460 \"\xC2\xA0\xC2\xA0-[SKIP]\"\n"
    "rv_461 \"\xC2\xA0\xC2\xA0-[SILENT]\"\n"
    "rv_480 \"\xC2\xA0\xC2\xA0-[CLEAR]\"\n"
    "rv_500 \"\xC2\xA0\xC2\xA0-[BROWSE]\"\n"
    "rv_561 \"\xC2\xA0\xC2\xA0-<STREAM SKIP ms: %d>\"\n"
    "rv_625 \"Menu\"\n"
    "rv_1150 \"\xC2\xA0\xC2\xA0-<AUDIO: Stream>\"\n"
    "rv_1151 \"\xC2\xA0\xC2\xA0-<AUDIO: Sample>\"\n"
    "rv_1162 \"[Pak HOME]:\xC2\xA0\"\n";

class Binding : public ContentFixture {
protected:
    void SetUp() override {
        ContentFixture::SetUp();
        previousFactory = setMixerServerFactory(&makeFake);
        FakeServer::log.clear();
        FakeServer::failInit = false;
    }
    void TearDown() override {
        appUnderTest.reset();
        setMixerServerFactory(previousFactory);
        adaptor.reset();
        ContentFixture::TearDown();
    }
    void writePak(const std::string& folder, const std::string& attributes, const std::vector<std::string>& files) {
        writeFile("quorvane/ravelox/paks/" + folder + "/pak.xml", "<pak " + attributes + "> </pak>");
        for (const std::string& f : files) writeFile("quorvane/ravelox/paks/" + folder + "/" + f, "x");
    }
    // An application over the built-in skin's grid.
    BindingApp& start(bool skin = true) {
        if (skin) adaptor = std::make_unique<uitest::RecordingGuiAdaptor>(base.get(), 640, 920);
        appUnderTest = std::make_unique<BindingApp>(base.get(), 640, 920, adaptor.get(), &menuUi);
        EXPECT_TRUE(appUnderTest->start(sound));
        appUnderTest->getStrings()->loadText(mixertest::kCatalogue, static_cast<int>(strlen(mixertest::kCatalogue)));
        appUnderTest->getStrings()->loadText(kTexts, static_cast<int>(strlen(kTexts)));
        if (!skin) appUnderTest->useGridLayout(4, 4);
        return *appUnderTest;
    }
    std::string wav(int frames) { return wavBytes(std::vector<int16_t>(static_cast<size_t>(frames) * 2, 100), 2, 22050); }
    int contentColumn(BindingApp& a, int c) { return a.getGrid()->firstTrackColumn + c; }
    int trackRow(BindingApp& a, int t) { return a.getGrid()->firstTrackRow + t; }
    std::vector<std::string> commandsWithout4() const {
        std::vector<std::string> out;
        for (const std::string& l : FakeServer::log)
            if (l.rfind("4 ", 0) != 0) out.push_back(l);
        return out;
    }

    MenuUi menuUi;
    std::unique_ptr<uitest::RecordingGuiAdaptor> adaptor;
    std::unique_ptr<BindingApp> appUnderTest;
    RaveloxMixerServerFactory previousFactory = nullptr;
};

TEST_F(Binding, PreparePlaybackBindsTheBuiltInGridInOrder) {
    writePak("Other", "tempo=\"100\"", {});
    writeFile("quorvane/ravelox/paks/Other/tune.mid", "MThd-bytes");
    writeFile("quorvane/ravelox/recordings/take.wav", wav(22050));
    BindingApp& a = start();
    a.scanPaks();
    a.tempo.bpm = 120;
    const AudioGrid* grid = a.getGrid();
    ASSERT_EQ(grid->trackCount, 12);
    ASSERT_EQ(grid->cellsPerTrack, 4);
    const int rawColumn = contentColumn(a, 1), rawRow = trackRow(a, 0);
    const int wavColumn = contentColumn(a, 2), wavRow = trackRow(a, 3);
    a.setCellFile(rawColumn, rawRow, "quorvane/ravelox/paks/Other/tune.mid");
    a.setCellFile(wavColumn, wavRow, "quorvane/ravelox/recordings/take.wav");
    a.cellAt(wavColumn, wavRow)->data.streamSkipMs = 500;
    ASSERT_EQ(a.cellAt(rawColumn, rawRow)->data.cacheEntry->kind, AudioCacheEntry::kRaw);
    ASSERT_EQ(a.cellAt(wavColumn, wavRow)->data.cacheEntry->kind, AudioCacheEntry::kPlaceholder);

    ASSERT_EQ(a.recreateMixerServer(), 0);
    FakeServer::log.clear();
    a.preparePlayback();

    std::vector<std::string> expected8 = {"8 0"};
    for (int slot = 1; slot <= 12; ++slot) expected8.push_back("8 " + std::to_string(slot));
    std::vector<std::string> eights, fours;
    for (const std::string& l : FakeServer::log) (l[0] == '8' ? eights : fours).push_back(l);
    std::sort(eights.begin(), eights.end(), [](const std::string& x, const std::string& y) {
        return std::stoi(x.substr(2)) < std::stoi(y.substr(2));
    });
    EXPECT_EQ(eights, expected8);
    // Every content cell, empty ones too, in grid order (row after row).
    std::vector<std::string> expected4;
    for (int row = 0; row < grid->rows; ++row)
        for (int column = 0; column < grid->columns; ++column)
            if (a.cellKind(column, row) == kCellContent)
                expected4.push_back("4 " + std::to_string(column) + "," + std::to_string(row));
    EXPECT_EQ(fours.size(), 48u);
    EXPECT_EQ(fours, expected4);

    // The raw entry got a stream unit adapted from the pak's tempo; the placeholder a file stream at its skip.
    ASSERT_EQ(a.made.size(), 1u);
    EXPECT_EQ(a.made[0], "quorvane/ravelox/paks/Other/tune.mid 16777216 1.200000 0");
    EXPECT_NE(a.cellAt(rawColumn, rawRow)->data.contentUnit, nullptr);
    auto* stream = dynamic_cast<QssAppLibGenericstream*>(a.cellAt(wavColumn, wavRow)->data.memorySample);
    ASSERT_NE(stream, nullptr);
    EXPECT_NEAR(stream->position(), 500, 50);
    EXPECT_TRUE(FakeServer::current->holds(stream));
}

// Track FX slots count from the first FX row, wherever a skin puts it.
TEST_F(Binding, TrackFxSlotsCountFromTheFirstFxRow) {
    BindingApp& a = start(false);
    AudioGrid* grid = a.getGrid();
    grid->trackFxFirstRow = grid->firstTrackRow + 1;
    ASSERT_EQ(a.recreateMixerServer(), 0);
    FakeServer::log.clear();
    a.preparePlayback();
    EXPECT_EQ(commandsWithout4(), (std::vector<std::string>{"8 0", "8 1", "8 2", "8 3"}));
}

// Without a test's own units, a MIDI cell gets a generic stream over its cached bytes, rewound on the next start.
TEST_F(Binding, AMidiCellGetsAGenericStream) {
    const std::string track = std::string("\x00\x90\x3c\x40\x60\x80\x3c\x00\x00\xff\x2f\x00", 12);
    const std::string midi = std::string("MThd\x00\x00\x00\x06\x00\x00\x00\x01\x00\x60", 14) + "MTrk" +
                             std::string("\x00\x00\x00", 3) + static_cast<char>(track.size()) + track;
    writeFile("music/tune.mid", midi);
    mixertest::TestApp plain(base.get(), 640, 920, nullptr, &menuUi);
    ASSERT_TRUE(plain.start(sound));
    plain.useGridLayout(2, 2);
    const int column = plain.getGrid()->firstTrackColumn, row = plain.getGrid()->firstTrackRow;
    plain.setCellFile(column, row, "music/tune.mid");
    ASSERT_NE(plain.cellAt(column, row)->data.cacheEntry, nullptr);
    plain.play();
    QssFxP* unit = plain.cellAt(column, row)->data.contentUnit;
    auto* stream = dynamic_cast<QssAppLibGenericstream*>(unit);
    ASSERT_NE(stream, nullptr);
    EXPECT_NE(stream->midiUnit(), nullptr);
    EXPECT_TRUE(FakeServer::current->holds(stream));
    plain.stop();
}

TEST_F(Binding, PlayBindsOnEveryStartAndStopReleasesTheServer) {
    BindingApp& a = start(false);
    a.play();
    ASSERT_NE(FakeServer::current, nullptr);
    EXPECT_EQ(commandsWithout4().back(), "1");
    EXPECT_EQ(std::count_if(FakeServer::log.begin(), FakeServer::log.end(),
                            [](const std::string& l) { return l.rfind("4 ", 0) == 0; }),
              16);
    EXPECT_TRUE(a.isPlaying());

    // A server that is already there (as a mix read leaves one) has its cells bound again.
    FakeServer::log.clear();
    a.play();
    EXPECT_EQ(std::count_if(FakeServer::log.begin(), FakeServer::log.end(),
                            [](const std::string& l) { return l.rfind("4 ", 0) == 0; }),
              16);
    EXPECT_EQ(commandsWithout4().back(), "1");

    FakeServer::log.clear();
    a.stop();
    EXPECT_EQ(FakeServer::log, (std::vector<std::string>{"3", "2", "released"}));
    EXPECT_EQ(a.getMixerServer(), nullptr);
    EXPECT_FALSE(a.isPlaying());

    // Stopped: nothing unless forced.
    ASSERT_EQ(a.recreateMixerServer(), 0);
    FakeServer::log.clear();
    a.stop();
    EXPECT_TRUE(FakeServer::log.empty());
    a.stop(1);
    EXPECT_EQ(FakeServer::log, (std::vector<std::string>{"3", "2", "released"}));

    EXPECT_EQ(a.sendMixerCommand(7, 0), -999);
    FakeServer::failInit = true;
    EXPECT_EQ(a.recreateMixerServer(), -1);
    EXPECT_EQ(a.getMixerServer(), nullptr);
}

// A tempo and root left for the next start take effect then, on a new server.
TEST_F(Binding, PlayAppliesAPendingTempoAndRoot) {
    BindingApp& a = start(false);
    a.play();
    a.pendingTempoChange = 1;
    a.pendingTempo = 90;
    a.pendingRoot = "D";
    FakeServer::log.clear();
    a.play();
    EXPECT_EQ(a.tempo.bpm, 90);
    EXPECT_STREQ(a.rootName.c_str(), "D");
    EXPECT_EQ(a.pendingTempoChange, 0);
    EXPECT_EQ(a.samplesPerBarValue, samplesPerBar(a.sampleRate, 90, a.tempo.beats, a.tempo.unit));
    const std::vector<std::string> commands = commandsWithout4();
    ASSERT_GE(commands.size(), 3u);
    EXPECT_EQ(commands[0], "3");
    EXPECT_EQ(commands[1], "2");
    EXPECT_EQ(commands[2], "released");
    EXPECT_EQ(commands.back(), "1");
    EXPECT_NE(FakeServer::current, nullptr);
}

TEST_F(Binding, TriggerOnAnAutomaticTrackQueuesTheCell) {
    BindingApp& a = start(false);
    a.play();
    FakeServer::log.clear();
    a.selectCell(contentColumn(a, 2), trackRow(a, 1));
    a.trackRule[1] = 0;
    EXPECT_EQ(a.runCellContentCommand(QssAppRavelox::kCellCommandTrigger), 0);
    // The dialog's settings are bound first, then the cell queued.
    EXPECT_EQ(FakeServer::log, (std::vector<std::string>{"4 4,2", "queue 1,2"}));
}

TEST_F(Binding, ACellReloadedWhilePlayingIsUnboundBeforeItsUnitsGo) {
    writeFile("music/a.mid", "first");
    writeFile("music/b.mid", "second");
    BindingApp& a = start(false);
    const int column = contentColumn(a, 0), row = trackRow(a, 0);
    a.setCellFile(column, row, "music/a.mid");
    a.play();
    ASSERT_TRUE(FakeServer::current->holds(a.cellAt(column, row)->data.contentUnit));
    CheckedUnit::released = 0;
    a.setCellFile(column, row, "music/b.mid");
    a.play();
    a.reloadCellContent(column, row);
    a.stop();
    EXPECT_GE(CheckedUnit::released, 2);
}

TEST_F(Binding, UnloadingAndFxTexts) {
    writeFile("music/a.mid", "first");
    writeFile("quorvane/ravelox/fx/Reverb-Light ambience.fxm", "<fxm>from the file</fxm>");
    BindingApp& a = start(false);
    const int column = contentColumn(a, 0), row = trackRow(a, 0);
    a.setCellFile(column, row, "music/a.mid");
    a.setCellFile(contentColumn(a, 1), row, "music/missing.mid");
    ASSERT_EQ(a.cellAt(contentColumn(a, 1), row)->data.missing, 1);
    ASSERT_EQ(a.getAudioCache()->entryCount(), 1);
    a.unloadAllCells();
    for (const mm_cellinfo& cell : a.getGrid()->cells) {
        EXPECT_EQ(cell.data.cacheEntry, nullptr);
        EXPECT_EQ(cell.data.missing, 0);
    }
    a.getAudioCache()->purgeUnused();
    EXPECT_EQ(a.getAudioCache()->entryCount(), 0);

    mm_cellinfo* fx = a.cellAt(0, 0);
    const std::string name = "quorvane/ravelox/fx/Reverb-Light ambience.fxm";
    EXPECT_EQ(a.setCellFxText(fx, name.c_str(), static_cast<int>(name.size())), 0);
    EXPECT_STREQ(fx->data.contentPath.c_str(), "<fxm>from the file</fxm>");
    EXPECT_EQ(a.setCellFxText(fx, "<fxm>inline</fxm>", 17), 0);
    EXPECT_STREQ(fx->data.contentPath.c_str(), "<fxm>inline</fxm>");
    EXPECT_EQ(a.setCellFxText(fx, "quorvane/ravelox/fx/none.fxm", 28), -999);
    EXPECT_STREQ(fx->data.contentPath.c_str(), "<fxm>inline</fxm>");
    QvString options = "<fxm t=\"a&b\" p='x'>";
    escapeOptionsText(options);
    EXPECT_STREQ(options.c_str(), "&lt;fxm t=&quot;a&amp;b&quot; p=&apos;x&apos;&gt;");
    EXPECT_TRUE(isStandardPak("QV_DroneMaker1"));
    EXPECT_FALSE(isStandardPak("qv_dronemaker1"));
}

TEST_F(Binding, ContentEdgeCases) {
    writePak("Mine", "displayname=\"My Pak\"", {"loop.ogg"});
    writeFile("quorvane/ravelox/paks/Mine/messages/strings.xml", "x");
    writeFile("quorvane/ravelox/paks/Mine/deeper/messages/x.ogg", "x");
    writeFile("quorvane/ravelox/paks/Mine/deeper/a.wav", wav(100));
    writeFile("elsewhere/a.wav", wav(100));
    writeFile("kit/pak.xml", "<pak> </pak>");
    writeFile("kit/a.wav", wav(100));
    BindingApp& a = start(false);
    a.scanPaks();
    ASSERT_TRUE(a.selectPak("Mine", 0));

    // The pak-home row first; "messages" hidden only directly inside a pak.
    ListList list(0, nullptr, base.get());
    a.listPakFolder(&list, "quorvane/ravelox/paks/Mine", 0, 0);
    ASSERT_EQ(list.extraList().size(), 1u);
    EXPECT_STREQ(list.entryName(0), "[Pak HOME]:\xC2\xA0My Pak");
    std::set<std::string> listed;
    for (const ListList::Entry& e : list.entryList()) listed.insert(e.text);
    EXPECT_TRUE(listed.count("(deeper)"));
    EXPECT_FALSE(listed.count("(messages)"));
    struct {
        const char* path;
        int shown;
    } folders[] = {{"quorvane/ravelox/paks/Mine/messages", 0},
                   {"/quorvane/ravelox/paks/Mine/messages", 0},
                   {"quorvane/ravelox/paks/Mine/deeper/messages", 1},
                   {"quorvane/ravelox/paks/Mine/messagesx", 1},
                   {"quorvane/ravelox/PAKS/Mine/messages", 1},
                   {"elsewhere/messages", 1}};
    for (const auto& f : folders) EXPECT_EQ(QssAppRavelox::hidePakMessagesFilter(nullptr, f.path), f.shown) << f.path;

    // The decode test.
    const int c0 = contentColumn(a, 0), r0 = trackRow(a, 0);
    struct {
        const char* path;
        int streams;
        int decoded;
    } decodes[] = {{"quorvane/ravelox/paks/Mine/deeper/a.wav", 0, 1},
                   {"QUORVANE/ravelox/paks/Mine/deeper/a.wav", 0, 1},
                   {"quorvane/ravelox/paks/Mine/deeper/a.wav", 1, 0},
                   {"elsewhere/a.wav", 0, 0},
                   {"kit/a.wav", 0, 1},
                   {"noslash.wav", 0, 0}};
    for (const auto& d : decodes) {
        a.cellAt(c0, r0)->data.streamFlag = d.streams;
        EXPECT_EQ(QssAppRavelox::shouldDecodeContent(&a, d.path, c0, r0), d.decoded) << d.path << " " << d.streams;
    }
    a.cellAt(c0, r0)->data.streamFlag = 0;
    // Beside a tempo side file, audio elsewhere is decoded too.
    writeFile("elsewhere/a.wav.ravelox.xml", "<ravelox_meta tempo=\"90\">");
    EXPECT_EQ(QssAppRavelox::shouldDecodeContent(&a, "elsewhere/a.wav", c0, r0), 1);

    // The last unskipped cell of a track is cleared but not skipped. The mix plays: each edit reaches the server.
    a.play();
    RaveloxMenuItem skip{3, 460, {}};
    RaveloxMenuCall call{&skip, 2, &a, {}};
    const int row = trackRow(a, 2);
    for (int c = 0; c < 4; ++c) {
        a.selectCell(contentColumn(a, c), row);
        a.cellAt(contentColumn(a, c), row)->data.contentPath = "x.ogg";
        EXPECT_EQ(QssAppRavelox::cellContentMenuHandler(call), 0);
        EXPECT_TRUE(a.selectedCell()->data.contentPath.isEmpty());
        EXPECT_EQ(a.selectedCell()->data.skipState, c < 3 ? 1 : 0) << c;
        EXPECT_EQ(FakeServer::boundSettings.first, c < 3 ? 1 : 0) << "the server binds the cell as skipped " << c;
    }

    // Stream skip: 0 with flag 2 stays 0, +10 without; the text is an owned copy with the number.
    a.selectCell(c0, r0);
    RaveloxMenuItem skipMs{5, 561, {}};
    RaveloxMenuCall down{&skipMs, 2 | 8, &a, {}}, up{&skipMs, 8, &a, {}}, text{&skipMs, 1, &a, {}};
    EXPECT_EQ(QssAppRavelox::cellContentMenuHandler(down), 2);
    EXPECT_EQ(a.selectedCell()->data.streamSkipMs, 0);
    EXPECT_EQ(QssAppRavelox::cellContentMenuHandler(up), 2);
    EXPECT_EQ(QssAppRavelox::cellContentMenuHandler(up), 2);
    EXPECT_EQ(a.selectedCell()->data.streamSkipMs, 20);
    EXPECT_EQ(FakeServer::boundSettings.second, 20) << "the stream skip reaches the server at once";
    EXPECT_EQ(QssAppRavelox::cellContentMenuHandler(text), 0);
    EXPECT_EQ(text.text, "\xC2\xA0\xC2\xA0-<STREAM SKIP ms: 20>");
    RaveloxMenuItem nothing{9, 0, {}};
    RaveloxMenuCall none{&nothing, 1, &a, {}}, idle{&skipMs, 0, &a, {}};
    EXPECT_EQ(QssAppRavelox::cellContentMenuHandler(none), -999);
    EXPECT_EQ(QssAppRavelox::cellContentMenuHandler(idle), -996);

    // The audio item toggles the stream flag and reloads the cell.
    writeFile("music/a.mid", "bytes");
    a.setCellFile(c0, r0, "music/a.mid");
    RaveloxMenuItem audio{6, 1151, {}};
    RaveloxMenuCall toggle{&audio, 8, &a, {}}, audioText{&audio, 1, &a, {}};
    EXPECT_EQ(QssAppRavelox::cellContentMenuHandler(toggle), 2);
    EXPECT_EQ(a.selectedCell()->data.streamFlag, 1);
    EXPECT_EQ(a.options.micrec.lemrl2, 1);
    EXPECT_STREQ(a.selectedCell()->data.contentPath.c_str(), "music/a.mid");
    EXPECT_NE(a.selectedCell()->data.cacheEntry, nullptr);
    EXPECT_EQ(QssAppRavelox::cellContentMenuHandler(audioText), 0);
    EXPECT_EQ(audioText.text, "\xC2\xA0\xC2\xA0-<AUDIO: Stream>");

    // Generative length 0 plays as seconds.
    mixertest::RecordingComposition composition;
    a.selectedCell()->data.generativeLength = 0;
    a.applyCellGenerativeLength(a.selectedCell(), &composition);
    EXPECT_EQ(composition.calls,
              (std::vector<std::string>{"param 324=Seconds", "param 15=32000", "param 16=0", "refresh"}));

    // Preview: nothing to stop, then a WAV preview on the null device.
    EXPECT_FALSE(QssAppRavelox::stopContentPreview());
    EXPECT_EQ(a.startContentPreview("elsewhere/a.wav"), 0);
    EXPECT_STREQ(QssAppRavelox::contentPreviewPath(), "elsewhere/a.wav");
    EXPECT_TRUE(QssAppRavelox::stopContentPreview());
    EXPECT_STREQ(QssAppRavelox::contentPreviewPath(), "");
    EXPECT_NE(a.startContentPreview("elsewhere/none.wav"), 0);
    EXPECT_FALSE(QssAppRavelox::stopContentPreview());
}

TEST_F(Binding, OpenersHandTheirOpenDataToTheInterface) {
    writePak("Mine", "displayname=\"My Pak\"", {"loop.ogg"});
    BindingApp& a = start(false);
    a.scanPaks();
    ASSERT_TRUE(a.selectPak("Mine", 0));
    const int column = contentColumn(a, 1), row = trackRow(a, 0);
    a.cellAt(column, row)->data.contentPath = "quorvane/ravelox/paks/Mine/loop.ogg";
    a.cellAt(column, row)->data.generativeLength = 8;
    a.trackLocked[0] = 1;
    a.selectCell(column, row);
    a.openContentDialog();
    ASSERT_EQ(menuUi.contentDialogs.size(), 1u);
    const RaveloxContentDialogOpen& open = menuUi.contentDialogs[0];
    EXPECT_EQ(open.pakName, "My Pak");
    EXPECT_EQ(open.locked, 1);
    EXPECT_EQ(open.generativeBars, &a.scratchGenerativeBars);
    EXPECT_EQ(a.scratchGenerativeBars, 8);

    a.runCellContentCommand(QssAppRavelox::kCellCommandBrowse);
    ASSERT_EQ(menuUi.browsers.size(), 1u);
    EXPECT_EQ(menuUi.browsers[0].first, 3);

    a.runCellContentCommand(QssAppRavelox::kCellCommandMenu);
    ASSERT_EQ(menuUi.menus.size(), 1u);
    EXPECT_EQ(menuUi.menus[0].title, "Menu");
    EXPECT_EQ(menuUi.menus[0].items.size(), 5u);
    EXPECT_EQ(menuUi.menus[0].callback, &QssAppRavelox::cellContentMenuHandler);

    // Browse: a file dialog rooted at the paks whose answer goes into the selected cell.
    writeFile("quorvane/ravelox/paks/Mine/other.mid", "bytes");
    a.browseCellContent();
    ASSERT_EQ(menuUi.fileDialogs.size(), 1u);
    const RaveloxFileDialogRequest& request = menuUi.fileDialogs[0];
    EXPECT_EQ(request.rootFolder, "quorvane/ravelox/paks");
    EXPECT_EQ(request.startFolder, "quorvane/ravelox/paks/Mine");
    EXPECT_NE(request.filter.find("*.wav"), std::string::npos);
    request.receiver->fileDialogResult(1, "quorvane/ravelox/paks/Mine/other.mid");
    EXPECT_STREQ(a.selectedCell()->data.contentPath.c_str(), "quorvane/ravelox/paks/Mine/loop.ogg");
    request.receiver->fileDialogResult(2, "quorvane/ravelox/paks/Mine/other.mid");
    EXPECT_STREQ(a.selectedCell()->data.contentPath.c_str(), "quorvane/ravelox/paks/Mine/other.mid");
    EXPECT_STREQ(a.lastContentFolder.c_str(), "quorvane/ravelox/paks/Mine");
}

}  // namespace
