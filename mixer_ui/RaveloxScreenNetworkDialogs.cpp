// The screen's openers of the network sets and effect lines dialogs of a synth-layer cell. The dialog plays
// its edits on the cell's stream unit as they happen; OK keeps the result in the cell (and so in the mix),
// Cancel gives the unit the text it had. Either way the dialog closes 50 ms later, outside its own handler.
#include "editors/QssAppWembricDialog_Effects.h"
#include "editors/QssAppWembricDialog_Fxms.h"
#include "editors/WembricEditRecord.h"
#include "midi/QssMomMidifileMeta.h"
#include "mixer/QssAppRavelox.h"
#include "mixer_ui/RaveloxScreen.h"
#include "players/QssMomMidifileMetaUzm.h"
#include "sound/QssContext.h"
#include "sound/QssStreamUnit.h"
#include "synth/QvSampleSynthModel.h"
#include "ui/QvHostSurface.h"

namespace {

constexpr uint32_t kCloseNetworkDialogEvent = 0x7FFF86F0;

QssAppLibMidistream* midiStreamOf(QssFxP* unit) {
    if (auto* generic = dynamic_cast<QssAppLibGenericstream*>(unit))
        return dynamic_cast<QssAppLibMidistream*>(generic->midiUnit());
    return dynamic_cast<QssAppLibMidistream*>(unit);
}

QssMomMidifileMeta* contentOf(QssAppLibMidistream* stream) {
    const intptr_t object = stream ? stream->info(18) : 0;
    return object && !qvIsErrorResult(object) ? reinterpret_cast<QssMomMidifileMeta*>(object) : nullptr;
}

}  // namespace

// What an open dialog works on: it must stand until the dialog has closed.
struct RaveloxNetworkSession {
    RaveloxScreen* screen = nullptr;
    bool sets = true;  // else the effect lines
    int column = 0, row = 0;
    QssAppLibMidistream* stream = nullptr;
    StreamUnitCommandTarget target{nullptr};
    WembricEditRecord record;
    QvWidgetHandle dialog;

    const QvString& opening() const { return sets ? record.fxmsText : record.effectsText; }
    mm_cellinfo* cell() const { return screen->getApp() ? screen->getApp()->cellAt(column, row) : nullptr; }

    // What the dialog holds becomes the cell's own; unchanged is kept only when OK says so.
    void keep(QvDialog* dialog, bool unchangedToo) {
        auto* edited = dynamic_cast<QssAppWembricDialog*>(dialog);
        mm_cellinfo* c = cell();
        if (!c || !edited) return;
        char* text = edited->takeResultText();
        const QvString result = text ? text : "";
        qvFree(text);
        if (!unchangedToo && result.compare(opening()) == 0) return;
        CellOverride& override = sets ? c->data.networkSets : c->data.effects;
        override.enabled = 1;
        override.text = result;
    }
    static void onOk(void* context, QvDialog* dialog, intptr_t) {
        auto* s = static_cast<RaveloxNetworkSession*>(context);
        s->keep(dialog, true);
        s->screen->postEvent(kCloseNetworkDialogEvent, 0, 50);
    }
    static void onCancel(void* context, QvDialog*, intptr_t) {
        auto* s = static_cast<RaveloxNetworkSession*>(context);
        if (QssMomMidifileMeta* content = contentOf(s->stream)) {
            SoundLock hold(s->record.soundContext);
            if (s->sets) {
                content->setFxmsText(s->opening().c_str());
            } else if (auto* package = dynamic_cast<QssMomMidifileMetaUzm*>(content)) {
                package->applyEffectsText(s->opening().c_str());
            } else {
                content->setEffectsText(s->opening().c_str());
            }
        }
        s->screen->postEvent(kCloseNetworkDialogEvent, 0, 50);
    }
};

QvDialog* RaveloxScreen::networkDialog() const {
    if (!networkSession || !networkSession->dialog.surface) return nullptr;
    auto* dialog = dynamic_cast<QvDialog*>(networkSession->dialog.surface->resolve(networkSession->dialog.serial));
    return dialog && !dialog->isClosing() ? dialog : nullptr;
}

void RaveloxScreen::closeNetworkDialog() {
    if (QvDialog* dialog = networkDialog()) dialog->close();
}

void RaveloxScreen::closeNetworkDialogKeepingEdits(int column, int row) {
    QvDialog* dialog = networkDialog();
    if (!dialog || (column >= 0 && (column != networkSession->column || row != networkSession->row))) return;
    networkSession->keep(dialog, false);
    // What the closing dialog still sends reaches no unit: the cell's go next.
    networkSession->target = StreamUnitCommandTarget(nullptr);
    networkSession->stream = nullptr;
    dialog->close();
}

bool RaveloxScreen::openNetworkDialog(int dialog) {
    if (dialog != IRaveloxUi::kNetworkSetsEditor && dialog != IRaveloxUi::kEffectsEditor) return false;
    if (!app || closingDown || networkDialog()) return true;
    mm_cellinfo* cell = app->selectedCell();
    QssAppLibMidistream* stream = cell ? midiStreamOf(cell->data.contentUnit) : nullptr;
    QssMomMidifileMeta* content = contentOf(stream);
    if (!content) return true;

    auto session = std::make_shared<RaveloxNetworkSession>();
    session->screen = this;
    session->sets = dialog == IRaveloxUi::kNetworkSetsEditor;
    session->column = app->selectedColumn;
    session->row = app->selectedRow;
    session->stream = stream;
    session->target = StreamUnitCommandTarget(stream);
    WembricEditRecord& record = session->record;
    // The cell's own text where it has one, else the piece's.
    QvSampleSynthModel* model = content->sampleSynthModel();
    if (cell->data.networkSets.enabled)
        record.fxmsText = cell->data.networkSets.text;
    else if (model)
        record.fxmsText = model->networkSetsText();
    if (cell->data.effects.enabled)
        record.effectsText = cell->data.effects.text;
    else if (model)
        record.effectsText = model->effectsText();
    record.commandTarget = &session->target;
    record.audioFormat.size = sizeof(QssBlockFormat);
    record.audioFormat.sampleRate = app->sampleRate;
    record.sampleRate = app->sampleRate;
    record.soundContext = getSoundContext();
    record.fileOpener = this;

    QssDialogOpenParams open;
    open.owner = this;
    open.soundContext = record.soundContext;
    open.callbackContext = session.get();
    open.onOk = &RaveloxNetworkSession::onOk;
    open.onCancel = &RaveloxNetworkSession::onCancel;
    networkSession = session;
    keysOwed = true;
    QvDialog* made = createWembricDialog(session->sets ? "quorvane/wembric/fxms" : "quorvane/wembric/effects", this,
                                         &record, &open);
    if (made && !qvIsErrorResult(made)) {
        session->dialog = made->getHandle();
    } else {
        networkSession.reset();
        updateSoftKeys();
    }
    return true;
}

bool RaveloxScreen::networkDialogEvent(uint32_t code) {
    if (code != kCloseNetworkDialogEvent) return false;
    closeNetworkDialog();
    return true;
}
