#include "midi/MidiFileWriter.h"

#include <cstring>

#include "base/QvStream.h"
#include "midi/QvMidiEventList.h"

namespace {

constexpr int kFirstTracks = 17;
// The header's track count is 16 bits wide.
constexpr int kMaxTracks = 0xFFFF;
constexpr char kTrackName[] = "Ombrile Recording";

}  // namespace

MidiFileWriter::MidiFileWriter() : lastTimes(kFirstTracks, 0) {}

MidiFileWriter::~MidiFileWriter() {
    deleteTracks();
}

void MidiFileWriter::deleteTracks() {
    for (QvStream_ReadWrite_Memory* t : tracks) {
        if (t) t->close();
    }
    tracks.clear();
}

QvStream_ReadWrite_Memory* MidiFileWriter::track(int n) {
    if (n < 0 || n >= kMaxTracks) return nullptr;
    while (static_cast<int>(tracks.size()) <= n) tracks.push_back(createMemoryStream(0));
    while (static_cast<int>(lastTimes.size()) <= n) lastTimes.push_back(0);
    return tracks[n];
}

void MidiFileWriter::begin(int divisionValue, QvStream* outputStream, int numeratorValue, int denominatorValue,
                           int tempoValue) {
    deleteTracks();
    byteCount = 0;
    division = divisionValue;
    output = outputStream;
    numerator = numeratorValue;
    denominator = denominatorValue;
    tempo = tempoValue;
    track(kFirstTracks - 1);
    writeTrackName();
    writeTimeSignature();
    writeTempo();
    open = 1;
}

void MidiFileWriter::writeVariableLength(QvStream* stream, uint32_t value) {
    if (value > 0x0FFFFFFF) value = 0x0FFFFFFF;
    uint8_t bytes[4];
    int n = 0;
    bytes[n++] = static_cast<uint8_t>(value & 0x7F);
    while ((value >>= 7) != 0) bytes[n++] = static_cast<uint8_t>(0x80 | (value & 0x7F));
    while (n > 0) stream->writeByte(static_cast<int>(bytes[--n]));
}

void MidiFileWriter::write16(QvStream* stream, int value) {
    stream->writeByte((value >> 8) & 0xFF);
    stream->writeByte(value & 0xFF);
}

void MidiFileWriter::write24(QvStream* stream, int value) {
    stream->writeByte((value >> 16) & 0xFF);
    stream->writeByte((value >> 8) & 0xFF);
    stream->writeByte(value & 0xFF);
}

void MidiFileWriter::write32(QvStream* stream, uint32_t value) {
    write16(stream, static_cast<int>(value >> 16));
    write16(stream, static_cast<int>(value & 0xFFFF));
}

void MidiFileWriter::writeDelta(int n, int64_t time) {
    QvStream* t = track(n);
    if (!t) return;
    int64_t d = time - lastTimes[n];
    if (d < 0) {
        d = 0;
    } else {
        lastTimes[n] = time;
    }
    writeVariableLength(t, d > 0x0FFFFFFF ? 0x0FFFFFFFu : static_cast<uint32_t>(d));
}

void MidiFileWriter::writeTrackName() {
    QvStream* t = track(0);
    if (!t) return;
    int length = static_cast<int>(std::strlen(kTrackName));
    if (length > 255) length = 255;
    writeDelta(0, 0);
    t->writeByte(0xFF);
    t->writeByte(0x03);
    t->writeByte(length);
    t->write(kTrackName, length);
}

void MidiFileWriter::writeTimeSignature() {
    QvStream* t = track(0);
    if (!t) return;
    int halvings = 0;
    for (int d = denominator; d > 1; d /= 2) ++halvings;
    writeDelta(0, 0);
    const uint8_t bytes[7] = {0xFF, 0x58, 0x04, static_cast<uint8_t>(numerator), static_cast<uint8_t>(halvings),
                              0x18, 0x08};
    t->write(bytes, 7);
}

void MidiFileWriter::writeTempo() {
    QvStream* t = track(0);
    if (!t) return;
    // A tempo of 0 or less would divide by zero: such a file plays at the writer's default of 60.
    double bpm = tempo > 0 ? static_cast<double>(tempo) : 60.0;
    double us = 60000000.0 / bpm;
    int microseconds = us >= 16777215.0 ? 0xFFFFFF : static_cast<int>(us);
    writeDelta(0, 0);
    t->writeByte(0xFF);
    t->writeByte(0x51);
    t->writeByte(0x03);
    write24(t, microseconds);
}

void MidiFileWriter::writeEvent(const qv_midi_event& event, int trackNumber) {
    if (event.length < 1) return;
    const uint8_t* bytes = (event.length > 4 && event.data) ? event.data : event.bytes;
    uint8_t s = bytes[0];
    int n;
    if (trackNumber < 0) {
        n = (s >= 0x80 && s <= 0xEF) ? (s & 0x0F) + 1 : 0;
    } else {
        if (trackNumber >= kMaxTracks - 1) return;
        n = trackNumber + 1;
    }
    if (s >= 0xF0) return;
    QvStream* t = track(n);
    if (!t) return;
    writeDelta(n, event.time);
    int count = event.length < 4 ? event.length : 4;
    t->write(bytes, count);
}

void MidiFileWriter::writeOut(const void* data, int count) {
    if (!output || count <= 0) return;
    int written = output->write(data, count);
    if (written > 0) byteCount += written;
}

void MidiFileWriter::finish() {
    if (output) {
        int used = 0;
        for (QvStream_ReadWrite_Memory* t : tracks) {
            if (t && t->size() > 0) ++used;
        }
        QvStream_ReadWrite_Memory* header = createMemoryStream(0);
        if (header) {
            header->write("MThd", 4);
            write32(header, 6);
            write16(header, 1);
            write16(header, used);
            write16(header, division);
            int headerSize = 0;
            unsigned char* bytes = header->contents(&headerSize);
            if (bytes) {
                writeOut(bytes, headerSize);
                qvFree(bytes);
            }
            header->close();
        }
        for (QvStream_ReadWrite_Memory* t : tracks) {
            if (!t || t->size() <= 0) continue;
            uint8_t chunk[8] = {'M', 'T', 'r', 'k', 0, 0, 0, 0};
            uint32_t length = static_cast<uint32_t>(t->size()) + 4;
            chunk[4] = static_cast<uint8_t>(length >> 24);
            chunk[5] = static_cast<uint8_t>(length >> 16);
            chunk[6] = static_cast<uint8_t>(length >> 8);
            chunk[7] = static_cast<uint8_t>(length);
            writeOut(chunk, 8);
            t->seek(0, 0);
            unsigned char block[1024];
            int got;
            while ((got = t->read(block, sizeof block)) > 0) writeOut(block, got);
            static const uint8_t endOfTrack[4] = {0x00, 0xFF, 0x2F, 0x00};
            writeOut(endOfTrack, 4);
        }
        output->flush();
    }
    open = 0;
    deleteTracks();
}
