// The shipped General MIDI bank, played through our synth, against the SoundFont it was made from.
// What the source plays is worked out here from the SoundFont's own preset and instrument zones, with
// none of the generator's zone logic (only its sample decoder): a fault in its layer choice, its tuning
// or its zone choice cannot hide in both. The source's zones for the note are played as the format
// gives them (root key, coarse, fine and scale tuning of both levels, the sample's pitch correction,
// offsets, loop, level and volume envelope), and both sounds are measured the same way, so a sample
// that is not quite at its stated pitch, or holds a lower octave, counts the same in both.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "SynthFixtures.h"
#include "base/QvBase.h"
#include "base/QvContext.h"
#include "base/QvFileSystem.h"
#include "dsp/NoteRecords.h"
#include "midi/QssMom.h"
#include "sound/QssBuiltinArchives.h"
#include "sound/QssContext.h"
#include "synth/DlsArticulation.h"
#include "synth/QssMomDls.h"
#include "tools/SoundFont.h"

namespace {

constexpr int kRate = 44100;
constexpr size_t kWindow = 32768;
// Past the attack, as the note settles.
constexpr int kSettle = kRate * 3 / 10;

// ---- what the source plays ----

class SourceBank {
    enum { kInstrument = 41, kKeyRange = 43, kVelocityRange = 44, kAttenuation = 48, kCoarse = 51, kFine = 52,
           kSample = 53, kModes = 54, kScaleTuning = 56, kRootKey = 58, kGens = 61 };

public:
    explicit SourceBank(const char* path) {
        FILE* f = std::fopen(path, "rb");
        if (!f) return;
        unsigned char buffer[65536];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.insert(bytes.end(), buffer, buffer + n);
        std::fclose(f);
        readLists();
    }
    bool ok() const { return !phdr.empty() && !shdr.empty() && samples.sampleData; }

    struct Zone {
        int sample = 0;
        int value[kGens] = {};  // instrument values with the preset's added
        int root = 60;          // the zone's root key
        int correction = 0;     // the sample's pitch correction, in cents
        bool tracksKeys() const { return value[kScaleTuning] == 100; }
        // The key that plays the sample at its own pitch, and the cents that tune it.
        int unity() const { return root - value[kCoarse]; }
        int fine() const { return value[kFine] + correction; }
    };

    // Every instrument zone that sounds the key at the velocity, through every preset zone that does.
    std::vector<Zone> zones(int bank, int program, int key, int velocity) const {
        std::vector<Zone> out;
        for (size_t p = 0; p + 1 < phdr.size(); ++p) {
            if (phdr[p].bank != bank || phdr[p].program != program) continue;
            for (const Gens& pz : merged(phdr[p].bag, phdr[p + 1].bag, pbag, pgen, kInstrument)) {
                if (!plays(pz, key, velocity)) continue;
                const size_t i = static_cast<size_t>(pz.value[kInstrument]);
                if (i + 1 >= inst.size()) continue;
                for (const Gens& iz : merged(inst[i], inst[i + 1], ibag, igen, kSample)) {
                    if (!plays(iz, key, velocity) || static_cast<size_t>(iz.value[kSample]) >= shdr.size()) continue;
                    Zone z;
                    z.sample = iz.value[kSample];
                    for (int g = 0; g < kGens; ++g) z.value[g] = (iz.has[g] ? iz.value[g] : unset(g)) + (additive(g) ? pz.value[g] : 0);
                    const Sample& s = shdr[static_cast<size_t>(z.sample)];
                    z.root = z.value[kRootKey] >= 0 ? z.value[kRootKey] : s.pitch;
                    z.correction = s.correction;
                    out.push_back(z);
                }
            }
            break;
        }
        return out;
    }

    // The zones' sound for `frames` frames of the key at kRate, the key held throughout.
    std::vector<double> play(const std::vector<Zone>& zones, int key, size_t frames) {
        std::vector<double> out(frames, 0.0);
        for (const Zone& z : zones) {
            const Sample& s = shdr[static_cast<size_t>(z.sample)];
            auto at = [&](int fine, int coarse) { return z.value[fine] + 32768 * z.value[coarse]; };
            const double cents = (key - z.root) * z.value[kScaleTuning] + 100.0 * z.value[kCoarse] + z.value[kFine] + z.correction;
            const double step = std::pow(2.0, cents / 1200.0) * s.header.sampleRate / kRate;
            const int64_t stored = s.header.compressed() ? 0 : s.header.start;
            const uint64_t reads = (z.value[kModes] & 1) ? static_cast<uint64_t>(s.header.loopEnd - stored + std::max(0, at(3, 50))) : 0;
            const std::vector<int16_t>& data =
                decoded(z.sample, std::max<uint64_t>(reads, static_cast<uint64_t>(std::max(0, at(0, 4)) + step * frames)) + 2);
            const double end = std::min(static_cast<double>(data.size()) + at(1, 12), static_cast<double>(data.size())) - 1;
            const double loopStart = static_cast<double>(s.header.loopStart - stored) + at(2, 45);
            const double loopEnd = static_cast<double>(s.header.loopEnd - stored) + at(3, 50);
            const bool looped = (z.value[kModes] & 1) && loopEnd > loopStart + 1 && loopEnd <= end + 1;
            // Levels as the players this bank was voiced for read them: 0.4 of the stated centibels.
            const double gain = std::pow(10.0, -0.4 * z.value[kAttenuation] / 200.0);
            double position = at(0, 4);
            for (size_t i = 0; i < frames; ++i, position += step) {
                if (looped)
                    while (position >= loopEnd) position -= loopEnd - loopStart;
                if (position < 0 || position >= end) break;
                const size_t j = static_cast<size_t>(position);
                const double f = position - static_cast<double>(j);
                out[i] += (data[j] * (1 - f) + data[j + 1] * f) * gain * envelope(z, static_cast<double>(i) / kRate);
            }
        }
        return out;
    }

private:
    struct Header {
        int program = 0, bank = 0, bag = 0;
    };
    struct Sample {
        int pitch = 60, correction = 0;
        soundfont::SampleHeader header;
    };
    struct Gens {
        int value[kGens] = {};
        bool has[kGens] = {};
    };

    static int unset(int g) {
        if (g >= 33 && g <= 36) return -12000;  // volume envelope delay, attack, hold, decay
        if (g == kScaleTuning) return 100;
        if (g == kRootKey) return -1;
        return 0;
    }
    // What a preset zone may add to: not the ranges, links, offsets, modes or root.
    static bool additive(int g) {
        return !(g <= 4 || g == 12 || (g >= 41 && g <= 47) || g == 50 || g == kSample || g == kModes || g == 57 ||
                 g == kRootKey);
    }
    // The volume envelope t seconds into the note: the decay falls 100 dB in its time, down to the sustain.
    static double envelope(const Zone& z, double t) {
        auto seconds = [](int timeCents) { return timeCents <= -12000 ? 0.0 : std::pow(2.0, timeCents / 1200.0); };
        const double delay = seconds(z.value[33]), attack = seconds(z.value[34]), hold = seconds(z.value[35]);
        const double decay = seconds(z.value[36]), sustainDb = -std::clamp(z.value[37], 0, 1440) / 10.0;
        if (t < delay) return 0;
        if (t < delay + attack) return (t - delay) / attack;
        t -= delay + attack + hold;
        if (t <= 0) return 1;
        return std::pow(10.0, (decay > 0 ? std::max(sustainDb, -100.0 * t / decay) : sustainDb) / 20.0);
    }

    // At least the first `frames` frames of a sample, or all it has.
    const std::vector<int16_t>& decoded(int sample, uint64_t frames) {
        auto [at, added] = cache.try_emplace(sample);
        auto& [data, limit] = at->second;
        if (added || (limit < frames && data.size() == limit)) {
            EXPECT_TRUE(soundfont::decodeSample(samples, shdr[static_cast<size_t>(sample)].header, &data, frames));
            limit = frames;
        }
        return data;
    }

    static uint32_t u32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
    static int u16(const unsigned char* p) { return p[0] | p[1] << 8; }

    // The zones of one header: each local zone over the header's global zone (the first, when it names
    // no instrument or sample).
    static std::vector<Gens> merged(int firstBag, int endBag, const std::vector<int>& bags,
                                    const std::vector<std::pair<int, int>>& gens, int link) {
        std::vector<Gens> zones;
        for (int b = firstBag; b < endBag && b + 1 < static_cast<int>(bags.size()); ++b) {
            Gens z;
            for (int g = bags[b]; g < bags[b + 1] && g < static_cast<int>(gens.size()); ++g) {
                if (gens[g].first >= kGens) continue;
                z.value[gens[g].first] = gens[g].second;
                z.has[gens[g].first] = true;
            }
            zones.push_back(z);
        }
        std::vector<Gens> out;
        if (zones.empty()) return out;
        const bool global = !zones.front().has[link];
        for (size_t i = global ? 1 : 0; i < zones.size(); ++i) {
            if (!zones[i].has[link]) continue;
            Gens z = global ? zones.front() : Gens{};
            for (int g = 0; g < kGens; ++g)
                if (zones[i].has[g]) {
                    z.value[g] = zones[i].value[g];
                    z.has[g] = true;
                }
            out.push_back(z);
        }
        return out;
    }

    static bool plays(const Gens& z, int key, int velocity) {
        auto inside = [&](int g, int v) {
            return !z.has[g] || ((z.value[g] & 0xFF) <= v && v <= ((z.value[g] >> 8) & 0xFF));
        };
        return inside(kKeyRange, key) && inside(kVelocityRange, velocity);
    }

    // The bank's lists, and the chunks inside them; a chunk whose odd size is not padded is followed
    // right after its data.
    void readLists() {
        if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) || std::memcmp(bytes.data() + 8, "sfbk", 4)) return;
        for (size_t at = 12; at + 12 <= bytes.size();) {
            const size_t size = u32(&bytes[at + 4]);
            if (size < 4 || size > bytes.size() - at - 8) return;
            if (!std::memcmp(&bytes[at], "LIST", 4)) readChunks(at + 12, at + 8 + size);
            at = next(at, size, bytes.size());
        }
    }

    size_t next(size_t at, size_t size, size_t end) const {
        const size_t after = at + 8 + size;
        return (size & 1) && after + 4 <= end && std::memcmp(&bytes[after], "LIST", 4) &&
                       !std::isalpha(bytes[after]) ? after + 1 : after;
    }

    void readChunks(size_t at, size_t end) {
        while (at + 8 <= end) {
            const size_t size = u32(&bytes[at + 4]);
            if (size > end - at - 8) return;
            const unsigned char* d = &bytes[at + 8];
            const std::string id(reinterpret_cast<const char*>(&bytes[at]), 4);
            if (id == "smpl") {
                samples.sampleData = d;
                samples.sampleDataSize = static_cast<uint32_t>(size);
            }
            if (id == "phdr")
                for (size_t r = 0; r + 38 <= size; r += 38) phdr.push_back({u16(d + r + 20), u16(d + r + 22), u16(d + r + 24)});
            if (id == "inst")
                for (size_t r = 0; r + 22 <= size; r += 22) inst.push_back(u16(d + r + 20));
            if (id == "pbag" || id == "ibag")
                for (size_t r = 0; r + 4 <= size; r += 4) (id == "pbag" ? pbag : ibag).push_back(u16(d + r));
            if (id == "pgen" || id == "igen")
                for (size_t r = 0; r + 4 <= size; r += 4) {
                    const int op = u16(d + r), raw = u16(d + r + 2);
                    // Ranges and links stay unsigned; every other amount is signed.
                    const bool unsignedAmount = op == kKeyRange || op == kVelocityRange || op == kInstrument || op == kSample;
                    (id == "pgen" ? pgen : igen).emplace_back(op, unsignedAmount ? raw : static_cast<int16_t>(raw));
                }
            if (id == "shdr")
                for (size_t r = 0; r + 46 <= size; r += 46) {
                    Sample s;
                    s.header.start = u32(d + r + 20);
                    s.header.end = u32(d + r + 24);
                    s.header.loopStart = u32(d + r + 28);
                    s.header.loopEnd = u32(d + r + 32);
                    s.header.sampleRate = u32(d + r + 36);
                    s.pitch = d[r + 40];
                    s.correction = static_cast<int8_t>(d[r + 41]);
                    s.header.type = static_cast<uint16_t>(u16(d + r + 44));
                    shdr.push_back(s);
                }
            at = next(at, size, end);
        }
    }

    std::vector<unsigned char> bytes;
    soundfont::Bank samples;  // only the sample chunk, for the decoder
    std::vector<Header> phdr;
    std::vector<int> inst, pbag, ibag;
    std::vector<std::pair<int, int>> pgen, igen;
    std::vector<Sample> shdr;
    std::map<int, std::pair<std::vector<int16_t>, uint64_t>> cache;  // frames, and how many were asked for
};

// ---- measuring a sound ----

// The power spectrum of kWindow frames, by a radix-2 transform on plain arrays (quick enough unoptimised).
std::vector<double> powerOf(std::vector<double> re) {
    const size_t n = re.size();
    std::vector<double> im(n, 0.0);
    static std::vector<double> cosines, sines;
    if (cosines.empty())
        for (size_t k = 0; k < kWindow / 2; ++k) {
            cosines.push_back(std::cos(2 * M_PI * static_cast<double>(k) / kWindow));
            sines.push_back(-std::sin(2 * M_PI * static_cast<double>(k) / kWindow));
        }
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(re[i], re[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const size_t stride = n / len;
        for (size_t i = 0; i < n; i += len)
            for (size_t k = 0; k < len / 2; ++k) {
                const double c = cosines[k * stride], s = sines[k * stride];
                const size_t a = i + k, b = i + k + len / 2;
                const double xr = re[b] * c - im[b] * s, xi = re[b] * s + im[b] * c;
                re[b] = re[a] - xr;
                im[b] = im[a] - xi;
                re[a] += xr;
                im[a] += xi;
            }
    }
    std::vector<double> power(n / 2);
    for (size_t i = 0; i < n / 2; ++i) power[i] = re[i] * re[i] + im[i] * im[i];
    return power;
}

struct Partial {
    double hz, db;  // dB below the strongest
};

// The partials of a sound between 30 Hz and 5 kHz, lowest first. The spectrum is smoothed over about 4 %
// of each frequency, so that a partial split into the lines of a short loop, or a chorus of layers a
// few cents apart, counts as one at its centre.
std::vector<Partial> partialsOf(const std::vector<double>& sound) {
    std::vector<double> windowed(kWindow, 0.0);
    for (size_t i = 0; i < kWindow && i < sound.size(); ++i)
        windowed[i] = sound[i] * (0.5 - 0.5 * std::cos(2 * M_PI * static_cast<double>(i) / kWindow));
    std::vector<double> smooth = powerOf(windowed);
    const double binHz = static_cast<double>(kRate) / kWindow;
    const size_t low = static_cast<size_t>(30 / binHz), high = static_cast<size_t>(5000 / binHz);
    // Twice a running mean as wide as 4 % of the frequency.
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<double> sums(smooth.size() + 1, 0.0);
        for (size_t i = 0; i < smooth.size(); ++i) sums[i + 1] = sums[i] + smooth[i];
        for (size_t i = 1; i + 1 < smooth.size(); ++i) {
            const size_t h = std::min({std::max<size_t>(1, i / 25), i - 1, smooth.size() - 1 - i});
            smooth[i] = (sums[i + h + 1] - sums[i - h]) / static_cast<double>(2 * h + 1);
        }
    }
    const double strongest = *std::max_element(smooth.begin() + static_cast<long>(low), smooth.begin() + static_cast<long>(high));
    std::vector<Partial> out;
    if (strongest <= 0) return out;
    for (size_t i = low; i < high; ++i) {
        if (smooth[i] < strongest * 1e-4 || smooth[i] < smooth[i - 1] || smooth[i] <= smooth[i + 1]) continue;
        const double l = std::log(smooth[i - 1] + 1e-30), c = std::log(smooth[i]), r = std::log(smooth[i + 1] + 1e-30);
        const double d = l - 2 * c + r;
        out.push_back({(static_cast<double>(i) + (d < 0 ? 0.5 * (l - r) / d : 0)) * binHz,
                       10 * std::log10(smooth[i] / strongest)});
    }
    return out;
}

// The pitch of a sound: the fundamental whose first 16 harmonics hold most of its partials' level.
// Lower fundamentals explain as much by chance, so of those that explain nearly as much as the best, the
// highest wins; it is then taken over the harmonics it explains, each by its level and number.
// `harmonic` tells the share of the power below its 16th harmonic that its series holds.
double pitchOf(const std::vector<Partial>& partials, double* harmonic = nullptr) {
    // The level of the partials that are harmonics of f, amplitudes raised to `power`.
    auto explained = [&](double f, double power, double* refined) {
        double score = 0, sum = 0, weights = 0;
        for (const Partial& p : partials) {
            const double n = std::round(p.hz / f);
            if (p.db < -30 || n < 1 || n > 16 || std::fabs(p.hz / (n * f) - 1) > 0.015) continue;
            const double level = std::pow(10.0, power * p.db / 20);
            score += level;
            sum += level * p.hz;
            weights += level * n;
        }
        if (refined) *refined = weights > 0 ? sum / weights : f;
        return score;
    };
    std::vector<double> candidates;
    for (const Partial& p : partials)
        if (p.db >= -20)
            for (int k = 1; k <= 6; ++k)
                if (p.hz / k >= 40) candidates.push_back(p.hz / k);
    double best = 0;
    for (double f : candidates) best = std::max(best, explained(f, 1, nullptr));
    double pitch = 0;
    for (double f : candidates)
        if (f > pitch && explained(f, 1, nullptr) >= 0.85 * best) pitch = f;
    double refined = pitch;
    explained(pitch, 1, &refined);
    if (harmonic) {
        double total = 0;
        for (const Partial& p : partials) total += p.db >= -30 && p.hz < 16.5 * pitch ? std::pow(10.0, p.db / 10) : 0;
        *harmonic = total > 0 ? explained(pitch, 2, nullptr) / total : 0;
    }
    return refined;
}

// ---- the bank as the format defines it ----

// The bank read by the DLS definition alone, none of our reader's code: per instrument its regions, each
// with its key range, its own sample settings or else its wave's, and the pitch connections of its own
// articulation or else its instrument's.
class FormatReading {
public:
    struct Settings {
        bool present = false;
        int unity = 60, fine = 0;
        bool looped = false;
        uint32_t loopStart = 0, loopLength = 0;
    };
    struct Connection {
        int source, control, destination;
        int32_t scale;
    };
    struct Wave {
        size_t data = 0, frames = 0;  // data: offset in the file
        uint32_t rate = 0;
        Settings settings;
    };
    struct Region {
        int keyLow = 0, keyHigh = 0, velocityLow = 0, velocityHigh = 0;
        uint32_t cue = 0;
        Settings settings;
        bool articulated = false;
        std::vector<Connection> connections;
    };
    struct Instrument {
        uint32_t bank = 0, program = 0;
        std::vector<Region> regions;
        std::vector<Connection> connections;
    };

    FormatReading(const unsigned char* bytes, size_t size) : d(bytes), n(size) {
        if (n < 12 || std::memcmp(d, "RIFF", 4) || std::memcmp(d + 8, "DLS ", 4)) return;
        for (const Chunk& c : chunks(12, std::min<size_t>(n, 8 + u32(4)))) {
            if (c.is("ptbl"))
                for (uint32_t i = 0, count = u32(c.data + 4); i < count; ++i)
                    cues.push_back(u32(c.data + u32(c.data) + 4 * i));
            if (c.isList("wvpl")) readWaves(c);
            if (c.isList("lins"))
                for (const Chunk& i : chunks(c.data + 4, c.end())) readInstrument(i);
        }
    }

    const Instrument* find(uint32_t bank, uint32_t program) const {
        for (const Instrument& i : instruments)
            if (i.bank == bank && i.program == program) return &i;
        return nullptr;
    }
    const Region* region(const Instrument& i, int key, int velocity) const {
        for (const Region& r : i.regions)
            if (r.keyLow <= key && key <= r.keyHigh && r.velocityLow <= velocity && velocity <= r.velocityHigh)
                return &r;
        return nullptr;
    }
    const Wave* wave(const Region& r) const {
        if (r.cue >= cues.size()) return nullptr;
        for (const PoolWave& w : waves)
            if (w.offset == cues[r.cue]) return &w.wave;
        return nullptr;
    }
    // The settings a region plays with: its own, else its wave's; `waveOnly` reads the wave's as a reader
    // that takes a wave's own settings would.
    Settings settings(const Region& r, bool waveOnly = false) const {
        const Wave* w = wave(r);
        return r.settings.present && !waveOnly ? r.settings : w ? w->settings : Settings{};
    }
    // Cents above the wave's recorded pitch at which the key plays: the key's distance from the unity note
    // at the key-to-pitch scale (12800 cents over the 128 keys unless given), the fine tune, and the
    // articulation's tuning (a pitch connection from no source).
    double cents(const Instrument& i, const Region& r, int key, bool waveOnly = false) const {
        const std::vector<Connection>& art = r.articulated ? r.connections : i.connections;
        auto scale = [&](int source, double fallback) {
            for (const Connection& c : art)
                if (c.source == source && c.control == 0 && c.destination == 3) return c.scale / 65536.0;
            return fallback;
        };
        const Settings s = settings(r, waveOnly);
        return (key - s.unity) * scale(3, 12800) / 128 + s.fine + scale(0, 0);
    }

    std::vector<Instrument> instruments;

private:
    struct Chunk {
        const unsigned char* base;
        size_t at, data, size;
        bool is(const char* id) const { return !std::memcmp(base + at, id, 4); }
        bool isList(const char* type) const { return is("LIST") && size >= 4 && !std::memcmp(base + data, type, 4); }
        size_t end() const { return data + size; }
    };
    struct PoolWave {
        uint32_t offset;
        Wave wave;
    };

    uint32_t u32(size_t at) const {
        return at + 4 <= n ? d[at] | d[at + 1] << 8 | d[at + 2] << 16 | static_cast<uint32_t>(d[at + 3]) << 24 : 0;
    }
    int u16(size_t at) const { return at + 2 <= n ? d[at] | d[at + 1] << 8 : 0; }

    std::vector<Chunk> chunks(size_t at, size_t end) const {
        std::vector<Chunk> out;
        while (at + 8 <= end) {
            const size_t size = u32(at + 4);
            if (size > end - at - 8) break;
            out.push_back({d, at, at + 8, size});
            at += 8 + size + (size & 1);
        }
        return out;
    }
    Settings readSettings(const Chunk& c) const {
        Settings s;
        s.present = true;
        s.unity = u16(c.data + 4);
        s.fine = static_cast<int16_t>(u16(c.data + 6));
        const size_t loops = c.data + u32(c.data);
        if (u32(c.data + 16) > 0) {
            s.looped = true;
            s.loopStart = u32(loops + 8);
            s.loopLength = u32(loops + 12);
        }
        return s;
    }
    std::vector<Connection> readArticulation(const Chunk& list) const {
        std::vector<Connection> out;
        for (const Chunk& a : chunks(list.data + 4, list.end())) {
            if (!a.is("art1") && !a.is("art2")) continue;
            const size_t first = a.data + u32(a.data);
            for (uint32_t k = 0, count = u32(a.data + 4); k < count; ++k) {
                const size_t b = first + 12 * k;
                out.push_back({u16(b), u16(b + 2), u16(b + 4), static_cast<int32_t>(u32(b + 8))});
            }
        }
        return out;
    }
    void readWaves(const Chunk& pool) {
        for (const Chunk& w : chunks(pool.data + 4, pool.end())) {
            PoolWave p{static_cast<uint32_t>(w.at - (pool.data + 4)), {}};
            for (const Chunk& c : chunks(w.data + 4, w.end())) {
                if (c.is("fmt ")) p.wave.rate = u32(c.data + 4);
                if (c.is("wsmp")) p.wave.settings = readSettings(c);
                if (c.is("data")) {
                    p.wave.data = c.data;
                    p.wave.frames = c.size / 2;
                }
            }
            waves.push_back(p);
        }
    }
    void readInstrument(const Chunk& ins) {
        Instrument in;
        for (const Chunk& c : chunks(ins.data + 4, ins.end())) {
            if (c.is("insh")) {
                in.bank = u32(c.data + 4);
                in.program = u32(c.data + 8);
            }
            if (c.isList("lart") || c.isList("lar2")) in.connections = readArticulation(c);
            if (c.isList("lrgn"))
                for (const Chunk& rg : chunks(c.data + 4, c.end())) {
                    Region r;
                    for (const Chunk& e : chunks(rg.data + 4, rg.end())) {
                        if (e.is("rgnh")) {
                            r.keyLow = u16(e.data);
                            r.keyHigh = u16(e.data + 2);
                            r.velocityLow = u16(e.data + 4);
                            r.velocityHigh = u16(e.data + 6);
                        }
                        if (e.is("wsmp")) r.settings = readSettings(e);
                        if (e.is("wlnk")) r.cue = u32(e.data + 8);
                        if (e.isList("lart") || e.isList("lar2")) {
                            r.articulated = true;
                            r.connections = readArticulation(e);
                        }
                    }
                    in.regions.push_back(r);
                }
        }
        instruments.push_back(in);
    }

    const unsigned char* d;
    size_t n;
    std::vector<uint32_t> cues;
    std::vector<PoolWave> waves;
};

struct GmBank : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(sound.init(&base));
        registerBuiltinArchives(&base);
        bytes = base.getFileSystem()->loadFile("quorvane/ravelox/data/qv_gm.dls", &size, false);
        ASSERT_TRUE(bytes);
        bank = createMomDls(bytes, size, nullptr);
        ASSERT_TRUE(bank);
    }
    void TearDown() override {
        if (bank) bank->release();
        qvFree(bytes);
    }

    // One note from silence through our synth: the mono sum of `frames` frames from `skip` on.
    std::vector<double> play(int channel, int program, int key, int skip, int frames) {
        synthfix::Options o;
        o.sampleRate = kRate;
        synthfix::Rig rig(o, bank);
        EXPECT_EQ(rig.initResult, 0);
        rig.play(0xC0 | channel, program, 0);
        rig.play(0x90 | channel, key, 100);
        const std::vector<int32_t> stereo = rig.renderFrames(skip + frames);
        std::vector<double> mono(static_cast<size_t>(frames));
        for (int i = 0; i < frames; ++i)
            mono[i] = (static_cast<double>(stereo[2 * (skip + i)]) + stereo[2 * (skip + i) + 1]) / 2.0;
        return mono;
    }

    QvContext base{"Ravelox"};
    QssContext sound;
    unsigned char* bytes = nullptr;
    int size = 0;
    QssMomDls* bank = nullptr;
};

}  // namespace

TEST_F(GmBank, EveryPitchedProgramPlaysMiddleCAtTheSourcePresetsPitch) {
    SourceBank source(RAVELOX_GM_SOUNDFONT);
    ASSERT_TRUE(source.ok());
    int pitched = 0, harmonic = 0;
    for (int program = 0; program < 128; ++program) {
        const std::vector<SourceBank::Zone> zones = source.zones(0, program, 60, 100);
        ASSERT_FALSE(zones.empty()) << "the source has program " << program;
        // A program is pitched when a zone it sounds follows the keyboard.
        if (std::none_of(zones.begin(), zones.end(), [](const SourceBank::Zone& z) { return z.tracksKeys(); })) continue;
        ++pitched;
        // The region that plays it is one of the source's zones for it, with that zone's tuning.
        PatchKey patch{static_cast<uint8_t>(program), 0, 0, 0, nullptr};
        DlsNoteData note;
        ASSERT_EQ(bank->fillNote(bank->findInstrument(&patch, 0), 60, 100, &note, kDlsFillSynth, nullptr), 0);
        ASSERT_TRUE(note.sampleInfo);
        EXPECT_TRUE(std::any_of(zones.begin(), zones.end(), [&](const SourceBank::Zone& z) {
            return z.unity() == note.sampleInfo->unityNote && z.fine() == note.sampleInfo->fineTune;
        })) << "program " << program << " plays middle C from a wave rooted at " << note.sampleInfo->unityNote << " and "
            << note.sampleInfo->fineTune << " cents, as none of the source's zones for it";
        const std::vector<double> theirs = source.play(zones, 60, kSettle + kWindow);
        double series = 0;
        const double want = pitchOf(partialsOf(std::vector<double>(theirs.begin() + kSettle, theirs.end())), &series);
        // A bell, a drum or a chord has no one series of harmonics that carries its pitch.
        if (series < 0.8) continue;
        ++harmonic;
        const double got = pitchOf(partialsOf(play(0, program, 60, kSettle, kWindow)));
        EXPECT_NEAR(got / want, 1.0, 0.01)
            << "program " << program << " sounds " << got << " Hz for middle C where the source plays " << want;
    }
    EXPECT_EQ(pitched, 115) << "every melodic program and the tuned percussion";
    EXPECT_EQ(harmonic, 111) << "all but the glockenspiel, tubular bells, timpani and orchestra hit";
}

TEST_F(GmBank, EveryKeyOfTheSourcesDrumKitSounds) {
    SourceBank source(RAVELOX_GM_SOUNDFONT);
    ASSERT_TRUE(source.ok());
    std::vector<std::pair<int, double>> levels;
    for (int key = 0; key < 128; ++key) {
        if (source.zones(128, 0, key, 100).empty()) continue;
        const std::vector<double> sound = play(9, 0, key, 0, kRate / 2);
        double peak = 0;
        for (double v : sound) peak = std::max(peak, std::fabs(v));
        levels.emplace_back(key, peak);
    }
    ASSERT_EQ(levels.size(), 61u) << "the kit's keys 27 to 87";
    // Heard within 60 dB of the loudest drum (a key without a region plays nothing at all).
    double loudest = 0;
    for (const auto& [key, peak] : levels) loudest = std::max(loudest, peak);
    for (const auto& [key, peak] : levels) EXPECT_GT(peak, loudest / 1000) << "drum key " << key << " is silent";
}

// The bank read by the format's definition plays every program and drum key at the pitch our synth
// plays it: the same wave, tuned by the same number of cents. Our synth plays a drum's wave at its
// recorded pitch whatever the key.
TEST_F(GmBank, AReaderOfTheFormatTunesEveryProgramAndDrumAsOurSynthDoes) {
    const FormatReading format(bytes, static_cast<size_t>(size));
    ASSERT_EQ(format.instruments.size(), 129u);
    int compared = 0, sameAsWave = 0;
    auto compare = [&](uint32_t bankNumber, int program, int key, bool drum) {
        SCOPED_TRACE("program " + std::to_string(program) + (drum ? " drum key " : " key ") + std::to_string(key));
        const FormatReading::Instrument* in = format.find(bankNumber, static_cast<uint32_t>(program));
        ASSERT_TRUE(in);
        const FormatReading::Region* region = format.region(*in, key, 100);
        PatchKey patch{static_cast<uint8_t>(program), 0, 0, static_cast<uint8_t>(drum ? 1 : 0), nullptr};
        DlsNoteData note;
        const bool ours = bank->fillNote(bank->findInstrument(&patch, 0), key, 100, &note, kDlsFillSynth, nullptr) == 0;
        ASSERT_EQ(ours, region != nullptr);
        if (!region) return;
        const FormatReading::Wave* wave = format.wave(*region);
        ASSERT_TRUE(wave);
        EXPECT_EQ(static_cast<const unsigned char*>(note.sampleData), bytes + wave->data) << "the same wave";
        const double oursCents = drum ? 0 : 100.0 * (key - note.sampleInfo->unityNote) + note.sampleInfo->fineTune;
        EXPECT_NEAR(format.cents(*in, *region, key), oursCents, 0.01);
        // Most waves play at one tuning, which they state: a reader that takes a wave's own settings hears those alike.
        const FormatReading::Settings own = format.settings(*region), waves = format.settings(*region, true);
        if (own.unity == waves.unity && own.fine == waves.fine) ++sameAsWave;
        ++compared;
    };
    for (int program = 0; program < 128; ++program) compare(0, program, 60, false);
    for (int key = 0; key < 128; ++key) compare(0x80000000u, 0, key, true);
    EXPECT_EQ(compared, 128 + 61);
    EXPECT_GE(sameAsWave, compared * 9 / 10) << "waves state the tuning of the regions that play them";
}

// Programs 13 and 97, read by the format's definition and played by a plain player of it (the wave at the
// rate its tuning gives, its loop repeated), sound middle C at the source's pitch.
TEST_F(GmBank, AReaderOfTheFormatPlaysMiddleCOfPrograms13And97AtTheSourcesPitch) {
    SourceBank source(RAVELOX_GM_SOUNDFONT);
    ASSERT_TRUE(source.ok());
    const FormatReading format(bytes, static_cast<size_t>(size));
    for (int program : {13, 97}) {
        SCOPED_TRACE("program " + std::to_string(program));
        const FormatReading::Instrument* in = format.find(0, static_cast<uint32_t>(program));
        ASSERT_TRUE(in);
        const FormatReading::Region* region = format.region(*in, 60, 100);
        ASSERT_TRUE(region);
        const FormatReading::Wave* wave = format.wave(*region);
        ASSERT_TRUE(wave && wave->frames > 1 && wave->rate > 0);
        const FormatReading::Settings s = format.settings(*region);
        const double step = std::pow(2.0, format.cents(*in, *region, 60) / 1200) * wave->rate / kRate;
        const double loopStart = s.loopStart, loopEnd = static_cast<double>(s.loopStart) + s.loopLength;
        const bool looped = s.looped && s.loopLength > 0 && loopEnd <= static_cast<double>(wave->frames);
        auto sample = [&](size_t i) {
            return static_cast<double>(
                static_cast<int16_t>(bytes[wave->data + 2 * i] | bytes[wave->data + 2 * i + 1] << 8));
        };
        std::vector<double> played(kWindow, 0.0);
        double position = 0;
        for (size_t i = 0; i < kSettle + kWindow; ++i, position += step) {
            if (looped)
                while (position >= loopEnd) position -= loopEnd - loopStart;
            const size_t j = static_cast<size_t>(position);
            // The frame after the loop's last is its first.
            const size_t next = looped && static_cast<double>(j + 1) >= loopEnd ? s.loopStart : j + 1;
            if (next >= wave->frames) break;
            const double f = position - static_cast<double>(j), v = sample(j) * (1 - f) + sample(next) * f;
            if (i >= kSettle) played[i - kSettle] = v;
        }
        const std::vector<double> theirs = source.play(source.zones(0, program, 60, 100), 60, kSettle + kWindow);
        const double want = pitchOf(partialsOf(std::vector<double>(theirs.begin() + kSettle, theirs.end())));
        const double got = pitchOf(partialsOf(played));
        EXPECT_NEAR(1200 * std::log2(got / want), 0, 10) << got << " Hz for middle C where the source plays " << want;
    }
}
