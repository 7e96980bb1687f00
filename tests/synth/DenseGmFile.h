#pragma once
// A dense General MIDI file for the synth's real-time tests, and the shipped General MIDI bank it plays on.
//
// Sixteen channels (drums on the tenth) play overlapping notes; every channel sweeps controllers 74 and 71
// through every value, changes program every two seconds (one channel also its bank, to a bank of the General
// MIDI 2 rules), and changes volume, pan, sends, modulation and pitch bend in between. A tick is a millisecond.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "base/QvBase.h"
#include "base/QvContext.h"
#include "base/QvFileSystem.h"
#include "sound/QssBuiltinArchives.h"
#include "sound/QssContext.h"
#include "synth/QssMomDls.h"
#include "tests/midi/MidiFileBuilder.h"

namespace densegm {

inline std::vector<uint8_t> denseFile(int seconds) {
    struct Timed {
        uint32_t ms;
        std::array<int, 3> bytes;
        int length;
    };
    const auto triangle = [](uint32_t step) {
        const int v = static_cast<int>(step % 254);
        return v < 127 ? v : 253 - v;
    };
    const uint32_t end = static_cast<uint32_t>(seconds) * 1000;
    std::vector<MidiTrackBytes> tracks;
    for (int c = 0; c < 16; ++c) {
        std::vector<Timed> events;
        const auto add = [&](uint32_t ms, int status, int d1, int d2, int length = 3) {
            if (ms < end) events.push_back({ms, {status | c, d1, d2}, length});
        };
        for (uint32_t k = 0, t = c * 7; t < end; ++k, t += 2000) {
            if (c == 3) {
                add(t, 0xB0, 0, k % 2 ? 121 : 0);
                add(t, 0xB0, 32, static_cast<int>(k % 3));
            }
            add(t, 0xC0, static_cast<int>((c * 13 + k * 29) % 128), 0, 2);
        }
        const uint32_t period = 70 + c * 3;
        for (uint32_t n = 0, t = 5 + c * 5; t < end; ++n, t += period) {
            const int key = c == 9 ? 35 + static_cast<int>((n * 11 + c) % 47) : 40 + static_cast<int>((n * 7 + c * 5) % 40);
            add(t, 0x90, key, 50 + static_cast<int>((n * 13) % 70));
            add(t + 90 + (n * 37 + c * 53) % 320, 0x80, key, 64);
        }
        for (uint32_t t = 2 + c, s = 0; t < end; t += 30, ++s) add(t, 0xB0, 74, triangle(s * 5 + c * 9));
        for (uint32_t t = 4 + c, s = 0; t < end; t += 50, ++s) add(t, 0xB0, 71, triangle(s * 7 + c * 5));
        for (uint32_t t = 250 + c, s = 0; t < end; t += 250, ++s) {
            const int bend = static_cast<int>((s * 2731 + c * 977) % 16384);
            add(t, 0xE0, bend & 0x7F, bend >> 7);
            if (s % 2) continue;
            add(t, 0xB0, 7, 80 + static_cast<int>((s * 11) % 48));
            add(t, 0xB0, 10, static_cast<int>((s * 23 + c * 8) % 128));
            add(t, 0xB0, 91, static_cast<int>((s * 17) % 100));
            add(t, 0xB0, 93, static_cast<int>((s * 19 + c) % 80));
            add(t, 0xB0, 1, static_cast<int>((s * 29) % 128));
        }
        std::stable_sort(events.begin(), events.end(), [](const Timed& a, const Timed& b) { return a.ms < b.ms; });
        MidiTrackBytes track;
        if (c == 0) track.tempo(0, 1000000);
        uint32_t at = 0;
        for (const Timed& e : events) {
            track.delta(e.ms - at);
            for (int i = 0; i < e.length; ++i) track.bytes.push_back(static_cast<uint8_t>(e.bytes[i]));
            at = e.ms;
        }
        tracks.push_back(track.end());
    }
    return midiFile(1, 1000, tracks);
}

// The General MIDI bank of the core data, as the program ships it.
class GmBank {
public:
    GmBank() {
        EXPECT_TRUE(sound.init(&base));
        registerBuiltinArchives(&base);
        int size = 0;
        bytes = base.getFileSystem()->loadFile("quorvane/ravelox/data/qv_gm.dls", &size, false);
        EXPECT_TRUE(bytes);
        if (!bytes) return;
        DlsOpenRecord record;
        record.gainOffset = -8;
        bank = createMomDls(bytes, size, &record);
        EXPECT_TRUE(bank);
    }
    ~GmBank() {
        if (bank) bank->release();
        qvFree(bytes);
    }
    GmBank(const GmBank&) = delete;
    GmBank& operator=(const GmBank&) = delete;

    QvContext base{"Ravelox"};
    QssContext sound;
    unsigned char* bytes = nullptr;
    QssMomDls* bank = nullptr;
};

}  // namespace densegm
