#include "mixer_ui/RaveloxTempoRootDialog.h"

#include <cstdio>
#include <cstdlib>

#include "content/RulePresets.h"
#include "mixer/QssAppRavelox.h"
#include "mixer_ui/RaveloxScreen.h"
#include "ui/QvGadget.h"
#include "ui/QvGadgetList.h"

namespace {
const char* const kRoots[] = {"Ab", "A", "A#", "Bb", "B", "C", "C#", "Db", "D",
                              "D#", "Eb", "E", "F", "F#", "Gb", "G", "G#"};

RaveloxTempoRootDialog::Values readValues(const QssAppRavelox& app) {
    RaveloxTempoRootDialog::Values v;
    v.tempo = app.tempo.bpm;
    v.root = app.rootName.c_str();
    v.globalHarmony = app.isGlobalHarmony() ? 1 : 0;
    v.strictHarmony = app.isStrictHarmony() ? 1 : 0;
    QvString text;
    app.getRuleOverride(RulePresetKind::kScale, &text, &v.rules.scaleIndex);
    v.rules.scaleText = text.c_str();
    app.getRuleOverride(RulePresetKind::kHarmony, &text, &v.rules.harmonyIndex);
    v.rules.harmonyText = text.c_str();
    return v;
}
}  // namespace

RaveloxTempoRootDialog::RaveloxTempoRootDialog(RaveloxScreen& s) : QvStdDialog(s.getHostSurface()), screen(s) {
    if (QssAppRavelox* app = s.getApp()) saved = now = readValues(*app);
}

bool RaveloxTempoRootDialog::build() {
    if (!screen.getApp() || !QvStdDialog::build(&screen, kLayout, nullptr)) return false;
    okButton = findGadget("okbutton");
    cancelButton = findGadget("cancelbutton");
    globalHarmony = findCheckbox("globalharmonycheckbox");
    strictHarmony = findCheckbox("strictcheckbox");
    if (globalHarmony) globalHarmony->setChecked(saved.globalHarmony);
    if (strictHarmony) strictHarmony->setChecked(saved.strictHarmony);
    now.rules.attach(*this);
    if ((tempos = findList("tempolist")) && fillNumberRows(tempos, kFirstTempo, kLastTempo, now.tempo) < 0) {
        // A tempo the rows lack is offered at the end; the first row stays selected until the user picks.
        char row[16];
        std::snprintf(row, sizeof row, "%d", now.tempo);
        tempos->addItem(row);
    }
    if ((roots = findList("rootlist"))) {
        roots->beginUpdate();
        roots->clear();
        for (const char* name : kRoots) roots->addItem(name);
        roots->endUpdate();
        const int at = roots->findItem(now.root.c_str(), -1, false);
        if (at >= 0) roots->select(at);
    }
    return true;
}

void RaveloxTempoRootDialog::onGadgetPressed(QvWidget* gadget) {
    QssAppRavelox* app = screen.getApp();
    if (!gadget || !app || isClosing()) return;
    if (gadget == okButton) {
        close();
    } else if (gadget == cancelButton) {
        restore();
        close();
    } else if (gadget == globalHarmony) {
        now.globalHarmony = globalHarmony->isChecked();
        app->setGlobalHarmony(now.globalHarmony);
    } else if (gadget == strictHarmony) {
        now.strictHarmony = strictHarmony->isChecked();
        app->setStrictHarmony(now.strictHarmony);
    } else {
        now.rules.openEditor(screen, gadget, this);
    }
}

void RaveloxTempoRootDialog::onStatus(QvGadget* gadget, int code) {
    QssAppRavelox* app = screen.getApp();
    if (code != QV_STATUS_LIST_ACTIVATED || !gadget || !app || isClosing()) return;
    if (gadget == tempos) {
        const char* row = tempos->getSelectedText();
        if (!row) return;
        now.tempo = static_cast<int>(std::strtol(row, nullptr, 10));
    } else if (gadget == roots) {
        const char* row = roots->getSelectedText();
        if (!row) return;
        now.root = row;
    } else {
        return;
    }
    app->setTempoAndRoot(now.tempo, now.root.c_str());
}

void RaveloxTempoRootDialog::ruleChanged(int kind, const char* valueText, int presetIndex) {
    QssAppRavelox* app = screen.getApp();
    if (!app) return;
    if (now.rules.take(kind, valueText, presetIndex)) app->setRuleOverride(kind, valueText ? valueText : "", presetIndex);
}

void RaveloxTempoRootDialog::restore() {
    QssAppRavelox* app = screen.getApp();
    if (!app) return;
    app->setTempoAndRoot(saved.tempo, saved.root.c_str());
    app->setGlobalHarmony(saved.globalHarmony);
    app->setStrictHarmony(saved.strictHarmony);
    app->setRuleOverride(RulePresetKind::kScale, saved.rules.scaleText.c_str(), saved.rules.scaleIndex);
    app->setRuleOverride(RulePresetKind::kHarmony, saved.rules.harmonyText.c_str(), saved.rules.harmonyIndex);
    now = saved;
}

bool RaveloxTempoRootDialog::onOkKey() {
    close();
    return true;
}

bool RaveloxTempoRootDialog::onCancelKey() {
    restore();
    close();
    return true;
}

RaveloxTempoRootDialog* showTempoRootDialog(RaveloxScreen& screen) {
    return openOverScreen<RaveloxTempoRootDialog>(screen);
}
