#pragma once
// An FX unit editor whose knobs are its model's knob table: the table's sliders and labels are found after
// the layout loads, take their steps, positions and labels from the model, and a move of any of them sets the
// model through the table, rewrites that knob's label and sends the texts. A member adds its lists and boxes
// and binds each knob it wants to onKnob (a member without a binding table forwards its slider reports to
// knobMoved instead).

#include <span>
#include <vector>

#include "editors/FxEditorValues.h"
#include "editors/QssFxEditor.h"
#include "editors/QssGadgetWrappers.h"
#include "ui/QvGadget.h"

template <class Model>
class QssFxKnobEditor : public QssFxEditor {
public:
    using Knob = FxKnob<Model>;
    QssFxKnobEditor(QvHostSurface* surface, std::span<const Knob> table) : QssFxEditor(surface), knobs(table) {}
    const Model& values() const { return model; }

protected:
    // Loads the layout and finds the knobs; the model then holds its defaults and the record's text.
    bool beginKnobs(QvWidget* parent, const QssDialogOpenParams* record, const char* path,
                    const QvGadgetHandlerEntry* handlers) {
        if (!beginBuild(parent, record, path, handlers)) return false;
        sliders.assign(knobs.size(), nullptr);
        labels.assign(knobs.size(), nullptr);
        for (size_t i = 0; i < knobs.size(); ++i) {
            sliders[i] = findGadget(knobs[i].slider);
            labels[i] = knobs[i].label ? findGadget(knobs[i].label) : nullptr;
        }
        model = Model{};
        fxvalues::readParamText(openParams().text, this, [](void* editor, int id, int32_t value) {
            static_cast<QssFxKnobEditor*>(editor)->readParam(id, value);
        });
        for (size_t i = 0; i < knobs.size(); ++i)
            if (knobs[i].steps > 0) gadgetSetSteps(sliders[i], knobs[i].steps);
        return true;
    }
    // Every knob's position and label from the model.
    void showKnobs() {
        for (size_t i = 0; i < knobs.size(); ++i) {
            gadgetSetPosition(sliders[i], knobs[i].position(model));
            gadgetSetText(labels[i], knobs[i].text(model).c_str());
        }
    }
    // The knob of that gadget moved: false when the gadget is none of the table's.
    bool knobMoved(QvGadget* gadget, int position) {
        for (size_t i = 0; i < knobs.size(); ++i) {
            if (!gadget || sliders[i] != gadget) continue;
            knobs[i].set(model, position);
            gadgetSetText(labels[i], knobs[i].text(model).c_str());
            afterKnob(knobs[i]);
            writeTexts(false);
            return true;
        }
        return false;
    }
    // One pair of the opening text.
    virtual void readParam(int id, int32_t value) { model.applyParam(id, value); }
    // What a member does after a knob set its value and label, before the texts go.
    virtual void afterKnob(const Knob&) {}

    void composeTexts(QvString* nonDefault, QvString* full) const override { model.write(nonDefault, full); }

    static void onKnob(QvGadget* gadget, void* context, int position, int) {
        static_cast<QssFxKnobEditor*>(static_cast<QssFxEditor*>(context))->knobMoved(gadget, position);
    }

    Model model;

private:
    std::span<const Knob> knobs;
    std::vector<QvGadget*> sliders, labels;
};
