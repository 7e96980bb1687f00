#include "mixer_ui/RaveloxContentDialog.h"

#include "base/QvPlatform.h"
#include "content/RulePresets.h"
#include "dsp/MixerMath.h"
#include "mixer/QssAppRavelox.h"
#include "mixer_ui/RaveloxOmbrileDialog.h"
#include "mixer_ui/RaveloxScreen.h"
#include "ui/QvGadget.h"

namespace {
RaveloxContentDialog* dialogOf(void* context) {
    return static_cast<RaveloxContentDialog*>(static_cast<QvStdDialog*>(context));
}

template <int Command>
void command(QvGadget*, void* context, int, int) {
    dialogOf(context)->runCommand(Command);
}
void knob(QvGadget* gadget, void* context, int position, int) { dialogOf(context)->knobMoved(gadget, position); }
void cancelPressed(QvGadget*, void* context, int, int) { dialogOf(context)->cancel(); }
void rootsAndRules(QvGadget*, void* context, int, int) { dialogOf(context)->openCompositionDialog(); }
void info(QvGadget*, void* context, int, int) { dialogOf(context)->openInfoLink(); }
// The cell editors of other dialogs, reached through the application.
template <void (QssAppRavelox::*Edit)()>
void cellEditor(QvGadget*, void* context, int, int) {
    if (QssAppRavelox* app = dialogOf(context)->application(); app && !dialogOf(context)->isClosing()) (app->*Edit)();
}

const QvGadgetHandlerEntry kHandlers[] = {
    {"generativebarslider", &knob},
    {"generativerangeslider", &knob},
    {"repeatcontrolslider", &knob},
    {"repeatrangeslider", &knob},
    {"okbutton", &command<QssAppRavelox::kCellCommandNone>},
    {"clearbutton", &command<QssAppRavelox::kCellCommandClear>},
    {"contentbutton", &command<QssAppRavelox::kCellCommandBrowse>},
    {"lockbutton", &command<QssAppRavelox::kCellCommandLock>},
    {"unlockbutton", &command<QssAppRavelox::kCellCommandLock>},
    {"settingsbutton", &command<QssAppRavelox::kCellCommandMenu>},
    {"triggerbutton", &command<QssAppRavelox::kCellCommandTrigger>},
    {"cancelbutton", &cancelPressed},
    {"infobutton", &info},
    {"ombrileeditorbutton", &rootsAndRules},
    {"synthbutton", &cellEditor<&QssAppRavelox::editCellNetworkSets>},
    {"synthfxbutton", &cellEditor<&QssAppRavelox::editCellEffects>},
    {"ombrileinlinebutton", &cellEditor<&QssAppRavelox::editCellComposition>},
    {nullptr, nullptr},
};

constexpr int kMaxBars = 100, kMaxRepeat = 99;
}  // namespace

RaveloxContentDialog::RaveloxContentDialog(RaveloxScreen& s) : QvStdDialog(s.getHostSurface()), screen(s) {
    okSoftKey = nullptr;
    cancelSoftKey = nullptr;
}

bool RaveloxContentDialog::build(const RaveloxContentDialogOpen& open) {
    QssAppRavelox* app = screen.getApp();
    if (!app || !open.generativeBars || !open.generativeRange || !open.repeatCount || !open.repeatRange) return false;
    values = open;
    if (mm_cellinfo* cell = app->cellAt(app->selectedColumn, app->selectedRow)) saved.copyFrom(cell->data.rule);
    if (!QvStdDialog::build(&screen, kLayout, kHandlers)) return false;
    if (QvGadget* title = findGadget("titletext")) title->setText(values.title.c_str());
    // Both pairs are named here, outside the choice: a list made inside it would not outlive the loop's start.
    static const char* const kLock[] = {"lockbutton", "locktext"};
    static const char* const kUnlock[] = {"unlockbutton", "unlocktext"};
    for (const char* name : values.locked ? kLock : kUnlock) hideGadget(name);
    if (values.infoLink.empty()) {
        hideGadget("infobutton");
        hideGadget("infotext");
    }
    // No import and no fades here.
    for (const char* name : {"importbutton", "importtext", "generativenormallabel", "fadeinlabel", "fadeinslider",
                             "fadeintext", "fadeoutlabel", "fadeoutslider", "fadeouttext"})
        hideGadget(name);
    composition = values.contentUnit && app->cellComposition(app->selectedCell());
    if (!composition) {
        for (const char* name : {"ombrileeditorbutton", "ombrileeditortext", "synthbutton", "synthtext",
                                 "synthfxbutton", "synthfxtext", "ombrileinlinebutton", "ombrileinlineeditortext",
                                 "rootvalue"})
            hideGadget(name);
    }
    if (QvGadget* pak = findGadget("pakname")) pak->setText(values.pakName.c_str());

    barsKnob = findSlider("generativebarslider");
    barsLabel = findGadget("generativebarslabel");
    rangeKnob = findSlider("generativerangeslider");
    rangeLabel = findGadget("generativerangelabel");
    repeatKnob = findSlider("repeatcontrolslider");
    repeatLabel = findGadget("repeatcontrollabel");
    repeatRangeKnob = findSlider("repeatrangeslider");
    repeatRangeLabel = findGadget("repeatrangelabel");
    rootValue = findGadget("rootvalue");
    // The layout must give these.
    if (!barsKnob || !barsLabel || !repeatKnob || !repeatLabel || !rootValue) return false;
    barsKnob->setStepRange(0, kMaxBars);
    barsKnob->setPosition(*values.generativeBars, false);
    showKnob(barsKnob, barsLabel, 0, true);
    if (rangeKnob) {
        rangeKnob->setStepRange(0, kMaxBars);
        rangeKnob->setPosition(*values.generativeRange, false);
        showKnob(rangeKnob, rangeLabel, 0, false);
    }
    if (*values.repeatCount < 1) *values.repeatCount = 1;
    repeatKnob->setStepRange(0, kMaxRepeat);
    repeatKnob->setPosition(*values.repeatCount - 1, false);
    showKnob(repeatKnob, repeatLabel, 1, false);
    if (repeatRangeKnob) {
        repeatRangeKnob->setStepRange(0, kMaxRepeat);
        repeatRangeKnob->setPosition(*values.repeatRange, false);
        showKnob(repeatRangeKnob, repeatRangeLabel, 0, false);
    }
    refreshCellRoot();
    return true;
}

QssAppRavelox* RaveloxContentDialog::application() const { return screen.getApp(); }

bool RaveloxContentDialog::focusFirstGadget() {
    if (QvGadget* content = findGadget("contentbutton"); content && focusGadget(content) == 0) {
        content->repaint();
        return true;
    }
    return QvStdDialog::focusFirstGadget();
}

void RaveloxContentDialog::showKnob(QvGadget_Slider_Base* k, QvGadget* label, int offset, bool infiniteAtZero) {
    if (!k || !label) return;
    if (infiniteAtZero && k->getPosition() == 0)
        label->setText("Infinite");
    else
        showSliderValue(label, k, offset);
}

void RaveloxContentDialog::knobMoved(QvGadget* gadget, int) {
    if (!gadget || isClosing()) return;
    // The position the knob stands at now, whatever the report carried.
    if (gadget == barsKnob) {
        *values.generativeBars = barsKnob->getPosition();
        showKnob(barsKnob, barsLabel, 0, true);
    } else if (gadget == rangeKnob) {
        *values.generativeRange = rangeKnob->getPosition();
        showKnob(rangeKnob, rangeLabel, 0, false);
    } else if (gadget == repeatKnob) {
        *values.repeatCount = repeatKnob->getPosition() + 1;
        showKnob(repeatKnob, repeatLabel, 1, false);
    } else if (gadget == repeatRangeKnob) {
        *values.repeatRange = repeatRangeKnob->getPosition();
        showKnob(repeatRangeKnob, repeatRangeLabel, 0, false);
    }
}

void RaveloxContentDialog::refreshCellRoot() {
    QssAppRavelox* app = screen.getApp();
    mm_cellinfo* cell = app ? app->selectedCell() : nullptr;
    if (!rootValue || !cell) return;
    const int note = rootNoteNumber(app->rootName.c_str()) + cell->data.rule.rootChoice;
    rootValue->setText(noteName(note, 0));
}

void RaveloxContentDialog::runCommand(int command) {
    QssAppRavelox* app = screen.getApp();
    if (!app || isClosing()) return;
    // Closing may take the dialog: what the command needs is read first.
    close();
    app->runCellContentCommand(command);
}

void RaveloxContentDialog::cancel() {
    QssAppRavelox* app = screen.getApp();
    if (!app || isClosing()) return;
    app->setCellRuleOverride(RulePresetKind::kScale, saved.scaleRuleValues.c_str(), saved.scaleRulePreset);
    app->setCellRuleOverride(RulePresetKind::kHarmony, saved.harmonyRuleValues.c_str(), saved.harmonyRulePreset);
    app->setSelectedCellHarmonizeWithOthers(saved.harmonizeWithOthers);
    app->setSelectedCellOthersHarmonizeWithMe(saved.othersHarmonizeWithMe);
    app->setSelectedCellPitchOffset(saved.pitchOffset);
    app->setSelectedCellPitchValue(saved.rootChoice);
    close();
}

bool RaveloxContentDialog::hasComposition() const {
    QssAppRavelox* app = screen.getApp();
    return composition && app && app->cellComposition(app->selectedCell()) != nullptr;
}

void RaveloxContentDialog::openCompositionDialog() {
    QssAppRavelox* app = screen.getApp();
    if (!app || isClosing() || !hasComposition()) return;
    RaveloxOmbrileValues v;
    v.owner = this;
    v.rule.copyFrom(app->selectedCell()->data.rule);
    showOmbrileCellDialog(screen, v);
}

void RaveloxContentDialog::openInfoLink() {
    if (!values.infoLink.empty() && !isClosing()) openUrl(getContext(), values.infoLink.c_str());
}

RaveloxContentDialog* showContentDialog(RaveloxScreen& screen, const RaveloxContentDialogOpen& open) {
    return openOverScreen<RaveloxContentDialog>(screen, open);
}
