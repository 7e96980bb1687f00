#pragma once
// The piece-wide settings of a playing piece: tempo, metre, length and gap, root and the piece's own rules.
// The composer builds it from the Piece instance; every value reaches it through the parameter table's apply
// callbacks (applyPieceParameter), each clamped to its parameter's range before use, so a broken piece cannot
// make a tempo of 0 (a division by zero later) or a length of 0.

#include <cstdint>

#include "composer/ObRuntimeClass.h"
#include "composer/ObRuntimeHelpers.h"

class Composer;
class FJRule;
class HRule;
class SRule;

class Piece : public ObRuntimeClass {
public:
    Piece(Composer* composer, Ombrile_File_ObjectInstance* instance);
    ~Piece() override = default;

    int runtimeKind() const override { return 1; }

    // ---- Apply callbacks (one per parameter; the value's text is read and clamped) ----
    void setTempo(Ombrile_File_ParameterInstance* value);               // 10
    void setTempoRange(Ombrile_File_ParameterInstance* value);          // 11
    void setMetre(Ombrile_File_ParameterInstance* value);               // 14
    void setLength(Ombrile_File_ParameterInstance* value);              // 15
    void setLengthRange(Ombrile_File_ParameterInstance* value);         // 16
    void setGap(Ombrile_File_ParameterInstance* value);                 // 17
    void setGapRange(Ombrile_File_ParameterInstance* value);            // 18
    void setRoots(Ombrile_File_ParameterInstance* value);               // 19
    void setNextNoteRules(Ombrile_File_ParameterInstance* value);       // 25
    void setHarmonyRules(Ombrile_File_ParameterInstance* value);        // 26
    void setScaleRules(Ombrile_File_ParameterInstance* value);          // 27
    void setTempoEnvelopeRange(Ombrile_File_ParameterInstance* value);  // 71
    void setTempoEnvelope(Ombrile_File_ParameterInstance* value);       // 72
    void setTempoChange(Ombrile_File_ParameterInstance* value);         // 73
    void setAutoRestart(Ombrile_File_ParameterInstance* value);         // 291
    void setLengthUnits(Ombrile_File_ParameterInstance* value);         // 324
    // Dispatches by the value's parameter id; other ids change nothing.
    void apply(Ombrile_File_ParameterInstance* value);

    // tempo + upTo(tempo range) from the engine generator; units per minute = effective tempo x time base.
    void recomputeTempo();

    int barTicks() const { return metre.barTicks; }
    int64_t timeBase() const;

    Composer* composer;
    double effectiveTempo = 60.0;
    int64_t unitsPerMinute = 60 * 960;  // tempo 60 until the tempo callbacks run
    int32_t tempo = 60;
    const int32_t* tempoEnvelope = nullptr;  // 101 16.16 points, owned by the value
    int32_t tempoRange = 0;
    int32_t tempoEnvelopeRange = 0;
    uint8_t tempoChange = 0;
    int32_t root = 60;
    FJRule* nextNoteRule = nullptr;
    HRule* harmonyRule = nullptr;
    SRule* scaleRule = nullptr;
    ObMetre metre;
    int32_t pieceLength = 0;
    int32_t pieceLengthRange = 0;
    int32_t pieceGap = 0;
    int32_t pieceGapRange = 0;
    uint8_t lengthInBars = 0;  // 1 bars, 0 seconds
    int32_t effectiveLength = 0;
    int32_t effectiveGap = 0;
};

// The piece handler of the parameter table.
void applyPieceParameter(ObRuntimeClass* runtime, Ombrile_File_ParameterInstance* value);
// The change-hook handler: the runtime object's notifyChanged.
void applyRuntimeChangeHook(ObRuntimeClass* runtime, Ombrile_File_ParameterInstance* value);
// Installs the piece, rule and change-hook handlers, keeping the voice handler already installed.
void installPieceApplyHandlers();

// The integer value of a parameter text (qvAtol) clamped to the parameter's minimum..maximum when the row has
// bounds; texts of rows without bounds are read as they stand.
int32_t obClampedParameterValue(const Ombrile_File_ParameterInstance* value);
