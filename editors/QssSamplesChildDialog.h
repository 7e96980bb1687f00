#pragma once
// What the samples dialog's two children share: a popup of its own with the host's OK and Cancel keys, on the
// open-dialog stack while it is open, that tells its owner OK or Cancel through the open record and is closed
// by the owner (never by itself, so the owner may close it from inside either callback).

#include "editors/QssEditorFactories.h"

class QssSamplesChildDialog : public QssAppWembricDialog {
public:
    explicit QssSamplesChildDialog(QvHostSurface* surface) : QssAppWembricDialog(surface) {}
    ~QssSamplesChildDialog() override;

    // OK (0x7FFF831D), Cancel (0x7FFF831E) and Escape are the dialog's own; the rest goes to the dialog base.
    bool handleEvent(QvKeyEvent* event) override;
    void setUpHostSoftKeys() override;
    void close() override;

    virtual void confirm();
    virtual void cancel();

    const QssDialogOpenParams& openParams() const { return params; }
    intptr_t tag() const { return params.user; }

protected:
    // Copies the record and loads the layout with the handlers (context: this); false when it cannot be loaded.
    bool beginBuild(QvWidget* parent, const QssDialogOpenParams* record, const char* path,
                    const QvGadgetHandlerEntry* handlers);
    // Puts the dialog on the open-dialog stack once its gadgets are set.
    void enterStack();

    static void onOkButton(QvGadget* gadget, void* context, int, int);
    static void onCancelButton(QvGadget* gadget, void* context, int, int);

private:
    void leaveStack();

    QssDialogOpenParams params;
    QssContext* stackedOn = nullptr;
};
