// The main menu over the mixer screen, the actions behind its buttons and the mix list shown in place of the
// grid, driven as a person drives them: keys, clicks on the menu's gadgets and the surface's clock.
#include <gtest/gtest.h>

#include "base/QvPlatform.h"
#include "content/ListList.h"
#include "mixer_ui/RaveloxVisualiserHost.h"
#include "mixer_ui/RaveloxListView.h"
#include "mixer_ui/RaveloxMenuDialog.h"
#include "mixer_ui/RaveloxNewDialog.h"
#include "tests/mixer_ui/MixerHarness.h"
#include "ui/QvGadget.h"
#include "ui/QvGadgetList.h"
#include "ui/QvKeys.h"
#include "ui/QvStdDialogs.h"

namespace mixeruitest {
namespace {

class MainMenu : public MixerHarness {
protected:
    // The test mix, with the alert of its missing loop answered.
    void openMix() {
        openTestMix();
        answerAlerts();
    }
    // Answers the open alerts (the test mix's missing loop has one); the title of the first.
    std::string answerAlerts() {
        std::string first;
        while (auto* alert = dynamic_cast<QvDialog_Alert*>(topDialog())) {
            if (first.empty())
                if (QvGadget* title = alert->findGadget("headingtext")) first = title->getText();
            alert->answer(true);
            settle();
        }
        return first.empty() ? "-" : first;
    }
    RaveloxMenuDialog* openMenu() {
        key(juce::KeyPress::escapeKey);
        // An opened mix shows its pak's splash first, which the first key takes away.
        if (!RaveloxMenuDialog::current()) key(juce::KeyPress::escapeKey);
        RaveloxMenuDialog* menu = RaveloxMenuDialog::current();
        EXPECT_NE(menu, nullptr);
        return menu;
    }
    bool shown(QvDialog* d, const char* name) {
        QvGadget* g = d->findGadget(name);
        return g && g->isVisible();
    }
    int unwiredCount(int part) const { return static_cast<int>(std::count(unwired().begin(), unwired().end(), part)); }
    // Lets a closed dialog go.
    void settle() {
        for (int i = 0; i < 3; ++i) advance(1);
    }
};

TEST_F(MainMenu, PlayAndStopSwapWhileTheMenuIsOpen) {
    openMix();
    mixer()->play();
    answerAlerts();  // playing loads the cells again
    RaveloxMenuDialog* menu = openMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(topDialog(), menu);
    // The host shows no soft keys while the menu is on top.
    EXPECT_EQ(hostKeys.first, "");
    EXPECT_EQ(hostKeys.second, "");
    EXPECT_TRUE(shown(menu, "stopbutton"));
    EXPECT_FALSE(shown(menu, "playbutton"));
    for (const char* hidden : {"appsbutton", "appstext", "exitbutton", "exittext", "tidybutton", "tidytext"})
        EXPECT_FALSE(shown(menu, hidden)) << hidden;
    clickGadget(menu, "stopbutton");
    EXPECT_FALSE(mixer()->isPlaying());
    EXPECT_TRUE(shown(menu, "playbutton"));
    EXPECT_FALSE(shown(menu, "stopbutton"));
    clickGadget(menu, "playbutton");
    EXPECT_TRUE(mixer()->isPlaying());
    answerAlerts();
    EXPECT_TRUE(shown(menu, "stopbutton"));
}

TEST_F(MainMenu, EscapeRunsTheVisualiserActionAndCloses) {
    RaveloxMenuDialog* menu = openMenu();
    ASSERT_NE(menu, nullptr);
    key(juce::KeyPress::escapeKey);
    // The visualiser the screen last had shows; with one shown there is no chooser, so the menu closes.
    EXPECT_TRUE(screen()->getVisualisers()->isShown());
    EXPECT_EQ(unwiredCount(RaveloxScreen::kVisualiser), 0);
    EXPECT_EQ(RaveloxMenuDialog::current(), nullptr);
    settle();
    EXPECT_EQ(topDialog(), nullptr);
}

TEST_F(MainMenu, NewLeavesTheMenuOpenAndOpenShowsTheMixList) {
    openMix();
    RaveloxMenuDialog* menu = openMenu();
    ASSERT_NE(menu, nullptr);
    clickGadget(menu, "newbutton");
    ASSERT_NE(dynamic_cast<RaveloxNewDialog*>(topDialog()), nullptr);
    EXPECT_EQ(RaveloxMenuDialog::current(), menu);
    // Leaving the new-mix dialog makes nothing and leaves the menu.
    key(juce::KeyPress::escapeKey);
    settle();
    EXPECT_EQ(topDialog(), menu);
    clickGadget(menu, "openbutton");
    EXPECT_EQ(RaveloxMenuDialog::current(), nullptr);
    settle();
    EXPECT_EQ(mixer()->viewMode, 1);
    ASSERT_NE(screen()->listGadget(), nullptr);
    EXPECT_TRUE(screen()->listGadget()->isVisible());
    EXPECT_EQ(hostKeys.first, "Done");
}

TEST_F(MainMenu, NewDialogResultsCloseTheMenuAndPlayOrShowTheList) {
    openMix();
    ASSERT_FALSE(mixer()->getPaks().empty());
    const struct {
        int result;
        bool closes, plays;
        int viewMode;
    } cases[] = {{1, true, true, 0}, {2, true, true, 0}, {3, true, false, 1}, {-1, false, false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result);
        mixer()->stop(1);
        mixer()->viewMode = 0;
        screen()->syncListView();
        ASSERT_NE(openMenu(), nullptr);
        mixer()->chosenPak = &mixer()->getPaks().front();
        mixer()->onNewDialogResult(c.result);
        // Results 1 and 2 play 10 ms later, not at once.
        EXPECT_FALSE(mixer()->isPlaying());
        advance(12);
        advance(1);
        EXPECT_EQ(RaveloxMenuDialog::current() == nullptr, c.closes);
        EXPECT_EQ(mixer()->isPlaying(), c.plays);
        EXPECT_EQ(mixer()->viewMode, c.viewMode);
        if (RaveloxMenuDialog* left = RaveloxMenuDialog::current()) left->close();
        settle();
    }
}

TEST_F(MainMenu, TheVolumeSliderSetsTheMasterGain) {
    RaveloxMenuDialog* menu = openMenu();
    ASSERT_NE(menu, nullptr);
    auto* slider = dynamic_cast<QvGadget_Slider_Base*>(menu->findGadget("volume"));
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->getPosition(), mixer()->getMasterVolume());
    slider->setPosition(64, true);
    EXPECT_EQ(mixer()->getMasterVolume(), 64);
    EXPECT_EQ(mixer()->getMasterGain(), 4240613);
}

TEST_F(MainMenu, WithoutAStopButtonPlayToggles) {
    write("quorvane/gadgets/test_menu/gui.xml",
          "<dialog sw=\"640\" sh=\"920\" cat=\"messages.asm\">"
          "<item type=\"button\" name=\"playbutton\" x=\"20\" y=\"20\" w=\"200\" h=\"100\" text=\"1\"/></dialog>");
    write("quorvane/gadgets/test_menu/messages.asm", "1 \"Play\"\n");
    openMix();
    screen()->showMainMenu("quorvane/gadgets/test_menu/gui.xml");
    RaveloxMenuDialog* menu = RaveloxMenuDialog::current();
    ASSERT_NE(menu, nullptr);
    clickGadget(menu, "playbutton");
    EXPECT_TRUE(mixer()->isPlaying());
    answerAlerts();
    clickGadget(menu, "playbutton");
    settle();
    EXPECT_FALSE(mixer()->isPlaying());
}

TEST_F(MainMenu, ALayoutThatFailsLeavesTheMixerAsItWas) {
    openMix();
    const int paints = screen()->gridPaintCount();
    screen()->showMainMenu("quorvane/gadgets/no_such_menu/gui.xml");
    EXPECT_EQ(RaveloxMenuDialog::current(), nullptr);
    EXPECT_EQ(topDialog(), nullptr);
    EXPECT_EQ(mixer()->viewMode, 0);
    EXPECT_FALSE(mixer()->isPlaying());
    EXPECT_GE(screen()->gridPaintCount(), paints);
    // The screen still opens the real one.
    EXPECT_NE(openMenu(), nullptr);
}

// ---- The menu's actions ----

std::vector<std::vector<std::string>> launched;
int recordLaunch(const std::vector<std::string>& argv) {
    launched.push_back(argv);
    return 0;
}

std::string clipboard() {
    int length = 0;
    char* text = getClipboardText(&length);
    std::string out = text ? std::string(text, static_cast<size_t>(length)) : "";
    qvFree(text);
    return out;
}

TEST_F(MainMenu, MenuActions) {
    openMix();
    const std::string mixName = mixer()->displayName.c_str();
    // Export: the question on the link form, answered No: the link alone.
    screen()->runMenuAction(5);
    auto* question = dynamic_cast<QvDialog_Alert*>(topDialog());
    ASSERT_NE(question, nullptr);
    question->answer(false);
    settle();
    const std::string link = clipboard();
    ASSERT_EQ(link.rfind("http://", 0), 0u) << link;
    EXPECT_EQ(link.find("ravelox://"), std::string::npos);

    const struct {
        const char* name;
        std::string clipboardText;
        bool opens;
        const char* alert;  // the first alert's title ("-" none)
    } imports[] = {{"the exported link", link, true, "Problem loading file"}, {"x", "x", false, "Import failed"}};
    for (const auto& c : imports) {
        SCOPED_TRACE(c.name);
        mixer()->mixPath = "quorvane/ravelox/paks/QV_Screen/Elsewhere.ravelox";
        mixer()->displayName = "Elsewhere";
        // Emptied so that only an import fills the cell again; a failed one leaves the mix as it was.
        mixer()->clearCell(mixer()->getGrid()->firstTrackColumn, mixer()->getGrid()->firstTrackRow, 0);
        ASSERT_EQ(setClipboardText(c.clipboardText.c_str()), 0);
        screen()->runMenuAction(4);
        EXPECT_EQ(answerAlerts(), c.alert);
        EXPECT_EQ(std::string(mixer()->displayName.c_str()) != "Elsewhere", c.opens) << mixer()->displayName.c_str();
        // The same mix: its first cell plays the test pak's loop again.
        const mm_cellinfo* first = cell(mixer()->getGrid()->firstTrackColumn, mixer()->getGrid()->firstTrackRow);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(std::string(first->data.contentPath.c_str()) == std::string(kPakFolder) + "one.wav", c.opens);
    }

    // More: three rows with their texts.
    screen()->runMenuAction(6);
    auto* more = dynamic_cast<QvDialog_PopupMenu*>(topDialog());
    ASSERT_NE(more, nullptr);
    QvGadget_List* rows = more->findList("itemlist");
    ASSERT_NE(rows, nullptr);
    ASSERT_EQ(rows->getCount(), 3);
    EXPECT_STREQ(rows->shownText(0), "Share files on the local network");
    EXPECT_STREQ(rows->shownText(1), "Send the mix by e-mail");
    EXPECT_STREQ(rows->shownText(2), "Quit");
    // Its e-mail row: the mail client with the link in the body and nothing attached.
    qvSetLaunchHook(&recordLaunch);
    launched.clear();
    rows->pick(1);
    settle();
    qvSetLaunchHook(nullptr);
    ASSERT_EQ(launched.size(), 1u);
    ASSERT_EQ(launched[0].size(), 2u);
    EXPECT_EQ(launched[0][0], "xdg-email");
    const std::string mail = launched[0][1];
    EXPECT_EQ(mail.rfind("mailto:?subject=", 0), 0u) << mail;
    // The body is the share link of the mix now open (its query mark encoded), which holds the whole mix.
    const size_t body = mail.find("&body=http://ravelox.quorvane.example/%3Frvk");
    ASSERT_NE(body, std::string::npos) << mail;
    EXPECT_GT(mail.size() - body, 200u);
    EXPECT_EQ(mail.find("attach"), std::string::npos);
    if (topDialog() == more) more->close();
    settle();

    // Quit reaches the quit hook once.
    EXPECT_EQ(surface()->getCloseState(), 0);
    screen()->runMenuAction(8);
    EXPECT_EQ(surface()->getCloseState(), 1);
    EXPECT_TRUE(surface()->takeQuitRequest());
    EXPECT_FALSE(surface()->takeQuitRequest());
}

// ---- The mix list in place of the grid ----

TEST_F(MainMenu, ChoosingAMixFromTheListOpensItAndEscapeReturns) {
    screen()->runMenuAction(2);
    QvGadget_List* list = screen()->listGadget();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->isVisible());
    ASSERT_GE(list->getCount(), 2);
    EXPECT_STREQ(list->getItemText(0), mixer()->appText(33));  // the options folded
    // Escape goes back without opening.
    key(juce::KeyPress::escapeKey);
    EXPECT_EQ(mixer()->viewMode, 0);
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(std::string(mixer()->mixPath.c_str()).find("Screen test"), std::string::npos);

    // Right on the options row unfolds them: the delete entry comes second; Left folds them again.
    screen()->runMenuAction(2);
    ASSERT_EQ(list->getSelectedIndex(), 0);
    surface()->dispatchKey(QV_KEY_RIGHT, 0);
    EXPECT_TRUE(mixer()->mixListOptionsUnfolded);
    EXPECT_NE(std::string(list->getItemText(1)).find(mixer()->appText(35)), std::string::npos);
    surface()->dispatchKey(QV_KEY_LEFT, 0);
    EXPECT_FALSE(mixer()->mixListOptionsUnfolded);
    // The Done soft key goes back to the grid too.
    surface()->dispatchKey(RaveloxScreen::kMenuKey, 0);
    EXPECT_EQ(mixer()->viewMode, 0);
    EXPECT_FALSE(list->isVisible());

    screen()->runMenuAction(2);
    const int row = list->findItem(kMixPath, -1, true);
    ASSERT_GE(row, 1);
    list->pick(row);
    answerAlerts();
    settle();
    EXPECT_EQ(mixer()->viewMode, 0);
    EXPECT_FALSE(list->isVisible());
    EXPECT_NE(std::string(mixer()->mixPath.c_str()).find("Screen test"), std::string::npos);
    EXPECT_EQ(hostKeys.first, "Menu");
    EXPECT_GT(screen()->listView()->paintedRows() + 1, 0);
}

}  // namespace
}  // namespace mixeruitest
