#pragma once
// The amplifier editor: gain, pan, phase and pan inversion, and an XY mode in which one pad moves pan
// (across) and gain (down from unity at the top to silence in the lower half) together.

#include "editors/AmplifierModel.h"
#include "editors/QssUnitEditor.h"

class QssFxDialog_Amplifier : public QssUnitEditor<AmplifierModel> {
public:
    static constexpr const char* kLayout = "quorvane/wembric/p/amplifier/gui.xml";
    explicit QssFxDialog_Amplifier(QvHostSurface* surface) : QssUnitEditor(surface) {}
    const char* getName() const override { return "QssFxDialog_Amplifier"; }
    bool build(QvWidget* parent, const QssDialogOpenParams* params, int flags) override;
    // No message is understood: the sample rate plays no part.
    intptr_t handleMessage(int, intptr_t) override { return -999; }
    bool focusFirstGadget() override;

protected:
    void report() {
        if (armed) writeTexts(false);
    }

private:
    void applyXyMode();
    static void onInvertPhase(QvGadget* g, void* context, int, int);
    static void onPanInvert(QvGadget* g, void* context, int, int);
    static void onXyMode(QvGadget* g, void* context, int, int);
    static void onPad(QvGadget* g, void* context, int x, int y);

    bool armed = false;
    QvGadget *xyCheckbox = nullptr, *pad = nullptr, *invertPhaseBox = nullptr, *panInvertBox = nullptr;
};
