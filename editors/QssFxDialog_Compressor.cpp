#include "editors/QssFxDialog_Compressor.h"

bool QssFxDialog_Compressor::build(QvWidget* parent, const QssDialogOpenParams* record, int) {
    static const QvGadgetHandlerEntry handlers[] = {
        {"okbutton", &QssFxEditor::onOkButton},
        {"cancelbutton", &QssFxEditor::onCancelButton},
        {"peak_radiobutton", &QssFxDialog_Compressor::onPeak},
        {"rms_radiobutton", &QssFxDialog_Compressor::onRms},
        {"attacktimeslider", &onKnob},
        {"releasetimeslider", &onKnob},
        {"compratioslider", &onKnob},
        {"compthresholdslider", &onKnob},
        {"limitthresholdslider", &onKnob},
        {"inputgainslider", &onKnob},
        {"outputgainslider", &onKnob},
        {nullptr, nullptr},
    };
    if (!beginKnobs(parent, record, kLayout, handlers)) return false;
    peak = findGadget("peak_radiobutton");
    rms = findGadget("rms_radiobutton");
    showKnobs();
    gadgetSetChecked(peak, 0);
    gadgetSetChecked(rms, 0);
    gadgetSetChecked(model.mode != 0 ? rms : peak, 1);
    writeTexts(true);
    return true;
}

void QssFxDialog_Compressor::onPeak(QvGadget*, void* context, int, int) {
    auto* self = static_cast<QssFxDialog_Compressor*>(static_cast<QssFxEditor*>(context));
    self->model.mode = gadgetGetChecked(self->peak) ? 0 : 1;
    gadgetSetChecked(self->rms, self->model.mode);
    self->writeTexts(false);
}

void QssFxDialog_Compressor::onRms(QvGadget*, void* context, int, int) {
    auto* self = static_cast<QssFxDialog_Compressor*>(static_cast<QssFxEditor*>(context));
    self->model.mode = gadgetGetChecked(self->rms) ? 1 : 0;
    gadgetSetChecked(self->peak, self->model.mode == 0 ? 1 : 0);
    self->writeTexts(false);
}
