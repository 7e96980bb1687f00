#pragma once
// The wave-sample settings of a DLS region or wave (its "wsmp" chunk), as the bank holds them
// and as the tone generators read them through DlsNoteData::sampleInfo. The DLS reader fills it
// from untrusted files: loop start and length are not checked against the wave here, so a
// reader of the loop must bound them by the wave's frames.

#include <cstdint>

struct DlsSampleSettings {
    uint16_t unityNote = 0;
    int16_t fineTune = 0;  // cents
    int32_t gain = 0;      // 1/655360 dB
    uint32_t options = 0;
    uint32_t loopCount = 0;
    uint32_t loopType = 0;  // 1: loop until the note is released
    uint32_t loopStart = 0;   // frames
    uint32_t loopLength = 0;  // frames
};
