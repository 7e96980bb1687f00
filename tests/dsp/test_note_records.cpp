// Patch selection of a synth line and the note records handed to tone generators.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <vector>

#include "dsp/NoteRecords.h"

namespace {

using Key = std::array<uint8_t, 4>;
Key keyOf(const ChannelPatchState& s) {
    Key k;
    std::memcpy(k.data(), s.patchKey(), 4);
    return k;
}

TEST(ChannelPatchState, BankSelectThenProgramChange) {
    using Step = std::function<void(ChannelPatchState&)>;
    struct Case {
        const char* name;
        std::vector<Step> steps;
        Key key;
        int32_t pendingLsb;
    } cases[] = {
        {"fresh", {}, {0, 0, 0, 0}, -1},
        {"msb alone lands in the lsb byte",
         {[](auto& s) { s.setBankMsb(5); }, [](auto& s) { s.selectProgram(10); }},
         {10, 0, 5, 0},
         -1},
        {"msb and lsb",
         {[](auto& s) { s.setBankMsb(5); }, [](auto& s) { s.setBankLsb(2); }, [](auto& s) { s.selectProgram(10); }},
         {10, 5, 2, 0},
         2},
        {"a second msb discards the lsb",
         {[](auto& s) { s.setBankMsb(5); }, [](auto& s) { s.setBankLsb(2); }, [](auto& s) { s.setBankMsb(7); },
          [](auto& s) { s.selectProgram(3); }},
         {3, 0, 7, 0},
         -1},
        {"drum channel reset",
         {[](auto& s) { s.selectProgram(9); }, [](auto& s) { s.resetChannelState(1); }},
         {0, 0, 0, 1},
         -1},
        {"program on a drum channel is a drum",
         {[](auto& s) { s.resetChannelState(1); }, [](auto& s) { s.selectProgram(25); }},
         {25, 0, 0, 1},
         -1},
        {"build", {[](auto& s) { s.build(40, 1, 2, 1); }}, {40, 1, 2, 1}, 2},
    };
    for (const auto& c : cases) {
        ChannelPatchState s;
        for (const auto& step : c.steps) step(s);
        EXPECT_EQ(keyOf(s), c.key) << c.name;
        EXPECT_EQ(s.pendingBankLsb, c.pendingLsb) << c.name;
    }
}

TEST(ChannelPatchState, AssignCopiesTheWholeState) {
    ChannelPatchState a;
    a.build(40, 1, 2, 1);
    a.setBankMsb(9);
    ChannelPatchState b;
    b.assign(a);
    EXPECT_EQ(keyOf(b), keyOf(a));
    EXPECT_EQ(b.pendingBank, 9);
    EXPECT_EQ(b.pendingBankLsb, -1);
    EXPECT_EQ(b.drumDefault, 1);
    b.assign(b);
    EXPECT_EQ(keyOf(b), keyOf(a));
}

TEST(NoteRecords, ConstructionDefaults) {
    DlsNoteArticulationInfo art;
    EXPECT_EQ(art.size, static_cast<int32_t>(sizeof(DlsNoteArticulationInfo)));
    const int32_t* fields[] = {
        &art.gain,          &art.eg1Delay, &art.eg1Sustain, &art.eg2Sustain,     &art.vibratoModToPitch,
        &art.lfoModToPitch, &art.filterQ,  &art.pan,        &art.releaseHoldTime};
    for (const int32_t* f : fields) EXPECT_EQ(*f, 0);
    DlsSampleDataLookup lookup;
    EXPECT_EQ(lookup.playable, 1);
    EXPECT_EQ(lookup.fromCustom, 0);
    EXPECT_EQ(lookup.patch.pendingBankLsb, -1);
    EXPECT_EQ(lookup.instrument, nullptr);
    VoiceRenderContext context;
    EXPECT_EQ(context.size, static_cast<int32_t>(sizeof(VoiceRenderContext)));
}

TEST(NoteRecords, CopiesKeepEveryField) {
    DlsNoteData data;
    // WAVEFORMATEX-shaped block: 22050 Hz at byte 4, 8 bits at byte 14.
    uint8_t format[18] = {1, 0, 1, 0, 0x22, 0x56, 0, 0, 0, 0, 0, 0, 1, 0, 8, 0, 0, 0};
    int16_t samples[4] = {};
    data.waveFormat = format;
    data.sampleData = samples;
    data.sampleFrames = 4;
    DlsNoteData copy(data);
    EXPECT_EQ(copy.waveFormat, format);
    EXPECT_EQ(copy.sampleData, samples);
    EXPECT_EQ(copy.sampleFrames, 4);
    EXPECT_EQ(copy.waveSampleRate(), 22050);
    EXPECT_EQ(copy.waveBitsPerSample(), 8);
    EXPECT_EQ(DlsNoteData().waveSampleRate(), 0);

    DlsNoteArticulationInfo art;
    QSS_FXSYNTH_NOTEINFO note;
    note.engine = reinterpret_cast<ZSynthEngine*>(&art);
    note.key = 60;
    note.previousKey = -1;
    note.velocity = 100;
    note.noteData = &data;
    note.articulation = &art;
    note.drum = 1;
    note.transpose = -12;
    note.bank = reinterpret_cast<QssMomDls*>(&data);
    QSS_FXSYNTH_NOTEINFO other;
    other = note;
    EXPECT_EQ(other.size, note.size);
    EXPECT_EQ(other.engine, note.engine);
    EXPECT_EQ(other.key, 60);
    EXPECT_EQ(other.previousKey, -1);
    EXPECT_EQ(other.velocity, 100);
    EXPECT_EQ(other.noteData, &data);
    EXPECT_EQ(other.articulation, &art);
    EXPECT_EQ(other.drum, 1);
    EXPECT_EQ(other.transpose, -12);
    EXPECT_EQ(other.bank, note.bank);
}

}  // namespace
