#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "midi/QssMomMidifile.h"
#include "midi/QssMomR.h"
#include "tests/midi/MidiFileBuilder.h"

namespace {

// An event queue that stands at a fixed play position.
class Sink : public QssMomR {
public:
    int32_t position() override { return at; }
    intptr_t control(int32_t code, intptr_t value) override {
        if (code == 36) transpose = static_cast<int32_t>(value);
        return QssMomR::control(code, value);
    }
    int32_t at = 0;
    int32_t transpose = -1000;
};

struct Releaser {
    void operator()(QvBase* b) const { b->release(); }
};
using SinkPtr = std::unique_ptr<Sink, Releaser>;
using FilePtr = std::unique_ptr<QssMomMidifile, Releaser>;

SinkPtr makeSink() {
    SinkPtr s(new Sink());
    EXPECT_TRUE(s->init(nullptr, nullptr));
    return s;
}

struct Got {
    int32_t time;
    uint32_t message;  // short messages as packed; long ones: 0
    std::vector<uint8_t> bytes;
};

std::vector<Got> drain(QssMom& sink) {
    std::vector<Got> out;
    MomEvent* chain = sink.takeEvents(-1, 0, 0);
    for (MomEvent* e = chain; e; e = e->next) {
        Got g{e->time, e->length <= 4 ? momEventMessage(e) : 0, {}};
        const uint8_t* b = momEventBytes(e);
        if (e->length > 4) g.bytes.assign(b, b + e->length);
        out.push_back(g);
    }
    sink.freeEventChain(chain);
    return out;
}

// Only the channel messages, as (time, packed).
std::vector<std::pair<int32_t, uint32_t>> notes(const std::vector<Got>& got) {
    std::vector<std::pair<int32_t, uint32_t>> out;
    for (const Got& g : got) {
        const uint32_t s = g.message & 0xFF;
        if (g.bytes.empty() && s >= 0x80 && s < 0xF0) out.emplace_back(g.time, g.message);
    }
    return out;
}

struct Loaded {
    std::vector<uint8_t> bytes;
    SinkPtr sink = makeSink();
    FilePtr file;
};

std::unique_ptr<Loaded> load(std::vector<uint8_t> bytes, const MidifileLoadOptions* options = nullptr) {
    auto l = std::make_unique<Loaded>();
    l->bytes = std::move(bytes);
    l->file.reset(QssMomMidifile::create(l->sink.get(), l->bytes.data(), static_cast<int32_t>(l->bytes.size()), options));
    return l;
}

std::vector<std::pair<int32_t, uint32_t>> emitted(std::vector<uint8_t> bytes, const MidifileLoadOptions* options = nullptr) {
    auto l = load(std::move(bytes), options);
    EXPECT_TRUE(l->file);
    if (!l->file) return {};
    EXPECT_EQ(l->file->emitEvents(), 0);
    return notes(drain(*l->sink));
}

// A millisecond per tick: division 1000 at 1000000 us per quarter note.
MidiTrackBytes msTrack() {
    MidiTrackBytes t;
    t.tempo(0, 1000000);
    return t;
}

}  // namespace

TEST(MidiFile, TickTimesFollowDivisionTempoAndOverride) {
    struct Case {
        const char* what;
        int division;
        uint32_t tempo;  // 0: none
        int32_t override;
        uint32_t tick;
        int32_t ms;
    } cases[] = {
        {"no tempo at 480", 480, 0, 0, 480, 500},
        {"override 60", 480, 0, 60, 480, 1000},
        {"override beats the file", 480, 250000, 60, 480, 1000},
        {"file tempo", 480, 250000, 0, 480, 250},
        {"a time between two milliseconds rounds to the nearer", 480, 0, 0, 1, 1},  // 1.0417 ms
        {"SMPTE division is one tick a quarter", 0xE728, 0, 0, 2, 1000},
    };
    for (const Case& c : cases) {
        MidiTrackBytes t;
        if (c.tempo) t.tempo(0, c.tempo);
        t.event(c.tick, {0x90, 60, 100}).end();
        MidifileLoadOptions options;
        options.tempoOverride = c.override;
        const auto got = emitted(midiFile(0, c.division, {t}), &options);
        ASSERT_EQ(got.size(), 1u) << c.what;
        EXPECT_EQ(got[0].first, c.ms) << c.what;
        EXPECT_EQ(got[0].second, 0x643C90u) << c.what;
    }
}

namespace {

// Where a tempo starts (tick) and its microseconds a quarter.
struct TempoAt {
    uint32_t tick;
    uint32_t usPerQuarter;
};

// The exact time of a tick in milliseconds under a tempo map that starts at tick 0.
double exactMs(uint32_t tick, const std::vector<TempoAt>& map, int division) {
    double us = 0;
    for (size_t i = 0; i < map.size() && map[i].tick < tick; ++i) {
        const uint32_t end = i + 1 < map.size() && map[i + 1].tick < tick ? map[i + 1].tick : tick;
        us += static_cast<double>(end - map[i].tick) * map[i].usPerQuarter / division;
    }
    return us / 1000;
}

// A note on every beat (off half a beat later), on channel 0, in a track of its own or after the tempo events
// of track 0; checks every note against its exact time and answers how many were checked.
int checkBeats(int format, int division, int beats, const std::vector<TempoAt>& map) {
    MidiTrackBytes tempo, notesTrack;
    std::vector<std::pair<uint32_t, std::vector<int>>> events;  // absolute tick, bytes
    for (size_t i = 1; i < map.size(); ++i) {
        const uint32_t v = map[i].usPerQuarter;
        events.push_back({map[i].tick, {0xFF, 0x51, 3, static_cast<int>(v >> 16), static_cast<int>((v >> 8) & 0xFF),
                                        static_cast<int>(v & 0xFF)}});
    }
    std::vector<std::pair<uint32_t, std::vector<int>>> notes;
    const uint32_t q = static_cast<uint32_t>(division);
    for (int k = 0; k < beats; ++k) {
        notes.push_back({k * q, {0x90, 60, 100}});
        notes.push_back({k * q + q / 2, {0x80, 60, 0}});
    }
    auto write = [](MidiTrackBytes& t, std::vector<std::pair<uint32_t, std::vector<int>>> list) {
        std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        uint32_t at = 0;
        for (const auto& e : list) {
            t.delta(e.first - at);
            for (int b : e.second) t.bytes.push_back(static_cast<uint8_t>(b));
            at = e.first;
        }
        t.end();
    };
    tempo.tempo(0, map[0].usPerQuarter);
    std::vector<MidiTrackBytes> tracks;
    if (format == 0) {
        events.insert(events.end(), notes.begin(), notes.end());
        write(tempo, events);
        tracks = {tempo};
    } else {
        write(tempo, events);
        write(notesTrack, notes);
        tracks = {tempo, notesTrack};
    }
    const auto got = emitted(midiFile(format, division, tracks));
    EXPECT_EQ(got.size(), notes.size());
    int checked = 0;
    for (size_t i = 0; i < got.size() && i < notes.size(); ++i) {
        const double exact = exactMs(notes[i].first, map, division);
        if (std::abs(got[i].first - exact) > 1.0) {
            ADD_FAILURE() << "event " << i << " at tick " << notes[i].first << ": " << got[i].first << " ms, exact "
                          << exact;
            break;
        }
        ++checked;
    }
    return checked;
}

}  // namespace

// A MIDI cell plays against audio loops in one tempo: its events must not drift from the tempo map.
TEST(MidiFile, EventTimesFollowTheTempoMapExactly) {
    for (int division : {96, 480, 960}) {
        SCOPED_TRACE(division);
        // Ten minutes at 120 beats a minute.
        EXPECT_EQ(checkBeats(0, division, 1200, {{0, 500000}}), 2400);
    }
    // Tempos that divide into no whole number of microseconds a tick, changing off the beat too.
    const std::vector<TempoAt> changes = {
        {0, 500000}, {16 * 480, 428571}, {37 * 480 + 7, 652174}, {61 * 480, 333333}, {100 * 480 + 240, 1000003},
        {150 * 480, 461538}};
    for (int format : {0, 1}) {
        SCOPED_TRACE(format);
        EXPECT_EQ(checkBeats(format, 480, 400, changes), 800);
    }
}

TEST(MidiFile, TracksMergeInRoundsAndOnlyTrackZeroSetsTheTempo) {
    MidiTrackBytes t0, t1;
    t0.event(0, {0xB0, 7, 1}).event(0, {0xB0, 7, 2}).end();
    t1.event(0, {0xB1, 7, 3}).event(0, {0xB1, 7, 4}).end();
    const auto got = emitted(midiFile(1, 480, {t0, t1}));
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].second, 0x0107B0u);
    EXPECT_EQ(got[1].second, 0x0307B1u);
    EXPECT_EQ(got[2].second, 0x0207B0u);
    EXPECT_EQ(got[3].second, 0x0407B1u);

    // A tempo on track 2 changes nothing; one on track 0 at tick 1000 halves the tick length from there.
    MidiTrackBytes a = msTrack(), b, c;
    a.tempo(1000, 500000).end();
    b.event(500, {0x90, 60, 1}).event(1500, {0x90, 61, 1}).end();
    c.tempo(0, 4000000).event(2000, {0x91, 62, 1}).end();
    const auto timed = emitted(midiFile(1, 1000, {a, b, c}));
    ASSERT_EQ(timed.size(), 3u);
    EXPECT_EQ(timed[0], std::make_pair(500, 0x013C90u));
    EXPECT_EQ(timed[1], std::make_pair(1500, 0x013D90u));  // tick 2000: 1000 + 1000 × 0.5
    EXPECT_EQ(timed[2], std::make_pair(1500, 0x013E91u));
}

TEST(MidiFile, RestartPlacesEventsAgainstTheLoadTimeSink) {
    MidiTrackBytes t = msTrack();
    t.event(1000, {0xB0, 7, 100})
        .event(0, {0x90, 60, 100})
        .meta(0, 0x06, "cue")
        .event(5000, {0x90, 62, 100})
        .end();
    auto l = load(midiFile(0, 1000, {t}));
    ASSERT_TRUE(l->file);
    l->sink->at = 20000;
    SinkPtr other = makeSink();
    ASSERT_EQ(l->file->restart(other.get(), 5000), 0);
    EXPECT_TRUE(drain(*l->sink).empty());
    const auto got = drain(*other);
    std::vector<std::pair<int32_t, uint32_t>> channel = notes(got);
    ASSERT_EQ(channel.size(), 2u);
    EXPECT_EQ(channel[0], std::make_pair(16000, 0x6407B0u));  // a controller before the seek point comes earlier
    EXPECT_EQ(channel[1], std::make_pair(21000, 0x643E90u));  // the note-on at 1000 is dropped
    bool cue = false, tempo = false;
    for (const Got& g : got) {
        if (g.bytes.size() == 6 && g.bytes[1] == 0x06) {
            cue = true;
            EXPECT_EQ(g.time, 16000);
            EXPECT_EQ(std::memcmp(g.bytes.data(), "\xFF\x06" "cue\0", 6), 0);
        }
        if (g.bytes.size() == 6 && g.bytes[1] == 0x51) tempo = g.time == 15000;
    }
    EXPECT_TRUE(cue);
    EXPECT_TRUE(tempo) << "meta events are written whatever the seek position";
    l->file.reset();  // the restart's sink stays attached until the file goes
}

TEST(MidiFile, TransposeMovesMelodicNotesWithinRange) {
    MidiTrackBytes t;
    t.event(0, {0x90, 120, 1}).event(0, {0x99, 60, 1}).event(0, {0x80, 60, 0}).event(0, {0xB0, 60, 1}).end();
    MidifileLoadOptions options;
    options.transpose = 12;
    auto l = load(midiFile(0, 480, {t}), &options);
    ASSERT_TRUE(l->file);
    ASSERT_EQ(l->file->emitEvents(), 0);
    EXPECT_EQ(l->sink->transpose, 12);
    const auto got = notes(drain(*l->sink));
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].second, 0x017890u);
    EXPECT_EQ(got[1].second, 0x013C99u);
    EXPECT_EQ(got[2].second, 0x004880u);
    EXPECT_EQ(got[3].second, 0x013CB0u);

    // A short record carries neither field.
    options.size = 20;
    auto shortRecord = load(midiFile(0, 480, {t}), &options);
    ASSERT_EQ(shortRecord->file->emitEvents(), 0);
    EXPECT_EQ(notes(drain(*shortRecord->sink))[2].second, 0x003C80u);
}

TEST(MidiFile, RunningStatusDlsPatchesAndLongEvents) {
    MidiTrackBytes t;
    t.event(0, {0x90, 60, 100}).event(0, {61, 100})  // running status
        .event(0, {0xC0, 5})
        .event(0, {0xFF, 0x60, 1, 3})  // the track's programs ask for DLS patches
        .event(0, {0xC0, 6})
        .event(0, {0xF0, 3, 0x43, 0x10, 0xF7})
        .event(0, {0xF1})  // skipped
        .event(0, {0xB0, 1, 2})
        .end();
    auto l = load(midiFile(0, 480, {t}));
    ASSERT_TRUE(l->file);
    ASSERT_EQ(l->file->emitEvents(), 0);
    const auto got = drain(*l->sink);
    const auto channel = notes(got);
    ASSERT_EQ(channel.size(), 5u);
    EXPECT_EQ(channel[1].second, 0x643D90u);
    EXPECT_EQ(channel[2].second, 0x05C0u);
    EXPECT_EQ(channel[3].second, 0x0106C0u);
    EXPECT_EQ(channel[4].second, 0x0201B0u);
    bool sysex = false;
    for (const Got& g : got)
        if (g.message == 0xF71043F0u) sysex = true;  // four bytes travel packed
    EXPECT_TRUE(sysex);
}

TEST(MidiFile, TextSlotsKeepTheLowestTracksTexts) {
    MidiTrackBytes t0, t1, t2;
    t0.end();
    t1.meta(0, 0x02, "one").meta(10, 0x02, "one again").meta(0, 0x03, "name1").meta(0, 0x01, "text").end();
    t2.meta(0, 0x02, "two").meta(0, 0x03, "name2").end();
    auto l = load(midiFile(1, 480, {t0, t1, t2}));
    ASSERT_TRUE(l->file);
    ASSERT_EQ(l->file->emitEvents(), 0);
    MidifileTextRecord r{0, 0, nullptr};
    EXPECT_STREQ(reinterpret_cast<const char*>(l->file->queryItem(43, reinterpret_cast<intptr_t>(&r))), "one again");
    EXPECT_EQ(r.length, 9);
    r.index = 1;
    l->file->queryItem(43, reinterpret_cast<intptr_t>(&r));
    EXPECT_STREQ(r.text, "name1");
    r.index = 3;
    EXPECT_EQ(l->file->queryItem(43, reinterpret_cast<intptr_t>(&r)), 0) << "no text slot until one is set";
    r.index = 7;
    r.text = "x";
    EXPECT_EQ(l->file->queryItem(43, reinterpret_cast<intptr_t>(&r)), 0);
    EXPECT_EQ(r.text, nullptr);

    // With slot 3 set, text events replace it; track 0's copyright wins over the others.
    MidifileTextRecord set{3, 2, "ab"};
    EXPECT_STREQ(reinterpret_cast<const char*>(l->file->control(43, &set)), "ab");
    MidiTrackBytes first;
    first.meta(0, 0x02, "zero").end();
    l->bytes = midiFile(1, 480, {first, t1, t2});
    l->file.reset(QssMomMidifile::create(l->sink.get(), l->bytes.data(), static_cast<int32_t>(l->bytes.size()), nullptr));
    l->file->control(43, &set);
    ASSERT_EQ(l->file->emitEvents(), 0);
    r.index = 3;
    l->file->queryItem(43, reinterpret_cast<intptr_t>(&r));
    EXPECT_STREQ(r.text, "text");
    r.index = 0;
    l->file->queryItem(43, reinterpret_cast<intptr_t>(&r));
    EXPECT_STREQ(r.text, "zero");
}

TEST(MidiFile, MaximumInstantaneousPolyphony) {
    MidiTrackBytes t;
    t.event(0, {0xF0, 9, 0x7F, 0x7F, 0x0B, 0x01, 0x02, 0x08, 0x00, 0x10, 0xF7}).end();
    auto l = load(midiFile(0, 480, {t}));
    ASSERT_TRUE(l->file);
    EXPECT_EQ(l->file->query(37), -1);
    ASSERT_EQ(l->file->emitEvents(), 0);
    EXPECT_EQ(l->file->query(37), 2);
    EXPECT_EQ(l->file->queryItem(38, 0), 2);
    EXPECT_EQ(l->file->queryItem(39, 0), 8);
    EXPECT_EQ(l->file->queryItem(38, 1), 0);
    EXPECT_EQ(l->file->queryItem(39, 1), 16);
    EXPECT_EQ(l->file->queryItem(40, 2), 0);
    EXPECT_EQ(l->file->queryItem(41, 2), 8);
    EXPECT_EQ(l->file->queryItem(40, 0), 1);
    EXPECT_EQ(l->file->queryItem(41, 0), 16);
    EXPECT_EQ(l->file->queryItem(40, 1), 2);
    for (int ch = 3; ch < 16; ++ch) {
        EXPECT_EQ(l->file->queryItem(40, ch), ch) << ch;
        EXPECT_EQ(l->file->queryItem(41, ch), 16) << ch;
    }
}

TEST(MidiFile, QueriesOfAStandardMidiFile) {
    MidiTrackBytes t;
    t.end();
    auto l = load(midiFile(1, 96, {t, t}));
    ASSERT_TRUE(l->file);
    QssMomMidifile& f = *l->file;
    EXPECT_EQ(f.query(7), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(f.query(8)), "audio/midi");
    EXPECT_EQ(f.query(18), 0);
    EXPECT_EQ(f.query(24), 0);
    EXPECT_EQ(f.query(25), reinterpret_cast<intptr_t>(l->bytes.data()));
    EXPECT_EQ(f.query(26), 2);
    EXPECT_EQ(f.query(34), 0);
    EXPECT_EQ(f.query(99), -999);
    EXPECT_EQ(f.queryItem(27, 1), reinterpret_cast<intptr_t>(l->bytes.data() + 14 + 12));
    EXPECT_EQ(f.queryItem(99, 0), -999);
    EXPECT_EQ(f.reserved(), 0);
    EXPECT_EQ(midifileMimeType(3), std::string("audio/x-mod"));
    EXPECT_EQ(midifileMimeType(5), nullptr);
}

// Damaged files are refused or read up to where their data ends; nothing reads past a track.
TEST(MidiFile, DamagedFilesAreRefusedOrCutToTheirData) {
    MidiTrackBytes ok;
    ok.event(0, {0x90, 60, 1}).end();
    auto withHeader = [](std::vector<uint8_t> b, int offset, std::vector<uint8_t> patch) {
        for (size_t i = 0; i < patch.size(); ++i) b[static_cast<size_t>(offset) + i] = patch[i];
        return b;
    };
    const std::vector<uint8_t> good = midiFile(0, 480, {ok});
    struct Refused {
        const char* what;
        std::vector<uint8_t> bytes;
    } refused[] = {
        {"3 bytes of a header", {'M', 'T', 'h'}},
        {"short header", std::vector<uint8_t>(good.begin(), good.begin() + 13)},
        {"no chunk header fits", std::vector<uint8_t>(good.begin(), good.begin() + 21)},
        {"no tracks", withHeader(good, 10, {0, 0})},
        {"negative track count", withHeader(good, 10, {0x80, 0x01})},
        {"division 0", withHeader(good, 12, {0, 0})},
        {"not a MIDI file", {'R', 'I', 'F', 'F', 0, 0, 0, 0}},
    };
    for (const Refused& r : refused) EXPECT_FALSE(load(r.bytes)->file) << r.what;

    struct Cut {
        const char* what;
        MidiTrackBytes track;
        size_t events;
    };
    std::vector<Cut> cuts;
    cuts.push_back({"quantity runs past the track", MidiTrackBytes().event(0, {0x90, 60, 1}).raw({0x81, 0x82}), 1});
    cuts.push_back({"five-byte quantity", MidiTrackBytes().event(0, {0x90, 60, 1}).raw({0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 1, 1}), 1});
    cuts.push_back({"meta length past the track", MidiTrackBytes().event(0, {0x90, 60, 1}).raw({0, 0xFF, 0x01, 0x7F, 'a'}), 1});
    cuts.push_back({"sysex length past the track", MidiTrackBytes().event(0, {0x90, 60, 1}).raw({0, 0xF0, 0x8F, 0x7F, 1}), 1});
    cuts.push_back({"message cut short", MidiTrackBytes().event(0, {0x90, 60, 1}).raw({0, 0x90, 60}), 1});
    cuts.push_back({"data byte with no status", MidiTrackBytes().raw({0, 0x40}).event(0, {0x90, 60, 1}), 1});
    for (Cut& c : cuts) {
        auto l = load(midiFile(0, 480, {c.track}));
        ASSERT_TRUE(l->file) << c.what;
        EXPECT_EQ(l->file->emitEvents(), 0) << c.what;
        EXPECT_EQ(notes(drain(*l->sink)).size(), c.events) << c.what;
    }

    // A chunk claiming more than the data is cut to fit, and no later track is read; the header's track
    // count does not outrun the data either.
    std::vector<uint8_t> huge = midiFile(1, 480, {ok, ok}, 300);
    huge[14 + 4] = 0xFF;
    huge[14 + 5] = 0xFF;
    huge[14 + 6] = 0xFF;
    huge[14 + 7] = 0xF0;
    auto l = load(huge);
    ASSERT_TRUE(l->file);
    EXPECT_EQ(l->file->query(26), 1);
    EXPECT_EQ(l->file->emitEvents(), 0);
    EXPECT_EQ(notes(drain(*l->sink)).size(), 1u);

    // A tempo event of another length changes nothing.
    MidiTrackBytes odd;
    odd.event(0, {0xFF, 0x51, 4, 0, 0, 1, 0}).event(480, {0x90, 60, 1}).end();
    const auto got = emitted(midiFile(0, 480, {odd}));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].first, 500);
}

TEST(MidiFile, OtherContentNeedsTheSnifferAndRestartNeedsAParse) {
    static int calls = 0;
    setMidifileSniffer([](QSSMOMMETA_ANALYSE* a, int32_t, const uint8_t*, QssMom*, const MidifileLoadOptions*) {
        ++calls;
        a->contentType = 3;
        a->metaPlays = 1;
        return 0;
    });
    auto l = load({'M', '.', 'K', '.', 0});
    ASSERT_TRUE(l->file);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(l->file->query(7), 3);
    EXPECT_EQ(l->file->query(34), 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(l->file->query(8)), "audio/x-mod");
    EXPECT_EQ(l->file->emitEvents(), 0) << "no meta object to convert";
    EXPECT_EQ(l->file->restart(l->sink.get(), 0), -999);
    setMidifileSniffer(nullptr);
    EXPECT_FALSE(load({'M', '.', 'K', '.', 0})->file);
}
