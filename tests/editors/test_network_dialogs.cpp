// The network sets and effect lines dialogs on an edit record whose command target records every command,
// their questions and the results of the other synth-layer questions, and the lint of both layouts.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/QvPlatform.h"
#include "base/QvFile.h"
#include "editors/FxmsLineTable.h"
#include "editors/QssGadgetWrappers.h"
#include "editors/WembricAlertResults.h"
#include "synth/QssMomFileNode.h"
#include "synth/QvSampleSynthModel.h"
#include "tests/editors/NetworkDialogsHarness.h"
#include "tests/ui/LayoutLint.h"
#include "ui/QvGadgetList.h"

namespace {

using edtest::RecordingTarget;

const std::string kNetwork = "<fxm><unit t=\"tg\"/></fxm>";
const std::string kFx = "<fxm><unit t=\"reverb\"/></fxm>";

std::string block(int line, int polyphony, const std::string& network = "") {
    return fxmsLineBlock(line, polyphony, network.empty() ? nullptr : network.c_str()).c_str();
}

std::vector<std::string> rows(QvGadget_List* list) {
    std::vector<std::string> out;
    for (int r = 0; list && r < list->getCount(); ++r) out.emplace_back(list->getItemText(r));
    return out;
}

std::string result(QssAppWembricDialog* d) {
    char* text = d->takeResultText();
    std::string out = text ? text : "(null)";
    qvFree(text);
    return out;
}

class NetworkDialogs : public edtest::NetworkDialogsHarness {
protected:
    // Clicks a row of the line list (rows of 40 at design size), so the list's handler runs.
    void chooseLine(QssWembricSetDialog* d, int row) {
        QvGadget_List* list = d->lines();
        const float design = d->getName() == std::string("QssAppWembricDialog_Fxms") ? 514.0f : 394.0f;
        const juce::Point<int> at = gadgetPoint(list, 0.5f, (static_cast<float>(row) + 0.5f) * 40.0f / design);
        click(at.x, at.y);
        ASSERT_EQ(d->currentLine(), row);
    }
    void closeAndSettle(QvDialog* d) {
        d->close();
        settle();
    }
};

// ---------------------------------------------------------------- network sets

TEST_F(NetworkDialogs, AnEmptySetSendsSixteenEmptyBlocksAndShowsPlainRows) {
    QssAppWembricDialog_Fxms* d = openSets("");
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(target.sent.size(), 16u);
    for (int l = 0; l < 16; ++l) {
        EXPECT_EQ(target.sent[l].code, 17);
        EXPECT_EQ(target.sent[l].line, l);
        EXPECT_EQ(target.sent[l].text, block(l, 0));
    }
    std::vector<std::string> expected;
    for (int l = 1; l <= 16; ++l) expected.push_back(std::to_string(l));
    EXPECT_EQ(rows(d->lines()), expected);
    EXPECT_STREQ(listSelectedText(d->polyphonies()), "Wavetable");
    EXPECT_EQ(d->polyphonies()->getCount(), 17);
    EXPECT_EQ(softKeys.back(), "7fff831d|OK|7fff831e|Cancel");
    closeAndSettle(d);
}

TEST_F(NetworkDialogs, EditingAWavetableLineGivesItFourVoicesAndSendsThatFirst) {
    QssAppWembricDialog_Fxms* d = openSets("");
    ASSERT_NE(d, nullptr);
    chooseLine(d, 2);
    target.sent.clear();
    clickGadget(d, "editbutton");
    ASSERT_NE(d->networkEditor(), nullptr);
    ASSERT_FALSE(target.sent.empty());
    EXPECT_EQ(target.sent[0].line, 2);
    EXPECT_EQ(target.sent[0].text, block(2, 4));
    EXPECT_EQ(d->currentPolyphony(), 4);
    EXPECT_EQ(rows(d->lines())[2], "3 (p=4)");
    // The editor's new network reaches the synth for that line as it changes.
    d->networkEditor()->applyEdit(QssAppWembricDialog_Fxm::Edit::InsertAfter, true, "delay");
    EXPECT_EQ(target.sent.back().line, 2);
    EXPECT_EQ(target.sent.back().text, block(2, 4, d->networkEditor()->network().text().c_str()));
    // Voices chosen in the editor are the line's polyphony at once.
    d->onPolyphony(d->networkEditor(), 8);
    EXPECT_EQ(listSelectedIndex(d->polyphonies()), 8);
    EXPECT_EQ(d->table().lines[2].polyphony, 8);
    EXPECT_EQ(target.sent.back().text, block(2, 8, d->networkEditor()->network().text().c_str()));
    // The editor's OK closes it 50 ms later, its network kept in the line.
    const std::string edited = d->networkEditor()->network().text().c_str();
    d->networkEditor()->confirm();
    advance(60);
    settle();
    EXPECT_EQ(d->networkEditor(), nullptr);
    EXPECT_STREQ(d->table().lines[2].networkText.c_str(), edited.c_str());
    closeAndSettle(d);
}

// The voices the network editor offers are rows of the dialog too: a line of four voices gets 1 to 16 in both,
// a line of 24 gets 1 to 24 in both, and 20 chosen in the editor is the line's polyphony, not the wavetable.
TEST_F(NetworkDialogs, EveryVoiceCountTheEditorOffersStaysTheLinesPolyphony) {
    for (int voices : {4, 24}) {
        SCOPED_TRACE(voices);
        QssAppWembricDialog_Fxms* d = openSets(block(0, voices, kNetwork));
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(listSelectedText(d->polyphonies()), std::to_string(voices));
        clickGadget(d, "editbutton");
        QssAppWembricDialog_Fxm* editor = d->networkEditor();
        ASSERT_NE(editor, nullptr);
        QvGadget_List* offered = editor->findList("polylist");
        ASSERT_NE(offered, nullptr);
        std::vector<std::string> counts = rows(d->polyphonies());
        counts.erase(counts.begin());  // "Wavetable"
        EXPECT_EQ(rows(offered), counts);
        const int chosen = voices > 16 ? 20 : 16;
        offered->pick(chosen - 1);
        EXPECT_EQ(d->table().lines[0].polyphony, chosen);
        EXPECT_EQ(listSelectedText(d->polyphonies()), std::to_string(chosen));
        EXPECT_EQ(rows(d->lines())[0], "1 (p=" + std::to_string(chosen) + ")");
        EXPECT_EQ(target.sent.back().text, block(0, chosen, kNetwork));
        closeAndSettle(d);
    }
}

TEST_F(NetworkDialogs, CancelAfterEditsAndAnImportSendsTheInitialLinesAgain) {
    const std::string initial = block(1, 3, kNetwork);
    QssAppWembricDialog_Fxms* d = openSets(initial);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(rows(d->lines())[1], "2 (p=3)");
    chooseLine(d, 0);
    d->choosePolyphony(8);
    setClipboardText(block(5, 2, kNetwork).c_str());
    clickGadget(d, "importbutton");
    EXPECT_EQ(d->table().lines[5].polyphony, 2);
    EXPECT_EQ(d->table().lines[1].polyphony, 0);
    target.sent.clear();
    opener.closes = false;
    sound->hostMenu()->press(0x7FFF831E);
    settle();
    EXPECT_EQ(opener.cancels, 1);
    ASSERT_EQ(target.sent.size(), 16u);
    for (int l = 0; l < 16; ++l) EXPECT_EQ(target.sent[l].text, l == 1 ? initial : block(l, 0)) << l;
    EXPECT_EQ(result(d), initial);
    closeAndSettle(d);
}

TEST_F(NetworkDialogs, TheMonitorShowsEachLinesNotesWithItsBankAndProgram) {
    QssAppWembricDialog_Fxms* d = openSets(block(1, 2, kNetwork));
    ASSERT_NE(d, nullptr);
    target.map.notes[0][60] = 100;
    target.map.program[0] = 5;
    target.map.notes[2][127] = 1;
    target.map.notes[2][24] = 64;
    target.map.combinedBank[2] = 257;
    target.map.notes[3][50] = 0;
    advance(520);
    const std::vector<std::string> shown = rows(d->lines());
    EXPECT_EQ(shown[0], "1:B:0,P:5: C4");
    EXPECT_EQ(shown[1], "2 (sy)");
    EXPECT_EQ(shown[2], "3:B:257,P:0: C1 G9");
    EXPECT_EQ(shown[3], "4");
    // A line with a network that sounds carries the mark in its head; the next tick follows the map.
    target.map.notes[1][61] = 90;
    target.map.notes[0][60] = 0;
    advance(520);
    EXPECT_EQ(rows(d->lines())[1], "2 (sy):B:0,P:0: C#4");
    EXPECT_EQ(rows(d->lines())[0], "1");
    closeAndSettle(d);
}

TEST_F(NetworkDialogs, WithoutACommandTargetNothingIsSentAndTheMonitorStaysQuiet) {
    record.commandTarget = nullptr;
    QssAppWembricDialog_Fxms* d = openSets("");
    ASSERT_NE(d, nullptr);
    d->choosePolyphony(3);
    advance(520);
    EXPECT_TRUE(target.sent.empty());
    EXPECT_EQ(rows(d->lines())[0], "1 (p=3)");
    closeAndSettle(d);
}

// ---------------------------------------------------------------- effect lines

std::string effects(const std::string& master, std::initializer_list<std::pair<int, std::string>> lines) {
    std::string out = "<effects a=\"1\">" + master;
    for (const auto& [line, network] : lines)
        out += "<fxline line=\"" + std::to_string(line) + "\">" + network + "</fxline>";
    return out + "</effects>";
}

TEST_F(NetworkDialogs, UntickingALinesUseBoxAsksAndCancelKeepsTheNetwork) {
    const std::string text = effects("", {{0, kFx}});
    QssAppWembricDialog_Effects* d = openEffects(text);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(target.ofCode(16).size(), 1u);
    EXPECT_EQ(target.ofCode(16)[0].text, text);
    EXPECT_EQ(rows(d->lines())[0], "1 (fx)");
    EXPECT_EQ(gadgetGetChecked(d->findGadget("lineuseeffectcheckbox")), 1);
    EXPECT_EQ(gadgetGetChecked(d->findGadget("globaluseeffectcheckbox")), 0);
    target.sent.clear();

    clickGadget(d, "lineuseeffectcheckbox");
    EXPECT_EQ(alertTitle(), "Clear Channel FX?");
    EXPECT_EQ(alertMessage(), "Are you sure you want to clear the channel FX?");
    answer(false);
    EXPECT_EQ(gadgetGetChecked(d->findGadget("lineuseeffectcheckbox")), 1);
    EXPECT_TRUE(d->table().entries[1].isNotEmpty());
    EXPECT_TRUE(target.sent.empty());

    clickGadget(d, "lineuseeffectcheckbox");
    answer(true);
    EXPECT_TRUE(d->table().entries[1].isEmpty());
    ASSERT_EQ(target.ofCode(16).size(), 1u);
    EXPECT_EQ(target.ofCode(16)[0].text, effects("", {}));
    EXPECT_EQ(rows(d->lines())[0], "1 (in use)");
    closeAndSettle(d);
}

TEST_F(NetworkDialogs, MutingALineSendsItWithTheTopBitAndClosingUnmutesEveryMutedLine) {
    QssAppWembricDialog_Effects* d = openEffects(effects(kFx, {}));
    ASSERT_NE(d, nullptr);
    chooseLine(d, 2);
    target.sent.clear();
    clickGadget(d, "linemutecheckbox");
    ASSERT_EQ(target.sent.size(), 1u);
    EXPECT_EQ(target.sent[0].code, 32);
    EXPECT_EQ(static_cast<uint32_t>(target.sent[0].raw), 2u | 0x80000000u);
    EXPECT_TRUE(d->isMuted(2));
    clickGadget(d, "linemutecheckbox");
    EXPECT_EQ(target.sent.back().raw, 2);
    EXPECT_FALSE(d->isMuted(2));

    clickGadget(d, "linemutecheckbox");
    chooseLine(d, 5);
    clickGadget(d, "linemutecheckbox");
    EXPECT_TRUE(d->isMuted(2) && d->isMuted(5));
    target.sent.clear();
    closeAndSettle(d);
    std::vector<intptr_t> unmuted;
    for (const RecordingTarget::Sent& s : target.ofCode(32)) unmuted.push_back(s.raw);
    EXPECT_EQ(std::count(unmuted.begin(), unmuted.end(), 2), 1);
    EXPECT_EQ(std::count(unmuted.begin(), unmuted.end(), 5), 1);
    for (intptr_t v : unmuted) EXPECT_EQ(v & 0x80000000, 0);
}

TEST_F(NetworkDialogs, ClearAllThenOkGivesTheEmptySetAndCancelGoesBackToNoEffects) {
    QssAppWembricDialog_Effects* d = openEffects(effects(kFx, {{3, kFx}}));
    ASSERT_NE(d, nullptr);
    clickGadget(d, "clearallbutton");
    EXPECT_EQ(alertTitle(), "Clear all FX?");
    answer(false);
    EXPECT_TRUE(d->table().entries[0].isNotEmpty());
    clickGadget(d, "clearallbutton");
    answer(true);
    EXPECT_EQ(target.sent.back().text, "<effects a=\"1\"></effects>");
    EXPECT_EQ(gadgetGetChecked(d->findGadget("globaluseeffectcheckbox")), 0);
    EXPECT_EQ(rows(d->lines())[3], "4");
    opener.closes = false;
    clickGadget(d, "okbutton");
    EXPECT_EQ(opener.oks, 1);
    EXPECT_EQ(result(d), "<effects a=\"1\"></effects>");
    closeAndSettle(d);

    // A cell that had no effects has none again after Cancel, whatever was edited.
    target.sent.clear();
    QssAppWembricDialog_Effects* fresh = openEffects("");
    ASSERT_NE(fresh, nullptr);
    ASSERT_EQ(target.sent.size(), 1u);
    EXPECT_EQ(target.sent[0].text, "<effects a=\"1\"></effects>");
    fresh->onNetworkText(nullptr, kFx.c_str(), static_cast<int>(kFx.size()));
    EXPECT_EQ(target.sent.back().text, effects(kFx, {}));
    fresh->cancel();
    EXPECT_EQ(target.sent.back().text, "<effects a=\"1\"></effects>");
    EXPECT_EQ(result(fresh), "");
    settle();
}

TEST_F(NetworkDialogs, EditingTheMasterOfASetWithoutOneSendsTheSetWithTheMasterFirst) {
    QssAppWembricDialog_Effects* d = openEffects(effects("", {{1, kFx}}));
    ASSERT_NE(d, nullptr);
    clickGadget(d, "globaleditbutton");
    QssAppWembricDialog_Fxm* editor = d->networkEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isFxNetwork());
    EXPECT_EQ(gadgetGetChecked(d->findGadget("globaluseeffectcheckbox")), 1);
    editor->applyEdit(QssAppWembricDialog_Fxm::Edit::InsertAfter, true, "delay");
    const std::string master = editor->network().text().c_str();
    EXPECT_EQ(target.sent.back().text, effects(master, {{1, kFx}}));
    EXPECT_EQ(target.sent.back().code, 16);
    closeAndSettle(d);
}

// ---------------------------------------------------------------- the other questions

TEST_F(NetworkDialogs, ClearingAMissingMasterChangesNothingAndAnAnswerAfterTheDialogWentDoesNothing) {
    QssAppWembricDialog_Effects* d = openEffects(effects("", {{0, kFx}}));
    ASSERT_NE(d, nullptr);
    target.sent.clear();
    clickGadget(d, "globaluseeffectcheckbox");  // ticks the box: nothing is asked
    EXPECT_EQ(topAlert(), nullptr);
    clickGadget(d, "globaluseeffectcheckbox");
    EXPECT_EQ(alertTitle(), "Clear Global FX?");
    answer(true);
    EXPECT_TRUE(target.sent.empty());
    EXPECT_EQ(gadgetGetChecked(d->findGadget("globaluseeffectcheckbox")), 0);

    // The question stays up while its dialog goes: the late answer finds nobody to act on.
    clickGadget(d, "lineuseeffectcheckbox");
    QvDialog_Alert* box = topAlert();
    ASSERT_NE(box, nullptr);
    box->retain();
    closeAndSettle(d);
    target.sent.clear();
    box->answer(true);
    box->release();
    settle();
    EXPECT_TRUE(target.sent.empty());
}

struct SpMidiOwner {
    std::vector<std::string> heard;
    static void data(void* self, const void* bytes, int32_t length) {
        static_cast<SpMidiOwner*>(self)->heard.push_back(
            "data " + std::string(static_cast<const char*>(bytes), static_cast<size_t>(length)));
    }
    static void cancelled(void* self, void*, intptr_t user) {
        static_cast<SpMidiOwner*>(self)->heard.push_back("cancel " + std::to_string(user));
    }
};

TEST_F(NetworkDialogs, ConfirmedCancelChangesHandsBackTheStartingDataBeforeTheCancel) {
    SpMidiOwner owner;
    SpMidiEditState state;
    state.holdsCopy = true;
    state.copy = {'M', 'T', 'h', 'd'};
    state.dataContext = state.callbackContext = &owner;
    state.data = &SpMidiOwner::data;
    state.onCancel = &SpMidiOwner::cancelled;
    state.user = 7;

    (new IQvAlertResult_SpMidi(state.link))->alertResult(0, false);
    EXPECT_TRUE(owner.heard.empty());
    EXPECT_TRUE(state.holdsCopy);
    (new IQvAlertResult_SpMidi(state.link))->alertResult(0, true);
    EXPECT_EQ(owner.heard, (std::vector<std::string>{"data MThd", "cancel 7"}));
    EXPECT_FALSE(state.holdsCopy);
    // Once handed back, a second confirmation cancels without data.
    (new IQvAlertResult_SpMidi(state.link))->alertResult(0, true);
    EXPECT_EQ(owner.heard.back(), "cancel 7");
    EXPECT_EQ(owner.heard.size(), 3u);

    auto* late = new IQvAlertResult_SpMidi(SpMidiEditState().link);
    late->alertResult(0, true);  // its state is gone: nothing to reach
}

TEST_F(NetworkDialogs, ExportingDataFilesReportsEachAndFailsANameThatLeavesTheFolder) {
    QvSampleSynthModel model(context.get());
    const struct {
        const char* name;
        const char* bytes;
    } files[] = {{"a.ogg", "OggS!"}, {"../x.ogg", "OggS"}, {"notes.txt", "text"}, {"bank.dls", "RIFF...."}};
    for (const auto& f : files) {
        auto* node = new QssMomFileNode(context.get());
        node->setName(f.name);
        node->setType(fileNodeTypeOfName(f.name));
        node->setData(f.bytes, static_cast<int32_t>(strlen(f.bytes)), false);
        ASSERT_TRUE(model.files()->add(node));
    }
    WembricDataExportOwner owner;
    owner.parent = app();
    owner.context = context.get();
    owner.model = &model;
    askWembricDataFileExport(owner);
    EXPECT_EQ(alertTitle(), "Export all data files?");
    EXPECT_NE(alertMessage().find(root), std::string::npos);
    answer(true);
    EXPECT_EQ(alertTitle(), "Exported file report");
    const std::string docs = getDocumentsFolder(context.get()).c_str();
    EXPECT_EQ(alertMessage(), docs + "/a.ogg, 5 bytes\n" + docs + "/../x.ogg - failed!\n" + docs +
                                  "/bank.dls, 8 bytes\n");
    answer(true);
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(root) / "a.ogg"));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(root).parent_path() / "x.ogg"));

    QvSampleSynthModel empty(context.get());
    EXPECT_EQ(exportWembricDataFiles(app(), context.get(), &empty), "");
    EXPECT_EQ(alertTitle(), "No files to export");
    answer(true);
}

// ---------------------------------------------------------------- layouts

QvDialog* openLintSets(QvWidget* parent) {
    static WembricEditRecord empty;
    QssDialogOpenParams p;
    return createWembricDialog("quorvane/wembric/fxms", parent, &empty, &p);
}
QvDialog* openLintEffects(QvWidget* parent) {
    static WembricEditRecord empty;
    QssDialogOpenParams p;
    return createWembricDialog("quorvane/wembric/effects", parent, &empty, &p);
}

// What both layouts hold, then the dialog's own gadgets.
uitest::LayoutCase setRow(const char* folder, QvDialog* (*open)(QvWidget*), std::vector<uitest::LayoutGadget> own) {
    std::vector<uitest::LayoutGadget> gadgets = {{"picture", "picture"},           {"logo", "picture"},
                                                 {"okbutton", "button", true},     {"cancelbutton", "button", true},
                                                 {"importbutton", "button", true}, {"exportbutton", "button", true},
                                                 {"infobutton", "button"},         {"linelist", "list", true},
                                                 {"text", "text"},                 {"polydesctext", "textarea"}};
    gadgets.insert(gadgets.end(), own.begin(), own.end());
    return {folder, std::move(gadgets), open, "quorvane/wembric/"};
}

const uitest::LayoutCase kSetLayouts[] = {
    setRow("fxms", &openLintSets, {{"editbutton", "button", true}, {"polylist", "list", true}}),
    setRow("effects", &openLintEffects,
           {{"clearallbutton", "button", true},
            {"lineeditbutton", "button", true},
            {"globaleditbutton", "button", true},
            {"lineuseeffectcheckbox", "checkbox", true},
            {"linemutecheckbox", "checkbox", true},
            {"globaluseeffectcheckbox", "checkbox", true},
            {"frame", "frame"}}),
};

TEST_F(NetworkDialogs, LayoutsHoldWhatTheDialogsFindAndBindTheirRows) {
    for (const uitest::LayoutCase& c : kSetLayouts) {
        uitest::lintLayoutFiles(RAVELOX_RESOURCES_DIR, c);
        QvDialog* d = c.open(app());
        ASSERT_NE(d, nullptr) << c.folder;
        uitest::lintHandlers(c, d);
        d->close();
        settle();
    }
}

TEST_F(NetworkDialogs, PicturesOfBothDialogs) {
    QssAppWembricDialog_Fxms* sets = openSets(block(1, 3, kNetwork));
    ASSERT_NE(sets, nullptr);
    settle();
    expectMatchesReference(snapshot(), "network_sets");
    closeAndSettle(sets);
    QssAppWembricDialog_Effects* fx = openEffects(effects(kFx, {{0, kFx}}));
    ASSERT_NE(fx, nullptr);
    settle();
    expectMatchesReference(snapshot(), "effect_lines");
    closeAndSettle(fx);
}

}  // namespace
