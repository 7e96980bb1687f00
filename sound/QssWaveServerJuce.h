#pragma once
// The wave port over JUCE's ALSA and JACK device types; kept apart so that only one unit of the
// wave layer includes JUCE.

#include <memory>

#include "sound/QssWaveServer.h"

// A port of the given backend (Alsa or Jack), not yet open; null for any other backend or when
// memory runs out. Its open fails when the backend has no device or cannot run the format.
std::unique_ptr<QssWavePort> createJuceWavePort(QssWaveBackend backend, bool input);
