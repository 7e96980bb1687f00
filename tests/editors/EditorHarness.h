#pragma once
// The GUI harness for the editors: a sound-system context whose host records the soft keys it is handed,
// the editors' layouts and catalogues from the built-in archive sources in the Documents folder, a surface
// of 320 x 460 (the layouts' shape at half size), and a recording opener that keeps every text an editor
// sends and closes the editor on OK and Cancel as a real opener does.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "editors/QssDialogOpenParams.h"
#include "editors/QssEditorFactories.h"
#include "sound/QssContext.h"
#include "tests/ui/GuiHarness.h"

namespace edtest {

inline const char* const kChorusKey = "quorvane/wembric/p/chorus/gui2";
inline const char* const kFilterKey = "quorvane/wembric/p/filter/gui2";

struct RecordingOpener {
    std::vector<std::pair<std::string, std::string>> changes;  // (non-default, full)
    int oks = 0, cancels = 0;
    bool closes = true;
    QvDialog* answered = nullptr;

    static void onChange(void* self, QvDialog*, intptr_t, const char* nonDefault, const char* full) {
        static_cast<RecordingOpener*>(self)->changes.emplace_back(nonDefault ? nonDefault : "(null)",
                                                                  full ? full : "(null)");
    }
    static void onOk(void* self, QvDialog* d, intptr_t) { static_cast<RecordingOpener*>(self)->answer(d, true); }
    static void onCancel(void* self, QvDialog* d, intptr_t) { static_cast<RecordingOpener*>(self)->answer(d, false); }
    void answer(QvDialog* d, bool ok) {
        (ok ? oks : cancels)++;
        answered = d;
        if (closes) d->close();
    }
    QssDialogOpenParams params(const char* text) {
        QssDialogOpenParams p;
        p.text = text;
        p.textLength = text ? static_cast<int32_t>(strlen(text)) : 0;
        p.callbackContext = this;
        p.onOk = &onOk;
        p.onCancel = &onCancel;
        p.onChange = &onChange;
        return p;
    }
};

class EditorHarness : public uitest::GuiHarness {
protected:
    static constexpr int kEditorWidth = 320;
    static constexpr int kEditorHeight = 460;

    void SetUp() override {
        GuiHarness::SetUp();
        sound = std::make_unique<QssContext>();
        ASSERT_TRUE(sound->init(context.get()));
        sound->setHostCallback(&EditorHarness::hostKeys, this);
        setSurfaceSize(kEditorWidth, kEditorHeight);
        for (const char* folder : {"chorus", "filter"}) installLayout(folder);
        installLayout("fxm", "quorvane/wembric/");
    }
    void TearDown() override {
        component.reset();
        holder.reset();
        context->setSoundContext(nullptr);
        sound.reset();
        GuiHarness::TearDown();
    }

    // The layout and catalogue of <path><folder>/ from the archive sources.
    void installLayout(const char* folder, const char* path = "quorvane/wembric/p/") {
        const std::string relative = std::string(path) + folder + "/";
        const std::filesystem::path target = std::filesystem::path(root) / relative;
        std::filesystem::create_directories(target);
        const std::string resources = RAVELOX_RESOURCES_DIR;
        std::filesystem::copy_file(resources + "/ravelox_ui_core_zip/" + relative + "gui.xml", target / "gui.xml",
                                   std::filesystem::copy_options::overwrite_existing);
        std::filesystem::copy_file(resources + "/ravelox_ui_text_zip/" + relative + "messages.asm",
                                   target / "messages.asm", std::filesystem::copy_options::overwrite_existing);
    }

    QvDialog* openEditor(const char* key, const char* text, QvWidget* parent = nullptr) {
        QssDialogOpenParams p = opener.params(text);
        p.owner = parent ? parent : app();
        p.soundContext = sound.get();
        return createFxEditorDialog(key, parent ? parent : app(), &p);
    }

    // "<id 1>|<text 1>|<id 2>|<text 2>" per setting, ids in hex.
    static intptr_t hostKeys(void* self, void*, void*, int32_t c, const char* d, int32_t e, const char* f) {
        char line[160];
        std::snprintf(line, sizeof line, "%x|%s|%x|%s", c, d ? d : "", e, f ? f : "");
        static_cast<EditorHarness*>(self)->softKeys.emplace_back(line);
        return 0;
    }

    // Lets the surface release what closed.
    void settle() {
        for (int i = 0; i < 3; ++i) advance(1);
    }

    std::unique_ptr<QssContext> sound;
    RecordingOpener opener;
    std::vector<std::string> softKeys;
};

}  // namespace edtest
