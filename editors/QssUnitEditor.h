#pragma once
// Unit editors whose value models answer their knobs by index, in the order of the model's kKnobs rows: the
// knob table of QssFxKnobEditor made from those answers, and a handler table that binds every row's knob.

#include <array>
#include <span>
#include <utility>
#include <vector>

#include "editors/QssFxKnobEditor.h"
#include "editors/UnitEditorText.h"

template <class Model>
std::span<const FxKnob<Model>> indexedKnobs() {
    static const auto table = []<size_t... I>(std::index_sequence<I...>) {
        return std::array<FxKnob<Model>, sizeof...(I)>{
            FxKnob<Model>{Model::kKnobs[I].knob, Model::kKnobs[I].label, Model::kKnobs[I].steps,
                          [](const Model& m) { return m.knobPosition(static_cast<int>(I)); },
                          [](Model& m, int p) { m.setKnobPosition(static_cast<int>(I), p); },
                          [](const Model& m) { return m.knobLabel(static_cast<int>(I)); }}...};
    }(std::make_index_sequence<Model::kKnobCount>{});
    return table;
}

template <class Model>
class QssUnitEditor : public QssFxKnobEditor<Model> {
public:
    explicit QssUnitEditor(QvHostSurface* surface) : QssFxKnobEditor<Model>(surface, indexedKnobs<Model>()) {}

    QvGadget* knob(int index) { return inRange(index) ? this->findGadget(Model::kKnobs[index].knob) : nullptr; }
    QvGadget* knobLabel(int index) {
        return inRange(index) && Model::kKnobs[index].label ? this->findGadget(Model::kKnobs[index].label) : nullptr;
    }

protected:
    // Loads the layout with the fixed handlers (up to their null row) and the knob handler bound to every row's
    // knob; the model then holds its defaults and the record's text.
    bool beginUnitBuild(QvWidget* parent, const QssDialogOpenParams* record, const char* path,
                        const QvGadgetHandlerEntry* fixed) {
        handlers.clear();
        for (const QvGadgetHandlerEntry* e = fixed; e && e->name; ++e) handlers.push_back(*e);
        for (const UnitKnobRow& row : Model::kKnobs) handlers.push_back({row.knob, &QssUnitEditor::onKnob});
        handlers.push_back({nullptr, nullptr});
        return this->beginKnobs(parent, record, path, handlers.data());
    }
    void afterKnob(const FxKnob<Model>& k) override { knobChanged(static_cast<int>(&k - indexedKnobs<Model>().data())); }
    // After the model took a knob's position and the knob's label was rewritten, before the texts go.
    virtual void knobChanged(int /*index*/) {}
    void report() { this->writeTexts(false); }

private:
    static bool inRange(int index) { return index >= 0 && index < Model::kKnobCount; }
    std::vector<QvGadgetHandlerEntry> handlers;
};
