// The piece editor over a composition unit, with a recording owner that loads into the unit and counts the
// lock pairs the editor takes: the tree's editors, undo, the object and file menus, the save and its
// question, and what it refuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "base/QvContext.h"
#include "base/QvFileSystem.h"
#include "base/QvPlatform.h"
#include "composer/FxPOmbrile.h"
#include "editors/QssAppWembricDialog_File_Ombrile.h"
#include "editors/QvGadget_OmbrileEnvelopeEditor.h"
#include "piece/OmbrileFile.h"
#include "piece/PieceJson.h"
#include "piece/PieceXml.h"
#include "tests/FileWriteLayers.h"
#include "tests/editors/EditorHarness.h"
#include "ui/QvGadgetList.h"
#include "sound/QssBuiltinArchives.h"
#include "ui/QvRuleEditor.h"
#include "ui/QvSkin.h"
#include "ui/QvStdDialogs.h"

namespace {

using Editor = QssAppWembricDialog_File_Ombrile;

// The owner as the screen is, over one composition unit: loads under the lock, and counts every lock pair.
struct RecordingOwner : IOmbrileFileEditor {
    FxPOmbrile* unit = nullptr;
    QssContext* sound = nullptr;
    QvContext* context = nullptr;
    int locks = 0, unlocks = 0, loads = 0;
    std::vector<std::string> files;
    bool loadPiece(mm_cellinfo*, const char* file, const void* data, int length) override {
        ++loads;
        unsigned char* bytes = nullptr;
        if (file && *file) {
            files.emplace_back(file);
            bytes = context->getFileSystem()->loadFile(file, &length);
            if (!bytes) return false;
            data = bytes;
        }
        sound->lock();
        const bool ok = unit->open(data, length);
        sound->unlock();
        if (bytes) qvFree(bytes);
        return ok;
    }
    void lockSoundSystem() override {
        ++locks;
        sound->lock();
    }
    void unlockSoundSystem() override {
        ++unlocks;
        sound->unlock();
    }
};

class PieceEditor : public edtest::EditorHarness {
protected:
    void SetUp() override {
        EditorHarness::SetUp();
        for (const char* folder : {"quorvane/wembric/file/ombrile/", "quorvane/gadgets/messagebox/",
                                   "quorvane/gadgets/itemselector/", "quorvane/gadgets/edittext/"})
            installLayoutFolder(folder);
        unit = new FxPOmbrile(context.get());
        QssFxPOpenRecord open;
        open.userData = sound.get();
        ASSERT_TRUE(unit->init(&open));
        ASSERT_TRUE(unit->open(nullptr, 0));
        // One voice, Bass, of type Listening.
        Ombrile_File_Object* voices = doc()->objectByType(kPieceTypeVoice);
        while (voices->instanceCount() > 1) doc()->deleteInstance(voices->instanceAt(2));
        voices->instanceAt(1)->rename("Bass", 0);
        voices->instanceAt(1)->parameterInstanceById(69)->setValue("Listening");
        owner.unit = unit;
        owner.sound = sound.get();
        owner.context = context.get();
    }
    void TearDown() override {
        if (editor) editor->close();
        settle();
        editor = nullptr;
        unit->release();
        EditorHarness::TearDown();
    }

    Ombrile_File* doc() const { return unit->getFile(); }
    Editor* openEditor() {
        OmbrileEditorData data;
        data.streamUnit = unit;
        QssDialogOpenParams p = opener.params(nullptr);
        p.owner = app();
        p.soundContext = sound.get();
        p.user = 99;
        opener.closes = false;
        QvDialog* d = createWembricDialog(Editor::kPath, app(), &data, &p);
        editor = dynamic_cast<Editor*>(d);
        if (editor) editor->setFileEditor(&owner, nullptr);
        return editor;
    }

    QvGadget_List* list(const char* name) { return editor->list(name); }
    bool shown(const char* name) {
        QvGadget* g = editor->findGadget(name);
        return g && g->isVisible();
    }
    bool enabled(const char* name) { return editor->findGadget(name)->isEnabled(); }
    // Picks the row whose text is given, as a person does on the list.
    void pick(const char* listName, const std::string& text) {
        QvGadget_List* l = list(listName);
        const int row = l->findItem(text.c_str(), -1, false);
        ASSERT_GE(row, 0) << text << " not in " << listName;
        l->pick(row);
    }
    void selectVoice(const char* name) { pick("objectlist", std::string("Voice - ") + name); }
    void typeInto(const char* gadgetName, const char* text) {
        QvGadget* g = editor->findGadget(gadgetName);
        g->setText(text);
        editor->handleGadgetEvent(g, 32052);
    }

    // The alert on top: its title and message; Ok or Cancel answers it.
    QvDialog_Alert* alert() { return dynamic_cast<QvDialog_Alert*>(sound->topDialog()); }
    std::string alertText() {
        QvDialog_Alert* a = alert();
        if (!a) return "";
        return std::string(a->findGadget("headingtext")->getText()) + "|" + a->findGadget("messagetext")->getText();
    }
    void answerAlert(bool ok) {
        if (QvDialog_Alert* a = alert()) a->answer(ok);
        settle();
    }
    // Chooses an entry of the menu on top by its text.
    void choose(const std::string& entry) {
        auto* selector = dynamic_cast<QvDialog_ItemSelector*>(sound->topDialog());
        ASSERT_NE(selector, nullptr);
        for (int i = 0; i < selector->rowCount(); ++i)
            if (entry == selector->rowText(i)) {
                selector->chooseRow(i);
                settle();
                return;
            }
        FAIL() << "no entry " << entry;
    }
    void answerText(const char* text) {
        auto* d = dynamic_cast<QvDialog_EditTextDialog*>(sound->topDialog());
        ASSERT_NE(d, nullptr);
        d->findEditText("edittext")->setText(text);
        d->answer(true);
        settle();
    }
    void press(const char* button) {
        editor->onGadgetPressed(editor->findGadget(button));
        settle();
    }
    std::vector<std::string> editMenu() { return editor->editMenuEntries(); }
    std::string userFile(const std::string& name) {
        std::ifstream in(std::filesystem::path(root) / "quorvane/ravelox/paks/User_Content" / (name + ".ombrile"),
                         std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    FxPOmbrile* unit = nullptr;
    RecordingOwner owner;
    Editor* editor = nullptr;
};

TEST_F(PieceEditor, NoCompositionUnitGivesNoEditor) {
    FxPOmbrile* empty = new FxPOmbrile(context.get());
    QssFxPOpenRecord open;
    ASSERT_TRUE(empty->init(&open));
    for (QssFxP* streamUnit : {static_cast<QssFxP*>(nullptr), static_cast<QssFxP*>(empty)}) {
        OmbrileEditorData data;
        data.streamUnit = streamUnit;
        QssDialogOpenParams p = opener.params(nullptr);
        EXPECT_EQ(createWembricDialog(Editor::kPath, app(), &data, &p), nullptr);
    }
    EXPECT_EQ(sound->topDialog(), nullptr);
    empty->release();
}

TEST_F(PieceEditor, OpensOnTheVoiceWithItsSoftKeysAndAnswersOkAndCancel) {
    ASSERT_NE(openEditor(), nullptr);
    EXPECT_EQ(sound->topDialog(), editor);
    ASSERT_FALSE(softKeys.empty());
    EXPECT_EQ(softKeys.back(), "7fff831d|OK|7fff831e|Cancel");
    EXPECT_EQ(list("objectlist")->getSelectedText(), std::string("Voice - Bass"));
    // Listening: Basics, Patch, in the choice list.
    EXPECT_EQ(editor->selectedGroup(), "Basics");
    ASSERT_NE(editor->selectedValue(), nullptr);
    EXPECT_EQ(editor->selectedValue()->getParameter()->getId(), 48);
    EXPECT_EQ(editor->shownEditor(), OmbrileEditor::Choice);
    EXPECT_TRUE(shown("listeditorgadget"));
    EXPECT_FALSE(shown("texteditorgadget") || shown("slidereditorgadget") || shown("subpatternlist"));
    EXPECT_FALSE(enabled("undobutton"));

    press("okbutton");
    press("cancelbutton");
    EXPECT_EQ(opener.oks, 1);
    EXPECT_EQ(opener.cancels, 1);
    EXPECT_EQ(editor->openParams().user, 99);
    char* text = editor->takeResultText();
    ASSERT_NE(text, nullptr);
    EXPECT_NE(std::string(text).find("Bass"), std::string::npos);
    qvFree(text);
}

TEST_F(PieceEditor, EachEditorByKind) {
    Ombrile_File_ObjectInstance* bass = doc()->objectByType(kPieceTypeVoice)->instanceAt(1);
    bass->parameterInstanceById(48)->setValue("131-Own Patch");
    ASSERT_NE(openEditor(), nullptr);
    // An unknown patch is appended and selected, without a commit.
    QvGadget_List* choice = list("listeditorgadget");
    EXPECT_EQ(choice->getSelectedText(), std::string("131-Own Patch"));
    EXPECT_EQ(choice->getSelectedIndex(), choice->getCount() - 1);
    EXPECT_FALSE(doc()->canUndo());

    // A rule: no group or parameter list, only its rule editor.
    pick("objectlist", std::string("Scale Rule - ") + doc()->objectByType(kPieceTypeScaleRule)->instanceAt(1)->getName());
    EXPECT_EQ(editor->shownEditor(), OmbrileEditor::Rule);
    EXPECT_FALSE(shown("viewlist") || shown("parameterlist") || shown("parametergrouptext") || shown("parametertext"));
    ASSERT_NE(editor->ruleEditor(), nullptr);
    EXPECT_TRUE(editor->ruleEditor()->isVisible());
    EXPECT_FALSE(shown("listeditorgadget") || shown("texteditorgadget") || shown("slidereditorgadget"));
    editor->ruleParameterChanged(".5 0 .5 0 .5 .5 0 .5 0 .5 0 .5");
    EXPECT_STREQ(editor->selectedValue()->getText(), ".5 0 .5 0 .5 .5 0 .5 0 .5 0 .5");

    // The four Env groups: no parameter list, only the envelope editor.
    selectVoice("Bass");
    for (const char* g : {"Env - Velocity", "Env - Vel Range", "Env - Vel Change", "Env - Vel Ch Range"}) {
        pick("viewlist", g);
        EXPECT_EQ(editor->shownEditor(), OmbrileEditor::Envelope) << g;
        EXPECT_FALSE(shown("parameterlist")) << g;
        ASSERT_NE(editor->envelopeEditor(), nullptr);
        EXPECT_TRUE(editor->envelopeEditor()->isVisible());
        EXPECT_EQ(editor->envelopeEditor()->parameter(), editor->selectedValue());
        EXPECT_FALSE(shown("texteditorgadget") || shown("listeditorgadget") || shown("slidereditorgadget"));
    }

    // Numbers: clamped outside the range, kept as typed inside it.
    pick("viewlist", "Ambient");
    EXPECT_EQ(editor->selectedValue()->getParameter()->getId(), 36);
    EXPECT_EQ(editor->shownEditor(), OmbrileEditor::Slider);
    typeInto("slidereditortext", "40000");
    EXPECT_STREQ(editor->selectedValue()->getText(), "32000");
    EXPECT_STREQ(editor->findGadget("slidereditortext")->getText(), "32000");
    pick("viewlist", "Basics");
    pick("parameterlist", "MIDI Channel");
    typeInto("slidereditortext", "12ab");
    EXPECT_STREQ(editor->selectedValue()->getText(), "12ab");
}

TEST_F(PieceEditor, EveryChangeIsOneUndoPressAndTakesOneLockPair) {
    ASSERT_NE(openEditor(), nullptr);
    struct Step {
        const char* what;
        std::function<void()> change;
    };
    Ombrile_File_ParameterInstance* patch = editor->selectedValue();
    const std::string before = patch->getText();
    const std::vector<Step> steps = {
        {"choice row", [&] { pick("listeditorgadget", "001-Acoustic Grand Piano"); }},
        {"slider", [&] {
             pick("parameterlist", "Pitch");
             editor->onSliderMoved(editor->findSlider("slidereditorgadget"), 10);
         }},
        {"number field", [&] { typeInto("slidereditortext", "70"); }},
        {"default parameter", [&] { editor->runEditAction("Default Parameter"); }},
    };
    for (const Step& step : steps) {
        const int locks = owner.locks;
        const int undoBefore = doc()->getUndoManager().getCurrentIndex();
        step.change();
        EXPECT_EQ(owner.locks - locks, 1) << step.what;
        EXPECT_EQ(owner.locks, owner.unlocks) << step.what;
        EXPECT_EQ(doc()->getUndoManager().getCurrentIndex(), undoBefore + 1) << step.what;
        EXPECT_TRUE(enabled("undobutton")) << step.what;
    }
    // Undo takes them back one press each, each under one lock pair; the patch comes back last.
    for (size_t i = 0; i < steps.size(); ++i) {
        const int locks = owner.locks;
        press("undobutton");
        EXPECT_EQ(owner.locks - locks, 1);
    }
    EXPECT_FALSE(enabled("undobutton"));
    EXPECT_TRUE(enabled("redobutton"));
    EXPECT_EQ(std::string(patch->getText()), before);
}

TEST_F(PieceEditor, AddRenameDeleteAndCut) {
    ASSERT_NE(openEditor(), nullptr);
    auto undoableChange = [&] {
        selectVoice(list("objectlist")->getSelectedText() + std::string("Voice - ").size());
        pick("listeditorgadget", "002-Bright Acoustic Piano");
        ASSERT_TRUE(enabled("undobutton"));
    };

    undoableChange();
    int locks = owner.locks;
    editor->runEditAction("Add Voice");
    EXPECT_EQ(owner.locks - locks, 1);
    EXPECT_EQ(list("objectlist")->getSelectedText(), std::string("Voice - Bass 2"));
    EXPECT_EQ(list("objectlist")->getItemText(list("objectlist")->getSelectedIndex() - 1), std::string("Voice - Bass"));
    EXPECT_STREQ(editor->selectedInstance()->getName(), "Bass 2");
    EXPECT_EQ(editor->selectedGroup(), "Basics");
    EXPECT_FALSE(enabled("undobutton"));

    // Rename refuses the current name, an empty one and "?", each with its alert.
    struct Refusal {
        const char* name;
        const char* message;
    } refusals[] = {{"Bass 2", "Invalid name!|The value you supply must be unique!"},
                    {"Bass", "Invalid name!|The value you supply must be unique!"},
                    {"", "Invalid name!|The name must not be empty!"},
                    {"?", "Invalid name!|The value ? is not allowed for a name!"}};
    for (const Refusal& r : refusals) {
        editor->runEditAction("Rename");
        answerText(r.name);
        EXPECT_EQ(alertText(), r.message) << r.name;
        answerAlert(true);
        EXPECT_STREQ(editor->selectedInstance()->getName(), "Bass 2");
    }
    undoableChange();
    editor->runEditAction("Rename");
    answerText("Lead");
    EXPECT_EQ(list("objectlist")->getSelectedText(), std::string("Voice - Lead"));
    EXPECT_STREQ(editor->selectedInstance()->getName(), "Lead");
    EXPECT_FALSE(enabled("undobutton"));

    undoableChange();
    locks = owner.locks;
    editor->runEditAction("Cut Voice");
    EXPECT_EQ(owner.locks - locks, 1);
    EXPECT_EQ(alertText(), "Cut!|Object cut to clipboard!");
    answerAlert(true);
    EXPECT_EQ(doc()->objectByType(kPieceTypeVoice)->instanceByName("Lead"), nullptr);
    EXPECT_FALSE(enabled("undobutton"));

    // One voice left beside the rules: still deletable, not as the only row.
    editor->runEditAction("Add Voice");
    undoableChange();
    locks = owner.locks;
    editor->runEditAction("Delete Voice");
    EXPECT_EQ(owner.locks - locks, 1);
    EXPECT_EQ(doc()->objectByType(kPieceTypeVoice)->instanceCount(), 1);
    EXPECT_FALSE(enabled("undobutton"));
}

TEST_F(PieceEditor, PasteOfAParameterIsOfferedOnlyOnTheSameParameter) {
    doc()->objectByType(kPieceTypeVoice)->addInstance("Lead", false, true, nullptr);
    ASSERT_NE(openEditor(), nullptr);
    auto offered = [&](const std::string& entry) {
        const std::vector<std::string> entries = editMenu();
        return std::find(entries.begin(), entries.end(), entry) != entries.end();
    };
    const std::string paste = "Paste Voice Parameter - Patch";
    editor->runEditAction("Copy Parameter");
    EXPECT_FALSE(alert());
    selectVoice("Lead");
    EXPECT_EQ(editor->selectedValue()->getParameter()->getId(), 48);
    EXPECT_TRUE(offered(paste));
    pick("parameterlist", "MIDI Channel");
    EXPECT_FALSE(offered(paste));
    pick("parameterlist", "Patch");
    const int locks = owner.locks;
    editor->runEditAction(paste);
    EXPECT_EQ(owner.locks - locks, 1);
    EXPECT_EQ(alertText(), "Pasted parameter!|Parameter pasted OK!");
    answerAlert(true);

    // A copied object is offered under its type's table name.
    editor->runEditAction("Copy Voice");
    EXPECT_EQ(alertText(), "Cut!|Object copied to clipboard!");
    answerAlert(true);
    EXPECT_TRUE(offered("Paste Voice"));
    EXPECT_FALSE(offered(paste));
}

TEST_F(PieceEditor, ImportTakesOnlyAShareUrlAndAlertsWhatFails) {
    ASSERT_NE(openEditor(), nullptr);
    const std::string prefix = pieceShareUrlPrefix();
    // A clipboard without text, whatever earlier tests of the process put there.
    qvSetSystemClipboard({[](int* length) {
                              *length = 0;
                              return static_cast<char*>(nullptr);
                          },
                          [](const char*) { return -1; }});
    editor->runFileAction("Import Ombrile File");
    qvSetSystemClipboard({});
    EXPECT_EQ(alertText(), "Not found|There is no Ombrile file currently in the clipboard.");
    answerAlert(true);

    ASSERT_EQ(setClipboardText(prefix.c_str()), 0);
    editor->runFileAction("Import Ombrile File");
    EXPECT_EQ(alert(), nullptr);
    EXPECT_EQ(owner.loads, 0);

    Ombrile_File* playing = doc();
    ASSERT_EQ(setClipboardText((prefix + "garbage%%").c_str()), 0);
    editor->runFileAction("Import Ombrile File");
    EXPECT_EQ(owner.loads, 1);
    EXPECT_EQ(alertText(), "Import failed|Import of Ombrile data from clipboard failed.");
    answerAlert(true);
    EXPECT_EQ(doc(), playing);

    // A piece of two voices comes in whole.
    Ombrile_File other(context.get(), nullptr, 0);
    other.objectByType(kPieceTypeVoice)->instanceAt(1)->rename("Imported", 0);
    QvString url;
    ASSERT_TRUE(pieceUrlTextToString(&other, url));
    ASSERT_EQ(setClipboardText(url.c_str()), 0);
    editor->runFileAction("Import Ombrile File");
    EXPECT_EQ(owner.loads, 2);
    EXPECT_EQ(alert(), nullptr);
    EXPECT_NE(doc(), playing);
    EXPECT_EQ(editor->document(), doc());
    EXPECT_EQ(list("objectlist")->getItemText(0), std::string("Voice - Imported"));
}

TEST_F(PieceEditor, TemplatesListTheSeedPiecesAndLoadOne) {
    Ombrile_File seed(context.get(), nullptr, 0);
    seed.objectByType(kPieceTypeVoice)->instanceAt(1)->rename("Seeded", 0);
    QvString url;
    ASSERT_TRUE(pieceUrlTextToString(&seed, url));
    write("quorvane/ravelox/paks/QV_Ombrile_Seed/Tiny.ombrile", url.c_str());
    write("quorvane/ravelox/paks/QV_Ombrile_Seed/notes.txt", "not a piece");
    ASSERT_NE(openEditor(), nullptr);
    EXPECT_EQ(editor->fileMenuEntries(), (std::vector<std::string>{"New from Template", "Import Ombrile File",
                                                                   "Export Ombrile File",
                                                                   "Save Ombrile File to User_Content"}));
    editor->runFileAction("New from Template");
    auto* selector = dynamic_cast<QvDialog_ItemSelector*>(sound->topDialog());
    ASSERT_NE(selector, nullptr);
    for (int i = 0; i < selector->rowCount(); ++i) EXPECT_STRNE(selector->rowText(i), "notes");
    choose("Tiny");
    ASSERT_EQ(owner.files, std::vector<std::string>{"quorvane/ravelox/paks/QV_Ombrile_Seed/Tiny.ombrile"});
    EXPECT_EQ(list("objectlist")->getItemText(0), std::string("Voice - Seeded"));
}

TEST_F(PieceEditor, SaveAsksBeforeOverwritingAndRefusesNamesOutsideTheFolder) {
    write("quorvane/ravelox/paks/User_Content/Tune.ombrile", "old");
    ASSERT_NE(openEditor(), nullptr);
    const std::string prefix = pieceShareUrlPrefix();
    auto save = [&](const char* name) {
        editor->runFileAction("Save Ombrile File to User_Content");
        answerText(name);
    };
    save("Tune");
    EXPECT_EQ(alertText(), "Overwrite file?|A Ombrile file with this name already exists - overwrite it?");
    answerAlert(false);
    EXPECT_EQ(userFile("Tune"), "old");
    EXPECT_EQ(alert(), nullptr);

    save("Tune");
    answerAlert(true);
    EXPECT_EQ(alertText(), "Done!|Ombrile file saved.");
    answerAlert(true);
    EXPECT_EQ(userFile("Tune").rfind(prefix, 0), 0u);

    save("Fresh");
    EXPECT_EQ(alertText(), "Done!|Ombrile file saved.");
    answerAlert(true);
    Ombrile_File reread(context.get(), userFile("Fresh").data(), static_cast<int>(userFile("Fresh").size()));
    EXPECT_NE(reread.objectByType(kPieceTypeVoice)->instanceByName("Bass"), nullptr);

    for (const char* bad : {"../x", "a\\b", "a/b"}) {
        const auto before = std::distance(std::filesystem::recursive_directory_iterator(root),
                                          std::filesystem::recursive_directory_iterator());
        save(bad);
        EXPECT_EQ(alertText().rfind("Invalid name!|", 0), 0u) << bad;
        answerAlert(true);
        EXPECT_EQ(std::distance(std::filesystem::recursive_directory_iterator(root),
                                std::filesystem::recursive_directory_iterator()),
                  before)
            << bad;
    }
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(root) / "quorvane/ravelox/paks/x.ombrile"));

    // The question outlives the editor: answered after the editor closed, it saves nothing.
    write("quorvane/ravelox/paks/User_Content/Tune.ombrile", "old");
    save("Tune");
    QvDialog_Alert* question = alert();
    ASSERT_NE(question, nullptr);
    editor->close();
    editor = nullptr;
    settle();
    question->answer(true);
    settle();
    EXPECT_EQ(userFile("Tune"), "old");
}

// A disk that is full, or fills part of the way, fails the save: the old piece stays whole, no new file or
// temporary file is left, and the editor says so.
TEST_F(PieceEditor, ASaveOntoAFullDiskKeepsTheOldFileAndSaysSo) {
    write("quorvane/ravelox/paks/User_Content/Tune.ombrile", "old");
    ASSERT_NE(openEditor(), nullptr);
    const std::filesystem::path folder = std::filesystem::path(root) / "quorvane/ravelox/paks/User_Content";
    for (auto call : {filewrites::RefusingWriteLayer::kWrite, filewrites::RefusingWriteLayer::kShortThenFull}) {
        filewrites::RefusingWriteLayer full(call);
        editor->runFileAction("Save Ombrile File to User_Content");
        answerText("Tune");
        answerAlert(true);
        EXPECT_EQ(alertText(), "Failed!|Ombrile file could not be saved.");
        answerAlert(true);
        EXPECT_EQ(userFile("Tune"), "old");
        editor->runFileAction("Save Ombrile File to User_Content");
        answerText("Fresh");
        EXPECT_EQ(alertText(), "Failed!|Ombrile file could not be saved.");
        answerAlert(true);
        EXPECT_GE(full.refusals, 2);
        const auto files = std::distance(std::filesystem::directory_iterator(folder), {});
        EXPECT_EQ(files, 1) << "only the old piece is there";
    }
}

TEST_F(PieceEditor, ExportPutsTheShareUrlOnTheClipboard) {
    ASSERT_NE(openEditor(), nullptr);
    editor->runFileAction("Export Ombrile File");
    int length = 0;
    char* text = getClipboardText(&length);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text).rfind(pieceShareUrlPrefix(), 0), 0u);
    EXPECT_EQ(alertText(), "Done!|Ombrile file exported to clipboard (" + std::to_string(length) + " characters)");
    qvFree(text);
}

// ---------------------------------------------------------------- pattern rows in the dialog

TEST_F(PieceEditor, PatternRowsCommitOnlyWhatParses) {
    Ombrile_File_ParameterInstance* patterns =
        doc()->objectByType(kPieceTypeVoice)->instanceAt(1)->parameterInstanceById(51);
    patterns->setValue("<100 B 240 0><S100 R 1.1 2.1>");
    ASSERT_NE(openEditor(), nullptr);
    pick("viewlist", "Patterns");
    EXPECT_EQ(editor->shownEditor(), OmbrileEditor::Patterns);
    QvGadget_List* rows = list("subpatternlist");
    ASSERT_EQ(rows->getCount(), 2);
    EXPECT_STREQ(rows->getItemText(0), "<S100 R 1.1 2.1>");
    EXPECT_TRUE(shown("presetbutton") && shown("subpatternaddbutton"));

    // Deleting the only sub-pattern beside the sequence leaves the value alone.
    EXPECT_FALSE(enabled("subpatternupbutton"));
    rows->pick(1);
    EXPECT_TRUE(enabled("subpatternupbutton") && enabled("subpatterndeletebutton"));
    EXPECT_FALSE(enabled("subpatterndownbutton"));
    press("subpatterndeletebutton");
    EXPECT_EQ(rows->getCount(), 1);
    EXPECT_STREQ(patterns->getText(), "<100 B 240 0><S100 R 1.1 2.1>");
    EXPECT_FALSE(doc()->canUndo());

    // A fresh view, then a moved row commits the sequence first.
    pick("viewlist", "Basics");
    pick("viewlist", "Patterns");
    rows->pick(1);
    press("subpatternaddbutton");
    EXPECT_STREQ(patterns->getText(), "<S100 R 1.1 2.1><100 B 240 0><100 B 240 0>");
    EXPECT_EQ(rows->getSelectedIndex(), 2);

    typeInto("texteditorgadget", "100 B 60 1");
    EXPECT_STREQ(editor->findGadget("texteditorgadget")->getText(), "<100 B 240 0>");
    typeInto("texteditorgadget", "  <100 B 120 1 120 2>  ");
    EXPECT_STREQ(patterns->getText(), "<S100 R 1.1 2.1><100 B 240 0><100 B 120 1 120 2>");

    editor->random().setSeed(5);
    editor->runPreset("Pattern - Sequence (1 once, 2 until end...)");
    EXPECT_EQ(std::string(patterns->getText()).rfind("<S100 R 1.1 2.0><100 B 30 ", 0), 0u) << patterns->getText();
    EXPECT_EQ(rows->getCount(), 3);
    EXPECT_EQ(rows->getSelectedIndex(), 0);
}

// The built-in skin's folder, so that the buttons find their icons in the skin archive.
class BuiltInSkinFolder : public QvSkin {
public:
    explicit BuiltInSkinFolder(QvContext* context) : QvSkin(context) {}
    const QvString& getSkinFolder() const override { return folder; }

private:
    QvString folder{"quorvane/ravelox/skins/640x920"};
};

// A voice's Basics and its Patterns as drawn at half the design size.
TEST_F(PieceEditor, Pictures) {
    registerSkinArchive(context.get());
    BuiltInSkinFolder skin(context.get());
    skin.install();
    doc()->objectByType(kPieceTypeVoice)->instanceAt(1)->parameterInstanceById(51)->setValue(
        "<S100 R 1.1 2.1><100 B 60 1 60 2 60 3 60 4><100 B 240 0>");
    ASSERT_NE(openEditor(), nullptr);
    settle();
    expectMatchesReference(snapshot(), "piece_editor_basics");
    pick("viewlist", "Patterns");
    settle();
    expectMatchesReference(snapshot(), "piece_editor_patterns");
    editor->close();
    settle();
    editor = nullptr;
    skin.uninstall();
}

}  // namespace
