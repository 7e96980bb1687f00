#pragma once
// The sound system's numeric audio helpers: linear sample-rate conversion of one block, a
// fixed-ratio resampler with a period detector for time stretching, conversions between PCM and
// 8.24 engine samples. All work into caller buffers, allocate nothing and use integers only (but
// for the single-precision step of a block conversion).
//
// The pan law, the sine table, the PCM reformatter and the stereo (de)interleavers live in the
// fixed-point leaf below and are reached through this header too.

#include <cstdint>

#include "dsp/FixedMath.h"  // interleaveStereo, deinterleaveStereo, mulFixed24
#include "dsp/PanLaw.h"     // panSideGain, getSineTable
#include "dsp/PcmFormat.h"  // convertPcmFormat

// Descriptor of one block for the mixing helpers and the rate converter (48 bytes).
struct AudioBlockDesc {
    int32_t channels = 0;  // 1 or 2
    int32_t bits = 0;      // 8, 16 or 32
    int32_t frames = 0;
    int32_t scaled = 0;  // 1: apply gain
    int32_t panned = 0;  // 1: apply leftGain and rightGain (takes precedence over scaled)
    int32_t gain = 0;    // 8.24
    int32_t leftGain = 0;
    int32_t rightGain = 0;
    void* data = nullptr;  // interleaved samples
    int32_t size = 48;
    int32_t sampleRate = 0;
};
static_assert(sizeof(AudioBlockDesc) == 48);

// What one rate conversion carries from block to block.
struct SrconvState {
    int32_t ratioInteger = 0;   // source frames / destination frames, integer part
    int32_t ratioFraction = 0;  // its fraction, 24 bits; 0 means an integer ratio
    int32_t previousLeft = 0;   // last source sample of the previous block (left or only channel)
    int32_t previousRight = 0;
};

// Sets the ratio of sourceFrames / destinationFrames; a zero or negative count leaves it 0.
void srconvSetRatio(SrconvState* state, int32_t sourceFrames, int32_t destinationFrames);

// Converts one block (channels by the source: 1 or 2, both blocks 32-bit engine samples).
// Mode 1 writes the destination, any other mode adds to it. An integer ratio picks every n-th
// frame; any other ratio interpolates linearly from the previous block's last sample on, ends
// the block on the last source frame, and stops early rather than run more than half a source
// frame past the source end. Reads never leave the source block.
void srconvProcessBlock(const AudioBlockDesc* source, AudioBlockDesc* destination, SrconvState* state, int mode);

// Linear resampler of a fixed ratio: step is 8.24 source frames per output frame.
class QvResample {
public:
    QvResample(int channels, int32_t step);
    virtual ~QvResample() = default;

    void reset();
    // Writes destinationFrames frames (every n-th source frame for an integer step, until the
    // source is used up). Reads past the source end repeat its last frame.
    void process(const int32_t* source, int sourceFrames, int32_t* destination, int destinationFrames);

    int channels() const { return channelCount; }
    int32_t step() const { return stepValue; }

private:
    int channelCount;
    int32_t stepValue;
    int32_t stepInteger;
    int32_t stepFraction;
    int32_t previousLeft = 0;
    int32_t previousRight = 0;
};

// The lag in minimumLag..maximumLag (inclusive) whose window of samples differs least from the
// window that many samples earlier (sum of |x[i] - x[i - lag]| >> 16); the first lag wins ties,
// and minimumLag stands when no sum beats 0x7FFFFFFF. The caller provides maximumLag samples
// before `samples`.
int findBestLag(const int32_t* samples, int window, int minimumLag, int maximumLag);

// PCM <-> engine samples: shifts of 9 (16-bit) and 17 (signed 8-bit), arithmetic, no rounding,
// no clamping; narrowing keeps the low bits.
void convertPcm16ToSamples(const int16_t* source, int32_t* destination, int count);
void convertPcm8ToSamples(const int8_t* source, int32_t* destination, int count);
void convertSamplesToPcm16(const int32_t* source, int16_t* destination, int count);
void convertSamplesToPcm8(const int32_t* source, int8_t* destination, int count);
// Unsigned 8-bit as wave files hold it: (x >> 17) + 128.
void convertSamplesToPcmU8(const int32_t* source, uint8_t* destination, int count);

// The same with channel mapping over `frames` frames: equal channel counts convert sample by
// sample, mono to stereo writes each sample to both channels, stereo to mono writes (L + R) >> 1;
// any other pairing writes nothing.
void pcm16ToSamplesMapped(const int16_t* source, int sourceChannels, int32_t* destination, int destinationChannels,
                          int frames);
void pcm8ToSamplesMapped(const int8_t* source, int sourceChannels, int32_t* destination, int destinationChannels,
                         int frames);
void samplesToSamplesMapped(const int32_t* source, int sourceChannels, int32_t* destination, int destinationChannels,
                            int frames);
