// The MIDI stream unit: its listening map, its fades, and MIDI and composition cells through the generic
// stream into one output.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/QvStream.h"
#include "players/QssAppLibMidistream.h"
#include "tests/players/PlayerFixture.h"
#include "tests/midi/MidiFileBuilder.h"

namespace {

using playerfix::kFrames;
using playerfix::kRate;

TEST(ListeningMap, FollowsNotesBanksAndPrograms) {
    ListeningMap map;
    map.update(0x93, 60, 100);
    EXPECT_EQ(map.notes[3][60], 100);
    map.update(0x83, 60, 64);
    EXPECT_EQ(map.notes[3][60], 0) << "a note-off clears the note whatever its velocity";
    map.update(0x93, 61, 90);
    map.update(0x93, 61, 0);
    EXPECT_EQ(map.notes[3][61], 0);

    map.update(0xB1, 32, 7);
    map.update(0xB1, 0, 121);
    EXPECT_EQ(map.bankLsb[1], 7) << "MSB 121 keeps the LSB";
    EXPECT_EQ(map.combinedBank[1], 121);
    map.update(0xB1, 0, 5);
    EXPECT_EQ(map.bankLsb[1], 0);
    EXPECT_EQ(map.bankMsb[1], 5);
    EXPECT_EQ(map.combinedBank[1], 5);
    map.update(0xB1, 32, 3);
    EXPECT_EQ(map.combinedBank[1], 5 * 256 + 3);
    map.update(0xC2, 19, 0);
    EXPECT_EQ(map.program[2], 19);

    // Data bytes with the top bit set stay inside the tables.
    map.update(0x9F, 0xFF, 0xE4);
    EXPECT_EQ(map.notes[15][127], 0x64);
    map.clear();
    EXPECT_EQ(map.notes[15][127], 0);
}

class Midistream : public playerfix::PlayerTest {
protected:
    QssBlockFormat block() const { return QssBlockFormat{24, kRate, 2, kFrames, kFrames * 2, kFrames * 8}; }

    QssMidistreamUnit* open(const std::string& content) {
        contents.push_back(content);
        const std::string& data = contents.back();
        QssMidistreamRecord8 record8;
        QssFxPOpenRecord fx;
        fx.userData = &sound;
        const QssBlockFormat format = block();
        QssMidistreamRecord48 extra;
        extra.context = &sound;
        StreamOpenRecord r = record();
        return createMidistream(&record8, &fx, &format, data.data(), static_cast<int>(data.size()), &r, &extra);
    }
    static std::string midi(MidiTrackBytes t) {
        const std::vector<uint8_t> bytes = midiFile(0, 1000, {t.end()});
        return std::string(bytes.begin(), bytes.end());
    }
    static int64_t energy(const std::vector<int32_t>& b, size_t from = 0, size_t to = SIZE_MAX) {
        int64_t e = 0;
        for (size_t i = from; i < std::min(to, b.size()); ++i) e += std::abs(static_cast<int64_t>(b[i]));
        return e;
    }

    std::vector<std::string> contents;  // the units read them while they live
};

TEST_F(Midistream, FadesTheFirstBlockInAndTheLastSecondOut) {
    MidiTrackBytes t;
    t.tempo(0, 1000000).event(0, {0xC0, 80}).event(0, {0x90, 72, 120}).event(10000, {0x80, 72, 0});
    auto* unit = dynamic_cast<QssAppLibMidistream*>(open(midi(t)));
    ASSERT_NE(unit, nullptr);
    EXPECT_STREQ(unit->kindText(), ".mid");
    EXPECT_EQ(unit->duration(), 10000);
    std::vector<int32_t> out(kFrames * 2);
    EXPECT_EQ(unit->process(out.data(), nullptr), -999);
    ASSERT_EQ(unit->play(0), 0);
    MomBlockInfo info{};
    info.size = sizeof(info);
    ASSERT_EQ(unit->process(out.data(), &info), 0);
    EXPECT_EQ(energy(out, 0, 20), 0) << "the first ten frames start from silence";
    EXPECT_GT(energy(out, out.size() - 20), 0);
    EXPECT_EQ(unit->listeningMap().notes[0][72], 120);
    EXPECT_EQ(unit->listeningMap().program[0], 80);
    EXPECT_EQ(unit->fadeOutLength(), kRate);

    // The fade starts one second before the end; by the end the unit is silent, and stays so.
    int block = 1;
    for (; block < 899; ++block) unit->process(out.data(), &info);
    EXPECT_GT(energy(out), 0);
    EXPECT_GT(unit->fadeOutCountdown(), 0);
    for (; block < 1000; ++block) unit->process(out.data(), &info);
    EXPECT_TRUE(unit->silenced());
    for (int i = 0; i < 10; ++i) {
        unit->process(out.data(), &info);
        EXPECT_EQ(energy(out), 0);
    }
    unit->release();
}

TEST_F(Midistream, OpensAFileByItsPathAndKeepsItsBytes) {
    MidiTrackBytes t;
    t.tempo(0, 1000000).event(0, {0x90, 72, 120}).event(1500, {0x80, 72, 0});
    const std::string bytes = midi(t);
    const std::string path = documents.path + "/cell.mid";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    QssMidistreamRecord8 record8;
    QssFxPOpenRecord fx;
    fx.userData = &sound;
    const QssBlockFormat format = block();
    StreamOpenRecord r = record();
    auto* unit = new QssAppLibMidistreamFile();
    ASSERT_TRUE(unit->openFile(&record8, &fx, &format, path.c_str(), &r, nullptr, &sound));
    EXPECT_EQ(unit->duration(), 1500);
    ASSERT_EQ(unit->play(0), 0);
    std::vector<int32_t> out(kFrames * 2);
    MomBlockInfo info{};
    info.size = sizeof(info);
    for (int i = 0; i < 5; ++i) unit->process(out.data(), &info);
    EXPECT_GT(energy(out), 0);
    unit->release();

    auto* missing = new QssAppLibMidistreamFile();
    EXPECT_FALSE(missing->openFile(&record8, &fx, &format, (documents.path + "/none.mid").c_str(), &r, nullptr, &sound));
    delete missing;
}

// A block longer than the fade: the fade is cut to nothing, and the unit goes silent without dividing by it.
TEST_F(Midistream, AFadeCutToNothingSilencesAtOnce) {
    MidiTrackBytes t;
    t.tempo(0, 1000000).event(0, {0x90, 72, 120}).event(2000, {0x80, 72, 0});
    contents.push_back(midi(t));
    QssMidistreamRecord8 record8;
    QssFxPOpenRecord fx;
    fx.userData = &sound;
    const QssBlockFormat slow{24, 100, 2, kFrames, kFrames * 2, kFrames * 8};
    StreamOpenRecord r = record();
    auto* unit = dynamic_cast<QssAppLibMidistream*>(
        createMidistream(&record8, &fx, &slow, contents.back().data(), static_cast<int>(contents.back().size()), &r, nullptr));
    ASSERT_NE(unit, nullptr);
    ASSERT_EQ(unit->play(0), 0);
    std::vector<int32_t> out(kFrames * 2);
    MomBlockInfo info{};
    info.size = sizeof(info);
    ASSERT_EQ(unit->process(out.data(), &info), 0);
    EXPECT_LE(unit->fadeOutLength(), 0);
    EXPECT_TRUE(unit->silenced());
    EXPECT_EQ(energy(out), 0);
    unit->release();
}

// A composition cell and a MIDI file cell play through the generic stream into one output; stopping fades
// them out and leaves no note sounding.
TEST_F(Midistream, ACompositionCellAndAMidiCellShareOneOutputAndStopClean) {
    MidiTrackBytes t;
    t.tempo(0, 1000000).event(0, {0x90, 60, 110}).event(0, {0x90, 64, 110}).event(8000, {0x80, 60, 0}).event(0, {0x80, 64, 0});
    contents = {midi(t), compositionBytes(8)};
    const QssBlockFormat format = block();
    QssFxPOpenRecord fx;
    fx.userData = &sound;
    StreamOpenRecord players[2] = {record(), record()};
    QssAppLibGenericstream* cells[2] = {};
    for (int i = 0; i < 2; ++i) {
        QssGenericstreamOpenRecord r;
        r.memory = contents[static_cast<size_t>(i)].data();
        r.memorySize = static_cast<int32_t>(contents[static_cast<size_t>(i)].size());
        r.path = i == 0 ? "cell.mid" : "cell.ombrile";
        r.midiPlayerRecord = &players[i];
        r.fxOpen = &fx;
        r.blockFormat = &format;
        r.context = &sound;
        cells[i] = createGenericstream(&r);
        ASSERT_NE(cells[i], nullptr) << i;
        ASSERT_NE(cells[i]->midiUnit(), nullptr) << i;
    }
    EXPECT_STREQ(cells[0]->kindText(), ".mid");
    EXPECT_STREQ(cells[1]->kindText(), ".ombrile");
    FxPOmbrile* composition = cells[1]->midiCompositionUnit();
    ASSERT_NE(composition, nullptr);
    EXPECT_EQ(cells[0]->midiCompositionUnit(), nullptr);
    // A composition cell keeps its piece as its share URL; a MIDI file has no state to keep.
    QvStream_ReadWrite_Memory* state = createMemoryStream(0);
    ASSERT_NE(state, nullptr);
    EXPECT_FALSE(cells[0]->midiWriteState(state));
    ASSERT_TRUE(cells[1]->midiWriteState(state));
    int stateSize = 0;
    unsigned char* written = state->contents(&stateSize);
    const std::string prefix = pieceShareUrlPrefix();
    EXPECT_EQ(std::string(reinterpret_cast<char*>(written), std::min<size_t>(prefix.size(), static_cast<size_t>(stateSize))), prefix);
    qvFree(written);
    state->close();

    for (QssAppLibGenericstream* c : cells) ASSERT_EQ(c->play(0), 0);
    EXPECT_TRUE(composition->isStarted());
    std::vector<int32_t> mix(kFrames * 2), one(kFrames * 2);
    int64_t cellEnergy[2] = {};
    int soundingBlocks = 0;
    int64_t composedNotes = 0;
    // The default piece chooses its notes at random and may rest through its first seconds: play at least 3 s,
    // and on through the whole 8 s piece until both cells have sounded.
    int played = 0;
    for (int b = 0; b < 790 && (b < 300 || composedNotes == 0 || cellEnergy[1] == 0); ++b, ++played) {
        std::fill(mix.begin(), mix.end(), 0);
        for (int i = 0; i < 2; ++i) {
            MomBlockInfo info{};
            info.size = sizeof(info);
            cells[i]->process(one.data(), &info);
            cellEnergy[i] += energy(one);
            for (size_t s = 0; s < mix.size(); ++s) mix[s] += one[s];
        }
        soundingBlocks += energy(mix) > 0;
        auto* composed = dynamic_cast<QssAppLibMidistream*>(cells[1]->midiUnit());
        for (const auto& channel : composed->listeningMap().notes)
            for (int32_t v : channel) composedNotes += v > 0;
    }
    EXPECT_GT(composedNotes, 0) << "the composer's notes reach the synth";
    EXPECT_GT(cellEnergy[0], 0) << "the MIDI cell";
    EXPECT_GT(cellEnergy[1], 0) << "the composition cell";
    EXPECT_GT(soundingBlocks, played * 5 / 6);

    // Stopping a cell fades it out over half a second, then stops it.
    for (QssAppLibGenericstream* c : cells) c->setFadeOut(c->position() + 500, 500);
    int64_t firstHalf = 0, lastBlocks = 0;
    for (int b = 0; b < 60; ++b) {
        std::fill(mix.begin(), mix.end(), 0);
        for (QssAppLibGenericstream* c : cells) {
            MomBlockInfo info{};
            info.size = sizeof(info);
            c->process(one.data(), &info);
            for (size_t s = 0; s < mix.size(); ++s) mix[s] += one[s];
        }
        if (b < 25) firstHalf += energy(mix);
        if (b >= 52) lastBlocks += energy(mix);
    }
    EXPECT_GT(firstHalf, 0);
    EXPECT_EQ(lastBlocks, 0) << "faded out";
    for (QssAppLibGenericstream* c : cells) c->stop();
    EXPECT_FALSE(composition->isStarted());
    for (QssAppLibGenericstream* c : cells) {
        auto* unit = dynamic_cast<QssAppLibMidistream*>(c->midiUnit());
        ASSERT_NE(unit, nullptr);
        QssMom* renderer = unit->midifilePlayer()->renderer();
        std::vector<int32_t> out(kFrames * 2);
        // Whatever still rings dies away and nothing is left held.
        bool quiet = false;
        for (int b = 0; b < 500 && !quiet; ++b) {
            MomBlockInfo info{};
            info.size = sizeof(info);
            unit->process(out.data(), &info);
            quiet = energy(out) == 0 && renderer->query(22) == 0;
        }
        EXPECT_TRUE(quiet);
        EXPECT_EQ(renderer->query(23), 0) << "no key is held";
        for (const auto& channel : unit->listeningMap().notes)
            for (int32_t v : channel) EXPECT_EQ(v, 0);
    }
    for (QssAppLibGenericstream* c : cells) c->release();
}

}  // namespace
