#pragma once
// Writes 31-sample tracker modules for the converter's tests and for the comparison with an independent
// player.

#include <cstdint>
#include <string>
#include <vector>

namespace modwriter {

struct Cell {
    int sample = 0;
    int period = 0;
    int effect = 0;
    int parameter = 0;
};

struct Sample {
    std::vector<int8_t> data;  // an even number of bytes
    int finetune = 0;          // -8 to 7
    int volume = 64;
    int loopStart = 0;   // bytes, even
    int loopLength = 2;  // bytes, even; 2 means no loop
};

struct Module {
    std::string title = "test song";
    std::string signature = "M.K.";
    int channels = 4;
    std::vector<int> orders = {0};
    // patterns[p][row * channels + channel]
    std::vector<std::vector<Cell>> patterns = {std::vector<Cell>(64 * 4)};
    std::vector<Sample> samples;  // up to 31

    Cell& at(int pattern, int row, int channel) {
        return patterns[static_cast<size_t>(pattern)][static_cast<size_t>(row * channels + channel)];
    }
    void addPattern() { patterns.emplace_back(static_cast<size_t>(64 * channels)); }
};

inline std::string write(const Module& m) {
    std::string b(1084, '\0');
    b.replace(0, std::min<size_t>(m.title.size(), 20), m.title.substr(0, 20));
    auto word = [&b](size_t at, int v) {
        b[at] = static_cast<char>(v >> 8);
        b[at + 1] = static_cast<char>(v);
    };
    for (size_t i = 0; i < m.samples.size() && i < 31; ++i) {
        const Sample& s = m.samples[i];
        const size_t h = 20 + 30 * i;
        word(h + 22, static_cast<int>(s.data.size() / 2));
        b[h + 24] = static_cast<char>(s.finetune & 0x0F);
        b[h + 25] = static_cast<char>(s.volume);
        word(h + 26, s.loopStart / 2);
        word(h + 28, s.loopLength / 2);
    }
    b[950] = static_cast<char>(m.orders.size());
    b[951] = 127;
    for (size_t k = 0; k < m.orders.size(); ++k) b[952 + k] = static_cast<char>(m.orders[k]);
    b.replace(1080, 4, m.signature);
    for (const auto& pattern : m.patterns)
        for (const Cell& c : pattern) {
            b += static_cast<char>((c.sample & 0xF0) | ((c.period >> 8) & 0x0F));
            b += static_cast<char>(c.period & 0xFF);
            b += static_cast<char>(((c.sample & 0x0F) << 4) | (c.effect & 0x0F));
            b += static_cast<char>(c.parameter);
        }
    for (const Sample& s : m.samples) b.append(reinterpret_cast<const char*>(s.data.data()), s.data.size());
    return b;
}

// A short, loud burst: silence follows it, so each note's start shows in the rendered sound.
inline Sample burst(int bytes = 64) {
    Sample s;
    for (int i = 0; i < bytes; ++i) s.data.push_back(static_cast<int8_t>(i % 8 < 4 ? 100 : -100));
    return s;
}

}  // namespace modwriter
