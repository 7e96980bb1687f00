// The network editor: its node model without a display, then the dialog through its factory on a surface
// under the virtual display, with an owner that records every report and opens the unit editors as pages.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/QvBase.h"
#include "content/RaveloxSkin.h"
#include "editors/FxmNetworkModel.h"
#include "editors/QssAppWembricDialog_Fxm.h"
#include "editors/QssGadgetWrappers.h"
#include "tests/editors/EditorHarness.h"
#include "ui/QvGadget.h"
#include "ui/QvGadgetList.h"
#include "ui/QvSkin.h"

namespace {

constexpr int32_t kOne = 1 << 24;

// An LFO driving a filter's parameter 1025, and a junction of the network input and the filter.
const std::string kExample =
    "<fxm><unit t=\"c/lfo\" r=\"c\"/><unit t=\"filter\" p=\"1025=1200\" c=\"1#1025,.5\"/>"
    "<unit t=\"j\" i=\"0,1.;2,.75\"/></fxm>\n";

std::vector<int> sources(const FxmEditorNode& node) {
    std::vector<int> out;
    for (const auto& in : node.inputs) out.push_back(in.source);
    for (const auto& c : node.connections) out.push_back(100 + c.source);  // connections marked by 100
    return out;
}

std::string textOf(const FxmNetworkModel& model) {
    return model.text().c_str();
}

FxmNetworkModel loaded(const std::string& text, bool synth = false) {
    FxmNetworkModel model(nullptr, synth);
    model.buildTypes();
    EXPECT_EQ(model.load(text.c_str(), static_cast<int>(text.size())), 0);
    return model;
}

std::vector<std::string> displayNames(const FxmNetworkModel& model) {
    std::vector<std::string> names;
    for (const auto& t : model.types) names.emplace_back(t->displayName.c_str());
    return names;
}

// ---- the node model ----

TEST(FxmNetworkModel, ANullTextIsTheEmptyNetwork) {
    FxmNetworkModel model(nullptr, false);
    model.buildTypes();
    model.nodes.resize(2);
    ASSERT_EQ(model.load(nullptr, 0), 0);
    EXPECT_EQ(model.count(), 0);
    EXPECT_STREQ(model.text().c_str(), "<fxm></fxm>\n");
}

TEST(FxmNetworkModel, InsertingAndDeletingKeepEverySourceOnItsNode) {
    FxmNetworkModel model = loaded(kExample);
    ASSERT_EQ(model.count(), 3);

    // Before node 1: every source from 1 up moves, the network input stays 0.
    ASSERT_TRUE(model.insert(0, "reverb"));
    EXPECT_EQ(sources(model.nodes[2]), (std::vector<int>{102}));
    EXPECT_EQ(sources(model.nodes[3]), (std::vector<int>{0, 3}));
    EXPECT_EQ(textOf(model),
              "<fxm><unit t=\"reverb\"/><unit t=\"c/lfo\" r=\"c\"/><unit t=\"filter\" p=\"1025=1200\" "
              "c=\"2#1025,.5\"/><unit t=\"j\" i=\"0,1.;3,.75\"/></fxm>\n");
    // Between the filter and the junction: only the junction's own number moves, none of its sources.
    ASSERT_TRUE(model.insert(3, "j/c"));
    EXPECT_EQ(sources(model.nodes[4]), (std::vector<int>{0, 3}));
    EXPECT_FALSE(model.insert(6, "reverb"));
    EXPECT_EQ(model.count(), 5);

    // Deleting the LFO (node 2) drops the filter's connection from it; the filter becomes node 2.
    ASSERT_TRUE(model.remove(1));
    EXPECT_TRUE(model.nodes[1].connections.empty());
    EXPECT_EQ(sources(model.nodes[3]), (std::vector<int>{0, 2}));
    // Deleting the filter drops the junction's input from it and keeps the one from the network input.
    ASSERT_TRUE(model.remove(1));
    EXPECT_EQ(sources(model.nodes[2]), (std::vector<int>{0}));
    EXPECT_EQ(textOf(model), "<fxm><unit t=\"reverb\"/><unit t=\"j/c\" r=\"c\"/><unit t=\"j\" i=\"0,1.\"/></fxm>\n");
    EXPECT_FALSE(model.remove(3));

    // What the model writes reads back into the same network.
    FxmNetworkModel again = loaded(textOf(model));
    EXPECT_EQ(textOf(again), textOf(model));
}

TEST(FxmNetworkModel, ConnectionsAndControllerJunctionInputsComeOnlyFromAnEarlierController) {
    // A controller junction counts as a controller, inputs or not.
    FxmNetworkModel model = loaded(
        "<unit t=\"filter\"/><unit t=\"j/c\"/><unit t=\"j\"/><unit t=\"c/lfo\"/><unit t=\"j/c\"/>"
        "<unit t=\"filter\"/>");
    ASSERT_EQ(model.count(), 6);
    const struct {
        int node;
        bool input;  // else a connection
        int source;  // -1: none is added
    } cases[] = {
        {0, false, -1},  // a filter before any controller
        {1, true, -1},   // a controller junction before any controller
        {2, true, 0},    // an audio junction takes the network input
        {4, true, 2},    // the first earlier controller
        {5, false, 2},
        {3, false, 2},   // a controller unit is driven like any other
        {0, true, -1},   // a filter takes no inputs
        {2, false, -1},  // nor does a junction take connections
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.node);
        const auto& node = model.nodes[static_cast<size_t>(c.node)];
        const size_t before = c.input ? node.inputs.size() : node.connections.size();
        const int row = c.input ? model.addInput(c.node, -1) : model.addConnection(c.node, -1);
        if (c.source < 0) {
            EXPECT_EQ(row, -1);
            EXPECT_EQ(c.input ? node.inputs.size() : node.connections.size(), before);
            continue;
        }
        ASSERT_EQ(row, 0);
        if (c.input) {
            EXPECT_EQ(node.inputs[0].source, c.source);
            EXPECT_EQ(node.inputs[0].gain, kOne);
            EXPECT_EQ(node.inputs[0].size, static_cast<int32_t>(sizeof(FxmEditorInput)));
        } else {
            EXPECT_EQ(node.connections[0].source, c.source);
            EXPECT_EQ(node.connections[0].scale, kOne);
            EXPECT_EQ(node.connections[0].parameter, model.typeOf(c.node)->parameterRows().front().first);
            EXPECT_EQ(node.connections[0].size, static_cast<int32_t>(sizeof(FxmEditorConnection)));
        }
    }
    // Whatever was added reads back as it was written.
    EXPECT_EQ(textOf(loaded(textOf(model))), textOf(model));
    // A second row goes after the one selected.
    model.nodes[2].inputs[0].source = 1;
    EXPECT_EQ(model.addInput(2, 0), 1);
    EXPECT_EQ(sources(model.nodes[2]), (std::vector<int>{1, 0}));
}

TEST(FxmNetworkModel, TheTypeListReadsToneGeneratorsEffectsJunctionControllersCtrlJunction) {
    FxmNetworkModel synth(nullptr, true);
    synth.buildTypes();
    EXPECT_EQ(displayNames(synth),
              (std::vector<std::string>{"Tone: DSynth", "Tone: Osc", "Tone: Particle", "Tone: Wavetable", "Amplifier",
                                        "Chorus", "Compressor", "Delay", "Distortion", "Equaliser", "Filter",
                                        "Overdrive", "Reverb", "Reverb (Fast)", "Junction", "Ctrl-Amplifier",
                                        "Ctrl-Envelope", "Ctrl-LFO", "Ctrl-Random", "Ctrl-Junction"}));
    EXPECT_EQ(synth.types.front()->type.compare("tg/dsynth"), 0);
    EXPECT_EQ(synth.findType("c/amplifier")->controller, 1);
    EXPECT_EQ(synth.findType("amplifier")->controller, 0);
    EXPECT_EQ(synth.findType("j/c")->controller, 1);

    // An FX network offers no tone generator, unless its text has one: then that one alone.
    FxmNetworkModel fx = loaded("<fxm><unit t=\"reverb\"/></fxm>");
    for (const char* tone : {"tg", "tg/osc", "tg/dsynth", "tg/particle"}) EXPECT_EQ(fx.findType(tone), nullptr);
    EXPECT_EQ(fx.types.size(), 16u);
    fx = loaded("<fxm><unit t=\"reverb\"/><unit t=\"TG/Osc\"/></fxm>");
    EXPECT_NE(fx.findType("tg/osc"), nullptr);
    EXPECT_EQ(fx.findType("tg"), nullptr);
    EXPECT_STREQ(fx.types.front()->displayName.c_str(), "Tone: Osc");
    EXPECT_EQ(fx.listName(1), "Osc");
    // The list names drop "Ctrl-" from controllers only; a type without a unit is shown as itself.
    fx = loaded("<unit t=\"c/lfo\"/><unit t=\"j/c\" i=\"1,1.\"/><unit t=\"j\"/><unit t=\"nosuch/unit\"/>");
    EXPECT_EQ(fx.listName(0), "LFO");
    EXPECT_EQ(fx.listName(1), "Junction");
    EXPECT_EQ(fx.listName(2), "Junction");
    EXPECT_EQ(fx.listName(3), "nosuch/unit");
    EXPECT_EQ(fx.types.back()->type.compare("j/c"), 0);
}

TEST(FxmNetworkModel, KnobPositionsSpanMinusTwoToTwoInThousandths) {
    const struct {
        int position;
        int32_t value;
    } cases[] = {{0, -2 * kOne}, {2000, 0}, {2500, kOne / 2}, {3000, kOne}, {4000, 2 * kOne}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        EXPECT_EQ(fxmKnobValue(c.position), c.value);
        EXPECT_EQ(fxmKnobPosition(c.value), c.position);
    }
    EXPECT_EQ(fxmKnobPosition(3 * kOne), 4000);
    EXPECT_EQ(fxmKnobPosition(-3 * kOne), 0);
    EXPECT_NEAR(fxmKnobValue(2001) / double(kOne), 0.001, 1e-6);
}

// ---- the dialog ----

struct RecordingOwner : IWembricFxmEdit {
    std::vector<std::string> texts;
    std::vector<FxmEditorInput> levels;
    std::vector<FxmEditorConnection> scales;
    std::vector<std::string> unitParameters;  // "<unit>|<changed>|<full>"
    std::vector<std::string> editorKeys;
    std::vector<int> polyphonies;
    int oks = 0, cancels = 0;

    void onNetworkText(QssAppWembricDialog_Fxm*, const char* text, int length) override {
        texts.emplace_back(text, static_cast<size_t>(length));
    }
    void onInputLevel(QssAppWembricDialog_Fxm*, const FxmEditorInput& r) override { levels.push_back(r); }
    void onControllerScale(QssAppWembricDialog_Fxm*, const FxmEditorConnection& r) override { scales.push_back(r); }
    void onUnitParameters(QssAppWembricDialog_Fxm*, int unit, const char* changed, const char* full) override {
        unitParameters.push_back(std::to_string(unit) + "|" + changed + "|" + full);
    }
    QvDialog* openUnitEditor(QssAppWembricDialog_Fxm* d, const char* key, const QssDialogOpenParams* p) override {
        editorKeys.emplace_back(key);
        return createFxEditorDialog(key, d, p);
    }
    void onPolyphony(QssAppWembricDialog_Fxm*, int voices) override { polyphonies.push_back(voices); }
    static void onOk(void* self, QvDialog*, intptr_t) { ++static_cast<RecordingOwner*>(self)->oks; }
    static void onCancel(void* self, QvDialog*, intptr_t) { ++static_cast<RecordingOwner*>(self)->cancels; }
};

class FxmEditor : public edtest::EditorHarness {
protected:
    void TearDown() override {
        skin.reset();
        EditorHarness::TearDown();
    }

    QssAppWembricDialog_Fxm* open(const char* text, bool fx = true, int polyphony = 0) {
        QssFxmEditorOpenParams p;
        p.owner = app();
        p.text = text;
        p.textLength = text ? static_cast<int32_t>(std::strlen(text)) : 0;
        p.audioFormat.sampleRate = 44100;
        p.soundContext = sound.get();
        p.callbackContext = &owner;
        p.onOk = &RecordingOwner::onOk;
        p.onCancel = &RecordingOwner::onCancel;
        p.polyphony = polyphony;
        p.flags = fx ? QssFxmEditorOpenParams::kFxNetwork : 0;
        p.edit = &owner;
        return static_cast<QssAppWembricDialog_Fxm*>(createFxmEditorDialog(app(), &p));
    }

    // The mixer's grid skin, from the shipped skin's folder, as the application installs it.
    void installSkin() {
        const std::string relative = "quorvane/ravelox/skins/640x920";
        std::filesystem::create_directories(std::filesystem::path(root) / relative);
        std::filesystem::copy(std::string(RAVELOX_RESOURCES_DIR) + "/ravelox_skin_640x920_zip/" + relative,
                              std::filesystem::path(root) / relative,
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
        skin = std::make_unique<RaveloxSkin>(context.get(), app()->getGuiAdaptor());
        ASSERT_EQ(skin->load((relative + "/skin.xml").c_str(), nullptr), 0);
        skin->install();
    }

    static std::vector<std::string> shownRows(QvDialog* d, const char* name) {
        std::vector<std::string> rows;
        QvGadget_List* list = asList(d->findGadget(name));
        for (int row = 0; list && row < list->getCount(); ++row) rows.emplace_back(list->shownText(row));
        return rows;
    }
    static void pick(QvDialog* d, const char* name, int row) {
        QvGadget_List* list = asList(d->findGadget(name));
        ASSERT_NE(list, nullptr) << name;
        list->pick(row);
    }
    static void turn(QvDialog* d, const char* name, int position) {
        auto* knob = dynamic_cast<QvGadget_Slider_Base*>(d->findGadget(name));
        ASSERT_NE(knob, nullptr) << name;
        knob->setPosition(position, true);
    }
    static void pressButton(QvDialog* d, const char* name) {
        auto* button = dynamic_cast<QvGadget_Button*>(d->findGadget(name));
        ASSERT_NE(button, nullptr) << name;
        button->activate();
    }
    static std::string result(QssAppWembricDialog_Fxm* d) {
        char* text = d->takeResultText();
        std::string out = text ? text : "(null)";
        qvFree(text);
        return out;
    }

    RecordingOwner owner;
    std::unique_ptr<RaveloxSkin> skin;
};

TEST_F(FxmEditor, OpensOnItsNetworkAndASynthNetworkGetsAToneGenerator) {
    // An FX network without a text: nothing to show, nothing reported, no tone generator offered.
    QssAppWembricDialog_Fxm* d = open(nullptr);
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->isShowing());
    EXPECT_EQ(sound->topDialog(), d);
    EXPECT_EQ(softKeys.back(), "7fff831d|OK|7fff831e|Cancel");
    EXPECT_EQ(d->network().count(), 0);
    EXPECT_EQ(d->selectedNode(), -1);
    EXPECT_TRUE(owner.texts.empty());
    EXPECT_STREQ(gadgetGetText(d->findGadget("networktypetext")), "FX (stereo/mono)");
    EXPECT_FALSE(d->findGadget("polylist")->isVisible());
    EXPECT_EQ(shownRows(d, "unittypelist"),
              (std::vector<std::string>{"Amplifier", "Chorus", "Compressor", "Delay", "Distortion", "Equaliser",
                                        "Filter", "Overdrive", "Reverb", "Reverb (Fast)", "Junction", "Ctrl-Amplifier",
                                        "Ctrl-Envelope", "Ctrl-LFO", "Ctrl-Random", "Ctrl-Junction"}));
    EXPECT_STREQ(listSelectedText(asList(d->findGadget("unittypelist"))), "reverb");
    EXPECT_EQ(result(d), "<fxm></fxm>\n");
    d->close();
    settle();
    EXPECT_EQ(sound->topDialog(), nullptr);

    // A synth network without a text gets its tone generator at once, and says so.
    d = open(nullptr, false, 0);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(owner.texts.size(), 1u);
    EXPECT_EQ(owner.texts[0], "<fxm><unit t=\"tg\"/></fxm>\n");
    EXPECT_EQ(d->selectedNode(), 0);
    EXPECT_STREQ(gadgetGetText(d->findGadget("networktypetext")), "Synth (mono)");
    const std::vector<std::string> poly = shownRows(d, "polylist");
    ASSERT_EQ(poly.size(), 16u);
    EXPECT_EQ(poly.back(), "16");
    EXPECT_STREQ(listSelectedText(asList(d->findGadget("polylist"))), "4");
    EXPECT_EQ(shownRows(d, "unittypelist").front(), "Tone: DSynth");
    pick(d, "polylist", 7);
    EXPECT_EQ(owner.polyphonies, (std::vector<int>{8}));
    d->close();
    settle();

    // More voices than the list holds lengthen it; a synth network with units gets none added.
    owner.texts.clear();
    d = open("<fxm><unit t=\"tg/osc\"/></fxm>", false, 24);
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(owner.texts.empty());
    EXPECT_EQ(shownRows(d, "polylist").size(), 24u);
    EXPECT_STREQ(listSelectedText(asList(d->findGadget("polylist"))), "24");
    d->close();
    settle();

    // An FX network whose text has a tone generator offers that one.
    d = open("<fxm><unit t=\"tg/osc\"/><unit t=\"reverb\"/></fxm>");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(shownRows(d, "unittypelist").front(), "Tone: Osc");
    EXPECT_EQ(shownRows(d, "unittypelist").size(), 17u);
    EXPECT_EQ(shownRows(d, "unitlist"), (std::vector<std::string>{"1", "2"}));
}

TEST_F(FxmEditor, EditsReportTheNetworkKnobsReportLiveAndCancelSendsTheOpeningText) {
    QssAppWembricDialog_Fxm* d = open(kExample.c_str());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->selectedNode(), 0);
    EXPECT_TRUE(owner.texts.empty());

    // The junction: its inputs, the sources it may take, the level knob.
    pick(d, "unitlist", 2);
    EXPECT_EQ(d->selectedNode(), 2);
    EXPECT_EQ(shownRows(d, "inputlist"), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(shownRows(d, "inputunitlist"), (std::vector<std::string>{"0", "2-Filter"}));
    EXPECT_TRUE(d->findGadget("inputs")->isVisible());
    EXPECT_FALSE(d->findGadget("controllers")->isVisible());
    pick(d, "inputlist", 1);
    EXPECT_STREQ(listSelectedText(asList(d->findGadget("inputunitlist"))), "2-Filter");
    EXPECT_EQ(dynamic_cast<QvGadget_Slider_Base*>(d->findGadget("inputscaleslider"))->getPosition(), 2750);
    EXPECT_STREQ(gadgetGetText(d->findGadget("inputscalelabel")), "0.750");
    turn(d, "inputscaleslider", 2500);
    ASSERT_EQ(owner.levels.size(), 1u);
    EXPECT_EQ(owner.levels[0].size, static_cast<int32_t>(sizeof(FxmEditorInput)));
    EXPECT_EQ(owner.levels[0].node, 3);
    EXPECT_EQ(owner.levels[0].junction, 3);
    EXPECT_EQ(owner.levels[0].index, 1);
    EXPECT_EQ(owner.levels[0].source, 2);
    EXPECT_EQ(owner.levels[0].gain, kOne / 2);
    EXPECT_STREQ(gadgetGetText(d->findGadget("inputscalelabel")), "0.500");

    // The filter: its connection and parameters, the scale knob.
    pick(d, "unitlist", 1);
    EXPECT_TRUE(d->findGadget("controllers")->isVisible());
    EXPECT_FALSE(d->findGadget("inputs")->isVisible());
    EXPECT_EQ(shownRows(d, "controllerunitlist"), (std::vector<std::string>{"1-LFO"}));
    EXPECT_STREQ(listSelectedText(asList(d->findGadget("controllerparamlist"))), "1025 - Cutoff")
        << "the row of the connection's parameter";
    turn(d, "controllerscaleslider", 1000);
    ASSERT_EQ(owner.scales.size(), 1u);
    EXPECT_EQ(owner.scales[0].node, 2);
    EXPECT_EQ(owner.scales[0].target, 2);
    EXPECT_EQ(owner.scales[0].index, 0);
    EXPECT_EQ(owner.scales[0].scale, -kOne);
    // The knobs changed what plays, but no text was reported for them.
    EXPECT_TRUE(owner.texts.empty());

    // A list change reports the text, knob values included.
    pick(d, "controllerparamlist", 0);
    ASSERT_EQ(owner.texts.size(), 1u);
    const int firstParameter = d->network().typeOf(1)->parameterRows().front().first;
    EXPECT_NE(owner.texts[0].find("c=\"1#" + std::to_string(firstParameter) + ",-1.\""), std::string::npos)
        << owner.texts[0];
    EXPECT_NE(owner.texts[0].find("i=\"0,1.;2,.5\""), std::string::npos) << owner.texts[0];

    // Structural edits: each reports once, the drawing follows.
    // Selecting a node selected its type; the next one is chosen in the list.
    EXPECT_STREQ(listSelectedText(asList(d->findGadget("unittypelist"))), "filter");
    pick(d, "unittypelist", listFindText(asList(d->findGadget("unittypelist")), "reverb", -1, false));
    pressButton(d, "unitaddbeforebutton");
    ASSERT_EQ(owner.texts.size(), 2u);
    EXPECT_EQ(d->selectedNode(), 1);
    EXPECT_EQ(d->network().count(), 4);
    EXPECT_EQ(d->boxes().size(), 4u);
    EXPECT_NE(owner.texts[1].find("<unit t=\"reverb\"/><unit t=\"filter\""), std::string::npos);
    EXPECT_NE(owner.texts[1].find("i=\"0,1.;3,.5\""), std::string::npos);
    pressButton(d, "unitdeletebutton");
    ASSERT_EQ(owner.texts.size(), 3u);
    EXPECT_EQ(d->network().count(), 3);
    pick(d, "unitlist", 2);
    pressButton(d, "inputaddbutton");
    ASSERT_EQ(owner.texts.size(), 4u);
    EXPECT_EQ(shownRows(d, "inputlist"), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_STREQ(listSelectedText(asList(d->findGadget("inputlist"))), "2") << "after the first row";
    pick(d, "inputunitlist", 1);
    ASSERT_EQ(owner.texts.size(), 5u);
    EXPECT_NE(owner.texts[4].find("i=\"0,1.;2,1.;2,.5\""), std::string::npos) << owner.texts[4];
    EXPECT_EQ(result(d), owner.texts.back());

    // Cancel: the playing network gets the opening text back, and so does the opener.
    pressButton(d, "cancelbutton");
    EXPECT_EQ(owner.cancels, 1);
    EXPECT_EQ(owner.oks, 0);
    ASSERT_EQ(owner.texts.size(), 6u);
    EXPECT_EQ(owner.texts.back(), kExample);
    EXPECT_EQ(result(d), kExample);
    EXPECT_EQ(owner.levels.size(), 1u);
    EXPECT_EQ(owner.scales.size(), 1u);
}

TEST_F(FxmEditor, AnXyFilterIsSelectedAndClosingItsEditorConfirmsTheNetwork) {
    const std::string text =
        "<fxm><unit t=\"filter\"/><unit t=\"reverb\"/><unit t=\"filter\" p=\"1025=900;2048=1;1026=3\"/>"
        "<unit t=\"chorus\"/></fxm>\n";
    QssAppWembricDialog_Fxm* d = open(text.c_str());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->selectedNode(), 2);
    EXPECT_FALSE(d->isShownFlag());

    pressButton(d, "uniteditbutton");
    ASSERT_EQ(owner.editorKeys, (std::vector<std::string>{edtest::kFilterKey}));
    QvDialog* editor = d->unitEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->getParent(), d) << "a page of the network editor";
    // A change in the unit editor keeps its non-default pairs in the node.
    const size_t before = owner.unitParameters.size();
    turn(editor, "filterqslider", 60);
    ASSERT_EQ(owner.unitParameters.size(), before + 1);
    const std::string& report = owner.unitParameters.back();
    EXPECT_EQ(report.rfind("3|", 0), 0u) << report;
    const std::string changed = report.substr(2, report.find('|', 2) - 2);
    EXPECT_NE(changed.find("2048=1"), std::string::npos);
    EXPECT_NE(result(d).find("p=\"" + changed + "\""), std::string::npos);

    clickGadget(editor, "okbutton");
    EXPECT_EQ(owner.oks, 0) << "not before the editor has gone";
    advance(60);
    EXPECT_EQ(d->unitEditor(), nullptr);
    EXPECT_EQ(owner.oks, 1);
    settle();

    // Without the XY mode the editor closes and the network stays open.
    d->close();
    settle();
    owner = RecordingOwner();
    d = open("<fxm><unit t=\"chorus\"/><unit t=\"filter\" p=\"1025=900;2048=0;\"/></fxm>");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->selectedNode(), 0);
    EXPECT_TRUE(d->isShownFlag());
    pressButton(d, "uniteditbutton");
    ASSERT_NE(d->unitEditor(), nullptr);
    clickGadget(d->unitEditor(), "cancelbutton");
    advance(60);
    EXPECT_EQ(d->unitEditor(), nullptr);
    EXPECT_EQ(owner.oks + owner.cancels, 0);
    EXPECT_EQ(owner.editorKeys, (std::vector<std::string>{edtest::kChorusKey}));
    // Choosing a type closes an open editor; the network is still the one opened.
    pressButton(d, "uniteditbutton");
    ASSERT_NE(d->unitEditor(), nullptr);
    QvGadget_List* types = asList(d->findGadget("unittypelist"));
    types->pick(types->getSelectedIndex());
    EXPECT_EQ(d->unitEditor(), nullptr);
    EXPECT_TRUE(owner.texts.empty());
}

TEST_F(FxmEditor, AnUnknownUnitIsKeptAndCancelHandsBackTheOpeningTextByteForByte) {
    // Blanks, capitals and no final line feed: what Cancel gives back is the text as it came.
    const std::string text =
        "<fxm>\n  <UNIT T=\"c/lfo\" r=\"c\"/>  <unit t=\"Filter\" c=\"1#1025,1.\"/>\n<unit t=\"no/such/unit\" "
        "p=\"7=1\"/></fxm>";
    QssAppWembricDialog_Fxm* d = open(text.c_str());
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->network().count(), 3);
    EXPECT_EQ(shownRows(d, "unitlist"), (std::vector<std::string>{"1", "2", "3"}));
    // The unknown type is offered as it reads, without parameters to drive or an editor to open.
    EXPECT_NE(d->network().findType("no/such/unit"), nullptr);
    pick(d, "unitlist", 2);
    EXPECT_FALSE(d->findGadget("controlleraddbutton")->isVisible() &&
                 d->network().typeOf(2)->parameters != nullptr);
    pressButton(d, "controlleraddbutton");
    pressButton(d, "uniteditbutton");
    EXPECT_TRUE(owner.editorKeys.empty());
    EXPECT_EQ(result(d),
              "<fxm><unit t=\"c/lfo\" r=\"c\"/><unit t=\"filter\" c=\"1#1025,1.\"/><unit t=\"no/such/unit\" "
              "p=\"7=1\"/></fxm>\n");
    pressButton(d, "unitdeletebutton");
    pressButton(d, "cancelbutton");
    EXPECT_EQ(owner.texts.back(), text);
    EXPECT_EQ(result(d), text);

    // A text the network refuses opens on the empty network and still gives itself back.
    d->close();
    settle();
    const std::string refused = "<fxm><unit t=\"filter\" i=\"0,1.\"/></fxm>";
    d = open(refused.c_str());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->network().count(), 0);
    pressButton(d, "cancelbutton");
    EXPECT_EQ(result(d), refused);
}

TEST_F(FxmEditor, TheDrawingPlacesItsBoxesAndAPressSelectsThenEdits) {
    int w = -1, h = -1;
    // Without the grid skin there is no cell to ask, and no style to make a node's button from.
    EXPECT_FALSE(currentGridCellSize(app()->getGuiAdaptor(), &w, &h));
    EXPECT_EQ(w + h, 0);
    QssAppWembricDialog_Fxm* bare = open(kExample.c_str());
    ASSERT_NE(bare, nullptr);
    ASSERT_EQ(bare->boxes().size(), 3u);
    for (const auto& box : bare->boxes()) EXPECT_EQ(box.button, nullptr);
    bare->close();
    settle();

    installSkin();
    ASSERT_TRUE(currentGridCellSize(app()->getGuiAdaptor(), &w, &h));
    // The shipped grid's cells, in the skin's design pixels whatever the surface.
    EXPECT_EQ(w, 76);
    EXPECT_EQ(h, 48);
    QssAppWembricDialog_Fxm* d = open(kExample.c_str());
    ASSERT_NE(d, nullptr);
    pick(d, "unitlist", 1);
    const auto& boxes = d->boxes();
    ASSERT_EQ(boxes.size(), 3u);
    QvGadget* area = d->findGadget("visual");
    const int column = (area->getWidth() - 20) / 3;
    for (size_t k = 0; k < boxes.size(); ++k) {
        SCOPED_TRACE(k);
        ASSERT_NE(boxes[k].button, nullptr);
        EXPECT_EQ(boxes[k].x + boxes[k].w / 2, 10 + column * static_cast<int>(k) + column / 2);
        EXPECT_EQ(boxes[k].y + boxes[k].h / 2, k == 0 ? area->getHeight() * 3 / 4 : area->getHeight() / 4);
        EXPECT_EQ(boxes[k].w, w * d->getWidth() / 640);
    }
    EXPECT_STREQ(boxes[0].button->getText(), "LFO 1");
    EXPECT_STREQ(boxes[2].button->getText(), "Junction 3");
    expectMatchesReference(snapshot(), "fxm_network");

    // A press on another node selects it; a second press on it opens its editor.
    auto at = gadgetPoint(boxes[0].button);
    click(at.x, at.y);
    settle();
    EXPECT_EQ(d->selectedNode(), 0);
    EXPECT_TRUE(owner.editorKeys.empty());
    at = gadgetPoint(d->boxes()[0].button);
    click(at.x, at.y);
    settle();
    EXPECT_EQ(owner.editorKeys.size(), 1u) << "the LFO's editor key, whether its editor has landed or not";
    // Pressing the drawing between the boxes does nothing.
    const QvPoint origin = area->surfaceOrigin();
    click(origin.x + 2, origin.y + 2);
    settle();
    EXPECT_EQ(d->selectedNode(), 0);
    EXPECT_EQ(owner.editorKeys.size(), 1u);
}

}  // namespace
