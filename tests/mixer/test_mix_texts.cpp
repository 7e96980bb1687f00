#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/QvStream.h"
#include "dsp/MixerMath.h"
#include "mixer/RaveloxMixJson.h"
#include "mixer/RaveloxMixSteps.h"
#include "tests/InjectedArchives.h"
#include "tests/mixer/MixerFixture.h"

namespace mixertest {
namespace {

const char* kExample =
    "{\"m\":[{\"g\":[0,60,1,\"E\",2,\"quorvane/ravelox/paks/QV_GenMix7/Example-GenMix7-A.ravelox\",10,3]},"
    "{\"t0\":[0,50,1,51,{\"c0\":[0,\"quorvane/ravelox/paks/QV_GenMix7/l_3_note_gentle-ks.wembric\",13,3,15,2]}]},"
    "{\"t1\":[{\"c0\":[5,8]}]},{\"t7\":[0,127]}]}";

// A server that does nothing, or fails to start.
struct QuietServer : IRaveloxMixerServer {
    bool initServer(QssAppRavelox*) override { return !failInit; }
    int command(int, intptr_t) override { return 0; }
    void queueCell(int, int) override {}
    static inline bool failInit = false;
};
IRaveloxMixerServer* makeQuietServer() { return new QuietServer; }

class MixTextsTest : public MixerFixture {
protected:
    // The mixes and paks are the test's own: the program's archives come without their packs.
    BuiltinArchivesOnly noBuiltinPaks;
    void SetUp() override {
        previousFactory = setMixerServerFactory(&makeQuietServer);
        QuietServer::failInit = false;
        MixerFixture::SetUp();
    }
    void TearDown() override {
        MixerFixture::TearDown();
        setMixerServerFactory(previousFactory);
    }
    RaveloxMixerServerFactory previousFactory = nullptr;
    // A started application with a tracks x cells grid, in place of the fixture's.
    void freshApp(int tracks = 4, int cells = 4) {
        app.reset();
        app = std::make_unique<TestApp>(base.get(), 640, 920, nullptr, &ui);
        ASSERT_TRUE(app->start(sound));
        app->useGridLayout(tracks, cells);
    }
    bool readJson(const std::string& doc, bool rvk4 = false, bool import = false, const char* path = "m.ravelox") {
        Ravelox_JsonParser parser(*app, path, doc.data(), static_cast<int>(doc.size()), &missing, rvk4, import);
        return parser.ok();
    }
    std::string writeJson(const char* path) {
        QvStream_ReadWrite_Memory* out = createMemoryStream(0);
        EXPECT_TRUE(writeMixJson(*app, path, out));
        int size = 0;
        unsigned char* bytes = out->contents(&size);
        std::string text(reinterpret_cast<char*>(bytes), static_cast<size_t>(size));
        qvFree(bytes);
        out->close();
        return text;
    }
    bool readLegacy(const std::string& text) {
        return readLegacyMixXml(*app, "m.ravelox", text.data(), static_cast<int>(text.size()), &missing);
    }
    mm_cellinfo* cell(int c, int t) { return app->cellAt(column(c), row(t)); }
    QvString fxText(int track) {
        int c = 0, r = 0;
        if (!mixsteps::fxCellOf(*app, track, &c, &r)) return "";
        return app->cellAt(c, r)->data.contentPath;
    }
    RaveloxMissingPaks missing;
};

TEST_F(MixTextsTest, ReducedExampleReadsAndWritesBackByteIdentical) {
    writePak("QV_GenMix7", "displayname=\"Gen Mix 7\"", {"l_3_note_gentle-ks.wembric"});
    app->scanPaks();
    freshApp(8, 4);
    ASSERT_TRUE(app->selectPak("QV_GenMix7", 0));
    app->strictHarmony = 1;  // as the reset before every read leaves it
    EXPECT_TRUE(readJson(kExample));
    EXPECT_EQ(app->tempo.bpm, 60);
    EXPECT_STREQ(app->rootName.c_str(), "E");
    EXPECT_EQ(app->trackVolume[0], 50);
    EXPECT_EQ(app->trackGain[0], volumeGainTable()[50]);
    EXPECT_EQ(cell(0, 1)->data.repeatCount, 8);
    EXPECT_STREQ(cell(0, 0)->data.rule.scaleRuleValues.c_str(),
                 "1.0000 0.0000 0.4961 0.0000 1.0000 0.4961 0.0000 1.0000 0.0000 0.4961 0.0000 0.4961");
    EXPECT_EQ(writeJson("quorvane/ravelox/paks/User_Content/Example-GenMix7-A.ravelox"), kExample);
}

TEST_F(MixTextsTest, ResetMixWritesTheGlobalRecordOnly) {
    app->strictHarmony = 1;  // as a reset leaves it
    // Without a current pak there is no folder to name: no location at all.
    ASSERT_EQ(app->currentPak(), nullptr);
    EXPECT_EQ(writeJson("any/where/Mine.ravelox"), R"({"m":[{"g":[0,120,1,"C"]}]})");
    writePak("P1", "");
    app->scanPaks();
    ASSERT_TRUE(app->selectPak("P1", 0));
    EXPECT_EQ(writeJson("any/where/Mine.ravelox"), R"({"m":[{"g":[0,120,1,"C",2,"quorvane/ravelox/paks/P1/Mine.ravelox"]}]})");
}

TEST_F(MixTextsTest, JsonEdgeCases) {
    struct Case {
        const char* what;
        std::string doc;
        bool ok;
        std::function<void()> check;
    };
    const std::string long300(300, 'a');
    const Case cases[] = {
        {"a cell past the grid is ignored with its pairs",
         R"({"m":[{"t0":[{"c9":[5,8,1,2]},{"c1":[5,3]}]}]})", true,
         [this]() {
             EXPECT_EQ(cell(1, 0)->data.repeatCount, 3);
             EXPECT_EQ(app->trackLocked[0], -1);
             EXPECT_EQ(app->trackPan[0], 64);
         }},
        {"t-1 is track 0, never the globals", R"({"m":[{"t-1":[0,99]}]})", true,
         [this]() {
             EXPECT_EQ(app->tempo.bpm, 120);
             EXPECT_EQ(app->trackVolume[0], 99);
         }},
        {"a track past the grid is ignored", R"({"m":[{"t4":[0,10]},{"t99999999999":[0,10]}]})", true,
         [this]() { EXPECT_EQ(app->trackVolume[3], 86); }},
        {"values that index tables are brought into range",
         R"({"m":[{"t0":[1,300,5,9,{"c0":[1,5,17,40,18,20]},{"c1":[17,-40,18,-3]}]},{"t1":[0,-5,1,-1,5,2]}]})", true,
         [this]() {
             EXPECT_EQ(app->trackPan[0], 127);
             EXPECT_EQ(app->trackLocked[0], -1);
             EXPECT_EQ(cell(0, 0)->data.skipState, 0);
             EXPECT_EQ(cell(0, 0)->data.rule.pitchOffset, 23);
             EXPECT_EQ(cell(0, 0)->data.rule.rootChoice, 12);
             EXPECT_EQ(cell(1, 0)->data.rule.pitchOffset, -24);
             EXPECT_EQ(cell(1, 0)->data.rule.rootChoice, 0);
             EXPECT_EQ(app->trackVolume[1], 0);
             EXPECT_EQ(app->trackPan[1], 0);
             EXPECT_EQ(app->trackLocked[1], 2);
         }},
        {"a cell record outside a track is ignored", R"({"m":[{"g":[0,90]},{"c0":[3,2,4,1]}]})", true,
         [this]() {
             EXPECT_EQ(app->tempo.bpm, 90);
             EXPECT_EQ(app->msmt, 3);
             EXPECT_EQ(app->msss, 0);
         }},
        {"a float is skipped without moving the id", R"({"m":[{"t0":[{"c0":[5,1.5,6,2]}]}]})", true,
         [this]() {
             EXPECT_EQ(cell(0, 0)->data.repeatCount, 6);
             EXPECT_EQ(cell(0, 0)->data.generativeLength, 0);
         }},
        {"pairs after a cell record go to the cell", R"({"m":[{"t0":[{"c0":[5,2]},6,4]}]})", true,
         [this]() { EXPECT_EQ(cell(0, 0)->data.generativeLength, 4); }},
        {"entities, Circle and unknown keys",
         R"({"m":[{"g":[23,"a &amp; b",24,"Circle",11,"1 &amp; 2"]},{"x":[{"g":[]}]},{"zz":[3,2]}]})", true,
         [this]() {
             EXPECT_STREQ(app->visual.name.c_str(), "a & b");
             EXPECT_STREQ(app->visual.shape.c_str(), "Rain");
             EXPECT_STREQ(app->scaleRuleText.c_str(), "1 & 2");
             EXPECT_EQ(app->scaleRulePreset, 1);
             EXPECT_EQ(app->msmt, 3);
         }},
        {"custom words need the share header", R"({"m":[{"g":[15,"hello"]}]})", true,
         [this]() { EXPECT_TRUE(app->customWords.isEmpty()); }},
        {"an unsafe location never becomes the mix path",
         R"({"m":[{"g":[2,"quorvane/../../etc/x.ravelox"]},{"g":[2,"/tmp/x.ravelox"]},{"g":[2,")" + long300 + R"("]}]})",
         true,
         [this]() {
             EXPECT_EQ(app->locationRead, 0);
             EXPECT_STREQ(app->mixPath.c_str(), "kept");
         }},
        {"a safe location does", R"({"m":[{"g":[2,"quorvane/ravelox/paks/P/x.ravelox"]}]})", true,
         [this]() {
             EXPECT_EQ(app->locationRead, 1);
             EXPECT_STREQ(app->mixPath.c_str(), "quorvane/ravelox/paks/P/x.ravelox");
         }},
        {"a syntax error keeps what was applied", R"({"m":[{"g":[0,99,3,2,)", false,
         [this]() {
             EXPECT_EQ(app->tempo.bpm, 99);
             EXPECT_EQ(app->msmt, 2);
         }},
        {"reading a cell record clears its skip state; repeat range 1 stays", R"({"m":[{"t0":[{"c2":[9,1]}]}]})", true,
         [this]() {
             EXPECT_EQ(cell(2, 0)->data.skipState, 0);
             EXPECT_EQ(cell(2, 0)->data.repeatRange, 1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        freshApp();
        app->mixPath = "kept";
        cell(2, 0)->data.skipState = 2;
        EXPECT_EQ(readJson(c.doc), c.ok);
        c.check();
    }
}

TEST_F(MixTextsTest, CustomWordsWithTheShareHeader) {
    std::string words;
    for (int i = 0; i < 150; ++i) words += "\xC3\xA9";
    ASSERT_TRUE(readJson(R"({"m":[{"g":[15,")" + words + R"("]}]})", true));
    EXPECT_EQ(app->customWords.getCharCount(), 140);
    EXPECT_TRUE(app->pendingCustomWords.isEmpty());
    ASSERT_TRUE(readJson(R"({"m":[{"g":[15,"x &amp; y"]}]})", true, true));
    EXPECT_STREQ(app->pendingCustomWords.c_str(), "x & y");
    EXPECT_TRUE(app->customWords.isEmpty());
}

TEST_F(MixTextsTest, TextsRoundTripThroughEscaping) {
    cell(0, 0)->data.repeatCount = 2;
    cell(0, 0)->data.rule.harmonyRulePreset = 1;
    cell(0, 0)->data.rule.harmonyRuleValues = "a\"b\\c\td\ne";
    cell(1, 2)->data.skipState = 1;
    cell(1, 2)->data.effects = {1, "<effects a=\"1\">\n  <fxm/>\n</effects>"};  // dropped: no content
    app->visual.me = 0;
    app->strictHarmony = 0;
    int c = 0, r = 0;
    ASSERT_TRUE(mixsteps::fxCellOf(*app, -1, &c, &r));
    app->cellAt(c, r)->data.contentPath = "<fxm>\r\n  <unit t=\"reverb\" p=\"1024=32\"/>\n</fxm>";
    app->fxDisabled[0] = 1;
    const std::string doc = writeJson("m.ravelox");
    EXPECT_NE(doc.find(R"(7,"<fxm><unit t='reverb'p='1024=32'/></fxm>",8,1)"), std::string::npos) << doc;
    EXPECT_NE(doc.find(R"({"t0":[{"c0":[5,2,15,1,16,"a\"b\\c\td\ne"]}]})"), std::string::npos) << doc;
    EXPECT_NE(doc.find(R"({"t2":[{"c1":[1,1]}]})"), std::string::npos) << doc;
    EXPECT_NE(doc.find(",14,0,"), std::string::npos);
    EXPECT_NE(doc.find(",21,0"), std::string::npos);

    freshApp();
    app->strictHarmony = 1;
    ASSERT_TRUE(readJson(doc));
    EXPECT_STREQ(cell(0, 0)->data.rule.harmonyRuleValues.c_str(), "a\"b\\c\td\ne");
    EXPECT_EQ(cell(1, 2)->data.skipState, 1);
    EXPECT_STREQ(fxText(-1).c_str(), "<fxm><unit t=\"reverb\"p=\"1024=32\"/></fxm>");
    EXPECT_EQ(app->fxDisabled[0], 1);
    EXPECT_FALSE(app->isStrictHarmony());
    EXPECT_EQ(app->visual.me, 0);
    EXPECT_EQ(writeJson("m.ravelox"), doc);
}

TEST(FxTexts, CompactionAndRestoreByVersion) {
    QvString t("<fxm>\r\n  <unit t=\"reverb\" p=\"1024=32\"/>\n</fxm>");
    compactFxText(t);
    EXPECT_STREQ(t.c_str(), "<fxm><unit t='reverb'p='1024=32'/></fxm>");
    // One pass: four blanks become two, and "> <" no longer matches them.
    QvString four("<a>    <b/></a>");
    compactFxText(four);
    EXPECT_STREQ(four.c_str(), "<a>  <b/></a>");
    QvString tab("a\tb\\");
    compactFxText(tab);
    EXPECT_STREQ(tab.c_str(), "a\\tb\\\\");

    struct Case {
        int version;
        bool force;
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {0, false, "{fxm}{unit t='reverb'/}{/fxm}", "<fxm><unit t=\"reverb\"/></fxm>"},
        {1, false, "{a p='1'/}", "<a p=\"1\"/>"},
        {2, false, "&lt;a p=&quot;1&quot;/&gt;&amp;'", "<a p=\"1\"/>&'"},
        {3, false, "<a p='1'/>{}&amp;", "<a p=\"1\"/>{}&amp;"},
        {7, false, "'", "\""},
        {3, true, "&lt;a p='1'/&gt;", "<a p='1'/>"},
        {0, true, "&apos;{", "'{"},
    };
    for (const Case& c : cases) {
        QvString s(c.in);
        restoreFxText(s, c.version, c.force);
        EXPECT_STREQ(s.c_str(), c.out) << c.version << " " << c.in;
    }
}

TEST(LegacyVolume, VolumeFromGain) {
    struct Case {
        int32_t gain;
        int volume;
    };
    for (const Case c : {Case{0, 0}, Case{-5, 0}, Case{1, 1}, Case{1006, 1}, Case{1007, 2}, Case{4240612, 64},
                         Case{4240613, 64}, Case{4240614, 65}, Case{16777215, 127}, Case{16777216, 127},
                         Case{0x7FFFFFFF, 127}})
        EXPECT_EQ(volumeFromGain(c.gain), c.volume) << c.gain;
}

TEST_F(MixTextsTest, LegacyForm) {
    const std::string doc =
        "<?xml version=\"1.0\"?>\n<Ravelox>\n<version value=\"1\"></version>\n"
        "<global msmt=\"2\" tempo=\"100\" tstop=\"3\" root=\"G\" lock=\"9\" "
        "fx=\"{fxm}{unit t='reverb' p='1024=32'/}{/fxm}\" fxd=\"1\"></global>\n"
        "<track id=\"0\" midivol=\"90\" volume=\"100\" pan=\"10\"><cell id=\"7\" file=\"a.wav\"></cell>"
        "<cell id=\"1\" type=\"2\" sskip=\"40\" mrl2=\"1\"></cell></track>\n"
        "<track id=\"1\" volume=\"16777216\"></track>\n"
        "<track id=\"3\" volume=\"4240613\" celllock=\"8\"></track>\n"
        "<track><cell id=\"2\" type=\"1\"></cell><cell id=\"0\" type=\"9\"></cell></track>\n"
        "<track id=\"9\" midivol=\"1\"></track>\n</Ravelox>\n";
    app->trackVolume[2] = 5;
    ASSERT_TRUE(readLegacy(doc));
    EXPECT_EQ(app->mixFormatVersion, 1);
    EXPECT_EQ(app->msmt, 2);
    EXPECT_EQ(app->tempo.bpm, 100);
    EXPECT_EQ(app->tempo.beats, 3);
    EXPECT_EQ(app->tempo.unit, 4);
    EXPECT_STREQ(app->rootName.c_str(), "G");
    EXPECT_EQ(app->globalLockColumn, -1);
    EXPECT_STREQ(fxText(-1).c_str(), "<fxm><unit t=\"reverb\" p=\"1024=32\"/></fxm>");
    EXPECT_EQ(app->fxDisabled[0], 1);
    EXPECT_EQ(app->trackVolume[0], 90);
    EXPECT_EQ(app->trackPan[0], 10);
    EXPECT_TRUE(cell(3, 0)->data.contentPath.isEmpty());
    EXPECT_EQ(cell(1, 0)->data.skipState, 2);
    EXPECT_EQ(cell(1, 0)->data.streamSkipMs, 40);
    EXPECT_EQ(cell(1, 0)->data.streamFlag, 1);
    EXPECT_EQ(app->trackVolume[1], 127);
    EXPECT_EQ(app->trackVolume[3], 64);
    EXPECT_EQ(app->trackLocked[3], -1);
    // The track without an id takes its first cell's: track 2, with volume 127 and pan 64.
    EXPECT_EQ(app->trackVolume[2], 127);
    EXPECT_EQ(cell(2, 2)->data.skipState, 1);
    EXPECT_EQ(cell(0, 2)->data.skipState, 0);
}

TEST_F(MixTextsTest, LegacyRefusals) {
    EXPECT_FALSE(readLegacy("<global fx=\"quorvane/ravelox/fx/none.fxm\"></global>"));
    const std::string longFile = "quorvane/ravelox/paks/P/" + std::string(240, 'x') + ".wav";
    EXPECT_TRUE(readLegacy("<track id=\"0\"><cell id=\"0\" file=\"" + longFile + "\"></cell></track>"));
    EXPECT_TRUE(cell(0, 0)->data.contentPath.isEmpty());
    EXPECT_TRUE(readLegacy("<track id=\"0\"><cell id=\"0\" file=\"quorvane/ravelox/paks/Gone/a.wav\"></cell></track>"));
    EXPECT_STREQ(cell(0, 0)->data.contentPath.c_str(), "quorvane/ravelox/paks/Gone/a.wav");
    EXPECT_EQ(missing.count("Gone"), 1u);

    // A server that cannot be made fails the legacy read; the JSON read does not report it.
    QuietServer::failInit = true;
    EXPECT_FALSE(readLegacy("<global tempo=\"77\"></global>"));
    EXPECT_EQ(app->tempo.bpm, 77);
    EXPECT_TRUE(readJson(R"({"m":[{"g":[0,78]}]})"));
}

TEST_F(MixTextsTest, JsonReportsMissingPaks) {
    writePak("Here", "", {});
    EXPECT_TRUE(readJson(R"({"m":[{"t0":[{"c0":[0,"quorvane/ravelox/paks/Gone/a.wav"]},{"c1":[0,"quorvane/ravelox/paks/Here/b.wav"]}]}]})"));
    EXPECT_EQ(missing.count("Gone"), 1u);
    EXPECT_EQ(missing.count("Here"), 0u);
}

}  // namespace
}  // namespace mixertest
