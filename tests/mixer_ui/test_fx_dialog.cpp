// The FX cells over the playing test mix: the FX dialog that a tap on a cell with FX opens and what each of its
// ways out does, the preset list that a tap on an empty FX cell opens and the preset heard at once, a preset
// file gone before it is chosen, the network editor on a playing cell with OK and Cancel, the slot editor's
// answers to the network editor, an open slot editor closed by a mix opening or a format change, and the
// application's file opener.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/QvStream.h"
#include "editors/QssAppWembricDialog_Fxm.h"
#include "editors/QssFxDialog_Filter.h"
#include "fx/FxNetwork.h"
#include "mixer_ui/FxSlotEditor.h"
#include "mixer_ui/RaveloxFxDialog.h"
#include "tests/mixer_ui/MixerHarness.h"
#include "ui/QvGadget.h"
#include "ui/QvGadgetList.h"
#include "ui/QvKeys.h"

namespace mixeruitest {
namespace {

const char* const kFilterFx = "<fxm><unit t=\"filter\" p=\"1024=1;1025=1500;1031=0\"/></fxm>";
constexpr int kFxColumn = 7;

class FxCells : public MixerHarness {
protected:
    void SetUp() override {
        MixerHarness::SetUp();
        if (HasFatalFailure()) return;
        openTestMixAndLookAtTheGrid();
    }
    void settle() {
        for (int i = 0; i < 3; ++i) advance(1);
    }
    RaveloxFxDialog* tapFx(int row) {
        tapCell(kFxColumn, row);
        return dynamic_cast<RaveloxFxDialog*>(topDialog());
    }
    QvDialog_ItemSelector* presetList() { return dynamic_cast<QvDialog_ItemSelector*>(topDialog()); }
    // Activates the row of that text as the user does: the cursor there, then Enter.
    void choose(QvDialog_ItemSelector* list, const char* text) {
        const int row = list->list()->findItem(text, -1, false);
        ASSERT_GE(row, 0) << text;
        list->list()->select(row);
        key(juce::KeyPress::returnKey);
        settle();
    }
    void setFx(int row, const char* text) {
        cell(kFxColumn, row)->data.contentPath = text;
        ASSERT_EQ(mixer()->loadFxNetwork(kFxColumn, row, 1), 0);
    }
    // The blocks the device plays after those it had queued before.
    std::vector<int16_t> blocksNow(int count) {
        playBlocks(16);
        std::vector<int16_t> all;
        const int frames = QssManualWave::outputBlockFrames();
        std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
        for (int i = 0; i < count; ++i) {
            EXPECT_TRUE(QssManualWave::playBlock(out.data()));
            all.insert(all.end(), out.begin(), out.end());
        }
        return all;
    }
    // The colour near the cell's top-left corner, where only its fill is drawn.
    uint32_t fxFill(int row) {
        advance(20);
        const mm_cellinfo* c = cell(kFxColumn, row);
        return rgb(snapshot(), c->left + 2, c->top + 2);
    }
};

TEST_F(FxCells, TheDialogNamesTheUnitOffersOneSwitchAndEachWayOutReports) {
    const int third = mixer()->getGrid()->firstTrackRow + 2;
    setFx(third, kFilterFx);
    const uint32_t enabledFill = fxFill(third);
    // A track FX cell of the third track row is slot 3.
    RaveloxFxDialog* d = tapFx(third);
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->findText("titletext")->getText(), "filter");
    EXPECT_FALSE(d->findGadget("enablebutton")->isVisible());
    EXPECT_TRUE(d->findGadget("disablebutton")->isVisible());
    EXPECT_EQ(d->getFocusedGadget(), d->findGadget("editfxbutton"));
    EXPECT_EQ(hostKeys.first, "");
    EXPECT_EQ(hostKeys.second, "");
    clickGadget(d, "disablebutton");
    EXPECT_EQ(mixer()->fxDisabled[3], 1);
    settle();
    EXPECT_EQ(topDialog(), nullptr);
    const uint32_t disabledFill = fxFill(third);
    EXPECT_NE(disabledFill, enabledFill) << "the grid draws the slot off";
    // Off: only switching on is offered, and it turns the slot over again.
    d = tapFx(third);
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->findGadget("enablebutton")->isVisible());
    EXPECT_FALSE(d->findGadget("disablebutton")->isVisible());
    clickGadget(d, "enablebutton");
    EXPECT_EQ(mixer()->fxDisabled[3], 0);
    settle();
    EXPECT_EQ(fxFill(third), enabledFill);

    // The three ways out without a choice change nothing.
    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(way);
        d = tapFx(third);
        ASSERT_NE(d, nullptr);
        if (way == 0) {
            clickGadget(d, "cancelbutton");
        } else if (way == 1) {
            key(juce::KeyPress::escapeKey);
        } else {
            QvKeyEvent cancel{QV_KEY_SOFT_CANCEL, 0};
            EXPECT_TRUE(d->handleEvent(&cancel));
        }
        settle();
        EXPECT_EQ(topDialog(), nullptr);
        EXPECT_EQ(mixer()->fxDisabled[3], 0);
        EXPECT_STREQ(cell(kFxColumn, third)->data.contentPath.c_str(), kFilterFx);
    }
    // Edit Unit opens the unit's editor over the screen with its own keys.
    d = tapFx(third);
    clickGadget(d, "editfxbutton");
    settle();
    ASSERT_NE(mixer()->fxSlotEditor, nullptr);
    EXPECT_NE(dynamic_cast<QssFxDialog_Filter*>(topDialog()), nullptr);
    EXPECT_EQ(hostKeys.first, "OK");
    EXPECT_EQ(hostKeys.second, "Cancel");
    key(juce::KeyPress::escapeKey);
    settle();
    EXPECT_EQ(mixer()->fxSlotEditor, nullptr);
    EXPECT_EQ(topDialog(), nullptr);
    // Preset opens the list over the screen; Clear empties the slot.
    d = tapFx(third);
    clickGadget(d, "presetbutton");
    ASSERT_NE(presetList(), nullptr);
    key(juce::KeyPress::escapeKey);
    settle();
    EXPECT_STREQ(cell(kFxColumn, third)->data.contentPath.c_str(), kFilterFx);
    ASSERT_NE(mixer()->slotNetwork(3), nullptr);
    d = tapFx(third);
    clickGadget(d, "clearbutton");
    settle();
    EXPECT_TRUE(cell(kFxColumn, third)->data.contentPath.isEmpty());
    EXPECT_EQ(mixer()->slotNetwork(3), nullptr);
}

// The slot unit that the network editor's reports reach in the test: it counts the texts it is given.
class CountingUnit : public QssFxP {
public:
    int setParameters(const char* text) override {
        texts.emplace_back(text ? text : "");
        return 0;
    }
    std::vector<std::string> texts;
};
class CountingNetwork : public QssFxM {
public:
    CountingUnit* unit = nullptr;

protected:
    intptr_t createNodeUnit(const char* path, const QssFxPOpenRecord* record) override {
        if (std::string(path) != "counting") return QssFxM::createNodeUnit(path, record);
        unit = new CountingUnit;
        unit->init(record);
        return reinterpret_cast<intptr_t>(unit);
    }
};

class FxNetworkCells : public FxCells {
protected:
    // From the start of the mix, the blocks after those the device had queued; boxes closed as they come.
    std::vector<int16_t> listenFromStart() {
        mixer()->stop(1);
        advance(20);
        playClosingTheBoxes();
        return blocksNow(8);
    }
    QssAppWembricDialog_Fxm* editNetwork() {
        RaveloxFxDialog* d = tapFx(0);
        if (!d) return nullptr;
        clickGadget(d, "editnetworkbutton");
        return dynamic_cast<QssAppWembricDialog_Fxm*>(topDialog());
    }
    FxSlotEditor* slotEditor() const { return static_cast<FxSlotEditor*>(mixer()->fxSlotEditor); }
    // A second unit after the first, as the user adds one: the type list's reverb, then "Add After".
    void addReverb(QssAppWembricDialog_Fxm* editor) {
        QvGadget_List* types = editor->findList("unittypelist");
        ASSERT_NE(types, nullptr);
        const int reverb = types->findItem("reverb", -1, false);
        ASSERT_GE(reverb, 0);
        types->pick(reverb);
        clickGadget(editor, "unitaddbutton");
        ASSERT_EQ(editor->network().count(), 2);
    }
};

TEST_F(FxNetworkCells, EditNetworkOnAPlayingCellIsHeardOkKeepsItAndCancelBringsTheOpeningBack) {
    setFx(0, kFilterFx);
    const std::vector<int16_t> opening = listenFromStart();
    ASSERT_EQ(listenFromStart(), opening) << "the mix plays alike from each start";
    ASSERT_EQ(topDialog(), nullptr);

    for (bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        QssAppWembricDialog_Fxm* editor = editNetwork();
        ASSERT_NE(editor, nullptr);
        ASSERT_NE(slotEditor(), nullptr);
        EXPECT_TRUE(mixer()->isEditorOpen());
        EXPECT_TRUE(editor->isFxNetwork());
        EXPECT_EQ(hostKeys.first, "OK");
        EXPECT_EQ(hostKeys.second, "Cancel");
        EXPECT_EQ(editor->network().count(), 1);
        addReverb(editor);
        // The playing slot has the new network at once, and the cell its text.
        ASSERT_NE(mixer()->slotNetwork(0), nullptr);
        EXPECT_EQ(mixer()->slotNetwork(0)->nodeCount(), 3);
        const std::string edited = cell(kFxColumn, 0)->data.contentPath.c_str();
        EXPECT_NE(edited.find("reverb"), std::string::npos) << edited;
        // (A restart would close the editor: what it installed is heard from the start once it has gone.)
        EXPECT_EQ(topDialog(), editor);

        sound->hostMenu()->press(ok ? QV_KEY_SOFT_OK : QV_KEY_SOFT_CANCEL);
        settle();
        EXPECT_EQ(mixer()->fxSlotEditor, nullptr);
        EXPECT_EQ(topDialog(), nullptr);
        EXPECT_EQ(hostKeys.first, "Menu") << "the screen's keys are back";
        if (!ok) {
            EXPECT_STREQ(cell(kFxColumn, 0)->data.contentPath.c_str(), kFilterFx);
            EXPECT_EQ(listenFromStart(), opening) << "the opening sound is back";
            continue;
        }
        const std::string kept = cell(kFxColumn, 0)->data.contentPath.c_str();
        EXPECT_NE(kept.find("reverb"), std::string::npos) << kept;
        EXPECT_NE(kept.find("filter"), std::string::npos) << kept;
        const std::vector<int16_t> heard = listenFromStart();
        EXPECT_NE(heard, opening) << "the edit is heard";
        // Through stop and play the cell keeps the written network and sounds as edited.
        mixer()->stop(1);
        mixer()->reloadGridCells();
        EXPECT_EQ(cell(kFxColumn, 0)->data.contentPath.c_str(), kept);
        EXPECT_EQ(listenFromStart(), heard);
    }
}

// The input-level knob of a junction through which the mix passes: the playing network has the new level in
// the next blocks, before OK; Cancel builds the network from the opening text again.
TEST_F(FxNetworkCells, TheInputLevelKnobChangesThePlayingNetworkInTheNextBlocks) {
    setFx(0, "<fxm><unit t=\"j\" i=\"0,1.\"/></fxm>");
    playAndCloseTheBox();
    const auto loudest = [](const std::vector<int16_t>& samples) {
        int peak = 0;
        for (int16_t v : samples) peak = std::max(peak, std::abs(static_cast<int>(v)));
        return peak;
    };
    const int open = loudest(blocksNow(8));
    ASSERT_GT(open, 500);
    QssAppWembricDialog_Fxm* editor = editNetwork();
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(slotEditor(), nullptr);
    editor->selectNode(0);
    editor->findList("inputlist")->select(0);
    auto* knob = dynamic_cast<QvGadget_Slider_Base*>(editor->findGadget("inputscaleslider"));
    ASSERT_NE(knob, nullptr);
    const int applied = slotEditor()->appliedCount();
    knob->setPosition(2100, true);  // a tenth
    EXPECT_EQ(slotEditor()->appliedCount(), applied + 1);
    const int lowered = loudest(blocksNow(8));
    EXPECT_LT(lowered, open / 5) << "the next blocks have the new level";
    EXPECT_GT(lowered, open / 20);
    sound->hostMenu()->press(QV_KEY_SOFT_CANCEL);
    settle();
    EXPECT_EQ(mixer()->fxSlotEditor, nullptr);
    EXPECT_GT(loudest(blocksNow(8)), open / 2) << "the opening level is back";
}

TEST_F(FxNetworkCells, AUnitEditorOpenedFromTheNetworkEditorReachesThePlayingUnit) {
    setFx(0, kFilterFx);
    playAndCloseTheBox();
    QssAppWembricDialog_Fxm* editor = editNetwork();
    ASSERT_NE(editor, nullptr);
    clickGadget(editor, "uniteditbutton");
    auto* unit = dynamic_cast<QssFxDialog_Filter*>(topDialog());
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->values().rate, kRate) << "the editor is told the mixer's rate";
    const int before = slotEditor()->appliedCount();
    QvGadget* wet = gadget(unit, "wetslider");
    ASSERT_EQ(unit->focusGadget(wet), 0);
    key(juce::KeyPress::downKey);
    EXPECT_EQ(slotEditor()->appliedCount(), before + 1) << "the step reached the playing unit once";
    clickGadget(unit, "okbutton");
    advance(60);
    EXPECT_EQ(topDialog(), editor);
    sound->hostMenu()->press(QV_KEY_SOFT_OK);
    settle();
    EXPECT_EQ(mixer()->fxSlotEditor, nullptr);
    EXPECT_STRNE(cell(kFxColumn, 0)->data.contentPath.c_str(), kFilterFx) << "OK kept the unit's new text";
}

TEST_F(FxNetworkCells, TheSlotEditorAnswersTheNetworkEditorAndAUnitsReportReachesTheUnitOnce) {
    setFx(0, "quorvane/ravelox/fx/Reverb-Light ambience.fxm");
    QssAppWembricDialog_Fxm* editor = editNetwork();
    ASSERT_NE(editor, nullptr);
    // A cell naming a network file opens the file's network.
    EXPECT_EQ(editor->network().count(), 1);
    FxSlotEditor* e = slotEditor();
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->getLastFilePath(editor), "quorvane/ravelox/fx");
    e->setLastFilePath(editor, "quorvane/elsewhere");
    EXPECT_STREQ(e->getLastFilePath(editor), "quorvane/ravelox/fx");
    // The file opener is the application's.
    EXPECT_EQ(e->openFxmStream(editor, "../x.fxm", "wb"), nullptr);

    const char* text = "<fxm><unit t=\"counting\"/></fxm>";
    QssFxPOpenRecord record;
    record.data = text;
    record.dataLength = static_cast<int32_t>(std::strlen(text));
    auto* fake = new CountingNetwork;
    ASSERT_TRUE(fake->init(&record));
    ASSERT_NE(fake->unit, nullptr);
    e->setLiveNetwork([fake] { return fake; });
    // What the network editor reports of its unit editor: the full text, once, to that unit of the network.
    e->onUnitParameters(editor, 1, "1024=5", "1024=5;1025=0");
    EXPECT_EQ(fake->unit->texts, (std::vector<std::string>{"1024=5;1025=0"}));
    // Without a full text nothing is sent.
    e->onUnitParameters(editor, 1, "1024=6", nullptr);
    EXPECT_EQ(fake->unit->texts.size(), 1u);
    e->setLiveNetwork(nullptr);
    fake->release();
    sound->hostMenu()->press(QV_KEY_SOFT_CANCEL);
    settle();
    EXPECT_STREQ(cell(kFxColumn, 0)->data.contentPath.c_str(), "quorvane/ravelox/fx/Reverb-Light ambience.fxm");
}

TEST(FxPresetFilter, TakesFxmFilesInAnyCaseOnly) {
    const struct {
        const char* name;
        int listed;
    } cases[] = {{"Reverb.FXM", 1}, {"reverb.fxm.bak", 0}, {"Delay-Dub space.fxm", 1}, {"fxm", 0},
                 {"a.fx", 0},       {"x.fxms", 0},         {".fxm", 1}};
    for (const auto& c : cases) EXPECT_EQ(raveloxFxPresetFilter(nullptr, c.name), c.listed) << c.name;
}

TEST_F(FxCells, APresetChosenForTheEmptyGlobalCellIsHeardAtOnce) {
    ASSERT_TRUE(cell(kFxColumn, 0)->data.contentPath.isEmpty());
    // What the mix sounds like dry, from the start and after.
    playAndCloseTheBox();
    mixer()->stop(1);
    playAndCloseTheBox();
    const std::vector<int16_t> dry = blocksNow(8), dryAfter = blocksNow(8);
    mixer()->stop(1);
    playAndCloseTheBox();
    ASSERT_EQ(blocksNow(8), dry) << "the mix plays alike from each start";

    tapCell(kFxColumn, 0);
    QvDialog_ItemSelector* list = presetList();
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(list->findText("titletext")->getText(), "FX Preset");
    EXPECT_GE(list->list()->findItem("Reverb-Large hall", -1, false), 0);
    EXPECT_EQ(list->list()->findItem("Reverb-Large hall.fxm", -1, false), -1) << "names without the extension";
    choose(list, "Delay-Dotted echo");
    EXPECT_EQ(topDialog(), nullptr);
    EXPECT_TRUE(cell(kFxColumn, 0)->data.contentPath.startsWith("<fxm>") == 0)
        << cell(kFxColumn, 0)->data.contentPath.c_str();
    ASSERT_NE(mixer()->slotNetwork(0), nullptr);
    EXPECT_EQ(mixer()->fxDisabled[0], 0);
    EXPECT_TRUE(mixer()->isPlaying());
    EXPECT_NE(blocksNow(8), dryAfter) << "the preset is heard while the mix plays on";
}

TEST_F(FxCells, APresetFileGoneBeforeItIsChosenChangesNothing) {
    write("quorvane/ravelox/fx/Gone.fxm", "<fxm><unit t=\"chorus\" p=\"1024=1\"/></fxm>");
    setFx(0, kFilterFx);
    QssFxM* network = mixer()->slotNetwork(0);
    tapCell(kFxColumn, 0);
    RaveloxFxDialog* d = dynamic_cast<RaveloxFxDialog*>(topDialog());
    ASSERT_NE(d, nullptr);
    clickGadget(d, "presetbutton");
    QvDialog_ItemSelector* list = presetList();
    ASSERT_NE(list, nullptr);
    std::filesystem::remove(std::filesystem::path(root) / "quorvane/ravelox/fx/Gone.fxm");
    choose(list, "Gone");
    EXPECT_EQ(topDialog(), nullptr);
    EXPECT_STREQ(cell(kFxColumn, 0)->data.contentPath.c_str(), kFilterFx);
    EXPECT_EQ(mixer()->slotNetwork(0), network) << "nothing installed";
}

TEST_F(FxCells, AnOpenSlotEditorClosesWhenAMixOpensOrTheFormatChanges) {
    const std::function<void()> closers[] = {
        [&] { ASSERT_EQ(mixer()->mixes().openMix(kMixPath), 0); },
        [&] { mixer()->setAudioBlockFormat(16000, 1); },
    };
    for (const auto& close : closers) {
        setFx(0, kFilterFx);
        mixer()->selectCell(kFxColumn, 0);
        mixer()->onFxDialogResult(2);
        ASSERT_NE(mixer()->fxSlotEditor, nullptr);
        QvDialog* editor = topDialog();
        ASSERT_NE(editor, nullptr);
        close();
        EXPECT_EQ(mixer()->fxSlotEditor, nullptr);
        EXPECT_TRUE(editor->isClosing());
        // Whatever the opening mix tells goes with Enter.
        for (int i = 0; i < 3 && topDialog(); ++i) {
            if (topDialog() != editor) key(juce::KeyPress::returnKey);
            settle();
        }
        EXPECT_EQ(topDialog(), nullptr);
        EXPECT_FALSE(mixer()->isEditorOpen());
    }
}

TEST_F(FxCells, TheFileOpenerKeepsToTheDocumentsFolder) {
    // Beside the Documents folder, under a name of this test's own.
    const std::filesystem::path documents(root);
    const std::string outside = "../" + documents.filename().string() + "-outside.fxm";
    const struct {
        std::string path;
        const char* mode;
        bool opens;
    } cases[] = {{"/x", "wb", false},
                 {"../x", "rb", false},
                 {outside, "wb", false},
                 {"quorvane/../" + outside, "wb", false},
                 {"", "rb", false},
                 {"quorvane/ravelox/fx/Mine.fxm", "wb", true},
                 {"quorvane/ravelox/fx/Mine.fxm", "rb", true},
                 {"quorvane/ravelox/fx/None.fxm", "rb", false},
                 {"quorvane/ravelox/fx/Mine.fxm", "x", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + " " + c.mode);
        QvStream* stream = screen()->openFxmStream(nullptr, c.path.c_str(), c.mode);
        EXPECT_EQ(stream != nullptr, c.opens);
        if (!stream) continue;
        if (c.mode[0] == 'w') {
            EXPECT_EQ(stream->writeString("<fxm></fxm>"), 11);
        } else {
            char text[16] = {};
            EXPECT_EQ(stream->read(text, 15), 11);
            EXPECT_STREQ(text, "<fxm></fxm>");
        }
        stream->close();
    }
    EXPECT_TRUE(std::filesystem::exists(documents / "quorvane/ravelox/fx/Mine.fxm"));
    EXPECT_FALSE(std::filesystem::exists(documents / outside));
    EXPECT_FALSE(std::filesystem::exists(documents / "x"));
}

}  // namespace
}  // namespace mixeruitest
