#include "mixer/RaveloxMixSteps.h"

#include "mixer/QssAppRavelox.h"

namespace mixsteps {

int setCellFxText(QssAppRavelox& app, int column, int row, const char* text) {
    return app.setCellFxText(app.cellAt(column, row), text, -1);
}

void saveTempoState(QssAppRavelox& app) { app.saveTempoState(); }

bool recreateMixerServer(QssAppRavelox& app) { return app.recreateMixerServer() == 0; }

void reloadGridCells(QssAppRavelox& app) { app.reloadGridCells(); }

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
