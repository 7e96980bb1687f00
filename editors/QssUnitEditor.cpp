#include "editors/QssUnitEditor.h"

#include "editors/QssGadgetWrappers.h"
#include "ui/QvGadget.h"

QvGadget* QssUnitEditor::knob(int index) const {
    return index >= 0 && index < static_cast<int>(knobs.size()) ? knobs[static_cast<size_t>(index)] : nullptr;
}

QvGadget* QssUnitEditor::knobLabel(int index) const {
    return index >= 0 && index < static_cast<int>(labels.size()) ? labels[static_cast<size_t>(index)] : nullptr;
}

bool QssUnitEditor::beginUnitBuild(QvWidget* parent, const QssDialogOpenParams* record, const char* path,
                                   const QvGadgetHandlerEntry* fixed, const UnitKnobRow* rows, int count,
                                   IUnitKnobModel* model) {
    knobModel = model;
    handlers.clear();
    for (const QvGadgetHandlerEntry* e = fixed; e && e->name; ++e) handlers.push_back(*e);
    for (int i = 0; i < count; ++i) handlers.push_back({rows[i].knob, &QssUnitEditor::onKnob});
    handlers.push_back({nullptr, nullptr});
    if (!beginBuild(parent, record, path, handlers.data())) return false;
    knobs.assign(static_cast<size_t>(count), nullptr);
    labels.assign(static_cast<size_t>(count), nullptr);
    for (int i = 0; i < count; ++i) {
        knobs[static_cast<size_t>(i)] = findGadget(rows[i].knob);
        labels[static_cast<size_t>(i)] = rows[i].label ? findGadget(rows[i].label) : nullptr;
        if (rows[i].steps > 0) gadgetSetSteps(knobs[static_cast<size_t>(i)], rows[i].steps);
    }
    return true;
}

void QssUnitEditor::showKnob(int index) {
    if (!knobModel) return;
    gadgetSetPosition(knob(index), knobModel->knobPosition(index));
    gadgetSetText(knobLabel(index), knobModel->knobLabel(index).c_str());
}

void QssUnitEditor::showKnobs() {
    for (int i = 0; i < static_cast<int>(knobs.size()); ++i) showKnob(i);
}

void QssUnitEditor::onKnob(QvGadget* g, void* context, int position, int) {
    auto* self = static_cast<QssUnitEditor*>(context);
    int index = -1;
    for (size_t i = 0; i < self->knobs.size(); ++i)
        if (self->knobs[i] == g) index = static_cast<int>(i);
    if (index < 0 || !self->knobModel) return;
    self->knobModel->setKnobPosition(index, position);
    gadgetSetText(self->knobLabel(index), self->knobModel->knobLabel(index).c_str());
    self->knobMoved(index);
    self->report();
}
