#include "editors/QssAppWembricDialog_Fxm.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/QvAttributes.h"
#include "content/RaveloxSkin.h"
#include "editors/QssGadgetWrappers.h"
#include "fx/FxRegistry.h"
#include "sound/QssContext.h"
#include "ui/QvGadget.h"
#include "ui/QvGadgetList.h"
#include "ui/QvGraphics.h"
#include "ui/QvGuiAdaptor.h"
#include "ui/QvHostSurface.h"
#include "ui/QvKeys.h"
#include "ui/QvSkin.h"

namespace {

constexpr int kDesignWidth = 640;
constexpr int kDesignHeight = 920;
// The cell of the shipped grid, for a mixer whose skin has no grid to ask.
constexpr int kDefaultBoxWidth = 76;
constexpr int kDefaultBoxHeight = 48;
constexpr int kDefaultPolyphony = 4;
constexpr int kPolyRows = 16;

constexpr QvColour kWhite = 0xFFFFFF;
constexpr QvColour kRed = 0xFF0000;
constexpr QvColour kBlack = 0x000000;
constexpr QvColour kInputColour = 0x222222;
constexpr QvColour kConnectionColour = 0x0000FF;

const char* const kControllerGroup[] = {
    "controllers",          "controllerlist",        "controllerunitlist",       "controllerparamlist",
    "controllerscaleslider", "controllerscalelabel", "controllerscaletext",      "controllerparameterlabel",
    "controlleraddbutton",  "controllerdeletebutton",
};
const char* const kInputGroup[] = {
    "inputs", "inputlist", "inputunitlist", "inputscaleslider", "inputscalelabel", "inputscaletext",
    "inputaddbutton", "inputdeletebutton",
};

std::string numberText(int n) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", n);
    return text;
}

// The row of a list whose text is the number, alone or followed by "-".
int findSourceRow(QvGadget_List* list, int number) {
    const std::string n = numberText(number);
    for (int row = 0; list && row < list->getCount(); ++row) {
        const char* text = list->getItemText(row);
        if (text && std::strncmp(text, n.c_str(), n.size()) == 0 && (text[n.size()] == '-' || !text[n.size()]))
            return row;
    }
    return -1;
}

int rowNumber(QvGadget_List* list, int row) {
    const char* text = list ? list->getItemText(row) : nullptr;
    return text ? std::atoi(text) : 0;
}

const char* typeDisplayName(void* context, const char* rowText) {
    const auto* model = static_cast<const FxmNetworkModel*>(context);
    const FxmUnitType* type = model ? model->findType(rowText) : nullptr;
    return type ? type->displayName.c_str() : rowText;
}

}  // namespace

QssAppWembricDialog_Fxm::QssAppWembricDialog_Fxm(QvHostSurface* surface) : QssAppWembricDialog(surface) {}

QssAppWembricDialog_Fxm::~QssAppWembricDialog_Fxm() {
    if (visual) {
        visual->setPaintHandler(nullptr, nullptr);
        visual->setClickHandler(nullptr, nullptr);
    }
    closeUnitEditor();
    for (NodeBox& box : nodeBoxes) {
        if (!box.button) continue;
        if (box.button->getParent()) box.button->getParent()->removeChild(box.button);
        box.button->release();
    }
    nodeBoxes.clear();
    if (stacked)
        if (QssContext* sound = getSoundContext()) sound->popDialog(this);
}

bool QssAppWembricDialog_Fxm::buildFxm(QvWidget* parent, const QssFxmEditorOpenParams* record, void*) {
    if (!record) return false;
    static const QvGadgetHandlerEntry handlers[] = {
        {"okbutton", &QssAppWembricDialog_Fxm::onOk},
        {"cancelbutton", &QssAppWembricDialog_Fxm::onCancelButton},
        {"unitlist", &QssAppWembricDialog_Fxm::onUnitList},
        {"unittypelist", &QssAppWembricDialog_Fxm::onUnitTypeList},
        {"unitaddbeforebutton", &QssAppWembricDialog_Fxm::onAddBefore},
        {"unitaddbutton", &QssAppWembricDialog_Fxm::onAddAfter},
        {"unitdeletebutton", &QssAppWembricDialog_Fxm::onDelete},
        {"uniteditbutton", &QssAppWembricDialog_Fxm::onEdit},
        {"unitsignalratecheckbox", &QssAppWembricDialog_Fxm::onIgnored},
        {"inputlist", &QssAppWembricDialog_Fxm::onInputList},
        {"inputunitlist", &QssAppWembricDialog_Fxm::onInputUnitList},
        {"inputscaleslider", &QssAppWembricDialog_Fxm::onInputScale},
        {"inputaddbutton", &QssAppWembricDialog_Fxm::onInputAdd},
        {"inputdeletebutton", &QssAppWembricDialog_Fxm::onInputDelete},
        {"controllerlist", &QssAppWembricDialog_Fxm::onControllerList},
        {"controllerunitlist", &QssAppWembricDialog_Fxm::onControllerUnitList},
        {"controllerparamlist", &QssAppWembricDialog_Fxm::onControllerParamList},
        {"controllerscaleslider", &QssAppWembricDialog_Fxm::onControllerScale},
        {"controlleraddbutton", &QssAppWembricDialog_Fxm::onControllerAdd},
        {"controllerdeletebutton", &QssAppWembricDialog_Fxm::onControllerDelete},
        {"polylist", &QssAppWembricDialog_Fxm::onPolyList},
        {"savebutton", &QssAppWembricDialog_Fxm::onSave},
        {"openbutton", &QssAppWembricDialog_Fxm::onOpen},
        {"exportbutton", &QssAppWembricDialog_Fxm::onExport},
        {"importbutton", &QssAppWembricDialog_Fxm::onImport},
        {nullptr, nullptr},
    };

    // The record may be shorter (an older opener) or longer (a newer one) than this one.
    params = QssFxmEditorOpenParams();
    const size_t take = std::min(sizeof(QssFxmEditorOpenParams), static_cast<size_t>(std::max(record->size, 0)));
    std::memcpy(static_cast<void*>(&params), record, take);
    params.size = sizeof(QssFxmEditorOpenParams);

    if (!currentGridCellSize(getGuiAdaptor(), &baseBoxWidth, &baseBoxHeight)) {
        baseBoxWidth = kDefaultBoxWidth;
        baseBoxHeight = kDefaultBoxHeight;
    }

    QvLayoutRequest request;
    request.path = kLayout;
    request.handlers = handlers;
    request.context = this;
    if (!buildFromLayout(parent, request)) return false;

    makeNetworkFolders();
    QvGadget* typeText = findGadget("networktypetext");
    if (isFxNetwork()) {
        gadgetSetText(typeText, "FX (stereo/mono)");
        hideGadget("polylist");
        hideGadget("polylabel");
    } else {
        gadgetSetText(typeText, "Synth (mono)");
    }

    opening = QvString(params.text ? params.text : "", params.text ? std::max(params.textLength, 0) : 0);
    model = std::make_unique<FxmNetworkModel>(params.soundContext, !isFxNetwork());
    model->buildTypes();
    if (model->load(params.text, params.textLength) != 0) return false;

    visual = findText("visual");
    unitList = findList("unitlist");
    typeList = findList("unittypelist");
    polyList = findList("polylist");
    inputList = findList("inputlist");
    inputUnitList = findList("inputunitlist");
    controllerList = findList("controllerlist");
    controllerUnitList = findList("controllerunitlist");
    controllerParamList = findList("controllerparamlist");
    inputKnob = findGadget("inputscaleslider");
    inputLabel = findGadget("inputscalelabel");
    controllerKnob = findGadget("controllerscaleslider");
    controllerLabel = findGadget("controllerscalelabel");
    signalRate = findGadget("unitsignalratecheckbox");

    // A layout that puts the sources left of the connections reads in the order of the drawing.
    if (controllerList && controllerUnitList && controllerUnitList->getX() < controllerList->getX()) {
        const int x = controllerList->getX(), y = controllerList->getY();
        controllerList->setPosition(controllerUnitList->getX(), controllerUnitList->getY());
        controllerUnitList->setPosition(x, y);
    }
    gadgetSetStepRange(inputKnob, 0, kFxmKnobPositions);
    gadgetSetStepRange(controllerKnob, 0, kFxmKnobPositions);
    if (typeList) typeList->sendMessage(QV_LIST_CLICK_ONLY_MOVES, 1);
    listSetRowTextProvider(typeList, &typeDisplayName, model.get());
    listSetRowTextProvider(controllerParamList, &listNumberStrippedText, nullptr);
    if (visual) {
        visual->setPaintHandler(&QssAppWembricDialog_Fxm::paintThunk, this);
        visual->setClickHandler(&QssAppWembricDialog_Fxm::clickThunk, this);
    }

    rebuildUnitList(true);
    listSelect(typeList, listFindText(typeList, "reverb", -1, true));
    if (selected >= 0) listSelect(typeList, listFindText(typeList, model->nodes[selected].type.c_str(), -1, true));

    if (QssContext* sound = getSoundContext()) {
        sound->pushDialog(this);
        stacked = true;
    }

    if (!isFxNetwork()) {
        const int polyphony = params.polyphony < 1 ? kDefaultPolyphony : params.polyphony;
        listClearRows(polyList);
        for (int n = 1; n <= std::max(kPolyRows, polyphony); ++n) listAppendRow(polyList, numberText(n).c_str());
        listSelect(polyList, polyphony - 1);
        if (model->count() == 0) {
            selected = -1;
            applyEdit(Edit::InsertAfter, true, "tg");
        }
    }
    if (nodeBoxes.empty()) layoutDrawing();
    repaint();
    return true;
}

// ---------------------------------------------------------------- results

char* QssAppWembricDialog_Fxm::takeResultText() {
    if (cancelled) return opening.toNewBuffer();
    return model ? writeFxmText() : nullptr;
}

int QssAppWembricDialog_Fxm::onAudioFormat(const void* format) {
    QvDialog* editor = unitEditor();
    if (editor && format) editor->handleMessage(1, static_cast<const QssBlockFormat*>(format)->sampleRate);
    return 0;
}

int QssAppWembricDialog_Fxm::loadNetworkText(const char* text, int length) {
    if (!model) return QV_ERROR;
    closeUnitEditor();
    if (model->load(text, length) != 0) return QV_ERROR;
    rebuildUnitList(true);
    applyEdit(Edit::None, true);
    return 0;
}

void QssAppWembricDialog_Fxm::reportText() {
    if (!params.edit || !model) return;
    char* text = writeFxmText();
    if (!text) return;  // out of memory: nothing is reported
    params.edit->onNetworkText(this, text, static_cast<int>(std::strlen(text)));
    qvFree(text);
}

// ---------------------------------------------------------------- closing

void QssAppWembricDialog_Fxm::confirm() {
    if (params.onOk) params.onOk(params.callbackContext, this, params.user);
}

void QssAppWembricDialog_Fxm::cancel() {
    cancelled = true;
    closeUnitEditor();
    // The playing network goes back to where it was.
    if (params.edit) params.edit->onNetworkText(this, opening.c_str(), opening.length());
    if (params.onCancel) params.onCancel(params.callbackContext, this, params.user);
}

bool QssAppWembricDialog_Fxm::handleEvent(QvKeyEvent* event) {
    if (event && !isClosing()) {
        switch (event->code) {
        case QV_KEY_SOFT_OK: confirm(); return true;
        case QV_KEY_ESCAPE:
        case QV_KEY_SOFT_CANCEL: cancel(); return true;
        case kCloseUnitEditorEvent:
            closeUnitEditor();
            if (closeAfterUnitEdit) {
                closeAfterUnitEdit = false;
                confirm();
            }
            return true;
        default: break;
        }
    }
    return QssAppWembricDialog::handleEvent(event);
}

void QssAppWembricDialog_Fxm::setUpHostSoftKeys() {
    QssContext* sound = getSoundContext();
    if (QssHostMenuClass* menu = sound ? sound->hostMenu() : nullptr)
        menu->setSoftKeys("OK", "OK", QV_KEY_SOFT_OK, "Cancel", "Cancel", QV_KEY_SOFT_CANCEL);
}

void QssAppWembricDialog_Fxm::resizeHook() {
    QssAppWembricDialog::resizeHook();
    if (model) layoutDrawing();
}

void QssAppWembricDialog_Fxm::close() {
    if (isClosing()) return;
    closeUnitEditor();
    if (stacked) {
        stacked = false;
        if (QssContext* sound = getSoundContext()) sound->popDialog(this);
    }
    QssAppWembricDialog::close();
}

void QssAppWembricDialog_Fxm::onOk(QvGadget*, void* self, int, int) {
    static_cast<QssAppWembricDialog_Fxm*>(self)->confirm();
}

void QssAppWembricDialog_Fxm::onCancelButton(QvGadget*, void* self, int, int) {
    static_cast<QssAppWembricDialog_Fxm*>(self)->cancel();
}

// ---------------------------------------------------------------- unit editors

QvDialog* QssAppWembricDialog_Fxm::unitEditor() const {
    QvWidget* widget = editorHandle.surface ? editorHandle.surface->resolve(editorHandle.serial) : nullptr;
    auto* editor = dynamic_cast<QvDialog*>(widget);
    return editor && !editor->isClosing() ? editor : nullptr;
}

void QssAppWembricDialog_Fxm::closeUnitEditor() {
    QvDialog* editor = unitEditor();
    editorHandle = QvWidgetHandle();
    if (!editor) return;
    editor->hide();
    editor->close();
}

void QssAppWembricDialog_Fxm::openSelectedUnitEditor() {
    if (!model || selected < 0 || selected >= model->count()) return;
    const FxmEditorNode& node = model->nodes[static_cast<size_t>(selected)];
    QvString key;
    QssFxPOpenRecord probeRecord;
    probeRecord.userData = params.soundContext;
    const intptr_t made = createFxUnit(node.type.c_str(), &probeRecord);
    if (!qvIsErrorResult(made) && made != 0) {
        auto* probe = reinterpret_cast<QssFxP*>(made);
        if (const auto* answer = reinterpret_cast<const char*>(probe->info(QssFxP::kInfoEditorKey))) key = answer;
        probe->release();
    }
    QvDialog* editor = nullptr;
    if (key.isNotEmpty()) {
        closeUnitEditor();
        QssDialogOpenParams open;
        open.owner = this;
        open.soundContext = params.soundContext;
        open.text = node.hasParameterText ? node.parameterText.c_str() : nullptr;
        open.textLength = node.hasParameterText ? node.parameterText.length() : 0;
        open.callbackContext = this;
        open.onOk = &QssAppWembricDialog_Fxm::unitEditorAnswered;
        open.onCancel = &QssAppWembricDialog_Fxm::unitEditorAnswered;
        open.onChange = &QssAppWembricDialog_Fxm::unitEditorChanged;
        editor = params.edit ? params.edit->openUnitEditor(this, key.c_str(), &open) : nullptr;
        if (qvIsErrorResult(editor)) editor = nullptr;
        if (editor) {
            editorHandle = editor->getHandle();
            editor->handleMessage(1, params.audioFormat.sampleRate);
        }
    }
    if (!editor && !shown) {
        shown = true;
        show();
    }
}

void QssAppWembricDialog_Fxm::unitEditorAnswered(void* context, QvDialog*, intptr_t) {
    auto* self = static_cast<QssAppWembricDialog_Fxm*>(context);
    if (!self->shown) self->closeAfterUnitEdit = true;
    QvWidget::postDelayedKeyEvent(self, kCloseUnitEditorEvent, 50);
}

void QssAppWembricDialog_Fxm::unitEditorChanged(void* context, QvDialog*, intptr_t, const char* changed,
                                                const char* full) {
    auto* self = static_cast<QssAppWembricDialog_Fxm*>(context);
    if (!changed || !full || !self->model || self->selected < 0 || self->selected >= self->model->count()) return;
    // Only what differs from the unit's defaults is kept in the network text.
    FxmEditorNode& node = self->model->nodes[static_cast<size_t>(self->selected)];
    node.hasParameterText = true;
    node.parameterText = changed;
    if (self->params.edit) self->params.edit->onUnitParameters(self, self->selected + 1, changed, full);
}

// ---------------------------------------------------------------- edits

void QssAppWembricDialog_Fxm::applyEdit(Edit edit, bool notify, const char* type) {
    if (!model) return;
    int newInput = -1, newConnection = -1;
    switch (edit) {
    case Edit::InsertAfter:
    case Edit::InsertBefore: {
        closeUnitEditor();
        const char* chosen = type;
        if (!chosen) chosen = typeList && typeList->getSelectedIndex() >= 0 ? typeList->getSelectedText() : "reverb";
        const QvString copy(chosen);  // the list is refilled while the node goes in
        const int at = selected < 0 ? 0 : (edit == Edit::InsertAfter ? selected + 1 : selected);
        if (model->insert(at, copy.c_str())) selected = at;
        break;
    }
    case Edit::Delete:
        closeUnitEditor();
        if (model->remove(selected) && selected >= model->count()) selected = model->count() > 0 ? 0 : -1;
        break;
    case Edit::AddInput:
        if (model->isJunction(selected)) newInput = model->addInput(selected, selectedInput());
        break;
    case Edit::DeleteInput: model->removeInput(selected, selectedInput()); break;
    case Edit::AddConnection: newConnection = model->addConnection(selected, selectedConnection()); break;
    case Edit::DeleteConnection: model->removeConnection(selected, selectedConnection()); break;
    case Edit::Value:
    case Edit::None: break;
    }
    if (notify) reportText();
    if (edit == Edit::Value) return;
    rebuildUnitList(false);
    if (newInput >= 0) {
        listSelect(inputList, newInput);
        showInput();
    }
    if (newConnection >= 0) {
        listSelect(controllerList, newConnection);
        showConnection();
    }
    layoutDrawing();
    repaint();
}

void QssAppWembricDialog_Fxm::selectNode(int node) {
    if (!model || node < 0 || node >= model->count()) return;
    if (node != selected) closeUnitEditor();
    selected = node;
    listSelect(unitList, selected);
    listSelect(typeList, listFindText(typeList, model->nodes[static_cast<size_t>(node)].type.c_str(), -1, true));
    showDetails();
    layoutDrawing();
    repaint();
}

// ---------------------------------------------------------------- lists

void QssAppWembricDialog_Fxm::rebuildUnitList(bool preselect) {
    listClearRows(unitList);
    for (int n = 1; n <= model->count(); ++n) listAppendRow(unitList, numberText(n).c_str());

    // A network read with a type that is not offered offers it from now on.
    model->addNodeTypes();
    const QvString chosen(typeList && typeList->getSelectedIndex() >= 0 ? typeList->getSelectedText() : "");
    if (typeList && typeList->getCount() != static_cast<int>(model->types.size())) {
        listClearRows(typeList);
        for (const auto& t : model->types) listAppendRow(typeList, t->type.c_str());
        if (chosen.isNotEmpty()) listSelect(typeList, listFindText(typeList, chosen.c_str(), -1, true));
    }

    if (preselect) {
        const int filter = std::strstr(opening.c_str(), ";2048=1;") ? model->lastFilter() : -1;
        if (filter >= 0) {
            selected = filter;
            shown = false;
        } else {
            selected = model->count() > 0 ? 0 : -1;
        }
    } else if (selected >= model->count()) {
        selected = model->count() - 1;
    }
    listSelect(unitList, selected);
    if (selected >= 0)
        listSelect(typeList, listFindText(typeList, model->nodes[static_cast<size_t>(selected)].type.c_str(), -1, true));
    showDetails();
}

std::string QssAppWembricDialog_Fxm::sourceRow(int number) const {
    return number == 0 ? "0" : numberText(number) + "-" + model->listName(number - 1);
}

void QssAppWembricDialog_Fxm::showDetails() {
    for (QvGadget_List* list : {controllerList, controllerUnitList, controllerParamList, inputList, inputUnitList})
        listClearRows(list);
    if (selected < 0 || selected >= model->count()) {
        for (const char* name : kControllerGroup) hideGadget(name);
        for (const char* name : kInputGroup) hideGadget(name);
        return;
    }
    FxmEditorNode& node = model->nodes[static_cast<size_t>(selected)];
    if (const FxmUnitType* type = model->typeOf(selected)) node.controller = node.controller || type->controller;
    gadgetSetChecked(signalRate, node.controller ? 0 : 1);

    const bool junction = model->isJunction(selected);
    if (junction) {
        for (size_t k = 0; k < node.inputs.size(); ++k)
            listAppendRow(inputList, numberText(static_cast<int>(k) + 1).c_str());
        for (int source : model->inputSources(selected)) listAppendRow(inputUnitList, sourceRow(source).c_str());
    } else if (const FxmUnitType* type = model->typeOf(selected); type && type->parameters) {
        for (size_t k = 0; k < node.connections.size(); ++k)
            listAppendRow(controllerList, numberText(static_cast<int>(k) + 1).c_str());
        for (int source : model->controllerSources(selected))
            listAppendRow(controllerUnitList, sourceRow(source).c_str());
        for (const auto& [id, name] : type->parameterRows()) {
            char row[160];
            if (name) std::snprintf(row, sizeof row, "%d - %s", id, name);
            else std::snprintf(row, sizeof row, "%d", id);
            listAppendRow(controllerParamList, row);
        }
    }
    listSelect(inputList, 0);
    listSelect(controllerList, 0);
    showInput();
    showConnection();

    if (junction) {
        for (const char* name : kControllerGroup) hideGadget(name);
        const bool inputs = !node.inputs.empty();
        for (const char* name : kInputGroup) {
            const bool always = std::strcmp(name, "inputs") == 0 || std::strcmp(name, "inputaddbutton") == 0;
            gadgetShow(findGadget(name), always || inputs);
        }
    } else {
        for (const char* name : kInputGroup) hideGadget(name);
        const bool connections = !node.connections.empty();
        for (const char* name : kControllerGroup) {
            bool on = connections;
            if (std::strcmp(name, "controllers") == 0 || std::strcmp(name, "controllerparameterlabel") == 0) on = true;
            if (std::strcmp(name, "controlleraddbutton") == 0)
                on = controllerUnitList && controllerUnitList->getCount() > 0;
            gadgetShow(findGadget(name), on);
        }
    }
}

int QssAppWembricDialog_Fxm::selectedInput() const {
    if (!model || !model->isJunction(selected)) return -1;
    const int row = inputList ? inputList->getSelectedIndex() : -1;
    return row < static_cast<int>(model->nodes[static_cast<size_t>(selected)].inputs.size()) ? row : -1;
}

int QssAppWembricDialog_Fxm::selectedConnection() const {
    if (!model || selected < 0 || selected >= model->count()) return -1;
    const int row = controllerList ? controllerList->getSelectedIndex() : -1;
    return row < static_cast<int>(model->nodes[static_cast<size_t>(selected)].connections.size()) ? row : -1;
}

void QssAppWembricDialog_Fxm::setKnob(QvGadget* knob, QvGadget* label, int32_t value) {
    gadgetSetPosition(knob, fxmKnobPosition(value));
    char text[32];
    std::snprintf(text, sizeof text, "%0.3f", static_cast<double>(value) / QssFxP::kUnity);
    gadgetSetText(label, text);
}

void QssAppWembricDialog_Fxm::showInput() {
    const int row = selectedInput();
    const FxmEditorInput* input = row >= 0 ? &model->nodes[static_cast<size_t>(selected)].inputs[row] : nullptr;
    setKnob(inputKnob, inputLabel, input ? input->gain : 0);
    if (input) listSelect(inputUnitList, findSourceRow(inputUnitList, input->source));
}

void QssAppWembricDialog_Fxm::showConnection() {
    const int row = selectedConnection();
    const FxmEditorConnection* c =
        row >= 0 ? &model->nodes[static_cast<size_t>(selected)].connections[row] : nullptr;
    setKnob(controllerKnob, controllerLabel, c ? c->scale : 0);
    if (!c) return;
    const int source = findSourceRow(controllerUnitList, c->source);
    listSelect(controllerUnitList, source >= 0 ? source : 0);
    const std::string id = numberText(c->parameter);
    int param = listFindText(controllerParamList, id.c_str(), -1, false);
    if (param < 0 || std::strcmp(listItemText(controllerParamList, param), id.c_str()) != 0) {
        const std::string prefix = id + " - ";
        param = listFindText(controllerParamList, prefix.c_str(), static_cast<int>(prefix.size()), false);
    }
    listSelect(controllerParamList, param >= 0 ? param : 0);
}

// ---------------------------------------------------------------- handlers

#define RAVELOX_FXM_SELF auto* d = static_cast<QssAppWembricDialog_Fxm*>(self)

void QssAppWembricDialog_Fxm::onUnitList(QvGadget*, void* self, int code, int) {
    RAVELOX_FXM_SELF;
    if (code == QV_STATUS_LIST_MOVED && d->unitList) d->selectNode(d->unitList->getSelectedIndex());
}

void QssAppWembricDialog_Fxm::onUnitTypeList(QvGadget*, void* self, int code, int) {
    RAVELOX_FXM_SELF;
    // The type list only chooses what goes in next; the unit under edit is left alone in its editor no more.
    if (code == QV_STATUS_LIST_ACTIVATED && d->selected >= 0) d->closeUnitEditor();
}

void QssAppWembricDialog_Fxm::onAddBefore(QvGadget*, void* self, int, int) {
    static_cast<QssAppWembricDialog_Fxm*>(self)->applyEdit(Edit::InsertBefore, true);
}

void QssAppWembricDialog_Fxm::onAddAfter(QvGadget*, void* self, int, int) {
    static_cast<QssAppWembricDialog_Fxm*>(self)->applyEdit(Edit::InsertAfter, true);
}

void QssAppWembricDialog_Fxm::onDelete(QvGadget*, void* self, int, int) {
    static_cast<QssAppWembricDialog_Fxm*>(self)->applyEdit(Edit::Delete, true);
}

void QssAppWembricDialog_Fxm::onEdit(QvGadget*, void* self, int, int) {
    static_cast<QssAppWembricDialog_Fxm*>(self)->openSelectedUnitEditor();
}

void QssAppWembricDialog_Fxm::onInputList(QvGadget*, void* self, int code, int) {
    RAVELOX_FXM_SELF;
    if (code != QV_STATUS_LIST_MOVED) return;
    d->showInput();
    if (d->visual) d->visual->repaint();
}

void QssAppWembricDialog_Fxm::onInputUnitList(QvGadget*, void* self, int code, int) {
    RAVELOX_FXM_SELF;
    const int row = d->selectedInput();
    if (code != QV_STATUS_LIST_MOVED || row < 0 || !d->inputUnitList) return;
    d->model->nodes[static_cast<size_t>(d->selected)].inputs[row].source =
        rowNumber(d->inputUnitList, d->inputUnitList->getSelectedIndex());
    d->applyEdit(Edit::Value, true);
    if (d->visual) d->visual->repaint();
}

void QssAppWembricDialog_Fxm::onInputScale(QvGadget*, void* self, int position, int) {
    RAVELOX_FXM_SELF;
    const int row = d->selectedInput();
    if (row < 0) return;
    FxmEditorInput& input = d->model->nodes[static_cast<size_t>(d->selected)].inputs[row];
    input.gain = fxmKnobValue(position);
    d->setKnob(nullptr, d->inputLabel, input.gain);
    FxmEditorInput live = input;
    live.size = sizeof(FxmEditorInput);
    live.node = live.junction = d->selected + 1;
    live.index = row;
    if (d->params.edit) d->params.edit->onInputLevel(d, live);
}

void QssAppWembricDialog_Fxm::onInputAdd(QvGadget*, void* self, int, int) {
    static_cast<QssAppWembricDialog_Fxm*>(self)->applyEdit(Edit::AddInput, true);
}

void QssAppWembricDialog_Fxm::onInputDelete(QvGadget*, void* self, int, int) {
    static_cast<QssAppWembricDialog_Fxm*>(self)->applyEdit(Edit::DeleteInput, true);
}

void QssAppWembricDialog_Fxm::onControllerList(QvGadget*, void* self, int code, int) {
    RAVELOX_FXM_SELF;
    if (code != QV_STATUS_LIST_MOVED) return;
    d->showConnection();
    if (d->visual) d->visual->repaint();
}

void QssAppWembricDialog_Fxm::onControllerUnitList(QvGadget*, void* self, int code, int) {
    RAVELOX_FXM_SELF;
    const int row = d->selectedConnection();
    if (code != QV_STATUS_LIST_MOVED || row < 0 || !d->controllerUnitList) return;
    d->model->nodes[static_cast<size_t>(d->selected)].connections[row].source =
        rowNumber(d->controllerUnitList, d->controllerUnitList->getSelectedIndex());
    d->applyEdit(Edit::Value, true);
    d->showConnection();
    if (d->visual) d->visual->repaint();
}

void QssAppWembricDialog_Fxm::onControllerParamList(QvGadget*, void* self, int code, int) {
    RAVELOX_FXM_SELF;
    const int row = d->selectedConnection();
    if (code != QV_STATUS_LIST_MOVED || row < 0 || !d->controllerParamList) return;
    d->model->nodes[static_cast<size_t>(d->selected)].connections[row].parameter =
        rowNumber(d->controllerParamList, d->controllerParamList->getSelectedIndex());
    d->applyEdit(Edit::Value, true);
}

void QssAppWembricDialog_Fxm::onControllerScale(QvGadget*, void* self, int position, int) {
    RAVELOX_FXM_SELF;
    const int row = d->selectedConnection();
    if (row < 0) return;
    FxmEditorConnection& c = d->model->nodes[static_cast<size_t>(d->selected)].connections[row];
    c.scale = fxmKnobValue(position);
    d->setKnob(nullptr, d->controllerLabel, c.scale);
    FxmEditorConnection live = c;
    live.size = sizeof(FxmEditorConnection);
    live.node = live.target = d->selected + 1;
    live.index = row;
    if (d->params.edit) d->params.edit->onControllerScale(d, live);
}

void QssAppWembricDialog_Fxm::onControllerAdd(QvGadget*, void* self, int, int) {
    static_cast<QssAppWembricDialog_Fxm*>(self)->applyEdit(Edit::AddConnection, true);
}

void QssAppWembricDialog_Fxm::onControllerDelete(QvGadget*, void* self, int, int) {
    static_cast<QssAppWembricDialog_Fxm*>(self)->applyEdit(Edit::DeleteConnection, true);
}

void QssAppWembricDialog_Fxm::onPolyList(QvGadget*, void* self, int code, int) {
    RAVELOX_FXM_SELF;
    if (code != QV_STATUS_LIST_MOVED || !d->polyList || !d->params.edit) return;
    d->params.edit->onPolyphony(d, rowNumber(d->polyList, d->polyList->getSelectedIndex()));
}

#undef RAVELOX_FXM_SELF

// ---------------------------------------------------------------- drawing

void QssAppWembricDialog_Fxm::clearButtons() {
    for (NodeBox& box : nodeBoxes) {
        if (!box.button) continue;
        // The press being handled may be this button's own: it goes on the surface's next ticks.
        box.button->hide();
        if (box.button->getParent()) box.button->getParent()->removeChild(box.button);
        QvWidget::postReleaseEvent(box.button);
        box.button = nullptr;
    }
    nodeBoxes.clear();
}

void QssAppWembricDialog_Fxm::layoutDrawing() {
    clearButtons();
    if (!visual || !model || model->count() == 0) return;
    const int n = model->count();
    const int w = visual->getWidth(), h = visual->getHeight();
    const int boxWidth = baseBoxWidth * getWidth() / kDesignWidth;
    const int boxHeight = baseBoxHeight * getHeight() / kDesignHeight;
    const int column = (w - 20) / n;
    auto* skin = dynamic_cast<RaveloxSkin*>(
        static_cast<QvSkin*>(getGuiAdaptor() ? getGuiAdaptor()->findNamedObject(QvSkin::kNamedObject) : nullptr));
    for (int k = 0; k < n; ++k) {
        NodeBox box;
        box.w = std::max(column < boxWidth ? column - 10 : boxWidth, 10);
        box.h = boxHeight;
        const int cx = 10 + column * k + column / 2;
        const int cy = model->isController(k) ? h * 3 / 4 : h / 4;
        box.x = cx - box.w / 2;
        box.y = cy - box.h / 2;
        if (skin) {
            std::string key = model->nodes[static_cast<size_t>(k)].type.c_str();
            std::transform(key.begin(), key.end(), key.begin(), [](unsigned char ch) { return std::tolower(ch); });
            const auto style = skin->fxCellStyles.find(key);
            if (style != skin->fxCellStyles.end()) {
                std::string text = style->second.c_str();
                if (!text.empty() && text.back() != ';') text += ';';
                text += "m=" + model->listName(k) + " " + numberText(k + 1) + ";";
                // The skin's font size is the grid's; the button is drawn at the dialog's scale.
                if (const int font = RaveloxStyle::parse(style->second.c_str()).fontSize; font > 0)
                    text += "f=" + numberText(std::max(6, font * getHeight() / kDesignHeight)) + ";";
                QvGadgetCreate record;
                record.owner = this;
                record.data = text.c_str();
                record.x = box.x;
                record.y = box.y;
                record.width = box.w;
                record.height = box.h;
                record.flags = QV_GADGET_NO_FOCUS;
                if ((box.button = createButtonGadget(getHostSurface(), record))) {
                    box.button->setEventTarget(&QssAppWembricDialog_Fxm::nodeButtonPressed, this);
                    visual->addChild(box.button);
                }
            }
        }
        nodeBoxes.push_back(box);
    }
}

void QssAppWembricDialog_Fxm::paintThunk(QvGadget_Text*, QvGraphicsContext* g, void* context) {
    static_cast<QssAppWembricDialog_Fxm*>(context)->paintDrawing(g);
}

void QssAppWembricDialog_Fxm::paintDrawing(QvGraphicsContext* g) {
    if (!visual || !model) return;
    const int w = visual->getWidth(), h = visual->getHeight();
    g->fillRoundedRect(0, 0, kWhite, w, h, 7);
    const int count = std::min(model->count(), static_cast<int>(nodeBoxes.size()));
    auto centre = [&](int number) {
        if (number <= 0 || number > count) return QvPoint{0, h / 4};
        const NodeBox& b = nodeBoxes[static_cast<size_t>(number - 1)];
        return QvPoint{b.x + b.w / 2, b.y + b.h / 2};
    };
    int lastAudio = -1;
    for (int k = 0; k < count; ++k)
        if (!model->isController(k)) lastAudio = k;
    const int inputRow = selectedInput(), connectionRow = selectedConnection();
    QvPoint previous{0, h / 4};
    for (int k = 0; k < count; ++k) {
        const NodeBox& box = nodeBoxes[static_cast<size_t>(k)];
        const QvPoint c = centre(k + 1);
        const bool audio = !model->isController(k);
        if (box.button) {
            if (k == selected) g->drawRect(box.x - 2, box.y - 2, kRed, box.w + 4, box.h + 4, 1);
            if (audio && !model->isJunction(k)) g->drawLine(previous.x, previous.y, kBlack, c.x, c.y, 1);
            if (k == lastAudio) g->drawLine(c.x, c.y, kBlack, w, h / 4, 1);
            const FxmEditorNode& node = model->nodes[static_cast<size_t>(k)];
            for (size_t r = 0; r < node.inputs.size(); ++r) {
                const QvPoint s = centre(node.inputs[r].source);
                const int shift = 20 * (static_cast<int>(r) + 1);
                const QvColour colour = k == selected && static_cast<int>(r) == inputRow ? kRed : kInputColour;
                g->drawCurve(s.x, s.y, (s.x + c.x) / 2 + shift, (s.y + c.y) / 2 + shift + box.h + 10, c.x, c.y, colour,
                             1);
            }
            for (size_t r = 0; r < node.connections.size(); ++r) {
                const QvPoint s = centre(node.connections[r].source);
                const int shift = 20 * (static_cast<int>(r) + 1);
                const QvColour colour =
                    k == selected && static_cast<int>(r) == connectionRow ? kRed : kConnectionColour;
                g->drawCurve(s.x, s.y, (s.x + c.x) / 2 + shift, (s.y + c.y) / 2 + shift, c.x, c.y, colour, 1);
            }
        }
        if (audio) previous = c;
    }
}

void QssAppWembricDialog_Fxm::pressDrawing(int x, int y) {
    int hit = -1;
    for (size_t k = 0; k < nodeBoxes.size(); ++k) {
        const NodeBox& b = nodeBoxes[k];
        if (x >= b.x && y >= b.y && x < b.x + b.w && y < b.y + b.h) hit = static_cast<int>(k);
    }
    if (hit < 0) return;
    if (hit == selected) openSelectedUnitEditor();
    else selectNode(hit);
}

void QssAppWembricDialog_Fxm::clickThunk(QvGadget_Text* text, void* context) {
    static_cast<QssAppWembricDialog_Fxm*>(context)->pressDrawing(text->lastPressPoint().x, text->lastPressPoint().y);
}

void QssAppWembricDialog_Fxm::nodeButtonPressed(QvGadget* gadget, void* context, int, int) {
    auto* self = static_cast<QssAppWembricDialog_Fxm*>(context);
    for (const NodeBox& box : self->nodeBoxes)
        if (box.button == gadget) {
            self->pressDrawing(box.x, box.y);
            return;
        }
}
