// The layouts and texts of the main menu, the settings, the visual settings and the help as the archives ship them: each layout
// row's gadgets with their types, the dialogs binding no handler table (they answer through their own
// notifications), and help texts whose help: links all name a topic present, using every mark-up element.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "mixer_ui/RaveloxHelpDialog.h"
#include "mixer_ui/RaveloxMenuDialog.h"
#include "mixer_ui/RaveloxSettingsDialog.h"
#include "mixer_ui/RaveloxVisualSettingsDialog.h"
#include "mixer_ui/RaveloxFxDialog.h"
#include "mixer_ui/RaveloxNewDialog.h"
#include "mixer_ui/RaveloxNewSettingsDialog.h"
#include "mixer_ui/RaveloxShareFilesDialog.h"
#include "tests/mixer_ui/MixerHarness.h"
#include "tests/ui/LayoutLint.h"
#include "ui/StringResource.h"

namespace mixeruitest {
namespace {

const std::string kResources = RAVELOX_RESOURCES_DIR;

RaveloxScreen* lintScreen = nullptr;
QvDialog* openMenu(QvWidget*) { return createMainMenuDialog(*lintScreen); }
QvDialog* openSettings(QvWidget*) { return createSettingsDialog(*lintScreen); }
QvDialog* openHelp(QvWidget*) { return createHelpDialog(*lintScreen); }
QvDialog* openVisualSettings(QvWidget*) { return openVisualSettingsDialog(*lintScreen); }
QvDialog* openNewMix(QvWidget*) { return createNewDialog(*lintScreen); }
QvDialog* openNewMixSettings(QvWidget*) {
    return createNewSettingsDialog(*lintScreen, &lintScreen->getApp()->options.random);
}
QvDialog* openFx(QvWidget*) { return createFxDialog(*lintScreen, "reverb", true); }
QvDialog* openShareFiles(QvWidget* parent) { return showShareFilesDialog(parent); }

const uitest::LayoutCase kLayouts[] = {
    {"ravelox_menu",
     {{"visualiserbutton", "button"}, {"mixerbutton", "button"}, {"newbutton", "button"}, {"openbutton", "button"},
      {"savebutton", "button"}, {"importbutton", "button"}, {"exportbutton", "button"}, {"morebutton", "button"},
      {"helpbutton", "button"}, {"settingsbutton", "button"}, {"previewbutton", "button"},
      {"vizsettingsbutton", "button"}, {"playbutton", "button"}, {"stopbutton", "button"}, {"volume", "slider"},
      {"appsbutton", "button"}, {"appstext", "text"}, {"exitbutton", "button"}, {"exittext", "text"},
      {"tidybutton", "button"}, {"tidytext", "text"}},
     &openMenu},
    {"ravelox_settings",
     {{"okbutton", "button"}, {"cancelbutton", "button"}, {"audiooutputlist", "list"},
      {"full_contentfullnamescheckbox", "checkbox"}, {"full_contentautopreviewcheckbox", "checkbox"},
      {"audiooutputtext", "text"}, {"titletext", "text"}, {"audioblocksampleframeslist", "list"},
      {"audioblockcountlist", "list"}, {"audioblocksampleframestext", "text"}, {"audioblockcounttext", "text"}},
     &openSettings},
    {"visualsettings",
     {{"visbutton", "button"}, {"mixerbutton", "button"}, {"playbutton", "button"}, {"stopbutton", "button"},
      {"openbutton", "button"}, {"tweetbutton", "button"}, {"savebutton", "button"}, {"cancelbutton", "button"},
      {"helpbutton", "button"}, {"titletext", "text"}, {"visualiserlist", "list"}, {"shapelist", "list"},
      {"visualpanel", "text"}, {"savethisvisualiserinmixcheckbox", "checkbox"}, {"showlyriccheckbox", "checkbox"},
      {"messageradio", "radio"}, {"wordsradio", "radio"}, {"generatewordswhenshowingmessagecheckbox", "checkbox"},
      {"randomisemessage", "checkbox"}, {"raveloxwordswithyourwordscheckbox", "checkbox"},
      {"musicevents", "checkbox"}, {"tapevents", "checkbox"}, {"tapautoplaycheckbox", "checkbox"},
      {"saveasdefaultsbutton", "button"}, {"lyricwordpooltextarea", "textarea"}, {"importbutton", "button"},
      {"exportbutton", "button"}, {"clearbutton", "button"}, {"visualsettingsbackground", "picture"},
      {"visualisertext", "text"}, {"shapetext", "text"}, {"displaymodeframe", "frame"},
      {"wordextrasframe", "frame"}, {"displayeventsframe", "frame"}, {"tapplayframe", "frame"},
      {"defaultsframe", "frame"}},
     &openVisualSettings},
    // The help dialog over the message box.
    {"messagebox",
     {{"okbutton", "button"}, {"titletext", "text"}, {"cancelbutton", "button"}, {"messagetext", "textarea"},
      {"okcancelbackground", "picture"}, {"alert", "picture"}, {"headingtext", "text"}},
     &openHelp},
    // The new-mix, FX and sharing dialogs.
    {"ravelox_new",
     {{"titletext", "text"}, {"okbutton", "button"}, {"randombutton", "button"}, {"emptybutton", "button"},
      {"templatebutton", "button"}, {"settingsbutton", "button"}, {"showgenpaks", "checkbox"},
      {"showlooppaks", "checkbox"}, {"usecontentfilter", "checkbox"}, {"usedefaultpakselection", "button"},
      {"showpaks", "frame"}, {"newpaklist", "list"}},
     &openNewMix},
    {"ravelox_new_settings",
     {{"titletext", "text"}, {"okbutton", "button", true}, {"cancelbutton", "button", true},
      {"tracksslider", "knob", true}, {"trackslabel", "text"}, {"cellsslider", "knob", true}, {"cellslabel", "text"},
      {"volminslider", "knob", true}, {"volminlabel", "text"}, {"volmaxslider", "knob", true},
      {"volmaxlabel", "text"}, {"panslider", "knob", true}, {"panminlabel", "text"}, {"genslider", "knob", true},
      {"genlabel", "text"}, {"temposlider", "knob", true}, {"tempolabel", "text"},
      {"blankcellsslider", "knob", true}, {"blankcellslabel", "text"}, {"generativeminslider", "knob", true},
      {"generativeminlabel", "text"}, {"generativemaxslider", "knob", true}, {"generativemaxlabel", "text"},
      {"generativerangeslider", "knob", true}, {"generativerangelabel", "text"}, {"repeatminslider", "knob", true},
      {"repeatminlabel", "text"}, {"repeatmaxslider", "knob", true}, {"repeatmaxlabel", "text"},
      {"repeatrangeslider", "knob", true}, {"repeatrangelabel", "text"}, {"rampminslider", "knob", true},
      {"rampminlabel", "text"}, {"rampmaxslider", "knob", true}, {"rampmaxlabel", "text"},
      {"looptrk", "checkbox", true}, {"targetpopulatedcellscheck", "checkbox", true}, {"rootmix", "checkbox", true},
      {"rootcell", "checkbox"}},
     &openNewMixSettings},
    {"ravelox_fx",
     {{"cancelbutton", "button", true}, {"clearbutton", "button", true}, {"editfxbutton", "button", true},
      {"editnetworkbutton", "button", true}, {"enablebutton", "button", true}, {"disablebutton", "button", true},
      {"presetbutton", "button", true}, {"titletext", "text"}},
     &openFx},
    {"sharefilesonnetwork",
     {{"cancelbutton", "button", true}, {"addresslabel", "text"}, {"ipaddress", "textarea"},
      {"sharenetworklabel", "textarea"}},
     &openShareFiles},
};

TEST(MenuLayouts, ParseAndHoldTheirGadgetsAndTexts) {
    for (const uitest::LayoutCase& c : kLayouts) uitest::lintLayoutFiles(kResources, c);
    // The settings page leaves the wireless-streaming box out, and its text with it.
    const std::string settings =
        uitest::readLintFile(kResources + "/ravelox_ui_core_zip/quorvane/gadgets/ravelox_settings/gui.xml");
    EXPECT_EQ(settings.find("airplay"), std::string::npos);
}

TEST(HelpTexts, EveryHelpLinkNamesATopicAndEveryElementIsUsed) {
    const std::string text = uitest::readLintFile(kResources + "/ravelox_ui_text_zip/quorvane/ravelox/strings.xml");
    StringResource strings;
    ASSERT_GT(strings.loadText(text.data(), static_cast<int>(text.size())), 0);
    std::set<std::string> used;
    int links = 0;
    for (const char* topic : {"help", "mixerui", "about", "keys"}) {
        SCOPED_TRACE(topic);
        const std::string body = strings.lookup((std::string("rv_help_") + topic).c_str());
        ASSERT_FALSE(body.empty());
        std::istringstream lines(body);
        std::string line;
        while (std::getline(lines, line)) {
            for (const char* e : {"<a href=\"help:", "<a href=\"find:", "<a href=\"", "<b>", "<hr>", "<cond v=\"", "</cond>"})
                if (line.rfind(e, 0) == 0) used.insert(e);
            if (line.rfind("<a href=\"help:", 0) != 0) continue;
            const size_t start = 14, end = line.find_first_of("#\"", start);
            ASSERT_NE(end, std::string::npos) << line;
            EXPECT_TRUE(strings.contains(("rv_help_" + line.substr(start, end - start)).c_str())) << line;
            ++links;
        }
    }
    EXPECT_EQ(used.size(), 7u);
    EXPECT_GE(links, 4);
    EXPECT_NE(std::string(strings.lookup("rv_help_mixerui")).find("\n<b>TOP AREA\n"), std::string::npos);
    const std::string about = strings.lookup("rv_help_about");
    EXPECT_EQ(about.substr(about.size() - 11), "(build &v;)");
    for (const char* id : {"379", "380", "419", "1333", "1334", "1335"}) EXPECT_TRUE(strings.contains(id)) << id;
}

class MenuHandlers : public MixerHarness {};

TEST_F(MenuHandlers, TheDialogsBindNoHandlerTable) {
    lintScreen = screen();
    for (const uitest::LayoutCase& c : kLayouts) {
        QvDialog* d = c.open(app());
        uitest::lintHandlers(c, d);
        if (d) d->close();
        advance(5);
    }
    lintScreen = nullptr;
}

}  // namespace
}  // namespace mixeruitest
