#pragma once
// Conversions between the units of DLS connection blocks (time cents, absolute pitch cents, 1/655360 dB,
// tenths of a percent, all 16.16) and the synth's units (ms, thousandths of Hz and of a cent, percent,
// 8.24 gain), and the per-note articulation a region answers.

#include <cstdint>

struct DlsInstrument;
struct DlsNoteData;
struct DlsNoteArticulationInfo;

// DLS codes the look-ups name.
namespace dls {
constexpr uint16_t kSrcNone = 0, kSrcLfo = 1, kSrcVelocity = 2, kSrcKey = 3, kSrcEg2 = 5, kSrcPitchWheel = 6,
                   kSrcChannelPressure = 8, kSrcVibrato = 9;
constexpr uint16_t kCtlCc1 = 0x81, kCtlCc7 = 0x87, kCtlCc10 = 0x8A, kCtlCc11 = 0x8B, kCtlCc91 = 0xDB,
                   kCtlCc93 = 0xDD, kRpn0 = 0x100, kRpn1 = 0x101, kRpn2 = 0x102;
constexpr uint16_t kDstGain = 1, kDstPitch = 3, kDstPan = 4, kDstKeyNumber = 5, kDstChorus = 0x80,
                   kDstReverb = 0x81, kDstLfoFrequency = 0x104, kDstLfoDelay = 0x105,
                   kDstVibratoFrequency = 0x114, kDstVibratoDelay = 0x115, kDstEg1Attack = 0x206,
                   kDstEg1Decay = 0x207, kDstEg1Release = 0x209, kDstEg1Sustain = 0x20A, kDstEg1Delay = 0x20B,
                   kDstEg1Hold = 0x20C, kDstEg1Shutdown = 0x20D, kDstEg2Attack = 0x30A, kDstEg2Decay = 0x30B,
                   kDstEg2Release = 0x30D, kDstEg2Sustain = 0x30E, kDstEg2Delay = 0x30F, kDstEg2Hold = 0x310,
                   kDstFilterCutoff = 0x500, kDstFilterQ = 0x501;
// Time cents of 0 s.
constexpr int32_t kZeroTime = INT32_MIN;
}  // namespace dls

// log2 of v (1.0 = 2^20); -1000000 for v below 1.
double log2Fixed(int32_t v);
// 16.16 time cents of s seconds; 0 s is kZeroTime.
int32_t timeCentsFromSeconds(double s);
// 16.16 absolute pitch cents of f Hz.
int32_t pitchCentsFromHz(double f);
// 1/655360 dB of dB (also tenths of a percent x 65536 of a percent).
int32_t dlsGainFromDb(double dB);
int32_t fixed16FromReal(double x);
double realFromFixed16(int32_t v);
// 8.24 gain of dB, 6 dB a doubling.
int32_t gainFromDb(double dB);
int32_t msFromTimeCentsReal(double t);
int32_t msFromTimeCents(int32_t v);
int32_t milliHzFromPitchCents(int32_t v);
int32_t milliCentsFromCents(int32_t v);
int32_t percentFromTenths(int32_t v);

// Articulation fields to fill.
constexpr int kDlsFillEnvelope = 1, kDlsFillEnvelope2 = 2, kDlsFillVibrato = 4, kDlsFillLfo = 8, kDlsFillPan = 0x10,
              kDlsFillFilter = 0x20, kDlsFillSynth = 0x3D;

// What the first region of the instrument holding key and velocity plays and how; 0, or -999 without an
// instrument or region. Fields the flags do not ask for are left not given.
int dlsFillNote(DlsInstrument* instrument, int key, int velocity, DlsNoteData* note, int flags,
                DlsNoteArticulationInfo* articulation);
