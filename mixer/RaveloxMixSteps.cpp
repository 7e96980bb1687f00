#include "mixer/RaveloxMixSteps.h"

#include "base/QvBase.h"
#include "base/QvContext.h"
#include "base/QvFileSystem.h"
#include "mixer/QssAppRavelox.h"

namespace mixsteps {

int setCellFxText(QssAppRavelox& app, int column, int row, const char* text) {
    mm_cellinfo* cell = app.cellAt(column, row);
    if (!cell || !text) return QV_ERROR;
    if (text[0] != '<' && text[0] != 0) {
        QvFileSystem* fs = app.getContext() ? app.getContext()->getFileSystem() : nullptr;
        if (!fs || !fs->exists(text, 1)) return QV_ERROR;
    }
    cell->data.contentPath = text;
    return 0;
}

void saveTempoState(QssAppRavelox& app) { app.setTempoAndRoot(app.tempo.bpm, nullptr); }

// The application runs no mixer server of its own yet, so there is nothing to make again.
bool recreateMixerServer(QssAppRavelox&) { return true; }

void reloadGridCells(QssAppRavelox& app) {
    AudioGrid* grid = app.getGrid();
    if (!grid) return;
    for (int row = 0; row < grid->rows; ++row) {
        for (int column = 0; column < grid->columns; ++column) {
            const int kind = app.cellKind(column, row);
            if (kind == kCellContent) app.loadCell(column, row);
            if (kind == kCellGlobalFx || kind == kCellTrackFx) app.loadFxNetwork(column, row, 0);
        }
    }
}

bool fxCellOf(QssAppRavelox& app, int track, int* column, int* row) {
    AudioGrid* grid = app.getGrid();
    if (!grid) return false;
    const int wanted = track < 0 ? kCellGlobalFx : kCellTrackFx;
    for (int r = 0; r < grid->rows; ++r) {
        if (track >= 0 && app.trackOfRow(r) != track) continue;
        for (int c = 0; c < grid->columns; ++c) {
            if (app.cellKind(c, r) != wanted) continue;
            *column = c;
            *row = r;
            return true;
        }
    }
    return false;
}

}  // namespace mixsteps
