#pragma once
// The records of the mixer's grid: one mm_cellinfo per cell, made by the grid skin, which sets each cell's kind
// and rectangle. The variable data behind them belongs to the mixer: the units and the cache entry it points to
// are the mixer's to release before the grid goes.

#include <cstdint>

#include "base/QvString.h"

class QssFxP;
struct AudioCacheEntry;

// The composition settings of a cell.
struct OmbrileRule {
    int harmonizeWithOthers = 1;
    int othersHarmonizeWithMe = 1;
    QvString scaleRuleValues;
    int scaleRulePreset = 0;
    QvString harmonyRuleValues;
    int harmonyRulePreset = 0;
    int pitchOffset = 0;
    int rootChoice = 0;

    void copyFrom(const OmbrileRule& other) { *this = other; }
};

// A text the user put in place of what the content carries, and whether it is in use.
struct CellOverride {
    int enabled = 0;
    QvString text;

    void clear() {
        enabled = 0;
        text.clear();
    }
};

struct CellVariableData {
    QvString contentPath;       // the content, or the FX text of an FX cell
    int missing = 0;
    int streamSkipMs = 0;       // sskip
    int streamFlag = 0;         // mrl2: 1 plays the file as a stream
    int skipState = 0;          // 0 plays, 1 skipped, 2 silent
    int generativeLength = 0;
    int generativeRange = 0;
    int repeatCount = 1;
    int repeatRange = 0;
    int value7 = 0;
    int value8 = 0;
    int position = 0;           // reset on every load
    OmbrileRule rule;
    CellOverride networkSets;
    CellOverride effects;
    CellOverride pieceDocument;
    QssFxP* contentUnit = nullptr;    // the MIDI-side stream unit of MIDI, composition or synth-layer content
    QssFxP* memorySample = nullptr;
    AudioCacheEntry* cacheEntry = nullptr;

    // An empty cell keeps no overrides.
    void resetWhenEmpty() {
        if (contentPath.isNotEmpty()) return;
        networkSets.clear();
        effects.clear();
        pieceDocument.clear();
    }
};

struct mm_cellinfo {
    int kind = 0;
    int subKind = 0;
    int left = 0;
    int right = 0;
    int width = 0;
    int top = 0;
    int bottom = 0;
    int height = 0;
    CellVariableData data;

    void reset() { *this = mm_cellinfo(); }
};
