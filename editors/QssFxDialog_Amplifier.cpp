#include "editors/QssFxDialog_Amplifier.h"

#include <algorithm>

#include "editors/QssGadgetWrappers.h"
#include "ui/QvGadget.h"

namespace {

QssFxDialog_Amplifier* self(void* context) {
    return static_cast<QssFxDialog_Amplifier*>(context);
}

}  // namespace

bool QssFxDialog_Amplifier::build(QvWidget* parent, const QssDialogOpenParams* record, int) {
    static const QvGadgetHandlerEntry handlers[] = {
        {"okbutton", &QssFxEditor::onOkButton},
        {"cancelbutton", &QssFxEditor::onCancelButton},
        {"xycheckbox", &QssFxDialog_Amplifier::onXyMode},
        {"xypanel", &QssFxDialog_Amplifier::onPad},
        {"invertphasecheckbox", &QssFxDialog_Amplifier::onInvertPhase},
        {"paninvertcheckbox", &QssFxDialog_Amplifier::onPanInvert},
        {nullptr, nullptr},
    };
    armed = true;
    if (!beginUnitBuild(parent, record, kLayout, handlers))
        return false;
    xyCheckbox = findGadget("xycheckbox");
    pad = findGadget("xypanel");
    invertPhaseBox = findGadget("invertphasecheckbox");
    panInvertBox = findGadget("paninvertcheckbox");
    gadgetShow(pad, false);
    model.snapUnity();
    // The gain knob's value is its position: 0 silence, 1..201 in 0.2 dB steps.
    gadgetSetValueRange(knob(AmplifierModel::kGain), AmplifierModel::kGainSteps, 0, AmplifierModel::kGainSteps,
                        false);
    showKnobs();
    gadgetSetChecked(invertPhaseBox, model.invertPhase);
    gadgetSetChecked(panInvertBox, model.panInvert);
    gadgetSetChecked(xyCheckbox, model.xy);
    applyXyMode();
    writeTexts(true);
    return true;
}

void QssFxDialog_Amplifier::applyXyMode() {
    const bool on = model.xy == 1;
    showPadAlone(pad, on);
    if (on) {
        xyPadSetRanges(pad, AmplifierModel::kPanSteps, 0, AmplifierModel::kPanSteps, false, AmplifierModel::kGainSteps,
                       0, AmplifierModel::kGainSteps, false);
        xyPadSetPoint(pad, gadgetGetPosition(knob(AmplifierModel::kPan)),
                      AmplifierModel::kUnityPosition - gadgetGetPosition(knob(AmplifierModel::kGain)));
        gadgetFocus(pad);
    }
    report();
}

bool QssFxDialog_Amplifier::focusFirstGadget() {
    if (model.xy == 1 && pad && focusGadget(pad) == 0) return true;
    return QssFxDialog::focusFirstGadget();
}

void QssFxDialog_Amplifier::onInvertPhase(QvGadget* g, void* context, int, int) {
    self(context)->model.invertPhase = gadgetGetChecked(g);
    self(context)->report();
}

void QssFxDialog_Amplifier::onPanInvert(QvGadget* g, void* context, int, int) {
    self(context)->model.panInvert = gadgetGetChecked(g);
    self(context)->report();
}

void QssFxDialog_Amplifier::onXyMode(QvGadget* g, void* context, int, int) {
    self(context)->model.xy = gadgetGetChecked(g);
    self(context)->applyXyMode();
}

void QssFxDialog_Amplifier::onPad(QvGadget*, void* context, int x, int y) {
    auto* s = self(context);
    if (x < 0 || y < 0) {
        gadgetFocus(s->findGadget("okbutton"));
        return;
    }
    // Pan and gain move together: one report for both.
    s->armed = false;
    QvGadget* panKnob = s->knob(AmplifierModel::kPan);
    QvGadget* gainKnob = s->knob(AmplifierModel::kGain);
    const int panPosition = std::clamp(x, 0, AmplifierModel::kPanSteps);
    // Held within the knob's range: the pad's lower half is the knob's bottom, silence.
    const int gainPosition = std::clamp(AmplifierModel::kUnityPosition - y, 0, AmplifierModel::kGainSteps);
    gadgetSetPosition(panKnob, panPosition);
    s->model.setKnobPosition(AmplifierModel::kPan, panPosition);
    gadgetSetPosition(gainKnob, gainPosition);
    s->model.setKnobPosition(AmplifierModel::kGain, gainPosition);
    gadgetSetText(s->knobLabel(AmplifierModel::kPan), s->model.knobLabel(AmplifierModel::kPan).c_str());
    gadgetSetText(s->knobLabel(AmplifierModel::kGain), s->model.knobLabel(AmplifierModel::kGain).c_str());
    s->armed = true;
    s->report();
}
