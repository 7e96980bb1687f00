#include "tools/ContentSounds.h"

#include <algorithm>
#include <cmath>

namespace contentsounds {

namespace {

constexpr double kTwoPi = 6.283185307179586;

// A fixed white-noise source: the same sequence for the same seed on every machine.
class Noise {
public:
    explicit Noise(uint32_t seed) : state(seed ? seed : 1u) {}
    float next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<float>(static_cast<int32_t>(state)) / 2147483648.0f;
    }

private:
    uint32_t state;
};

// One-pole filters over a whole buffer.
void highPass(std::vector<float>& s, double cutoff) {
    const double a = std::exp(-kTwoPi * cutoff / kRate);
    double low = 0;
    for (float& v : s) {
        low = (1 - a) * v + a * low;
        v = static_cast<float>(v - low);
    }
}
void lowPass(std::vector<float>& s, double cutoff) {
    const double a = std::exp(-kTwoPi * cutoff / kRate);
    double low = 0;
    for (float& v : s) {
        low = (1 - a) * v + a * low;
        v = static_cast<float>(low);
    }
}

void normalise(std::vector<float>& s, float peak) {
    float top = 0;
    for (float v : s) top = std::max(top, std::fabs(v));
    if (top <= 0) return;
    const float g = peak / top;
    for (float& v : s) v *= g;
}

std::vector<float> frames(double seconds) { return std::vector<float>(static_cast<size_t>(seconds * kRate), 0.0f); }

// A sine whose frequency falls from start to end with the given time constant, under an exponential decay.
std::vector<float> sweep(double seconds, double start, double end, double fall, double decay) {
    std::vector<float> s = frames(seconds);
    double phase = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double f = end + (start - end) * std::exp(-t / fall);
        phase += kTwoPi * f / kRate;
        s[i] = static_cast<float>(std::sin(phase) * std::exp(-t / decay));
    }
    return s;
}

std::vector<float> noiseBurst(double seconds, double decay, uint32_t seed, double attack = 0) {
    std::vector<float> s = frames(seconds);
    Noise noise(seed);
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double rise = attack > 0 && t < attack ? t / attack : 1.0;
        s[i] = static_cast<float>(noise.next() * rise * std::exp(-t / decay));
    }
    return s;
}

void mixInto(std::vector<float>& into, const std::vector<float>& add, float gain, size_t at = 0) {
    if (into.size() < at + add.size()) into.resize(at + add.size(), 0.0f);
    for (size_t i = 0; i < add.size(); ++i) into[at + i] += add[i] * gain;
}

// The sum of square waves of the given frequencies, as a cowbell or a cymbal's metal.
std::vector<float> squares(double seconds, std::initializer_list<double> hz, double decay) {
    std::vector<float> s = frames(seconds);
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        double v = 0;
        for (double f : hz) v += std::fmod(t * f, 1.0) < 0.5 ? 1.0 : -1.0;
        s[i] = static_cast<float>(v / static_cast<double>(hz.size()) * std::exp(-t / decay));
    }
    return s;
}

}  // namespace

const std::vector<DrumInfo>& drums() {
    static const std::vector<DrumInfo> table = {
        {Drum::Kick, "kick", 36},      {Drum::Snare, "snare", 38},    {Drum::ClosedHat, "closedhat", 42},
        {Drum::OpenHat, "openhat", 46}, {Drum::Clap, "clap", 39},     {Drum::Rim, "rim", 37},
        {Drum::LowTom, "lowtom", 45},  {Drum::MidTom, "midtom", 47},  {Drum::HighTom, "hightom", 50},
        {Drum::Cowbell, "cowbell", 56}, {Drum::Clave, "clave", 75},   {Drum::Shaker, "shaker", 70},
        {Drum::Crash, "crash", 49},
    };
    return table;
}

const DrumInfo* drumByLetter(char letter) {
    static const struct {
        char letter;
        Drum drum;
    } letters[] = {{'k', Drum::Kick},   {'s', Drum::Snare},   {'h', Drum::ClosedHat}, {'o', Drum::OpenHat},
                   {'c', Drum::Clap},   {'r', Drum::Rim},     {'t', Drum::LowTom},    {'m', Drum::MidTom},
                   {'i', Drum::HighTom}, {'b', Drum::Cowbell}, {'v', Drum::Clave},     {'z', Drum::Shaker},
                   {'y', Drum::Crash}};
    for (const auto& l : letters)
        if (l.letter == letter)
            for (const DrumInfo& d : drums())
                if (d.drum == l.drum) return &d;
    return nullptr;
}

std::vector<float> drumHit(Drum drum, int flavour) {
    const double pitch = 1.0 + 0.07 * (flavour - 1.5);
    const double length = 1.0 + 0.15 * ((flavour * 7) % 4 - 1.5);
    const uint32_t seed = 0x9E3779B9u * static_cast<uint32_t>(static_cast<int>(drum) + 1) + static_cast<uint32_t>(flavour);
    std::vector<float> s;
    switch (drum) {
        case Drum::Kick:
            s = sweep(0.5 * length, 160 * pitch, 46 * pitch, 0.028, 0.22 * length);
            mixInto(s, noiseBurst(0.004, 0.001, seed), 0.3f);
            break;
        case Drum::Snare: {
            s = sweep(0.35, 240 * pitch, 185 * pitch, 0.02, 0.06);
            std::vector<float> n = noiseBurst(0.35 * length, 0.1 * length, seed);
            highPass(n, 900);
            mixInto(s, n, 1.1f);
            break;
        }
        case Drum::ClosedHat:
            s = noiseBurst(0.12, 0.022 * length, seed);
            highPass(s, 6000 * pitch);
            break;
        case Drum::OpenHat:
            s = noiseBurst(0.5 * length, 0.16 * length, seed);
            highPass(s, 5500 * pitch);
            break;
        case Drum::Clap: {
            s = frames(0.3 * length);
            for (int burst = 0; burst < 3; ++burst)
                mixInto(s, noiseBurst(0.012, 0.004, seed + static_cast<uint32_t>(burst)), 1.0f,
                        static_cast<size_t>(burst * 0.011 * kRate));
            mixInto(s, noiseBurst(0.25 * length, 0.07 * length, seed + 7), 0.7f, static_cast<size_t>(0.033 * kRate));
            highPass(s, 1100 * pitch);
            break;
        }
        case Drum::Rim:
            s = sweep(0.08, 1800 * pitch, 1700 * pitch, 0.01, 0.012);
            mixInto(s, sweep(0.08, 820 * pitch, 800 * pitch, 0.01, 0.02), 0.8f);
            break;
        case Drum::LowTom:
        case Drum::MidTom:
        case Drum::HighTom: {
            const double f = drum == Drum::LowTom ? 92 : drum == Drum::MidTom ? 128 : 176;
            s = sweep(0.55 * length, f * 1.35 * pitch, f * pitch, 0.05, 0.2 * length);
            break;
        }
        case Drum::Cowbell:
            s = squares(0.35 * length, {540 * pitch, 800 * pitch}, 0.1 * length);
            lowPass(s, 3000);
            break;
        case Drum::Clave:
            s = sweep(0.12, 2500 * pitch, 2450 * pitch, 0.01, 0.028);
            break;
        case Drum::Shaker:
            s = noiseBurst(0.14 * length, 0.035 * length, seed, 0.012);
            highPass(s, 4200 * pitch);
            break;
        case Drum::Crash: {
            s = noiseBurst(1.6 * length, 0.55 * length, seed);
            highPass(s, 3500 * pitch);
            std::vector<float> metal = squares(1.6 * length, {317 * pitch, 421 * pitch, 587 * pitch, 733 * pitch}, 0.4);
            highPass(metal, 2500);
            mixInto(s, metal, 0.5f);
            break;
        }
    }
    // A short fade at the end, so that a cut tail does not click.
    const size_t fade = std::min<size_t>(s.size(), 64);
    for (size_t i = 0; i < fade; ++i) s[s.size() - 1 - i] *= static_cast<float>(i) / static_cast<float>(fade);
    normalise(s, 0.9f);
    return s;
}

const std::vector<CycleInfo>& cycles() {
    static const std::vector<CycleInfo> table = [] {
        std::vector<CycleInfo> t;
        auto series = [](int count, auto amplitude) {
            std::vector<float> h;
            for (int n = 1; n <= count; ++n) h.push_back(static_cast<float>(amplitude(n)));
            return h;
        };
        t.push_back({"sine", {1.0f}});
        t.push_back({"triangle", series(31, [](int n) { return n % 2 ? ((n / 2) % 2 ? -1.0 : 1.0) / (n * n) : 0.0; })});
        t.push_back({"saw", series(32, [](int n) { return 1.0 / n; })});
        t.push_back({"square", series(31, [](int n) { return n % 2 ? 1.0 / n : 0.0; })});
        t.push_back({"pulse25", series(32, [](int n) { return std::sin(n * kTwoPi / 8) / n; })});
        t.push_back({"softsaw", series(24, [](int n) { return 1.0 / std::pow(n, 1.6); })});
        t.push_back({"bright", series(20, [](int n) { return 1.0 / std::pow(n, 0.7); })});
        t.push_back({"organ", {1.0f, 0.8f, 0.6f, 0.5f, 0.0f, 0.3f, 0.0f, 0.25f}});
        t.push_back({"glass", {1.0f, 0.0f, 0.45f, 0.0f, 0.3f, 0.0f, 0.22f, 0.0f, 0.12f}});
        t.push_back({"reed", {1.0f, 0.6f, 0.8f, 0.3f, 0.5f, 0.2f, 0.3f, 0.1f, 0.15f}});
        t.push_back({"hollow", {1.0f, 0.0f, 0.3f, 0.0f, 0.1f}});
        t.push_back({"choir", {1.0f, 0.3f, 0.5f, 0.6f, 0.2f, 0.1f, 0.35f, 0.05f}});
        t.push_back({"metal", {1.0f, 0.0f, 0.0f, 0.6f, 0.0f, 0.0f, 0.45f, 0.0f, 0.0f, 0.3f, 0.0f, 0.0f, 0.2f}});
        t.push_back({"fifths", {1.0f, 0.0f, 0.7f, 0.0f, 0.0f, 0.4f}});
        t.push_back({"epiano", {1.0f, 0.25f, 0.1f, 0.05f, 0.0f, 0.0f, 0.15f}});
        t.push_back({"warm", {1.0f, 0.5f, 0.25f, 0.125f}});
        return t;
    }();
    return table;
}

std::vector<float> singleCycle(const CycleInfo& shape, int count) {
    std::vector<float> s(static_cast<size_t>(count), 0.0f);
    for (int i = 0; i < count; ++i) {
        double v = 0;
        for (size_t h = 0; h < shape.harmonics.size(); ++h)
            v += shape.harmonics[h] * std::sin(kTwoPi * static_cast<double>(h + 1) * i / count);
        s[static_cast<size_t>(i)] = static_cast<float>(v);
    }
    normalise(s, 0.9f);
    return s;
}

std::vector<float> drumLoop(const std::vector<std::string>& pattern, int tempo, int bars, int flavour) {
    const double barFrames = 4.0 * 60.0 * kRate / tempo;
    const size_t total = static_cast<size_t>(std::lround(barFrames * bars));
    std::vector<float> out(total * 2, 0.0f);
    int line = 0;
    for (const std::string& row : pattern) {
        ++line;
        if (row.size() < 3 || row[1] != ' ') continue;
        const DrumInfo* drum = drumByLetter(row[0]);
        if (!drum) continue;
        const std::string steps = row.substr(2);
        if (steps.empty()) continue;
        const std::vector<float> hit = drumHit(drum->drum, flavour);
        // Each drum keeps its place across the stereo picture.
        const float pan = 0.5f + 0.3f * static_cast<float>(std::sin(line * 1.7));
        for (int bar = 0; bar < bars; ++bar) {
            for (size_t step = 0; step < steps.size(); ++step) {
                const char c = steps[step];
                const float gain = c == 'X' ? 1.0f : c == 'x' ? 0.7f : c == 'o' ? 0.4f : 0.0f;
                if (gain == 0) continue;
                const size_t at = static_cast<size_t>(std::lround(barFrames * (bar + static_cast<double>(step) / steps.size())));
                // The tail that runs past the end sounds at the loop's start, so the loop repeats seamlessly.
                for (size_t i = 0; i < hit.size(); ++i) {
                    const size_t f = (at + i) % total;
                    out[2 * f] += hit[i] * gain * (1 - pan);
                    out[2 * f + 1] += hit[i] * gain * pan;
                }
            }
        }
    }
    normalise(out, 0.85f);
    return out;
}

std::vector<int16_t> toPcm16(const std::vector<float>& samples) {
    std::vector<int16_t> pcm(samples.size());
    for (size_t i = 0; i < samples.size(); ++i) {
        const long v = std::lround(samples[i] * 32767.0);
        pcm[i] = static_cast<int16_t>(std::clamp<long>(v, -32768, 32767));
    }
    return pcm;
}

}  // namespace contentsounds
