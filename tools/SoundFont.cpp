#include "tools/SoundFont.h"

#include <tremor/ivorbiscodec.h>
#include <tremor/ivorbisfile.h>

#include <algorithm>
#include <cstring>

namespace soundfont {

namespace {

uint16_t u16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t u32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

struct Chunk {
    uint32_t id = 0;
    const uint8_t* data = nullptr;
    uint32_t size = 0;
};

uint32_t cc(const char* s) {
    return u32(reinterpret_cast<const uint8_t*>(s));
}

// The children of a list. Some banks leave out the pad byte after an odd-sized chunk: the next header
// is looked for at the padded position first and then right after the data.
std::vector<Chunk> children(const uint8_t* p, size_t size) {
    std::vector<Chunk> out;
    size_t at = 0;
    while (at + 8 <= size) {
        Chunk c{u32(p + at), p + at + 8, u32(p + at + 4)};
        if (c.size > size - at - 8) break;
        out.push_back(c);
        size_t next = at + 8 + c.size;
        if (c.size & 1) {
            auto valid = [&](size_t q) {
                if (q + 8 > size) return false;
                for (int i = 0; i < 4; ++i)
                    if (p[q + i] < 0x20 || p[q + i] > 0x7E) return false;
                return u32(p + q + 4) <= size - q - 8;
            };
            if (valid(next + 1) || !valid(next)) ++next;
        }
        at = next;
    }
    return out;
}

struct Bag {
    uint16_t gen;
};
struct Gen {
    uint16_t op;
    uint16_t amount;
};

int16_t s16(uint16_t v) {
    return static_cast<int16_t>(v);
}

// The generators of one zone; bags[b].gen .. bags[b+1].gen.
struct Zone {
    std::vector<Gen> gens;
    bool has(int op) const {
        for (const Gen& g : gens)
            if (g.op == op) return true;
        return false;
    }
    int value(int op) const {
        for (const Gen& g : gens)
            if (g.op == op) return g.amount;
        return -1;
    }
};

std::vector<std::vector<Zone>> zonesOf(const std::vector<uint16_t>& firstBag, const std::vector<Bag>& bags,
                                       const std::vector<Gen>& gens) {
    std::vector<std::vector<Zone>> out;
    for (size_t i = 0; i + 1 < firstBag.size(); ++i) {
        std::vector<Zone> zones;
        for (uint32_t b = firstBag[i]; b < firstBag[i + 1] && b + 1 < bags.size(); ++b) {
            Zone z;
            for (uint32_t g = bags[b].gen; g < bags[b + 1].gen && g < gens.size(); ++g) z.gens.push_back(gens[g]);
            zones.push_back(z);
        }
        out.push_back(zones);
    }
    return out;
}

// Generators a preset zone may not set: the instrument's value stands.
bool instrumentOnly(int g) {
    switch (g) {
    case kKeyRange: case kVelocityRange: case kInstrument: case kSampleId: case kSampleModes: case kExclusiveClass:
    case kRootKey: case kKeyNumber: case kVelocityNumber: case kStartOffset: case kEndOffset: case kStartLoopOffset:
    case kEndLoopOffset: case kStartCoarse: case kEndCoarse: case kStartLoopCoarse: case kEndLoopCoarse: return true;
    default: return false;
    }
}

void range(uint16_t amount, int* low, int* high) {
    *low = std::max(*low, static_cast<int>(amount & 0xFF));
    *high = std::min(*high, static_cast<int>(amount >> 8));
}

}  // namespace

int32_t generatorDefault(int g) {
    switch (g) {
    case kFilterFc: return 13500;
    case kDelayModLfo: case kDelayVibLfo: case kDelayVolEnv: case kAttackVolEnv: case kHoldVolEnv:
    case kDecayVolEnv: case kReleaseVolEnv: return -12000;
    case kScaleTuning: return 100;
    case kRootKey: case kKeyNumber: case kVelocityNumber: return -1;
    default: return 0;
    }
}

const Preset* Bank::find(int bank, int program) const {
    for (const Preset& p : presets)
        if (p.bank == bank && p.program == program) return &p;
    return nullptr;
}

bool readBank(const uint8_t* data, size_t size, Bank* out, std::string* error) {
    if (size < 12 || u32(data) != cc("RIFF") || u32(data + 8) != cc("sfbk")) {
        *error = "not a SoundFont bank";
        return false;
    }
    const size_t riffSize = std::min<size_t>(u32(data + 4), size - 8);
    Chunk phdr, pbag, pgen, inst, ibag, igen, shdr;
    for (const Chunk& list : children(data + 12, riffSize - 4)) {
        if (list.id != cc("LIST") || list.size < 4) continue;
        const uint32_t form = u32(list.data);
        for (const Chunk& c : children(list.data + 4, list.size - 4)) {
            if (form == cc("INFO") && c.id == cc("ifil") && c.size >= 4) out->versionMajor = u16(c.data);
            if (form == cc("sdta") && c.id == cc("smpl")) {
                out->sampleData = c.data;
                out->sampleDataSize = c.size;
            }
            if (form != cc("pdta")) continue;
            if (c.id == cc("phdr")) phdr = c;
            if (c.id == cc("pbag")) pbag = c;
            if (c.id == cc("pgen")) pgen = c;
            if (c.id == cc("inst")) inst = c;
            if (c.id == cc("ibag")) ibag = c;
            if (c.id == cc("igen")) igen = c;
            if (c.id == cc("shdr")) shdr = c;
        }
    }
    if (!phdr.data || !pbag.data || !pgen.data || !inst.data || !ibag.data || !igen.data || !shdr.data) {
        *error = "the bank lacks preset, instrument or sample records";
        return false;
    }
    for (uint32_t i = 0; (i + 1) * 46 <= shdr.size; ++i) {
        const uint8_t* r = shdr.data + i * 46;
        SampleHeader s;
        s.name.assign(reinterpret_cast<const char*>(r), strnlen(reinterpret_cast<const char*>(r), 20));
        s.start = u32(r + 20);
        s.end = u32(r + 24);
        s.loopStart = u32(r + 28);
        s.loopEnd = u32(r + 32);
        s.sampleRate = u32(r + 36);
        s.originalPitch = r[40];
        s.pitchCorrection = static_cast<int8_t>(r[41]);
        s.link = u16(r + 42);
        s.type = u16(r + 44);
        out->samples.push_back(s);
    }
    auto bagsOf = [](const Chunk& c) {
        std::vector<Bag> v;
        for (uint32_t i = 0; (i + 1) * 4 <= c.size; ++i) v.push_back({u16(c.data + i * 4)});
        return v;
    };
    auto gensOf = [](const Chunk& c) {
        std::vector<Gen> v;
        for (uint32_t i = 0; (i + 1) * 4 <= c.size; ++i) v.push_back({u16(c.data + i * 4), u16(c.data + i * 4 + 2)});
        return v;
    };
    std::vector<uint16_t> presetBag, instBag;
    std::vector<Preset> presets;
    for (uint32_t i = 0; (i + 1) * 38 <= phdr.size; ++i) {
        const uint8_t* r = phdr.data + i * 38;
        Preset p;
        p.name.assign(reinterpret_cast<const char*>(r), strnlen(reinterpret_cast<const char*>(r), 20));
        p.program = u16(r + 20);
        p.bank = u16(r + 22);
        presetBag.push_back(u16(r + 24));
        presets.push_back(p);
    }
    for (uint32_t i = 0; (i + 1) * 22 <= inst.size; ++i) instBag.push_back(u16(inst.data + i * 22 + 20));
    const auto presetZones = zonesOf(presetBag, bagsOf(pbag), gensOf(pgen));
    const auto instZones = zonesOf(instBag, bagsOf(ibag), gensOf(igen));

    // The last header of each table only ends the one before it.
    if (!presets.empty()) presets.pop_back();
    for (size_t pi = 0; pi < presets.size() && pi < presetZones.size(); ++pi) {
        Preset& p = presets[pi];
        const std::vector<Zone>& pz = presetZones[pi];
        const Zone* presetGlobal = (!pz.empty() && !pz.front().has(kInstrument)) ? &pz.front() : nullptr;
        for (const Zone& z : pz) {
            if (!z.has(kInstrument)) continue;
            const int instrument = z.value(kInstrument);
            if (instrument < 0 || static_cast<size_t>(instrument) >= instZones.size()) continue;
            const std::vector<Zone>& iz = instZones[instrument];
            const Zone* instGlobal = (!iz.empty() && !iz.front().has(kSampleId)) ? &iz.front() : nullptr;
            for (const Zone& s : iz) {
                if (!s.has(kSampleId)) continue;
                Layer layer;
                layer.sample = s.value(kSampleId);
                if (layer.sample < 0 || static_cast<size_t>(layer.sample) >= out->samples.size()) continue;
                for (int g = 0; g < kGeneratorCount; ++g) layer.gen[g] = generatorDefault(g);
                // Instrument values are absolute: the local zone over the global one.
                for (const Zone* source : {instGlobal, &s}) {
                    if (!source) continue;
                    for (const Gen& g : source->gens) {
                        if (g.op == kKeyRange || g.op == kVelocityRange) continue;
                        if (g.op < kGeneratorCount) layer.gen[g.op] = s16(g.amount);
                    }
                }
                // Preset values add to them; the preset's local zone replaces its global one.
                int32_t relative[kGeneratorCount] = {};
                for (const Zone* source : {presetGlobal, &z}) {
                    if (!source) continue;
                    for (const Gen& g : source->gens)
                        if (g.op < kGeneratorCount) relative[g.op] = s16(g.amount);
                }
                for (int g = 0; g < kGeneratorCount; ++g) {
                    if (instrumentOnly(g)) continue;
                    layer.gen[g] += relative[g];
                }
                // Ranges: the instrument zone's (local over global) within the preset zone's.
                auto applyRanges = [&](const Zone* a, const Zone* b) {
                    const Zone* pick = (b && b->has(kKeyRange)) ? b : (a && a->has(kKeyRange) ? a : nullptr);
                    if (pick) range(static_cast<uint16_t>(pick->value(kKeyRange)), &layer.keyLow, &layer.keyHigh);
                    pick = (b && b->has(kVelocityRange)) ? b : (a && a->has(kVelocityRange) ? a : nullptr);
                    if (pick)
                        range(static_cast<uint16_t>(pick->value(kVelocityRange)), &layer.velocityLow, &layer.velocityHigh);
                };
                applyRanges(instGlobal, &s);
                applyRanges(presetGlobal, &z);
                if (layer.keyLow > layer.keyHigh || layer.velocityLow > layer.velocityHigh) continue;
                p.layers.push_back(layer);
            }
        }
    }
    out->presets = std::move(presets);
    return true;
}

namespace {

struct MemoryFile {
    const uint8_t* data;
    size_t size;
    size_t position;
};

size_t readMemory(void* ptr, size_t size, size_t count, void* source) {
    MemoryFile* f = static_cast<MemoryFile*>(source);
    const size_t want = size * count;
    const size_t n = std::min(want, f->size - f->position);
    std::memcpy(ptr, f->data + f->position, n);
    f->position += n;
    return size ? n / size : 0;
}

int seekMemory(void* source, ogg_int64_t offset, int whence) {
    MemoryFile* f = static_cast<MemoryFile*>(source);
    ogg_int64_t base = whence == SEEK_SET ? 0 : (whence == SEEK_CUR ? static_cast<ogg_int64_t>(f->position)
                                                                       : static_cast<ogg_int64_t>(f->size));
    const ogg_int64_t p = base + offset;
    if (p < 0 || p > static_cast<ogg_int64_t>(f->size)) return -1;
    f->position = static_cast<size_t>(p);
    return 0;
}

long tellMemory(void* source) {
    return static_cast<long>(static_cast<MemoryFile*>(source)->position);
}

bool openVorbis(const Bank& bank, const SampleHeader& sample, MemoryFile* file, OggVorbis_File* vf) {
    if (sample.end > bank.sampleDataSize || sample.start >= sample.end) return false;
    *file = {bank.sampleData + sample.start, sample.end - sample.start, 0};
    ov_callbacks callbacks{readMemory, seekMemory, nullptr, tellMemory};
    return ov_open_callbacks(file, vf, nullptr, 0, callbacks) == 0;
}

}  // namespace

bool sampleFrames(const Bank& bank, const SampleHeader& sample, uint64_t* frames) {
    if (!sample.compressed()) {
        if (static_cast<uint64_t>(sample.end) * 2 > bank.sampleDataSize || sample.start > sample.end) return false;
        *frames = sample.end - sample.start;
        return true;
    }
    MemoryFile file;
    OggVorbis_File vf;
    if (!openVorbis(bank, sample, &file, &vf)) return false;
    const ogg_int64_t total = ov_pcm_total(&vf, -1);
    ov_clear(&vf);
    if (total < 0) return false;
    *frames = static_cast<uint64_t>(total);
    return true;
}

bool decodeSample(const Bank& bank, const SampleHeader& sample, std::vector<int16_t>* out, uint64_t limit) {
    out->clear();
    if (!sample.compressed()) {
        const uint64_t start = static_cast<uint64_t>(sample.start) * 2, end = static_cast<uint64_t>(sample.end) * 2;
        if (end > bank.sampleDataSize || start > end) return false;
        for (uint64_t i = start; i + 1 < end && out->size() < limit; i += 2)
            out->push_back(static_cast<int16_t>(u16(bank.sampleData + i)));
        return true;
    }
    MemoryFile file;
    OggVorbis_File vf;
    if (!openVorbis(bank, sample, &file, &vf)) return false;
    const vorbis_info* info = ov_info(&vf, -1);
    const int channels = info ? info->channels : 1;
    char buffer[8192];
    int section = 0;
    while (out->size() < limit) {
        const long n = ov_read(&vf, buffer, sizeof buffer, &section);
        if (n <= 0) break;
        const int16_t* s = reinterpret_cast<const int16_t*>(buffer);
        const long count = n / 2;
        for (long i = 0; i + channels <= count && out->size() < limit; i += channels) out->push_back(s[i]);
    }
    ov_clear(&vf);
    return true;
}

}  // namespace soundfont
