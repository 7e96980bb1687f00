// What the main menu, the settings, the help and the mix list look like over the mixer screen.
#include <gtest/gtest.h>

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

TEST_F(MenuPictures, HelpAtBothSizes) {
    RaveloxHelpDialog* help = createHelpDialog(*screen());
    ASSERT_NE(help, nullptr);
    settle();
    expectMatchesReference(snapshot(), "help_640x920");
    const int rows = help->view()->helpRows();
    EXPECT_GT(rows, 5);
    setSurfaceSize(320, 460);
    settle();
    expectMatchesReference(snapshot(), "help_320x460");
    EXPECT_GT(help->view()->helpRows(), rows);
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
