#pragma once
// The reverb editor: a list of room presets with a user-defined row, eight room knobs (touching one makes the
// reverb user defined) and the two levels. Message 1 tells it the output's sample rate, to which a preset's
// cutoffs are scaled.

#include "editors/QssUnitEditor.h"
#include "editors/ReverbModel.h"

class QvGadget_List;

class QssFxDialog_Reverb : public QssUnitEditor<ReverbModel> {
public:
    static constexpr const char* kLayout = "quorvane/wembric/p/reverb/gui.xml";
    explicit QssFxDialog_Reverb(QvHostSurface* surface) : QssUnitEditor(surface) {}
    bool build(QvWidget* parent, const QssDialogOpenParams* params, int flags) override;
    // Code 1: the sample rate in Hz (0); any other code -996.
    intptr_t handleMessage(int code, intptr_t data) override;

protected:
    void knobChanged(int index) override;

private:
    static void onType(QvGadget* g, void* context, int status, int);

    QvGadget_List* typeList = nullptr;
};
