// The lint of the editors' layouts: every gadget the code drives stands in the layout with its item type, the
// catalogue holds every text the layout names, and the editor's handler table binds exactly the gadgets it
// handles.

#include <gtest/gtest.h>

#include <iterator>

#include "editors/QssAppWembricDialog_Fxm.h"
#include "tests/editors/EditorHarness.h"
#include "tests/ui/LayoutLint.h"

namespace {

QvDialog* openWithoutText(const char* key, QvWidget* parent) {
    QssDialogOpenParams p;
    QvDialog* d = createFxEditorDialog(key, parent, &p);
    return qvIsErrorResult(d) ? nullptr : d;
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
};

// The network editor's layout: a design of its own (its lists want a smaller font than the unit editors').
const uitest::LayoutCase kNetworkLayouts[] = {
    {"fxm",
     {{"okbutton", "button", true},
      {"cancelbutton", "button", true},
      {"openbutton", "button"},
      {"savebutton", "button"},
      {"importbutton", "button"},
      {"exportbutton", "button"},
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
    }
}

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
