#pragma once
// The sounds the built-in content is made of, computed rather than recorded: drum hits, single-cycle waves and
// drum loops of whole bars. Every sound depends on its arguments alone (the noise is a fixed generator), so two
// builds write the same bytes.

#include <cstdint>
#include <string>
#include <vector>

namespace contentsounds {

constexpr int kRate = 22050;

enum class Drum { Kick, Snare, ClosedHat, OpenHat, Clap, Rim, LowTom, MidTom, HighTom, Cowbell, Clave, Shaker, Crash };

struct DrumInfo {
    Drum drum;
    const char* name;  // a short word, used in file and wave names
    int key;           // the General MIDI drum key it stands for
};
// Every drum, in enum order.
const std::vector<DrumInfo>& drums();
const DrumInfo* drumByLetter(char letter);

// One hit at full level (peak about 0.9 of full scale), mono at kRate; flavour 0..3 varies pitch and decay.
std::vector<float> drumHit(Drum drum, int flavour);

struct CycleInfo {
    const char* name;
    // Harmonic amplitudes (1 = fundamental); the wave is their sum with alternating phases as given.
    std::vector<float> harmonics;
};
// The single-cycle shapes, in a fixed order.
const std::vector<CycleInfo>& cycles();
// One cycle of the shape in the given number of frames, normalised to peak 0.9.
std::vector<float> singleCycle(const CycleInfo& shape, int frames);

// A loop of whole bars of 4/4 at the tempo (frames = bars * 4 * 60 * kRate / tempo, rounded), stereo
// interleaved. The pattern has a line per drum: a letter of drumByLetter, a blank, then steps of 16ths for one
// bar (repeated over the bars): '.' rest, 'x' hit, 'o' soft hit, 'X' accent.
std::vector<float> drumLoop(const std::vector<std::string>& pattern, int tempo, int bars, int flavour);

// Samples to 16-bit with rounding and clipping.
std::vector<int16_t> toPcm16(const std::vector<float>& samples);

}  // namespace contentsounds
