#pragma once
// A reader of SoundFont 2 banks and of their Ogg-Vorbis-compressed form (version 3): the sample headers
// and, per preset, the layers a note can sound, each with its generators resolved (instrument values,
// local over global, plus the preset's relative values).

#include <cstdint>
#include <string>
#include <vector>

namespace soundfont {

// Generator numbers the bank generator reads.
enum Generator : int {
    kStartOffset = 0, kEndOffset = 1, kStartLoopOffset = 2, kEndLoopOffset = 3, kStartCoarse = 4,
    kModLfoToPitch = 5, kVibLfoToPitch = 6, kFilterFc = 8, kEndCoarse = 12, kPan = 17,
    kDelayModLfo = 21, kFreqModLfo = 22, kDelayVibLfo = 23, kFreqVibLfo = 24,
    kDelayVolEnv = 33, kAttackVolEnv = 34, kHoldVolEnv = 35, kDecayVolEnv = 36, kSustainVolEnv = 37,
    kReleaseVolEnv = 38, kKeyToVolEnvHold = 39, kKeyToVolEnvDecay = 40, kInstrument = 41, kKeyRange = 43,
    kVelocityRange = 44, kStartLoopCoarse = 45, kAttenuation = 48, kEndLoopCoarse = 50, kCoarseTune = 51,
    kKeyNumber = 46, kVelocityNumber = 47, kFineTune = 52, kSampleId = 53, kSampleModes = 54, kScaleTuning = 56,
    kExclusiveClass = 57, kRootKey = 58,
    kGeneratorCount = 61
};

struct SampleHeader {
    std::string name;
    uint32_t start = 0, end = 0;  // in version 3: byte offsets of the Ogg stream in the sample chunk
    uint32_t loopStart = 0, loopEnd = 0;  // in version 3: frames from the sample's start
    uint32_t sampleRate = 0;
    uint8_t originalPitch = 60;
    int8_t pitchCorrection = 0;
    uint16_t link = 0;
    uint16_t type = 0;  // 1 mono, 2 right, 4 left; bit 4 set for Vorbis data
    bool compressed() const { return (type & 0x10) != 0; }
};

// One instrument zone as a preset zone plays it.
struct Layer {
    int keyLow = 0, keyHigh = 127;
    int velocityLow = 0, velocityHigh = 127;
    int sample = -1;
    int32_t gen[kGeneratorCount] = {};
};

struct Preset {
    std::string name;
    int bank = 0;
    int program = 0;
    std::vector<Layer> layers;
};

struct Bank {
    int versionMajor = 0;
    const uint8_t* sampleData = nullptr;  // the "smpl" chunk, inside the caller's bytes
    uint32_t sampleDataSize = 0;
    std::vector<SampleHeader> samples;
    std::vector<Preset> presets;

    const Preset* find(int bank, int program) const;
};

// False with a message when the bytes are not a readable bank.
bool readBank(const uint8_t* data, size_t size, Bank* out, std::string* error);

// The default value of a generator.
int32_t generatorDefault(int generator);

// The frames a sample holds (of Vorbis data, without decoding it); false when its data cannot be read.
bool sampleFrames(const Bank& bank, const SampleHeader& sample, uint64_t* frames);

// Decodes the first `limit` frames of a sample (or all it has) to 16-bit mono frames: Vorbis data with
// Tremor, else the stored 16-bit words.
bool decodeSample(const Bank& bank, const SampleHeader& sample, std::vector<int16_t>* out, uint64_t limit);

}  // namespace soundfont
