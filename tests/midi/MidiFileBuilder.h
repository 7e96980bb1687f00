#pragma once
// Standard MIDI Files written byte by byte for the tests.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

struct MidiTrackBytes {
    std::vector<uint8_t> bytes;

    MidiTrackBytes& delta(uint32_t ticks) {
        uint8_t stack[5];
        int n = 0;
        stack[n++] = ticks & 0x7F;
        while (ticks >>= 7) stack[n++] = static_cast<uint8_t>((ticks & 0x7F) | 0x80);
        while (n) bytes.push_back(stack[--n]);
        return *this;
    }
    MidiTrackBytes& raw(std::initializer_list<int> b) {
        for (int v : b) bytes.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    MidiTrackBytes& event(uint32_t ticks, std::initializer_list<int> b) { return delta(ticks).raw(b); }
    MidiTrackBytes& meta(uint32_t ticks, int type, const std::string& body) {
        delta(ticks).raw({0xFF, type, static_cast<int>(body.size())});
        bytes.insert(bytes.end(), body.begin(), body.end());
        return *this;
    }
    MidiTrackBytes& tempo(uint32_t ticks, uint32_t usPerQuarter) {
        return event(ticks, {0xFF, 0x51, 3, static_cast<int>(usPerQuarter >> 16), static_cast<int>((usPerQuarter >> 8) & 0xFF),
                             static_cast<int>(usPerQuarter & 0xFF)});
    }
    MidiTrackBytes& end() { return event(0, {0xFF, 0x2F, 0}); }
};

inline void putBe(std::vector<uint8_t>& out, uint32_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

inline std::vector<uint8_t> midiFile(int format, int division, const std::vector<MidiTrackBytes>& tracks,
                                     int trackCount = -1) {
    std::vector<uint8_t> out = {'M', 'T', 'h', 'd'};
    putBe(out, 6, 4);
    putBe(out, static_cast<uint32_t>(format), 2);
    putBe(out, static_cast<uint32_t>(trackCount >= 0 ? trackCount : static_cast<int>(tracks.size())), 2);
    putBe(out, static_cast<uint32_t>(division), 2);
    for (const MidiTrackBytes& t : tracks) {
        out.insert(out.end(), {'M', 'T', 'r', 'k'});
        putBe(out, static_cast<uint32_t>(t.bytes.size()), 4);
        out.insert(out.end(), t.bytes.begin(), t.bytes.end());
    }
    return out;
}
