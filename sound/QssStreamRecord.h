#pragma once
// The open record that the mixer core hands to stream units, players, proxies and renderers. It lives in
// the sound layer because the stream player reads it; the music-object layer above fills its bank fields.

#include <cstddef>
#include <cstdint>

class QssContext;
class QssMomDls;  // a DLS bank object of the music-object layer, carried here only as a pointer
struct MomEvent;  // a queued MIDI message of the music-object layer

// The stream audio format nested in the open record. The proxy stamps its size as 112.
struct QssStreamAudioFormat {
    int32_t size;
    int32_t flags;  // the proxy ORs in 2, the software renderer 8
    int32_t bitsPerSample;
    int32_t sampleRate;
    int32_t channels;
    int32_t blockMs;  // written by the software renderer
    int32_t blockFrames;
    int32_t reserved[21];  // fields of the stream units
};
static_assert(sizeof(QssStreamAudioFormat) == 112, "the proxy stamps the format size as 112");

struct MomNotifyPayload {
    int32_t size;
    int32_t zero1;
    int32_t zero2;
    void* userData;
};
// Called with a null first argument and the payload.
using MomNotifyCallback = void (*)(void* unused, MomNotifyPayload* payload);

// The open record shared by stream units, proxies and renderers (filled by the mixer core). Readers copy at
// most `size` bytes and write back only fields that lie inside it.
struct StreamOpenRecord {
    int32_t size;
    int32_t mode;  // 1 or 2 turns on the drained notification; 2 renders every block without polling
    QssStreamAudioFormat format;
    int32_t polyphony;
    int32_t reducedGm;
    int32_t spMidi;
    MomNotifyCallback notifyCallback;
    int32_t notifyId;
    void* notifyUserData;
    QssMomDls* dlsBank;
    int32_t effectFlags;
    QssContext* soundContext;
    int32_t hasDls;
    // The mixer's fit of a MIDI file from a pak of another tempo or root: the tempo it plays at in beats per
    // minute (0: its own) and its transposition in semitones.
    int32_t tempoOverride;
    int32_t transpose;
    uint8_t reserved[52];  // fields of the stream units and the mixer core
};
static_assert(sizeof(StreamOpenRecord) == 248, "the mixer's player record is 248 bytes");

// Copies the caller's record, bounded by its size field; fields it does not reach are zero.
void momReadOpenRecord(const StreamOpenRecord* in, StreamOpenRecord* out);
// True when the field [offset, offset + bytes) lies inside the caller's record.
bool momRecordHasField(const StreamOpenRecord* record, size_t offset, size_t bytes);

// The per-block record handed to render and processBlock; it has the shape of the FX process context.
struct MomBlockInfo {
    int32_t size;      // 64
    MomEvent* events;  // the block's event chain
    intptr_t status;   // the attached source's answer; 1 asks to add into the output instead of replacing it
    intptr_t inputDrivesVoices;  // 1: the chain is live input, which a composition's voices play as held notes
    intptr_t reserved2;
    void* keyBlock;
    intptr_t reserved3;
    intptr_t reserved4;
};
