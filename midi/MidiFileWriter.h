#pragma once
// Records MIDI events into a standard MIDI file of format 1: one in-memory track per channel (or per track
// number the caller gives), with track 0 for the meta events, assembled into the output stream at the end.

#include <cstdint>
#include <vector>

class QvStream;
class QvStream_ReadWrite_Memory;
class qv_midi_event;

class MidiFileWriter {
public:
    MidiFileWriter();
    virtual ~MidiFileWriter();
    MidiFileWriter(const MidiFileWriter&) = delete;
    MidiFileWriter& operator=(const MidiFileWriter&) = delete;

    // Times given afterwards are absolute ticks at this division.
    void begin(int division, QvStream* output, int numerator, int denominator, int tempo);
    // track < 0 chooses the track by the event's channel; track >= 0 writes to track + 1.
    void writeEvent(const qv_midi_event& event, int track);
    // Writes the file, flushes the stream and deletes the tracks.
    void finish();

    bool isOpen() const { return open != 0; }
    int64_t bytesWritten() const { return byteCount; }

private:
    QvStream_ReadWrite_Memory* track(int n);
    void writeDelta(int n, int64_t time);
    void writeTrackName();
    void writeTimeSignature();
    void writeTempo();
    void deleteTracks();
    void writeOut(const void* data, int count);

    static void writeVariableLength(QvStream* stream, uint32_t value);
    static void write16(QvStream* stream, int value);
    static void write24(QvStream* stream, int value);
    static void write32(QvStream* stream, uint32_t value);

    int numerator = 4;
    int denominator = 4;
    int tempo = 60;
    uint8_t open = 0;
    QvStream* output = nullptr;
    int division = 480;
    std::vector<QvStream_ReadWrite_Memory*> tracks;
    std::vector<int64_t> lastTimes;
    int64_t byteCount = 0;
};
