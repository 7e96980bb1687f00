#include "editors/QssFxDialog_Osc.h"

#include <cstring>

#include "base/QvBase.h"
#include "editors/QssEditorFactories.h"
#include "editors/QssGadgetWrappers.h"
#include "editors/UnitEditorText.h"
#include "ui/QvDialog.h"
#include "ui/QvGadget.h"
#include "ui/QvGadgetList.h"
#include "ui/QvHostSurface.h"
#include "ui/QvKeys.h"

namespace {

QssFxDialog_Osc* self(void* context) {
    return static_cast<QssFxDialog_Osc*>(context);
}

}  // namespace

QssFxDialog_Osc::~QssFxDialog_Osc() {
    closeEnvelopeEditor();
}

bool QssFxDialog_Osc::build(QvWidget* parent, const QssDialogOpenParams* record, int) {
    static const QvGadgetHandlerEntry handlers[] = {
        {"okbutton", &QssFxEditor::onOkButton},
        {"cancelbutton", &QssFxEditor::onCancelButton},
        {"lfotypelist", &QssFxDialog_Osc::onWaveform},
        {"usemidipitchcheckbox", &QssFxDialog_Osc::onUseMidiPitch},
        {"usemidinotecheckbox", &QssFxDialog_Osc::onUseMidiNote},
        {"useringmodulatecheckbox", &QssFxDialog_Osc::onRing},
        {"envelopebutton", &QssFxDialog_Osc::onEnvelope},
        {nullptr, nullptr},
    };
    if (!beginUnitBuild(parent, record, kLayout, handlers))
        return false;
    waveformList = asList(findGadget("lfotypelist"));
    pitchBox = findGadget("usemidipitchcheckbox");
    noteBox = findGadget("usemidinotecheckbox");
    ringBox = findGadget("useringmodulatecheckbox");
    envelopeButton = findGadget("envelopebutton");
    listSetRowTextProvider(waveformList, &listNumberStrippedText, nullptr);
    listClearRows(waveformList);
    for (const char* row : OscModel::kWaveformRows) gadgetListAddItem(waveformList, row, QvGadget_List::kAppend);
    showKnobs();
    listSelect(waveformList, model.waveform);
    gadgetShow(envelopeButton, model.waveform != OscModel::kNoiseWaveform);
    gadgetSetChecked(pitchBox, model.useMidiPitch);
    gadgetSetChecked(noteBox, model.useMidiNote);
    gadgetSetChecked(ringBox, model.ringModulate);
    listSetFollowCursor(waveformList, false);
    if (waveformList) waveformList->sendMessage(QV_LIST_PASS_CURSOR_AT_ENDS, 1);
    writeTexts(true);
    return true;
}

bool QssFxDialog_Osc::handleEvent(QvKeyEvent* event) {
    if (event && event->code == kCloseEnvelope) {
        closeEnvelopeEditor();
        return true;
    }
    return QssFxEditor::handleEvent(event);
}

QvDialog* QssFxDialog_Osc::envelopeEditor() const {
    QvWidget* w = envelope.surface ? envelope.surface->resolve(envelope.serial) : nullptr;
    return w && w->isDialog() ? static_cast<QvDialog*>(w) : nullptr;
}

void QssFxDialog_Osc::closeEnvelopeEditor() {
    // Closing defers the page's release: its handler may still be running.
    if (QvDialog* page = envelopeEditor()) page->close();
    envelope = QvWidgetHandle{};
}

void QssFxDialog_Osc::openEnvelopeEditor() {
    closeEnvelopeEditor();
    QvString nonDefault;
    envelopeText.clear();
    model.envelope.write(&nonDefault, &envelopeText);
    QssDialogOpenParams params;
    params.owner = this;
    params.soundContext = openParams().soundContext;
    params.text = envelopeText.c_str();
    params.textLength = static_cast<int32_t>(std::strlen(params.text));
    params.callbackContext = this;
    params.onOk = &QssFxDialog_Osc::onEnvelopeDone;
    params.onCancel = &QssFxDialog_Osc::onEnvelopeDone;
    params.onChange = &QssFxDialog_Osc::onEnvelopeChange;
    QvDialog* page = createFxEditorDialog(kEnvelopeKey, this, &params);
    if (!page || qvIsErrorResult(page)) return;
    envelope = page->getHandle();
}

void QssFxDialog_Osc::onEnvelopeDone(void* context, QvDialog*, intptr_t) {
    QvWidget::postDelayedKeyEvent(self(context), kCloseEnvelope, kCloseDelayMs);
}

void QssFxDialog_Osc::onEnvelopeChange(void* context, QvDialog*, intptr_t, const char* nonDefault, const char* full) {
    if (!nonDefault || !full) return;
    auto* s = self(context);
    // The envelope's pairs land in the oscillator's envelope; the unit hears the whole oscillator.
    readUnitText(s->model, full);
    s->report();
}

void QssFxDialog_Osc::onWaveform(QvGadget*, void* context, int status, int) {
    if (status != QV_STATUS_LIST_ACTIVATED) return;
    auto* s = self(context);
    const int row = s->waveformList ? s->waveformList->getCursor() : -1;
    if (row < 0 || row > OscModel::kNoiseWaveform) return;
    listSelect(s->waveformList, row);
    s->model.waveform = row;
    // Noise has no envelope to edit.
    gadgetShow(s->envelopeButton, row != OscModel::kNoiseWaveform);
    s->report();
}

void QssFxDialog_Osc::onUseMidiPitch(QvGadget* g, void* context, int, int) {
    self(context)->model.useMidiPitch = gadgetGetChecked(g);
    self(context)->report();
}

void QssFxDialog_Osc::onUseMidiNote(QvGadget* g, void* context, int, int) {
    self(context)->model.useMidiNote = gadgetGetChecked(g);
    self(context)->report();
}

void QssFxDialog_Osc::onRing(QvGadget* g, void* context, int, int) {
    self(context)->model.ringModulate = gadgetGetChecked(g);
    self(context)->report();
}

void QssFxDialog_Osc::onEnvelope(QvGadget*, void* context, int, int) {
    self(context)->openEnvelopeEditor();
}
