#pragma once
// The song clock as the units below the composition engine see it: the position of whatever plays, in ticks
// at 60 a beat, and its tempo. The mixer writes both before each block on the audio thread; tempo-synchronised
// units read them there. The composition engine's shared clock implements it and registers itself in the
// process-wide context.

#include <cstdint>

class QvSongClock {
public:
    virtual int64_t songPosition() const = 0;
    virtual int32_t songTempo() const = 0;
    virtual ~QvSongClock() = default;
};
