#include "synth/DlsArticulation.h"

#include <cmath>
#include <new>

#include "dsp/Kernels.h"
#include "dsp/NoteRecords.h"
#include "synth/DlsCollection.h"

namespace {

struct Log2Table {
    int32_t v[65];
    Log2Table() {
        for (int k = 0; k <= 64; ++k) v[k] = static_cast<int32_t>(std::lround(std::log2(1.0 + k / 64.0) * 1048576.0));
    }
};
const Log2Table& log2Table() {
    static const Log2Table table;
    return table;
}

int32_t clampToInt32(double x) {
    if (!(x > -2147483648.0)) return INT32_MIN;
    if (x >= 2147483647.0) return INT32_MAX;
    return static_cast<int32_t>(x);
}

}  // namespace

double log2Fixed(int32_t v) {
    if (v < 1) return -1000000.0;
    int e = 0;
    uint32_t u = static_cast<uint32_t>(v);
    while (u >= (1u << 21)) {
        u >>= 1;
        ++e;
    }
    while (u < (1u << 20)) {
        u <<= 1;
        --e;
    }
    const int32_t i = static_cast<int32_t>((u - (1u << 20)) >> 14);
    const int64_t r = static_cast<int64_t>(u & 0x3FFF) << 6;
    const int32_t* L = log2Table().v;
    const int64_t frac = L[i] + (((static_cast<int64_t>(L[i + 1]) - L[i]) * r) >> 20);
    return e + static_cast<double>(frac) / 1048576.0;
}

int32_t timeCentsFromSeconds(double s) {
    if (s == 0) return dls::kZeroTime;
    return clampToInt32(log2Fixed(clampToInt32(s * 1048576.0)) * 78643200.0);
}

int32_t pitchCentsFromHz(double f) {
    return clampToInt32((log2Fixed(clampToInt32(f / 440.0 * 1048576.0)) * 1200.0 + 6900.0) * 65536.0);
}

int32_t dlsGainFromDb(double dB) {
    return clampToInt32(dB * 655360.0);
}

int32_t fixed16FromReal(double x) {
    return clampToInt32(x * 65536.0);
}

double realFromFixed16(int32_t v) {
    return v / 65536.0;
}

int32_t gainFromDb(double dB) {
    const int32_t e = exp2Fixed(dB / 6.0);
    if (e > (INT32_MAX >> 4)) return INT32_MAX;
    return e << 4;
}

int32_t msFromTimeCentsReal(double t) {
    const int64_t e = exp2Fixed(t / 1200.0) >> 10;
    return static_cast<int32_t>((e * 1000) >> 10);
}

int32_t msFromTimeCents(int32_t v) {
    if (v == dls::kZeroTime) return 0;
    return msFromTimeCentsReal(v / 65536.0);
}

int32_t milliHzFromPitchCents(int32_t v) {
    double x = (v / 65536.0 - 6900.0) / 1200.0;
    if (x < -20.0) x = -20.0;
    if (x > 10.0) x = 10.0;
    return static_cast<int32_t>((static_cast<int64_t>(exp2Fixed(x)) * 440000) >> 20);
}

int32_t milliCentsFromCents(int32_t v) {
    const float x = static_cast<float>(v) / 65536.0f * 1000.0f;
    return clampToInt32(x);
}

int32_t percentFromTenths(int32_t v) {
    return v / 655360;
}

// ---- the default connections ----

bool DlsCollection::makeDefaults() {
    using namespace dls;
    const int32_t fiveHz = pitchCentsFromHz(5.0);
    const int32_t tenMs = timeCentsFromSeconds(0.01);
    const int32_t full = 1000 * 65536;
    const int32_t minus96 = dlsGainFromDb(-96.0);
    const int32_t octaves = 12800 * 65536;
    struct Row {
        uint16_t source, control, destination;
        int32_t scale;
    };
    const Row rows[kDlsDefaultConnectionCount] = {
        {kSrcNone, 0, kDstLfoFrequency, fiveHz},
        {kSrcNone, 0, kDstLfoDelay, tenMs},
        {kSrcNone, 0, kDstVibratoFrequency, fiveHz},
        {kSrcNone, 0, kDstVibratoDelay, tenMs},
        {kSrcNone, 0, kDstEg1Delay, kZeroTime},
        {kSrcNone, 0, kDstEg1Attack, kZeroTime},
        {kSrcNone, 0, kDstEg1Hold, kZeroTime},
        {kSrcNone, 0, kDstEg1Decay, kZeroTime},
        {kSrcNone, 0, kDstEg1Sustain, full},
        {kSrcNone, 0, kDstEg1Release, kZeroTime},
        {kSrcNone, 0, kDstEg1Shutdown, timeCentsFromSeconds(0.015)},
        {kSrcVelocity, 0, kDstEg1Attack, 0},
        {kSrcKey, 0, kDstEg1Decay, 0},
        {kSrcKey, 0, kDstEg1Hold, 0},
        {kSrcNone, 0, kDstEg2Delay, kZeroTime},
        {kSrcNone, 0, kDstEg2Attack, kZeroTime},
        {kSrcNone, 0, kDstEg2Hold, kZeroTime},
        {kSrcNone, 0, kDstEg2Decay, kZeroTime},
        {kSrcNone, 0, kDstEg2Sustain, full},
        {kSrcNone, 0, kDstEg2Release, kZeroTime},
        {kSrcVelocity, 0, kDstEg2Attack, 0},
        {kSrcKey, 0, kDstEg2Decay, 0},
        {kSrcKey, 0, kDstEg2Hold, 0},
        {kSrcKey, 0, kDstKeyNumber, octaves},
        {kRpn2, 0, kDstKeyNumber, 6400 * 65536},
        {kSrcNone, 0, kDstFilterCutoff, INT32_MAX},
        {kSrcNone, 0, kDstFilterQ, 0},
        {kSrcLfo, 0, kDstFilterCutoff, 0},
        {kSrcLfo, kCtlCc1, kDstFilterCutoff, 0},
        {kSrcLfo, kSrcChannelPressure, kDstFilterCutoff, 0},
        {kSrcEg2, 0, kDstFilterCutoff, 0},
        {kSrcVelocity, 0, kDstFilterCutoff, 0},
        {kSrcKey, 0, kDstFilterCutoff, 0},
        {kSrcLfo, 0, kDstGain, 0},
        {kSrcLfo, kCtlCc1, kDstGain, 0},
        {kSrcLfo, kSrcChannelPressure, kDstGain, 0},
        {kSrcVelocity, 0, kDstGain, minus96},
        {kCtlCc7, 0, kDstGain, minus96},
        {kCtlCc11, 0, kDstGain, minus96},
        {kSrcNone, 0, kDstPitch, 0},
        {kSrcPitchWheel, kRpn0, kDstPitch, octaves},
        {kSrcKey, 0, kDstPitch, octaves},
        {kRpn1, 0, kDstPitch, 100 * 65536},
        {kSrcVibrato, 0, kDstPitch, 0},
        {kSrcVibrato, kCtlCc1, kDstPitch, 0},
        {kSrcVibrato, kSrcChannelPressure, kDstPitch, 0},
        {kSrcLfo, 0, kDstPitch, 0},
        {kSrcLfo, kCtlCc1, kDstPitch, 0},
        {kSrcLfo, kSrcChannelPressure, kDstPitch, 0},
        {kSrcEg2, 0, kDstPitch, 0},
        {kSrcNone, 0, kDstPan, 0},
        {kCtlCc10, 0, kDstPan, 508 * 65536},
        {kCtlCc91, 0, kDstReverb, full},
        {kSrcNone, 0, kDstReverb, 0},
        {kCtlCc93, 0, kDstChorus, full},
        {kSrcNone, 0, kDstChorus, 0},
    };
    delete[] defaults;
    defaults = new (std::nothrow) DlsConnection[kDlsDefaultConnectionCount];
    if (!defaults) return false;
    for (int i = 0; i < kDlsDefaultConnectionCount; ++i) {
        DlsConnection& c = defaults[i];
        c.collection = this;
        c.source = rows[i].source;
        c.control = rows[i].control;
        c.destination = rows[i].destination;
        c.scale = rows[i].scale;
    }
    return true;
}

const DlsConnection* DlsCollection::findDefault(uint16_t source, uint16_t control, uint16_t destination) const {
    if (!defaults) return nullptr;
    for (int i = 0; i < kDlsDefaultConnectionCount; ++i) {
        const DlsConnection& c = defaults[i];
        if (c.source == source && c.control == control && c.destination == destination) return &c;
    }
    return nullptr;
}

// ---- per note ----

namespace {

// A time from a fixed part and a part scaled by a note value (velocity or key, over 127).
int32_t scaledTime(const DlsRegion* region, uint16_t destination, uint16_t scaledSource, int value) {
    const DlsConnection* fixed = region->findConnection(dls::kSrcNone, 0, destination);
    const DlsConnection* scaled = region->findConnection(scaledSource, 0, destination);
    if (!fixed && !scaled) return kDlsNotGiven;
    double t = 0;
    if (fixed) t += fixed->scale / 65536.0;
    if (scaled) t += value / 127.0 * (scaled->scale / 65536.0);
    return msFromTimeCentsReal(t);
}

int32_t lookUp(const DlsRegion* region, uint16_t source, uint16_t control, uint16_t destination,
               int32_t (*convert)(int32_t)) {
    const DlsConnection* c = region->findConnection(source, control, destination);
    return c ? convert(c->scale) : kDlsNotGiven;
}

void clearArticulation(DlsNoteArticulationInfo* a) {
    int32_t* fields[] = {&a->gain,        &a->eg1Delay,    &a->eg1Attack,    &a->eg1Hold,      &a->eg1Decay,
                         &a->eg1Release,  &a->eg1Sustain,  &a->eg2Delay,     &a->eg2Attack,    &a->eg2Hold,
                         &a->eg2Decay,    &a->eg2Release,  &a->eg2Sustain,   &a->vibratoRate,  &a->vibratoDelay,
                         &a->vibratoToPitch, &a->vibratoModToPitch, &a->lfoRate, &a->lfoDelay, &a->lfoToPitch,
                         &a->lfoModToPitch, &a->filterCutoff, &a->filterQ, &a->pan};
    for (int32_t* f : fields) *f = kDlsNotGiven;
}

}  // namespace

int dlsFillNote(DlsInstrument* instrument, int key, int velocity, DlsNoteData* note, int flags,
                DlsNoteArticulationInfo* a) {
    using namespace dls;
    if (!instrument) return -999;
    DlsRegion* region = nullptr;
    if (instrument->findRegions(key, velocity, 1, &region) < 1 || !region) return -999;
    if (note) {
        note->sampleInfo = region->settings;
        if (region->wave) {
            note->waveFormat = &region->wave->format;
            note->sampleData = region->dataStart ? region->dataStart : region->wave->data;
            note->sampleFrames = region->dataStart ? region->frameCount : region->wave->frames;
        } else {
            note->waveFormat = nullptr;
            note->sampleData = nullptr;
            note->sampleFrames = 0;
        }
    }
    if (!a) return 0;
    clearArticulation(a);
    if (region->settings)
        a->gain = region->gainOverride != -1 ? region->gainOverride : gainFromDb(region->settings->gain / 655360.0);
    if (flags & kDlsFillEnvelope) {
        a->eg1Delay = lookUp(region, kSrcNone, 0, kDstEg1Delay, msFromTimeCents);
        a->eg1Attack = scaledTime(region, kDstEg1Attack, kSrcVelocity, velocity);
        a->eg1Hold = scaledTime(region, kDstEg1Hold, kSrcKey, key);
        a->eg1Decay = scaledTime(region, kDstEg1Decay, kSrcKey, key);
        a->eg1Release = lookUp(region, kSrcNone, 0, kDstEg1Release, msFromTimeCents);
        a->eg1Sustain = lookUp(region, kSrcNone, 0, kDstEg1Sustain, percentFromTenths);
    }
    if (flags & kDlsFillEnvelope2) {
        a->eg2Delay = lookUp(region, kSrcNone, 0, kDstEg2Delay, msFromTimeCents);
        a->eg2Attack = lookUp(region, kSrcNone, 0, kDstEg2Attack, msFromTimeCents);
        a->eg2Hold = lookUp(region, kSrcNone, 0, kDstEg2Hold, msFromTimeCents);
        a->eg2Decay = lookUp(region, kSrcNone, 0, kDstEg2Decay, msFromTimeCents);
        a->eg2Release = lookUp(region, kSrcNone, 0, kDstEg2Release, msFromTimeCents);
        a->eg2Sustain = lookUp(region, kSrcNone, 0, kDstEg2Sustain, percentFromTenths);
    }
    if (flags & kDlsFillVibrato) {
        a->vibratoRate = lookUp(region, kSrcNone, 0, kDstVibratoFrequency, milliHzFromPitchCents);
        a->vibratoDelay = lookUp(region, kSrcNone, 0, kDstVibratoDelay, msFromTimeCents);
        a->vibratoToPitch = lookUp(region, kSrcVibrato, 0, kDstPitch, milliCentsFromCents);
        a->vibratoModToPitch = lookUp(region, kSrcVibrato, kCtlCc1, kDstPitch, milliCentsFromCents);
    }
    if (flags & kDlsFillLfo) {
        a->lfoRate = lookUp(region, kSrcNone, 0, kDstLfoFrequency, milliHzFromPitchCents);
        a->lfoDelay = lookUp(region, kSrcNone, 0, kDstLfoDelay, msFromTimeCents);
        a->lfoToPitch = lookUp(region, kSrcLfo, 0, kDstPitch, milliCentsFromCents);
        a->lfoModToPitch = lookUp(region, kSrcLfo, kCtlCc1, kDstPitch, milliCentsFromCents);
    }
    if (flags & kDlsFillPan) a->pan = lookUp(region, kSrcNone, 0, kDstPan, percentFromTenths);
    if (flags & kDlsFillFilter) {
        const DlsConnection* cutoff = region->findConnection(kSrcNone, 0, kDstFilterCutoff);
        a->filterCutoff = (!cutoff || cutoff->scale == INT32_MAX) ? kDlsNotGiven : milliHzFromPitchCents(cutoff->scale) / 1000;
        // Passed on in the bank's own unit: the synth decides how to read it.
        const DlsConnection* q = region->findConnection(kSrcNone, 0, kDstFilterQ);
        a->filterQ = q ? q->scale : kDlsNotGiven;
    }
    return 0;
}
