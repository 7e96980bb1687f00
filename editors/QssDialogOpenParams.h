#pragma once
// The record an opener hands an editor of the synthesis layer: the text to edit and the callbacks through
// which the editor reports. The opener zeroes it, fills what it uses and sets size to what it filled; the
// editor keeps a copy of at most its own size, so a longer record from a newer opener is cut, never overrun.

#include <cstdint>

class QvDialog;
class QvWidget;
class QssContext;

using QssDialogCallback = void (*)(void* context, QvDialog* dialog, intptr_t user);
// nonDefault holds only the pairs that differ from the editor's defaults (without a final ";"), full every
// pair the editor edits.
using QssDialogChangeCallback = void (*)(void* context, QvDialog* dialog, intptr_t user, const char* nonDefault,
                                         const char* full);

struct QssDialogOpenParams {
    int32_t size = sizeof(QssDialogOpenParams);
    QvWidget* owner = nullptr;
    QssContext* soundContext = nullptr;
    const char* text = nullptr;  // may be null: the editor shows its defaults
    int32_t textLength = 0;
    void* callbackContext = nullptr;
    intptr_t user = 0;
    QssDialogCallback onOk = nullptr;
    QssDialogCallback onCancel = nullptr;
    QssDialogChangeCallback onChange = nullptr;
    // Read only by the SP-MIDI dialog.
    void* dataContext = nullptr;
    void (*notify)(void* dataContext) = nullptr;
    void (*data)(void* dataContext, const void* bytes, int32_t length) = nullptr;
};
using QSS_FXDIALOG_OPENINFO = QssDialogOpenParams;

// Copies as many bytes of source as its size field gives, at most sizeof the record; the rest of target
// stays zero. A null source, or a size of 0 or less, leaves target all zero.
void copyOpenParams(QssDialogOpenParams* target, const QssDialogOpenParams* source);
