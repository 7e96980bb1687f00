#include "mixer_ui/RaveloxMasterEqualiser.h"

#include "base/QvBase.h"
#include "editors/FxEditorModal.h"
#include "editors/QssFxEditor.h"
#include "mixer/QssAppRavelox.h"
#include "mixer_ui/RaveloxScreen.h"

namespace {

// What the application holds while the editor is open; it goes with the editor.
class MasterEqualiserEditor : public QvBase, public FxEditorModal::Observer {
public:
    explicit MasterEqualiserEditor(QssAppRavelox* app) : app(app) {}
    void editorChanged(const char*, const char*) override {}
    void editorFinished() override {
        launcher = nullptr;
        if (app->equaliserEditor == this) app->equaliserEditor = nullptr;
        release();
    }
    void discard() {
        if (launcher) launcher->discard();
        launcher = nullptr;
        release();
    }
    FxEditorModal* launcher = nullptr;

private:
    QssAppRavelox* app;
};

}  // namespace

FxEditorModal* openMasterEqualiserEditor(RaveloxScreen* screen) {
    QssAppRavelox* app = screen ? screen->getApp() : nullptr;
    if (!app || app->equaliserEditor) return nullptr;
    QssFxP* unit = app->masterEqualiserUnit();
    if (!unit) return nullptr;
    auto* holder = new MasterEqualiserEditor(app);
    holder->init();
    QvString& text = app->options.fxeqProp;
    const bool parameterText = !(text.c_str() && *text.c_str() == '<');
    holder->launcher = FxEditorModal::open(unit, screen, parameterText ? text.c_str() : "", &text, &text, holder);
    if (!holder->launcher) {
        holder->release();
        return nullptr;
    }
    app->equaliserEditor = holder;
    // The unit plays its defaults: the kept text says so from now on, whichever way the editor closes.
    if (!parameterText)
        if (auto* editor = dynamic_cast<QssFxEditor*>(holder->launcher->editor())) text = editor->openingFull();
    return holder->launcher;
}

FxEditorModal* masterEqualiserLauncher(QssAppRavelox* app) {
    auto* holder = app ? dynamic_cast<MasterEqualiserEditor*>(app->equaliserEditor) : nullptr;
    return holder ? holder->launcher : nullptr;
}

void discardMasterEqualiserEditor(QssAppRavelox* app) {
    auto* holder = app ? dynamic_cast<MasterEqualiserEditor*>(app->equaliserEditor) : nullptr;
    if (!holder) return;
    app->equaliserEditor = nullptr;
    holder->discard();
}
