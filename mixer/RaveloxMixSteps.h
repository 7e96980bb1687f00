#pragma once
// The grid and mixer-server steps the mix readers end with, in one place. The readers call only these, so
// that the application's own operations take their place without touching the readers.

class QssAppRavelox;

namespace mixsteps {

// Stores an FX text in an FX cell: an inline network as it stands, else the text of the file it names. 0, or
// -999 when that file cannot be read.
int setCellFxText(QssAppRavelox& app, int column, int row, const char* text);
// Recomputes the bar figures from the rate and the tempo.
void saveTempoState(QssAppRavelox& app);
// False when the mixer server cannot be made.
bool recreateMixerServer(QssAppRavelox& app);
// Rebuilds every FX cell's network (disabled flags unchanged) and loads every content cell, an empty one
// without the overrides of the content it held.
void reloadGridCells(QssAppRavelox& app);

// The FX cell of a track (-1: the global FX cell); false when the grid has none.
bool fxCellOf(QssAppRavelox& app, int track, int* column, int* row);

}  // namespace mixsteps
