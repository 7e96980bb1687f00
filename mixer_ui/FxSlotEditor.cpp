#include "mixer_ui/FxSlotEditor.h"

#include <cstring>
#include <string>

#include "base/QvContext.h"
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

std::string cellNetworkText(QssAppRavelox* app, const mm_cellinfo* cell) {
    std::string text = cell ? cell->data.contentPath.c_str() : "";
    // A cell may name a network file (a new mix from a pak does in its global FX cell): its text is the file's.
    if (text.empty() || text[0] == '<' || !app || !app->getContext()) return text;
    int size = 0;
    unsigned char* bytes = app->getContext()->loadFile(text.c_str(), &size);
    const bool read = bytes && !qvIsErrorResult(bytes);
    text = read ? std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(size)) : "";
    if (read) qvFree(bytes);
    return text;
}

FxSlotEditor* FxSlotEditor::open(QvWidget* parent, QssContext* sound, const char* fxText, QssFxM* live,
                                 int sampleRate, Done done, bool* noEditor) {
    if (noEditor) *noEditor = false;
    QssFxM* network = readNetwork(fxText, sound);
    if (!network) return nullptr;
    const int node = editedNode(network);
    QssFxP* unit = node > 0 ? network->node(node)->unit : nullptr;
    const char* key = unit ? reinterpret_cast<const char*>(unit->info(QssFxP::kInfoEditorKey)) : nullptr;
    if (!key || qvIsErrorResult(key)) {
        if (noEditor) *noEditor = unit != nullptr;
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

void FxSlotEditor::closeKeepingEdits() {
    if (app)
        onNetworkOk(this, dialog, 0);
    else if (!full.empty())
        onOk(this, dialog, 0);
    else
        finish(nullptr);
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
    const std::string text = cellNetworkText(app, cell);
    bool noEditor = false;
    FxSlotEditor* editor = FxSlotEditor::open(
        screen, screen->getSoundContext(), text.c_str(), app->slotNetwork(slot), app->sampleRate,
        [screen, app, column, row](const char* fxText) {
            app->fxSlotEditor = nullptr;
            mm_cellinfo* c = app->cellAt(column, row);
            if (fxText && c) app->setCellFxText(c, fxText, -1);
            // The editor took its keys along: the screen's come back.
            screen->updateSoftKeys();
            screen->repaint();
        },
        &noEditor);
    if (noEditor) screen->showAlert(app->namedText("no_unit_editor"), app->namedText("no_unit_editor_why"));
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

// ---------------------------------------------------------------- the network side

FxSlotEditor* FxSlotEditor::openNetwork(QvWidget* parent, QssAppRavelox* app, int column, int row,
                                        IWembricFxmOpen* opener, Done done) {
    mm_cellinfo* cell = app ? app->cellAt(column, row) : nullptr;
    const int slot = cell ? app->fxSlotOfCell(column, row, cell->kind) : -1;
    if (slot < 0) return nullptr;
    const std::string text = cellNetworkText(app, cell);
    auto* self = new FxSlotEditor;
    self->init();
    self->sound = app->getSoundContext();
    self->app = app;
    self->column = column;
    self->row = row;
    self->sampleRate = app->sampleRate;
    self->opener = opener;
    self->done = std::move(done);
    self->liveNetwork = [app, slot] { return app->slotNetwork(slot); };

    QssFxmEditorOpenParams params;
    params.owner = parent;
    params.text = text.empty() ? nullptr : text.c_str();
    params.textLength = static_cast<int32_t>(text.size());
    params.audioFormat = mixerBlockFormat(app);
    params.soundContext = self->sound;
    params.callbackContext = self;
    params.onOk = &FxSlotEditor::onNetworkOk;
    params.onCancel = &FxSlotEditor::onNetworkCancel;
    params.polyphony = 0;
    params.flags = QssFxmEditorOpenParams::kFxNetwork;
    params.edit = self;
    params.fileOpener = self;
    QvDialog* dialog = createFxmEditorDialog(parent, &params);
    if (!dialog || qvIsErrorResult(dialog)) {
        self->release();
        return nullptr;
    }
    self->dialog = dialog;
    return self;
}
void FxSlotEditor::onUnitParameters(QssAppWembricDialog_Fxm*, int node, const char*, const char* fullText) {
    QssFxM* network = liveNetwork ? liveNetwork() : nullptr;
    if (!network || !fullText) return;
    if (sound) sound->lock();
    if (const QssFxMNode* n = network->node(node); n && n->unit) {
        n->unit->setParameters(fullText);
        ++applied;
    }
    if (sound) sound->unlock();
}

void FxSlotEditor::editLiveNetwork(int id, const void* record) {
    QssFxM* network = liveNetwork ? liveNetwork() : nullptr;
    if (!network) return;
    if (sound) sound->lock();
    network->setParameter(id, reinterpret_cast<intptr_t>(record));
    ++applied;
    if (sound) sound->unlock();
}

void FxSlotEditor::onInputLevel(QssAppWembricDialog_Fxm*, const FxmEditorInput& input) {
    editLiveNetwork(QssFxM::kJunctionInput, &input);
}

void FxSlotEditor::onControllerScale(QssAppWembricDialog_Fxm*, const FxmEditorConnection& connection) {
    editLiveNetwork(QssFxM::kControllerLink, &connection);
}

void FxSlotEditor::onNetworkText(QssAppWembricDialog_Fxm*, const char* text, int length) {
    mm_cellinfo* cell = app ? app->cellAt(column, row) : nullptr;
    if (!cell || !text || length < 0) return;
    // The playing network follows the edit; the slot keeps whether it was on.
    cell->data.contentPath = QvString(text, length);
    app->loadFxNetwork(column, row, 0);
}

QvDialog* FxSlotEditor::openUnitEditor(QssAppWembricDialog_Fxm* network, const char* editorKey,
                                       const QssDialogOpenParams* params) {
    if (!params) return nullptr;
    QvWidget* parent = params->owner ? params->owner : (network ? network->getParent() : nullptr);
    QvDialog* editor = createFxEditorDialog(editorKey, parent, params);
    if (!editor || qvIsErrorResult(editor)) return nullptr;
    editor->sendMessage(1, sampleRate);
    return editor;
}

const char* FxSlotEditor::getLastFilePath(QssAppWembricDialog_Fxm*) { return "quorvane/ravelox/fx"; }

QvStream* FxSlotEditor::openFxmStream(QvDialog* d, const char* path, const char* mode) {
    return opener ? opener->openFxmStream(d, path, mode) : nullptr;
}

void FxSlotEditor::onNetworkOk(void* context, QvDialog* d, intptr_t) {
    auto* self = static_cast<FxSlotEditor*>(context);
    auto* network = dynamic_cast<QssAppWembricDialog_Fxm*>(d);
    char* text = network ? network->takeResultText() : nullptr;
    const std::string written = text ? text : "";
    qvFree(text);
    self->finish(written.c_str());
}

void FxSlotEditor::onNetworkCancel(void* context, QvDialog*, intptr_t) {
    auto* self = static_cast<FxSlotEditor*>(context);
    QssAppRavelox* owner = self->app;
    const int c = self->column, r = self->row;
    const bool touched = self->applied > 0;
    self->finish(nullptr);
    // Parameters, levels and scales were set on the playing network itself: it is built again from the text.
    if (touched && owner) owner->loadFxNetwork(c, r, 0);
}

FxSlotEditor* openFxSlotNetworkEditor(RaveloxScreen* screen) {
    QssAppRavelox* app = screen ? screen->getApp() : nullptr;
    if (!app || app->fxSlotEditor || !app->selectedCell()) return nullptr;
    const int column = app->selectedColumn, row = app->selectedRow;
    const std::string opening = app->selectedCell()->data.contentPath.c_str();
    FxSlotEditor* editor = FxSlotEditor::openNetwork(
        screen, app, column, row, screen, [screen, app, column, row, opening](const char* fxText) {
            app->fxSlotEditor = nullptr;
            if (mm_cellinfo* c = app->cellAt(column, row)) {
                // OK keeps the written network; anything else the text the cell had.
                const std::string text = fxText ? fxText : opening;
                if (text != c->data.contentPath.c_str()) {
                    c->data.contentPath = text.c_str();
                    app->loadFxNetwork(column, row, 0);
                }
            }
            screen->updateSoftKeys();
            screen->repaint();
        });
    app->fxSlotEditor = editor;
    return editor;
}
