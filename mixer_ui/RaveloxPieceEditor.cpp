// The screen's opener of the piece editor over the selected cell's composition, and the owner's side the
// editor calls: loads into the cell under the sound-system lock, and the lock itself. OK keeps the edited
// piece in the cell (the mix writes it); Cancel puts back what the cell played when the editor opened. Either
// closes the editor a moment later, outside its own handler.
#include <cstring>

#include "base/QvContext.h"
#include "base/QvFileSystem.h"
#include "composer/FxPOmbrile.h"
#include "editors/QssAppWembricDialog_File_Ombrile.h"
#include "mixer/QssAppRavelox.h"
#include "mixer_ui/RaveloxScreen.h"
#include "piece/PieceJson.h"
#include "sound/QssContext.h"
#include "ui/QvHostSurface.h"

struct RaveloxPieceEditorSession {
    mm_cellinfo* cell = nullptr;
    QvString remembered;  // the piece text the cell played at opening
    bool hasRemembered = false;
    QvWidgetHandle dialog;
};

namespace {
constexpr int kCloseDelayMs = 50;
constexpr intptr_t kOwnerTag = 99;
}  // namespace

void RaveloxScreen::openPieceEditor() {
    mm_cellinfo* cell = app && !closingDown ? app->selectedCell() : nullptr;
    FxPOmbrile* unit = cell ? ombrileCompositionOf(cell->data.contentUnit) : nullptr;
    if (!unit || pieceEditor()) return;
    auto session = std::make_shared<RaveloxPieceEditorSession>();
    session->cell = cell;
    const CellOverride& edited = cell->data.pieceDocument;
    if (edited.enabled && edited.text.isNotEmpty()) {
        session->remembered = edited.text;
        session->hasRemembered = true;
    } else if (unit->getFile()) {
        session->hasRemembered = pieceUrlTextToString(unit->getFile(), session->remembered);
    }

    OmbrileEditorData data;
    data.streamUnit = cell->data.contentUnit;
    QssDialogOpenParams params;
    params.size = sizeof params;
    params.owner = this;
    params.soundContext = getSoundContext();
    params.callbackContext = this;
    params.user = kOwnerTag;
    params.onOk = &RaveloxScreen::onPieceEditorOk;
    params.onCancel = &RaveloxScreen::onPieceEditorCancel;
    keysOwed = true;
    QvDialog* dialog = createWembricDialog(QssAppWembricDialog_File_Ombrile::kPath, this, &data, &params);
    auto* editor = qvIsErrorResult(dialog) ? nullptr : dynamic_cast<QssAppWembricDialog_File_Ombrile*>(dialog);
    if (!editor) {
        updateSoftKeys();
        return;
    }
    editor->setFileEditor(this, cell);
    session->dialog = editor->getHandle();
    pieceSession = std::move(session);
}

QvDialog* RaveloxScreen::pieceEditor() const {
    if (!pieceSession || !pieceSession->dialog.surface) return nullptr;
    auto* dialog = dynamic_cast<QvDialog*>(pieceSession->dialog.surface->resolve(pieceSession->dialog.serial));
    return dialog && !dialog->isClosing() ? dialog : nullptr;
}

void RaveloxScreen::onPieceEditorOk(void* self, QvDialog* dialog, intptr_t) {
    auto* screen = static_cast<RaveloxScreen*>(self);
    auto* editor = dynamic_cast<QssAppWembricDialog_File_Ombrile*>(dialog);
    if (!screen->pieceSession || !editor) return;
    if (char* text = editor->takeResultText()) {
        screen->pieceSession->cell->data.pieceDocument = CellOverride{1, text};
        qvFree(text);
    }
    screen->postEvent(kClosePieceEditorEvent, 0, kCloseDelayMs);
}

void RaveloxScreen::onPieceEditorCancel(void* self, QvDialog*, intptr_t) {
    auto* screen = static_cast<RaveloxScreen*>(self);
    RaveloxPieceEditorSession* session = screen->pieceSession.get();
    if (!session) return;
    if (session->hasRemembered)
        screen->loadPiece(session->cell, "", session->remembered.c_str(), session->remembered.length());
    screen->postEvent(kClosePieceEditorEvent, 0, kCloseDelayMs);
}

void RaveloxScreen::closePieceEditor() {
    if (QvDialog* dialog = pieceEditor()) dialog->close();
    pieceSession.reset();
}

void RaveloxScreen::closePieceEditorKeepingEdits(int column, int row) {
    auto* editor = dynamic_cast<QssAppWembricDialog_File_Ombrile*>(pieceEditor());
    RaveloxPieceEditorSession* session = pieceSession.get();
    if (!editor || !session || (column >= 0 && session->cell != app->cellAt(column, row))) return;
    if (char* text = editor->takeResultText()) {
        if (!session->hasRemembered || session->remembered.compare(text) != 0)
            session->cell->data.pieceDocument = CellOverride{1, text};
        qvFree(text);
    }
    closePieceEditor();
}

bool RaveloxScreen::loadPiece(mm_cellinfo* cell, const char* file, const void* data, int length) {
    FxPOmbrile* unit = cell ? ombrileCompositionOf(cell->data.contentUnit) : nullptr;
    if (!unit) return false;
    unsigned char* bytes = nullptr;
    if (file && *file) {
        QvFileSystem* fs = getContext() ? getContext()->getFileSystem() : nullptr;
        bytes = fs ? fs->loadFile(file, &length) : nullptr;
        if (!bytes) return false;
        data = bytes;
    }
    bool loaded = false;
    {
        SoundLock hold(getSoundContext());
        const bool wasPlaying = unit->isStarted();
        loaded = unit->open(data, length);
        // A playing cell goes on playing the piece it now has.
        if (loaded && wasPlaying) unit->setParameter(FxPOmbrile::kParamStart, 1);
    }
    if (bytes) qvFree(bytes);
    if (loaded && app) app->applyMixSettings(cell);
    return loaded;
}

void RaveloxScreen::lockSoundSystem() {
    if (QssContext* sound = getSoundContext()) sound->lock();
}

void RaveloxScreen::unlockSoundSystem() {
    if (QssContext* sound = getSoundContext()) sound->unlock();
}
