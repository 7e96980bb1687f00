// The visual settings over the screen: what they show at opening, how each change reaches the mix and the
// defaults, what the close keys and Cancel leave, the words' length and the clipboard, the preview under a
// covering box, and the "New mix?" road from the mixer button.
#include <gtest/gtest.h>

#include <string>

#include "base/QvPlatform.h"
#include "mixer/QssAppRavelox.h"
#include "mixer_ui/RaveloxMenuDialog.h"
#include "mixer_ui/RaveloxScreen.h"
#include "mixer_ui/RaveloxVisualSettingsDialog.h"
#include "mixer_ui/RaveloxVisualiserHost.h"
#include "tests/mixer_ui/MixerHarness.h"
#include "ui/QvGadget.h"
#include "ui/QvGadgetList.h"
#include "ui/QvKeys.h"
#include "ui/QvStdDialogs.h"

namespace {

class VisualSettings : public mixeruitest::MixerHarness {
protected:
    RaveloxVisualiserHost* host() const { return screen()->getVisualisers(); }
    RaveloxVisualSettingsDialog* dialog() const { return RaveloxVisualSettingsDialog::current(); }
    // Over the test mix, playing: its missing loop's box, which a start shows, is put away first.
    void openSettings(bool tapTrack = false) {
        if (!mixer()->isPlaying()) {
            openTestMixAndLookAtTheGrid();
            mixer()->play();
            advance(50);
            if (QvDialog_Alert* alert = alertOnTop()) alert->answer(true);
            advance(50);
            ASSERT_EQ(topDialog(), nullptr);
        }
        if (tapTrack) mixer()->trackRule[11] = QssAppRavelox::kTapTrackRule;
        mixer()->visual.name = "Wave";
        screen()->openPart(RaveloxScreen::kVisualSettings);
        ASSERT_NE(dialog(), nullptr);
        ASSERT_EQ(topDialog(), dialog());
    }
    QvGadget_Checkbox* box(const char* name) const {
        return static_cast<QvGadget_Checkbox*>(dialog()->gadget(name));
    }
    QvGadget_List* list(const char* name) const { return static_cast<QvGadget_List*>(dialog()->gadget(name)); }
    void chooseRow(const char* listName, const char* row) {
        QvGadget_List* l = list(listName);
        const int index = l->findItem(row, -1, false);
        ASSERT_GE(index, 0) << row;
        l->select(index);
        dialog()->onStatus(l, QV_STATUS_LIST_ACTIVATED);
    }
    QvWidget* previewParent() const { return host()->current() ? host()->current()->getParent() : nullptr; }
    QvDialog_Alert* alertOnTop() const { return dynamic_cast<QvDialog_Alert*>(topDialog()); }
    void answerTop(bool yes) {
        QvDialog_Alert* alert = alertOnTop();
        ASSERT_NE(alert, nullptr);
        alert->answer(yes);
        advance(50);
    }
    std::string wordsText() const { return dialog()->gadget("lyricwordpooltextarea")->getText(); }
};

}  // namespace

TEST_F(VisualSettings, OpensOnTheMixsSettingsOverARunningPreview) {
    openSettings(true);
    QvGadget_List* names = list("visualiserlist");
    EXPECT_STREQ(names->getItemText(0), "None");
    EXPECT_STREQ(names->getSelectedText(), "Wave");
    EXPECT_STREQ(list("shapelist")->getSelectedText(), "Rain");
    EXPECT_FALSE(dialog()->gadget("savethisvisualiserinmixcheckbox")->isVisible());
    EXPECT_EQ(box("tapautoplaycheckbox")->isChecked(), 0) << "a tap track is not played automatically";
    EXPECT_EQ(box("wordsradio")->isChecked(), 1);
    EXPECT_EQ(box("messageradio")->isChecked(), 0);
    EXPECT_STREQ(dialog()->gadget("titletext")->getText(), mixer()->displayName.c_str());
    // The preview sits in its panel and is not interactive.
    EXPECT_EQ(previewParent(), dialog()->gadget("visualpanel"));
    EXPECT_FALSE(host()->current()->isInteractive());
    // A preview plays no notes on touch.
    const juce::Point<int> middle = gadgetPoint(dialog()->gadget("visualpanel"));
    press(middle.x, middle.y);
    EXPECT_EQ(host()->current()->heldNote(), -1);
    release(middle.x, middle.y);
    EXPECT_TRUE(mixer()->isPlaying());
    EXPECT_TRUE(dialog()->gadget("stopbutton")->isVisible());
    EXPECT_FALSE(dialog()->gadget("playbutton")->isVisible());
    // No soft keys of its own, both keys reporting the first key's code.
    EXPECT_EQ(hostKeys.first, "");
    EXPECT_EQ(hostKeys.second, "");
    // The frame clock repaints the preview every 50 ms.
    const int paints = host()->current()->paintCount();
    for (int i = 0; i < 4; ++i) {
        advance(50);
        snapshot();
    }
    EXPECT_GE(host()->current()->paintCount(), paints + 4);
}

TEST_F(VisualSettings, ChangesActAtOnceOnTheMixAndTheDefaults) {
    openSettings();
    struct Case {
        const char* gadget;
        int RaveloxVisualOptions::*field;
    } const cases[] = {
        {"showlyriccheckbox", &RaveloxVisualOptions::wd},        {"raveloxwordswithyourwordscheckbox", &RaveloxVisualOptions::mwwyw},
        {"generatewordswhenshowingmessagecheckbox", &RaveloxVisualOptions::gwwsm},
        {"randomisemessage", &RaveloxVisualOptions::rm},         {"musicevents", &RaveloxVisualOptions::me},
        {"tapevents", &RaveloxVisualOptions::te},
    };
    for (const Case& c : cases) {
        const int before = mixer()->visual.*c.field;
        clickGadget(dialog(), c.gadget);
        EXPECT_EQ(mixer()->visual.*c.field, 1 - before) << c.gadget;
        EXPECT_EQ(mixer()->options.visd.*c.field, 1 - before) << c.gadget;
    }
    clickGadget(dialog(), "messageradio");
    EXPECT_EQ(box("wordsradio")->isChecked(), 0);
    EXPECT_EQ(mixer()->visual.wdm, 1);
    EXPECT_EQ(mixer()->options.visd.wdm, 1);
    clickGadget(dialog(), "wordsradio");
    EXPECT_EQ(box("messageradio")->isChecked(), 0);
    EXPECT_EQ(mixer()->visual.wdm, 0);

    // The tap-play box only switches the last track between auto (0) and a tap track (9).
    clickGadget(dialog(), "tapautoplaycheckbox");
    EXPECT_EQ(mixer()->trackRule[11], QssAppRavelox::kTapTrackRule);
    clickGadget(dialog(), "tapautoplaycheckbox");
    EXPECT_EQ(mixer()->trackRule[11], 0);

    chooseRow("visualiserlist", "Horizon");
    EXPECT_STREQ(mixer()->visual.name.c_str(), "Horizon");
    EXPECT_STREQ(mixer()->options.visd.name.c_str(), "Horizon");
    ASSERT_NE(host()->current(), nullptr);
    EXPECT_STREQ(host()->current()->getName(), "QvVisualiser_Horizon");
    EXPECT_EQ(previewParent(), dialog()->gadget("visualpanel"));

    // "None" leaves the panel empty, and closing towards the visualiser then shows none.
    chooseRow("visualiserlist", "None");
    EXPECT_EQ(host()->current(), nullptr);
    dialog()->closeWith(RaveloxVisualSettingsDialog::kToVisualiser);
    advance(50);
    EXPECT_EQ(host()->current(), nullptr);
    EXPECT_FALSE(host()->isShown());
}

TEST_F(VisualSettings, TheCloseKeysKeepTheChangesAndShowTheVisualiser) {
    for (uint32_t code : {uint32_t{QV_KEY_ESCAPE}, uint32_t{QV_KEY_SOFT_OK}, uint32_t{QV_KEY_SOFT_CANCEL}}) {
        SCOPED_TRACE(code);
        if (!dialog()) openSettings();
        ASSERT_NE(dialog(), nullptr);
        clickGadget(dialog(), "musicevents");
        const int me = mixer()->visual.me;
        QvKeyEvent event;
        event.code = code;
        EXPECT_TRUE(dialog()->handleEvent(&event));
        advance(50);
        EXPECT_EQ(dialog(), nullptr);
        EXPECT_EQ(mixer()->visual.me, me);
        ASSERT_NE(host()->current(), nullptr);
        EXPECT_TRUE(host()->coversScreen()) << "back on the full-screen visualiser";
        host()->closeVisualiser();
        advance(50);
        screen()->openPart(RaveloxScreen::kVisualSettings);
    }
}

TEST_F(VisualSettings, CancelPutsBackTheMixButNotTheDefaults) {
    openSettings();
    const RaveloxVisualOptions opened = mixer()->visual;
    chooseRow("visualiserlist", "Vortex");
    chooseRow("shapelist", "None");
    clickGadget(dialog(), "showlyriccheckbox");
    clickGadget(dialog(), "messageradio");
    clickGadget(dialog(), "tapautoplaycheckbox");
    ASSERT_EQ(mixer()->trackRule[11], QssAppRavelox::kTapTrackRule);
    clickGadget(dialog(), "cancelbutton");
    advance(50);
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_STREQ(mixer()->visual.name.c_str(), opened.name.c_str());
    EXPECT_STREQ(mixer()->visual.shape.c_str(), opened.shape.c_str());
    EXPECT_EQ(mixer()->visual.wd, opened.wd);
    EXPECT_EQ(mixer()->visual.wdm, opened.wdm);
    EXPECT_EQ(mixer()->trackRule[11], 0);
    // The defaults keep what was chosen meanwhile.
    EXPECT_STREQ(mixer()->options.visd.name.c_str(), "Vortex");
    EXPECT_STREQ(mixer()->options.visd.shape.c_str(), "None");
    EXPECT_EQ(mixer()->options.visd.wdm, 1);
    ASSERT_NE(host()->current(), nullptr);
    EXPECT_TRUE(host()->coversScreen()) << "the full-screen visualiser of the name put back";
}

TEST_F(VisualSettings, WordsAreKeptTo140CharactersAsTheyComeIn) {
    struct Case {
        size_t length;
        bool cut;
    } const cases[] = {{140, false}, {141, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        openSettings();
        std::string words;
        while (words.size() < c.length) words += "moon ";
        words.resize(c.length);
        setClipboardText(words.c_str());
        clickGadget(dialog(), "importbutton");
        EXPECT_EQ(wordsText(), words.substr(0, 140)) << "the area keeps 140 characters";
        QvDialog_Alert* told = alertOnTop();
        EXPECT_EQ(told != nullptr, c.cut) << "a longer import says it was shortened";
        if (told) answerTop(false);
        dialog()->closeWith(RaveloxVisualSettingsDialog::kToMixer);
        advance(50);
        EXPECT_EQ(std::string(mixer()->customWords.c_str()), words.substr(0, 140));
        EXPECT_EQ(alertOnTop(), nullptr) << "nothing is left to cut on close";
        host()->closeVisualiser();
    }
    // Typed words: the editor that the area opens takes no more than the area keeps.
    openSettings();
    clickGadget(dialog(), "lyricwordpooltextarea");
    auto* editor = dynamic_cast<QvDialog_EditTextDialog*>(topDialog());
    ASSERT_NE(editor, nullptr);
    int limits = 0;
    for (int i = 0; i < editor->getGadgetCount(); ++i)
        if (auto* edit = dynamic_cast<QvGadget_EditText*>(editor->getGadget(i))) {
            EXPECT_EQ(edit->getMaxChars(), 140);
            ++limits;
        }
    EXPECT_EQ(limits, 1);
    editor->answer(false);
    advance(5);
}

TEST_F(VisualSettings, TheClipboardRefusesNothingAndLinksInLowerCase) {
    openSettings();
    struct Case {
        const char* clipboard;
        bool taken;
    } const cases[] = {{"", false}, {"http://x.example/words", false}, {"HTTP:moon river", true},
                       {"moon river", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clipboard);
        dialog()->gadget("lyricwordpooltextarea")->setText("kept");
        setClipboardText(c.clipboard);
        clickGadget(dialog(), "importbutton");
        EXPECT_EQ(wordsText(), c.taken ? c.clipboard : "kept");
        EXPECT_EQ(alertOnTop() != nullptr, !c.taken);
        if (!c.taken) answerTop(false);
    }
    clickGadget(dialog(), "exportbutton");
    int length = 0;
    char* text = getClipboardText(&length);
    EXPECT_STREQ(text, "moon river");
    qvFree(text);
    answerTop(false);  // "Exported!"
    clickGadget(dialog(), "clearbutton");
    EXPECT_EQ(wordsText(), "");
    clickGadget(dialog(), "exportbutton");
    ASSERT_NE(alertOnTop(), nullptr) << "nothing to export";
    answerTop(false);
}

TEST_F(VisualSettings, ACoveringBoxClosesThePreviewAndItsCloseStartsItAgain) {
    openSettings();
    ASSERT_NE(host()->current(), nullptr);
    clickGadget(dialog(), "exportbutton");  // an empty area: an alert over the dialog
    ASSERT_NE(alertOnTop(), nullptr);
    EXPECT_EQ(dialog()->coveringChildren(), 1);
    EXPECT_EQ(host()->current(), nullptr);
    answerTop(false);
    EXPECT_EQ(dialog()->coveringChildren(), 0);
    ASSERT_NE(host()->current(), nullptr);
    EXPECT_EQ(previewParent(), dialog()->gadget("visualpanel"));
}

TEST_F(VisualSettings, SaveAsDefaultsConfirmedWritesTheDefaults) {
    openSettings();
    mixer()->options.visd = RaveloxVisualOptions{};
    chooseRow("visualiserlist", "Shades");
    mixer()->options.visd.name = "Vortex";  // only the saving is to set it now
    box("musicevents")->setChecked(0);
    box("messageradio")->setChecked(1);
    box("wordsradio")->setChecked(0);
    clickGadget(dialog(), "saveasdefaultsbutton");
    answerTop(false);
    EXPECT_STREQ(mixer()->options.visd.name.c_str(), "Vortex") << "Cancel saves nothing";
    EXPECT_EQ(mixer()->options.visd.me, 1);
    clickGadget(dialog(), "saveasdefaultsbutton");
    answerTop(true);
    EXPECT_STREQ(mixer()->options.visd.name.c_str(), "Shades");
    EXPECT_EQ(mixer()->options.visd.me, 0);
    EXPECT_EQ(mixer()->options.visd.wdm, 1);
}

TEST_F(VisualSettings, NewMixFromTheHeldMixerButtonClosesAllAndShowsTheVisualiser) {
    openSettings();
    const std::string before = mixer()->mixPath.c_str();
    holdGadget(dialog(), "mixerbutton", 600);
    ASSERT_NE(alertOnTop(), nullptr) << "held, the mixer button asks \"New mix?\"";
    answerTop(true);
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_EQ(RaveloxMenuDialog::current(), nullptr) << "the menu the close opened is closed again";
    EXPECT_NE(before, mixer()->mixPath.c_str()) << "a new mix";
    ASSERT_NE(host()->current(), nullptr);
    EXPECT_TRUE(host()->coversScreen());

    // Tapped, it goes back to the mixer.
    host()->closeVisualiser();
    screen()->openPart(RaveloxScreen::kVisualSettings);
    ASSERT_NE(dialog(), nullptr);
    clickGadget(dialog(), "mixerbutton");
    advance(50);
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_EQ(host()->current(), nullptr);
    EXPECT_EQ(topDialog(), nullptr);
}

TEST_F(VisualSettings, ReferencePictureWithItsPreview) {
    // The plain kind: how many frames the display shows in a run does not change its picture.
    openSettings();
    chooseRow("visualiserlist", "Black");
    for (int i = 0; i < 10; ++i) advance(50);
    expectMatchesReference(snapshot(), "visual_settings_640x920");
}
