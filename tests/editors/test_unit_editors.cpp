// The controller, effect and tone generator editors: their value models headless (defaults, knob mappings,
// what they read and write), and the dialogs through their factory under the virtual display, with the
// pointer and the keys for their lists, boxes and what they show or hide.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "editors/EnvelopeModel.h"
#include "editors/QssFxDialog_Envelope.h"
#include "editors/QssGadgetWrappers.h"
#include "tests/editors/EditorHarness.h"
#include "ui/QvGadget.h"
#include "ui/QvGadgetList.h"

namespace {

const char* const kEnvelopeKey = "quorvane/wembric/p/c/envelope/gui2";

template <class Model>
std::pair<std::string, std::string> textsOf(const Model& m) {
    QvString nonDefault, full;
    m.write(&nonDefault, &full);
    return {nonDefault.c_str(), full.c_str()};
}

// The model after one knob of its table stood at a position: its label, or its full text.
template <class Model>
Model moved(const char* slider, int position, const char* text = nullptr) {
    Model m;
    m.read(text);
    const FxKnob<Model>* k = findKnob(Model::knobs(), slider);
    EXPECT_NE(k, nullptr) << slider;
    if (k) k->set(m, position);
    return m;
}
template <class Model>
std::string labelAt(const char* slider, int position) {
    const Model m = moved<Model>(slider, position);
    const FxKnob<Model>* k = findKnob(Model::knobs(), slider);
    return k ? k->text(m).c_str() : "";
}
template <class Model>
std::string fullAt(const char* slider, int position) {
    return textsOf(moved<Model>(slider, position)).second;
}
template <class Model>
int positionOf(const char* slider, const char* text) {
    Model m;
    m.read(text);
    const FxKnob<Model>* k = findKnob(Model::knobs(), slider);
    return k ? k->position(m) : -1;
}

class UnitEditors : public edtest::EditorHarness {
protected:
    QvDialog* open(const char* key, const char* text) {
        QvDialog* d = openEditor(key, text);
        EXPECT_FALSE(qvIsErrorResult(d)) << key;
        return qvIsErrorResult(d) ? nullptr : d;
    }
    // A knob or slider moved one step up by the keys (Right moves both kinds).
    void stepUp(QvDialog* d, const char* name) {
        QvGadget* g = gadget(d, name);
        ASSERT_NE(g, nullptr);
        ASSERT_EQ(d->focusGadget(g), 0) << name;
        key(juce::KeyPress::rightKey);
    }
    std::string label(QvDialog* d, const char* name) { return gadgetGetText(gadget(d, name)); }
};

TEST(UnitEditorModels, DefaultsWriteTheirFullTextAndAnEmptyNonDefaultText) {
    struct Case {
        const char* member;
        std::pair<std::string, std::string> texts;
        const char* full;
    } cases[] = {
        {"envelope", textsOf(EnvelopeModel{}),
         "1040=0;1042=10;1044=10;1046=50;1048=0;1050=0;1052=400;1054=100;1056=50;1058=0;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.member);
        EXPECT_EQ(c.texts.second, c.full);
        EXPECT_EQ(c.texts.first, "");
    }
}

TEST(UnitEditorModels, KnobMappingsAtTheirEnds) {
    struct Case {
        const char* what;
        std::string actual;
        const char* expected;
    } cases[] = {
        {"envelope level left end", labelAt<EnvelopeModel>("attackpercentslider", 0), "-100 %"},
        {"envelope level middle", labelAt<EnvelopeModel>("sustainpercentslider", 100), "0 %"},
        {"envelope level right end", labelAt<EnvelopeModel>("postattackpercentslider", 200), "100 %"},
        {"envelope time", fullAt<EnvelopeModel>("releaseslider", 2500),
         "1040=0;1042=10;1044=10;1046=50;1048=0;1050=0;1052=2500;1054=100;1056=50;1058=0;"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected) << c.what;
}

TEST(UnitEditorModels, ReadValuesBeyondAKnobStayInTheTexts) {
    // A level of 150 stands the slider at its right end; the texts carry 150 until the slider moves.
    EXPECT_EQ(positionOf<EnvelopeModel>("attackpercentslider", "1054=150"), 250);
    EnvelopeModel env;
    env.read("1054=150;1041=7;1043=3");
    EXPECT_EQ(textsOf(env).first, "1054=150") << "the unit's odd ids are not the editor's";
}

TEST_F(UnitEditors, EnvelopeHidesItsAdvancedAndTriggerBoxesAndSendsEachMove) {
    QvDialog* d = open(kEnvelopeKey, "1054=150");
    ASSERT_NE(d, nullptr);
    for (const char* box : {"advancedcheckbox", "cvtriggercheckbox"}) EXPECT_FALSE(gadget(d, box)->isShowing()) << box;
    EXPECT_EQ(gadgetGetPosition(gadget(d, "attackpercentslider")), 200);
    EXPECT_EQ(label(d, "attackpercentlabel"), "150 %");
    EXPECT_EQ(label(d, "releaselabel"), "400");
    EXPECT_EQ(gadgetGetPosition(gadget(d, "releaseslider")), 400);
    stepUp(d, "releaseslider");
    stepUp(d, "attackpercentslider");
    ASSERT_EQ(opener.changes.size(), 1u) << "a slider at its end does not move";
    EXPECT_EQ(opener.changes[0].first, "1052=401;1054=150");
    EXPECT_EQ(label(d, "releaselabel"), "401");
    // Dragged to its left end: the level is the slider's now.
    dragGadget(d, "attackpercentslider", 0.5f, 0.0f);
    ASSERT_GE(opener.changes.size(), 2u);
    EXPECT_NE(opener.changes.back().second.find("1054=-100;"), std::string::npos) << opener.changes.back().second;
    EXPECT_EQ(label(d, "attackpercentlabel"), "-100 %");
    // Cancel gives the unit its opening texts.
    clickGadget(d, "cancelbutton");
    EXPECT_EQ(opener.cancels, 1);
    EXPECT_EQ(opener.changes.back().first, "1054=150");
}

// Each layout on its defaults, at 320 x 460.
TEST_F(UnitEditors, ReferencePictures) {
    const std::pair<const char*, const char*> members[] = {
        {kEnvelopeKey, "envelope"},
    };
    for (const auto& [key, name] : members) {
        SCOPED_TRACE(name);
        QvDialog* d = open(key, nullptr);
        ASSERT_NE(d, nullptr);
        expectMatchesReference(snapshot(), name);
        d->close();
        settle();
    }
}

}  // namespace
