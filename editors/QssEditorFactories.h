#pragma once
// The three factories that turn a key into an open editor of the synthesis layer, and the base of its
// dialogs. Results are the dialog, null, or an error value carried in the pointer (qvIsErrorResult).

#include <cstdint>

#include "editors/QssDialogOpenParams.h"
#include "ui/QvDialog.h"

class QssFxEditor;
struct QssFxmEditorOpenParams;

// The synth-layer dialogs (effect lines, network sets, piece editor, sample key and DLS information).
class QssAppWembricDialog : public QvDialog {
public:
    explicit QssAppWembricDialog(QvHostSurface* surface) : QvDialog(surface) {}
    // data's meaning is each dialog's; the base builds nothing.
    virtual bool build(QvWidget*, void* /*data*/, const QssDialogOpenParams*) { return false; }
    virtual bool buildFromLayout(QvWidget* parent, const QvLayoutRequest& request) {
        return loadLayout(parent, 0, request);
    }
    // A newly allocated text for the opener to free (qvFree), or null.
    virtual char* takeResultText() { return nullptr; }
    virtual int onAudioFormat(const void* /*format*/) { return 0; }
};

inline QvDialog* const kEditorNoMemory = reinterpret_cast<QvDialog*>(intptr_t{-998});
inline QvDialog* const kEditorFailed = reinterpret_cast<QvDialog*>(intptr_t{-999});

// By path (exact). A path not in the table, or one whose dialog has not landed yet, gives null; a failing
// build releases the dialog and gives null.
QvDialog* createWembricDialog(const char* path, QvWidget* parent, void* data, const QssDialogOpenParams* params);
// By the unit's editor key (exact): the editor built, shown focused on the parent and, when it stands on its
// own, holding the host's soft keys. An unknown key (a member not landed yet counts as one) or a failing
// build gives kEditorFailed.
QvDialog* createFxEditorDialog(const char* key, QvWidget* parent, const QssDialogOpenParams* params);
// The FX network editor (editors/QssAppWembricDialog_Fxm.h) built and shown focused on the parent; null when
// its build fails (the dialog is released then).
QvDialog* createFxmEditorDialog(QvWidget* parent, const QssFxmEditorOpenParams* params);

// The editor class a key names (landed or not), null for no editor key; and whether it has landed.
const char* fxEditorClassName(const char* key);
bool isLandedFxEditorKey(const char* key);
