// What the main menu, the settings, the help and the mix list look like over the mixer screen.
#include <gtest/gtest.h>

#include "mixer_ui/QssAppHelpViewer.h"
#include "mixer_ui/RaveloxHelpDialog.h"
#include "mixer_ui/RaveloxListView.h"
#include "mixer_ui/RaveloxMenuDialog.h"
#include "mixer_ui/RaveloxSettingsDialog.h"
#include "tests/mixer_ui/MixerHarness.h"
#include "ui/QvGadgetList.h"

namespace mixeruitest {
namespace {

class MenuPictures : public MixerHarness {
protected:
    void settle() { advance(20); }
};

TEST_F(MenuPictures, MainMenuAndSettings) {
    screen()->showMainMenu();
    ASSERT_NE(RaveloxMenuDialog::current(), nullptr);
    settle();
    expectMatchesReference(snapshot(), "main_menu_640x920");
    ASSERT_NE(createSettingsDialog(*screen()), nullptr);
    settle();
    expectMatchesReference(snapshot(), "settings_640x920");
}

// Quick help at the program's default size and at the skin's own: the rows use the list's width, OK stays
// in view below them and a pointer click on it closes the help.
TEST_F(MenuPictures, HelpAtBothSizes) {
    const struct {
        int w, h;
        const char* reference;
    } sizes[] = {{480, 690, "help_480x690"}, {640, 920, "help_640x920"}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(size.reference);
        setSurfaceSize(size.w, size.h);
        settle();
        RaveloxHelpDialog* help = createHelpDialog(*screen());
        ASSERT_NE(help, nullptr);
        settle();
        expectMatchesReference(snapshot(), size.reference);
        QvGadget* ok = help->okGadget();
        ASSERT_NE(ok, nullptr);
        QvGadget_List* rows = help->helpList();
        const auto okAt = gadgetPoint(ok), okEnd = gadgetPoint(ok, 1.0f, 1.0f);
        EXPECT_LE(okEnd.y, size.h);
        EXPECT_LT(gadgetPoint(rows, 0.0f, 1.0f).y, gadgetPoint(ok, 0.0f, 0.0f).y);
        // The text runs across most of the row, not down a narrow column in its middle.
        EXPECT_GE(help->viewer()->wrapWidth(), rows->getWidth() * 8 / 10);
        // A press selects a row: the space left of its text stays the list's background, without a dark bar.
        const auto p = gadgetPoint(rows, 0.5f, 0.05f);
        click(p.x, p.y);
        settle();
        const int selected = rows->getSelectedIndex();
        ASSERT_GE(selected, 0);
        const juce::Image picture = snapshot();
        const int y = rows->surfaceOrigin().y + rows->rowTop(selected) + 4;
        const int bar = help->viewer()->barWidth();
        const uint32_t background = skin()->listStyle.backgroundColour & 0xFFFFFFu;
        for (int x = rows->surfaceOrigin().x + bar + 1; x < rows->surfaceOrigin().x + bar + help->viewer()->textIndent(); ++x)
            EXPECT_EQ(picture.getPixelAt(x, y).getARGB() & 0xFFFFFFu, background) << x;
        click(okAt.x, okAt.y);
        settle();
        EXPECT_EQ(topDialog(), nullptr);
    }
}

TEST_F(MenuPictures, MixListOverTheGrid) {
    screen()->runMenuAction(2);
    settle();
    expectMatchesReference(snapshot(), "mix_list_640x920");
    // Every row shown went through the mixer's row painter.
    EXPECT_GE(screen()->listView()->paintedRows(), screen()->listGadget()->getCount());
}

}  // namespace
}  // namespace mixeruitest
