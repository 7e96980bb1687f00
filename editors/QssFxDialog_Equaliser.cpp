#include "editors/QssFxDialog_Equaliser.h"

#include <cstdio>

#include "editors/QssGadgetWrappers.h"
#include "ui/QvGadget.h"
#include "ui/QvGadgetList.h"

namespace {

QssFxDialog_Equaliser* self(void* context) {
    return static_cast<QssFxDialog_Equaliser*>(context);
}

}  // namespace

bool QssFxDialog_Equaliser::build(QvWidget* parent, const QssDialogOpenParams* record, int) {
    static const QvGadgetHandlerEntry handlers[] = {
        {"okbutton", &QssFxEditor::onOkButton},
        {"cancelbutton", &QssFxEditor::onCancelButton},
        {"resetbutton", &QssFxDialog_Equaliser::onReset},
        {"presetlist", &QssFxDialog_Equaliser::onPreset},
        {"eqenablecheckbox", &QssFxDialog_Equaliser::onEnable},
        {"lockslidercheckbox", &QssFxDialog_Equaliser::onLock},
        {"_5band_radiobutton", &QssFxDialog_Equaliser::onFiveBands},
        {"_10band_radiobutton", &QssFxDialog_Equaliser::onTenBands},
        {nullptr, nullptr},
    };
    if (!beginUnitBuild(parent, record, kLayout, handlers))
        return false;
    presetList = asList(findGadget("presetlist"));
    enableBox = findGadget("eqenablecheckbox");
    lockBox = findGadget("lockslidercheckbox");
    fiveRadio = findGadget("_5band_radiobutton");
    tenRadio = findGadget("_10band_radiobutton");
    for (int b = 0; b < EqualiserModel::kBands; ++b) {
        char name[16];
        std::snprintf(name, sizeof name, "band%dfreq", b);
        frequencyLabels[b] = findGadget(name);
    }

    model.updateFrequencies();
    listClearRows(presetList);
    for (const char* name : EqualiserModel::kPresetNames) gadgetListAddItem(presetList, name, QvGadget_List::kAppend);
    gadgetListAddItem(presetList, "Custom", QvGadget_List::kAppend);
    listSelect(presetList, EqualiserModel::kPresetCount);
    showKnobs();
    showBands();
    gadgetSetChecked(enableBox, model.enabled);
    gadgetSetChecked(lockBox, 0);
    gadgetSetChecked(fiveRadio, model.bandStep == 2);
    gadgetSetChecked(tenRadio, model.bandStep == 1);
    writeTexts(true);
    return true;
}

void QssFxDialog_Equaliser::showFrequencies() {
    for (int b = 0; b < EqualiserModel::kBands; ++b)
        gadgetSetText(frequencyLabels[b], model.frequencyLabel(b).c_str());
}

void QssFxDialog_Equaliser::showBands() {
    showKnobs();
    for (int b = 0; b < EqualiserModel::kBands; ++b) {
        const bool shown = model.bandInUse(b);
        for (QvGadget* g : {knob(EqualiserModel::kFirstBand + b), knobLabel(EqualiserModel::kFirstBand + b),
                            frequencyLabels[b]})
            gadgetShow(g, shown);
    }
    showFrequencies();
}

void QssFxDialog_Equaliser::knobChanged(int index) {
    // A band moves the others while locked, and the base moves every frequency.
    if (index == EqualiserModel::kBase) showFrequencies();
    else if (index >= EqualiserModel::kFirstBand && model.lock) showBands();
}

intptr_t QssFxDialog_Equaliser::handleMessage(int code, intptr_t data) {
    if (code != 1) return -996;
    model.setRate(data > 0 && data <= INT32_MAX ? static_cast<int>(data) : 0);
    showFrequencies();
    return 0;
}

void QssFxDialog_Equaliser::onPreset(QvGadget*, void* context, int status, int) {
    if (status != QV_STATUS_LIST_ACTIVATED) return;
    auto* s = self(context);
    const int row = s->presetList ? s->presetList->getCursor() : -1;
    if (row < 0 || row >= EqualiserModel::kPresetCount) return;
    listSelect(s->presetList, row);
    s->model.applyPreset(row);
    s->showBands();
    s->report();
}

void QssFxDialog_Equaliser::onEnable(QvGadget* g, void* context, int, int) {
    self(context)->model.enabled = gadgetGetChecked(g);
    self(context)->report();
}

void QssFxDialog_Equaliser::onLock(QvGadget* g, void* context, int, int) {
    self(context)->model.setLock(gadgetGetChecked(g));
    self(context)->report();
}

void QssFxDialog_Equaliser::onFiveBands(QvGadget*, void* context, int, int) {
    auto* s = self(context);
    s->model.setBandStep(2);
    gadgetSetChecked(s->tenRadio, 0);
    s->showBands();
    s->report();
}

void QssFxDialog_Equaliser::onTenBands(QvGadget*, void* context, int, int) {
    auto* s = self(context);
    s->model.setBandStep(1);
    gadgetSetChecked(s->fiveRadio, 0);
    s->showBands();
    s->report();
}

void QssFxDialog_Equaliser::onReset(QvGadget*, void* context, int, int) {
    auto* s = self(context);
    s->model.reset();
    s->showKnobs();
    s->showBands();
    s->report();
}
