// Builds the General MIDI bank the program ships from a SoundFont (version 2 or 3): every melodic program
// of bank 0 and the standard drum kit, each with the zones, layers and tuning the source sounds for a
// note at velocity 100, resampled to 22050 Hz mono 16-bit with their loops, their envelopes as DLS
// articulation, within a size budget.
//
// Our synth plays one region a note, so where the source sounds several layers at once (a strike over a
// sustained tone, a stack a fifth apart) their samples are mixed into one wave, each at its own pitch and
// level. The budget is met first by keeping the same time of sound of every wave: its first part, then
// its own loop moved up behind it (or, for a sound without one, a loop cross-faded from its end), down
// to a tenth of a second; only past that do neighbouring zones of a program share a wave, those that
// move the fewest keys furthest from their own root first. The output depends on the input bytes alone,
// so two runs give identical banks.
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
constexpr int kVelocity = 100;
constexpr int kDrumKeyLow = 27, kDrumKeyHigh = 87;
// The most the bank file may take; its wave data gets what the instruments, regions and headers leave. Every
// zone of the source is kept, so this decides how long each wave sounds before it loops.
constexpr uint64_t kBankLimit = 16 * 1024 * 1024;
constexpr uint32_t kMinimumCut = kRate / 10;
constexpr uint32_t kFade = 1024;
constexpr int32_t kZeroTime = INT32_MIN;
// Layers of one sample within this many cents of each other play as one, louder.
constexpr int kSameLayerCents = 25;
// A layer this much quieter than the one it joins is not heard beside it.
constexpr double kQuietestLayerDb = -30;
// A mix of layers that all sustain is worked out over this long before it loops.
constexpr uint32_t kMixLimit = 3 * kRate;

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

// The input frames past a position that the kernel reads when it steps `step` input frames an output frame.
size_t kernelReach(double step) {
    return static_cast<size_t>(std::ceil(kZeroCrossings * std::max(1.0, step))) + 2;
}

// Output frames [first, first + count) read from `in` every `step` input frames, where `in` starts at
// input frame `offset`.
std::vector<double> resampleBy(const std::vector<int16_t>& in, double step, size_t first, size_t count, int64_t offset) {
    static const Kernel kernel;
    const double fc = std::min(1.0, 1.0 / step);
    const double width = kZeroCrossings / fc;
    std::vector<double> out(count);
    const long last = static_cast<long>(in.size()) - 1;
    for (size_t i = 0; i < count; ++i) {
        const double x = static_cast<double>(first + i) * step - static_cast<double>(offset);
        const long lo = std::max(0L, static_cast<long>(std::ceil(x - width)));
        const long hi = std::min(last, static_cast<long>(std::floor(x + width)));
        double sum = 0;
        for (long j = lo; j <= hi; ++j) sum += in[static_cast<size_t>(j)] * kernel.at(fc * (x - static_cast<double>(j)));
        out[i] = sum * fc;
    }
    return out;
}

// Frames [first, end) of a wave that its making reads.
struct Span {
    uint32_t first, end;
};

int16_t toSample(double v) {
    return static_cast<int16_t>(std::clamp(std::lround(v), -32768L, 32767L));
}

// ---- the layers a note sounds ----

bool heardAt(const Layer& l, int velocity) {
    return l.velocityLow <= velocity && velocity <= l.velocityHigh;
}

int channelOf(const Bank& bank, const Layer& l) {
    return bank.samples[l.sample].type & 0x0F;
}

int rootKeyOf(const Bank& bank, const Layer& l) {
    int root = l.gen[kRootKey] >= 0 ? l.gen[kRootKey] : bank.samples[l.sample].originalPitch;
    if (root > 127) root = 60;
    return root;
}

// The key whose pitch a region plays its wave at unchanged.
int unityOf(const Bank& bank, const Layer& l) {
    return std::clamp(rootKeyOf(bank, l) - l.gen[kCoarseTune], 0, 127);
}

// The frames, at our rate, of one cycle of the layer's sample at the pitch its zone gives it.
double periodOf(const Bank& bank, const Layer& l) {
    const double hz = 440 * std::pow(2.0, (rootKeyOf(bank, l) - 69) / 12.0 - bank.samples[l.sample].pitchCorrection / 1200.0);
    return kRate / hz;
}

// Cents above the sample's own pitch at which the layer plays a key.
double centsAt(const Bank& bank, const Layer& l, int key) {
    return (key - rootKeyOf(bank, l)) * static_cast<double>(l.gen[kScaleTuning]) + l.gen[kCoarseTune] * 100.0 +
           l.gen[kFineTune] + bank.samples[l.sample].pitchCorrection;
}

// The left and right halves of a stereo sound: samples marked as such, or (where a bank does not mark
// them) mono samples panned to opposite sides, at one pitch.
bool halvesOf(const Bank& bank, const Layer& left, const Layer& right) {
    const bool marked = channelOf(bank, left) == 4 && channelOf(bank, right) == 2;
    const bool panned = left.gen[kPan] < 0 && left.gen[kPan] == -right.gen[kPan];
    const int key = (std::max(left.keyLow, right.keyLow) + std::min(left.keyHigh, right.keyHigh)) / 2;
    return (marked || panned) && left.keyLow <= right.keyHigh && right.keyLow <= left.keyHigh &&
           rootKeyOf(bank, left) == rootKeyOf(bank, right) &&
           std::fabs(centsAt(bank, left, key) - centsAt(bank, right, key)) <= kSameLayerCents;
}

// The layers a note at velocity 100 sounds (or, for a preset with no layer there, at its first layer's
// top velocity). The bank is mono: of a stereo sound the left half plays.
std::vector<Layer> heardLayers(const Bank& bank, const Preset& preset) {
    int velocity = kVelocity;
    bool any = false;
    for (const Layer& l : preset.layers) any = any || heardAt(l, velocity);
    if (!any && !preset.layers.empty()) velocity = preset.layers.front().velocityHigh;
    std::vector<Layer> heard;
    for (const Layer& l : preset.layers)
        if (heardAt(l, velocity)) heard.push_back(l);
    std::vector<Layer> out;
    for (const Layer& l : heard)
        if (std::none_of(heard.begin(), heard.end(), [&](const Layer& p) { return halvesOf(bank, p, l); }))
            out.push_back(l);
    return out;
}

bool loops(const Layer& l) {
    const int mode = l.gen[kSampleModes] & 3;
    return mode == 1 || mode == 3;
}

// A looped layer whose envelope holds it within 60 dB of its peak sounds as long as the key is held.
bool sustains(const Layer& l) {
    return loops(l) && l.gen[kSustainVolEnv] < 600;
}

// Runs of keys that sound the same layers. With `fill`, keys no layer covers take the layers of the
// nearest key that has some, so that the runs cover every key from low to high.
struct Run {
    int keyLow, keyHigh;
    std::vector<int> layers;
};

std::vector<Run> runsOf(const std::vector<Layer>& layers, int low, int high, bool fill) {
    const int count = high - low + 1;
    std::vector<std::vector<int>> at(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k)
        for (size_t i = 0; i < layers.size(); ++i)
            if (layers[i].keyLow <= low + k && low + k <= layers[i].keyHigh) at[k].push_back(static_cast<int>(i));
    if (fill) {
        const std::vector<std::vector<int>> given = at;
        for (int k = 0; k < count; ++k)
            for (int d = 1; at[k].empty() && d < count; ++d) {
                if (k - d >= 0 && !given[k - d].empty())
                    at[k] = given[k - d];
                else if (k + d < count && !given[k + d].empty())
                    at[k] = given[k + d];
            }
    }
    std::vector<Run> runs;
    for (int k = 0; k < count; ++k) {
        if (at[k].empty()) continue;
        if (!runs.empty() && runs.back().keyHigh == low + k - 1 && runs.back().layers == at[k])
            runs.back().keyHigh = low + k;
        else
            runs.push_back({low + k, low + k, at[k]});
    }
    return runs;
}

// ---- waves ----

struct Wave {
    uint32_t length = 0;          // the frames of the whole sound
    std::vector<int16_t> frames;  // as many of them as the bank keeps
    bool looped = false;
    uint32_t loopStart = 0, loopEnd = 0;
    double period = 0;       // frames of one cycle at its own pitch, as its zone gives it
    bool endless = false;    // sustained layers mixed: it loops wherever it ends
    bool sustained = false;  // a melodic instrument plays it
    double gainDb = 0;       // what the mixing took off the level, given back by the regions
};

// The frames a wave needs: up to its loop's end when it loops, else all of them.
uint32_t needed(const Wave& w) {
    return w.looped ? w.loopEnd : w.length;
}

// The frame of a wave that plays at frame i, its loop played as often as that takes; -1 after an
// unlooped end.
int64_t unrolledAt(const Wave& w, uint64_t i) {
    if (i < needed(w)) return static_cast<int64_t>(i);
    if (!w.looped) return -1;
    return w.loopStart + static_cast<int64_t>((i - w.loopEnd) % (w.loopEnd - w.loopStart));
}

// The frames two places in a wave are compared over.
constexpr uint32_t kMatchWindow = 256;

// How well the frames before `at` match those before `target`.
double match(const std::vector<int16_t>& f, uint32_t at, uint32_t target) {
    constexpr uint32_t kWindow = kMatchWindow;
    if (target < kWindow || at < kWindow) return 0;
    double ab = 0, aa = 0, bb = 0;
    for (uint32_t i = 0; i < kWindow; ++i) {
        const double a = f[at - kWindow + i], b = f[target - kWindow + i];
        ab += a * b;
        aa += a * a;
        bb += b * b;
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : (aa == bb ? 1 : 0);
}

// Where, within a period of the lowest notes before `at` but not before `floor`, the sound best matches
// the sound before `target`: the place to cross-fade from the one into the other.
uint32_t bestMatch(const std::vector<int16_t>& f, uint32_t at, uint32_t target, uint32_t floor) {
    constexpr uint32_t kReach = 600;
    if (target < kMatchWindow || at < kMatchWindow) return at;
    uint32_t best = at;
    double bestScore = -2;
    for (uint32_t s = std::max({kMatchWindow, floor, at > kReach ? at - kReach : 0}); s <= at; ++s) {
        const double score = match(f, s, target);
        if (score > bestScore) {
            bestScore = score;
            best = s;
        }
    }
    return best;
}

// Blends the `fade` frames before `at` into the frames before `target`, so that playing on from `at`
// as from `target` has no seam.
void crossFade(std::vector<int16_t>& f, uint32_t at, uint32_t target, uint32_t fade) {
    for (uint32_t i = 0; i < fade; ++i) {
        const double t = static_cast<double>(i + 1) / (fade + 1);
        int16_t& v = f[at - fade + i];
        v = toSample(v * (1.0 - t) + f[target - fade + i] * t);
    }
}

// Evens out the level of frames [start, end) where it rises or falls, so that a loop of a decaying
// sound does not beat at the rate it repeats: the envelope, not the data, makes it decay.
void level(std::vector<int16_t>& f, uint32_t start, uint32_t end) {
    const uint32_t quarter = (end - start) / 4;
    if (quarter < 64) return;
    auto rms = [&](uint32_t from) {
        double sum = 0;
        for (uint32_t i = from; i < from + quarter; ++i) sum += static_cast<double>(f[i]) * f[i];
        return std::sqrt(sum / quarter);
    };
    const double first = rms(start), last = rms(end - quarter);
    if (first <= 0 || last <= 0) return;
    // The level at each frame, from the first quarter's centre to the last's.
    const double perFrame = std::log(last / first) / (end - start - quarter);
    for (uint32_t i = start; i < end; ++i) {
        const double from = static_cast<double>(i) - start - quarter / 2.0;
        f[i] = toSample(f[i] * std::exp(-perFrame * from));
    }
}

// Loops the first `frames` frames from `start` on, cross-faded into what comes before, so that a
// sustained sound goes on as long as the envelope holds it. The loop keeps at least three quarters of
// its length and is a whole number of the wave's cycles, so that it keeps its pitch; of those lengths,
// the one whose end best matches the sound before its start.
void crossFadedLoop(Wave* w, uint32_t frames, uint32_t start) {
    level(w->frames, start, frames);
    const uint32_t shortest = (frames - start) * 3 / 4;
    uint32_t end = bestMatch(w->frames, frames, start, start + shortest);
    if (w->period > 1) {
        double best = -2;
        for (double n = std::ceil(shortest / w->period); n * w->period <= frames - start; ++n) {
            const uint32_t at = start + static_cast<uint32_t>(std::lround(n * w->period));
            if (at > frames) break;
            const double score = match(w->frames, at, start);
            if (score > best) {
                best = score;
                end = at;
            }
        }
    }
    crossFade(w->frames, end, start, std::min<uint32_t>({(end - start) / 2, start, 2048}));
    w->frames.resize(end);
    w->looped = true;
    w->loopStart = start;
    w->loopEnd = end;
}

// The frames a wave keeps before its loop when the loop is moved up to make it fit.
constexpr uint32_t kShortestHead = kRate / 20;

// How much of a looped wave's loop region fits in `frames` frames behind the first part of the sound;
// 0 when the loop is kept where it is.
uint32_t heldSegment(const Wave& w, uint32_t frames) {
    if (!w.looped || w.loopEnd <= frames || frames < 2 * kShortestHead) return 0;
    const uint32_t length = std::min(w.loopEnd - w.loopStart, frames - kShortestHead);
    return w.loopStart >= frames - length ? length : 0;
}

// A looped wave keeps its loop region, where its maker found its sound steady and true to pitch, moved
// up behind the first part of the sound: the whole loop, seamless as its maker made it, or as much of it
// as fits, cross-faded. The wave holds its frames up to the end of that part of its loop.
void moveLoopUp(Wave* w, uint32_t frames, uint32_t length) {
    const uint32_t head = bestMatch(w->frames, frames - length, w->loopStart, kShortestHead);
    crossFade(w->frames, head, w->loopStart, std::min<uint32_t>({head / 2, w->loopStart, 1024}));
    std::copy(w->frames.begin() + w->loopStart, w->frames.begin() + w->loopStart + length, w->frames.begin() + head);
    const bool whole = length == w->loopEnd - w->loopStart;
    w->frames.resize(head + length);
    w->loopStart = head;
    w->loopEnd = head + length;
    if (!whole) crossFadedLoop(w, head + length, head);
}

// The frames a wave reads before a loop start it blends into.
constexpr uint32_t kBlendReach = 1024 + kMatchWindow;

// The frames a wave is made from when it keeps `frames`: those, and the part of its loop it moves up.
std::vector<Span> madeFrom(const Wave& w, uint32_t frames) {
    const uint32_t segment = heldSegment(w, frames);
    if (!segment) return {{0, frames}};
    const uint32_t from = w.loopStart > kBlendReach ? w.loopStart - kBlendReach : 0;
    if (from <= frames) return {{0, w.loopStart + segment}};
    return {{0, frames}, {from, w.loopStart + segment}};
}

// Ends a wave at `frames` frames (no more than it needs; it holds the frames madeFrom names). A loop
// that still fits is kept; a looped sound keeps its loop region; an unlooped sustained sound that goes
// on past the cut gets a cross-faded loop over its last two thirds, so the envelope, not the data,
// decides how long it lasts; anything else fades out.
void cut(Wave* w, uint32_t frames) {
    if (w->looped && w->loopEnd <= frames) {
        w->frames.resize(w->loopEnd);
        return;
    }
    if (const uint32_t segment = heldSegment(*w, frames)) {
        moveLoopUp(w, frames, segment);
        return;
    }
    // A mix of sustained layers is steady from its start: its loop is as long as it can be. Any other
    // sound keeps its first third as it is, or loops from where its own loop begins.
    if (w->length <= frames) {
        w->frames.resize(w->length);
        if (w->endless && w->length >= 3 * 64) crossFadedLoop(w, w->length, std::min(kShortestHead, w->length / 3));
        return;
    }
    w->frames.resize(frames);
    if ((w->looped || w->sustained || w->endless) && frames >= 3 * 64) {
        const bool inside = w->looped && w->loopStart >= kShortestHead && w->loopStart + 128 <= frames;
        crossFadedLoop(w, frames, inside ? w->loopStart : (w->endless ? std::min(kShortestHead, frames / 3) : frames / 3));
        return;
    }
    w->looped = false;
    const uint32_t fade = std::min<uint32_t>(kFade, frames);
    for (uint32_t i = 0; i < fade; ++i) {
        int16_t& v = w->frames[frames - fade + i];
        v = static_cast<int16_t>(static_cast<int32_t>(v) * static_cast<int32_t>(fade - i) / static_cast<int32_t>(fade));
    }
}

// ---- pieces of sample ----

struct WaveKey {
    int sample;
    int32_t start, end, loopStart, loopEnd;
    bool looped;
    bool operator<(const WaveKey& o) const {
        return std::tie(sample, start, end, loopStart, loopEnd, looped) <
               std::tie(o.sample, o.start, o.end, o.loopStart, o.loopEnd, o.looped);
    }
    bool operator==(const WaveKey& o) const { return !(*this < o) && !(o < *this); }
};

WaveKey waveKeyOf(const Layer& l) {
    return {l.sample,
            l.gen[kStartOffset] + l.gen[kStartCoarse] * 32768,
            l.gen[kEndOffset] + l.gen[kEndCoarse] * 32768,
            l.gen[kStartLoopOffset] + l.gen[kStartLoopCoarse] * 32768,
            l.gen[kEndLoopOffset] + l.gen[kEndLoopCoarse] * 32768,
            loops(l)};
}

// A loop shorter than this at our rate is repeated until it is at least this long and nearly a whole
// number of our frames, so that rounding its length does not put it out of tune: a single cycle of 33.5
// frames would play 1.5 % sharp or flat.
constexpr double kShortestLoop = 1024;

// Where a piece of sample lies in its sample, and the wave it makes at our rate.
struct Piece {
    uint32_t rate = 0;
    int64_t start = 0, frames = 0;    // in the sample's own frames
    int64_t loopStart = 0, loop = 0;  // from the piece's start; a loop of 0 frames plays through
    int repeats = 1;                  // times the loop is played before the wave's loop end
    Wave wave;

    double step() const { return rate ? static_cast<double>(rate) / kRate : 1.0; }
    bool resampled() const { return rate != kRate && rate != 0; }
    // The sample's frame at a frame of the piece, its loop played on and on.
    int64_t at(int64_t i) const {
        const int64_t end = loopStart + loop;
        return start + (loop > 0 && i >= end ? loopStart + (i - end) % loop : i);
    }
    // The piece's frames [first, end) that make the wave's frames in a span.
    std::pair<int64_t, int64_t> sourceOf(const Span& span) const {
        if (!resampled()) return {span.first, span.end};
        const int64_t reach = static_cast<int64_t>(kernelReach(step()));
        return {std::max<int64_t>(0, static_cast<int64_t>(std::floor(span.first * step())) - reach),
                static_cast<int64_t>(std::ceil(span.end * step())) + reach};
    }
    // The last of the sample's frames that a piece's frames up to `end` read, and one more.
    int64_t sampleEnd(int64_t end) const { return start + (loop > 0 ? std::min(end, loopStart + loop) : end); }
};

bool pieceOf(const Bank& bank, const WaveKey& key, Piece* out) {
    const SampleHeader& s = bank.samples[key.sample];
    uint64_t total = 0;
    if (!sampleFrames(bank, s, &total)) return false;
    const int64_t n = static_cast<int64_t>(std::min<uint64_t>(total, INT32_MAX));
    // Loop points of compressed samples count from the sample's own start.
    int64_t loopStart = s.compressed() ? s.loopStart : static_cast<int64_t>(s.loopStart) - s.start;
    int64_t loopEnd = s.compressed() ? s.loopEnd : static_cast<int64_t>(s.loopEnd) - s.start;
    out->rate = s.sampleRate;
    out->start = std::clamp<int64_t>(key.start, 0, n);
    const int64_t end = std::clamp<int64_t>(n + key.end, out->start, n);
    out->frames = end - out->start;
    loopStart = std::clamp<int64_t>(loopStart + key.loopStart - out->start, 0, out->frames);
    loopEnd = std::clamp<int64_t>(loopEnd + key.loopEnd - out->start, 0, out->frames);
    Wave& w = out->wave;
    const double scale = 1 / out->step();
    w.length = static_cast<uint32_t>(out->resampled() ? static_cast<uint64_t>(out->frames) * kRate / out->rate
                                                      : static_cast<uint64_t>(out->frames));
    if (!key.looped || loopEnd - loopStart < 2 || std::llround(loopEnd * scale) <= std::llround(loopStart * scale) + 1)
        return w.length > 0;
    out->loopStart = loopStart;
    out->loop = loopEnd - loopStart;
    const double ours = out->loop * scale;
    if (ours < kShortestLoop) {
        const int fewest = static_cast<int>(std::ceil(kShortestLoop / ours));
        double best = HUGE_VAL;
        for (int k = fewest; k <= 2 * fewest; ++k) {
            const double off = std::fabs(k * ours - std::round(k * ours));
            if (off < best - 1e-9) {
                best = off;
                out->repeats = k;
            }
        }
    }
    w.looped = true;
    w.loopStart = static_cast<uint32_t>(std::llround(loopStart * scale));
    w.loopEnd = static_cast<uint32_t>(std::llround((loopStart + out->loop * out->repeats) * scale));
    w.length = std::max(w.length, w.loopEnd);
    return true;
}

// The frames of a piece's wave in the spans, from its sample's decoded frames; the rest stay silent.
void fillPiece(const std::vector<int16_t>& decoded, Piece* piece, const std::vector<Span>& spans) {
    std::vector<int16_t>& out = piece->wave.frames;
    uint32_t length = 0;
    for (const Span& span : spans) length = std::max(length, span.end);
    out.assign(length, 0);
    for (const Span& span : spans) {
        const auto [first, end] = piece->sourceOf(span);
        std::vector<int16_t> in(static_cast<size_t>(end - first), 0);
        for (size_t i = 0; i < in.size(); ++i) {
            const int64_t j = piece->at(first + static_cast<int64_t>(i));
            if (j < static_cast<int64_t>(decoded.size())) in[i] = decoded[static_cast<size_t>(j)];
        }
        if (!piece->resampled()) {
            std::copy(in.begin(), in.end(), out.begin() + span.first);
            continue;
        }
        const std::vector<double> exact = resampleBy(in, piece->step(), span.first, span.end - span.first, first);
        for (size_t i = 0; i < exact.size(); ++i) out[span.first + i] = toSample(exact[i]);
    }
}

// ---- mixing layers into one wave ----

double seconds(int32_t timeCents) {
    return timeCents <= -12000 ? 0 : std::pow(2.0, timeCents / 1200.0);
}

// A layer's volume envelope for one key, in seconds and dB.
struct Envelope {
    double delay = 0, attack = 0, hold = 0, decay = 0, floorDb = 0;
    bool operator<(const Envelope& o) const {
        return std::tie(delay, attack, hold, decay, floorDb) < std::tie(o.delay, o.attack, o.hold, o.decay, o.floorDb);
    }
    // The level t seconds into a note, while the key is held; the decay falls 100 dB in its time.
    double at(double t) const {
        if (t < delay) return 0;
        t -= delay;
        if (t < attack) return t / attack;
        t -= attack + hold;
        if (t <= 0) return 1;
        return std::pow(10.0, (decay > 0 ? std::max(floorDb, -100.0 * t / decay) : floorDb) / 20.0);
    }
    // When it has fallen 60 dB, or never.
    double silentAfter() const { return floorDb > -60 ? HUGE_VAL : delay + attack + hold + decay * 0.6; }
};

Envelope envelopeOf(const Layer& l, int key) {
    Envelope e;
    e.delay = seconds(l.gen[kDelayVolEnv]);
    e.attack = seconds(l.gen[kAttackVolEnv]);
    e.hold = seconds(l.gen[kHoldVolEnv] + (60 - key) * l.gen[kKeyToVolEnvHold]);
    e.decay = seconds(l.gen[kDecayVolEnv] + (60 - key) * l.gen[kKeyToVolEnvDecay]);
    e.floorDb = -std::clamp(l.gen[kSustainVolEnv], 0, 1440) / 10.0;
    return e;
}

// The amplitude of an attenuation as the bank reads it (0.4 of its stated centibels).
double amplitudeOf(double centibels) {
    return std::pow(10.0, -centibels * 0.4 / 200.0);
}

// One layer mixed into a wave: a piece of sample at a pitch and level against the layer that the region
// plays, with its own envelope.
struct Part {
    WaveKey wave;
    int cents = 0;
    int centibels = 0;  // below the region's own layer
    Envelope envelope;
    double step() const { return std::pow(2.0, cents / 1200.0); }
    bool operator<(const Part& o) const {
        return std::tie(wave, cents, centibels, envelope) < std::tie(o.wave, o.cents, o.centibels, o.envelope);
    }
};

// A wave: the region's own piece of sample, and the layers mixed into it.
struct Recipe {
    WaveKey own;
    Envelope envelope;  // the one the synth gives the whole wave
    std::vector<Part> parts;
    bool operator<(const Recipe& o) const {
        return std::tie(own, envelope, parts) < std::tie(o.own, o.envelope, o.parts);
    }
};

// The length and loop of a mix. While another layer still sounds, the region's loop plays on; when all
// sustain, the mix is worked out over a while and loops where it ends.
Wave outlineOf(const Recipe& recipe, const std::map<WaveKey, Piece>& pieces) {
    const Wave& own = pieces.at(recipe.own).wave;
    if (recipe.parts.empty()) return own;
    double audible = 0;  // seconds
    for (const Part& p : recipe.parts) {
        const Wave& w = pieces.at(p.wave).wave;
        const double data = w.looped ? HUGE_VAL : static_cast<double>(w.length) / kRate / p.step();
        audible = std::max(audible, std::min(data, p.envelope.silentAfter()));
    }
    Wave out;
    out.endless = audible * kRate >= kMixLimit;
    out.length = own.length;
    if (own.looped) {
        const uint32_t length = own.loopEnd - own.loopStart;
        const uint32_t wanted = out.endless ? kMixLimit : static_cast<uint32_t>(audible * kRate);
        const uint32_t repeats = wanted > own.loopEnd ? (wanted - own.loopEnd + length - 1) / length : 0;
        out.length = own.loopEnd + repeats * length;
        if (!out.endless) {
            out.looped = true;
            out.loopStart = own.loopStart + repeats * length;
            out.loopEnd = out.length;
        }
    }
    return out;
}

// A mix's frames in the spans. The layers' own envelopes shape them against the one the region plays,
// which the synth applies to the whole. Past the kept frames the other layers have died away: the
// region's own sound plays alone there.
void mix(const Recipe& recipe, const std::map<WaveKey, Piece>& pieces, uint32_t kept, const std::vector<Span>& spans,
         Wave* out) {
    const Wave& own = pieces.at(recipe.own).wave;
    uint32_t length = 0;
    for (const Span& span : spans) length = std::max(length, span.end);
    std::vector<double> sum(length, 0.0);
    for (const Span& span : spans)
        for (uint32_t i = span.first; i < span.end; ++i) {
            const int64_t j = unrolledAt(own, i);
            sum[i] = j >= 0 && j < static_cast<int64_t>(own.frames.size()) ? own.frames[static_cast<size_t>(j)] : 0;
        }
    const uint32_t mixed = std::min(kept, length);
    for (const Part& p : recipe.parts) {
        const Wave& w = pieces.at(p.wave).wave;
        std::vector<int16_t> piece(static_cast<size_t>(std::ceil(mixed * p.step())) + kernelReach(p.step()), 0);
        for (size_t i = 0; i < piece.size(); ++i) {
            const int64_t j = unrolledAt(w, i);
            if (j >= 0 && j < static_cast<int64_t>(w.frames.size())) piece[i] = w.frames[static_cast<size_t>(j)];
        }
        const std::vector<double> shifted = resampleBy(piece, p.step(), 0, mixed, 0);
        const double gain = amplitudeOf(p.centibels);
        for (uint32_t i = 0; i < mixed; ++i) {
            const double t = static_cast<double>(i) / kRate;
            const double mine = p.envelope.at(t), region = recipe.envelope.at(t);
            sum[i] += shifted[i] * gain * (mine >= region ? 1.0 : mine / region);
        }
    }
    double peak = 0;
    for (double v : sum) peak = std::max(peak, std::fabs(v));
    const double scale = peak > 32767 ? 32767 / peak : 1.0;
    out->gainDb = -20 * std::log10(scale);
    out->frames.resize(length);
    for (uint32_t i = 0; i < length; ++i) out->frames[i] = toSample(sum[i] * scale);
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
                           const Wave& w, double boostDb, bool drum) {
    dlswriter::Region r;
    r.keyLow = static_cast<uint16_t>(keyLow);
    r.keyHigh = static_cast<uint16_t>(keyHigh);
    r.keyGroup = static_cast<uint16_t>(std::clamp(l.gen[kExclusiveClass], 0, 15));
    r.tableIndex = wave;
    const SampleHeader& s = bank.samples[l.sample];
    r.settings.unityNote = static_cast<uint16_t>(unityOf(bank, l));
    r.settings.fineTune = static_cast<int16_t>(std::clamp(l.gen[kFineTune] + s.pitchCorrection, -1200, 1200));
    // Attenuation is read at 0.4 of its stated centibels, as the players this bank was voiced for do.
    const int32_t attenuation = std::clamp(l.gen[kAttenuation], 0, 1440);
    r.settings.gain = static_cast<int32_t>(std::lround((boostDb + w.gainDb - attenuation * 0.04) * 655360.0));
    const int mode = l.gen[kSampleModes] & 3;
    r.settings.looped = w.looped;
    r.settings.loopType = mode == 3 ? 1 : 0;
    r.settings.loopStart = w.loopStart;
    r.settings.loopLength = w.loopEnd - w.loopStart;
    r.articulation.present = true;
    r.articulation.connections = articulate(l, drum);
    return r;
}

// ---- the plan ----

struct Region {
    int keyLow, keyHigh;
    Layer layer;     // whose pitch, envelope and settings the region plays
    double boostDb;  // for the layers of the same sound at the same pitch that play with it
    Recipe recipe;
    uint32_t wave = 0;
};

struct Planned {
    std::string name;
    bool drum;
    int program;
    std::vector<Region> regions;
};

// Of the layers a run sounds, the region plays the one that lasts (a sustained tone over a strike), then
// the loudest, then the one nearest the key's own pitch; the others join it in its wave.
Region regionFor(const Bank& bank, const std::vector<Layer>& layers, const Run& run) {
    auto rank = [&](int i) {
        const Layer& l = layers[static_cast<size_t>(i)];
        return std::make_tuple(sustains(l) ? 1 : 0, -l.gen[kAttenuation],
                               -std::abs(l.gen[kCoarseTune] * 100 + l.gen[kFineTune]), -i);
    };
    int own = run.layers.front();
    for (int i : run.layers)
        if (rank(i) > rank(own)) own = i;
    const Layer& ownLayer = layers[static_cast<size_t>(own)];
    const int key = (run.keyLow + run.keyHigh) / 2;
    Region region{run.keyLow, run.keyHigh, ownLayer, 0, {}};
    region.recipe.own = waveKeyOf(ownLayer);
    double ownAmplitude = 1;
    std::vector<std::pair<Part, double>> parts;  // with their amplitude against the region's layer
    for (int i : run.layers) {
        if (i == own) continue;
        const Layer& l = layers[static_cast<size_t>(i)];
        const double cents = centsAt(bank, l, key) - centsAt(bank, ownLayer, key);
        const double amplitude = amplitudeOf(l.gen[kAttenuation] - ownLayer.gen[kAttenuation]);
        if (20 * std::log10(amplitude) < kQuietestLayerDb) continue;
        if (waveKeyOf(l) == region.recipe.own && std::fabs(cents) <= kSameLayerCents) {
            ownAmplitude += amplitude;
            continue;
        }
        auto same = std::find_if(parts.begin(), parts.end(), [&](const std::pair<Part, double>& p) {
            return p.first.wave == waveKeyOf(l) && std::abs(p.first.cents - std::lround(cents)) <= kSameLayerCents;
        });
        if (same != parts.end()) {
            same->second += amplitude;
            continue;
        }
        Part p;
        p.wave = waveKeyOf(l);
        p.cents = static_cast<int>(std::lround(cents));
        p.envelope = envelopeOf(l, key);
        parts.push_back({p, amplitude});
    }
    region.boostDb = 20 * std::log10(ownAmplitude);
    // A region of one layer shares its wave with every other that plays that piece of sample alone.
    if (!parts.empty()) region.recipe.envelope = envelopeOf(ownLayer, key);
    for (auto& [p, amplitude] : parts) {
        p.centibels = static_cast<int>(std::lround(-500 * std::log10(amplitude / ownAmplitude)));
        region.recipe.parts.push_back(p);
    }
    return region;
}

// A wave played above its own pitch runs through its frames faster, so each keeps frames for the same
// time of sound at the fastest pace a region plays it: the middle of the region's keys on a piano
// against its unity key, up to two octaves above; none keeps fewer frames than it would at its own
// pace. Drums play their waves at the waves' own pace. 0 for a wave
// no region plays.
std::vector<double> pacesOf(const Bank& bank, const std::vector<Planned>& plan, size_t waves) {
    std::vector<double> paces(waves, 0.0);
    for (const Planned& p : plan)
        for (const Region& r : p.regions) {
            const int low = std::clamp(r.keyLow, 21, 108), high = std::clamp(r.keyHigh, 21, 108);
            const double semitones = (low + high) / 2.0 - unityOf(bank, r.layer);
            const double pace = p.drum ? 4.0 : std::clamp(std::pow(2.0, semitones / 12), 1.0, 4.0);
            paces[r.wave] = std::max(paces[r.wave], pace);
        }
    return paces;
}

// The frames a wave keeps when a cut of `cut` frames at its own pace ends it.
uint32_t keptFrames(const Wave& w, double pace, uint64_t cut) {
    return static_cast<uint32_t>(std::min<uint64_t>(needed(w), static_cast<uint64_t>(std::ceil(cut * pace))));
}

uint64_t bytesAt(const std::vector<Wave>& waves, const std::vector<double>& paces, uint64_t cut) {
    uint64_t sum = 0;
    for (size_t w = 0; w < waves.size(); ++w)
        if (paces[w] > 0) sum += keptFrames(waves[w], paces[w], cut);
    return sum * 2;
}

// The one cut, in frames at a wave's own pace, that shortens the longest waves so that all fit the
// budget; 0 when all fit as they are. Never below the shortest cut.
uint32_t cutLength(const std::vector<Wave>& waves, const std::vector<double>& paces, uint64_t budget) {
    uint64_t high = 0;
    for (size_t w = 0; w < waves.size(); ++w)
        if (paces[w] > 0) high = std::max<uint64_t>(high, static_cast<uint64_t>(std::ceil(needed(waves[w]) / paces[w])));
    if (bytesAt(waves, paces, high) <= budget) return 0;
    uint64_t low = kMinimumCut;
    while (low < high) {
        const uint64_t mid = (low + high + 1) / 2;
        if (bytesAt(waves, paces, mid) <= budget)
            low = mid;
        else
            high = mid - 1;
    }
    return static_cast<uint32_t>(low);
}

// Lets neighbouring zones of the melodic programs share a wave until the waves fit the budget at the
// shortest cut. Each step frees a wave, at the least cost per frame freed: the keys that move to the
// other zone's wave, each counted by how much further from its root it now plays, and an octave more
// where the two zones sound different layers.
void shareUntilFit(const Bank& bank, std::vector<Planned>& plan, const std::vector<Wave>& waves, uint64_t budget) {
    auto cost = [&](const Region& keep, const Region& gone) {
        const int unity = unityOf(bank, keep.layer), own = unityOf(bank, gone.layer);
        double c = 0;
        for (int k = gone.keyLow; k <= gone.keyHigh; ++k) c += std::abs(k - unity) - std::abs(k - own);
        if (keep.recipe.parts.size() != gone.recipe.parts.size()) c += 12.0 * (gone.keyHigh - gone.keyLow + 1);
        return std::max(c, 0.0);
    };
    for (;;) {
        const std::vector<double> paces = pacesOf(bank, plan, waves.size());
        if (bytesAt(waves, paces, kMinimumCut) <= budget) return;
        std::vector<int> uses(waves.size(), 0);
        for (const Planned& p : plan)
            for (const Region& r : p.regions) ++uses[r.wave];
        double best = HUGE_VAL;
        size_t bestProgram = 0, bestRegion = 0;
        bool keepLower = true;
        for (size_t p = 0; p < plan.size(); ++p) {
            if (plan[p].drum) continue;
            const std::vector<Region>& rs = plan[p].regions;
            for (size_t i = 0; i + 1 < rs.size(); ++i)
                for (bool lower : {true, false}) {
                    const Region& keep = lower ? rs[i] : rs[i + 1];
                    const Region& gone = lower ? rs[i + 1] : rs[i];
                    if (keep.wave == gone.wave || uses[gone.wave] != 1) continue;
                    const double score = cost(keep, gone) / keptFrames(waves[gone.wave], paces[gone.wave], kMinimumCut);
                    if (score < best) {
                        best = score;
                        bestProgram = p;
                        bestRegion = i;
                        keepLower = lower;
                    }
                }
        }
        if (best == HUGE_VAL) return;
        std::vector<Region>& rs = plan[bestProgram].regions;
        Region& lower = rs[bestRegion];
        Region& upper = rs[bestRegion + 1];
        if (keepLower) {
            lower.keyHigh = upper.keyHigh;
        } else {
            upper.keyLow = lower.keyLow;
            lower = upper;
        }
        rs.erase(rs.begin() + static_cast<long>(bestRegion) + 1);
    }
}

// The bank file's instruments and waves; without the waves' data, it measures what they need besides.
dlswriter::Bank assemble(const Bank& bank, const std::vector<Planned>& plan, const std::vector<Wave>& waves,
                         const std::vector<bool>& used, bool data) {
    std::vector<uint32_t> number(waves.size(), 0);
    dlswriter::Bank out;
    out.name = "General MIDI";
    for (size_t w = 0; w < waves.size(); ++w) {
        if (!used[w]) continue;
        number[w] = static_cast<uint32_t>(out.waves.size());
        dlswriter::Wave dw;
        dw.sampleRate = kRate;
        if (data) dw.data = dlswriter::pcm16Bytes(waves[w].frames);
        dw.settings.looped = waves[w].looped || !data;
        dw.settings.loopStart = waves[w].loopStart;
        dw.settings.loopLength = waves[w].looped ? waves[w].loopEnd - waves[w].loopStart : 0;
        out.waves.push_back(dw);
    }
    std::vector<bool> rooted(out.waves.size(), false);
    for (const Planned& p : plan) {
        dlswriter::Instrument in;
        in.name = p.name;
        // Bank MSB and LSB 0 only: the look-up finds other MSB values under a bank number of its own.
        in.bank = p.drum ? 0x80000000u : 0;
        in.program = static_cast<uint32_t>(p.program);
        for (const Region& r : p.regions) {
            Wave w = waves[r.wave];
            w.looped = w.looped || !data;
            dlswriter::Region made = regionOf(bank, r.layer, r.keyLow, r.keyHigh, number[r.wave], w, r.boostDb, p.drum);
            // Our synth plays a drum's wave at its recorded pitch whatever the key, where the format tunes
            // drums as it tunes any region: each drum key gets a region of its own, rooted at that key and
            // not fine-tuned, which both readings play at the wave's recorded pitch.
            const int last = p.drum ? r.keyHigh : r.keyLow;
            for (int key = r.keyLow; key <= last; ++key) {
                if (p.drum) {
                    made.keyLow = made.keyHigh = static_cast<uint16_t>(key);
                    made.settings.unityNote = static_cast<uint16_t>(key);
                    made.settings.fineTune = 0;
                }
                // A wave states the tuning of the first region that plays it, for readers that take a
                // wave's own settings in place of its regions'.
                if (!rooted[made.tableIndex]) {
                    rooted[made.tableIndex] = true;
                    out.waves[made.tableIndex].settings.unityNote = made.settings.unityNote;
                    out.waves[made.tableIndex].settings.fineTune = made.settings.fineTune;
                }
                in.regions.push_back(made);
            }
        }
        out.instruments.push_back(in);
    }
    return out;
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

    std::vector<Planned> plan;
    auto planPreset = [&](const Preset& preset, bool drum, int program) {
        const std::vector<Layer> heard = heardLayers(bank, preset);
        Planned p{preset.name, drum, program, {}};
        for (const Run& run : drum ? runsOf(heard, kDrumKeyLow, kDrumKeyHigh, false) : runsOf(heard, 0, 127, true))
            p.regions.push_back(regionFor(bank, heard, run));
        plan.push_back(p);
    };
    for (int program = 0; program < 128; ++program) {
        const Preset* preset = bank.find(0, program);
        if (!preset || preset->layers.empty()) preset = bank.find(0, 0);
        if (!preset) {
            std::fprintf(stderr, "make_gm_dls: the bank has no program %d nor a piano\n", program);
            return 1;
        }
        planPreset(*preset, false, program);
    }
    const Preset* kit = bank.find(128, 0);
    if (!kit) {
        std::fprintf(stderr, "make_gm_dls: the bank has no standard drum kit\n");
        return 1;
    }
    planPreset(*kit, true, 0);

    // The pieces of sample the regions use, measured from the sample headers.
    std::map<WaveKey, Piece> pieces;
    for (const Planned& p : plan)
        for (const Region& r : p.regions) {
            pieces.emplace(r.recipe.own, Piece{});
            for (const Part& part : r.recipe.parts) pieces.emplace(part.wave, Piece{});
        }
    for (auto& [key, piece] : pieces)
        if (!pieceOf(bank, key, &piece)) {
            std::fprintf(stderr, "make_gm_dls: sample %d cannot be read\n", key.sample);
            return 1;
        }

    // One wave per distinct recipe, in order of first use; then as much of each as the budget allows.
    std::map<Recipe, uint32_t> index;
    std::vector<const Recipe*> recipes;
    std::vector<Wave> waves;
    for (Planned& p : plan)
        for (Region& r : p.regions) {
            auto [at, added] = index.emplace(r.recipe, static_cast<uint32_t>(waves.size()));
            if (added) {
                recipes.push_back(&at->first);
                waves.push_back(outlineOf(r.recipe, pieces));
            }
            r.wave = at->second;
        }
    // Every region and wave as planned, looped, measures the most the rest of the file can need.
    const uint64_t rest = dlswriter::writeDls(assemble(bank, plan, waves, std::vector<bool>(waves.size(), true), false)).size();
    const uint64_t budget = kBankLimit > rest ? kBankLimit - rest : 0;
    shareUntilFit(bank, plan, waves, budget);
    for (const Planned& p : plan)
        for (const Region& r : p.regions)
            if (waves[r.wave].period == 0) waves[r.wave].period = periodOf(bank, r.layer);
    const std::vector<double> paces = pacesOf(bank, plan, waves.size());
    for (const Planned& p : plan)
        for (const Region& r : p.regions)
            if (!p.drum) waves[r.wave].sustained = true;
    const uint32_t cutAt = cutLength(waves, paces, budget);
    auto kept = [&](size_t w) { return cutAt ? keptFrames(waves[w], paces[w], cutAt) : needed(waves[w]); };

    // The frames of each piece that the kept waves read, decoded one sample at a time.
    std::map<WaveKey, std::vector<Span>> wanted;
    auto want = [&](const WaveKey& key, uint64_t first, uint64_t end) {
        const uint64_t limit = needed(pieces.at(key).wave);
        if (first < std::min(end, limit))
            wanted[key].push_back({static_cast<uint32_t>(first), static_cast<uint32_t>(std::min(end, limit))});
    };
    for (size_t w = 0; w < waves.size(); ++w) {
        if (paces[w] == 0) continue;
        const std::vector<Span> spans = madeFrom(waves[w], kept(w));
        const Recipe& recipe = *recipes[w];
        if (recipe.parts.empty()) {
            for (const Span& span : spans) want(recipe.own, span.first, span.end);
            continue;
        }
        // A mix reads its own piece where it plays it, its loop included once the mix goes past it.
        const Wave& own = pieces.at(recipe.own).wave;
        const uint32_t end = spans.back().end;
        want(recipe.own, 0, end);
        if (own.looped && end > own.loopEnd)
            want(recipe.own, own.loopStart > kBlendReach ? own.loopStart - kBlendReach : 0, own.loopEnd);
        for (const Part& part : recipe.parts)
            want(part.wave, 0, static_cast<uint64_t>(std::ceil(kept(w) * part.step())) + kernelReach(part.step()));
    }
    std::vector<int16_t> decoded;
    for (auto at = wanted.begin(); at != wanted.end();) {
        const int sample = at->first.sample;
        int64_t limit = 0;
        for (auto in = at; in != wanted.end() && in->first.sample == sample; ++in)
            for (const Span& span : in->second) {
                const Piece& piece = pieces.at(in->first);
                limit = std::max(limit, piece.sampleEnd(piece.sourceOf(span).second));
            }
        if (!decodeSample(bank, bank.samples[sample], &decoded, static_cast<uint64_t>(limit))) {
            std::fprintf(stderr, "make_gm_dls: sample %d cannot be decoded\n", sample);
            return 1;
        }
        for (; at != wanted.end() && at->first.sample == sample; ++at) fillPiece(decoded, &pieces.at(at->first), at->second);
    }
    std::vector<bool> used(waves.size(), false);
    for (size_t w = 0; w < waves.size(); ++w) {
        if (paces[w] == 0) continue;
        used[w] = true;
        if (recipes[w]->parts.empty())
            waves[w].frames = pieces.at(recipes[w]->own).wave.frames;
        else
            mix(*recipes[w], pieces, kept(w), madeFrom(waves[w], kept(w)), &waves[w]);
        cut(&waves[w], kept(w));
    }

    const dlswriter::Bank out = assemble(bank, plan, waves, used, true);
    size_t regions = 0, mixed = 0;
    for (const Planned& p : plan)
        for (const Region& r : p.regions) {
            ++regions;
            mixed += r.recipe.parts.empty() ? 0 : 1;
        }
    const std::vector<uint8_t> dls = dlswriter::writeDls(out);
    FILE* o = std::fopen(argv[2], "wb");
    if (!o || std::fwrite(dls.data(), 1, dls.size(), o) != dls.size() || std::fclose(o) != 0) {
        std::fprintf(stderr, "make_gm_dls: cannot write %s\n", argv[2]);
        return 1;
    }
    std::printf("make_gm_dls: %zu instruments, %zu regions (%zu of mixed layers), %zu waves, %zu bytes, waves cut "
                "after %.2f s of sound\n",
                out.instruments.size(), regions, mixed, out.waves.size(), dls.size(), static_cast<double>(cutAt) / kRate);
    return 0;
}
