// The settings page's output rows, the help viewer's mark-up and the help dialog over the mixer screen.
#include <gtest/gtest.h>

#include "base/QvPlatform.h"
#include "content/ListList.h"
#include "mixer_ui/QssAppHelpViewer.h"
#include "mixer_ui/RaveloxHelpDialog.h"
#include "mixer_ui/RaveloxListView.h"
#include "mixer_ui/RaveloxSettingsDialog.h"
#include "tests/mixer_ui/MixerHarness.h"
#include "ui/QvGadget.h"
#include "ui/QvGadgetList.h"
#include "ui/QvGuiAdaptor.h"
#include "ui/StringResource.h"

namespace mixeruitest {
namespace {

TEST(SettingsRows, OfferedFormatsAndTheirParsing) {
    const struct {
        int deviceRate, deviceChannels, rate, channels;
        std::vector<std::string> rows;
        int selected;
    } cases[] = {
        {22050, 1, 22050, 1, {"22050 Hz mono", "16000 Hz mono"}, 0},
        {44100, 2, 32000, 2,
         {"44100 Hz stereo", "44100 Hz mono", "32000 Hz stereo", "32000 Hz mono", "22050 Hz stereo", "22050 Hz mono",
          "16000 Hz stereo", "16000 Hz mono"},
         2},
        {32000, 2, 11025, 2, {"32000 Hz stereo", "32000 Hz mono", "22050 Hz stereo", "22050 Hz mono",
                              "16000 Hz stereo", "16000 Hz mono"}, -1},
    };
    for (const auto& c : cases) {
        const RaveloxOutputRows r =
            raveloxOutputRows("%d Hz %s", "mono", "stereo", c.deviceRate, c.deviceChannels, c.rate, c.channels);
        EXPECT_EQ(r.rows, c.rows);
        EXPECT_EQ(r.selected, c.selected);
    }
    const struct {
        const char* row;
        bool ok;
        int rate, channels;
    } parsed[] = {{"44100 Hz mono", true, 44100, 1},   {"44100 Hz stereo", true, 44100, 2},
                  {"22050 Hz MONO", true, 22050, 1},   {"0 Hz mono", false, 0, 0},
                  {"Hz mono", false, 0, 0},            {"44100Hz", false, 0, 0}};
    for (const auto& p : parsed) {
        int rate = 0, channels = 0;
        EXPECT_EQ(raveloxParseOutputRow(p.row, "mono", &rate, &channels), p.ok) << p.row;
        if (p.ok) EXPECT_EQ(rate * 10 + channels, p.rate * 10 + p.channels) << p.row;
    }
}

class HelpOnScreen : public MixerHarness {
protected:
    // A viewer over a catalogue of the test's own, a list without a gadget and the screen's font.
    // The topics as (key, text) pairs.
    std::unique_ptr<QssAppHelpViewer> viewer(std::vector<std::pair<std::string, std::string>> topics,
                                             int rowWidth = 10000) {
        std::string xml = "<strings>";
        for (auto& [k, t] : topics) {
            std::string e;
            for (char ch : t) e += ch == '<' ? "&lt;" : ch == '>' ? "&gt;" : ch == '&' ? "&amp;" : std::string(1, ch);
            xml += "<s id=\"" + k + "\">" + e + "</s>";
        }
        xml += "</strings>";
        catalogue = std::make_unique<StringResource>();
        catalogue->loadText(xml.c_str(), static_cast<int>(xml.size()));
        list = std::make_unique<ListList>(5, nullptr, context.get());
        QvGadgetCreate record;
        record.width = 600, record.height = 800;
        gadget = createListGadget(surface(), record, QvListOptions{});
        view = std::make_unique<RaveloxListView>(gadget, ContentListKind::Other, nullptr);
        list->setListGadget(view.get());
        font = screen()->getGuiAdaptor()->getFont(20, true);
        QssAppHelpViewerSetup s;
        s.catalogue = catalogue.get();
        s.list = list.get();
        s.platformTags = "plat_desktop_linux;plat_desktop;desktop;640x832";
        s.normalFont = s.boldFont = font;
        s.version = "5.2.11";
        s.rowWidth = rowWidth;
        return std::make_unique<QssAppHelpViewer>(s);
    }
    void TearDown() override {
        if (list) list->setListGadget(nullptr);
        view.reset();
        if (gadget) gadget->release();
        if (font) font->release();
        MixerHarness::TearDown();
    }
    std::unique_ptr<StringResource> catalogue;
    std::unique_ptr<ListList> list;
    QvGadget_List* gadget = nullptr;
    std::unique_ptr<RaveloxListView> view;
    QvFont* font = nullptr;
};

TEST_F(HelpOnScreen, ViewerMarkUp) {
    auto v = viewer({{"rv_help_help",
                      "<b>Help\n<cond v=\"touchable\">\ntouch\n</cond>\n<cond v=\"plat_desktop\">\ndesk\n</cond>\n"
                      "<cond v=\"plat_mobile_iphone\">\nphone\n</cond>\nTouch Control & Shortcuts\r\n\r\nend"},
                     {"rv_help_about", "<a href=\"help:about\">(build &v;)"}});
    EXPECT_EQ(v->versionText(), "5.2.11, Linux, 64-bit");
    v->setDeviceTags("nottouchable;keyboard");
    ASSERT_EQ(v->showTopic("help", nullptr, 0), 0);
    EXPECT_EQ(v->rows(), (std::vector<std::string>{"<b>Help", "desk", "Touch Control & Shortcuts", "", "end"}));
    v->setDeviceTags("touchable;keyboard");
    ASSERT_EQ(v->showTopic("help", nullptr, 0), 0);
    EXPECT_EQ(v->rows()[1], "touch");
    EXPECT_EQ(v->measureRow("Touch Control & Shortcuts").visible, "Touch Control & Shortcuts");
    // Only the first '&' of a row is looked at.
    EXPECT_EQ(v->measureRow("Fish & chips &v;").visible, "Fish & chips &v;");
    EXPECT_EQ(v->measureRow("<a href=\"help:about\">(build &v;)").visible, "(build 5.2.11, Linux, 64-bit)");
    EXPECT_EQ(v->showTopic("nothing", nullptr, 0), -1);
    EXPECT_EQ(v->rows()[1], "touch");
    // The link row shows the topic about.
    ASSERT_EQ(v->showTopic("about", nullptr, 0), 0);
    list->select(0, false);
    v->activateSelectedRow();
    EXPECT_EQ(v->showPendingTopic(), 0);
    EXPECT_EQ(v->currentTopic(), "about");
}

std::vector<std::vector<std::string>> gLaunched;
int recordLaunch(const std::vector<std::string>& argv) {
    gLaunched.push_back(argv);
    return 0;
}

TEST_F(HelpOnScreen, AWrappedRowIsCutOnAWholeCharacter) {
    std::string line;
    for (int i = 0; i < 1500; ++i) line += "\xC3\xA9";  // e acute, two bytes
    auto v = viewer({{"rv_help_help", line}}, 3000);
    ASSERT_EQ(v->showTopic("help", nullptr, 0), 0);
    ASSERT_GT(v->rows().size(), 1u);
    for (const std::string& r : v->rows()) {
        EXPECT_LE(r.size(), 199u);
        EXPECT_EQ(r.size() % 2, 0u) << r.size();
    }
}

TEST_F(HelpOnScreen, ViewerLinks) {
    auto v = viewer({{"rv_help_help",
                      "<a href=\"find:Target\">go\nfiller\n<b>Target\n<a href=\"ravelox.quorvane.example/x\">web\n"
                      "<a href=\"  file:///tmp/a\">file\n<a href=\"\">empty\n<a href=\"find:nowhere\">lost\n"
                      "<a href=\"help:nothing\">no topic\n<cond v=\"plat_desktop\nhidden\n</cond>\nlast"}});
    ASSERT_EQ(v->showTopic("help", nullptr, 0), 0);
    // A condition without its closing quote hides its block.
    EXPECT_EQ(v->rows().back(), "last");
    EXPECT_EQ(std::count(v->rows().begin(), v->rows().end(), "hidden"), 0);
    qvSetLaunchHook(&recordLaunch);
    gLaunched.clear();
    const struct {
        const char* row;
        int selectedAfter;      // -1: the row itself
        const char* launched;  // null: nothing opened
    } cases[] = {
        {"<a href=\"find:Target\">go", 2, nullptr},
        {"<a href=\"ravelox.quorvane.example/x\">web", -1, "http://ravelox.quorvane.example/x"},
        {"<a href=\"  file:///tmp/a\">file", -1, "file:///tmp/a"},
        {"<a href=\"\">empty", -1, "http://"},
        {"<a href=\"find:nowhere\">lost", -1, nullptr},
        {"<a href=\"help:nothing\">no topic", -1, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        const int row = list->selectByName(c.row, false);
        ASSERT_GE(row, 0);
        gLaunched.clear();
        v->activateSelectedRow();
        // A topic without text leaves the rows as they were.
        EXPECT_EQ(v->showPendingTopic(), std::string(c.row).find("help:") != std::string::npos ? -1 : 0);
        EXPECT_EQ(v->currentTopic(), "help");
        EXPECT_EQ(list->selectedIndex(), c.selectedAfter < 0 ? row : c.selectedAfter);
        if (c.launched) {
            ASSERT_EQ(gLaunched.size(), 1u);
            EXPECT_EQ(gLaunched[0].back(), c.launched);
        } else {
            EXPECT_TRUE(gLaunched.empty());
        }
    }
    qvSetLaunchHook(nullptr);
}

TEST_F(HelpOnScreen, ViewerWrapsBulletsAndBoldLines) {
    auto v = viewer({{"rv_help_help", "- one two three four five six seven eight nine ten eleven twelve\n"
                                      "<b>bold words that go on and on past the edge of the row"}},
                    200);
    ASSERT_EQ(v->showTopic("help", nullptr, 0), 0);
    ASSERT_GT(v->rows().size(), 3u);
    EXPECT_EQ(v->rows()[0].rfind("- one", 0), 0u);
    EXPECT_EQ(v->rows()[1].rfind("  ", 0), 0u) << v->rows()[1];
    EXPECT_NE(v->rows()[1][2], ' ');
    size_t bold = 0;
    for (const std::string& r : v->rows())
        if (r.rfind("<b>", 0) == 0) ++bold;
    EXPECT_GE(bold, 2u);
    for (const std::string& r : v->rows()) EXPECT_LE(r.size(), 199u);
}

// The row is drawn with the version in place of &v;: laid out at a width that holds the mark-up but not the
// version, the line wraps, each row within the width as drawn, and the substitution stays for drawing.
TEST_F(HelpOnScreen, ARowWithTheVersionWrapsAtItsDrawnWidth) {
    const std::string line = "Ravelox for this desktop (build &v;)";
    font = screen()->getGuiAdaptor()->getFont(20, true);
    const int raw = font->measureText(line.c_str(), static_cast<int>(line.size()));
    font->release();
    font = nullptr;
    auto v = viewer({{"rv_help_about", line}}, raw + 4);
    ASSERT_EQ(v->showTopic("about", nullptr, 0), 0);
    ASSERT_GE(v->rows().size(), 2u);
    std::string joined;
    for (const std::string& r : v->rows()) {
        const std::string drawn = v->measureRow(r.c_str()).visible;
        EXPECT_LE(font->measureText(drawn.c_str(), static_cast<int>(drawn.size())), v->wrapWidth()) << r;
        joined += (joined.empty() ? "" : " ") + r;
    }
    EXPECT_EQ(joined, line);
}

TEST_F(HelpOnScreen, TheHelpDialogShowsTopicsInPlaceAndClosesOnEscape) {
    // The desktop's own flags first: no touch, a keyboard.
    RaveloxHelpDialog* desktop = createHelpDialog(*screen());
    ASSERT_NE(desktop, nullptr);
    EXPECT_STREQ(desktop->deviceTags(), "nottouchable;keyboard");
    desktop->close();
    for (int i = 0; i < 3; ++i) advance(1);
    mixer()->touch = 1;
    mixer()->keyboard = 0;
    RaveloxHelpDialog* help = createHelpDialog(*screen());
    ASSERT_NE(help, nullptr);
    EXPECT_STREQ(help->deviceTags(), "touchable;nokeyboard");
    ASSERT_NE(help->viewer(), nullptr);
    EXPECT_EQ(help->viewer()->currentTopic(), "help");
    QvGadget_List* rows = help->helpList();
    ASSERT_GT(rows->getCount(), 3);
    const int link = rows->findItem("<a href=\"help:mixerui#TOP AREA\">", 31, true);
    ASSERT_GE(link, 0);
    rows->pick(link);
    EXPECT_EQ(help->viewer()->currentTopic(), "mixerui");
    ASSERT_GE(rows->getSelectedIndex(), 0);
    EXPECT_STREQ(rows->getItemText(rows->getSelectedIndex()), "<b>TOP AREA");
    EXPECT_GE(rows->rowTop(rows->getSelectedIndex()), 0);
    // Touch without keyboard: the touch block shows, the key block does not.
    ASSERT_EQ(help->viewer()->showTopic("keys", nullptr, 0), 0);
    bool touchRows = false, keyRows = false;
    for (const std::string& r : help->viewer()->rows()) {
        touchRows = touchRows || r.find("Tap a cell") != std::string::npos;
        keyRows = keyRows || r.find("arrow keys") != std::string::npos;
    }
    EXPECT_TRUE(touchRows);
    EXPECT_FALSE(keyRows);
    // The rule rows are 3 pixels high.
    ASSERT_EQ(help->viewer()->showTopic("help", nullptr, 0), 0);
    const int rule = rows->findItem("<hr>", -1, true);
    ASSERT_GE(rule, 0);
    EXPECT_EQ(rows->rowTop(rule + 1) - rows->rowTop(rule), 3);
    EXPECT_EQ(topDialog(), help);
    key(juce::KeyPress::escapeKey);
    for (int i = 0; i < 3; ++i) advance(1);
    EXPECT_EQ(topDialog(), nullptr);
}

TEST_F(HelpOnScreen, SettingsSelectTheCurrentFormatAndApplyTheChosenRow) {
    const struct {
        int rate, channels;
        const char* selected;  // null: no row
    } opens[] = {{32000, 2, "32000 Hz stereo"}, {22050, 1, "22050 Hz mono"}, {11025, 2, nullptr}};
    for (const auto& c : opens) {
        SCOPED_TRACE(c.rate * 10 + c.channels);
        mixer()->sampleRate = c.rate;
        mixer()->channelCount = c.channels;
        RaveloxSettingsDialog* settings = createSettingsDialog(*screen());
        ASSERT_NE(settings, nullptr);
        ASSERT_EQ(settings->outputList()->getCount(), 8);
        const char* shown = settings->outputList()->getSelectedText();
        if (c.selected)
            EXPECT_STREQ(shown, c.selected);
        else
            EXPECT_EQ(shown, nullptr);
        settings->close();
        for (int i = 0; i < 3; ++i) advance(1);
    }

    mixer()->fullContentNames = 1;
    RaveloxSettingsDialog* settings = createSettingsDialog(*screen());
    ASSERT_NE(settings, nullptr);
    for (const char* hidden : {"cancelbutton", "full_contentautopreviewcheckbox", "audioblocksampleframeslist",
                               "audioblockcountlist", "audioblocksampleframestext", "audioblockcounttext"})
        EXPECT_FALSE(settings->findGadget(hidden)->isVisible()) << hidden;
    auto* names = dynamic_cast<QvGadget_Checkbox*>(settings->findGadget("full_contentfullnamescheckbox"));
    ASSERT_NE(names, nullptr);
    EXPECT_EQ(names->isChecked(), 1);
    clickGadget(settings, "full_contentfullnamescheckbox");
    EXPECT_EQ(mixer()->fullContentNames, 0);
    const struct {
        const char* row;
        int rate, channels;
    } rows[] = {{"44100 Hz mono", 44100, 1}, {"44100 Hz stereo", 44100, 2}, {"16000 Hz mono", 16000, 1}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.row);
        const int row = settings->outputList()->findItem(r.row, -1, true);
        ASSERT_GE(row, 0);
        settings->outputList()->pick(row);
        EXPECT_EQ(mixer()->sampleRate, r.rate);
        EXPECT_EQ(mixer()->channelCount, r.channels);
    }
    key(juce::KeyPress::escapeKey);
    for (int i = 0; i < 3; ++i) advance(1);
    EXPECT_EQ(topDialog(), nullptr);
}

TEST_F(HelpOnScreen, TheHelpRowsTakeTheFontOfANewSize) {
    RaveloxHelpDialog* help = createHelpDialog(*screen());
    ASSERT_NE(help, nullptr);
    const int design = skin()->ui.fontviewhelp;
    ASSERT_GT(design, 0);
    advance(20);
    snapshot();
    ASSERT_NE(help->viewer()->normalFont(), nullptr);
    EXPECT_EQ(help->viewer()->normalFont()->getSize(), QvGuiAdaptor::normaliseFontSize(design));
    const int before = help->view()->helpRows();
    EXPECT_GT(before, 0);
    setSurfaceSize(320, 460);
    advance(20);
    snapshot();
    EXPECT_EQ(help->viewer()->normalFont()->getSize(), QvGuiAdaptor::normaliseFontSize(design * 460 / 920));
    EXPECT_GT(help->view()->helpRows(), before);
    // The mix list's rows are not the viewer's.
    EXPECT_EQ(screen()->listView()->helpRows(), 0);
}

}  // namespace
}  // namespace mixeruitest
