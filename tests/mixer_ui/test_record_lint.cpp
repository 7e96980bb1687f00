// The recording dialogs' layouts and texts as the archives ship them: each layout's gadgets with their
// types, the dialogs binding no handler table, and the texts the dialogs look up in the mixer's catalogue.
#include <gtest/gtest.h>

#include "tests/mixer_ui/RecordHarness.h"
#include "tests/ui/LayoutLint.h"
#include "ui/StringResource.h"

namespace mixeruitest {
namespace {

const std::string kResources = RAVELOX_RESOURCES_DIR;

RaveloxScreen* lintScreen = nullptr;
QvDialog* openMic(QvWidget*) { return createMicRecordDialog(*lintScreen); }
QvDialog* openMix(QvWidget*) { return createMixdownRecordDialog(*lintScreen); }
QvDialog* openMicSettings(QvWidget*) { return createMicRecordSettingsDialog(*lintScreen); }
QvDialog* openMixSettings(QvWidget*) { return createMixdownRecordSettingsDialog(*lintScreen); }

const uitest::LayoutCase kLayouts[] = {
    {"ravelox_micrecord",
     {{"titletext", "text"}, {"recordmictext", "text"}, {"okbutton", "button"}, {"recordbutton", "button"},
      {"stopbutton", "button"}, {"deletebutton", "button"}, {"clipboardbutton", "button"},
      {"renamebutton", "button"}, {"previewbutton", "button"}, {"settingsbutton", "button"},
      {"recordingslist", "list"}},
     &openMic},
    {"ravelox_mixdownrecord",
     {{"titletext", "text"}, {"recordmixtext", "text"}, {"okbutton", "button"}, {"mixdownbutton", "button"},
      {"stopbutton", "button"}, {"recordbutton", "button"}, {"deletebutton", "button"},
      {"clipboardbutton", "button"}, {"emailbutton", "button"}, {"renamebutton", "button"},
      {"previewbutton", "button"}, {"settingsbutton", "button"}, {"midirecord", "checkbox"},
      {"audiorecord", "checkbox"}, {"recordingslist", "list"}},
     &openMix},
    {"ravelox_micrecord_settings",
     {{"picture", "picture"}, {"okbutton", "button"}, {"folderbutton", "button"}, {"inputfxbutton", "button"},
      {"recordtotext", "edittext"}, {"countinbarslist", "list"}, {"sampleratelist", "list"},
      {"formatlist", "list"}, {"barsdurationlist", "list"}, {"micplayloopcheckbox", "checkbox"},
      {"miclooppitchedcheckbox", "checkbox"}, {"inputfxcheckbox", "checkbox"}},
     &openMicSettings},
    {"ravelox_mixdownrecord_settings",
     {{"picture", "picture"}, {"okbutton", "button"}, {"folderbutton", "button"}, {"recordtotext", "edittext"},
      {"barsdurationlist", "list"}, {"sampleratelist", "list"}, {"formatlist", "list"},
      {"mixdownbarsdurationlist", "list"}, {"mixdownsampleratelist", "list"}, {"mixdownformatlist", "list"}},
     &openMixSettings},
};

TEST(RecordLayouts, ParseAndHoldTheirGadgetsAndTexts) {
    for (const uitest::LayoutCase& c : kLayouts) uitest::lintLayoutFiles(kResources, c);
    // The catalogue texts of the layouts, as the dialogs show them.
    const struct {
        const char* folder;
        const char* id;
        const char* text;
    } texts[] = {{"ravelox_micrecord", "543", "All Recordings"},  {"ravelox_micrecord", "478", "Mic Rec."},
                 {"ravelox_mixdownrecord", "478", "Mix Rec."},    {"ravelox_mixdownrecord", "59", "Live Rec"},
                 {"ravelox_micrecord_settings", "1799", "Sample"}, {"ravelox_mixdownrecord_settings", "651",
                                                                    "Mixdown Audio Recording"}};
    for (const auto& t : texts) {
        const std::string cat = uitest::readLintFile(kResources + "/ravelox_ui_text_zip/quorvane/gadgets/" +
                                                     t.folder + "/messages.asm");
        StringResource s;
        ASSERT_GT(s.loadText(cat.data(), static_cast<int>(cat.size())), 0) << t.folder;
        EXPECT_STREQ(s.lookup(t.id), t.text) << t.folder << " " << t.id;
    }
    // The mix-down catalogue has no 505: its stop button is an icon.
    const std::string mix = uitest::readLintFile(kResources + "/ravelox_ui_text_zip/quorvane/gadgets/"
                                                              "ravelox_mixdownrecord/messages.asm");
    EXPECT_EQ(mix.find("505 "), std::string::npos);
    const std::string strings =
        uitest::readLintFile(kResources + "/ravelox_ui_text_zip/quorvane/ravelox/strings.xml");
    StringResource s;
    ASSERT_GT(s.loadText(strings.data(), static_cast<int>(strings.size())), 0);
    for (const char* id : {"27", "28", "93", "512", "513", "529", "532", "560", "mixdown_not_started",
                           "mixdown_not_started_why"})
        EXPECT_TRUE(s.contains(id)) << id;
}

class RecordHandlers : public RecordHarness {};

TEST_F(RecordHandlers, TheDialogsBindNoHandlerTable) {
    lintScreen = screen();
    for (const uitest::LayoutCase& c : kLayouts) {
        QvDialog* d = c.open(app());
        uitest::lintHandlers(c, d);
        if (d) d->close();
        settle();
    }
    lintScreen = nullptr;
}

}  // namespace
}  // namespace mixeruitest
