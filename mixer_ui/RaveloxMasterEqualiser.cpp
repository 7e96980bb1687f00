#include "mixer_ui/RaveloxMasterEqualiser.h"

#include "editors/FxEditorModal.h"
#include "editors/QssFxEditor.h"
#include "mixer/QssAppRavelox.h"
#include "mixer_ui/RaveloxScreen.h"

FxEditorModal* openMasterEqualiserEditor(RaveloxScreen* screen) {
    QssAppRavelox* app = screen ? screen->getApp() : nullptr;
    QssFxP* unit = app ? app->masterEqualiserUnit() : nullptr;
    if (!unit) return nullptr;
    QvString& text = app->options.fxeqProp;
    const bool parameterText = !(text.c_str() && *text.c_str() == '<');
    FxEditorModal* launcher = FxEditorModal::open(unit, screen, parameterText ? text.c_str() : "", &text, &text);
    // The unit plays its defaults: the kept text says so from now on, whichever way the editor closes.
    if (launcher && !parameterText)
        if (auto* editor = dynamic_cast<QssFxEditor*>(launcher->editor())) text = editor->openingFull();
    return launcher;
}
