#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "midi/QssMomR.h"
#include "synth/DlsCollection.h"
#include "synth/QssMomDls.h"
#include "synth/QssMomMidifileMetaMod.h"
#include "tests/CommandOutput.h"
#include "tests/synth/ModWriter.h"
#include "tests/synth/PackageFixture.h"

namespace {

struct Sent {
    int channel, kind, data1, data2;
    int32_t time;
    bool operator==(const Sent& o) const {
        return channel == o.channel && kind == o.kind && data1 == o.data1 && data2 == o.data2 && time == o.time;
    }
};

std::ostream& operator<<(std::ostream& os, const Sent& s) {
    return os << "{ch " << s.channel << " kind " << s.kind << " " << s.data1 << " " << s.data2 << " @" << s.time << "}";
}

// Keeps what the converter sends.
class Recorder : public QssMomR {
public:
    int sendShortMessage(int32_t message, int32_t time) override {
        const uint32_t m = static_cast<uint32_t>(message);
        sent.push_back({static_cast<int>(m & 15), static_cast<int>(m >> 4 & 15), static_cast<int>(m >> 8 & 0xFF),
                        static_cast<int>(m >> 16 & 0xFF), time});
        return failAt >= 0 && static_cast<int>(sent.size()) > failAt ? -998 : 0;
    }
    intptr_t control(int32_t code, intptr_t value) override {
        controls.emplace_back(code, value);
        return 0;
    }
    int32_t mapBank(const BankMapEntry* entry) override {
        mapFlags.push_back(entry->flags);
        return 0;
    }
    // Note-ons with a velocity, in order.
    std::vector<Sent> notes() const {
        std::vector<Sent> out;
        for (const Sent& s : sent)
            if (s.kind == 9 && s.data2 > 0) out.push_back(s);
        return out;
    }
    std::vector<Sent> sent;
    std::vector<std::pair<int32_t, intptr_t>> controls;
    std::vector<int32_t> mapFlags;
    int failAt = -1;
};

class Owner : public IMomMetaOwner {
public:
    intptr_t control(int32_t code, const MidifileTextRecord* record) override {
        if (code == 43) text.assign(record->text, static_cast<size_t>(record->length)), slot = record->index;
        return 0;
    }
    std::string text;
    int slot = -1;
};

modwriter::Module basicModule() {
    modwriter::Module m;
    m.samples = {modwriter::burst(), modwriter::burst()};
    m.samples[1].finetune = 7;
    return m;
}

}  // namespace

class ModConversion : public PackageFixture {
protected:
    // Loads the module and converts it; the module object lives until the test ends.
    bool convert(const modwriter::Module& m, int transpose = 0) {
        bytes = modwriter::write(m);
        return convertBytes(transpose);
    }
    bool convertBytes(int transpose = 0) {
        if (mod) mod->release();
        recorder.sent.clear();
        mod = new QssMomMidifileMetaMod;
        options.transpose = transpose;
        analysis.options = &options;
        analysis.soundContext = sound;
        analysis.owner = &owner;
        if (!mod->load(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int32_t>(bytes.size()),
                       &recorder, &analysis)) {
            delete mod;
            mod = nullptr;
            return false;
        }
        return mod->convert() == 0;
    }
    void TearDown() override {
        if (mod) mod->release();
        mod = nullptr;
        PackageFixture::TearDown();
    }
    // What was sent after the set-up (7 messages a channel).
    std::vector<Sent> afterSetup() const {
        return std::vector<Sent>(recorder.sent.begin() + 7 * mod->channelCount(), recorder.sent.end());
    }

    std::string bytes;
    Recorder recorder;
    Owner owner;
    MidifileLoadOptions options;
    QSSMOMMETA_ANALYSE analysis;
    QssMomMidifileMetaMod* mod = nullptr;
};

TEST(ModTables, PeriodsRatesAndSignatures) {
    EXPECT_EQ(modNoteOfPeriod(856), 48);
    EXPECT_EQ(modNoteOfPeriod(428), 60);
    EXPECT_EQ(modNoteOfPeriod(1712), 36);
    EXPECT_EQ(modNoteOfPeriod(5000), 36);
    EXPECT_EQ(modNoteOfPeriod(58), 94) << "58 lies as near 60 as 56: the lower note wins";
    EXPECT_EQ(modSampleRate(-8), 7822);
    EXPECT_EQ(modSampleRate(0), 8287);
    EXPECT_EQ(modSampleRate(7), 8716);
    const struct {
        const char* signature;
        int32_t channels;
    } rows[] = {{"M.K.", 4}, {"FLT8", 8}, {"TDZ3", 3}, {"6CHN", 6}, {"16CH", 16}, {"17CH", 0}, {"M.K ", 0}};
    for (const auto& r : rows)
        EXPECT_EQ(modChannelsOfSignature(reinterpret_cast<const unsigned char*>(r.signature)), r.channels)
            << r.signature;
    std::string data(1084, '\0');
    data.replace(1080, 4, "M.K.");
    EXPECT_EQ(isTrackerModule(1084, reinterpret_cast<const unsigned char*>(data.data())), 1);
    EXPECT_EQ(isTrackerModule(1083, reinterpret_cast<const unsigned char*>(data.data())), 0);
}

TEST_F(ModConversion, SetUpThenTheFirstNote) {
    modwriter::Module m = basicModule();
    m.at(0, 0, 0) = {1, 428, 0, 0};
    ASSERT_TRUE(convert(m, 3));
    EXPECT_EQ(recorder.controls[0], (std::pair<int32_t, intptr_t>{20, 3})) << "the transpose first";
    EXPECT_EQ(recorder.controls[1], (std::pair<int32_t, intptr_t>{6, 4}));
    EXPECT_EQ(owner.text, "test song");
    EXPECT_EQ(owner.slot, 1);
    ASSERT_EQ(recorder.mapFlags, std::vector<int32_t>{5});

    ASSERT_GE(recorder.sent.size(), 28u);
    const int pans[4] = {16, 47, 79, 111};
    for (int j = 0; j < 4; ++j) {
        const std::vector<Sent> expected = {{j, 11, 32, 0, 0},  {j, 12, j, 0, 0},   {j, 11, 10, pans[j], 0},
                                            {j, 11, 101, 0, 0}, {j, 11, 100, 0, 0}, {j, 11, 6, 96, 0},
                                            {j, 11, 38, 0, 0}};
        for (size_t k = 0; k < expected.size(); ++k) EXPECT_EQ(recorder.sent[7 * j + k], expected[k]) << j << " " << k;
    }
    const std::vector<Sent> rest = afterSetup();
    ASSERT_GE(rest.size(), 2u);
    EXPECT_EQ(rest[0], (Sent{0, 12, 0, 0, 0})) << "program change although the set-up chose program 0";
    EXPECT_EQ(rest[1], (Sent{0, 9, 60, 127, 0}));
    EXPECT_EQ(rest.back(), (Sent{0, 9, 60, 0, (64 + 2) * 120})) << "the last note ends two rows after the song";
}

TEST_F(ModConversion, SpeedCommandsSetTheRowDuration) {
    modwriter::Module m = basicModule();
    m.at(0, 0, 1) = {0, 0, 15, 3};
    m.at(0, 0, 0) = {1, 428, 0, 0};
    m.at(0, 1, 0) = {1, 428, 0, 0};
    m.at(0, 2, 2) = {0, 0, 15, 0x7D};
    m.at(0, 3, 0) = {2, 856, 0, 0};
    m.at(0, 4, 3) = {0, 0, 15, 6};
    m.at(0, 5, 0) = {2, 856, 0, 0};
    ASSERT_TRUE(convert(m));
    const std::vector<Sent> n = recorder.notes();
    ASSERT_EQ(n.size(), 4u);
    EXPECT_EQ(n[1].time, 60) << "F03: 60 ms rows";
    EXPECT_EQ(n[2].time, 180) << "F7D is a tempo and is ignored";
    EXPECT_EQ(n[3].time, 240 + 120) << "F06: 120 ms rows again";
    EXPECT_EQ(n[2].data1, 48);
    // The note before is turned off at the new note's time, just before it.
    const std::vector<Sent> rest = afterSetup();
    for (size_t k = 1; k < rest.size(); ++k)
        if (rest[k] == n[1]) EXPECT_EQ(rest[k - 1], (Sent{0, 9, 60, 0, 60}));
}

TEST_F(ModConversion, PatternBreaksContinueAtTheirRow) {
    modwriter::Module m = basicModule();
    m.addPattern();
    m.addPattern();
    m.addPattern();
    m.orders = {0, 1, 2, 3};
    m.at(0, 0, 0) = {1, 428, 13, 0x10};
    // Rows 9, 10 and 11 of pattern 1 play notes 48, 60 and 72; row 11 breaks to row 64.
    m.at(1, 9, 1) = {1, 856, 0, 0};
    m.at(1, 10, 1) = {1, 428, 0, 0};
    m.at(1, 11, 1) = {1, 214, 13, 0x64};
    m.at(2, 0, 2) = {1, 428, 0, 0};
    m.at(3, 0, 3) = {1, 428, 0, 0};
    ASSERT_TRUE(convert(m));
    const std::vector<Sent> n = recorder.notes();
    ASSERT_EQ(n.size(), 5u);
    EXPECT_EQ(n[1], (Sent{1, 9, 60, 127, 120})) << "D10 goes on at row 10 of the next pattern";
    EXPECT_EQ(n[2], (Sent{1, 9, 72, 127, 240}));
    EXPECT_EQ(n[3], (Sent{2, 9, 60, 127, 360})) << "a break past the last row starts the next pattern at row 0";
    EXPECT_EQ(n[4], (Sent{3, 9, 60, 127, 360 + 64 * 120}));
    EXPECT_EQ(mod->patternCount(), 4);
}

namespace {

modwriter::Cell note(int period = 428) {
    return {1, period, 0, 0};
}
modwriter::Cell effect(int kind, int parameter) {
    return {0, 0, kind, parameter};
}

// A module whose song order the jump (B), break (D) and pattern loop (E6x) commands shape. Rows take 120 ms.
struct SongOrderCase {
    const char* name;
    std::vector<int> orders;
    std::vector<std::pair<std::array<int, 3>, modwriter::Cell>> cells;  // {pattern, row, channel}, cell
    int32_t rows;  // the rows the song plays by the format's rules, loops and jumps counted
    // The notes in the order they sound: channel and the count of rows played before the one holding it.
    std::vector<std::pair<int, int32_t>> notes;
};

const SongOrderCase kSongOrders[] = {
    {"a jump mid-song skips the positions between",
     {0, 1, 2, 3},
     {{{0, 0, 0}, note()},
      {{0, 20, 1}, effect(11, 2)},
      {{0, 30, 0}, note()},
      {{1, 0, 1}, note()},
      {{2, 0, 2}, note()},
      {{3, 5, 3}, note()}},
     21 + 64 + 64,
     {{0, 0}, {2, 21}, {3, 85 + 5}}},
    {"E60 and E62 play a passage three times, E61 on the last row twice",
     {0},
     {{{0, 8, 0}, effect(14, 0x60)},
      {{0, 9, 1}, note()},
      {{0, 11, 0}, effect(14, 0x62)},
      {{0, 12, 1}, note(214)},
      {{0, 60, 2}, effect(14, 0x60)},
      {{0, 62, 1}, note()},
      {{0, 63, 2}, effect(14, 0x61)}},
     64 + 2 * 4 + 4,
     {{1, 9}, {1, 13}, {1, 17}, {1, 20}, {1, 70}, {1, 74}}},
    // Channel 1's loop replays channel 0's, which then runs again: rows 0 1 0 1 2 0 1 0 1 2 3 ...
    {"each channel counts its own loop",
     {0},
     {{{0, 0, 0}, effect(14, 0x60)},
      {{0, 1, 0}, effect(14, 0x61)},
      {{0, 0, 1}, effect(14, 0x60)},
      {{0, 2, 1}, effect(14, 0x61)},
      {{0, 0, 2}, note()},
      {{0, 3, 2}, note()}},
     64 + 7,
     {{2, 0}, {2, 2}, {2, 5}, {2, 7}, {2, 10}}},
    {"a loop keeps its start from an earlier pattern",
     {0, 1},
     {{{0, 20, 0}, effect(14, 0x60)},
      {{0, 21, 0}, effect(14, 0x61)},
      {{1, 25, 2}, note()},
      {{1, 30, 0}, effect(14, 0x61)}},
     66 + 64 + 11,
     {{2, 66 + 25}, {2, 66 + 31 + 5}}},
    {"a loop on a row goes back before the row's break is taken",
     {0, 1},
     {{{0, 0, 0}, effect(14, 0x60)},
      {{0, 3, 2}, note()},
      {{0, 5, 0}, effect(14, 0x61)},
      {{0, 5, 1}, effect(13, 0x00)},
      {{1, 0, 2}, note()}},
     6 + 6 + 64,
     {{2, 3}, {2, 9}, {2, 12}}},
    {"a jump back to a row already played ends the song",
     {0, 1, 2},
     {{{0, 0, 0}, note()}, {{1, 10, 1}, {1, 428, 11, 0}}, {{2, 0, 2}, note()}},
     64 + 11,
     {{0, 0}, {1, 74}}},
    {"a jump back to rows not played yet plays them, then ends",
     {0, 1},
     {{{0, 10, 0}, effect(13, 0x00)},
      {{0, 40, 2}, note()},
      {{1, 3, 2}, note()},
      {{1, 5, 0}, effect(11, 0)},
      {{1, 5, 1}, effect(13, 0x32)}},
     11 + 6 + 32,
     {{2, 14}, {2, 17 + 8}}},
    {"a jump after a break on the row starts its position at row 0",
     {0, 1},
     {{{0, 10, 0}, effect(13, 0x00)},
      {{0, 40, 2}, note()},
      {{1, 3, 2}, note()},
      {{1, 5, 0}, effect(13, 0x32)},
      {{1, 5, 1}, effect(11, 0)}},
     11 + 6,
     {{2, 14}}},
    {"a jump past the order list ends the song",
     {0, 1},
     {{{0, 0, 1}, note()}, {{0, 5, 0}, effect(11, 9)}, {{1, 0, 1}, note()}},
     6,
     {{1, 0}}},
};

modwriter::Module songOrderModule(const SongOrderCase& song) {
    modwriter::Module m = basicModule();
    m.orders = song.orders;
    for (int p = 1; p <= *std::max_element(song.orders.begin(), song.orders.end()); ++p) m.addPattern();
    // A tempo command, which the converter ignores, marks the module for the independent player as one whose
    // breaks keep their row.
    m.at(0, 0, 3) = {0, 0, 15, 0x7D};
    for (const auto& [at, cell] : song.cells) m.at(at[0], at[1], at[2]) = cell;
    return m;
}

}  // namespace

TEST_F(ModConversion, JumpsBreaksAndLoopsPlayTheSongInItsOwnOrder) {
    for (const SongOrderCase& song : kSongOrders) {
        SCOPED_TRACE(song.name);
        ASSERT_TRUE(convert(songOrderModule(song)));
        const std::vector<Sent> n = recorder.notes();
        ASSERT_EQ(n.size(), song.notes.size());
        for (size_t k = 0; k < n.size(); ++k) {
            EXPECT_EQ(n[k].channel, song.notes[k].first) << "note " << k;
            EXPECT_EQ(n[k].time, song.notes[k].second * 120) << "note " << k;
        }
        // The last notes end two rows after the song.
        EXPECT_EQ(recorder.sent.back().time, (song.rows + 2) * 120);
    }
}

TEST_F(ModConversion, SlidesVolumesAndVibrato) {
    modwriter::Module m = basicModule();
    m.at(0, 0, 0) = {1, 428, 10, 0x10};
    m.at(0, 1, 0) = {0, 0, 10, 0x01};
    m.at(0, 2, 0) = {0, 0, 1, 0x20};
    m.at(0, 3, 0) = {1, 428, 4, 0x35};
    m.at(0, 4, 0) = {0, 0, 12, 80};
    m.at(0, 5, 0) = {1, 0, 14, 0xB5};
    ASSERT_TRUE(convert(m));
    std::vector<Sent> expression, bends, modulation;
    for (const Sent& s : afterSetup()) {
        if (s.kind == 11 && s.data1 == 11) expression.push_back(s);
        if (s.kind == 14) bends.push_back(s);
        if (s.kind == 11 && s.data1 == 1) modulation.push_back(s);
    }
    ASSERT_GE(expression.size(), 12u);
    EXPECT_EQ(expression[0], (Sent{0, 11, 11, 126, 0})) << "A10 clamps at 63";
    EXPECT_EQ(expression[6], (Sent{0, 11, 11, 124, 120}));
    EXPECT_EQ(expression[11], (Sent{0, 11, 11, 114, 220}));
    ASSERT_EQ(bends.size(), 7u);
    EXPECT_EQ(bends[0], (Sent{0, 14, (8192 + 32) & 127, (8192 + 32) >> 7, 240}));
    EXPECT_EQ(bends[5].data1 | bends[5].data2 << 7, 8192 + 6 * 32);
    EXPECT_EQ(bends[6], (Sent{0, 14, 0, 64, 360})) << "a new note centres the bend";
    EXPECT_EQ(modulation.at(0), (Sent{0, 11, 1, 40, 360}));
    EXPECT_EQ(expression[12], (Sent{0, 11, 11, 126, 360})) << "a note with a sample resets the volume";
    EXPECT_EQ(expression[13], (Sent{0, 11, 11, 126, 480})) << "C50 is clamped to 63";
    EXPECT_EQ(expression.back(), (Sent{0, 11, 11, 116, 600})) << "EB5; no program or volume reset without a note";
    int programs = 0;
    for (const Sent& s : afterSetup()) programs += s.kind == 12;
    EXPECT_EQ(programs, 1);
}

TEST_F(ModConversion, BankHoldsOneInstrumentPerSample) {
    modwriter::Module m = basicModule();
    m.samples[0].loopStart = 0;
    m.samples[0].loopLength = 4;
    m.samples[1].volume = 32;
    m.samples[1].loopStart = 60;
    m.samples[1].loopLength = 40;
    ASSERT_TRUE(convert(m));
    const DlsCollection* c = mod->dlsBank()->getCollection();
    ASSERT_EQ(c->instrumentCount, 31u);
    ASSERT_EQ(c->cueCount, 31u);
    EXPECT_EQ(c->cues[0].wave->format.samplesPerSecond, 8287u);
    EXPECT_EQ(c->cues[1].wave->format.samplesPerSecond, 8716u);
    EXPECT_EQ(c->cues[1].wave->frames, 64);
    EXPECT_EQ(c->cues[5].wave->frames, 0) << "empty slots are waves of no frames";
    EXPECT_EQ(static_cast<const uint8_t*>(c->cues[0].wave->data)[0], 100 + 128) << "signed bytes become unsigned";
    const DlsRegion& r0 = c->instruments[0].regions[0];
    EXPECT_EQ(r0.settings->loopCount, 1u) << "two words of loop length loop";
    EXPECT_EQ(r0.settings->unityNote, 60);
    const DlsRegion& r1 = c->instruments[1].regions[0];
    EXPECT_EQ(r1.settings->loopStart, 60u);
    EXPECT_EQ(r1.settings->loopLength, 4u) << "the loop ends with the sample, and a loop that fits stays";
    EXPECT_EQ(r1.gainOverride, 32 << 18);
    EXPECT_EQ(c->instruments[2].regions[0].settings->loopCount, 0u) << "one word of loop length does not loop";
    EXPECT_EQ(c->instruments[7].program, 7u);
}

TEST_F(ModConversion, MalformedModulesAreRefusedOrCut) {
    modwriter::Module m = basicModule();
    m.at(0, 0, 0) = {1, 428, 0, 0};
    EXPECT_TRUE(convert(m)) << "a module of one pattern plays";
    EXPECT_EQ(recorder.notes().size(), 1u);

    bytes = modwriter::write(m).substr(0, 1084 + 64 * 16 + 10);
    ASSERT_TRUE(convertBytes()) << "samples past the end keep what the data holds";
    EXPECT_EQ(mod->sample(0).length, 10);
    EXPECT_EQ(mod->sample(1).length, 0);

    EXPECT_FALSE(convert([&] {
        modwriter::Module big = m;
        big.orders = {0, 1};
        return big;
    }()))
        << "a pattern the data does not hold";
    modwriter::Module negative = m;
    negative.orders = {0, 200};
    negative.addPattern();
    EXPECT_FALSE(convert(negative)) << "an order entry of 128 or more in the song";
    bytes = modwriter::write(m);
    bytes[952 + 5] = static_cast<char>(0x90);  // beyond the song length: left out
    EXPECT_TRUE(convertBytes());
    EXPECT_EQ(mod->patternCount(), 1);
    bytes = std::string(1084, '\0');
    bytes.replace(1080, 4, "M.K.");
    EXPECT_FALSE(convertBytes()) << "1084 bytes hold no module";
    bytes = modwriter::write(m);
    bytes.replace(1080, 4, "XXXX");
    EXPECT_FALSE(convertBytes());
}

TEST_F(ModConversion, AFailedSendStopsTheConversion) {
    modwriter::Module m = basicModule();
    m.at(0, 0, 0) = {1, 428, 0, 0};
    bytes = modwriter::write(m);
    recorder.failAt = 3;
    mod = new QssMomMidifileMetaMod;
    analysis.soundContext = sound;
    ASSERT_TRUE(mod->load(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int32_t>(bytes.size()),
                          &recorder, &analysis));
    EXPECT_EQ(mod->convert(), -998);
    EXPECT_EQ(recorder.sent.size(), 4u);
}

namespace {

// The times (ms) where sound starts after at least 30 ms of silence, in 16-bit mono at 8000 Hz.
std::vector<int32_t> onsets(const std::string& raw) {
    std::vector<int32_t> out;
    const size_t n = raw.size() / 2;
    size_t quietSince = 0;
    for (size_t i = 0; i < n; ++i) {
        int16_t v;
        std::memcpy(&v, raw.data() + 2 * i, 2);
        if (std::abs(v) < 300) continue;
        if (out.empty() ? true : i - quietSince >= 240) out.push_back(static_cast<int32_t>(i / 8));
        quietSince = i;
    }
    return out;
}

// What the independent player makes of a module file: the length of the song that starts at the first order
// position (other positions it reaches by no jump form songs of their own), and the onsets of that song.
struct Heard {
    int32_t ms = -1;
    std::vector<int32_t> onsets;
};

Heard hearIndependently(const std::string& path) {
    Heard heard;
    const std::string info = commandOutput("openmpt123 --info --subsong 0 '" + path + "' 2>&1");
    const size_t at = info.find("Duration...: ");
    int minutes = 0, seconds = 0, ms = 0;
    if (at != std::string::npos && std::sscanf(info.c_str() + at + 13, "%d:%d.%d", &minutes, &seconds, &ms) == 3)
        heard.ms = (minutes * 60 + seconds) * 1000 + ms;
    heard.onsets =
        onsets(commandOutput("openmpt123 --quiet --batch --stdout --subsong 0 --samplerate 8000 --channels 1 "
                             "--no-float '" +
                             path + "' 2>/dev/null"));
    return heard;
}

}  // namespace

TEST_F(ModConversion, AgreesWithAnIndependentPlayer) {
    if (!haveTool("openmpt123"))
        GTEST_SKIP() << "openmpt123 is not installed (scripts/install-deps.sh installs it)";
    modwriter::Module m = basicModule();
    m.addPattern();
    m.orders = {0, 1, 0};
    m.at(0, 0, 0) = {1, 428, 0, 0};
    m.at(0, 8, 1) = {1, 428, 0, 0};
    m.at(0, 16, 2) = {1, 428, 15, 3};
    m.at(0, 40, 3) = {1, 428, 0, 0};
    m.at(1, 0, 2) = {1, 428, 0, 0};
    m.at(1, 4, 3) = {1, 428, 13, 0x10};
    m.at(1, 2, 0) = {0, 0, 15, 4};
    // A tempo command marks the module as one whose pattern breaks keep their row (the player treats modules
    // without any such command as older ones, whose breaks always go to row 0); both players ignore it here.
    m.at(0, 0, 3) = {0, 0, 15, 0x7D};
    ASSERT_TRUE(convert(m));
    const std::string path = root + "/song.mod";
    writeFile(path, bytes);

    // Our song ends two rows before the final note-offs; its last rows take 60 ms.
    const int32_t lastRow = 60;
    const int32_t ours = recorder.sent.back().time - 2 * lastRow;
    EXPECT_EQ(ours, 4800 + 120 + 240 + 480 + 2880);
    const Heard heard = hearIndependently(path);
    ASSERT_GE(heard.ms, 0);
    EXPECT_LE(std::abs(ours - heard.ms), lastRow) << "ours " << ours << " ms, theirs " << heard.ms << " ms";
    const std::vector<Sent> notes = recorder.notes();
    ASSERT_EQ(heard.onsets.size(), notes.size()) << "one onset per note";
    for (size_t k = 0; k < notes.size(); ++k)
        EXPECT_LE(std::abs(heard.onsets[k] - notes[k].time), 20) << "note " << k << " at " << notes[k].time << " ms";
}

TEST_F(ModConversion, TheIndependentPlayerKeepsTheSameSongOrder) {
    if (!haveTool("openmpt123")) GTEST_SKIP() << "openmpt123 is not installed (scripts/install-deps.sh installs it)";
    int songs = 0;
    for (const SongOrderCase& song : kSongOrders) {
        SCOPED_TRACE(song.name);
        ASSERT_TRUE(convert(songOrderModule(song)));
        const std::string path = root + "/order.mod";
        writeFile(path, bytes);
        const Heard heard = hearIndependently(path);
        EXPECT_LE(std::abs(recorder.sent.back().time - 2 * 120 - heard.ms), 120) << "theirs " << heard.ms << " ms";
        const std::vector<Sent> notes = recorder.notes();
        ASSERT_EQ(heard.onsets.size(), notes.size()) << "one onset per note";
        for (size_t k = 0; k < notes.size(); ++k) EXPECT_LE(std::abs(heard.onsets[k] - notes[k].time), 20) << k;
        ++songs;
    }
    EXPECT_EQ(songs, static_cast<int>(std::size(kSongOrders)));
}
