#pragma once
// Writes DLS Level 1 banks (with Level 2 articulation chunks on request): the General MIDI bank generator
// writes the bank the program ships with it, and the tests make their fixture banks with it.

#include <cstdint>
#include <string>
#include <vector>

namespace dlswriter {

struct SampleSettings {
    uint16_t unityNote = 60;
    int16_t fineTune = 0;
    int32_t gain = 0;  // 1/655360 dB
    uint32_t options = 0;
    bool looped = false;
    uint32_t loopType = 0;
    uint32_t loopStart = 0;
    uint32_t loopLength = 0;
};

struct Connection {
    uint16_t source = 0;
    uint16_t control = 0;
    uint16_t destination = 0;
    uint16_t transform = 0;
    int32_t scale = 0;
};

// Articulation: none, "lart" with "art1", or "lar2" with "art2".
struct Articulation {
    bool present = false;
    bool level2 = false;
    std::vector<Connection> connections;
};

struct Region {
    uint16_t keyLow = 0, keyHigh = 127;
    uint16_t velocityLow = 0, velocityHigh = 127;
    uint16_t options = 0, keyGroup = 0;
    uint32_t tableIndex = 0;  // cue
    bool hasSettings = true;
    SampleSettings settings;
    Articulation articulation;
};

struct Instrument {
    std::string name;
    uint32_t bank = 0;  // MSB in bits 8-14, LSB in bits 0-6, bit 31 for the drum kit
    uint32_t program = 0;
    std::vector<Region> regions;
    Articulation articulation;
};

struct Wave {
    std::string name;
    uint16_t formatTag = 1;
    uint16_t channels = 1;
    uint32_t sampleRate = 22050;
    uint16_t bitsPerSample = 16;
    std::vector<uint8_t> data;  // as the data chunk holds it
    bool hasSettings = true;
    SampleSettings settings;
};

struct Bank {
    std::string name;
    std::vector<Instrument> instruments;
    std::vector<Wave> waves;
    // The wave each cue points at; empty: one cue per wave, in order.
    std::vector<uint32_t> cues;
};

std::vector<uint8_t> writeDls(const Bank& bank);

// 16-bit little-endian sample bytes.
std::vector<uint8_t> pcm16Bytes(const std::vector<int16_t>& samples);

}  // namespace dlswriter
