#include "mixer_ui/OmbrileRuleEditorDialog.h"

#include "content/RulePresets.h"
#include "mixer_ui/RaveloxScreen.h"
#include "ui/QvGadget.h"
#include "ui/QvGadgetList.h"

namespace {
const char* kindTitle(int kind) {
    switch (kind) {
        case RulePresetKind::kHarmony: return "Harmony Rules";
        case RulePresetKind::kNextNote: return "Frequency Jump Rules";
        case RulePresetKind::kScale: return "Scale Rules";
        case RulePresetKind::kRhythm: return "Rhythm Rules";
        default: return nullptr;
    }
}
constexpr int kDefaultRow = 2;
}  // namespace

OmbrileRuleEditorDialog::OmbrileRuleEditorDialog(RaveloxScreen& s) : QvStdDialog(s.getHostSurface()), screen(s) {
    okSoftKey = nullptr;
    cancelSoftKey = nullptr;
}

bool OmbrileRuleEditorDialog::build(const RuleEditorRequest& r) {
    request = r;
    index = r.presetIndex;
    text = r.valuesText;
    if (!QvStdDialog::build(&screen, kLayout, nullptr)) return false;
    okButton = findGadget("okbutton");
    cancelButton = findGadget("cancelbutton");
    const char* title = kindTitle(r.kind);
    tableKind = title ? r.kind : RulePresetKind::kScale;
    if (title) {
        if (QvGadget* t = findGadget("titletext")) t->setText(title);
    }
    const int rows = rulePresetCount(tableKind);
    const bool inTable = index >= 0 && index < rows;
    list = findList("ruleslist");
    if (list) {
        list->beginUpdate();
        list->clear();
        for (int row = 0; row < rows; ++row) list->addItem(rulePresetName(tableKind, row));
        list->endUpdate();
        if (inTable)
            list->select(index);
        else
            list->clearSelection();
    }
    // The bars take the placeholder's place, colour and font; the box is given in design pixels.
    if (QvGadget* place = findGadget("ruleeditorgadget")) {
        place->setVisible(false);
        QvRuleEditorRequest e;
        e.parent = this;
        e.kind = r.kind;
        // A row the table lacks shows what the opener holds.
        e.text = index == kRulePresetCustom || !inTable ? text.c_str() : rulePresetValues(tableKind, index);
        const float sx = getScaleX() > 0 ? getScaleX() : 1.0f, sy = getScaleY() > 0 ? getScaleY() : 1.0f;
        e.x = static_cast<int>(static_cast<float>(place->getX()) / sx + 0.5f);
        e.y = static_cast<int>(static_cast<float>(place->getY()) / sy + 0.5f);
        e.w = static_cast<int>(static_cast<float>(place->getWidth()) / sx + 0.5f);
        e.h = static_cast<int>(static_cast<float>(place->getHeight()) / sy + 0.5f);
        e.colour = place->getCreateRecord().c1;
        e.fontSize = place->getFontSize();
        bars = createRuleEditorGadget(e);
        if (bars) {
            bars->setLayoutName("ruleeditor");
            bars->setObserver(this);
            showEditor(index != kRulePresetUseCellRules);
        }
    }
    return true;
}

void OmbrileRuleEditorDialog::showEditor(bool on) {
    if (bars) bars->setVisible(on);
}

void OmbrileRuleEditorDialog::notifyChanged() {
    if (request.observer) request.observer->ruleChanged(request.kind, text.c_str(), index);
}

void OmbrileRuleEditorDialog::onGadgetPressed(QvWidget* gadget) {
    if (!gadget || isClosing()) return;
    if (gadget == okButton) {
        close();
    } else if (gadget == cancelButton) {
        index = request.presetIndex;
        text = request.valuesText;
        notifyChanged();
        close();
    }
}

void OmbrileRuleEditorDialog::onStatus(QvGadget* gadget, int code) {
    if (code != QV_STATUS_LIST_ACTIVATED || !list || gadget != list || isClosing()) return;
    choose(list->getSelectedIndex());
}

void OmbrileRuleEditorDialog::choose(int row) {
    if (row < 0) return;
    if (row == kRulePresetUseCellRules) {
        index = kRulePresetUseCellRules;
        showEditor(false);
        notifyChanged();
        return;
    }
    const int found = findRulePreset(tableKind, list->getItemText(row));
    if (found < 0) return;
    index = found;
    showEditor(true);
    if (found == kRulePresetCustom) {
        // The user's own values start from the default ones.
        if (text.empty()) text = rulePresetValues(tableKind, kDefaultRow);
    } else {
        text = rulePresetValues(tableKind, found);
    }
    // The bars always show the values the observer is told of, and it hears of every change of row.
    if (bars) bars->setText(text.c_str());
    notifyChanged();
}

void OmbrileRuleEditorDialog::ruleParameterChanged(const char* valueText) {
    text = valueText ? valueText : "";
    index = kRulePresetCustom;
    if (list) list->select(kRulePresetCustom);
    notifyChanged();
}

OmbrileRuleEditorDialog* showRuleEditorDialog(RaveloxScreen& screen, const RuleEditorRequest& request) {
    return openOverScreen<OmbrileRuleEditorDialog>(screen, request);
}
