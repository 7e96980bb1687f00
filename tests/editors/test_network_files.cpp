// The network editor's files under a temporary Documents folder: save as with its overwrite question and
// name check, the chooser's rows and preselection, writing through the owner's opener, and the clipboard.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/QvFile.h"
#include "base/QvPlatform.h"
#include "base/QvStream.h"
#include "editors/IWembricFxmOpen.h"
#include "editors/QssAppWembricDialog_Fxm.h"
#include "tests/FileWriteLayers.h"
#include "tests/editors/NetworkDialogsHarness.h"

namespace {

namespace fs = std::filesystem;

const char* const kReverb = "<fxm><unit t=\"reverb\"/></fxm>\n";
const char* const kDelay = "<fxm><unit t=\"delay\"/></fxm>\n";

struct RecordingFileOpener : IWembricFxmOpen {
    std::vector<std::pair<std::string, std::string>> opened;  // (path, mode)
    QvContext* context = nullptr;
    QvStream* openFxmStream(QvDialog*, const char* path, const char* mode) override {
        opened.emplace_back(path, mode);
        return createFileWriteStream(QvFile(context, resolveDocumentsFile(context, "opened.fxm", false)), true);
    }
};

class NetworkFiles : public edtest::NetworkDialogsHarness {
protected:
    QssAppWembricDialog_Fxm* openEditor(const char* text, bool fx = true, IWembricFxmOpen* files = nullptr) {
        QssFxmEditorOpenParams p;
        p.text = text;
        p.textLength = text ? static_cast<int32_t>(strlen(text)) : 0;
        p.soundContext = sound.get();
        p.flags = fx ? QssFxmEditorOpenParams::kFxNetwork : 0;
        p.fileOpener = files;
        return dynamic_cast<QssAppWembricDialog_Fxm*>(createFxmEditorDialog(app(), &p));
    }
    std::string read(const std::string& relative) const {
        std::ifstream in(fs::path(root) / relative, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    bool exists(const std::string& relative) const { return fs::exists(fs::path(root) / relative); }
    void writeFile(const std::string& relative, const std::string& text, int ageSeconds, bool builtIn = false) {
        write(relative, text);
        const fs::path p = fs::path(root) / relative;
        fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::seconds(ageSeconds));
        if (builtIn) fs::permissions(p, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    }
};

TEST_F(NetworkFiles, SaveAsWritesTheNetworkAndAsksBeforeOverwriting) {
    QssAppWembricDialog_Fxm* editor = openEditor(kReverb);
    ASSERT_NE(editor, nullptr);
    // The user's folders are there before the first save.
    EXPECT_TRUE(exists("quorvane/ravelox/fx"));
    EXPECT_TRUE(exists("quorvane/ravelox/tg"));

    clickGadget(editor, "savebutton");
    auto* prompt = dynamic_cast<QvDialog_EditTextDialog*>(sound->topDialog());
    ASSERT_NE(prompt, nullptr);
    prompt->answer(false);
    settle();
    EXPECT_EQ(sound->topDialog(), editor);

    editor->editTextDialogResult(true, 0, "Reverb-Light ambience");
    EXPECT_EQ(alertTitle(), "Done!");
    EXPECT_EQ(alertMessage(), "FX network saved to file.");
    answer(true);
    EXPECT_EQ(read("quorvane/ravelox/fx/Reverb-Light ambience.fxm"), kReverb);

    // The same name again: the question first; Cancel leaves the file as it was, Ok overwrites it.
    editor->loadNetworkText(kDelay, static_cast<int>(strlen(kDelay)));
    editor->editTextDialogResult(true, 0, "Reverb-Light ambience");
    EXPECT_EQ(alertTitle(), "Overwrite file??");
    EXPECT_EQ(alertMessage(), "A FX network file with this name already exists - overwrite it?");
    answer(false);
    EXPECT_EQ(sound->topDialog(), editor);
    EXPECT_EQ(read("quorvane/ravelox/fx/Reverb-Light ambience.fxm"), kReverb);
    editor->editTextDialogResult(true, 0, "Reverb-Light ambience");
    answer(true);
    EXPECT_EQ(alertTitle(), "Done!");
    answer(true);
    EXPECT_EQ(read("quorvane/ravelox/fx/Reverb-Light ambience.fxm"), kDelay);
    editor->close();
    settle();
}

// A disk that is full, or fills part of the way, fails the save: the old network stays whole, no temporary file
// is left, and the editor says so in place of "saved".
TEST_F(NetworkFiles, ASaveOntoAFullDiskKeepsTheOldFileAndSaysSo) {
    writeFile("quorvane/ravelox/fx/Reverb.fxm", kDelay, 300);
    QssAppWembricDialog_Fxm* editor = openEditor(kReverb);
    ASSERT_NE(editor, nullptr);
    for (auto call : {filewrites::RefusingWriteLayer::kWrite, filewrites::RefusingWriteLayer::kShortThenFull}) {
        filewrites::RefusingWriteLayer full(call);
        editor->editTextDialogResult(true, 0, "Reverb");
        EXPECT_EQ(alertTitle(), "Overwrite file??");
        answer(true);
        EXPECT_EQ(alertTitle(), "Failed!");
        EXPECT_EQ(alertMessage(), "FX network could not be saved.");
        answer(true);
        EXPECT_GE(full.refusals, 1);
        EXPECT_EQ(read("quorvane/ravelox/fx/Reverb.fxm"), kDelay);
        const auto files = std::distance(fs::directory_iterator(fs::path(root) / "quorvane/ravelox/fx"), {});
        EXPECT_EQ(files, 1) << "only the old network is there";
    }
    editor->close();
    settle();
}

TEST_F(NetworkFiles, NamesThatLeadElsewhereOrAreEmptySaveNothing) {
    QssAppWembricDialog_Fxm* editor = openEditor(kReverb);
    ASSERT_NE(editor, nullptr);
    for (const char* name : {"../x", "a/b", "a\\b", ".."}) {
        SCOPED_TRACE(name);
        editor->editTextDialogResult(true, 0, name);
        EXPECT_EQ(alertTitle(), "Invalid name");
        answer(true);
    }
    editor->editTextDialogResult(true, 0, "");
    editor->editTextDialogResult(false, 0, "kept");
    EXPECT_EQ(sound->topDialog(), editor);
    std::vector<std::string> written;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.path().extension() == ".fxm") written.push_back(e.path().string());
    EXPECT_TRUE(written.empty()) << written.front();
    EXPECT_FALSE(exists("quorvane/ravelox/x.fxm"));
    editor->close();
    settle();
}

TEST_F(NetworkFiles, APromptOrChooserLeftOpenWhenTheEditorGoesAnswersNobody) {
    writeFile("quorvane/ravelox/fx/Old.fxm", kDelay, 300);
    for (const char* button : {"savebutton", "openbutton"}) {
        SCOPED_TRACE(button);
        QssAppWembricDialog_Fxm* editor = openEditor(kReverb);
        ASSERT_NE(editor, nullptr);
        clickGadget(editor, button);
        QvDialog* asked = sound->topDialog();
        ASSERT_NE(asked, editor);
        asked->retain();
        editor->close();
        settle();
        // A name typed after the editor went, and a chosen file: neither reaches anyone.
        if (auto* prompt = dynamic_cast<QvDialog_EditTextDialog*>(asked)) {
            ASSERT_NE(prompt->findEditText("edittext"), nullptr);
            prompt->findEditText("edittext")->setText("Late");
            prompt->answer(true);
        }
        if (auto* chooser = dynamic_cast<QvDialog_ItemSelector*>(asked)) chooser->chooseRow(0);
        asked->release();
        settle();
        EXPECT_FALSE(exists("quorvane/ravelox/fx/Late.fxm"));
        EXPECT_EQ(sound->topDialog(), nullptr) << "no box answers the late choice";
    }
}

TEST_F(NetworkFiles, ASynthNetworkSavesInItsOwnFolderThroughTheOwnersOpener) {
    RecordingFileOpener files;
    files.context = context.get();
    QssAppWembricDialog_Fxm* editor = openEditor(nullptr, false, &files);
    ASSERT_NE(editor, nullptr);
    editor->editTextDialogResult(true, 0, "Pad");
    ASSERT_EQ(files.opened.size(), 1u);
    EXPECT_EQ(files.opened[0].first, "quorvane/ravelox/tg/Pad.fxm");
    EXPECT_EQ(files.opened[0].second, "wb");
    EXPECT_EQ(read("opened.fxm"), editor->network().text().c_str());
    EXPECT_FALSE(exists("quorvane/ravelox/tg/Pad.fxm"));
    answer(true);
    editor->close();
    settle();
}

TEST_F(NetworkFiles, TheChooserListsUserFilesNewestFirstThenBuiltInOnesAndRemembersTheOpenedOne) {
    writeFile("quorvane/ravelox/fx/Old.fxm", kDelay, 300);
    writeFile("quorvane/ravelox/fx/New.fxm", kDelay, 10);
    writeFile("quorvane/ravelox/fx/X.FXM", kDelay, 100);
    writeFile("quorvane/ravelox/fx/x.fxm.bak", kDelay, 5);
    writeFile("quorvane/ravelox/fx/Zeta.fxm", kDelay, 1, true);
    writeFile("quorvane/ravelox/fx/Alpha.fxm", kReverb, 2, true);
    writeFile("quorvane/ravelox/tg/Synth.fxm", kDelay, 1);
    QssAppWembricDialog_Fxm* editor = openEditor(kReverb);
    ASSERT_NE(editor, nullptr);
    const std::vector<std::string> expected = {
        "quorvane/ravelox/fx/New.fxm;c=0x000000ff;New",
        "quorvane/ravelox/fx/X.FXM;c=0x000000ff;X",
        "quorvane/ravelox/fx/Old.fxm;c=0x000000ff;Old",
        "quorvane/ravelox/fx/Alpha.fxm;c=0x00000000;Alpha",
        "quorvane/ravelox/fx/Zeta.fxm;c=0x00000000;Zeta",
    };
    EXPECT_EQ(editor->networkFileRows(), expected);

    clickGadget(editor, "openbutton");
    auto* chooser = dynamic_cast<QvDialog_ItemSelector*>(sound->topDialog());
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(chooser->selectedIndex(), 0);
    EXPECT_TRUE(chooser->chooseRow(4));
    settle();
    EXPECT_STREQ(editor->network().text().c_str(), kDelay);

    clickGadget(editor, "openbutton");
    chooser = dynamic_cast<QvDialog_ItemSelector*>(sound->topDialog());
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(chooser->selectedIndex(), 4);
    chooser->cancel();
    settle();
    EXPECT_STREQ(editor->network().text().c_str(), kDelay);
    editor->close();
    settle();
}

TEST_F(NetworkFiles, TheClipboardCarriesTheNetworkAndAnUnreadableTextGivesTheEmptyNetwork) {
    QssAppWembricDialog_Fxm* editor = openEditor(kReverb);
    ASSERT_NE(editor, nullptr);
    clickGadget(editor, "exportbutton");
    EXPECT_EQ(alertMessage(), "FX network exported to clipboard.");
    answer(true);
    int length = 0;
    char* text = getClipboardText(&length);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, kReverb);
    qvFree(text);

    setClipboardText(kDelay);
    clickGadget(editor, "importbutton");
    EXPECT_STREQ(editor->network().text().c_str(), kDelay);
    setClipboardText("not a network <fxm");
    clickGadget(editor, "importbutton");
    EXPECT_EQ(editor->network().count(), 0);
    EXPECT_STREQ(editor->network().text().c_str(), "<fxm></fxm>\n");
    EXPECT_EQ(sound->topDialog(), editor);
    // A system clipboard that takes nothing (there is a display): the export says that it failed.
    qvSetClipboardInProcess(false);
    qvSetSystemClipboard({[](int* length) {
                              *length = 0;
                              return static_cast<char*>(nullptr);
                          },
                          [](const char*) { return -1; }});
    clickGadget(editor, "exportbutton");
    qvSetSystemClipboard({});
    qvSetClipboardInProcess(true);
    EXPECT_EQ(alertTitle(), "Export failed");
    answer(true);
    editor->close();
    settle();
}

}  // namespace
