#pragma once
// The two records of a DLS wave that a note points at (DlsNoteData): the format block and the
// wave-sample settings (its "wsmp" chunk), as the bank holds them. The DLS reader fills them
// from untrusted files: loop start and length are not checked against the wave here, so a
// reader of the loop must bound them by the wave's frames.

#include <cstddef>
#include <cstdint>

// The WAVE format-chunk layout: the sample rate at byte 4, the bits per sample at byte 14.
struct DlsWaveFormat {
    uint16_t formatTag = 0;
    uint16_t channels = 0;
    uint32_t samplesPerSecond = 0;
    uint32_t averageBytesPerSecond = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
    uint16_t extraSize = 0;
};
static_assert(offsetof(DlsWaveFormat, samplesPerSecond) == 4 && offsetof(DlsWaveFormat, bitsPerSample) == 14);

struct DlsSampleSettings {
    uint16_t unityNote = 60;
    int16_t fineTune = 0;  // cents
    int32_t gain = 0;      // 1/655360 dB
    uint32_t options = 0;
    uint32_t loopCount = 0;
    uint32_t loopType = 0;    // 1: loop until the note is released
    uint32_t loopStart = 0;   // frames
    uint32_t loopLength = 0;  // frames

    // Keeps the loop inside frames frames; no frames, no loop.
    void clampLoop(int32_t frames) {
        if (frames <= 0) {
            loopCount = 0;
            loopStart = loopLength = 0;
            return;
        }
        const uint32_t n = static_cast<uint32_t>(frames);
        if (loopStart >= n) loopStart = n - 1;
        if (loopLength > n - loopStart) loopLength = n - loopStart;
    }
};
