#include "content/AudioGrid.h"

int AudioGrid::positionSlot(int kind) {
    switch (kind) {
    case 1: case 2: case 3: case 4: case 5: case 6: case 8: case 9: case 10: case 11: case 12: case 18: case 19:
    case 20: case 22: case 28:
        return kind;
    case 7: return 5;
    default: return -1;
    }
}

void AudioGrid::createCells(int columnCount, int rowCount) {
    cells.clear();
    if (columnCount > 0 && rowCount > 0) cells.resize(static_cast<size_t>(columnCount) * static_cast<size_t>(rowCount));
}

mm_cellinfo* AudioGrid::cellRecord(int column, int row) {
    if (row == specialRow) return &spare;
    if (column < 0) column = 1;
    if (row < 0) row = 0;
    if (row >= rows) return nullptr;
    const size_t index = static_cast<size_t>(column) + static_cast<size_t>(row) * static_cast<size_t>(columns);
    return index < cells.size() ? &cells[index] : nullptr;
}

void AudioGrid::setCellKind(int column, int row, int kind) {
    mm_cellinfo* cell = cellRecord(column, row);
    if (!cell) return;
    cell->kind = kind;
    if (kind == kCellGlobalFx || kind == kCellContent || kind == kCellTrackFx) cell->data.contentPath.clear();
    if (kind == kCellTrackRules) {
        trackRulesColumn = column;
        if (trackRulesFirstRow < 0) trackRulesFirstRow = row;
        return;
    }
    if (kind == kCellTrackFx) {
        if (trackFxFirstRow == 0) trackFxFirstRow = row;
        return;
    }
    const int slot = positionSlot(kind);
    if (slot < 0) return;
    // Column locks: the first one outside column 0 keeps the place.
    if (kind == kCellColumnLock && positions[slot].column > 0) return;
    positions[slot] = {column, row};
}

void AudioGrid::setCellSubKind(int column, int row, int subKind) {
    mm_cellinfo* cell = cellRecord(column, row);
    if (!cell) return;
    cell->subKind = subKind;
    if (subKind == kCellTools) positions[positionSlot(kCellTools)] = {column, row};
}

CellPosition AudioGrid::singleUsePosition(int kind) const {
    const int slot = positionSlot(kind);
    return slot < 0 ? CellPosition{} : positions[slot];
}

void AudioGrid::clearSingleUsePosition(int kind) {
    const int slot = positionSlot(kind);
    if (slot >= 0) positions[slot] = CellPosition{};
}
