#pragma once
// The shape most unit editors share: a value model that owns every number, and knobs that each move one of
// its values. The model answers by knob index (the order of the editor's knob rows), so the knob handler is
// one function for all of them: the model takes the new position, the knob's label is rewritten from the
// model and both texts go to the opener.

#include <vector>

#include "editors/QssFxEditor.h"

class QvGadget;

// The model side of an editor's knobs.
class IUnitKnobModel {
public:
    virtual ~IUnitKnobModel() = default;
    virtual int knobPosition(int knob) const = 0;
    virtual void setKnobPosition(int knob, int position) = 0;
    virtual QvString knobLabel(int knob) const = 0;
};

// One knob of a layout with its value label; steps 0 keeps the layout's.
struct UnitKnobRow {
    const char* knob;
    const char* label;
    int steps;
};

class QssUnitEditor : public QssFxEditor {
public:
    explicit QssUnitEditor(QvHostSurface* surface) : QssFxEditor(surface) {}

    QvGadget* knob(int index) const;
    QvGadget* knobLabel(int index) const;

protected:
    // Loads the layout with the fixed handlers (up to their null row) and onKnob bound to every knob row, then
    // finds the knobs and their labels and gives each its steps.
    bool beginUnitBuild(QvWidget* parent, const QssDialogOpenParams* record, const char* path,
                        const QvGadgetHandlerEntry* fixed, const UnitKnobRow* rows, int count,
                        IUnitKnobModel* model);
    // Every knob's position and label from the model.
    void showKnobs();
    void showKnob(int index);
    // After the model took a knob's position and before the texts go out.
    virtual void knobMoved(int /*index*/) {}
    // Sends both texts; editors that report only at times override it.
    virtual void report() { writeTexts(false); }

    static void onKnob(QvGadget* g, void* context, int position, int);

private:
    std::vector<QvGadgetHandlerEntry> handlers;
    std::vector<QvGadget*> knobs, labels;
    IUnitKnobModel* knobModel = nullptr;
};
