#pragma once
// The editor of one FX unit opened for a caller that is no dialog itself. Every change the editor reports is
// written into two texts the caller keeps (changed-only and full; they may be the same text) and the full
// text is given to the unit, under the sound-system lock, so that the next blocks play it. OK and Cancel close
// the editor (its release deferred); Cancel has first reported the opening texts, so unit and texts are back
// where they were. The launcher goes with the editor.

#include "base/QvString.h"

class QssContext;
class QssFxP;
class QvDialog;
class QvWidget;

class FxEditorModal {
public:
    class Observer {
    public:
        virtual ~Observer() = default;
        virtual void editorFinished() = 0;
        virtual void editorChanged(const char* nonDefault, const char* full) = 0;
    };

    // Null, and nothing opens, when there is no unit, the unit has no editor key or the editor does not build.
    // The outputs must outlive the editor; the observer (may be null) too.
    static FxEditorModal* open(QssFxP* unit, QvWidget* parent, const char* startText, QvString* nonDefaultOut,
                               QvString* fullOut, Observer* observer = nullptr);
    virtual ~FxEditorModal();
    // Goes without an answer, leaving the editor to its parent (a caller closing down).
    void discard();

    QvDialog* editor() const { return dialog; }
    QssFxP* unit() const { return fxUnit; }
    // Texts handed to the unit so far.
    int appliedCount() const { return applied; }
    // Launchers alive now.
    static int liveCount();

private:
    FxEditorModal() = default;
    static void onChange(void* self, QvDialog*, intptr_t, const char* nonDefault, const char* full);
    static void onFinish(void* self, QvDialog*, intptr_t);

    QssFxP* fxUnit = nullptr;  // referenced while open
    QssContext* sound = nullptr;
    QvWidget* parent = nullptr;
    QvString startText;
    QvString* nonDefaultOut = nullptr;
    QvString* fullOut = nullptr;
    QvDialog* dialog = nullptr;
    Observer* observer = nullptr;
    int applied = 0;
};

// The caller's text is the start and both outputs.
FxEditorModal* openFxEditorModal(QssFxP* unit, QvWidget* parent, QvString* text);
