// Standard MIDI File import for the older engine: records, tempo map, texts, use tables, errors, players.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "legacy/MidiImportPlayer.h"
#include "legacy/ZEngine.h"

namespace {

using Bytes = std::vector<uint8_t>;

void be32(Bytes& b, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(v >> s));
}

Bytes header(int format, int tracks, int division) {
    Bytes b = {'M', 'T', 'h', 'd'};
    be32(b, 6);
    b.insert(b.end(), {static_cast<uint8_t>(format >> 8), static_cast<uint8_t>(format), static_cast<uint8_t>(tracks >> 8),
                       static_cast<uint8_t>(tracks), static_cast<uint8_t>(division >> 8), static_cast<uint8_t>(division)});
    return b;
}

// A track chunk around the events; declared overrides the length field.
void track(Bytes& file, const Bytes& events, long declared = -1) {
    file.insert(file.end(), {'M', 'T', 'r', 'k'});
    be32(file, declared < 0 ? static_cast<uint32_t>(events.size()) : static_cast<uint32_t>(declared));
    file.insert(file.end(), events.begin(), events.end());
}

Bytes text(uint8_t type, const std::string& t, uint8_t delta = 0) {
    Bytes b = {delta, 0xFF, type, static_cast<uint8_t>(t.size())};
    b.insert(b.end(), t.begin(), t.end());
    return b;
}

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const Bytes kEnd = {0x00, 0xFF, 0x2F, 0x00};

// Two tracks at division 96: the first sets 60 bpm at tick 192; the second plays a program, a drum and a note.
Bytes twoTrackFile() {
    Bytes file = header(1, 2, 96);
    track(file, text(0x03, "Tune  ") + text(0x02, "(c) Someone") + text(0x01, "first") + text(0x05, "la") +
                    Bytes{0x81, 0x40, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40} + kEnd);
    track(file, Bytes{0x00, 0xC2, 0x05, 0x00, 0xC9, 0x10} +              // programs 5 (channel 2) and 16 (drums)
                    Bytes{0x60, 0x99, 0x24, 0x64} +                       // tick 96: drum note 36
                    Bytes{0x60, 0x92, 0x3C, 0x50} +                       // tick 192: note 60 on channel 2
                    Bytes{0x60, 0x3C, 0x00} +                             // tick 288, running status: velocity 0
                    Bytes{0x00, 0x82, 0x3C, 0x40} + kEnd);
    return file;
}

struct Event {
    int status, channel, data1, data2, time;
};

std::vector<Event> records(Mtrk* t) {
    std::vector<Event> out;
    MtrkMidiEventWalker w(t);
    for (MidiCommand* r = w.current(); r; r = w.next()) out.push_back({r->status, r->channel, r->data1, r->data2, r->time});
    return out;
}

Mtrk* trackAt(MidiFileImport& m, int i) {
    UlvListWalker w(&m.tracks);
    Mtrk* t = nullptr;
    for (int k = 0; k <= i; ++k) t = nextAs<Mtrk>(w);
    return t;
}

std::string read(const Bytes& file, const char* path = "/music/tune.live.mid") {
    MidiFileImport m(nullptr);
    m.readMidiData(path, file.data(), static_cast<int64_t>(file.size()), false);
    return m.status;
}

TEST(MidiFileImport, TwoTracksWithATempoChange) {
    Bytes file = twoTrackFile();
    MidiFileImport m(nullptr);
    EXPECT_EQ(m.readMidiData("/x/two.mid", file.data(), static_cast<int64_t>(file.size()), false), 1);
    EXPECT_EQ(m.status, "SUCCESS");
    EXPECT_EQ(m.succeeded, 1);
    EXPECT_EQ(m.name, "Tune");
    EXPECT_EQ(m.copyright, "(c) Someone");
    EXPECT_EQ(m.text, "first\r\nla");

    ASSERT_EQ(m.tempoMap.count, 2);
    auto* change = static_cast<BPMMapNode*>(m.tempoMap.tail->object);
    EXPECT_EQ(change->tick, 192);
    EXPECT_EQ(change->bpm, 60);
    EXPECT_EQ(change->tempo, 1000000);
    EXPECT_FLOAT_EQ(change->time, 1000.0f);  // two quarters at 120 bpm

    std::vector<Event> events = records(trackAt(m, 1));
    ASSERT_EQ(events.size(), 7u);  // the end-of-track event is a record too
    std::vector<int32_t> times;
    for (const auto& e : events) times.push_back(e.time);
    // 96 ticks at 120 bpm are 500 ms; from tick 192 on a quarter lasts a second.
    EXPECT_EQ(times, (std::vector<int32_t>{0, 0, 500, 1000, 2000, 2000, 2000}));
    EXPECT_EQ(events[4].status, 0x92);  // running status
    EXPECT_EQ(events[4].data2, 0);
    EXPECT_EQ(events[5].data2, 0);  // note-offs keep no velocity
    EXPECT_EQ(events[5].channel, 2);
    EXPECT_FLOAT_EQ(m.maxTime, 2000.0f);

    EXPECT_EQ(m.programUse[5], 1ull << 2);
    EXPECT_EQ(m.drumUse[16], 1ull << 9);
    EXPECT_EQ(m.drumUse[36], 1ull << 9);
    EXPECT_EQ(m.drumUse[60], 0u);
    EXPECT_EQ(trackAt(m, 0)->hasEvents, 0);
    EXPECT_EQ(trackAt(m, 1)->hasEvents, 1);
}

TEST(MidiFileImport, ScanOnlyKeepsNoEventsButTheTables) {
    Bytes file = twoTrackFile();
    MidiFileImport m(nullptr);
    m.readMidiData("/x/two.mid", file.data(), static_cast<int64_t>(file.size()), true);
    EXPECT_EQ(m.status, "SUCCESS");
    EXPECT_EQ(records(trackAt(m, 1)).size(), 0u);
    EXPECT_EQ(m.drumUse[36], 1ull << 9);
    EXPECT_EQ(m.tempoMap.count, 2);
}

TEST(MidiFileImport, StatusMessages) {
    Bytes format3 = header(3, 1, 96);
    EXPECT_EQ(read(format3), "Format 3 is invalid, must be 0, 1 or 2");

    Bytes twoInFormat0 = header(0, 1, 96);
    track(twoInFormat0, kEnd);
    track(twoInFormat0, kEnd);
    EXPECT_EQ(read(twoInFormat0), "Trying to read a new track where only 1 tracks should be present");

    Bytes longDelta = header(1, 1, 96);
    track(longDelta, Bytes{0x81, 0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 0x3C, 0x40} + kEnd);
    EXPECT_EQ(read(longDelta), "Error : Delta time TOO LONG\n");
    Bytes fourBytes = header(1, 1, 96);
    track(fourBytes, Bytes{0x81, 0x81, 0x81, 0x01, 0x90, 0x3C, 0x40} + kEnd);
    EXPECT_EQ(read(fourBytes), "SUCCESS");

    // A SysEx length of 2^32 - 1 in five bytes: the message with its status byte no longer wraps to 0 bytes.
    Bytes hugeSysex = header(1, 1, 96);
    track(hugeSysex, Bytes{0x00, 0xF0, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F, 0x01} + kEnd);
    EXPECT_EQ(read(hugeSysex), "Error : SysEx message of 4294967296 bytes is too long");

    Bytes runningAfterMeta = header(1, 1, 96);
    track(runningAfterMeta, text(0x01, "x") + Bytes{0x00, 0x3C, 0x40} + kEnd);
    EXPECT_EQ(read(runningAfterMeta), "Running status attempted for a 0xfn message");

    for (uint8_t bad : {0xF7, 0xF8}) {
        Bytes illegal = header(1, 1, 96);
        track(illegal, Bytes{0x00, bad} + kEnd);
        char expected[64];
        std::snprintf(expected, sizeof expected, "Error : Illegal Command %d (%x) !\n", bad, bad);
        EXPECT_EQ(read(illegal), expected);
    }

    Bytes shortTrack = header(1, 2, 96);
    track(shortTrack, text(0x01, "0123456789abc") + kEnd, 30);  // 21 bytes, 30 declared
    track(shortTrack, kEnd);
    EXPECT_EQ(read(shortTrack), "Error : track length expected 30 bytes, found only 21");
    Bytes shortAtEnd = header(1, 1, 96);
    track(shortAtEnd, text(0x01, "0123456789abc") + kEnd, 30);
    EXPECT_EQ(read(shortAtEnd), "Error : track length expected 30 bytes, found only 21");
    Bytes overrun = header(1, 1, 96);
    track(overrun, text(0x01, "0123456789abc") + kEnd, 10);
    EXPECT_EQ(read(overrun), "Error : track data runs past its length of 10 bytes");

    Bytes chunk = {'M', 'T', 'h', 'x', 0, 0, 0, 6};
    EXPECT_EQ(read(chunk), "Illegal chunk header");
    EXPECT_EQ(read(header(1, 0, 96)), "Illegal number of tracks per file 0");
    EXPECT_EQ(read(header(1, 1, 0)), "Error : division 0 is invalid");
    EXPECT_EQ(read(Bytes{'M', 'T', 'h'}), "Error : the file ends inside its header");
}

// Files cut short, each track's length field agreeing with the bytes it holds: only where the data stops tells.
TEST(MidiFileImport, DamagedFilesFailWithTheReadersError) {
    Bytes longText = {0x00, 0xFF, 0x01, 0x82, 0x2C};  // a text of 300 bytes, of which 50 arrive
    longText.insert(longText.end(), 50, 'a');
    const struct {
        const char* what;
        int declaredTracks;
        std::vector<Bytes> tracks;
        Bytes tail;  // after the last track chunk
        const char* status;
    } cases[] = {
        {"in a long text", 1, {text(0x03, "Tune") + longText}, {}, "Error : the file ends inside an event"},
        {"in a note", 1, {Bytes{0x00, 0x90, 0x3C}}, {}, "Error : the file ends inside an event"},
        {"in a delta time", 1, {text(0x01, "x") + Bytes{0x81, 0x80}}, {}, "Error : the file ends inside a delta time"},
        {"in a chunk id", 2, {kEnd}, {'M', 'T'}, "Error : the file ends inside a track header"},
        {"in a length", 2, {kEnd}, {'M', 'T', 'r', 'k', 0, 0}, "Error : the file ends inside a track header"},
        {"0 of 4 tracks", 4, {}, {}, "Error : the header declares 4 tracks, the file holds only 0"},
        {"2 of 3 tracks", 3, {kEnd, kEnd}, {}, "Error : the header declares 3 tracks, the file holds only 2"},
        {"every track", 2, {kEnd, kEnd}, {}, "SUCCESS"},
        {"a last track without its end", 1, {Bytes{0x00, 0x90, 0x3C, 0x40}}, {}, "SUCCESS"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes file = header(1, c.declaredTracks, 96);
        for (const Bytes& t : c.tracks) track(file, t);
        file.insert(file.end(), c.tail.begin(), c.tail.end());
        for (bool scanOnly : {false, true}) {
            MidiFileImport m(nullptr);
            m.readMidiData("/x/cut.mid", file.data(), static_cast<int64_t>(file.size()), scanOnly);
            EXPECT_EQ(m.status, c.status);
            EXPECT_EQ(m.succeeded, std::string(c.status) == "SUCCESS" ? 1 : 0);
        }
    }
    // What was read before the cut stays.
    Bytes cut = header(1, 1, 96);
    track(cut, text(0x03, "Tune") + longText);
    MidiFileImport m(nullptr);
    m.readMidiData("/x/cut.mid", cut.data(), static_cast<int64_t>(cut.size()), false);
    EXPECT_EQ(m.name, "Tune");
    EXPECT_EQ(m.tracks.count, 1);
}

TEST(MidiFileImport, TextsAndNames) {
    Bytes file = header(1, 1, 96);
    track(file, text(0x03, "copyright 1999 me") + text(0x01, "", 100) + Bytes{0x00, 0x90, 0x3C, 0x40} + kEnd);
    MidiFileImport m(nullptr);
    m.readMidiData("/music/tune.live.mid", file.data(), static_cast<int64_t>(file.size()), false);
    EXPECT_EQ(m.status, "SUCCESS");
    EXPECT_EQ(m.copyright, "copyright 1999 me");
    EXPECT_EQ(m.name, "tune");
    std::vector<Event> events = records(trackAt(m, 0));
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events[2].time, 520);  // the empty text still moved the tick on by 100

    MidiFileImport missing(nullptr);
    missing.readMidiFile("/nonexistent/dir/song.mid", false);
    EXPECT_EQ(missing.status, "Could Not open midi file /nonexistent/dir/song.mid");
    EXPECT_EQ(missing.copyright, "?");
    missing.readMidiFile(nullptr, false);
    EXPECT_EQ(missing.status, "Null file name !");

    // Long texts keep what fits; the meta buffer is never overrun.
    Bytes longText = header(1, 1, 96);
    std::string words(600, 'w');
    Bytes meta = {0x00, 0xFF, 0x01, 0x84, 0x58};  // length 600
    meta.insert(meta.end(), words.begin(), words.end());
    track(longText, meta + kEnd);
    MidiFileImport l(nullptr);
    l.readMidiData("/a.mid", longText.data(), static_cast<int64_t>(longText.size()), false);
    EXPECT_EQ(l.status, "SUCCESS");
    EXPECT_EQ(l.text.size(), 399u);
}

struct Recorded {
    std::vector<std::vector<uint8_t>> messages;
    static void driver(void* context, int32_t, const uint8_t* bytes, int length) {
        static_cast<Recorded*>(context)->messages.emplace_back(bytes, bytes + length);
    }
};

TEST(MidiImportPlayer, StartHandsWalkersStopSilencesMarkedNotes) {
    ZEngine* engine = zellEngineNew();
    int control = 0;
    engine->controlTarget = &control;
    engine->midiFileState = 7;
    Recorded sent;
    engine->midiDriver = &Recorded::driver;
    engine->midiDriverContext = &sent;
    Bytes file = twoTrackFile();
    Bytes extra = header(1, 3, 96);
    Bytes body(file.begin() + 14, file.end());
    extra.insert(extra.end(), body.begin(), body.end());
    track(extra, Bytes{0x00, 0x90, 0x40, 0x40} + kEnd);  // a third track with a note
    {
        MidiFileImportPlayerSdrive player(engine);
        player.readMidiData("/p.mid", extra.data(), static_cast<int64_t>(extra.size()), false);
        ASSERT_EQ(player.status, "SUCCESS");
        EXPECT_EQ(player.start(), 1);
        EXPECT_EQ(engine->importPlaying, 1);
        ASSERT_EQ(engine->walkerCount, 2);
        EXPECT_EQ(engine->walkers[0]->current()->status, 0xC2);
        EXPECT_EQ(engine->walkers[1]->current()->status, 0x90);

        SimpleMidiCommand on;
        on.status = 0x93;
        on.data1 = 62;
        on.data2 = 90;
        player.playCommand(&on);
        on.data1 = 130;  // beyond 127: the last word
        player.playCommand(&on);
        SimpleMidiCommand off;
        off.status = 0x83;
        off.data1 = 130;
        player.playCommand(&off);
        EXPECT_TRUE(player.isNoteSounding(3, 62));
        EXPECT_FALSE(player.isNoteSounding(3, 130));
        sent.messages.clear();

        player.stop();
        ASSERT_EQ(sent.messages.size(), 1u);
        EXPECT_EQ(sent.messages[0], (std::vector<uint8_t>{0x83, 62, 0}));
        EXPECT_EQ(engine->importPlaying, 0);
        EXPECT_EQ(engine->walkers, nullptr);
        EXPECT_EQ(engine->midiFileState, 0);
        ZEngineEvent e;
        ASSERT_TRUE(engine->takeEvent(&e));
        EXPECT_EQ(e.kind, 4);
        EXPECT_EQ(e.data[0], 4);
        EXPECT_EQ(e.target, &control);
        ASSERT_TRUE(engine->takeEvent(&e));
        EXPECT_EQ(e.data[0], 5);
        EXPECT_FALSE(engine->takeEvent(&e));

        player.stop();  // not playing: nothing, not even the engine events
        EXPECT_FALSE(engine->takeEvent(&e));
        EXPECT_EQ(player.start(), 1);  // the engine gets fresh walkers; the player's end takes them back
    }
    EXPECT_EQ(engine->walkers, nullptr);
    zellEngineFree(engine);
}

TEST(MidiImportPlayer, TracksOfMetaEventsOnlyGiveNoWalkers) {
    ZEngine* engine = zellEngineNew();
    Bytes file = header(1, 1, 96);
    track(file, text(0x03, "meta only") + kEnd);
    MidiFileImportPlayer player(engine);
    player.readMidiData("/m.mid", file.data(), static_cast<int64_t>(file.size()), false);
    EXPECT_EQ(player.start(), 0);
    EXPECT_EQ(engine->walkers, nullptr);
    EXPECT_EQ(engine->walkerCount, 0);
    zellEngineFree(engine);
}

}  // namespace
