#pragma once
// The one place where FX units are made: a class path names the unit, compared as a whole and
// without regard to letter case. Network texts use the short paths ("reverb", "c/lfo", "tg"),
// the application and the synthesis layer the long ones ("qss/fx/m/class"); both reach the same
// classes. The set of classes is fixed here; the first matching row wins.

#include <cstdint>

#include "sound/QssFxP.h"

class QvContext;

// The classes the registry knows. A row whose unit is not part of this build yet is still found,
// but creating it fails like an unknown path.
enum class FxUnitClass : int {
    None = 0,
    Network,
    Junction,
    ControllerJunction,
    NetworkSet,
    Chorus,
    Filter,
    Reverb,
    FastReverb,
    ControlAmplifier,
    ControlEnvelope,
    ControlLfo,
    ControlRandom,
    Amplifier,
    Compressor,
    Delay,
    Distortion,
    Equaliser,  // also "mom"
    Observer,
    Overdrive,
    ToneGenerator,
    DrumSynth,
    Oscillator,
    Particle,
    Composition,
};

// The row a class path selects, or None (null and the empty text included).
FxUnitClass findFxUnitClass(const char* classPath);
// True when this build can construct units of the class.
bool isFxUnitClassBuilt(FxUnitClass unitClass);

// The composition unit lives in a library above this one, which hands the registry its constructor
// (null withdraws it). The unit is made with the process-wide context that the record's
// sound-system context belongs to; without a sound-system context creation fails with -999.
using FxCompositionConstructor = QssFxP* (*)(QvContext* context);
void setFxCompositionConstructor(FxCompositionConstructor construct);

// Makes and initialises the unit of a class path. The result is the unit (reference count 1; the
// caller releases it), 0 after a successful probe (record->probe == 1: nothing stays allocated),
// or -999: unknown path, a class not in this build, no memory, or an init that refused (the unit
// is deleted). Test it with qvIsErrorResult before use. The record may be null.
intptr_t createFxUnit(const char* classPath, const QssFxPOpenRecord* record);
