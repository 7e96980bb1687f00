#pragma once
// The end-to-end mix's cells, as its test lays them out before saving the mix and as the offline mix-down
// benchmark plays it: track 0 goes between its two loops, tracks 1 and 2 play their one cell (the MIDI beat and
// the composition), every other cell is skipped, an observer sits on track 0's FX cell and every track is at
// full volume. The folder holds one.wav, two.wav, note.mid and piece.ombrile.

#include <string>

#include "content/AudioGrid.h"
#include "mixer/QssAppRavelox.h"

namespace e2emix {

// The column of track 0's FX cell, or -1 when the grid has none.
inline int layOutEndToEndMix(QssAppRavelox& a, const std::string& folder, int bpm) {
    const AudioGrid* grid = a.getGrid();
    a.tempo = QvTempo{bpm, 4, 4};
    a.rootName = "C";
    auto cell = [&](int t, int c) { return a.cellAt(grid->firstTrackColumn + c, grid->firstTrackRow + t); };
    auto put = [&](int t, int c, const char* file, int repeats, int generative) {
        CellVariableData& d = cell(t, c)->data;
        d.contentPath = (folder + file).c_str();
        d.repeatCount = repeats;
        d.generativeLength = generative;
    };
    put(0, 0, "one.wav", 2, 0);
    put(0, 1, "two.wav", 2, 0);
    put(1, 0, "note.mid", 1, 0);
    put(2, 0, "piece.ombrile", 1, 2);
    // The sequencer draws only between track 0's two loops.
    for (int t = 0; t < grid->trackCount; ++t)
        for (int c = t == 0 ? 2 : t < 3 ? 1 : 0; c < grid->cellsPerTrack; ++c) cell(t, c)->data.skipState = 1;
    int fxColumn = -1;
    for (int c = 0; c < grid->columns; ++c)
        if (a.cellKind(c, grid->firstTrackRow) == kCellTrackFx) fxColumn = c;
    if (fxColumn >= 0)
        a.cellAt(fxColumn, grid->firstTrackRow)->data.contentPath = "<fxm><unit t=\"qss/fx/p/observer/class\"/></fxm>";
    for (size_t t = 0; t < a.trackVolume.size(); ++t) a.trackVolume[t] = 127;
    return fxColumn;
}

}  // namespace e2emix
