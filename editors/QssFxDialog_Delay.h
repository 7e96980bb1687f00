#pragma once
// The delay editor: the tempo sync list and eight knobs. Moving the time knob leaves the tempo: the list
// goes back to "Default".

#include "editors/DelayModel.h"
#include "editors/QssFxKnobEditor.h"

class QvGadget_List;

class QssFxDialog_Delay : public QssFxKnobEditor<DelayModel> {
public:
    static constexpr const char* kLayout = "quorvane/wembric/p/delay/gui.xml";
    explicit QssFxDialog_Delay(QvHostSurface* surface) : QssFxKnobEditor(surface, DelayModel::knobs()) {}
    bool build(QvWidget* parent, const QssDialogOpenParams* params, int flags) override;
    intptr_t handleMessage(int, intptr_t) override { return -999; }

protected:
    void afterKnob(const Knob& knob) override;

private:
    static void onSync(QvGadget* g, void* context, int status, int);
    static void onReset(QvGadget* g, void* context, int, int);
    QvGadget_List* syncList = nullptr;
};
