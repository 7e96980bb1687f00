#include "mixer_ui/FxSlotEditor.h"

#include <cstring>

#include "base/QvString.h"
#include "editors/QssEditorFactories.h"
#include "fx/FxNetwork.h"
#include "mixer/QssAppRavelox.h"
#include "mixer_ui/RaveloxScreen.h"
#include "sound/QssAudioCapture.h"
#include "sound/QssContext.h"
#include "ui/QvDialog.h"

namespace {

// The first unit that is no controller, else the first unit; -1 for none.
int editedNode(const QssFxM* network) {
    int first = -1;
    for (int n = 1; n < network->nodeCount(); ++n) {
        const QssFxMNode* node = network->node(n);
        if (!node || !node->unit || node->junction) continue;
        if (first < 0) first = n;
        if (!node->controller) return n;
    }
    return first;
}

QssFxM* readNetwork(const char* fxText, QssContext* sound) {
    if (!fxText || *fxText != '<') return nullptr;
    auto* network = new QssFxM;
    QssFxPOpenRecord record;
    record.data = fxText;
    record.dataLength = static_cast<int32_t>(std::strlen(fxText));
    record.userData = sound;
    if (!network->init(&record)) {
        delete network;
        return nullptr;
    }
    return network;
}

}  // namespace

FxSlotEditor* FxSlotEditor::open(QvWidget* parent, QssContext* sound, const char* fxText, QssFxM* live,
                                 int sampleRate, Done done) {
    QssFxM* network = readNetwork(fxText, sound);
    if (!network) return nullptr;
    const int node = editedNode(network);
    QssFxP* unit = node > 0 ? network->node(node)->unit : nullptr;
    const char* key = unit ? reinterpret_cast<const char*>(unit->info(QssFxP::kInfoEditorKey)) : nullptr;
    if (!key || qvIsErrorResult(key)) {
        network->release();
        return nullptr;
    }
    auto* self = new FxSlotEditor;
    self->init();
    self->sound = sound;
    self->text = network;
    self->node = node;
    self->done = std::move(done);
    // The live network must have the same unit there; otherwise its changes reach nothing.
    const QssFxMNode* liveNode = live ? live->node(node) : nullptr;
    if (liveNode && liveNode->unit && liveNode->classPath && network->node(node)->classPath &&
        std::strcmp(liveNode->classPath, network->node(node)->classPath) == 0) {
        self->live = live;
        live->retain();
    }

    QssDialogOpenParams params;
    params.owner = parent;
    params.soundContext = sound;
    params.text = network->node(node)->parameterText;
    params.textLength = params.text ? static_cast<int32_t>(std::strlen(params.text)) : 0;
    params.callbackContext = self;
    params.onOk = &FxSlotEditor::onOk;
    params.onCancel = &FxSlotEditor::onCancel;
    params.onChange = &FxSlotEditor::onChange;
    QvDialog* dialog = createFxEditorDialog(key, parent, &params);
    if (!dialog || qvIsErrorResult(dialog)) {
        self->release();
        return nullptr;
    }
    self->dialog = dialog;
    dialog->sendMessage(1, sampleRate);
    return self;
}

FxSlotEditor::~FxSlotEditor() {
    if (text) text->release();
    if (live) live->release();
}

void FxSlotEditor::discard() {
    done = nullptr;
    dialog = nullptr;
    release();
}

void FxSlotEditor::onChange(void* context, QvDialog*, intptr_t, const char*, const char* fullText) {
    auto* self = static_cast<FxSlotEditor*>(context);
    self->full = fullText ? fullText : "";
    if (!self->live) return;
    if (self->sound) self->sound->lock();
    if (const QssFxMNode* n = self->live->node(self->node)) {
        if (n->unit) {
            n->unit->setParameters(self->full.c_str());
            ++self->applied;
        }
    }
    if (self->sound) self->sound->unlock();
}

void FxSlotEditor::onOk(void* context, QvDialog*, intptr_t) {
    auto* self = static_cast<FxSlotEditor*>(context);
    // Only the text copy is edited here: its unit is no live one.
    if (!self->full.empty()) self->text->editParameter(self->node, self->full.c_str());
    const QvString fxText = self->text->writeText();
    self->finish(fxText.c_str());
}

void FxSlotEditor::onCancel(void* context, QvDialog*, intptr_t) {
    static_cast<FxSlotEditor*>(context)->finish(nullptr);
}

void FxSlotEditor::finish(const char* fxText) {
    if (dialog) dialog->close();
    dialog = nullptr;
    Done d = std::move(done);
    if (d) d(fxText);
    release();
}

FxSlotEditor* openFxSlotUnitEditor(RaveloxScreen* screen) {
    QssAppRavelox* app = screen ? screen->getApp() : nullptr;
    mm_cellinfo* cell = app ? app->selectedCell() : nullptr;
    if (!cell || app->fxSlotEditor) return nullptr;
    const int column = app->selectedColumn, row = app->selectedRow;
    const int slot = app->fxSlotOfCell(column, row, cell->kind);
    if (slot < 0) return nullptr;
    FxSlotEditor* editor = FxSlotEditor::open(
        screen, screen->getSoundContext(), cell->data.contentPath.c_str(), app->slotNetwork(slot), app->sampleRate,
        [screen, app, column, row](const char* fxText) {
            app->fxSlotEditor = nullptr;
            mm_cellinfo* c = app->cellAt(column, row);
            if (fxText && c) app->setCellFxText(c, fxText, -1);
            // The editor took its keys along: the screen's come back.
            screen->updateSoftKeys();
            screen->repaint();
        });
    app->fxSlotEditor = editor;
    return editor;
}

FxSlotEditor* editFxSlot(QvWidget* dialog, AudioCapture* holder, const char* text) {
    if (!holder) return nullptr;
    const std::string fxText = text ? text : holder->inputFxText();
    return FxSlotEditor::open(dialog, dialog ? dialog->getSoundContext() : nullptr, fxText.c_str(),
                              dynamic_cast<QssFxM*>(holder->inputFxNetwork()), holder->captureRate(),
                              [holder](const char* newText) {
                                  if (newText) holder->setInputFx(newText, -1);
                              });
}

FxSlotEditor* openFxSlotNetworkEditor(RaveloxScreen*) { return nullptr; }
