#include "mixer_ui/RaveloxRuleOverrides.h"

#include <cstdio>

#include "content/RulePresets.h"
#include "mixer_ui/OmbrileRuleEditorDialog.h"
#include "ui/QvDialog.h"
#include "ui/QvGadgetList.h"

void RaveloxRuleOverrides::attach(QvDialog& d) {
    dialog = &d;
    scaleButton = d.findGadget("scaleruleeditorbutton");
    harmonyButton = d.findGadget("harmonyruleeditorbutton");
    showNames();
}

void RaveloxRuleOverrides::showNames() const {
    if (!dialog) return;
    if (QvGadget* t = dialog->findGadget("scalerulevalue"))
        t->setText(rulePresetName(RulePresetKind::kScale, scaleIndex));
    if (QvGadget* t = dialog->findGadget("harmonyrulevalue"))
        t->setText(rulePresetName(RulePresetKind::kHarmony, harmonyIndex));
}

bool RaveloxRuleOverrides::openEditor(RaveloxScreen& screen, const QvWidget* gadget,
                                      IOmbrileRuleEditorParameterChanged_Observer* observer) const {
    if (!gadget || (gadget != scaleButton && gadget != harmonyButton)) return false;
    const bool scale = gadget == scaleButton;
    RuleEditorRequest r;
    r.kind = scale ? RulePresetKind::kScale : RulePresetKind::kHarmony;
    r.presetIndex = scale ? scaleIndex : harmonyIndex;
    r.valuesText = scale ? scaleText : harmonyText;
    r.observer = observer;
    showRuleEditorDialog(screen, r);
    return true;
}

bool RaveloxRuleOverrides::take(int kind, const char* text, int presetIndex) {
    if (kind == RulePresetKind::kScale) {
        scaleText = text ? text : "";
        scaleIndex = presetIndex;
    } else if (kind == RulePresetKind::kHarmony) {
        harmonyText = text ? text : "";
        harmonyIndex = presetIndex;
    } else {
        return false;
    }
    showNames();
    return true;
}

int fillNumberRows(QvGadget_List* list, int first, int last, int selected) {
    if (!list) return -1;
    char row[16];
    list->beginUpdate();
    list->clear();
    for (int n = first; n <= last; ++n) {
        std::snprintf(row, sizeof row, "%d", n);
        list->addItem(row);
    }
    list->endUpdate();
    if (selected < first || selected > last) return -1;
    list->select(selected - first);
    return selected - first;
}
