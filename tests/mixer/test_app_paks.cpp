#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/QvFileSystem.h"
#include "base/QvPlatform.h"
#include "tests/InjectedArchives.h"
#include "tests/mixer/MixerFixture.h"

namespace mixertest {
namespace {

TEST(PakDescription, AttributesAndDefaults) {
    RaveloxPak pak;
    pak.folderName = "Folder";
    const std::string full =
        "<pak displayname=\"Gen Mix\" hidden=\"1\" root=\"D\" tempo=\"90\" scale=\"Major\" outside=\"0\" export=\"0\" "
        "recordings=\"0\" pitchshift=\"0\" timestretch=\"0\"> </pak>";
    EXPECT_EQ(readPakDescription(full.c_str(), static_cast<int>(full.size()), pak), 0);
    EXPECT_STREQ(pak.displayName.c_str(), "Gen Mix");
    EXPECT_STREQ(pak.root.c_str(), "D");
    EXPECT_STREQ(pak.scaleName.c_str(), "Major");
    EXPECT_EQ(pak.tempo, 90);
    EXPECT_EQ(pak.hidden, 1);
    EXPECT_EQ(pak.outside + pak.exportAllowed + pak.recordings + pak.pitchShift + pak.timeStretch, 0);

    // Attributes without blanks between them still read; absent ones take their defaults.
    const std::string packed = "<pak tempo=\"120\"export=\"0\"> </pak>";
    EXPECT_EQ(readPakDescription(packed.c_str(), static_cast<int>(packed.size()), pak), 0);
    EXPECT_STREQ(pak.displayName.c_str(), "Folder");
    EXPECT_EQ(pak.tempo, 120);
    EXPECT_EQ(pak.exportAllowed, 0);
    EXPECT_EQ(pak.outside, 1);
    EXPECT_TRUE(pak.root.isEmpty());
    EXPECT_EQ(pak.hidden, 0);

    EXPECT_EQ(readPakDescription(nullptr, 0, pak), 0);
    EXPECT_EQ(pak.exportAllowed, 1);
    EXPECT_EQ(readPakDescription("garbage", 7, pak), -999);
    EXPECT_STREQ(pak.displayName.c_str(), "Folder");
    const std::string badTempo = "<pak tempo=\"-5\"> </pak>";
    readPakDescription(badTempo.c_str(), static_cast<int>(badTempo.size()), pak);
    EXPECT_EQ(pak.tempo, 0);
}

TEST(PakDescription, LongTextsAreCutOnWholeCharacters) {
    // 127 two-byte characters and one more: 256 bytes, cut to 254 rather than into the last character.
    std::string name;
    for (int i = 0; i < 128; ++i) name += "\xC3\xA9";
    const std::string text = "<pak displayname=\"" + name + "\"> </pak>";
    RaveloxPak pak;
    pak.folderName = "F";
    readPakDescription(text.c_str(), static_cast<int>(text.size()), pak);
    EXPECT_EQ(pak.displayName.length(), 254);
    EXPECT_EQ(std::string(pak.displayName.c_str()), name.substr(0, 254));

    // Ill-formed text loses the lead bytes left without their sequences at the cut.
    QvString broken((std::string(250, 'a') + std::string(10, '\xE3')).c_str());
    cutOnWholeCharacters(broken, kRaveloxTextBytes);
    EXPECT_EQ(broken.length(), 250);

    QvString ascii(std::string(300, 'a').c_str());
    cutOnWholeCharacters(ascii, kRaveloxTextBytes);
    EXPECT_EQ(ascii.length(), 255);
}

TEST(PakDescription, TempoSideText) {
    const std::string side =
        "<?xml version=\"1.0\"?>\n<ravelox_meta\n  path=\"quorvane/ravelox/recordings/t.wav\"\n  tempo=\"120\"\n"
        "  root=\"E\"\n> </ravelox_meta>\n";
    RaveloxContentTempo t;
    EXPECT_TRUE(readTempoSideText(side.c_str(), static_cast<int>(side.size()), t));
    EXPECT_EQ(t.bpm, 120);
    EXPECT_STREQ(t.tempoText.c_str(), "120");
    EXPECT_STREQ(t.root.c_str(), "E");
    // A side file with the path only (a recording made outside a cell) gives no tempo.
    const std::string pathOnly = "<ravelox_meta\n  path=\"x.wav\"\n> </ravelox_meta>\n";
    EXPECT_FALSE(readTempoSideText(pathOnly.c_str(), static_cast<int>(pathOnly.size()), t));
    EXPECT_FALSE(readTempoSideText("<ravelox_meta tempo=\"0\">", 24, t));
    EXPECT_FALSE(readTempoSideText(nullptr, 0, t));
}

TEST(PakDescription, StandardPaksMatchExactly) {
    EXPECT_TRUE(isStandardPak("QV_GenMix1_DMaj"));
    EXPECT_TRUE(isStandardPak("ZZZ_Rests"));
    EXPECT_FALSE(isStandardPak("qv_genmix1_dmaj"));
    EXPECT_FALSE(isStandardPak("Mine"));
    EXPECT_FALSE(isStandardPak(nullptr));
}

// The scan sees the test's own paks only: the program's archives come without their packs.
class AppPaks : public MixerFixture {
protected:
    BuiltinArchivesOnly noBuiltinPaks;
};

TEST_F(AppPaks, ScanReadsEveryPakFolder) {
    writePak("ZZZ_Rests", "displayname=\"Rests\" tempo=\"100\" root=\"G\"", {"rest1.ogg", "notes.txt", "Tune.MID"});
    writePak("Mine", "hidden=\"1\"", {"a.wav", "b.ombrile"});
    writeFile("quorvane/ravelox/paks/Mine/messages/en.asm", "rv_6 \"https://info.example/mine\"\n");
    writeFile("quorvane/ravelox/paks/Bare/x.ogg", "x");
    app->scanPaks();
    ASSERT_EQ(app->getPaks().size(), 3u);
    const RaveloxPak* rests = app->findPakByFolder("zzz_rests");
    ASSERT_NE(rests, nullptr);
    EXPECT_STREQ(rests->displayName.c_str(), "Rests");
    EXPECT_STREQ(rests->path.c_str(), "quorvane/ravelox/paks/ZZZ_Rests");
    EXPECT_EQ(rests->contentNames.size(), 2u);
    EXPECT_EQ(rests->inKitFlag, 1);
    EXPECT_EQ(rests->listVisible, 1);
    const RaveloxPak* mine = app->findPakByFolder("Mine");
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(mine->inKitFlag, 0);
    EXPECT_EQ(mine->listVisible, 0);
    EXPECT_STREQ(mine->infoLink.c_str(), "https://info.example/mine");
    EXPECT_EQ(mine->contentNames.size(), 2u);
    const RaveloxPak* bare = app->findPakByFolder("Bare");
    ASSERT_NE(bare, nullptr);
    EXPECT_STREQ(bare->displayName.c_str(), "Bare");
    EXPECT_EQ(bare->timeStretch, 1);
}

TEST_F(AppPaks, SelectPakByAnyNameOrFallBackToTheDefault) {
    writePak("ZZZ_Rests", "displayname=\"Rests\" tempo=\"100\" root=\"G\"");
    writePak("Mine", "displayname=\"My Pak\" tempo=\"70\" root=\"Bb\"");
    app->scanPaks();
    // Only the core archives are built in, so the default pak is the rests pak.
    EXPECT_STREQ(app->defaultPakPath(), "quorvane/ravelox/paks/ZZZ_Rests");
    for (const char* name : {"My Pak", "quorvane/ravelox/paks/Mine", "mine"}) {
        app->setTempoAndRoot(120, "C");
        EXPECT_TRUE(app->selectPak(name, 0)) << name;
        ASSERT_NE(app->currentPak(), nullptr);
        EXPECT_STREQ(app->currentPak()->folderName.c_str(), "Mine");
        EXPECT_STREQ(app->pakLabel.c_str(), "My Pak");
        EXPECT_EQ(app->tempo.bpm, 120);
    }
    EXPECT_TRUE(app->selectPak("Mine", 1));
    EXPECT_EQ(app->tempo.bpm, 70);
    EXPECT_STREQ(app->rootName.c_str(), "Bb");

    EXPECT_FALSE(app->selectPak("Nothing", 0));
    ASSERT_NE(app->currentPak(), nullptr);
    EXPECT_STREQ(app->currentPak()->folderName.c_str(), "ZZZ_Rests");
}

TEST_F(AppPaks, DecodeTestAndContentFilter) {
    writeFile("mixes/withpak/pak.xml", "<pak> </pak>");
    writeFile("recs/t_ravelox.xml", "<ravelox_meta tempo=\"120\"> </ravelox_meta>");
    const int c = column(0), r = row(0);
    struct Case {
        const char* path;
        int expected;
    } cases[] = {
        {"quorvane/ravelox/paks/A/x.ogg", 1}, {"/QUORVANE/Ravelox/Paks/A/x.ogg", 1}, {"mixes/withpak/x.wav", 1},
        {"recs/t.wav", 1},  {"recs/u.wav", 0}, {"noslash.wav", 0}, {"folder/nodot", 0},
    };
    for (const Case& k : cases)
        EXPECT_EQ(QssAppRavelox::shouldDecodeContent(app.get(), k.path, c, r), k.expected) << k.path;
    app->cellAt(c, r)->data.streamFlag = 1;
    EXPECT_EQ(QssAppRavelox::shouldDecodeContent(app.get(), "quorvane/ravelox/paks/A/x.ogg", c, r), 0);

    for (const char* yes : {"a.ogg", "b.MID", "c.ombrile", "d.wembric", "e.wav"})
        EXPECT_EQ(QssAppRavelox::contentFileFilter(app.get(), yes), 1) << yes;
    for (const char* no : {"a.mxmf", "noext", "c.txt", "d."})
        EXPECT_EQ(QssAppRavelox::contentFileFilter(app.get(), no), 0) << no;
}

class AppStart : public ContentFixture {};

TEST_F(AppStart, StartReadsTheOneShotFilesAndRegistersTheApplication) {
    writeFile("mm_forceskinprefix.tmp", "640x920\n");
    writeFile("mm_forcefixedoptionsprefix.tmp", "kiosk_");
    EXPECT_EQ(raveloxApplication(), nullptr);
    {
        RecordingUi ui;
        QssAppRavelox app(base.get(), 640, 920, nullptr, &ui);
        ASSERT_TRUE(app.start(sound));
        EXPECT_FALSE(app.start(sound));  // once
        EXPECT_EQ(raveloxApplication(), &app);
        EXPECT_EQ(sound->lastApp(), &app);
        EXPECT_STREQ(app.skinPrefix.c_str(), "640x920");
        EXPECT_STREQ(app.fixedOptionsPrefix.c_str(), "kiosk_");
        EXPECT_FALSE(std::filesystem::exists(root + "/mm_forceskinprefix.tmp"));
        EXPECT_FALSE(std::filesystem::exists(root + "/mm_forcefixedoptionsprefix.tmp"));
        ASSERT_NE(app.getAudioCache(), nullptr);
        EXPECT_NE(app.getSharedClock(), nullptr);
        EXPECT_TRUE(sound->skinArchiveRegistered);
        EXPECT_TRUE(base->getFileSystem()->exists("quorvane/ravelox/data/qv_gm.xml", 1));
        // Without a skin the grid is laid out plainly, with its tracks.
        ASSERT_NE(app.getGrid(), nullptr);
        EXPECT_EQ(app.trackVolume.size(), static_cast<size_t>(app.getGrid()->trackCount));
        EXPECT_EQ(app.fxDisabled.size(), app.trackVolume.size() + 1);
        EXPECT_EQ(app.cellAt(app.getGrid()->columns, 0), nullptr);
        EXPECT_EQ(app.cellAt(0, -1), nullptr);
        // The option defaults.
        EXPECT_EQ(app.options.micrec.recordbars, 2);
        EXPECT_EQ(app.options.random.tracks, 6);
        EXPECT_STREQ(app.options.visd.name.c_str(), "Vortex");
        EXPECT_EQ(app.getMasterGain(), 1 << 24);
        EXPECT_EQ(app.msmt, 3);
        EXPECT_EQ(app.globalLockColumn, -1);
    }
    EXPECT_EQ(raveloxApplication(), nullptr);
    EXPECT_EQ(sound->lastApp(), nullptr);
}

}  // namespace
}  // namespace mixertest
