#pragma once
// The mixer's grid of cells: rows x columns records, row after row, with the counts the mixer's tracks and
// server are laid out by and the positions of the control cells that occur once.

#include <vector>

#include "content/CellInfo.h"

// Cell kinds the grid gives a role to.
enum RaveloxCellKind : int {
    kCellNone = 0,
    kCellMuteSoloMode = 1,
    kCellPlayStop = 2,
    kCellRecordMix = 3,
    kCellMixSettings = 4,
    kCellTools = 5,
    kCellRecordMic = 6,
    kCellToolsShared = 7,
    kCellClear = 10,
    kCellGlobalFx = 11,
    kCellEqualiser = 12,
    kCellTrackVolume = 13,
    kCellTrackMuteSolo = 14,
    kCellContent = 15,
    kCellTrackRules = 16,
    kCellTrackFx = 17,
    kCellBlank = 18,
    kCellStoreRecall = 19,
    kCellColumnLock = 20,
    kCellVideo = 28,
    kCellVolumePanToggle = 29,
};

struct CellPosition {
    int column = -1;
    int row = -1;
};

class AudioGrid {
public:
    static constexpr int kMaxKind = 29;

    AudioGrid() = default;
    virtual ~AudioGrid() = default;
    AudioGrid(const AudioGrid&) = delete;
    AudioGrid& operator=(const AudioGrid&) = delete;

    // The record of a cell, or null. The special row gives the spare record whatever the column; a negative
    // column counts as column 1 and a negative row as row 0; rows past the grid, and places past the array,
    // give null. A column at or past the column count names a cell of the next row.
    mm_cellinfo* cellRecord(int column, int row);

    // Stores the kind; FX and content cells lose their text; control cells that occur once have their place
    // recorded (the last one wins).
    void setCellKind(int column, int row, int kind);
    // Stores the sub-kind; sub-kind 5 records the tools place as well.
    void setCellSubKind(int column, int row, int subKind);

    // The recorded place of a kind that occurs once ((-1, -1) when none); kinds 5 and 7 share one place.
    CellPosition singleUsePosition(int kind) const;

    std::vector<mm_cellinfo> cells;
    int columns = 0;
    int visibleColumns = 0;
    int serverColumns = 0;
    int serverCellsPerTrack = 0;
    int rows = 0;
    int trackCount = 0;
    int cellsPerTrack = 0;
    int trackSlots = 0;
    int firstTrackColumn = 0;
    int firstTrackRow = 0;

    int trackRulesColumn = -1;
    int trackRulesFirstRow = -1;
    int trackFxFirstRow = 0;
    int specialRow = -1;
    mm_cellinfo spare;

protected:
    // A fresh array of rows x columns empty records.
    void createCells(int columnCount, int rowCount);
    void clearSingleUsePosition(int kind);

private:
    static int positionSlot(int kind);
    CellPosition positions[kMaxKind + 1];
};
