#include "editors/QssFxDialog_Filter.h"

#include <cstring>

#include "editors/QssGadgetWrappers.h"
#include "ui/QvDialog.h"
#include "ui/QvGadget.h"
#include "ui/QvGadgetList.h"

namespace {

QvString intLabel(int v, const char* unit) {
    QvString s;
    s.format("%d%s", v, unit);
    return s;
}

QssFxDialog_Filter* self(void* context) {
    return static_cast<QssFxDialog_Filter*>(context);
}

}  // namespace

bool QssFxDialog_Filter::build(QvWidget* parent, const QssDialogOpenParams* record, int) {
    static const QvGadgetHandlerEntry handlers[] = {
        {"okbutton", &QssFxEditor::onOkButton},
        {"cancelbutton", &QssFxEditor::onCancelButton},
        {"xycheckbox", &QssFxDialog_Filter::onXyMode},
        {"xypanel", &QssFxDialog_Filter::onPad},
        {"filtertypelist", &QssFxDialog_Filter::onType},
        {"filtersweepphaselist", &QssFxDialog_Filter::onPhase},
        {"filtercutofffixedslider", &QssFxDialog_Filter::onCutoff},
        {"filterqslider", &QssFxDialog_Filter::onQ},
        {"filtersectionsslider", &QssFxDialog_Filter::onSections},
        {"filtercutoffminslider", &QssFxDialog_Filter::onSweepMin},
        {"filtercutoffrangeslider", &QssFxDialog_Filter::onRange},
        {"filtersweeprateslider", &QssFxDialog_Filter::onSweepRate},
        {"filtersweepcheckbox", &QssFxDialog_Filter::onSweepOn},
        {"filtertrackcheckbox", &QssFxDialog_Filter::onTrack},
        {"usemidinotecheckbox", &QssFxDialog_Filter::onUseMidiNote},
        {"octaveoffsetslider", &QssFxDialog_Filter::onOctave},
        {"semioffsetslider", &QssFxDialog_Filter::onSemi},
        {"microoffsetslider", &QssFxDialog_Filter::onMicro},
        {"wetslider", &QssFxDialog_Filter::onWet},
        {"dryslider", &QssFxDialog_Filter::onDry},
        {nullptr, nullptr},
    };
    armed = true;
    if (!beginBuild(parent, record, kLayout, handlers)) return false;
    xyCheckbox = findGadget("xycheckbox");
    pad = findGadget("xypanel");
    typeList = asList(findGadget("filtertypelist"));
    phaseList = asList(findGadget("filtersweepphaselist"));
    cutoffKnob = findGadget("filtercutofffixedslider");
    qKnob = findGadget("filterqslider");
    sectionsKnob = findGadget("filtersectionsslider");
    sweepMinKnob = findGadget("filtercutoffminslider");
    rangeKnob = findGadget("filtercutoffrangeslider");
    sweepRateKnob = findGadget("filtersweeprateslider");
    sweepOnBox = findGadget("filtersweepcheckbox");
    trackBox = findGadget("filtertrackcheckbox");
    useMidiBox = findGadget("usemidinotecheckbox");
    octaveKnob = findGadget("octaveoffsetslider");
    semiKnob = findGadget("semioffsetslider");
    microKnob = findGadget("microoffsetslider");
    wetKnob = findGadget("wetslider");
    dryKnob = findGadget("dryslider");
    qLabel = findGadget("filterqlabel");
    sectionsLabel = findGadget("filtersectionslabel");
    cutoffLabel = findGadget("filtercutofffixedlabel");
    sweepMinLabel = findGadget("filtercutoffminlabel");
    rangeLabel = findGadget("filtercutoffrangelabel");
    sweepRateLabel = findGadget("filtersweepratelabel");
    wetLabel = findGadget("wetlabel");
    dryLabel = findGadget("drylabel");
    octaveLabel = findGadget("octaveoffsetlabel");
    semiLabel = findGadget("semioffsetlabel");
    microLabel = findGadget("microoffsetlabel");

    for (QvGadget_List* list : {typeList, phaseList}) listSetRowTextProvider(list, &listNumberStrippedText, nullptr);
    gadgetShow(pad, false);
    model.read(openParams().text);

    listClearRows(typeList);
    for (const char* row : FilterModel::kTypeRows) gadgetListAddItem(typeList, row, QvGadget_List::kAppend);
    listClearRows(phaseList);
    for (const char* row : FilterModel::kPhaseRows) gadgetListAddItem(phaseList, row, QvGadget_List::kAppend);
    gadgetSetSteps(sectionsKnob, FilterModel::kSectionSteps);
    gadgetSetSteps(qKnob, FilterModel::kQSteps);
    gadgetSetSteps(sweepRateKnob, FilterModel::kSweepRateSteps);
    gadgetSetSteps(semiKnob, FilterModel::kSemiSteps);
    gadgetSetSteps(octaveKnob, FilterModel::kOctaveSteps);
    gadgetSetSteps(microKnob, FilterModel::kMicroSteps);
    setCutoffRanges();
    showValues();
    for (QvGadget_List* list : {typeList, phaseList}) {
        listSetFollowCursor(list, false);
        if (list) list->sendMessage(QV_LIST_PASS_CURSOR_AT_ENDS, 1);
    }
    applyXyMode();
    writeTexts(true);
    return true;
}

void QssFxDialog_Filter::setCutoffRanges() {
    for (QvGadget* knob : {cutoffKnob, sweepMinKnob})
        gadgetSetValueRange(knob, FilterModel::kCutoffSteps, FilterModel::kMinimumCutoff, model.nyquist(), true);
    gadgetSetSteps(rangeKnob, model.rangeSteps());
    setPadRanges();
}

void QssFxDialog_Filter::setPadRanges() {
    xyPadSetRanges(pad, FilterModel::kCutoffSteps, FilterModel::kMinimumCutoff, model.nyquist(), true,
                   FilterModel::kPadSteps, 0, FilterModel::kQSteps, false);
}

void QssFxDialog_Filter::showValues() {
    listSelect(typeList, model.type - 1);
    listSelect(phaseList, model.phase);
    gadgetSetValue(cutoffKnob, model.cutoff);
    gadgetSetValue(sweepMinKnob, model.sweepMin);
    gadgetSetPosition(sectionsKnob, model.sectionsPosition());
    gadgetSetPosition(qKnob, model.qPosition());
    gadgetSetPosition(rangeKnob, model.rangePosition());
    gadgetSetPosition(sweepRateKnob, model.sweepRatePosition());
    gadgetSetPosition(semiKnob, model.semi + 6);
    gadgetSetPosition(octaveKnob, model.octave + 5);
    gadgetSetPosition(microKnob, model.micro + 100);
    gadgetSetPosition(wetKnob, FilterModel::levelPosition(model.wet));
    gadgetSetPosition(dryKnob, FilterModel::levelPosition(model.dry));
    gadgetSetChecked(sweepOnBox, model.sweepOn);
    gadgetSetChecked(trackBox, model.track);
    gadgetSetChecked(useMidiBox, model.useMidiNote);
    gadgetSetChecked(xyCheckbox, model.xy);
    gadgetSetText(sectionsLabel, intLabel(model.sections, "").c_str());
    gadgetSetText(cutoffLabel, FilterModel::hertzLabel(model.cutoff).c_str());
    gadgetSetText(qLabel, FilterModel::thousandthsLabel(model.q, "").c_str());
    gadgetSetText(sweepMinLabel, FilterModel::hertzLabel(model.sweepMin).c_str());
    gadgetSetText(rangeLabel, FilterModel::hertzLabel(model.sweepRange).c_str());
    gadgetSetText(sweepRateLabel, FilterModel::thousandthsLabel(model.sweepRate, " Hz").c_str());
    gadgetSetText(semiLabel, intLabel(model.semi, "").c_str());
    gadgetSetText(octaveLabel, intLabel(model.octave, "").c_str());
    gadgetSetText(microLabel, intLabel(model.micro, " cents").c_str());
    gadgetSetText(wetLabel, FilterModel::levelLabel(model.wet).c_str());
    gadgetSetText(dryLabel, FilterModel::levelLabel(model.dry).c_str());
}

void QssFxDialog_Filter::composeTexts(QvString* nonDefault, QvString* full) const {
    model.write(nonDefault, full);
}

void QssFxDialog_Filter::report() {
    if (armed) writeTexts(false);
}

void QssFxDialog_Filter::applyXyMode() {
    const bool on = model.xy == 1;
    showPadAlone(pad, on);
    if (on) {
        setPadRanges();
        xyPadSetPoint(pad, gadgetGetPosition(cutoffKnob), gadgetGetPosition(qKnob));
        gadgetFocus(pad);
    }
    report();
}

bool QssFxDialog_Filter::focusFirstGadget() {
    if (model.xy == 1 && pad && focusGadget(pad) == 0) return true;
    return QssFxDialog::focusFirstGadget();
}

intptr_t QssFxDialog_Filter::handleMessage(int code, intptr_t data) {
    if (code != kMessageSampleRate) return -996;
    // Rates of 0 or below (and beyond int) are no rate: the model ignores them.
    const int newRate = data > 0 && data <= INT32_MAX ? static_cast<int>(data) : 0;
    if (model.setRate(newRate)) {
        gadgetSetText(cutoffLabel, FilterModel::hertzLabel(model.cutoff).c_str());
        gadgetSetText(sweepMinLabel, FilterModel::hertzLabel(model.sweepMin).c_str());
        gadgetSetText(rangeLabel, FilterModel::hertzLabel(model.sweepRange).c_str());
        report();
    }
    setCutoffRanges();
    gadgetSetValue(cutoffKnob, model.cutoff);
    gadgetSetValue(sweepMinKnob, model.sweepMin);
    gadgetSetPosition(rangeKnob, model.rangePosition());
    return 0;
}

void QssFxDialog_Filter::onType(QvGadget*, void* context, int status, int) {
    if (status != QV_STATUS_LIST_ACTIVATED) return;
    auto* s = self(context);
    const int row = s->typeList ? s->typeList->getCursor() : -1;
    listSelect(s->typeList, row);
    if (row + 1 >= 1 && row + 1 <= 4) s->model.type = row + 1;
    s->report();
}

void QssFxDialog_Filter::onPhase(QvGadget*, void* context, int status, int) {
    if (status != QV_STATUS_LIST_ACTIVATED) return;
    auto* s = self(context);
    const int row = s->phaseList ? s->phaseList->getCursor() : -1;
    listSelect(s->phaseList, row);
    if (row >= 0 && row <= 3) s->model.phase = row;
    s->report();
}

void QssFxDialog_Filter::onCutoff(QvGadget* g, void* context, int, int) {
    auto* s = self(context);
    s->model.cutoff = gadgetGetValue(g);
    gadgetSetText(s->cutoffLabel, FilterModel::hertzLabel(s->model.cutoff).c_str());
    s->report();
}

void QssFxDialog_Filter::onSweepMin(QvGadget* g, void* context, int, int) {
    auto* s = self(context);
    s->model.sweepMin = gadgetGetValue(g);
    gadgetSetText(s->sweepMinLabel, FilterModel::hertzLabel(s->model.sweepMin).c_str());
    s->report();
}

void QssFxDialog_Filter::onQ(QvGadget*, void* context, int position, int) {
    auto* s = self(context);
    s->model.q = FilterModel::qFromPosition(position);
    gadgetSetText(s->qLabel, FilterModel::thousandthsLabel(s->model.q, "").c_str());
    s->report();
}

void QssFxDialog_Filter::onSections(QvGadget* g, void* context, int position, int) {
    auto* s = self(context);
    s->model.sections = FilterModel::sectionsFromPosition(position);
    // The knob rests only where a number of sections stands.
    gadgetSetPosition(g, s->model.sectionsPosition());
    gadgetSetText(s->sectionsLabel, intLabel(s->model.sections, "").c_str());
    s->report();
}

void QssFxDialog_Filter::onRange(QvGadget*, void* context, int position, int) {
    auto* s = self(context);
    s->model.sweepRange = FilterModel::rangeFromPosition(position);
    gadgetSetText(s->rangeLabel, FilterModel::hertzLabel(s->model.sweepRange).c_str());
    s->report();
}

void QssFxDialog_Filter::onSweepRate(QvGadget*, void* context, int position, int) {
    auto* s = self(context);
    s->model.sweepRate = FilterModel::sweepRateFromPosition(position);
    gadgetSetText(s->sweepRateLabel, FilterModel::thousandthsLabel(s->model.sweepRate, " Hz").c_str());
    s->report();
}

void QssFxDialog_Filter::onSweepOn(QvGadget* g, void* context, int, int) {
    self(context)->model.sweepOn = gadgetGetChecked(g);
    self(context)->report();
}

void QssFxDialog_Filter::onTrack(QvGadget* g, void* context, int, int) {
    self(context)->model.track = gadgetGetChecked(g);
    self(context)->report();
}

void QssFxDialog_Filter::onUseMidiNote(QvGadget* g, void* context, int, int) {
    self(context)->model.useMidiNote = gadgetGetChecked(g);
    self(context)->report();
}

void QssFxDialog_Filter::onOctave(QvGadget*, void* context, int position, int) {
    auto* s = self(context);
    s->model.octave = position - 5;
    gadgetSetText(s->octaveLabel, intLabel(s->model.octave, "").c_str());
    s->report();
}

void QssFxDialog_Filter::onSemi(QvGadget*, void* context, int position, int) {
    auto* s = self(context);
    s->model.semi = position - 6;
    gadgetSetText(s->semiLabel, intLabel(s->model.semi, "").c_str());
    s->report();
}

void QssFxDialog_Filter::onMicro(QvGadget*, void* context, int position, int) {
    auto* s = self(context);
    s->model.micro = position - 100;
    gadgetSetText(s->microLabel, intLabel(s->model.micro, " cents").c_str());
    s->report();
}

void QssFxDialog_Filter::onWet(QvGadget*, void* context, int position, int) {
    auto* s = self(context);
    s->model.wet = FilterModel::levelFromPosition(position);
    gadgetSetText(s->wetLabel, FilterModel::levelLabel(s->model.wet).c_str());
    s->report();
}

void QssFxDialog_Filter::onDry(QvGadget*, void* context, int position, int) {
    auto* s = self(context);
    s->model.dry = FilterModel::levelFromPosition(position);
    gadgetSetText(s->dryLabel, FilterModel::levelLabel(s->model.dry).c_str());
    s->report();
}

void QssFxDialog_Filter::onXyMode(QvGadget* g, void* context, int, int) {
    auto* s = self(context);
    s->model.xy = gadgetGetChecked(g);
    s->applyXyMode();
}

void QssFxDialog_Filter::onPad(QvGadget*, void* context, int x, int y) {
    auto* s = self(context);
    if (x < 0 || y < 0) {
        gadgetFocus(s->findGadget("okbutton"));
        return;
    }
    // Three values move: reported once, after all of them.
    s->armed = false;
    for (QvGadget* knob : {s->cutoffKnob, s->sweepMinKnob}) gadgetSetPosition(knob, x);
    if (s->cutoffKnob) s->model.cutoff = gadgetGetValue(s->cutoffKnob);
    if (s->sweepMinKnob) s->model.sweepMin = gadgetGetValue(s->sweepMinKnob);
    gadgetSetText(s->cutoffLabel, FilterModel::hertzLabel(s->model.cutoff).c_str());
    gadgetSetText(s->sweepMinLabel, FilterModel::hertzLabel(s->model.sweepMin).c_str());
    gadgetSetPosition(s->qKnob, y);
    s->model.q = FilterModel::qFromPosition(y);
    gadgetSetText(s->qLabel, FilterModel::thousandthsLabel(s->model.q, "").c_str());
    s->armed = true;
    s->report();
}
