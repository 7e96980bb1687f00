// The two record settings dialogs over the mixer screen: the lists they offer for the capture's and the
// output's rates, what their selections store when the dialog is left by any key, the preface without its
// extension, and the recordings folder made inside Documents at every opening.
#include <gtest/gtest.h>

#include <unistd.h>

#include "editors/QssFxDialog_Chorus.h"
#include "tests/mixer_ui/RecordHarness.h"

namespace mixeruitest {
namespace {

TEST(RecordSettingsRows, FormatRowsAndPrefaces) {
    const struct {
        const char* row;
        int bits;
        const char* primary;
        const char* secondary;
    } formats[] = {{"8-bit AU", 8, "AU", ""}, {"16-bit WAV", 16, "WAV", ""}, {"16-bit WAV IMA", 16, "WAV", "IMA"},
                   {"", 0, "", ""}};
    for (const auto& f : formats) {
        const RaveloxRecordFormat r = raveloxParseFormatRow(f.row);
        EXPECT_EQ(r.bits, f.bits) << f.row;
        EXPECT_EQ(r.primary, f.primary) << f.row;
        EXPECT_EQ(r.secondary, f.secondary) << f.row;
    }
    for (auto [typed, stored] : {std::pair{"take1.wav", "take1"}, {"my.take.wav", "my"}, {"take", "take"}, {"", ""}})
        EXPECT_EQ(raveloxPreface(typed), stored) << typed;
}

class RecordSettings : public RecordHarness {
protected:
    template <class Dialog>
    Dialog* open(Dialog* (*create)(RaveloxScreen&)) {
        Dialog* d = create(*screen());
        settle();
        return d;
    }
    static void choose(QvDialog* d, const char* list, const char* row) {
        QvGadget_List* l = d->findList(list);
        ASSERT_NE(l, nullptr) << list;
        ASSERT_GE(l->findAndSelect(row, true), 0) << row;
    }
    void type(QvDialog* d, const char* text) {
        QvGadget* edit = d->findGadget("recordtotext");
        ASSERT_NE(edit, nullptr);
        edit->setText(text);
        d->handleGadgetEvent(edit, QV_STATUS_EDIT_COMMITTED);
    }
};

TEST_F(RecordSettings, TheMicrophoneOffersTheCapturesRatesInMonoAndStoresWhatIsChosen) {
    ASSERT_EQ(capture()->captureRate(), 44100);
    RaveloxMicRecordOptions& o = mixer()->options.micrec;
    o.frequency = 48000;
    o.channels = 2;
    o.folderpath = "elsewhere";
    o.lemrl2 = 1;
    RaveloxMicRecordSettingsDialog* d = open(&createMicRecordSettingsDialog);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(rows(d->list("sampleratelist")),
              (std::vector<std::string>{"44100 Mono", "32000 Mono", "22050 Mono", "11025 Mono", "8000 Mono"}));
    EXPECT_EQ(o.frequency, 44100);
    EXPECT_STREQ(d->list("sampleratelist")->getSelectedText(), "44100 Mono");
    EXPECT_EQ(rows(d->list("countinbarslist")).size(), 4u);
    EXPECT_EQ(rows(d->list("barsdurationlist")).size(), 1000u);
    EXPECT_STREQ(o.folderpath.c_str(), kFolder);
    EXPECT_FALSE(d->findGadget("folderbutton")->isVisible());
    EXPECT_FALSE(d->findGadget("miclooppitchedcheckbox")->isVisible());
    EXPECT_EQ(d->findCheckbox("micplayloopcheckbox")->isChecked(), 0);
    EXPECT_EQ(d->findCheckbox("inputfxcheckbox")->isChecked(), capture()->compressorEnabled() ? 1 : 0);

    choose(d, "sampleratelist", "22050 Mono");
    choose(d, "formatlist", "8-bit AU");
    choose(d, "barsdurationlist", "7");
    choose(d, "countinbarslist", "2");
    type(d, "my.take.wav");
    EXPECT_STREQ(d->findGadget("recordtotext")->getText(), "my");
    clickGadget(d, "micplayloopcheckbox");
    const bool fx = capture()->compressorEnabled();
    clickGadget(d, "inputfxcheckbox");
    // Back keeps the edits.
    EXPECT_TRUE(sendKey(d, QV_KEY_SOFT_CANCEL));
    settle();
    EXPECT_EQ(topDialog(), nullptr);
    EXPECT_EQ(o.frequency, 22050);
    EXPECT_EQ(o.channels, 1);
    EXPECT_EQ(o.bitdepth, 8);
    EXPECT_STREQ(o.primaryformat.c_str(), "AU");
    EXPECT_STREQ(o.subformat.c_str(), "");
    EXPECT_EQ(o.recordbars, 7);
    EXPECT_EQ(o.countdownbarszero, 2);
    EXPECT_STREQ(o.name.c_str(), "my");
    EXPECT_EQ(o.lemrl2, 0);
    EXPECT_EQ(capture()->compressorEnabled(), !fx);
}

TEST_F(RecordSettings, TheMixOffersTheOutputsRatesAndEveryKeyKeepsTheEdits) {
    RaveloxOptions& o = mixer()->options;
    for (uint32_t code : {0x7FFF831Cu, 0x7FFF831Du, 0x7FFF831Eu}) {
        SCOPED_TRACE(code);
        o.mixrec.frequency = 96000;
        o.mixrec.folderpath = "elsewhere";
        RaveloxMixdownRecordSettingsDialog* d = open(&createMixdownRecordSettingsDialog);
        ASSERT_NE(d, nullptr);
        const std::vector<std::string> live = rows(d->list("sampleratelist"));
        ASSERT_EQ(live.size(), 10u);
        EXPECT_EQ(live.front(), "44100 Stereo");
        EXPECT_EQ(live.back(), "8000 Mono");
        EXPECT_EQ(rows(d->list("mixdownsampleratelist")),
                  (std::vector<std::string>{"96000 Stereo", "48000 Stereo", "44100 Stereo", "32000 Stereo",
                                            "22050 Stereo", "11025 Stereo", "8000 Stereo"}));
        EXPECT_EQ(o.mixrec.frequency, 44100);
        EXPECT_STREQ(o.mixrec.folderpath.c_str(), kFolder);
        choose(d, "sampleratelist", "11025 Mono");
        choose(d, "formatlist", "16-bit AU");
        choose(d, "barsdurationlist", "12");
        choose(d, "mixdownsampleratelist", "32000 Stereo");
        choose(d, "mixdownbarsdurationlist", "6");
        type(d, "take1.wav");
        EXPECT_TRUE(sendKey(d, code));
        settle();
        EXPECT_EQ(topDialog(), nullptr);
        EXPECT_EQ(o.mixrec.frequency, 11025);
        EXPECT_EQ(o.mixrec.channels, 1);
        EXPECT_EQ(o.mixrec.bitdepth, 16);
        EXPECT_STREQ(o.mixrec.primaryformat.c_str(), "AU");
        EXPECT_EQ(o.mixrec.numberbars2, 12);
        EXPECT_EQ(o.mixdown.frequency, 32000);
        EXPECT_EQ(o.mixdown.channels, 2);
        EXPECT_EQ(o.mixdown.numberbars, 6);
        EXPECT_STREQ(o.mixrec.name.c_str(), "take1");
    }
}

TEST_F(RecordSettings, TheRecordingsFolderIsMadeInsideDocumentsOnly) {
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    const std::string outside = std::string(here) + "/quorvane";
    ASSERT_FALSE(std::filesystem::exists(outside));
    std::filesystem::remove_all(recordingsDir());
    ASSERT_NE(open(&createMicRecordSettingsDialog), nullptr);
    EXPECT_TRUE(std::filesystem::is_directory(recordingsDir()));
    closeAll();
    std::filesystem::remove_all(recordingsDir());
    ASSERT_NE(open(&createMixdownRecordSettingsDialog), nullptr);
    EXPECT_TRUE(std::filesystem::is_directory(recordingsDir()));
    EXPECT_FALSE(std::filesystem::exists(outside));
}

TEST_F(RecordSettings, TheInputFxButtonEditsTheCapturesInputFx) {
    capture()->setInputFx("<fxm><unit t=\"chorus\" p=\"1024=1\"/></fxm>", -1);
    RaveloxMicRecordSettingsDialog* d = open(&createMicRecordSettingsDialog);
    ASSERT_NE(d, nullptr);
    clickGadget(d, "inputfxbutton");
    settle();
    ASSERT_NE(topDialog(), nullptr);
    EXPECT_NE(topDialog(), d);
    // The editor of the capture's own chain, whose OK sets the capture's text.
    auto* editor = dynamic_cast<QssFxDialog_Chorus*>(topDialog());
    ASSERT_NE(editor, nullptr);
    clickGadget(editor, "cancelbutton");
    settle();
    EXPECT_EQ(topDialog(), d);
}

TEST_F(RecordSettings, TheRecordingDialogsSettingsButtonsOpenThem) {
    RaveloxMicRecordDialog* mic = createMicRecordDialog(*screen());
    ASSERT_NE(mic, nullptr);
    settle();
    clickGadget(mic, "settingsbutton");
    settle();
    EXPECT_NE(dynamic_cast<RaveloxMicRecordSettingsDialog*>(topDialog()), nullptr);
    closeAll();
    RaveloxMixdownRecordDialog* mix = createMixdownRecordDialog(*screen());
    ASSERT_NE(mix, nullptr);
    settle();
    clickGadget(mix, "settingsbutton");
    settle();
    EXPECT_NE(dynamic_cast<RaveloxMixdownRecordSettingsDialog*>(topDialog()), nullptr);
}

}  // namespace
}  // namespace mixeruitest
