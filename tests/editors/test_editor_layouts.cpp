// The lint of the editors' layouts: every gadget the code drives stands in the layout with its item type, the
// catalogue holds every text the layout names, and the editor's handler table binds exactly the gadgets it
// handles.

#include <gtest/gtest.h>

#include <iterator>

#include "editors/QssAppWembricDialog_Fxm.h"
#include "editors/QssAppWembricDialog_Samples_Key.h"
#include "tests/editors/EditorHarness.h"
#include "tests/ui/LayoutLint.h"

namespace {

QvDialog* openWithoutText(const char* key, QvWidget* parent) {
    QssDialogOpenParams p;
    QvDialog* d = createFxEditorDialog(key, parent, &p);
    return qvIsErrorResult(d) ? nullptr : d;
}

// Unit editors II.
const char* const kEqualiserKey = "quorvane/wembric/p/equaliser/gui2";
const char* const kAmplifierKey = "quorvane/wembric/p/amplifier/gui2";
const char* const kDistortionKey = "quorvane/wembric/p/distortion/gui2";
const char* const kDsynthKey = "quorvane/wembric/p/tg/dsynth/gui2";
const char* const kReverbKey = "quorvane/wembric/p/reverb/gui2";
const char* const kOscKey = "quorvane/wembric/p/tg/osc/gui2";
// The unit editors' keys, opened by their index.
const char* const kUnitEditorKeys[] = {
    "quorvane/wembric/p/c/envelope/gui2",   "quorvane/wembric/p/c/lfo/gui2",
    "quorvane/wembric/p/delay/gui2",        "quorvane/wembric/p/compressor/gui2",
    "quorvane/wembric/p/overdrive/gui2",    "quorvane/wembric/p/fastreverb/gui2",
    "quorvane/wembric/p/tg/particle/gui2",  "quorvane/wembric/p/tg/wavetable/gui",
};
template <size_t I>
QvDialog* openUnitEditor(QvWidget* parent) {
    return openWithoutText(kUnitEditorKeys[I], parent);
}

// A unit editor's row: the items every unit editor layout holds (the coloured panel where it has one; OK and
// Cancel bound unless the editor binds nothing), then its own.
uitest::LayoutCase unitEditorRow(const char* folder, QvDialog* (*open)(QvWidget*), bool panel, bool bindsButtons,
                                 std::vector<uitest::LayoutGadget> own) {
    std::vector<uitest::LayoutGadget> gadgets = {{"picture", "picture"},
                                                 {"okbutton", "button", bindsButtons},
                                                 {"cancelbutton", "button", bindsButtons},
                                                 {"titletext", "text"},
                                                 {"logo", "picture"},
                                                 {"infobutton", "button"}};
    if (panel) gadgets.push_back({"FXUnitColour", "picture"});
    gadgets.insert(gadgets.end(), own.begin(), own.end());
    return {folder, std::move(gadgets), open, "quorvane/wembric/p/"};
}

const uitest::LayoutCase kLayouts[] = {
    {"chorus",
     {{"picture", "picture"},
      {"FXUnitColour", "picture"},
      {"okbutton", "button", true},
      {"cancelbutton", "button", true},
      {"titletext", "text"},
      {"logo", "picture"},
      {"infobutton", "button"},
      {"chorustypelist", "list", true},
      {"chorusmodrateslider", "knob", true},
      {"chorusmoddepthslider", "knob", true},
      {"chorusmodfeedbackslider", "knob", true},
      {"wetslider", "knob", true},
      {"dryslider", "knob", true},
      {"chorusmodratelabel", "text"},
      {"chorusmoddepthlabel", "text"},
      {"chorusmodfeedbacklabel", "text"},
      {"wetlabel", "text"},
      {"drylabel", "text"}},
     [](QvWidget* parent) { return openWithoutText(edtest::kChorusKey, parent); },
     "quorvane/wembric/p/"},
    {"filter",
     {{"picture", "picture"},
      {"FXUnitColour", "picture"},
      {"okbutton", "button", true},
      {"cancelbutton", "button", true},
      {"titletext", "text"},
      {"logo", "picture"},
      {"infobutton", "button"},
      {"xycheckbox", "checkbox", true},
      {"xypanel", "xy", true},
      {"filtertypelist", "list", true},
      {"filtersweepphaselist", "list", true},
      {"filtercutofffixedslider", "knob", true},
      {"filterqslider", "knob", true},
      {"filtersectionsslider", "knob", true},
      {"filtercutoffminslider", "knob", true},
      {"filtercutoffrangeslider", "knob", true},
      {"filtersweeprateslider", "knob", true},
      {"filtersweepcheckbox", "checkbox", true},
      {"filtertrackcheckbox", "checkbox", true},
      {"usemidinotecheckbox", "checkbox", true},
      {"octaveoffsetslider", "knob", true},
      {"semioffsetslider", "knob", true},
      {"microoffsetslider", "knob", true},
      {"wetslider", "knob", true},
      {"dryslider", "knob", true},
      {"filterqlabel", "text"},
      {"filtersectionslabel", "text"},
      {"filtercutofffixedlabel", "text"},
      {"filtercutoffminlabel", "text"},
      {"filtercutoffrangelabel", "text"},
      {"filtersweepratelabel", "text"},
      {"wetlabel", "text"},
      {"drylabel", "text"},
      {"octaveoffsetlabel", "text"},
      {"semioffsetlabel", "text"},
      {"microoffsetlabel", "text"}},
     [](QvWidget* parent) { return openWithoutText(edtest::kFilterKey, parent); },
     "quorvane/wembric/p/"},
    // Unit editors II.
    {"equaliser",
     {{"picture", "picture"},
      {"FXUnitColour", "picture"},
      {"okbutton", "button", true},
      {"cancelbutton", "button", true},
      {"titletext", "text"},
      {"logo", "picture"},
      {"infobutton", "button"},
      {"presetlist", "list", true},
      {"eqenablecheckbox", "checkbox", true},
      {"lockslidercheckbox", "checkbox", true},
      {"_5band_radiobutton", "radio", true},
      {"_10band_radiobutton", "radio", true},
      {"basefreqslider", "knob", true},
      {"basefreqlabel", "text"},
      {"preampslider", "knob", true},
      {"preamplabel", "text"},
      {"band0slider", "slider", true},
      {"band0label", "text"},
      {"band0freq", "text"},
      {"band1slider", "slider", true},
      {"band1label", "text"},
      {"band1freq", "text"},
      {"band2slider", "slider", true},
      {"band2label", "text"},
      {"band2freq", "text"},
      {"band3slider", "slider", true},
      {"band3label", "text"},
      {"band3freq", "text"},
      {"band4slider", "slider", true},
      {"band4label", "text"},
      {"band4freq", "text"},
      {"band5slider", "slider", true},
      {"band5label", "text"},
      {"band5freq", "text"},
      {"band6slider", "slider", true},
      {"band6label", "text"},
      {"band6freq", "text"},
      {"band7slider", "slider", true},
      {"band7label", "text"},
      {"band7freq", "text"},
      {"band8slider", "slider", true},
      {"band8label", "text"},
      {"band8freq", "text"},
      {"band9slider", "slider", true},
      {"band9label", "text"},
      {"band9freq", "text"}},
     [](QvWidget* parent) { return openWithoutText(kEqualiserKey, parent); },
     "quorvane/wembric/p/"},
    {"amplifier",
     {{"picture", "picture"},
      {"FXUnitColour", "picture"},
      {"okbutton", "button", true},
      {"cancelbutton", "button", true},
      {"titletext", "text"},
      {"logo", "picture"},
      {"infobutton", "button"},
      {"xycheckbox", "checkbox", true},
      {"xypanel", "xy", true},
      {"scaleslider", "knob", true},
      {"scalelabel", "text"},
      {"panslider", "knob", true},
      {"panlabel", "text"},
      {"invertphasecheckbox", "checkbox", true},
      {"paninvertcheckbox", "checkbox", true}},
     [](QvWidget* parent) { return openWithoutText(kAmplifierKey, parent); },
     "quorvane/wembric/p/"},
    {"distortion",
     {{"picture", "picture"},
      {"FXUnitColour", "picture"},
      {"okbutton", "button", true},
      {"cancelbutton", "button", true},
      {"titletext", "text"},
      {"logo", "picture"},
      {"infobutton", "button"},
      {"cutoffxslider", "knob", true},
      {"cutoffxlabel", "text"},
      {"cutoffyslider", "knob", true},
      {"cutoffylabel", "text"},
      {"cutoffmaxslider", "knob", true},
      {"cutoffmaxlabel", "text"},
      {"wetslider", "knob", true},
      {"wetlabel", "text"},
      {"dryslider", "knob", true},
      {"drylabel", "text"}},
     [](QvWidget* parent) { return openWithoutText(kDistortionKey, parent); },
     "quorvane/wembric/p/"},
    {"tg/dsynth",
     {{"picture", "picture"},
      {"FXUnitColour", "picture"},
      {"okbutton", "button", true},
      {"cancelbutton", "button", true},
      {"titletext", "text"},
      {"logo", "picture"},
      {"infobutton", "button"},
      {"importbutton", "button", true},
      {"exportbutton", "button", true},
      {"ftypelist", "list", true},
      {"faddclickcheckbox", "checkbox", true},
      {"fusenotescheckbox", "checkbox", true},
      {"falevelslider", "knob", true},
      {"falevellabel", "text"},
      {"fattackslider", "knob", true},
      {"fattacklabel", "text"},
      {"fdecayslider", "knob", true},
      {"fdecaylabel", "text"},
      {"fdelayslider", "knob", true},
      {"fdelaylabel", "text"},
      {"femodslider", "knob", true},
      {"femodlabel", "text"},
      {"ffreqslider", "knob", true},
      {"ffreqlabel", "text"},
      {"fqslider", "knob", true},
      {"fqlabel", "text"},
      {"frateslider", "knob", true},
      {"fratelabel", "text"},
      {"o1alevelslider", "knob", true},
      {"o1alevellabel", "text"},
      {"o1attackslider", "knob", true},
      {"o1attacklabel", "text"},
      {"o1decayslider", "knob", true},
      {"o1decaylabel", "text"},
      {"o1delayslider", "knob", true},
      {"o1delaylabel", "text"},
      {"o1emodslider", "knob", true},
      {"o1emodlabel", "text"},
      {"o1freqslider", "knob", true},
      {"o1freqlabel", "text"},
      {"o1omodslider", "knob", true},
      {"o1omodlabel", "text"},
      {"o1rateslider", "knob", true},
      {"o1ratelabel", "text"},
      {"o2alevelslider", "knob", true},
      {"o2alevellabel", "text"},
      {"o2attackslider", "knob", true},
      {"o2attacklabel", "text"},
      {"o2decayslider", "knob", true},
      {"o2decaylabel", "text"},
      {"o2delayslider", "knob", true},
      {"o2delaylabel", "text"},
      {"o2emodslider", "knob", true},
      {"o2emodlabel", "text"},
      {"o2freqslider", "knob", true},
      {"o2freqlabel", "text"},
      {"o2omodslider", "knob", true},
      {"o2omodlabel", "text"},
      {"o2rateslider", "knob", true},
      {"o2ratelabel", "text"},
      {"octaveoffsetslider", "knob", true},
      {"octaveoffsetlabel", "text"},
      {"semioffsetslider", "knob", true},
      {"semioffsetlabel", "text"},
      {"microoffsetslider", "knob", true},
      {"microoffsetlabel", "text"}},
     [](QvWidget* parent) { return openWithoutText(kDsynthKey, parent); },
     "quorvane/wembric/p/"},
    {"reverb",
     {{"picture", "picture"},
      {"FXUnitColour", "picture"},
      {"okbutton", "button", true},
      {"cancelbutton", "button", true},
      {"titletext", "text"},
      {"logo", "picture"},
      {"infobutton", "button"},
      {"reverbtypelist", "list", true},
      {"reverbtimeslider", "knob", true},
      {"reverbtimelabel", "text"},
      {"dampingslider", "knob", true},
      {"dampinglabel", "text"},
      {"widthslider", "knob", true},
      {"widthlabel", "text"},
      {"combslider", "knob", true},
      {"comblabel", "text"},
      {"allpassslider", "knob", true},
      {"allpasslabel", "text"},
      {"lpcutoffslider", "knob", true},
      {"lpcutofflabel", "text"},
      {"hpcutoffslider", "knob", true},
      {"hpcutofflabel", "text"},
      {"predelayslider", "knob", true},
      {"predelaylabel", "text"},
      {"wetslider", "knob", true},
      {"wetlabel", "text"},
      {"dryslider", "knob", true},
      {"drylabel", "text"}},
     [](QvWidget* parent) { return openWithoutText(kReverbKey, parent); },
     "quorvane/wembric/p/"},
    {"tg/osc",
     {{"picture", "picture"},
      {"FXUnitColour", "picture"},
      {"okbutton", "button", true},
      {"cancelbutton", "button", true},
      {"titletext", "text"},
      {"logo", "picture"},
      {"infobutton", "button"},
      {"lfotypelist", "list", true},
      {"usemidipitchcheckbox", "checkbox", true},
      {"usemidinotecheckbox", "checkbox", true},
      {"useringmodulatecheckbox", "checkbox", true},
      {"envelopebutton", "button", true},
      {"frequencyslider", "knob", true},
      {"frequencylabel", "text"},
      {"amplitudeslider", "knob", true},
      {"amplitudelabel", "text"},
      {"phaseslider", "knob", true},
      {"phaselabel", "text"},
      {"updownratioslider", "knob", true},
      {"updownratiolabel", "text"},
      {"squareratioslider", "knob", true},
      {"squareratiolabel", "text"},
      {"slantratioslider", "knob", true},
      {"slantratiolabel", "text"},
      {"minslider", "knob", true},
      {"minlabel", "text"},
      {"maxslider", "knob", true},
      {"maxlabel", "text"},
      {"portamentoslider", "knob", true},
      {"portamentolabel", "text"},
      {"octaveoffsetslider", "knob", true},
      {"octaveoffsetlabel", "text"},
      {"semioffsetslider", "knob", true},
      {"semioffsetlabel", "text"},
      {"microoffsetslider", "knob", true},
      {"microoffsetlabel", "text"}},
     [](QvWidget* parent) { return openWithoutText(kOscKey, parent); },
     "quorvane/wembric/p/"},
    // The controller, effect and tone generator editors.
    unitEditorRow("c/envelope", &openUnitEditor<0>, true, true,
                  {{"envelopepanel", "text"},
                   {"startframe", "frame"},
                   {"endframe", "frame"},
                   {"advancedcheckbox", "checkbox"},
                   {"cvtriggercheckbox", "checkbox"},
                   {"delayslider", "slider", true},
                   {"attackslider", "slider", true},
                   {"holdslider", "slider", true},
                   {"decayslider", "slider", true},
                   {"postattackslider", "slider", true},
                   {"postholdslider", "slider", true},
                   {"releaseslider", "slider", true},
                   {"attackpercentslider", "slider", true},
                   {"sustainpercentslider", "slider", true},
                   {"postattackpercentslider", "slider", true},
                   {"delaylabel", "text"},
                   {"attacklabel", "text"},
                   {"holdlabel", "text"},
                   {"decaylabel", "text"},
                   {"postattacklabel", "text"},
                   {"postholdlabel", "text"},
                   {"releaselabel", "text"},
                   {"attackpercentlabel", "text"},
                   {"sustainpercentlabel", "text"},
                   {"postattackpercentlabel", "text"}}),
    unitEditorRow("c/lfo", &openUnitEditor<1>, true, true,
                  {{"lfotypelist", "list", true},
                   {"freqlist", "list", true},
                   {"usemidinotecheckbox", "checkbox", true},
                   {"randomlevelswhenbeatsyncedcheckbox", "checkbox", true},
                   {"stsframe", "frame"},
                   {"frequencyslider", "knob", true},
                   {"frequencylabel", "text"},
                   {"amplitudeslider", "knob", true},
                   {"amplitudelabel", "text"},
                   {"phaseslider", "knob", true},
                   {"phaselabel", "text"},
                   {"updownratioslider", "knob", true},
                   {"updownratiolabel", "text"},
                   {"squareratioslider", "knob", true},
                   {"squareratiolabel", "text"},
                   {"slantratioslider", "knob", true},
                   {"slantratiolabel", "text"},
                   {"minslider", "knob", true},
                   {"minlabel", "text"},
                   {"maxslider", "knob", true},
                   {"maxlabel", "text"}}),
    unitEditorRow("delay", &openUnitEditor<2>, true, true,
                  {{"freqlist", "list", true},
                   {"pingpongframe", "frame"},
                   {"numberoftapsslider", "knob", true},
                   {"numberoftapslabel", "text"},
                   {"delaytimemultiplierslider", "knob", true},
                   {"delaytimemultiplierlabel", "text"},
                   {"delaytimefineslider", "knob", true},
                   {"delaytimefinelabel", "text"},
                   {"decayslider", "knob", true},
                   {"decaylabel", "text"},
                   {"pingpongfrequencyslider", "knob", true},
                   {"pingpongfrequencylabel", "text"},
                   {"pingpongphaseslider", "knob", true},
                   {"pingpongphaselabel", "text"},
                   {"wetslider", "knob", true},
                   {"wetlabel", "text"},
                   {"dryslider", "knob", true},
                   {"drylabel", "text"}}),
    unitEditorRow("compressor", &openUnitEditor<3>, true, true,
                  {{"modeframe", "frame"},
                   {"peak_radiobutton", "radio", true},
                   {"rms_radiobutton", "radio", true},
                   {"attacktimeslider", "knob", true},
                   {"attacktimelabel", "text"},
                   {"releasetimeslider", "knob", true},
                   {"releasetimelabel", "text"},
                   {"compratioslider", "knob", true},
                   {"compratiolabel", "text"},
                   {"compthresholdslider", "knob", true},
                   {"compthresholdlabel", "text"},
                   {"limitthresholdslider", "knob", true},
                   {"limitthresholdlabel", "text"},
                   {"inputgainslider", "knob", true},
                   {"inputgainlabel", "text"},
                   {"outputgainslider", "knob", true},
                   {"outputgainlabel", "text"}}),
    unitEditorRow("overdrive", &openUnitEditor<4>, true, true,
                  {{"gainslider", "knob", true},
                   {"gainlabel", "text"},
                   {"wetslider", "knob", true},
                   {"wetlabel", "text"},
                   {"dryslider", "knob", true},
                   {"drylabel", "text"}}),
    unitEditorRow("fastreverb", &openUnitEditor<5>, true, true,
                  {{"reverbtimeslider", "knob", true},
                   {"reverbtimelabel", "text"},
                   {"reverbdepthslider", "knob", true},
                   {"reverbdepthlabel", "text"},
                   {"wetslider", "knob", true},
                   {"wetlabel", "text"},
                   {"dryslider", "knob", true},
                   {"drylabel", "text"}}),
    unitEditorRow("tg/particle", &openUnitEditor<6>, true, true,
                  {{"envframe", "frame"},
                   {"usenotescheckbox", "checkbox", true},
                   {"frequencyslider", "knob", true},
                   {"frequencylabel", "text"},
                   {"harmonicsslider", "knob", true},
                   {"harmonicslabel", "text"},
                   {"frequencyvelocityslider", "knob", true},
                   {"frequencyvelocitylabel", "text"},
                   {"amplitudeslider", "knob", true},
                   {"amplitudelabel", "text"},
                   {"attackslider", "knob", true},
                   {"attacklabel", "text"},
                   {"sustainslider", "knob", true},
                   {"sustainlabel", "text"},
                   {"decayslider", "knob", true},
                   {"decaylabel", "text"},
                   {"pauseslider", "knob", true},
                   {"pauselabel", "text"},
                   {"numelementsslider", "knob", true},
                   {"numelementslabel", "text"},
                   {"octaveoffsetslider", "knob", true},
                   {"octaveoffsetlabel", "text"},
                   {"semioffsetslider", "knob", true},
                   {"semioffsetlabel", "text"},
                   {"microoffsetslider", "knob", true},
                   {"microoffsetlabel", "text"}}),
    unitEditorRow("tg/wavetable", &openUnitEditor<7>, false, false,
                  {{"usedefaultcheckbox", "checkbox"},
                   {"patchframe", "frame"},
                   {"overridepatchlist", "list"},
                   {"bankframe", "frame"},
                   {"overridebanklist", "list"},
                   {"pitchoffset", "frame"},
                   {"semioffsetslider", "knob", false},
                   {"semioffsetlabel", "text"},
                   {"octaveoffsetslider", "knob", false},
                   {"octaveoffsetlabel", "text"},
                   {"microoffsetslider", "knob", false},
                   {"microoffsetlabel", "text"}}),
};

// The network editor's layout: a design of its own (its lists want a smaller font than the unit editors').
const uitest::LayoutCase kNetworkLayouts[] = {
    {"fxm",
     {{"okbutton", "button", true},
      {"cancelbutton", "button", true},
      {"openbutton", "button", true},
      {"savebutton", "button", true},
      {"importbutton", "button", true},
      {"exportbutton", "button", true},
      {"networktypetext", "text"},
      {"polylabel", "text"},
      {"polylist", "list", true},
      {"visual", "text"},
      {"unitlist", "list", true},
      {"unittypelist", "list", true},
      {"unitaddbeforebutton", "button", true},
      {"unitaddbutton", "button", true},
      {"unitdeletebutton", "button", true},
      {"uniteditbutton", "button", true},
      {"inputs", "frame"},
      {"inputlist", "list", true},
      {"inputunitlist", "list", true},
      {"inputscaleslider", "knob", true},
      {"inputscalelabel", "text"},
      {"inputscaletext", "text"},
      {"inputaddbutton", "button", true},
      {"inputdeletebutton", "button", true},
      {"controllers", "frame"},
      {"controllerparameterlabel", "text"},
      {"controllerlist", "list", true},
      {"controllerunitlist", "list", true},
      {"controllerparamlist", "list", true},
      {"controllerscaleslider", "knob", true},
      {"controllerscalelabel", "text"},
      {"controllerscaletext", "text"},
      {"controlleraddbutton", "button", true},
      {"controllerdeletebutton", "button", true}},
     [](QvWidget* parent) {
         QssFxmEditorOpenParams p;
         p.flags = QssFxmEditorOpenParams::kFxNetwork;
         return createFxmEditorDialog(parent, &p);
     },
     "quorvane/wembric/"},
};

// The family's design size, its full-size background first and its help page; the default font when one is
// given.
void expectDesignSizeBackgroundAndHelpPage(const uitest::LayoutCase& c, const char* defaultFont) {
    SCOPED_TRACE(c.folder);
    TiXmlDocument doc;
    const std::string text = uitest::readLintFile(std::string(RAVELOX_RESOURCES_DIR) + "/ravelox_ui_core_zip/" +
                                                  c.path + c.folder + "/gui.xml");
    doc.Parse(text.c_str());
    const TiXmlElement* root = doc.RootElement();
    ASSERT_NE(root, nullptr);
    for (const char* a : {"sw", "dw"}) EXPECT_STREQ(root->Attribute(a), "640") << a;
    for (const char* a : {"sh", "dh"}) EXPECT_STREQ(root->Attribute(a), "920") << a;
    if (defaultFont) EXPECT_STREQ(root->Attribute("df"), defaultFont);
    const TiXmlElement* first = root->FirstChildElement("item");
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->Attribute("name"), "picture");
    EXPECT_STREQ(first->Attribute("w"), "640");
    EXPECT_STREQ(first->Attribute("h"), "920");
    bool help = false;
    const std::string url = std::string("url=/help/") + c.folder + ";";
    for (const TiXmlElement* item = first; item; item = item->NextSiblingElement("item"))
        if (const char* t = item->Attribute("text")) help = help || std::string(t).find(url) != std::string::npos;
    EXPECT_TRUE(help) << url;
}

class EditorLayouts : public edtest::EditorHarness {};

TEST_F(EditorLayouts, TheNetworkEditorsLayoutHoldsWhatItFindsAndBindsItsRows) {
    for (const uitest::LayoutCase& c : kNetworkLayouts) {
        uitest::lintLayoutFiles(RAVELOX_RESOURCES_DIR, c);
        QvDialog* d = c.open(app());
        uitest::lintHandlers(c, d);
        ASSERT_NE(d, nullptr);
        // What the code shows by text rather than by catalogue id stands in the catalogue as well.
        EXPECT_STREQ(d->lookupText(19), "FX (stereo/mono)");
        d->close();
        settle();
        expectDesignSizeBackgroundAndHelpPage(c, nullptr);
    }
}

TEST_F(EditorLayouts, FilesHoldWhatTheEditorsFind) {
    for (const uitest::LayoutCase& c : kLayouts) uitest::lintLayoutFiles(RAVELOX_RESOURCES_DIR, c);
}

TEST_F(EditorLayouts, DesignSizeFontBackgroundAndHelpPage) {
    for (const uitest::LayoutCase& c : kLayouts) expectDesignSizeBackgroundAndHelpPage(c, "44");
}

TEST_F(EditorLayouts, HandlerTablesBindTheirRows) {
    int checked = 0;
    for (const uitest::LayoutCase& c : kLayouts) {
        QvDialog* d = c.open(app());
        uitest::lintHandlers(c, d);
        if (d) d->close();
        settle();
        ++checked;
    }
    EXPECT_EQ(checked, static_cast<int>(std::size(kLayouts)));
}

}  // namespace

// ---- The samples dialog's two children: their own folder, opened through the synth-layer factory ----
namespace {

QvDialog* openSampleDialog(const char* path, QvWidget* parent) {
    static QvSampleRegionEntry entry;
    QssDialogOpenParams p;
    p.text = reinterpret_cast<const char*>(&entry);
    QvDialog* d = createWembricDialog(path, parent, nullptr, &p);
    return qvIsErrorResult(d) ? nullptr : d;
}

const uitest::LayoutCase kSampleLayouts[] = {
    {"key",
     {{"okbutton", "button", true},
      {"cancelbutton", "button", true},
      {"titletext", "text"},
      {"loop_frame", "frame"},
      {"loop_numberoflooppoints_checkbox", "checkbox", true},
      {"loop_type_forward_radiobutton", "radio", true},
      {"loop_type_release_radiobutton", "radio", true},
      {"pitch_slider", "slider", true},
      {"pitch_label", "text"},
      {"key_min_slider", "slider", true},
      {"key_min_label", "text"},
      {"key_max_slider", "slider", true},
      {"key_max_label", "text"},
      {"vel_min_slider", "slider", true},
      {"vel_min_label", "text"},
      {"vel_max_slider", "slider", true},
      {"vel_max_label", "text"},
      {"start_slider", "slider", true},
      {"start_label", "text"},
      {"end_slider", "slider", true},
      {"end_label", "text"},
      {"loop_start_slider", "slider", true},
      {"loop_start_label", "text"},
      {"loop_length_slider", "slider", true},
      {"loop_length_label", "text"}},
     [](QvWidget* parent) { return openSampleDialog("quorvane/wembric/samples/key", parent); },
     "quorvane/wembric/samples/"},
    {"dlsinfo",
     {{"okbutton", "button", true},
      {"cancelbutton", "button", true},
      {"titletext", "text"},
      {"banklist", "list", true},
      {"instrumentlist", "list", true},
      {"regionlist", "list", true},
      {"bankisdrumcheckbox", "checkbox", true},
      {"kminlabel", "text"},
      {"kmaxlabel", "text"},
      {"vminlabel", "text"},
      {"vmaxlabel", "text"}},
     [](QvWidget* parent) { return openSampleDialog("quorvane/wembric/samples/dlsinfo", parent); },
     "quorvane/wembric/samples/"},
};

TEST_F(EditorLayouts, SampleDialogFilesHoldWhatTheDialogsFindAndBindTheirRows) {
    for (const uitest::LayoutCase& c : kSampleLayouts) {
        uitest::lintLayoutFiles(RAVELOX_RESOURCES_DIR, c);
        // Without its layout the build fails and the factory gives no dialog.
        EXPECT_EQ(c.open(app()), nullptr) << c.folder;
        installLayoutFolder(std::string(c.path) + c.folder + "/");
        QvDialog* d = c.open(app());
        uitest::lintHandlers(c, d);
        if (d) d->close();
        settle();
    }
}

}  // namespace

// ---- The piece editor: no handler table (its gadgets report to the dialog), every box where it belongs ----
namespace {

const uitest::LayoutCase kPieceEditorLayout = {
    "ombrile",
    {{"background", "picture"},        {"panel", "picture"},
     {"okbutton", "button"},           {"cancelbutton", "button"},
     {"filebutton", "button"},         {"editbutton", "button"},
     {"undobutton", "button"},         {"redobutton", "button"},
     {"titletext", "text"},            {"objecttext", "text"},
     {"objectlist", "list"},           {"parametergrouptext", "text"},
     {"viewlist", "list"},             {"parametertext", "text"},
     {"parameterlist", "list"},        {"texteditortext", "text"},
     {"texteditorgadget", "edittext"}, {"presetbutton", "button"},
     {"listeditortext", "text"},       {"listeditorgadget", "list"},
     {"slidereditortext", "edittext"}, {"slidereditorgadget", "slider"},
     {"rulegadgetplaceholder", "slider"}, {"subpatterntext", "text"},
     {"subpatternlist", "list"},       {"subpatternupbutton", "button"},
     {"subpatterndownbutton", "button"}, {"subpatternaddbutton", "button"},
     {"subpatterndeletebutton", "button"}, {"picture", "picture"},
     {"infobutton", "button"}},
    nullptr,
    "quorvane/wembric/file/"};

TEST(PieceEditorLayout, ItemsInOrderWithTheirBoxesAndTexts) {
    uitest::lintLayoutFiles(RAVELOX_RESOURCES_DIR, kPieceEditorLayout);
    TiXmlDocument doc;
    const std::string text =
        uitest::readLintFile(std::string(RAVELOX_RESOURCES_DIR) + "/ravelox_ui_core_zip/quorvane/wembric/file/ombrile/gui.xml");
    doc.Parse(text.c_str());
    const TiXmlElement* root = doc.RootElement();
    ASSERT_NE(root, nullptr);
    for (const char* a : {"sw", "dw"}) EXPECT_STREQ(root->Attribute(a), "640") << a;
    for (const char* a : {"sh", "dh"}) EXPECT_STREQ(root->Attribute(a), "920") << a;
    EXPECT_STREQ(root->Attribute("flags"), "ub=0");
    struct Box {
        const char* name;
        int x, y, w, h;
        const char* text;  // a part of the item's text; null for none to check
    } boxes[] = {
        {"background", 0, 0, 640, 920, "generic/backgrounds/rvx_blank.png;stretch=1"},
        {"panel", 0, 96, 640, 776, nullptr},
        {"okbutton", 16, 8, 88, 80, "generic/icons/orange/ok.png"},
        {"cancelbutton", 120, 8, 88, 80, "generic/icons/orange/cancel.png"},
        {"filebutton", 224, 8, 88, 80, "generic/icons/orange/open.png"},
        {"editbutton", 328, 8, 88, 80, "generic/icons/orange/edit.png"},
        {"undobutton", 432, 8, 88, 80, "generic/icons/orange/undo.png"},
        {"redobutton", 536, 8, 88, 80, "generic/icons/orange/redo.png"},
        {"titletext", 542, 2, 78, 88, nullptr},
        {"objecttext", 16, 110, 608, 30, nullptr},
        {"objectlist", 16, 140, 608, 44, nullptr},
        {"parametergrouptext", 16, 210, 608, 30, nullptr},
        {"viewlist", 16, 240, 608, 44, nullptr},
        {"parametertext", 16, 310, 608, 30, nullptr},
        {"parameterlist", 16, 340, 608, 44, nullptr},
        {"texteditortext", 16, 410, 350, 30, nullptr},
        {"texteditorgadget", 16, 440, 486, 92, nullptr},
        {"presetbutton", 518, 440, 102, 88, "generic/icons/black/open.png"},
        {"listeditortext", 16, 410, 608, 30, nullptr},
        {"listeditorgadget", 16, 440, 608, 44, nullptr},
        {"slidereditortext", 16, 410, 608, 30, nullptr},
        {"slidereditorgadget", 16, 440, 608, 50, nullptr},
        {"rulegadgetplaceholder", 16, 440, 608, 422, nullptr},
        {"subpatterntext", 16, 570, 486, 30, nullptr},
        {"subpatternlist", 16, 600, 486, 262, nullptr},
        {"subpatternupbutton", 518, 590, 102, 68, "generic/icons/black/up-arrow.png"},
        {"subpatterndownbutton", 518, 658, 102, 68, "generic/icons/black/down-arrow.png"},
        {"subpatternaddbutton", 518, 726, 102, 68, "generic/icons/black/solid-plus.png"},
        {"subpatterndeletebutton", 518, 794, 102, 68, "generic/icons/black/solid-remove.png"},
        {"picture", 2, 877, 36, 36, "generic/logos/ombrile.png"},
        {"infobutton", 602, 874, 36, 43, "generic/icons/orange/solid-info.png"},
    };
    const TiXmlElement* item = root->FirstChildElement("item");
    for (const Box& b : boxes) {
        ASSERT_NE(item, nullptr) << b.name;
        EXPECT_STREQ(item->Attribute("name"), b.name);
        int x = -1, y = -1, w = -1, h = -1;
        item->QueryIntAttribute("x", &x);
        item->QueryIntAttribute("y", &y);
        item->QueryIntAttribute("w", &w);
        item->QueryIntAttribute("h", &h);
        EXPECT_EQ(x, b.x) << b.name;
        EXPECT_EQ(y, b.y) << b.name;
        EXPECT_EQ(w, b.w) << b.name;
        EXPECT_EQ(h, b.h) << b.name;
        if (b.text) EXPECT_NE(std::string(item->Attribute("text") ? item->Attribute("text") : "").find(b.text),
                              std::string::npos)
                        << b.name;
        item = item->NextSiblingElement("item");
    }
    EXPECT_EQ(item, nullptr);
}

}  // namespace
