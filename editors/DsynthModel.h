#pragma once
// The drum-synth editor's values without any gadget: thirty parameters of two oscillators and a filter
// section, each with its own envelope, on 27 knobs, two checkboxes and a type list.
//
// Two columns per parameter stay apart: the value the changed-only text compares against, and the value the
// editor starts from before the unit's text is read. They differ for the filter attack and both oscillator
// levels, so an editor opened on no text already reports those three as changed.

#include <cstdint>

#include "editors/UnitEditorText.h"

struct DsynthModel {
    static constexpr int32_t kUnity = 1 << 24;
    static constexpr int kParams = 30;
    static constexpr int kKnobCount = 27;
    // The parameters that no knob moves.
    static constexpr int kClickId = 1280, kTypeId = 1289, kNotesId = 1290;
    static const UnitKnobRow kKnobs[kKnobCount];
    static const char* const kTypeRows[3];

    struct Param {
        int id;
        int precision;  // decimals of an 8.24 value; -1 an integer
        int32_t compared;
        int32_t starts;
        const char* knob;  // null: no knob
        int kind;
    };
    static const Param kTable[kParams];

    int32_t values[kParams] = {};

    DsynthModel() { clear(); }
    void clear();                 // the starting values
    void read(const char* text);  // starting values, then the text's pairs (null: none)
    void applyParam(int id, int32_t value);
    void write(QvString* nonDefault, QvString* full) const;

    int32_t value(int id) const;
    void setValue(int id, int32_t v);

    int knobPosition(int knob) const;
    void setKnobPosition(int knob, int position);
    QvString knobLabel(int knob) const;
    // The parameter a knob moves.
    static int paramOfKnob(int knob);
};
