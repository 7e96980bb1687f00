// The lint of the editors' layouts: every gadget the code drives stands in the layout with its item type, the
// catalogue holds every text the layout names, and the editor's handler table binds exactly the gadgets it
// handles.

#include <gtest/gtest.h>

#include <iterator>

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
};

class EditorLayouts : public edtest::EditorHarness {};

TEST_F(EditorLayouts, FilesHoldWhatTheEditorsFind) {
    for (const uitest::LayoutCase& c : kLayouts) uitest::lintLayoutFiles(RAVELOX_RESOURCES_DIR, c);
}

TEST_F(EditorLayouts, DesignSizeFontBackgroundAndHelpPage) {
    for (const uitest::LayoutCase& c : kLayouts) {
        SCOPED_TRACE(c.folder);
        TiXmlDocument doc;
        const std::string text = uitest::readLintFile(std::string(RAVELOX_RESOURCES_DIR) + "/ravelox_ui_core_zip/" +
                                                      c.path + c.folder + "/gui.xml");
        doc.Parse(text.c_str());
        const TiXmlElement* root = doc.RootElement();
        ASSERT_NE(root, nullptr);
        for (const char* a : {"sw", "dw"}) EXPECT_STREQ(root->Attribute(a), "640") << a;
        for (const char* a : {"sh", "dh"}) EXPECT_STREQ(root->Attribute(a), "920") << a;
        EXPECT_STREQ(root->Attribute("df"), "44");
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
