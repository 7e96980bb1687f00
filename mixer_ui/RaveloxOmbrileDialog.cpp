#include "mixer_ui/RaveloxOmbrileDialog.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>

#include "content/RulePresets.h"
#include "mixer/QssAppRavelox.h"
#include "mixer_ui/RaveloxScreen.h"
#include "ui/QvGadget.h"
#include "ui/QvGadgetList.h"
#include "ui/QvHostSurface.h"

namespace {
const char* const kSharp[] = {"A", "A#", "B", "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#"};
const char* const kFlat[] = {"A", "Bb", "B", "C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab"};
constexpr int kFirstOffset = -24, kLastOffset = 23;
constexpr int kRootOfC = 3;
}  // namespace

std::vector<std::string> RaveloxOmbrileDialog::rootRows(const char* mixRoot) {
    const char* root = mixRoot ? mixRoot : "";
    int at = kRootOfC;
    for (int i = 0; root[0] && i < 12; ++i) {
        if (strcasecmp(root, kSharp[i]) == 0 || strcasecmp(root, kFlat[i]) == 0) {
            at = i;
            break;
        }
    }
    std::vector<std::string> rows;
    char row[64];
    std::snprintf(row, sizeof row, "%s (no offset)", root);
    rows.emplace_back(row);
    for (int k = 1; k <= 12; ++k) {
        std::snprintf(row, sizeof row, "%s (+%d semitones)", kSharp[(at + k) % 12], k);
        rows.emplace_back(row);
    }
    return rows;
}

RaveloxOmbrileDialog::RaveloxOmbrileDialog(RaveloxScreen& s) : QvStdDialog(s.getHostSurface()), screen(s) {
    okSoftKey = nullptr;
    cancelSoftKey = nullptr;
}

void RaveloxOmbrileDialog::close() {
    // Here rather than in the destructor: the release comes a tick later, when the screen may be gone.
    if (QssAppRavelox* app = screen.getApp(); app && !isClosing()) {
        app->micDialogOpen = 0;
        app->gridMode = 0;
    }
    QvStdDialog::close();
}

bool RaveloxOmbrileDialog::build(const RaveloxOmbrileValues& values) {
    QssAppRavelox* app = screen.getApp();
    if (!app) return false;
    if (values.owner) owner = values.owner->getHandle();
    saved.copyFrom(values.rule);
    rules.scaleText = saved.scaleRuleValues.c_str();
    rules.scaleIndex = saved.scaleRulePreset;
    rules.harmonyText = saved.harmonyRuleValues.c_str();
    rules.harmonyIndex = saved.harmonyRulePreset;
    if (!QvStdDialog::build(&screen, kLayout, nullptr)) return false;
    hideGadget("patternbutton");
    hideGadget("patterntext");
    okButton = findGadget("okbutton");
    cancelButton = findGadget("cancelbutton");
    withOthers = findCheckbox("harmonizemewithotherscheck");
    withMe = findCheckbox("othercellsharmonizewithmecheck");
    if (withOthers) withOthers->setChecked(saved.harmonizeWithOthers);
    if (withMe) withMe->setChecked(saved.othersHarmonizeWithMe);
    rules.attach(*this);
    pitches = findList("pitchoffsetlist");
    fillNumberRows(pitches, kFirstOffset, kLastOffset, saved.pitchOffset);
    if ((roots = findList("rootlist"))) {
        roots->beginUpdate();
        roots->clear();
        for (const std::string& r : rootRows(app->rootName.c_str())) roots->addItem(r.c_str());
        roots->endUpdate();
        if (saved.rootChoice >= 0 && saved.rootChoice < roots->getCount()) roots->select(saved.rootChoice);
    }
    return true;
}

void RaveloxOmbrileDialog::onGadgetPressed(QvWidget* gadget) {
    QssAppRavelox* app = screen.getApp();
    if (!gadget || !app || isClosing()) return;
    if (gadget == okButton) {
        keep();
    } else if (gadget == cancelButton) {
        restore();
        refreshOwner();
        close();
    } else if (gadget == withOthers) {
        app->setSelectedCellHarmonizeWithOthers(withOthers->isChecked());
    } else if (gadget == withMe) {
        app->setSelectedCellOthersHarmonizeWithMe(withMe->isChecked());
    } else {
        rules.openEditor(screen, gadget, this);
    }
}

void RaveloxOmbrileDialog::onStatus(QvGadget* gadget, int code) {
    QssAppRavelox* app = screen.getApp();
    if (code != QV_STATUS_LIST_ACTIVATED || !gadget || !app || isClosing()) return;
    if (gadget == pitches) {
        if (const char* row = pitches->getSelectedText())
            app->setSelectedCellPitchOffset(static_cast<int>(std::strtol(row, nullptr, 10)));
    } else if (gadget == roots) {
        if (roots->getSelectedIndex() >= 0) app->setSelectedCellPitchValue(roots->getSelectedIndex());
    }
}

void RaveloxOmbrileDialog::ruleChanged(int kind, const char* valueText, int presetIndex) {
    QssAppRavelox* app = screen.getApp();
    if (!app) return;
    if (rules.take(kind, valueText, presetIndex)) app->setCellRuleOverride(kind, valueText ? valueText : "", presetIndex);
}

void RaveloxOmbrileDialog::restore() {
    QssAppRavelox* app = screen.getApp();
    if (!app) return;
    app->setSelectedCellHarmonizeWithOthers(saved.harmonizeWithOthers);
    app->setSelectedCellOthersHarmonizeWithMe(saved.othersHarmonizeWithMe);
    app->setSelectedCellPitchOffset(saved.pitchOffset);
    app->setSelectedCellPitchValue(saved.rootChoice);
    app->setCellRuleOverride(RulePresetKind::kScale, saved.scaleRuleValues.c_str(), saved.scaleRulePreset);
    app->setCellRuleOverride(RulePresetKind::kHarmony, saved.harmonyRuleValues.c_str(), saved.harmonyRulePreset);
}

void RaveloxOmbrileDialog::refreshOwner() {
    // The content dialog stays open beneath, but is looked up rather than trusted to be there.
    QvHostSurface* surface = getHostSurface();
    if (auto* content = surface && owner.serial ? dynamic_cast<RaveloxContentDialog*>(surface->resolve(owner.serial))
                                                : nullptr)
        content->refreshCellRoot();
}

bool RaveloxOmbrileDialog::keep() {
    refreshOwner();
    close();
    return true;
}

RaveloxOmbrileDialog* showOmbrileCellDialog(RaveloxScreen& screen, const RaveloxOmbrileValues& values) {
    return openOverScreen<RaveloxOmbrileDialog>(screen, values);
}
