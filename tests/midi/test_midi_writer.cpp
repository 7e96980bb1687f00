#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/QvStream.h"
#include "midi/MidiFileWriter.h"
#include "midi/QvMidiEventList.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytesOf(std::initializer_list<int> values) {
    Bytes b;
    for (int v : values) b.push_back(static_cast<uint8_t>(v));
    return b;
}

void append(Bytes& to, const Bytes& more) {
    to.insert(to.end(), more.begin(), more.end());
}
void append(Bytes& to, const char* text) {
    to.insert(to.end(), text, text + std::char_traits<char>::length(text));
}

// Track 0 as every recording begins it, for 4:4 at 120 bpm, without its end event.
Bytes metaTrack() {
    Bytes t = bytesOf({0x00, 0xFF, 0x03, 0x11});
    append(t, "Ombrile Recording");
    append(t, bytesOf({0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08, 0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}));
    return t;
}

struct Event {
    int64_t time;
    int status, data1, data2, length;
    int track;
};

// Runs a whole recording into a memory stream and returns the file's bytes.
Bytes record(const std::vector<Event>& events, int numerator = 4, int denominator = 4, int tempo = 120) {
    QvStream_ReadWrite_Memory* out = createMemoryStream(0);
    MidiFileWriter writer;
    writer.begin(960, out, numerator, denominator, tempo);
    EXPECT_TRUE(writer.isOpen());
    for (const Event& e : events) {
        qv_midi_event ev(e.time, static_cast<uint8_t>(e.status), static_cast<uint8_t>(e.data1),
                         static_cast<uint8_t>(e.data2), e.length);
        writer.writeEvent(ev, e.track);
    }
    writer.finish();
    EXPECT_FALSE(writer.isOpen());
    int size = 0;
    unsigned char* data = out->contents(&size);
    Bytes result(data, data + size);
    qvFree(data);
    EXPECT_EQ(writer.bytesWritten(), size);
    out->close();
    return result;
}

Bytes header(int tracks) {
    return bytesOf({'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, tracks, 0x03, 0xC0});
}

Bytes chunk(const Bytes& body) {
    Bytes c = bytesOf({'M', 'T', 'r', 'k'});
    uint32_t n = static_cast<uint32_t>(body.size()) + 4;
    append(c, bytesOf({int(n >> 24), int((n >> 16) & 0xFF), int((n >> 8) & 0xFF), int(n & 0xFF)}));
    append(c, body);
    append(c, bytesOf({0x00, 0xFF, 0x2F, 0x00}));
    return c;
}

}  // namespace

TEST(MidiFileWriter, EmptyRecordingIsTheHeaderAndTheMetaTrack) {
    Bytes expected = header(1);
    append(expected, bytesOf({'M', 'T', 'r', 'k', 0, 0, 0, 0x28}));
    append(expected, metaTrack());
    append(expected, bytesOf({0x00, 0xFF, 0x2F, 0x00}));
    EXPECT_EQ(record({}), expected);
}

TEST(MidiFileWriter, TimeSignatureAndTempoFields) {
    struct Case {
        int numerator, denominator, tempo;
        Bytes signatureAndTempo;  // nn dd, then the three tempo bytes
    };
    const Case cases[] = {
        {3, 8, 60, bytesOf({3, 3, 0x0F, 0x42, 0x40})},
        {7, 2, 90, bytesOf({7, 1, 0x0A, 0x2C, 0x2A})},  // 666666.67 truncated
        {5, 1, 400, bytesOf({5, 0, 0x02, 0x49, 0xF0})},
        {4, 4, 0, bytesOf({4, 2, 0x0F, 0x42, 0x40})},  // no division by zero: the default 60
    };
    for (const Case& c : cases) {
        Bytes file = record({}, c.numerator, c.denominator, c.tempo);
        ASSERT_GE(file.size(), 62u);
        // After header (14), chunk head (8) and the track name (4 + 17): 00 FF 58 04 nn dd 18 08 00 FF 51 03 t t t
        Bytes got = {file[43 + 4], file[43 + 5], file[43 + 12], file[43 + 13], file[43 + 14]};
        EXPECT_EQ(got, c.signatureAndTempo) << c.numerator << "/" << c.denominator << " at " << c.tempo;
    }
}

TEST(MidiFileWriter, EventsGoToTheirTracksWithDeltasFromEachTracksLastTime) {
    Bytes file = record({
        {100, 0x92, 60, 100, 3, -1},             // channel 3 -> track 3
        {50, 0x92, 60, 0, 3, -1},                // earlier than the last: delta 0, last time stays 100
        {150, 0x92, 62, 90, 3, -1},              // delta 50 from 100
        {200, 0xC0, 5, 0, 2, -1},                // channel 1 -> track 1, delta 200 as 81 48
        {300, 0xF8, 0, 0, 1, -1},                // system message: not written
        {300, 0xB1, 7, 100, 3, 4},               // caller's track 4 -> track 5
        {0x10000000LL + 400, 0x90, 1, 1, 3, 4},  // delta above 28 bits saturates
    });
    Bytes expected = header(4);
    append(expected, chunk(metaTrack()));
    append(expected, chunk(bytesOf({0x81, 0x48, 0xC0, 5})));
    append(expected, chunk(bytesOf({0x64, 0x92, 60, 100, 0x00, 0x92, 60, 0, 0x32, 0x92, 62, 90})));
    append(expected, chunk(bytesOf({0x82, 0x2C, 0xB1, 7, 100, 0xFF, 0xFF, 0xFF, 0x7F, 0x90, 1, 1})));
    EXPECT_EQ(file, expected);
}
