#include "synth/SampleModelBank.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "base/QvStream.h"
#include "base/QvString.h"
#include "sound/QssContext.h"
#include "synth/DlsArticulation.h"
#include "synth/DlsCollection.h"
#include "synth/QssMomFileNode.h"

namespace {

void appendBlock(DlsArticulator* a, uint16_t source, uint16_t control, uint16_t destination, int32_t scale) {
    DlsConnection c;
    c.collection = a->collection;
    c.source = source;
    c.control = control;
    c.destination = destination;
    c.scale = scale;
    a->append(c);  // out of memory drops the block; the earlier ones stay
}

// The values come from files: each is held to what its connection block can carry before it is converted.
// A negative time is 0 s, as it always read.
int32_t timeCents(int32_t ms) {
    return timeCentsFromSeconds(std::max(ms, 0) / 1000.0);
}
// From a thousandth of a hertz up: 0 Hz has no pitch.
int32_t pitchCents(int32_t milliHz) {
    return pitchCentsFromHz(std::max(milliHz, 1) / 1000.0);
}
// A 16.16 block holds just under 32768 cents either way.
int32_t depth(int32_t milliCents) {
    constexpr int32_t kMostMilliCents = 32767999;
    return fixed16FromReal(std::clamp(milliCents, -kMostMilliCents, kMostMilliCents) * 0.001);
}
// Tenths of a percent in 16.16: 0 % to 100 %.
int32_t sustain(int32_t percent) {
    return std::clamp(percent, 0, 100) * 655360;
}

// One sample file as a mono wave in a format the synth plays.
struct DecodedWave {
    const void* data = nullptr;
    void* owned = nullptr;
    int32_t frames = 0;
    int32_t bits = 0;
    int32_t rate = 0;
    QvBase* decoded = nullptr;
};

// Takes channel 0 of interleaved frames, flipping the sign of 8-bit data or of 16-bit data as asked.
void* leftChannel(const unsigned char* source, int32_t frames, int channels, int bits, bool flipSign) {
    const size_t bytes = static_cast<size_t>(bits / 8);
    auto* out = static_cast<unsigned char*>(qvMalloc(static_cast<size_t>(frames) * bytes + 1));
    if (!out) return nullptr;
    const size_t stride = bytes * static_cast<size_t>(channels);
    for (int32_t i = 0; i < frames; ++i) {
        const unsigned char* s = source + static_cast<size_t>(i) * stride;
        if (bits == 8) {
            out[i] = static_cast<unsigned char>(flipSign ? s[0] ^ 0x80 : s[0]);
        } else {
            out[2 * i] = s[0];
            out[2 * i + 1] = static_cast<unsigned char>(flipSign ? s[1] ^ 0x80 : s[1]);
        }
    }
    return out;
}

// In the synth's formats as they are, or converted into a new buffer; -998 or -999 on failure.
int shapeWave(DecodedWave& w, const unsigned char* source, int64_t frames, int channels, int bits, bool isSigned) {
    if ((bits != 8 && bits != 16) || channels < 1 || frames < 0 || frames > INT32_MAX) return QV_ERROR;
    w.frames = static_cast<int32_t>(frames);
    w.bits = bits;
    const bool playable = bits == 16 ? isSigned : !isSigned;
    if (channels == 1 && playable) {
        w.data = source;
        return 0;
    }
    w.owned = leftChannel(source, w.frames, channels, bits, !playable);
    if (!w.owned) return QV_NO_MEMORY;
    w.data = w.owned;
    return 0;
}

int decodeNode(const QssMomFileNode* node, DecodedWave& w) {
    const unsigned char* bytes = node->data();
    const int32_t size = node->size();
    if (!bytes) return QV_ERROR;
    if (node->isRawPcm()) {
        // An empty raw sample (a module's unused slot) is a wave of no frames.
        const int32_t* f = node->pcmFormat();
        const int bits = f[0], channels = f[2];
        if ((bits != 8 && bits != 16) || (channels != 1 && channels != 2)) return QV_ERROR;
        w.rate = f[1];
        return shapeWave(w, bytes, size / (channels * bits / 8), channels, bits, f[3] != 0);
    }
    if (size <= 0) return QV_ERROR;
    QvStream_ReadOnly_MemoryBlock* stream = createMemoryBlockStream(bytes, size);
    if (!stream) return QV_ERROR;
    // Unnamed: two packages may carry different samples under one name.
    QssSndmap* map = loadSndmap(stream, nullptr, nullptr);
    stream->close();
    if (!map) return QV_ERROR;
    w.decoded = map;
    w.rate = map->getSampleRate();
    // Decoders hand out 8-bit data signed and 16-bit data signed.
    return shapeWave(w, static_cast<const unsigned char*>(map->getData()), map->getFrames(), map->getChannels(),
                     map->getBitsPerSample(), true);
}

DlsArticulator* makeArticulator(DlsCollection* collection, const DlsNoteArticulationInfo& info) {
    auto* a = new (std::nothrow) DlsArticulator;
    if (!a) return nullptr;
    a->collection = collection;
    appendArticulation(a, info);
    return a;
}

// The wave a region names: the same name in any letter case, else a wave whose file name without folders
// equals it exactly; -1 when there is none.
int findWave(const QvString* names, int count, const char* file) {
    for (int i = 0; i < count; ++i)
        if (compareTextNoCase(names[i].c_str(), file) == 0) return i;
    for (int i = 0; i < count; ++i) {
        const char* n = names[i].c_str();
        const char* slash = std::max(std::strrchr(n, '/'), std::strrchr(n, '\\'));
        if (std::strcmp(slash ? slash + 1 : n, file) == 0) return i;
    }
    return -1;
}

void setLoop(DlsSampleSettings& s, const SampleRegionDesc& d, int32_t playable) {
    int64_t start = d.loopStart, length = d.loopLength;
    if (d.loop > 0) {
        const int64_t l = playable;
        if (length <= 0 || length > l) length = l;
        if (start >= l) start = l - 1;
        // Only a loop that does not fit is moved below its length; one that ends inside stays where it is.
        if (start + length > l && start >= length) start = length - 1;
        if (start < 0) start = 0;
        if (start + length > l) length = l - start;
        if (length < 0) length = 0;
    }
    s.loopCount = static_cast<uint32_t>(std::max(d.loop, 0));
    s.loopType = static_cast<uint32_t>(d.loopType);
    s.loopStart = static_cast<uint32_t>(std::max<int64_t>(start, 0));
    s.loopLength = static_cast<uint32_t>(std::max<int64_t>(length, 0));
}

uint16_t clampMidi(int32_t v) {
    return static_cast<uint16_t>(std::clamp(v, 0, 127));
}

}  // namespace

void appendArticulation(DlsArticulator* a, const DlsNoteArticulationInfo& info) {
    using namespace dls;
    auto given = [](int32_t v) { return v != kDlsNotGiven; };
    if (given(info.eg1Delay)) appendBlock(a, kSrcNone, 0, kDstEg1Delay, timeCents(info.eg1Delay));
    if (given(info.eg1Attack)) appendBlock(a, kSrcNone, 0, kDstEg1Attack, timeCents(info.eg1Attack));
    if (given(info.eg1Hold)) appendBlock(a, kSrcNone, 0, kDstEg1Hold, timeCents(info.eg1Hold));
    if (given(info.eg1Decay)) appendBlock(a, kSrcNone, 0, kDstEg1Decay, timeCents(info.eg1Decay));
    if (given(info.eg1Sustain)) appendBlock(a, kSrcNone, 0, kDstEg1Sustain, sustain(info.eg1Sustain));
    if (given(info.eg1Release)) appendBlock(a, kSrcNone, 0, kDstEg1Release, timeCents(info.eg1Release));
    if (given(info.lfoModToPitch)) appendBlock(a, kSrcLfo, kCtlCc1, kDstPitch, depth(info.lfoModToPitch));
    if (given(info.lfoDelay)) appendBlock(a, kSrcNone, 0, kDstLfoDelay, timeCents(info.lfoDelay));
    if (given(info.lfoRate)) appendBlock(a, kSrcNone, 0, kDstLfoFrequency, pitchCents(info.lfoRate));
    if (given(info.lfoToPitch)) appendBlock(a, kSrcLfo, 0, kDstPitch, depth(info.lfoToPitch));
    if (given(info.vibratoModToPitch)) appendBlock(a, kSrcVibrato, kCtlCc1, kDstPitch, depth(info.vibratoModToPitch));
    if (given(info.vibratoDelay)) appendBlock(a, kSrcNone, 0, kDstVibratoDelay, timeCents(info.vibratoDelay));
    if (given(info.vibratoRate)) appendBlock(a, kSrcNone, 0, kDstVibratoFrequency, pitchCents(info.vibratoRate));
    if (given(info.vibratoToPitch)) appendBlock(a, kSrcVibrato, 0, kDstPitch, depth(info.vibratoToPitch));
}

int buildDlsFromSampleModel(DlsCollection* c, const QssMomDlsCustom* model) {
    if (!c || !model) return QV_ERROR;
    if (c->cues || c->instruments) return QV_ERROR;  // only an empty collection is filled
    QssMomFileNodeCollection* files = model->files;
    int count = 0;
    if (files)
        for (int32_t i = 0; i < files->count(); ++i)
            if (files->node(i)->type() == kFileNodeSample) ++count;
    if (count == 0) return 0;

    c->cues = new (std::nothrow) DlsCue[static_cast<size_t>(count)];
    c->decodedSamples = new (std::nothrow) QvBase*[static_cast<size_t>(count)]();
    QvString* names = new (std::nothrow) QvString[static_cast<size_t>(count)];
    if (!c->cues || !c->decodedSamples || !names) {
        delete[] names;
        return QV_NO_MEMORY;
    }
    c->cueCount = static_cast<uint32_t>(count);

    int result = 0;
    for (int32_t i = 0, w = 0; i < files->count() && result == 0; ++i) {
        const QssMomFileNode* node = files->node(i);
        if (node->type() != kFileNodeSample) continue;
        names[w] = node->name();
        DecodedWave decoded;
        result = decodeNode(node, decoded);
        c->decodedSamples[w] = decoded.decoded;
        auto* wave = result == 0 ? new (std::nothrow) DlsWaveClass : nullptr;
        if (result == 0 && !wave) result = QV_NO_MEMORY;
        if (!wave) {
            qvFree(decoded.owned);
            break;
        }
        DlsWaveFormat& f = wave->format;
        f.formatTag = kDlsFormatPcm;
        f.channels = 1;
        f.samplesPerSecond = static_cast<uint32_t>(std::max(decoded.rate, 0));
        f.bitsPerSample = static_cast<uint16_t>(decoded.bits);
        f.blockAlign = static_cast<uint16_t>(decoded.bits / 8);
        f.averageBytesPerSecond = f.samplesPerSecond * f.blockAlign;
        wave->frames = decoded.frames;
        wave->data = decoded.data;
        wave->ownedData = decoded.owned;
        wave->settings = DlsSampleSettings{};
        wave->settings.unityNote = 0;
        c->cues[w].wave = wave;
        if (!wave->data) result = QV_ERROR;
        ++w;
    }
    if (result != 0) {
        delete[] names;
        return result;
    }

    const int32_t instrumentCount = std::max(model->instrumentCount, 0);
    c->instruments = new (std::nothrow) DlsInstrument[static_cast<size_t>(instrumentCount)];
    if (!c->instruments) {
        delete[] names;
        return QV_NO_MEMORY;
    }
    c->instrumentCount = static_cast<uint32_t>(instrumentCount);
    for (int32_t i = 0; i < instrumentCount && result != QV_NO_MEMORY; ++i) {
        const SampleInstrumentDesc& d = model->instruments[i];
        DlsInstrument& in = c->instruments[i];
        in.collection = c;
        in.bank = static_cast<uint32_t>(d.bank) | (d.isDrum == 1 ? kDlsDrumBank : 0);
        in.program = static_cast<uint32_t>(d.patch);
        if (d.articulationCount > 0 && !(in.articulator = makeArticulator(c, d.articulation))) result = QV_NO_MEMORY;
        const int32_t regionCount = std::max(d.regionCount, 0);
        in.regions = new (std::nothrow) DlsRegion[static_cast<size_t>(regionCount)];
        if (!in.regions) {
            result = QV_NO_MEMORY;
            break;
        }
        in.regionCount = static_cast<uint32_t>(regionCount);
        for (int32_t r = 0; r < regionCount; ++r) {
            const SampleRegionDesc& rd = model->regions[d.firstRegion + r];
            DlsRegion& g = in.regions[r];
            g.instrument = &in;
            if (rd.articulationCount >= 1) {
                if (!(g.articulator = makeArticulator(c, rd.articulation))) result = QV_NO_MEMORY;
                if (rd.articulation.gain != kDlsNotGiven) g.gainOverride = rd.articulation.gain;
            }
            char file[sizeof rd.file + 1] = {};
            std::memcpy(file, rd.file, sizeof rd.file);
            const int index = findWave(names, count, file);
            if (index < 0) {
                if (result == 0) result = QV_ERROR;
                continue;
            }
            const DlsWaveClass* wave = c->cues[index].wave;
            g.tableIndex = static_cast<uint32_t>(index);
            g.keyRange.low = clampMidi(rd.keyMin);
            g.keyRange.high = clampMidi(rd.keyMax);
            g.velocityRange.low = clampMidi(rd.velocityMin);
            g.velocityRange.high = clampMidi(rd.velocityMax);
            const int32_t frames = wave->frames;
            const int32_t s = rd.start;
            if (s >= 0 && s < frames) {
                int32_t e = rd.end;
                if (e == -1 && r + 1 < regionCount) {
                    const int32_t next = model->regions[d.firstRegion + r + 1].start;
                    if (next > 0) e = next - 1;
                }
                g.dataStart =
                    static_cast<const unsigned char*>(wave->data) + static_cast<size_t>(s) * wave->format.blockAlign;
                g.frameCount = e < s ? frames - s : std::min(e, frames - 1) - s + 1;
            }
            g.ownSettings = new (std::nothrow) DlsSampleSettings;
            if (!g.ownSettings) {
                result = QV_NO_MEMORY;
                continue;
            }
            g.ownSettings->unityNote = static_cast<uint16_t>(std::clamp(rd.pitch, 0, 127));
            g.ownSettings->fineTune = 0;
            g.ownSettings->gain = 0;
            setLoop(*g.ownSettings, rd, g.dataStart ? g.frameCount : frames);
        }
    }
    delete[] names;
    if (result == 0) c->resolveRegions();
    return result;
}
