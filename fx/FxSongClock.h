#pragma once
// The song clock of the process-wide context behind a unit's open record, or null when the record names no
// sound-system context or nothing registered a clock.

#include "base/QvSongClock.h"
#include "sound/QssFxP.h"

QvSongClock* fxSongClockOf(const QssFxPOpenRecord* record);
