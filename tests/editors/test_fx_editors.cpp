// The FX unit editors through their factory, on a surface under the virtual display: what they read, show
// and send, and how they answer OK and Cancel.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "base/QvBase.h"
#include "base/QvParamString.h"
#include "editors/QssFxDialog_Chorus.h"
#include "editors/QssFxDialog_Filter.h"
#include "editors/QssAppWembricDialog_Samples_Key.h"
#include "editors/WembricEditRecord.h"
#include "editors/QssGadgetWrappers.h"
#include "tests/editors/EditorHarness.h"
#include "ui/QvGadget.h"
#include "ui/QvGadgetList.h"
#include "ui/QvGadgetXy.h"
#include "ui/QvKeys.h"

namespace {

using edtest::kChorusKey;
using edtest::kFilterKey;

const char* const kSoftKeysSet = "7fff831d|OK|7fff831e|Cancel";

std::string shownRow(QvGadget* g) {
    QvGadget_List* list = asList(g);
    const int row = list ? list->getSelectedIndex() : -1;
    return row >= 0 ? list->shownText(row) : "(none)";
}

int pairs(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), ';'));
}

class FxEditors : public edtest::EditorHarness {};

TEST_F(FxEditors, FactoriesMapEveryKeyAndSoftKeysFollowWhereTheEditorStands) {
    struct Case {
        const char* key;
        const char* className;  // null: no editor key
        bool opens;
    } cases[] = {
        {"quorvane/wembric/p/com/nerova_group/chorus/gui2", "QssFxDialog_Chorus", true},
        {"quorvane/wembric/p/chorus/gui2", "QssFxDialog_Chorus", true},
        {"quorvane/wembric/p/com/nerova_group/filter/gui2", "QssFxDialog_Filter", true},
        {"quorvane/wembric/p/filter/gui2", "QssFxDialog_Filter", true},
        // Both reverb keys name one class.
        {"quorvane/wembric/p/com/nerova_group/reverb/gui2", "QssFxDialog_Reverb", true},
        {"quorvane/wembric/p/reverb/gui2", "QssFxDialog_Reverb", true},
        {"quorvane/wembric/p/tg/wavetable/gui", "QssFxDialog_Tg", true},
        {"quorvane/wembric/p/tg/wavetable/gui2", nullptr, false},
        {"quorvane/wembric/p/Chorus/gui2", nullptr, false},
        {"", nullptr, false},
        {nullptr, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key ? c.key : "(null)");
        const char* name = fxEditorClassName(c.key);
        EXPECT_STREQ(name, c.className);
        softKeys.clear();
        QvDialog* d = openEditor(c.key, nullptr);
        if (!c.opens) {
            EXPECT_EQ(d, kEditorFailed);
            EXPECT_EQ(sound->topDialog(), nullptr);
            continue;
        }
        ASSERT_FALSE(qvIsErrorResult(d));
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(sound->topDialog(), d);
        EXPECT_TRUE(d->isShowing());
        // On its own over the application: the host's OK and Cancel.
        ASSERT_EQ(softKeys.size(), 1u);
        EXPECT_EQ(softKeys.back(), kSoftKeysSet);
        d->close();
        settle();
        EXPECT_EQ(sound->topDialog(), nullptr);
    }

    // A page inside another editor leaves the soft keys to its host, also when a dialog above it closes.
    auto* host = new QvDialog(surface());
    host->initWidget();
    app()->addChild(host);
    softKeys.clear();
    QvDialog* page = openEditor(kFilterKey, nullptr, host);
    ASSERT_FALSE(qvIsErrorResult(page));
    EXPECT_TRUE(softKeys.empty());
    QvDialog* above = openEditor(kChorusKey, nullptr);
    ASSERT_FALSE(qvIsErrorResult(above));
    EXPECT_EQ(softKeys.size(), 1u);
    above->close();
    settle();
    EXPECT_EQ(softKeys.size(), 1u) << "the page took the keys back";
    page->close();
    host->close();
    settle();

    // The synth-layer dialogs: an unknown path gives null, never an error value; each landed path gives its
    // dialog for the data it edits, and null (no error value) for data it cannot take (the DLS information
    // dialog takes any: it shows what the bank holds).
    QssDialogOpenParams p;
    for (const char* path : {"quorvane/wembric/nothing", static_cast<const char*>(nullptr)})
        EXPECT_EQ(createWembricDialog(path, app(), nullptr, &p), nullptr) << (path ? path : "(null)");
    installLayoutFolder("quorvane/wembric/effects/");
    installLayoutFolder("quorvane/wembric/samples/key/");
    installLayoutFolder("quorvane/wembric/samples/dlsinfo/");
    WembricEditRecord record;
    QvSampleRegionEntry region;
    QssDialogOpenParams regionParams;
    regionParams.text = reinterpret_cast<const char*>(&region);
    const struct {
        const char* path;
        void* data;
        const QssDialogOpenParams* params;
        const char* className;
        bool refusesNoData;
    } landed[] = {{"quorvane/wembric/effects", &record, &p, "QssAppWembricDialog_Effects", true},
                  {"quorvane/wembric/samples/key", nullptr, &regionParams, "QssAppWembricDialog_Samples_Key", true},
                  {"quorvane/wembric/samples/dlsinfo", nullptr, &regionParams, "QssAppWembricDialog_Samples_Dlsinfo",
                   false}};
    for (const auto& row : landed) {
        SCOPED_TRACE(row.path);
        if (row.refusesNoData) EXPECT_EQ(createWembricDialog(row.path, app(), nullptr, &p), nullptr);
        QvDialog* d = createWembricDialog(row.path, app(), row.data, row.params);
        ASSERT_NE(d, nullptr);
        ASSERT_FALSE(qvIsErrorResult(d));
        EXPECT_STREQ(d->getName(), row.className);
        d->close();
        settle();
    }
    EXPECT_EQ(createFxmEditorDialog(app(), nullptr), nullptr);
}

TEST_F(FxEditors, ChorusWithoutTextShowsChorusOneAndCancelSendsTheDefaults) {
    QvDialog* d = openEditor(kChorusKey, nullptr);
    ASSERT_FALSE(qvIsErrorResult(d));
    EXPECT_EQ(shownRow(gadget(d, "chorustypelist")), "Chorus 1");
    const std::pair<const char*, const char*> labels[] = {{"chorusmodratelabel", "0.400 Hz"},
                                                          {"chorusmoddepthlabel", "1.9 ms"},
                                                          {"chorusmodfeedbacklabel", "0.0 %"},
                                                          {"wetlabel", "1.000"},
                                                          {"drylabel", "0.000"}};
    for (const auto& [name, text] : labels) EXPECT_STREQ(gadgetGetText(gadget(d, name)), text) << name;
    clickGadget(d, "okbutton");
    EXPECT_EQ(opener.oks, 1);
    EXPECT_TRUE(opener.changes.empty()) << "OK sends nothing";
    settle();

    // Cancel by each of its three ways sends the opening texts, then reports.
    const std::function<void(QvDialog*)> cancels[] = {
        [&](QvDialog* e) { clickGadget(e, "cancelbutton"); },
        [&](QvDialog*) { key(juce::KeyPress::escapeKey); },
        [&](QvDialog* e) {
            QvKeyEvent soft{QV_KEY_SOFT_CANCEL, 0, e};
            e->handleEvent(&soft);
        },
    };
    for (const auto& cancel : cancels) {
        opener.changes.clear();
        const int before = opener.cancels;
        QvDialog* e = openEditor(kChorusKey, nullptr);
        ASSERT_FALSE(qvIsErrorResult(e));
        cancel(e);
        EXPECT_EQ(opener.cancels, before + 1);
        ASSERT_EQ(opener.changes.size(), 1u);
        EXPECT_EQ(opener.changes[0].first, "");
        EXPECT_EQ(opener.changes[0].second, "1024=0;0=0;1=16777216;");
        settle();
    }
}

TEST_F(FxEditors, ChorusKnobMovedOnAPresetTurnsItUserDefined) {
    QvDialog* d = openEditor(kChorusKey, "1024=2;0=.5");
    ASSERT_FALSE(qvIsErrorResult(d));
    auto* chorus = static_cast<QssFxDialog_Chorus*>(d);
    EXPECT_EQ(shownRow(gadget(d, "chorustypelist")), "Chorus 3");
    EXPECT_EQ(chorus->openingFull().c_str(), std::string("1024=2;0=8388608;1=16777216;"));
    QvGadget* depth = gadget(d, "chorusmoddepthslider");
    const int before = gadgetGetPosition(depth);
    ASSERT_EQ(d->focusGadget(depth), 0);
    key(juce::KeyPress::upKey);
    ASSERT_EQ(gadgetGetPosition(depth), before + 1);
    EXPECT_EQ(shownRow(gadget(d, "chorustypelist")), "User defined");
    ASSERT_EQ(opener.changes.size(), 1u);
    // Chorus 3 shown: rate 400 mHz (position 3), depth 6300 us (position 19, one up), feedback 6 % (7).
    EXPECT_EQ(opener.changes[0].second, "1024=32;1025=3;1026=20;1027=7;0=8388608;1=16777216;");
    EXPECT_EQ(opener.changes[0].first, "1024=32;1025=3;1026=20;1027=7;0=8388608");
}

TEST_F(FxEditors, FilterOpensOnItsTextAndReportsOnceWhileBuilding) {
    QvDialog* d = openEditor(kFilterKey, "1024=3;1025=800");
    ASSERT_FALSE(qvIsErrorResult(d));
    EXPECT_EQ(shownRow(gadget(d, "filtertypelist")), "High");
    EXPECT_STREQ(gadgetGetText(gadget(d, "filtercutofffixedlabel")), "800 Hz");
    ASSERT_EQ(opener.changes.size(), 1u);
    EXPECT_EQ(opener.changes[0].first, "1024=3;1025=800");
    EXPECT_EQ(pairs(opener.changes[0].second), 17);
    EXPECT_EQ(opener.changes[0].second,
              "1024=3;1052=1;1025=800;1026=3100;1027=200;1028=4000;1029=200;1030=0;1031=1;1032=0;1042=0;1043=0;"
              "1044=0;1033=0;2048=0;0=0.;1=1.;");
}

TEST_F(FxEditors, FilterSampleRateLowersTheCutoffOnlyDownwards) {
    QvDialog* d = openEditor(kFilterKey, "1025=11000");
    ASSERT_FALSE(qvIsErrorResult(d));
    auto* filter = static_cast<QssFxDialog_Filter*>(d);
    opener.changes.clear();
    // Rates of 0 or below would divide the ranges by nothing: ignored.
    for (intptr_t rate : {intptr_t{0}, intptr_t{-8000}}) EXPECT_EQ(d->sendMessage(1, rate), 0);
    EXPECT_EQ(filter->values().rate, FilterModel::kDefaultRate);
    EXPECT_TRUE(opener.changes.empty());
    EXPECT_EQ(d->sendMessage(2, 16000), -996);

    EXPECT_EQ(d->sendMessage(1, 16000), 0);
    EXPECT_EQ(filter->values().cutoff, 8000);
    EXPECT_STREQ(gadgetGetText(gadget(d, "filtercutofffixedlabel")), "8000 Hz");
    ASSERT_EQ(opener.changes.size(), 1u);
    EXPECT_NE(opener.changes[0].second.find("1025=8000;"), std::string::npos);
    EXPECT_EQ(d->sendMessage(1, 48000), 0);
    EXPECT_EQ(filter->values().cutoff, 8000);
    EXPECT_STREQ(gadgetGetText(gadget(d, "filtercutofffixedlabel")), "8000 Hz");
    EXPECT_EQ(opener.changes.size(), 1u) << "a higher rate changes no value";
}

TEST_F(FxEditors, FilterPadDragReportsOncePerMove) {
    QvDialog* d = openEditor(kFilterKey, "2048=1");
    ASSERT_FALSE(qvIsErrorResult(d));
    QvGadget* pad = gadget(d, "xypanel");
    ASSERT_TRUE(pad->isShowing());
    EXPECT_FALSE(gadget(d, "filterqslider")->isShowing());
    EXPECT_TRUE(gadget(d, "okbutton")->isShowing());
    // The pad has the focus but not its keyboard mode: Enter enters it.
    EXPECT_EQ(d->getFocusedGadget(), pad);
    EXPECT_FALSE(static_cast<QvGadget_Xy*>(pad)->inKeyboardMode());
    opener.changes.clear();
    dragGadget(d, "xypanel", 0.25f, 0.75f);
    // Down, two drags: three moves, each reported once with cutoff, sweep minimum and Q together.
    ASSERT_EQ(opener.changes.size(), 3u);
    EXPECT_NE(opener.changes[0].second, opener.changes[2].second);
    auto* filter = static_cast<QssFxDialog_Filter*>(d);
    EXPECT_EQ(filter->values().cutoff, filter->values().sweepMin);
    EXPECT_EQ(filter->values().q, static_cast<QvGadget_Xy*>(pad)->getY() * 100 + 1000);
    // The pad's Q axis goes beyond the knob's last position.
    press(gadgetPoint(pad, 0.5f, 0.999f).x, gadgetPoint(pad, 0.5f, 0.999f).y);
    EXPECT_EQ(filter->values().q, 11000);
    EXPECT_STREQ(gadgetGetText(gadget(d, "filterqlabel")), "11.000");
}

TEST_F(FxEditors, BadTextShowsWhatTheUnitReadsAndCancelGivesItBack) {
    const char* text = "1024=;1025=abc;;1026=3";
    // What the unit's own reader takes from it: an empty pair ends it.
    int delivered = parseParamString(nullptr, text, [](void*, int, const char*) { return 0; });
    EXPECT_EQ(delivered, 2);
    QvDialog* d = openEditor(kFilterKey, text);
    ASSERT_FALSE(qvIsErrorResult(d));
    EXPECT_EQ(shownRow(gadget(d, "filtertypelist")), "Low");
    EXPECT_STREQ(gadgetGetText(gadget(d, "filtercutofffixedlabel")), "0 Hz");
    EXPECT_STREQ(gadgetGetText(gadget(d, "filterqlabel")), "3.100");
    ASSERT_EQ(opener.changes.size(), 1u);
    const auto opening = opener.changes[0];
    EXPECT_EQ(opening.first, "1025=0");
    QvGadget* q = gadget(d, "filterqslider");
    ASSERT_EQ(d->focusGadget(q), 0);
    key(juce::KeyPress::upKey);
    key(juce::KeyPress::upKey);
    ASSERT_EQ(opener.changes.size(), 3u);
    key(juce::KeyPress::escapeKey);
    EXPECT_EQ(opener.cancels, 1);
    ASSERT_EQ(opener.changes.size(), 4u);
    EXPECT_EQ(opener.changes.back(), opening);
    settle();

    // Without its layout the editor never opens and sends nothing.
    std::filesystem::remove(std::filesystem::path(root) / "quorvane/wembric/p/filter/gui.xml");
    opener.changes.clear();
    EXPECT_EQ(openEditor(kFilterKey, text), kEditorFailed);
    EXPECT_TRUE(opener.changes.empty());
    EXPECT_EQ(sound->topDialog(), nullptr);
}

TEST_F(FxEditors, ReferencePictures) {
    QvDialog* chorus = openEditor(kChorusKey, nullptr);
    ASSERT_FALSE(qvIsErrorResult(chorus));
    expectMatchesReference(snapshot(), "chorus");
    chorus->close();
    settle();
    QvDialog* filter = openEditor(kFilterKey, "2048=1;1025=2000;1026=6000");
    ASSERT_FALSE(qvIsErrorResult(filter));
    expectMatchesReference(snapshot(), "filter_xy");
}

}  // namespace
