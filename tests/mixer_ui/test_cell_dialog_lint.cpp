// The layouts and catalogues of the cell dialogs as the archives ship them: each row's gadgets with their item
// types, the handler tables binding exactly the gadgets marked, and the mixer text the browser takes its title
// from.
#include <gtest/gtest.h>

#include "mixer_ui/OmbrileRuleEditorDialog.h"
#include "mixer_ui/RaveloxContentDialog.h"
#include "mixer_ui/RaveloxOmbrileDialog.h"
#include "mixer_ui/RaveloxSampleBrowse.h"
#include "mixer_ui/RaveloxTempoRootDialog.h"
#include "tests/mixer_ui/MixerHarness.h"
#include "tests/ui/LayoutLint.h"
#include "ui/StringResource.h"

namespace mixeruitest {
namespace {

const std::string kResources = RAVELOX_RESOURCES_DIR;

RaveloxScreen* lintScreen = nullptr;
int scratch[4] = {0, 0, 1, 0};
QvDialog* openContent(QvWidget*) {
    RaveloxContentDialogOpen open;
    open.generativeBars = &scratch[0];
    open.generativeRange = &scratch[1];
    open.repeatCount = &scratch[2];
    open.repeatRange = &scratch[3];
    return showContentDialog(*lintScreen, open);
}
QvDialog* openOmbrile(QvWidget*) { return showOmbrileCellDialog(*lintScreen, RaveloxOmbrileValues{}); }
QvDialog* openRuleEditor(QvWidget*) { return showRuleEditorDialog(*lintScreen, RuleEditorRequest{}); }
QvDialog* openTempoRoot(QvWidget*) { return showTempoRootDialog(*lintScreen); }
QvDialog* openBrowser(QvWidget*) { return showSampleBrowser(*lintScreen, nullptr, 3); }

const uitest::LayoutCase kLayouts[] = {
    {"ravelox_content",
     {{"titletext", "text"}, {"pakname", "text"}, {"rootvalue", "text"}, {"triggerbutton", "button", true},
      {"contentbutton", "button", true}, {"clearbutton", "button", true}, {"lockbutton", "button", true},
      {"unlockbutton", "button", true}, {"settingsbutton", "button", true}, {"infobutton", "button", true},
      {"ombrileeditorbutton", "button", true}, {"ombrileeditortext", "text"}, {"synthbutton", "button", true},
      {"synthfxbutton", "button", true}, {"ombrileinlinebutton", "button", true},
      {"generativebarslider", "knob", true}, {"generativebarslabel", "text"}, {"generativebarstext", "text"},
      {"generativerangeslider", "knob", true}, {"generativerangelabel", "text"},
      {"repeatcontrolslider", "knob", true}, {"repeatcontrollabel", "text"}, {"repeatcontroltext", "text"},
      {"repeatrangeslider", "knob", true}, {"repeatrangelabel", "text"}, {"okbutton", "button", true},
      {"cancelbutton", "button", true}},
     &openContent},
    {"ravelox_ombrile",
     {{"okbutton", "button"}, {"cancelbutton", "button"}, {"harmonizemewithotherscheck", "checkbox"},
      {"othercellsharmonizewithmecheck", "checkbox"}, {"pitchoffsetlist", "list"}, {"rootlist", "list"},
      {"scaleruleeditorbutton", "button"}, {"scalerulevalue", "text"}, {"harmonyruleeditorbutton", "button"},
      {"harmonyrulevalue", "text"}, {"patternbutton", "button"}, {"patterntext", "text"}},
     &openOmbrile},
    {"ombrile_ruleeditor",
     {{"okbutton", "button"}, {"cancelbutton", "button"}, {"titletext", "text"}, {"ruleslist", "list"},
      {"ruleeditorgadget", "text"}, {"ombrileruletext", "text"}},
     &openRuleEditor},
    {"ravelox_temporoot",
     {{"okbutton", "button"}, {"cancelbutton", "button"}, {"tempolist", "list"}, {"rootlist", "list"},
      {"globalharmonycheckbox", "checkbox"}, {"strictcheckbox", "checkbox"}, {"scaleruleeditorbutton", "button"},
      {"scalerulevalue", "text"}, {"harmonyruleeditorbutton", "button"}, {"harmonyrulevalue", "text"}},
     &openTempoRoot},
    // The content browser over the standard item selector.
    {"itemselector", {{"titletext", "text"}, {"itemlist", "list", true}, {"cancelbutton", "button", true}},
     &openBrowser},
};

TEST(CellDialogLayouts, ParseAndHoldTheirGadgetsAndTexts) {
    for (const uitest::LayoutCase& c : kLayouts) uitest::lintLayoutFiles(kResources, c);
    // The frames and headings the dialogs show, by their catalogue texts.
    struct Text {
        const char *folder, *id, *text;
    } const texts[] = {
        {"ravelox_content", "543", "Content Name and Details"}, {"ravelox_content", "505", "F#"},
        {"ravelox_content", "840", "Gen Bars/Rng"},             {"ravelox_ombrile", "400", "Cell Ombrile Rules"},
        {"ravelox_ombrile", "593", "Pitch Offset"},             {"ravelox_ombrile", "608", "Cell Root"},
        {"ombrile_ruleeditor", "626", "Rule"},                  {"ombrile_ruleeditor", "478", "Ombrile Rule Editor"},
        {"ravelox_temporoot", "400", "Mix Settings"},           {"ravelox_temporoot", "608", "Tempo"},
        {"ravelox_temporoot", "593", "Root"},
    };
    for (const Text& t : texts) {
        const std::string catalogue = uitest::readLintFile(kResources + "/ravelox_ui_text_zip/quorvane/gadgets/" +
                                                           t.folder + "/messages.asm");
        StringResource strings;
        ASSERT_GT(strings.loadText(catalogue.data(), static_cast<int>(catalogue.size())), 0) << t.folder;
        EXPECT_STREQ(strings.lookup(t.id), t.text) << t.folder << " " << t.id;
    }
    const std::string mixerTexts =
        uitest::readLintFile(kResources + "/ravelox_ui_text_zip/quorvane/ravelox/strings.xml");
    StringResource strings;
    ASSERT_GT(strings.loadText(mixerTexts.data(), static_cast<int>(mixerTexts.size())), 0);
    EXPECT_STREQ(strings.lookup("53"), "Select Content");
}

class CellDialogHandlers : public MixerHarness {};

TEST_F(CellDialogHandlers, EachDialogBindsTheHandlersOfItsRow) {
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
