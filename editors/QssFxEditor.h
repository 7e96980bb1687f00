#pragma once
// What every FX unit editor shares. An editor never reaches its unit: it reads the unit's parameter text from
// the open record, and after every change hands the opener two texts (only the pairs that differ from the
// editor's defaults, and every pair) through the record's change callback. OK reports through the OK
// callback; Cancel first sends the texts the editor opened with, so the unit returns to where it was, then
// reports through the Cancel callback. The editor never closes itself: the opener closes it, which is safe
// inside those callbacks.
//
// Soft keys: an editor opened on its own (its parent no dialog, e.g. the screen) takes the host's OK and
// Cancel keys; a page inside another editor (the network editor, the oscillator's envelope) sets none and
// leaves them to its host.

#include "base/QvString.h"
#include "editors/QssDialogOpenParams.h"
#include "sound/QssFxDialog.h"

class QssFxEditor : public QssFxDialog {
public:
    explicit QssFxEditor(QvHostSurface* surface) : QssFxDialog(surface) {}

    // Builds the editor from its layout and the record's text; flags has no effect. False when the layout
    // cannot be loaded: the factory then releases the editor.
    virtual bool build(QvWidget* parent, const QssDialogOpenParams* params, int flags) = 0;

    bool handleEvent(QvKeyEvent* event) override;
    void setUpHostSoftKeys() override;
    intptr_t getProperty(int) override { return 0; }

    void confirm();
    void cancel();

    const QvString& openingNonDefault() const { return openedNonDefault; }
    const QvString& openingFull() const { return openedFull; }
    const QssDialogOpenParams& openParams() const { return params; }
    bool isOwnDialog() const { return ownDialog; }

protected:
    // Copies the record, loads the layout with the handlers (context: this) and remembers whether the editor
    // stands on its own.
    bool beginBuild(QvWidget* parent, const QssDialogOpenParams* record, const char* path,
                    const QvGadgetHandlerEntry* handlers);
    // The member's two texts in its order; the non-default one keeps its final ";" (it is cut here).
    virtual void composeTexts(QvString* nonDefault, QvString* full) const = 0;
    // Opening: the texts become the opening texts and nothing is sent. Otherwise they go to onChange.
    void writeTexts(bool opening);

    // XY mode of the editors with a pad: on, every gadget but the background picture, OK, Cancel, the XY
    // checkbox and the pad is hidden (unnamed ones too) and the pad shown; off, the reverse.
    void showPadAlone(QvGadget* pad, bool on);

    // Handlers that every member binds to "okbutton" and "cancelbutton".
    static void onOkButton(QvGadget* gadget, void* context, int, int);
    static void onCancelButton(QvGadget* gadget, void* context, int, int);

private:
    QssDialogOpenParams params;
    QvString openedNonDefault, openedFull;
    bool ownDialog = true;
};
