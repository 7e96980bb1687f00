#include "editors/QssFxDialog_Particle.h"

bool QssFxDialog_Particle::build(QvWidget* parent, const QssDialogOpenParams* record, int) {
    static const QvGadgetHandlerEntry handlers[] = {
        {"okbutton", &QssFxEditor::onOkButton},
        {"cancelbutton", &QssFxEditor::onCancelButton},
        {"frequencyslider", &onKnob},
        {"harmonicsslider", &onKnob},
        {"frequencyvelocityslider", &onKnob},
        {"amplitudeslider", &onKnob},
        {"attackslider", &onKnob},
        {"sustainslider", &onKnob},
        {"decayslider", &onKnob},
        {"pauseslider", &onKnob},
        {"numelementsslider", &onKnob},
        {"usenotescheckbox", &QssFxDialog_Particle::onUseNotes},
        {"octaveoffsetslider", &onKnob},
        {"semioffsetslider", &onKnob},
        {"microoffsetslider", &onKnob},
        {nullptr, nullptr},
    };
    if (!beginKnobs(parent, record, kLayout, handlers)) return false;
    showKnobs();
    gadgetSetChecked(findGadget("usenotescheckbox"), model.useNotes);
    writeTexts(true);
    return true;
}

void QssFxDialog_Particle::onUseNotes(QvGadget* box, void* context, int, int) {
    auto* self = static_cast<QssFxDialog_Particle*>(static_cast<QssFxEditor*>(context));
    self->model.useNotes = gadgetGetChecked(box) ? 1 : 0;
    self->writeTexts(false);
}
