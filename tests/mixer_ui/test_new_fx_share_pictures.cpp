// What the new-mix dialog, its randomisation settings, the FX dialog and the sharing dialog look like over the
// mixer screen.
#include <gtest/gtest.h>

#include "mixer_ui/RaveloxFxDialog.h"
#include "mixer_ui/RaveloxNewDialog.h"
#include "mixer_ui/RaveloxNewSettingsDialog.h"
#include "mixer_ui/RaveloxShareFilesDialog.h"
#include "tests/mixer_ui/MixerHarness.h"

namespace mixeruitest {
namespace {

class NewFxSharePictures : public MixerHarness {
protected:
    void settle() { advance(20); }
};

TEST_F(NewFxSharePictures, NewMixAndItsSettings) {
    ASSERT_NE(createNewDialog(*screen()), nullptr);
    settle();
    expectMatchesReference(snapshot(), "new_mix_640x920");
    ASSERT_NE(createNewSettingsDialog(*screen(), &mixer()->options.random), nullptr);
    settle();
    expectMatchesReference(snapshot(), "new_mix_settings_640x920");
}

TEST_F(NewFxSharePictures, FxDialogAndSharing) {
    RaveloxFxDialog* fx = createFxDialog(*screen(), "reverb", true);
    ASSERT_NE(fx, nullptr);
    settle();
    expectMatchesReference(snapshot(), "fx_dialog_640x920");
    fx->close();
    settle();
    // Without a sharing service the address waits; the picture is taken before it is asked.
    ASSERT_NE(showShareFilesDialog(screen()), nullptr);
    settle();
    expectMatchesReference(snapshot(), "share_files_640x920");
}

}  // namespace
}  // namespace mixeruitest
