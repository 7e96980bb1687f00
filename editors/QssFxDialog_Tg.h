#pragma once
// The wavetable tone generator's editor: "Default MIDI" or a chosen bank and patch, and the pitch offset.
// It binds no handlers: its buttons, box, knobs and lists report to the dialog's own notifications, and the
// gadget message operation is its reader of parameter pairs (an id it does not edit is ignored).

#include "editors/QssFxKnobEditor.h"
#include "editors/WavetableModel.h"

class QvGadget_List;

class QssFxDialog_Tg : public QssFxKnobEditor<WavetableModel> {
public:
    static constexpr const char* kLayout = "quorvane/wembric/p/tg/wavetable/gui.xml";
    explicit QssFxDialog_Tg(QvHostSurface* surface) : QssFxKnobEditor(surface, WavetableModel::knobs()) {}
    bool build(QvWidget* parent, const QssDialogOpenParams* params, int flags) override;
    // A parameter pair (id, value); 0 for every id.
    intptr_t handleMessage(int id, intptr_t value) override;

    void onGadgetPressed(QvWidget* gadget) override;
    void onSliderMoved(QvGadget* gadget, int position) override;
    void onStatus(QvGadget* gadget, int status) override;

protected:
    void readParam(int id, int32_t value) override { handleMessage(id, value); }

private:
    QvGadget *okButton = nullptr, *cancelButton = nullptr, *useDefaultBox = nullptr;
    QvGadget_List *bankList = nullptr, *patchList = nullptr;
};
