#pragma once
// Small banks for the reader's tests, made with the project's own writer.

#include <cstdint>
#include <vector>

#include "tools/DlsWriter.h"

namespace fixtures {

inline dlswriter::Wave monoWave16(std::vector<int16_t> samples, uint16_t unityNote = 60) {
    dlswriter::Wave w;
    w.data = dlswriter::pcm16Bytes(samples);
    w.settings.unityNote = unityNote;
    return w;
}

inline dlswriter::Region region(uint16_t keyLow, uint16_t keyHigh, uint32_t cue, bool ownSettings = true) {
    dlswriter::Region r;
    r.keyLow = keyLow;
    r.keyHigh = keyHigh;
    r.tableIndex = cue;
    r.hasSettings = ownSettings;
    return r;
}

inline dlswriter::Instrument instrument(uint32_t bank, uint32_t program, std::vector<dlswriter::Region> regions) {
    dlswriter::Instrument in;
    in.bank = bank;
    in.program = program;
    in.regions = std::move(regions);
    return in;
}

// One instrument (program 0, bank 0) on one wave.
inline dlswriter::Bank oneWaveBank(dlswriter::Wave wave) {
    dlswriter::Bank b;
    b.waves.push_back(std::move(wave));
    b.instruments.push_back(instrument(0, 0, {region(0, 127, 0)}));
    return b;
}

}  // namespace fixtures
