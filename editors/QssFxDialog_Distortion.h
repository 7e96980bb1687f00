#pragma once
// The distortion editor: cut X, cut Y and cut max, and the unit's wet and dry levels, each on a knob.

#include "editors/DistortionModel.h"
#include "editors/QssUnitEditor.h"

class QssFxDialog_Distortion : public QssUnitEditor<DistortionModel> {
public:
    static constexpr const char* kLayout = "quorvane/wembric/p/distortion/gui.xml";
    explicit QssFxDialog_Distortion(QvHostSurface* surface) : QssUnitEditor(surface) {}
    bool build(QvWidget* parent, const QssDialogOpenParams* params, int flags) override;
    // No message is understood: the sample rate plays no part.
    intptr_t handleMessage(int, intptr_t) override { return -999; }

protected:

private:
};
