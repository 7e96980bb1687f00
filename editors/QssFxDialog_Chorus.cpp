#include "editors/QssFxDialog_Chorus.h"

#include "editors/QssGadgetWrappers.h"
#include "ui/QvGadget.h"
#include "ui/QvGadgetList.h"

bool QssFxDialog_Chorus::build(QvWidget* parent, const QssDialogOpenParams* record, int) {
    static const QvGadgetHandlerEntry handlers[] = {
        {"okbutton", &QssFxEditor::onOkButton},
        {"cancelbutton", &QssFxEditor::onCancelButton},
        {"chorustypelist", &QssFxDialog_Chorus::onType},
        {"chorusmodrateslider", &QssFxDialog_Chorus::onRate},
        {"chorusmoddepthslider", &QssFxDialog_Chorus::onDepth},
        {"chorusmodfeedbackslider", &QssFxDialog_Chorus::onFeedback},
        {"wetslider", &QssFxDialog_Chorus::onWet},
        {"dryslider", &QssFxDialog_Chorus::onDry},
        {nullptr, nullptr},
    };
    if (!beginBuild(parent, record, kLayout, handlers)) return false;
    typeList = asList(findGadget("chorustypelist"));
    rateKnob = findGadget("chorusmodrateslider");
    depthKnob = findGadget("chorusmoddepthslider");
    feedbackKnob = findGadget("chorusmodfeedbackslider");
    wetKnob = findGadget("wetslider");
    dryKnob = findGadget("dryslider");
    rateLabel = findGadget("chorusmodratelabel");
    depthLabel = findGadget("chorusmoddepthlabel");
    feedbackLabel = findGadget("chorusmodfeedbacklabel");
    wetLabel = findGadget("wetlabel");
    dryLabel = findGadget("drylabel");

    model.read(openParams().text);

    listSetRowTextProvider(typeList, &listNumberStrippedText, nullptr);
    listClearRows(typeList);
    for (const char* row : ChorusModel::kRows) gadgetListAddItem(typeList, row, QvGadget_List::kAppend);
    for (QvGadget* knob : {rateKnob, depthKnob, feedbackKnob}) gadgetSetSteps(knob, ChorusModel::kModSteps);
    showValues();
    // Cursor moves alone leave the selection, and the focus passes on beyond the first and last rows.
    listSetFollowCursor(typeList, false);
    if (typeList) typeList->sendMessage(QV_LIST_PASS_CURSOR_AT_ENDS, 1);

    writeTexts(true);
    return true;
}

void QssFxDialog_Chorus::showValues() {
    listSelect(typeList, model.row());
    gadgetSetPosition(rateKnob, model.ratePosition());
    gadgetSetPosition(depthKnob, model.depthPosition());
    gadgetSetPosition(feedbackKnob, model.feedbackPosition());
    gadgetSetPosition(wetKnob, ChorusModel::levelPosition(model.wet));
    gadgetSetPosition(dryKnob, ChorusModel::levelPosition(model.dry));
    gadgetSetText(rateLabel, model.rateLabel().c_str());
    gadgetSetText(depthLabel, model.depthLabel().c_str());
    gadgetSetText(feedbackLabel, model.feedbackLabel().c_str());
    gadgetSetText(wetLabel, ChorusModel::levelLabel(model.wet).c_str());
    gadgetSetText(dryLabel, ChorusModel::levelLabel(model.dry).c_str());
}

void QssFxDialog_Chorus::composeTexts(QvString* nonDefault, QvString* full) const {
    model.write(nonDefault, full);
}

void QssFxDialog_Chorus::onType(QvGadget*, void* context, int status, int) {
    if (status != QV_STATUS_LIST_ACTIVATED) return;
    auto* self = static_cast<QssFxDialog_Chorus*>(context);
    // The cursor's row is the one chosen: selected again so that highlight and selection agree.
    const int row = self->typeList ? self->typeList->getCursor() : -1;
    listSelect(self->typeList, row);
    if (row >= 0 && row < ChorusModel::kPresetCount) {
        self->model.type = row;
        self->model.applyPreset();
        self->showValues();
        self->writeTexts(false);
    } else {
        // User defined: nothing is sent until a knob moves.
        self->model.type = ChorusModel::kUserDefined;
    }
}

#define RAVELOX_CHORUS_MOD_HANDLER(name, setter, label)                          \
    void QssFxDialog_Chorus::name(QvGadget*, void* context, int position, int) { \
        auto* self = static_cast<QssFxDialog_Chorus*>(context);                  \
        self->model.setter(position);                                            \
        self->model.type = ChorusModel::kUserDefined;                            \
        listSelect(self->typeList, ChorusModel::kUserRow);                       \
        gadgetSetText(self->label, self->model.label().c_str());                 \
        self->writeTexts(false);                                                 \
    }
RAVELOX_CHORUS_MOD_HANDLER(onRate, setRateFromPosition, rateLabel)
RAVELOX_CHORUS_MOD_HANDLER(onDepth, setDepthFromPosition, depthLabel)
RAVELOX_CHORUS_MOD_HANDLER(onFeedback, setFeedbackFromPosition, feedbackLabel)
#undef RAVELOX_CHORUS_MOD_HANDLER

void QssFxDialog_Chorus::onWet(QvGadget*, void* context, int position, int) {
    auto* self = static_cast<QssFxDialog_Chorus*>(context);
    self->model.wet = ChorusModel::levelFromPosition(position);
    gadgetSetText(self->wetLabel, ChorusModel::levelLabel(self->model.wet).c_str());
    self->writeTexts(false);
}

void QssFxDialog_Chorus::onDry(QvGadget*, void* context, int position, int) {
    auto* self = static_cast<QssFxDialog_Chorus*>(context);
    self->model.dry = ChorusModel::levelFromPosition(position);
    gadgetSetText(self->dryLabel, ChorusModel::levelLabel(self->model.dry).c_str());
    self->writeTexts(false);
}
