// Builds the General MIDI bank the program ships from a SoundFont (version 2 or 3): every melodic program
// of bank 0 with the few layers that best cover its keys, and the standard drum kit, resampled to
// 22050 Hz mono 16-bit with their loops, their envelopes as DLS articulation, within a size budget.
// The output depends on the input bytes alone, so two runs give identical banks.
//
//   make_gm_dls <bank.sf3> <out.dls>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "tools/DlsWriter.h"
#include "tools/SoundFont.h"

namespace {

using namespace soundfont;
using dlswriter::Connection;

constexpr uint32_t kRate = 22050;
constexpr int kMelodicRegions = 3;
constexpr int kDrumKeyLow = 27, kDrumKeyHigh = 87;
// Room for the wave data; the chunk headers and articulation take well under the rest of 8 MB.
constexpr uint64_t kWaveBudget = 8150000;
constexpr uint32_t kMinimumCut = kRate / 4;
constexpr uint32_t kFade = 1024;
constexpr int32_t kZeroTime = INT32_MIN;

// ---- resampling: a Blackman-windowed sinc of 8 zero crossings a side ----

constexpr int kZeroCrossings = 8;
constexpr int kTableStep = 1024;

struct Kernel {
    std::vector<double> table;
    Kernel() {
        table.resize(kZeroCrossings * kTableStep + 2);
        for (size_t i = 0; i < table.size(); ++i) {
            const double u = static_cast<double>(i) / kTableStep;
            if (u >= kZeroCrossings) {
                table[i] = 0;
                continue;
            }
            const double sinc = i == 0 ? 1.0 : std::sin(M_PI * u) / (M_PI * u);
            const double t = u / kZeroCrossings;
            table[i] = sinc * (0.42 + 0.5 * std::cos(M_PI * t) + 0.08 * std::cos(2 * M_PI * t));
        }
    }
    double at(double u) const {
        u = std::fabs(u) * kTableStep;
        const size_t i = static_cast<size_t>(u);
        if (i + 1 >= table.size()) return 0;
        const double f = u - static_cast<double>(i);
        return table[i] + (table[i + 1] - table[i]) * f;
    }
};

std::vector<int16_t> resample(const std::vector<int16_t>& in, uint32_t fromRate) {
    if (fromRate == kRate || fromRate == 0) return in;
    static const Kernel kernel;
    const double step = static_cast<double>(fromRate) / kRate;
    const double fc = std::min(1.0, 1.0 / step);
    const double width = kZeroCrossings / fc;
    const size_t frames = static_cast<size_t>(static_cast<uint64_t>(in.size()) * kRate / fromRate);
    std::vector<int16_t> out(frames);
    const long last = static_cast<long>(in.size()) - 1;
    for (size_t i = 0; i < frames; ++i) {
        const double x = static_cast<double>(i) * step;
        const long lo = std::max(0L, static_cast<long>(std::ceil(x - width)));
        const long hi = std::min(last, static_cast<long>(std::floor(x + width)));
        double sum = 0;
        for (long j = lo; j <= hi; ++j) sum += in[static_cast<size_t>(j)] * kernel.at(fc * (x - static_cast<double>(j)));
        sum *= fc;
        const long v = std::lround(sum);
        out[i] = static_cast<int16_t>(std::clamp(v, -32768L, 32767L));
    }
    return out;
}

// ---- choosing layers ----

bool heardAt(const Layer& l, int velocity) {
    return l.velocityLow <= velocity && velocity <= l.velocityHigh;
}

// The layers a note at velocity 100 sounds, one per key range: a stereo pair keeps its left or mono half.
std::vector<Layer> loudLayers(const Bank& bank, const Preset& preset) {
    std::vector<Layer> picked;
    int velocity = 100;
    bool any = false;
    for (const Layer& l : preset.layers) any = any || heardAt(l, velocity);
    if (!any && !preset.layers.empty()) velocity = preset.layers.front().velocityHigh;
    for (const Layer& l : preset.layers) {
        if (!heardAt(l, velocity)) continue;
        const bool right = (bank.samples[l.sample].type & 0x0F) == 2;
        auto same = std::find_if(picked.begin(), picked.end(), [&](const Layer& p) {
            return p.keyLow == l.keyLow && p.keyHigh == l.keyHigh;
        });
        if (same == picked.end())
            picked.push_back(l);
        else if ((bank.samples[same->sample].type & 0x0F) == 2 && !right)
            *same = l;
    }
    return picked;
}

int rootKeyOf(const Bank& bank, const Layer& l) {
    int root = l.gen[kRootKey] >= 0 ? l.gen[kRootKey] : bank.samples[l.sample].originalPitch;
    if (root > 127) root = 60;
    return root;
}

struct Choice {
    Layer layer;
    int keyLow, keyHigh;
};

// Up to n layers spread over the piano's keys; together their ranges become 0..127.
std::vector<Choice> spread(const Bank& bank, std::vector<Layer> layers, int n) {
    std::vector<Choice> out;
    if (layers.empty()) return out;
    std::vector<int> taken;
    for (int j = 0; j < n; ++j) {
        const double target = 21 + (j + 0.5) * 88.0 / n;
        int best = -1;
        double bestDistance = 1e9;
        for (size_t i = 0; i < layers.size(); ++i) {
            const Layer& l = layers[i];
            const double d = target < l.keyLow ? l.keyLow - target : (target > l.keyHigh ? target - l.keyHigh : 0);
            // Within a range, the layer whose root is nearest plays the target most naturally.
            const double tie = std::fabs(rootKeyOf(bank, l) - target) / 1000.0;
            if (d + tie < bestDistance) {
                bestDistance = d + tie;
                best = static_cast<int>(i);
            }
        }
        if (std::find(taken.begin(), taken.end(), best) == taken.end()) taken.push_back(best);
    }
    std::vector<Layer> chosen;
    for (int i : taken) chosen.push_back(layers[i]);
    std::stable_sort(chosen.begin(), chosen.end(), [&](const Layer& a, const Layer& b) {
        return (a.keyLow + a.keyHigh) < (b.keyLow + b.keyHigh);
    });
    int low = 0;
    for (size_t i = 0; i < chosen.size(); ++i) {
        int high = 127;
        if (i + 1 < chosen.size()) {
            const Layer& a = chosen[i];
            const Layer& b = chosen[i + 1];
            // Split where one range ends and the next begins, or half-way between their centres.
            if (a.keyHigh < b.keyLow)
                high = (a.keyHigh + b.keyLow - 1) / 2;
            else
                high = (a.keyLow + a.keyHigh + b.keyLow + b.keyHigh) / 4;
            high = std::clamp(high, low, 126);
        }
        out.push_back({chosen[i], low, high});
        low = high + 1;
        if (low > 127) break;
    }
    return out;
}

// ---- waves ----

struct WaveKey {
    int sample;
    int32_t start, end, loopStart, loopEnd;
    bool operator<(const WaveKey& o) const {
        return std::tie(sample, start, end, loopStart, loopEnd) < std::tie(o.sample, o.start, o.end, o.loopStart, o.loopEnd);
    }
};

WaveKey waveKeyOf(const Layer& l) {
    return {l.sample, l.gen[kStartOffset] + l.gen[kStartCoarse] * 32768, l.gen[kEndOffset] + l.gen[kEndCoarse] * 32768,
            l.gen[kStartLoopOffset] + l.gen[kStartLoopCoarse] * 32768,
            l.gen[kEndLoopOffset] + l.gen[kEndLoopCoarse] * 32768};
}

struct Wave {
    std::vector<int16_t> frames;
    bool looped = false;
    uint32_t loopStart = 0, loopEnd = 0;
    bool sustained = false;  // a melodic instrument plays it
};

bool makeWave(const Bank& bank, const WaveKey& key, bool looped, Wave* out, std::vector<int16_t>* cache,
              int* cachedSample) {
    const SampleHeader& s = bank.samples[key.sample];
    if (*cachedSample != key.sample) {
        if (!decodeSample(bank, s, cache)) return false;
        *cachedSample = key.sample;
    }
    const int64_t n = static_cast<int64_t>(cache->size());
    // Loop points of compressed samples count from the sample's own start.
    int64_t loopStart = s.compressed() ? s.loopStart : static_cast<int64_t>(s.loopStart) - s.start;
    int64_t loopEnd = s.compressed() ? s.loopEnd : static_cast<int64_t>(s.loopEnd) - s.start;
    const int64_t start = std::clamp<int64_t>(key.start, 0, n);
    const int64_t end = std::clamp<int64_t>(n + key.end, start, n);
    loopStart = std::clamp<int64_t>(loopStart + key.loopStart - start, 0, end - start);
    loopEnd = std::clamp<int64_t>(loopEnd + key.loopEnd - start, 0, end - start);
    std::vector<int16_t> piece(cache->begin() + start, cache->begin() + end);
    out->frames = resample(piece, s.sampleRate);
    const double scale = s.sampleRate ? static_cast<double>(kRate) / s.sampleRate : 1.0;
    const int64_t frames = static_cast<int64_t>(out->frames.size());
    out->loopStart = static_cast<uint32_t>(std::clamp<int64_t>(std::llround(loopStart * scale), 0, frames));
    out->loopEnd = static_cast<uint32_t>(std::clamp<int64_t>(std::llround(loopEnd * scale), 0, frames));
    out->looped = looped && out->loopEnd > out->loopStart + 1;
    return !out->frames.empty();
}

// The frames a wave needs: up to its loop's end when it loops, else all of them.
uint64_t needed(const Wave& w) {
    return w.looped ? w.loopEnd : w.frames.size();
}

// Ends a wave at frames frames. A loop that still fits is kept; a sustained sound that goes on past the
// cut gets a cross-faded loop at its new end, so the envelope, not the data, decides how long it lasts;
// anything else fades out.
void cut(Wave* w, uint32_t frames, bool sustained) {
    if (w->looped && w->loopEnd <= frames) {
        w->frames.resize(w->loopEnd);
        return;
    }
    if (w->frames.size() <= frames) return;
    w->frames.resize(frames);
    if ((w->looped || sustained) && frames >= 3 * 64) {
        const uint32_t length = std::min<uint32_t>(frames / 3, kRate * 3 / 10);
        const uint32_t start = frames - length;
        const uint32_t fade = std::min<uint32_t>(length / 2, 2048);
        for (uint32_t i = 0; i < fade; ++i) {
            const double t = static_cast<double>(i + 1) / (fade + 1);
            int16_t& v = w->frames[frames - fade + i];
            const double mixed = v * (1.0 - t) + w->frames[start - fade + i] * t;
            v = static_cast<int16_t>(std::clamp(std::lround(mixed), -32768L, 32767L));
        }
        w->looped = true;
        w->loopStart = start;
        w->loopEnd = frames;
        return;
    }
    w->looped = false;
    const uint32_t fade = std::min<uint32_t>(kFade, frames);
    for (uint32_t i = 0; i < fade; ++i) {
        int16_t& v = w->frames[frames - fade + i];
        v = static_cast<int16_t>(static_cast<int32_t>(v) * static_cast<int32_t>(fade - i) / static_cast<int32_t>(fade));
    }
}

// Shortens the longest waves to one cut length so that the total fits the budget; returns that length.
uint64_t fitBudget(std::vector<Wave>& waves) {
    uint64_t total = 0;
    for (const Wave& w : waves) total += needed(w);
    if (total * 2 <= kWaveBudget) {
        for (Wave& w : waves) cut(&w, static_cast<uint32_t>(needed(w)), w.sustained);
        return 0;
    }
    uint64_t low = kMinimumCut, high = 0;
    for (const Wave& w : waves) high = std::max(high, needed(w));
    while (low < high) {
        const uint64_t mid = (low + high + 1) / 2;
        uint64_t sum = 0;
        for (const Wave& w : waves) sum += std::min(needed(w), mid);
        if (sum * 2 <= kWaveBudget)
            low = mid;
        else
            high = mid - 1;
    }
    for (Wave& w : waves) cut(&w, static_cast<uint32_t>(std::min<uint64_t>(needed(w), low)), w.sustained);
    return low;
}

// ---- articulation ----

int32_t timeScale(int32_t timeCents) {
    if (timeCents <= -12000) return kZeroTime;
    return std::clamp(timeCents, -12000, 8000) * 65536;
}

std::vector<Connection> articulate(const Layer& l, bool drum) {
    std::vector<Connection> c;
    auto add = [&](uint16_t source, uint16_t control, uint16_t destination, int32_t scale) {
        c.push_back({source, control, destination, 0, scale});
    };
    const int32_t keyToHold = l.gen[kKeyToVolEnvHold], keyToDecay = l.gen[kKeyToVolEnvDecay];
    add(0, 0, 0x20B, timeScale(l.gen[kDelayVolEnv]));
    add(0, 0, 0x206, timeScale(l.gen[kAttackVolEnv]));
    // The bank's key scaling counts from key 60 per key; DLS scales over the whole key range.
    add(0, 0, 0x20C, timeScale(l.gen[kHoldVolEnv] + 60 * keyToHold));
    add(0, 0, 0x207, timeScale(l.gen[kDecayVolEnv] + 60 * keyToDecay));
    if (keyToHold) add(3, 0, 0x20C, -127 * keyToHold * 65536);
    if (keyToDecay) add(3, 0, 0x207, -127 * keyToDecay * 65536);
    const double sustain = 1000.0 * std::pow(10.0, -std::clamp(l.gen[kSustainVolEnv], 0, 1440) / 200.0);
    add(0, 0, 0x20A, static_cast<int32_t>(std::lround(sustain * 65536.0)));
    add(0, 0, 0x209, timeScale(l.gen[kReleaseVolEnv]));
    if (!drum) {
        add(0, 0, 0x114, std::clamp(l.gen[kFreqVibLfo], -16000, 4500) * 65536);
        add(0, 0, 0x115, timeScale(l.gen[kDelayVibLfo]));
        if (l.gen[kVibLfoToPitch]) add(9, 0, 3, std::clamp(l.gen[kVibLfoToPitch], -12000, 12000) * 65536);
        // The modulation wheel adds vibrato, as General MIDI players are expected to do.
        add(9, 0x81, 3, 50 * 65536);
        if (l.gen[kModLfoToPitch]) {
            add(0, 0, 0x104, std::clamp(l.gen[kFreqModLfo], -16000, 4500) * 65536);
            add(0, 0, 0x105, timeScale(l.gen[kDelayModLfo]));
            add(1, 0, 3, std::clamp(l.gen[kModLfoToPitch], -12000, 12000) * 65536);
        }
    }
    if (l.gen[kPan]) add(0, 0, 4, std::clamp(l.gen[kPan], -500, 500) * 65536);
    if (l.gen[kFilterFc] < 13500) add(0, 0, 0x500, std::clamp(l.gen[kFilterFc], 1500, 13500) * 65536);
    return c;
}

dlswriter::Region regionOf(const Bank& bank, const Layer& l, int keyLow, int keyHigh, uint32_t wave,
                           const Wave& w, bool drum) {
    dlswriter::Region r;
    r.keyLow = static_cast<uint16_t>(keyLow);
    r.keyHigh = static_cast<uint16_t>(keyHigh);
    r.keyGroup = static_cast<uint16_t>(std::clamp(l.gen[kExclusiveClass], 0, 15));
    r.tableIndex = wave;
    const SampleHeader& s = bank.samples[l.sample];
    r.settings.unityNote = static_cast<uint16_t>(std::clamp(rootKeyOf(bank, l) - l.gen[kCoarseTune], 0, 127));
    r.settings.fineTune = static_cast<int16_t>(std::clamp(l.gen[kFineTune] + s.pitchCorrection, -1200, 1200));
    // Attenuation is read at 0.4 of its stated centibels, as the players this bank was voiced for do.
    const int32_t attenuation = std::clamp(l.gen[kAttenuation], 0, 1440);
    r.settings.gain = -static_cast<int32_t>(std::lround(attenuation * 0.04 * 655360.0));
    const int mode = l.gen[kSampleModes] & 3;
    r.settings.looped = w.looped;
    r.settings.loopType = mode == 3 ? 1 : 0;
    r.settings.loopStart = w.loopStart;
    r.settings.loopLength = w.loopEnd - w.loopStart;
    r.articulation.present = true;
    r.articulation.connections = articulate(l, drum);
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_gm_dls <bank.sf3> <out.dls>\n");
        return 2;
    }
    FILE* f = std::fopen(argv[1], "rb");
    if (!f) {
        std::fprintf(stderr, "make_gm_dls: cannot open %s\n", argv[1]);
        return 1;
    }
    std::vector<uint8_t> bytes;
    uint8_t buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);

    Bank bank;
    std::string error;
    if (!readBank(bytes.data(), bytes.size(), &bank, &error)) {
        std::fprintf(stderr, "make_gm_dls: %s: %s\n", argv[1], error.c_str());
        return 1;
    }

    struct Planned {
        std::string name;
        bool drum;
        int program;
        std::vector<Choice> choices;
    };
    std::vector<Planned> plan;
    for (int program = 0; program < 128; ++program) {
        const Preset* preset = bank.find(0, program);
        if (!preset || preset->layers.empty()) preset = bank.find(0, 0);
        if (!preset) {
            std::fprintf(stderr, "make_gm_dls: the bank has no program %d nor a piano\n", program);
            return 1;
        }
        plan.push_back({preset->name, false, program, spread(bank, loudLayers(bank, *preset), kMelodicRegions)});
    }
    const Preset* kit = bank.find(128, 0);
    if (!kit) {
        std::fprintf(stderr, "make_gm_dls: the bank has no standard drum kit\n");
        return 1;
    }
    Planned drums{kit->name, true, 0, {}};
    for (const Layer& l : loudLayers(bank, *kit)) {
        const int low = std::max(l.keyLow, kDrumKeyLow), high = std::min(l.keyHigh, kDrumKeyHigh);
        if (low <= high) drums.choices.push_back({l, low, high});
    }
    plan.push_back(drums);

    // One wave per distinct piece of sample, in order of first use; samples decode once each.
    std::map<std::pair<WaveKey, bool>, uint32_t> index;
    std::vector<std::pair<WaveKey, bool>> order;
    for (const Planned& p : plan)
        for (const Choice& c : p.choices) {
            const int mode = c.layer.gen[kSampleModes] & 3;
            auto key = std::make_pair(waveKeyOf(c.layer), mode == 1 || mode == 3);
            if (index.emplace(key, static_cast<uint32_t>(order.size())).second) order.push_back(key);
        }
    std::vector<uint32_t> byDecode(order.size());
    for (uint32_t i = 0; i < order.size(); ++i) byDecode[i] = i;
    std::stable_sort(byDecode.begin(), byDecode.end(),
                     [&](uint32_t a, uint32_t b) { return order[a].first.sample < order[b].first.sample; });
    std::vector<Wave> waves(order.size());
    for (const Planned& p : plan)
        for (const Choice& c : p.choices) {
            const int mode = c.layer.gen[kSampleModes] & 3;
            if (!p.drum) waves[index.at(std::make_pair(waveKeyOf(c.layer), mode == 1 || mode == 3))].sustained = true;
        }
    std::vector<int16_t> cache;
    int cached = -1;
    for (uint32_t i : byDecode) {
        if (!makeWave(bank, order[i].first, order[i].second, &waves[i], &cache, &cached)) {
            std::fprintf(stderr, "make_gm_dls: sample %d cannot be decoded\n", order[i].first.sample);
            return 1;
        }
    }
    const uint64_t cutLength = fitBudget(waves);

    dlswriter::Bank out;
    out.name = "General MIDI";
    for (const Wave& w : waves) {
        dlswriter::Wave dw;
        dw.sampleRate = kRate;
        dw.data = dlswriter::pcm16Bytes(w.frames);
        dw.settings.looped = w.looped;
        dw.settings.loopStart = w.loopStart;
        dw.settings.loopLength = w.looped ? w.loopEnd - w.loopStart : 0;
        out.waves.push_back(dw);
    }
    size_t regions = 0;
    for (const Planned& p : plan) {
        dlswriter::Instrument in;
        in.name = p.name;
        // Bank MSB and LSB 0 only: the look-up finds other MSB values under a bank number of its own.
        in.bank = p.drum ? 0x80000000u : 0;
        in.program = static_cast<uint32_t>(p.program);
        for (const Choice& c : p.choices) {
            const int mode = c.layer.gen[kSampleModes] & 3;
            const uint32_t w = index.at(std::make_pair(waveKeyOf(c.layer), mode == 1 || mode == 3));
            in.regions.push_back(regionOf(bank, c.layer, c.keyLow, c.keyHigh, w, waves[w], p.drum));
        }
        regions += in.regions.size();
        out.instruments.push_back(in);
    }
    const std::vector<uint8_t> dls = dlswriter::writeDls(out);
    FILE* o = std::fopen(argv[2], "wb");
    if (!o || std::fwrite(dls.data(), 1, dls.size(), o) != dls.size() || std::fclose(o) != 0) {
        std::fprintf(stderr, "make_gm_dls: cannot write %s\n", argv[2]);
        return 1;
    }
    std::printf("make_gm_dls: %zu instruments, %zu regions, %zu waves, %zu bytes, waves cut at %.2f s\n",
                out.instruments.size(), regions, out.waves.size(), dls.size(), static_cast<double>(cutLength) / kRate);
    return 0;
}
