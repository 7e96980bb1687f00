#pragma once
// Gain, ramp, pan, mix and soft-clip helpers on blocks of 8.24 samples (stereo interleaved
// left, right). They work in place on caller buffers, keep no state and allocate nothing.
// Sums wrap in 32 bits; only softClipBlock limits.

#include <cstdint>

void scaleSamples(int count, int32_t* block, int32_t gain);
void scaleBlockInto(int count, int32_t* destination, const int32_t* source, int32_t gain);
void mixAddScaled(int count, int32_t* destination, const int32_t* source, int32_t gain);
// Gain ramp from startGain to endGain in single precision: the first sample gets
// start + step, the last one end.
void rampGain(int count, int32_t* block, int32_t startGain, int32_t endGain);
// Identity within +-0.8, bending towards +-0.99296 beyond.
void softClipBlock(int32_t* block, int count);
// Pan (0..127, 64 centre) and gain ramps across a stereo block of count samples: the first
// frame uses the previous pan and gain, the new values are reached after the block.
void panGainRamp(int count, int32_t* block, int newPan, int previousPan, int32_t newGain, int32_t previousGain);
void panGain(int count, int32_t* block, int pan, int32_t gain);
// 16-bit PCM to 8.24 (s * 2^9), times gain unless it is exactly 1.0.
void convertPcm16Block(int count, int32_t* destination, const int16_t* source, int32_t gain);
// count destination samples from count / 2 mono 16-bit samples, each written twice.
void convertPcm16MonoToStereo(int count, int32_t* destination, const int16_t* source, int32_t gain);

// Source of mixPcmIntoBuffer: decoded PCM as the decoders hand it out, 16-bit signed or
// 8-bit signed (wave files' unsigned bytes are re-centred by their decoder).
struct QssPcmSource {
    int32_t channels;  // 1 or 2
    int32_t bits;      // 8 or 16
    int32_t reserved;
    int32_t useGain;          // 1: apply gain
    int32_t useChannelGains;  // 1: apply leftGain and rightGain (takes precedence)
    int32_t gain;
    int32_t leftGain;
    int32_t rightGain;
    const void* data;  // interleaved samples
};

struct QssPcmTarget {
    int32_t channels;  // 1 or 2
    int32_t reserved0;
    int32_t frames;
    int32_t reserved1;
    int32_t reserved2;
    void* reserved3;
    int32_t* data;  // 8.24 samples
};

// Converts target.frames frames of the source into the target, storing when overwrite is 1,
// adding otherwise. Returns 0, or -1 (nothing written) for a descriptor it cannot handle.
int mixPcmIntoBuffer(const QssPcmSource* source, const QssPcmTarget* target, int overwrite);
