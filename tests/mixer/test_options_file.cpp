#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/QvContext.h"
#include "base/QvFile.h"
#include "mixer/RaveloxOptionsFile.h"
#include "tests/FileWriteLayers.h"
#include "tests/mixer/MixerFixture.h"

namespace mixertest {
namespace {

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<RaveloxPak> onePak(const char* folder, int inKit) {
    std::vector<RaveloxPak> paks(1);
    paks[0].folderName = folder;
    paks[0].inKitFlag = inKit;
    return paks;
}

const RaveloxDeviceLimits kDevice{48000, 2};

TEST(OptionsText, DefaultFileLineByLine) {
    std::string text;
    formatOptionsText(text, RaveloxOptions(), onePak("QV_GenMix7", 1));
    const std::vector<std::string> expected = {
        "<?xml version=\"1.0\"?>",
        "<options>",
        "  <version value=\"2\"> </version>",
        "  <visd name=\"Vortex\" shape=\"Rain\" mwwyw=\"1\" wdm=\"0\" wd=\"1\" gwwsm=\"1\" rm=\"1\" me=\"1\" te=\"1\"> </visd>",
        "  <audio default2=\"22050,2;\"> </audio>",
        "  <mixrec recmode=\"0\" numberbars2=\"2\" name=\"\" folderpath=\"\" bitdepth=\"16\" channels=\"2\" "
        "primaryformat=\"WAV\" subformat=\"\"  frequency=\"22050\" > </mixrec>",
        "  <mixdown numberbars=\"4\" channels=\"2\"  frequency=\"44100\" > </mixdown>",
        "  <micrec latency=\"0\" inputfx=\"0\" name=\"\" folderpath=\"\" recordbars=\"2\" countdownbarszero=\"0\" "
        "bitdepth=\"16\" channels=\"1\" primaryformat=\"WAV\" subformat=\"\"  frequency=\"22050\"> </micrec>",
        "  <aimfx4  inputfx=\"\"> </aimfx4>",
        "  <sample fullname=\"0\"> </sample>",
        "  <showvolbar value=\"1\"> </showvolbar>",
        "  <dls defred=\"0\" file=\"\" red=\"0\" poly=\"32\" chorus=\"1\" reverb=\"1\" boost=\"0\" spmidi=\"1\"> </dls>",
        "  <fxmedit level=\"0\"> </fxmedit>  <volume midi=\"127\"> </volume>",
        "  <random  bcp=\"40\" cells=\"2\" genpercent=\"50\" gbmax=\"16\" gbmin=\"8\" gbrange=\"8\" pan=\"64\" "
        "rampmax=\"0\" rampmin=\"0\" rmr=\"1\" ucf=\"1\" repmax=\"7\" repmin=\"1\" reprange=\"3\" tempo=\"10\" "
        "tracks=\"6\" usedcells=\"0\" volmin=\"40\" volmax86=\"86\" looptracks=\"0\" showgenpaks=\"1\" "
        "showlooppaks=\"0\"> </random>",
        "  <kitrand2  kUVZfR2VuTWl4Nw===\"1\">  </kitrand2>  <fxeq   prop=\"\">  </fxeq>  <audiodev   bssf=\"0\"  "
        "bc=\"0\">  </audiodev></options>",
    };
    EXPECT_EQ(linesOf(text), expected);
    EXPECT_EQ(text.back(), '\n');
}

TEST(OptionsText, WrittenSettingsReadBack) {
    RaveloxOptions o;
    o.audioRate = 44100;
    o.audioChannels = 1;
    o.visd.name = "Particles";
    o.visd.shape = "Star";
    o.visd.mwwyw = 0;
    o.visd.wdm = 1;
    o.visd.wd = o.visd.gwwsm = o.visd.rm = o.visd.me = o.visd.te = 0;
    o.mixrec = {1, 5, "mymix_", "rec/mix", 24, 1, "OGG", "Q5", 44100};
    o.mixdown = {8, 1, 22050};
    o.micrec.latency = 120;
    o.micrec.inputfx = 1;
    o.micrec.name = "voice_";
    o.micrec.folderpath = "rec/mic";
    o.micrec.recordbars = 6;
    o.micrec.countdownbarszero = 1;
    o.micrec.bitdepth = 8;
    o.micrec.channels = 2;
    o.micrec.primaryformat = "AU";
    o.micrec.subformat = "ulaw";
    o.micrec.frequency = 11025;
    o.micrec.lemrl2 = 1;
    o.aimfx4InputFx = "<fxm><unit t=\"compressor\" p=\"1024=1;\"/></fxm>";
    o.pakLastSelected = "Gen Mix 7";
    o.pakMix = "quorvane/ravelox/paks/QV_GenMix7/a & b.ravelox";
    o.sampleFullName = 1;
    o.forceSkin = "skin_big";
    o.showVolBar = 0;
    o.dls = {1, "banks/my.dls", 1, 64, 0, 0, 1, 0};
    o.fxmeditLevel = 1;
    o.volumeMidi = 90;
    o.random = {10, 3, 70, 2, 5, 4, 30, 9, 8, 0, 0, 2, 6, 1, 25, 5, 1, 20, 100, 1, 0, 1};
    o.fxeqProp = "<fxm><unit t=\"eq\" p=\"1024=2;\"/></fxm>";
    o.audiodevBssf = 512;
    o.audiodevBc = 4;
    std::string text;
    formatOptionsText(text, o, onePak("QV_GenMix7", 0));

    RaveloxOptions back;
    readEarlyOptionsText(text.data(), static_cast<int>(text.size()), back);
    readOptionsText(text.data(), static_cast<int>(text.size()), back, kDevice);
    // Written but never restored: the recording mode, the microphone's channel count; lemrl2 is not written.
    RaveloxOptions want = o;
    want.mixrec.recmode = 0;
    want.micrec.channels = 1;
    want.micrec.lemrl2 = 0;
    std::string a, b;
    formatOptionsText(a, want, {});
    formatOptionsText(b, back, {});
    EXPECT_EQ(b, a);
    EXPECT_EQ(back.micrec.lemrl2, 0);
    EXPECT_STREQ(back.pakMix.c_str(), o.pakMix.c_str());

    std::vector<RaveloxPak> paks = onePak("QV_GenMix7", 1);
    paks.push_back(onePak("QV_New", 0)[0]);
    readKitRandText(text.data(), static_cast<int>(text.size()), paks);
    EXPECT_EQ(paks[0].inKitFlag, 0);
    EXPECT_EQ(paks[1].inKitFlag, 1);  // not listed: in kits
}

TEST(OptionsText, EdgeCases) {
    struct Case {
        const char* what;
        std::string text;
        std::function<bool(const RaveloxOptions&)> check;
    };
    const std::string cut300(300, 'n');
    const Case cases[] = {
        {"channels above 2 are refused; the rate within the device",
         "<audio default2=\"44100,3;\"> </audio>", [](const RaveloxOptions& o) { return o.audioRate == 44100 && o.audioChannels == 2; }},
        {"a rate above the device is refused", "<audio default2=\"96000,1;\"> </audio>",
         [](const RaveloxOptions& o) { return o.audioRate == 22050 && o.audioChannels == 1; }},
        {"master volume 5", "<volume midi=\"5\"> </volume>", [](const RaveloxOptions& o) { return o.volumeMidi == 20; }},
        {"master volume 0", "<volume midi=\"0\"> </volume>", [](const RaveloxOptions& o) { return o.volumeMidi == 20; }},
        {"Circle reads as Rain", "<visd shape=\"Circle\"> </visd>",
         [](const RaveloxOptions& o) { return o.visd.shape.compare("Rain") == 0; }},
        {"older unquoted switches give the defaults", "<visd name=\"V\" shape=\"S\" mwwyw=0 wd=0 me=0> </visd>",
         [](const RaveloxOptions& o) { return o.visd.mwwyw == 1 && o.visd.wd == 1 && o.visd.me == 1; }},
        {"me is not found inside name", "<visd name=\"0\" me=\"1\"> </visd>",
         [](const RaveloxOptions& o) { return o.visd.me == 1 && o.visd.name.compare("0") == 0; }},
        {"bit depth and rate 0", "<micrec bitdepth=\"0\" frequency=\"0\" channels=\"2\"> </micrec>",
         [](const RaveloxOptions& o) { return o.micrec.bitdepth == 16 && o.micrec.frequency == 22050 && o.micrec.channels == 1; }},
        {"an empty value is absent", "<mixrec name=\"\" bitdepth=\"\"> </mixrec>",
         [](const RaveloxOptions& o) { return o.mixrec.name.compare("keep") == 0 && o.mixrec.bitdepth == 16; }},
        {"cells in hexadecimal", "<random cells=\"0x3\" usedcells=\"1\"> </random>",
         [](const RaveloxOptions& o) { return o.random.cells == 3 && o.random.usedcells == 1 && o.random.tracks == 6; }},
        {"no random element: every default", "<options></options>",
         [](const RaveloxOptions& o) { return o.random.bcp == 40 && o.random.volmax86 == 86 && o.random.showgenpaks == 1; }},
        {"red apart from defred", "<dls defred=\"1\" red=\"3\"> </dls>",
         [](const RaveloxOptions& o) { return o.dls.defred == 1 && o.dls.red == 3; }},
        {"red without defred", "<dls red=\"2\"> </dls>",
         [](const RaveloxOptions& o) { return o.dls.defred == 0 && o.dls.red == 2; }},
        {"single-quoted input chain", "<aimfx4 inputfx=\"<fxm><unit t='compressor'/></fxm>\"> </aimfx4>",
         [](const RaveloxOptions& o) { return o.aimfx4InputFx.compare("<fxm><unit t=\"compressor\"/></fxm>") == 0; }},
        {"escaped input chain", "<aimfx4 inputfx=\"&lt;fxm/&gt;\"> </aimfx4>",
         [](const RaveloxOptions& o) { return o.aimfx4InputFx.compare("<fxm/>") == 0; }},
        {"long texts are cut", "<forceskin value=\"" + cut300 + "\"> </forceskin><mixrec primaryformat=\"" + cut300 + "\"> </mixrec>",
         [](const RaveloxOptions& o) { return o.forceSkin.length() == 254 && o.mixrec.primaryformat.length() == 29; }},
        {"record bars below 1", "<micrec recordbars=\"-3\"> </micrec>",
         [](const RaveloxOptions& o) { return o.micrec.recordbars == 1; }},
    };
    for (const Case& c : cases) {
        RaveloxOptions o;
        o.mixrec.name = "keep";
        readOptionsText(c.text.data(), static_cast<int>(c.text.size()), o, kDevice);
        EXPECT_TRUE(c.check(o)) << c.what;
    }
}

class OptionsFileTest : public MixerFixture {};

TEST_F(OptionsFileTest, ShippedFixedOptions) {
    RaveloxOptionsFile file(base.get());
    RaveloxOptions o;
    QvString baseName;
    ASSERT_EQ(file.readFixedOptions("quorvane/ravelox/fixedoptions.xml", o, kDevice, baseName, "fallback"), 0);
    EXPECT_STREQ(o.mixrec.name.c_str(), "mix_");
    EXPECT_STREQ(o.micrec.name.c_str(), "mic_");
    EXPECT_STREQ(baseName.c_str(), "My Mix");
    EXPECT_STREQ(o.aimfx4InputFx.c_str(),
                 "<fxm><unit t=\"compressor\" p=\"1024=0;1025=.022;1026=.344;1027=2.6;1028=-20.;1029=-2.;1030=6.4;"
                 "1031=0.;\"/></fxm>");
    EXPECT_EQ(o.audioRate, 22050);
    EXPECT_EQ(o.audioChannels, 2);
    EXPECT_EQ(file.readFixedOptions("quorvane/ravelox/nofixedoptions.xml", o, kDevice, baseName, "x"), -999);
}

TEST_F(OptionsFileTest, WriteLoadAndAFailedWriteKeepsTheOldFile) {
    RaveloxOptionsFile file(base.get());
    RaveloxOptions o;
    o.volumeMidi = 99;
    o.fxeqProp = "<fxm a=\"1\"/>";
    o.audiodevBssf = 2048;
    std::vector<RaveloxPak> paks = onePak("QV_GenMix7", 0);
    {
        // Synced before it is renamed into place.
        filewrites::RecordingWriteLayer layer;
        ASSERT_EQ(file.writeOptions(kRaveloxOptionsPath, o, paks), 0);
        ASSERT_EQ(layer.calls.size(), 6u);
        EXPECT_EQ(layer.calls[2].substr(0, 5), "sync ");
        EXPECT_EQ(layer.calls[4].substr(0, 7), "rename ");
    }

    RaveloxOptions back;
    EXPECT_EQ(file.readOptions(back, kDevice), -999);  // nothing kept yet
    ASSERT_EQ(file.loadOptionsFile(kRaveloxOptionsPath, back), 0);
    EXPECT_STREQ(back.fxeqProp.c_str(), "<fxm a=\"1\"/>");
    EXPECT_EQ(back.audiodevBssf, 2048);
    ASSERT_EQ(file.readOptions(back, kDevice), 0);
    EXPECT_EQ(back.volumeMidi, 99);
    paks[0].inKitFlag = 1;
    EXPECT_EQ(file.readKitRandOptions(paks), 0);
    EXPECT_EQ(paks[0].inKitFlag, 0);
    EXPECT_FALSE(file.hasKeptText());

    // A write that cannot complete (a full disk) keeps the old file whole.
    const QvString disk = getDocumentsFilePath(base.get(), kRaveloxOptionsPath);
    o.volumeMidi = 50;
    {
        filewrites::RefusingWriteLayer full(filewrites::RefusingWriteLayer::kWrite);
        EXPECT_EQ(file.writeOptions(kRaveloxOptionsPath, o, paks), -999);
        EXPECT_EQ(full.refusals, 1);
    }
    ASSERT_EQ(file.loadOptionsFile(kRaveloxOptionsPath, back), 0);
    ASSERT_EQ(file.readOptions(back, kDevice), 0);
    EXPECT_EQ(back.volumeMidi, 99);

    std::filesystem::remove(disk.c_str());
    EXPECT_EQ(file.loadOptionsFile(kRaveloxOptionsPath, back), -999);
}

}  // namespace
}  // namespace mixertest

namespace mixertest {
namespace {

TEST_F(OptionsFileTest, StartupStepsAndShutdown) {
    const std::string options =
        "<options><volume midi=\"90\"> </volume><mixrec name=\"own_\"> </mixrec><dls defred=\"1\"> </dls>"
        "<audio default2=\"44100,1;\"> </audio><audiodev  bssf=\"2048\"  bc=\"100\"> </audiodev>"
        "<kitrand2  kUVZfR2VuTWl4Nw===\"0\"> </kitrand2></options>";
    writeFile(kRaveloxOptionsPath, options);
    RaveloxOptionsFile file(base.get());
    QvString baseName;
    const int buffersBefore = sound->bufferCount();
    readStartupOptions(*app, file, RaveloxDeviceLimits{48000, 2}, baseName);
    EXPECT_EQ(app->getMasterVolume(), 90);
    EXPECT_STREQ(app->options.mixrec.name.c_str(), "own_");  // over the fixed file's "mix_"
    EXPECT_STREQ(app->options.micrec.name.c_str(), "mic_");
    EXPECT_STREQ(baseName.c_str(), "My Mix");
    EXPECT_EQ(app->options.audioRate, 44100);
    EXPECT_EQ(app->options.audioChannels, 1);
    EXPECT_TRUE(sound->dlsDefred());
    EXPECT_EQ(sound->blockFrames(), 2048);
    EXPECT_EQ(sound->bufferCount(), buffersBefore);  // 100 is refused
    std::vector<RaveloxPak> paks(1);
    paks[0].folderName = "QV_GenMix7";
    paks[0].inKitFlag = 1;
    file.readKitRandOptions(paks);
    EXPECT_EQ(paks[0].inKitFlag, 0);

    app->setMasterVolume(60);
    ASSERT_EQ(writeApplicationOptions(*app), 0);
    RaveloxOptions back;
    ASSERT_EQ(file.loadOptionsFile(kRaveloxOptionsPath, back), 0);
    ASSERT_EQ(file.readOptions(back, RaveloxDeviceLimits{48000, 2}), 0);
    EXPECT_EQ(back.volumeMidi, 60);
    EXPECT_EQ(back.dls.defred, 1);
    EXPECT_EQ(back.audiodevBssf, 2048);
}

}  // namespace
}  // namespace mixertest
