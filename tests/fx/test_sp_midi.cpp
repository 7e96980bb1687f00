#include <gtest/gtest.h>

#include <vector>

#include "fx/SpMidiPolyphony.h"
#include "midi/QvMidiEventList.h"

namespace {

struct Chain {
    ~Chain() { list.clear(); }
    Chain& on(int channel, int note, int velocity = 100) { return add(0x90 | channel, note, velocity); }
    Chain& off(int channel, int note) { return add(0x80 | channel, note, 64); }
    Chain& add(int status, int d1, int d2, int length = 3) {
        list.addMessage(time++, static_cast<uint8_t>(status), static_cast<uint8_t>(d1), static_cast<uint8_t>(d2), length);
        return *this;
    }
    Chain& longMessage(std::vector<uint8_t> bytes) {
        EXPECT_NE(list.addEvent(time++, bytes.data(), static_cast<int32_t>(bytes.size())), nullptr);
        return *this;
    }
    const qv_midi_event* first() const { return list.getHead(); }
    std::vector<uint8_t> message(std::vector<int32_t> priority, std::vector<int32_t>* mips = nullptr) {
        std::vector<uint8_t> out(kSpMidiMaxMessageBytes + 8, 0xEE);
        std::vector<int32_t> mip(priority.size() + 1, -1);
        buildSpMidiMipMessage(first(), out.data(), priority.data(), static_cast<int32_t>(priority.size()), mip.data());
        out.resize(static_cast<size_t>(out[1]) + 2);
        mip.pop_back();
        if (mips) *mips = mip;
        return out;
    }
    QvMidiEventList list;
    int64_t time = 0;
};

TEST(SpMidi, EmptyChainCountsNothingAndGivesTheBareMessage) {
    Chain c;
    int32_t perChannel[16] = {};
    std::vector<int32_t> usage(16 * 128, 0);
    EXPECT_EQ(countSpMidiPolyphony(nullptr, perChannel, usage.data()), 0);
    for (int32_t v : perChannel) EXPECT_EQ(v, 0);
    EXPECT_EQ(c.message({}), (std::vector<uint8_t>{0xF0, 0x05, 0x7F, 0x7F, 0x0B, 0x01, 0xF7}));
}

TEST(SpMidi, NotesAreTrackedOncePerKeyAndEndedByNoteOffOrVelocityZero) {
    Chain c;
    c.on(2, 60).on(2, 60);    // repeated: one note
    c.on(2, 0);               // note 0 counts like any other
    c.longMessage({0x92, 30, 64, 0, 0});  // five bytes or more: skipped, even when they look like a note
    c.on(2, 0, 0).on(2, 64);  // velocity 0 ends note 0: still two
    c.off(2, 60).off(2, 60).on(5, 10);
    int32_t perChannel[16] = {};
    std::vector<int32_t> usage(16 * 128, 0);
    EXPECT_EQ(countSpMidiPolyphony(c.first(), perChannel, usage.data()), 2);
    EXPECT_EQ(perChannel[2], 2);
    EXPECT_EQ(perChannel[5], 1);
    std::vector<int32_t> mips;
    c.message({2}, &mips);
    EXPECT_EQ(mips, (std::vector<int32_t>{2}));
}

TEST(SpMidi, UsageMarksDrumNotesAndOtherChannelsPrograms) {
    Chain c;
    c.on(9, 36).add(0xC3, 17, 0, 2).add(0xC9, 5, 0, 2).on(9, 38, 0);
    int32_t perChannel[16] = {};
    std::vector<int32_t> usage(16 * 128, 0);
    countSpMidiPolyphony(c.first(), perChannel, usage.data());
    std::vector<int32_t> expected(16 * 128, 0);
    expected[9 * 128 + 36] = 1;
    expected[3 * 128 + 17] = 1;
    EXPECT_EQ(usage, expected);
}

TEST(SpMidi, MipAddsChannelsInPriorityOrder) {
    // Channel 3 peaks at 4 notes, channel 1 at 2, partly overlapping: together at most 5.
    Chain c;
    c.on(3, 60).on(3, 61).on(1, 40).on(3, 62).on(3, 63).off(3, 60).on(1, 41).off(3, 61);
    std::vector<int32_t> mips;
    EXPECT_EQ(c.message({3, 1}, &mips),
              (std::vector<uint8_t>{0xF0, 0x09, 0x7F, 0x7F, 0x0B, 0x01, 3, 4, 1, 5, 0xF7}));
    EXPECT_EQ(mips, (std::vector<int32_t>{4, 5}));
}

TEST(SpMidi, MipIsCappedAt127) {
    Chain c;
    for (int ch = 0; ch < 2; ++ch)
        for (int n = 0; n < 128; ++n) c.on(ch, n);
    std::vector<int32_t> mips;
    const auto m = c.message({0, 1}, &mips);
    EXPECT_EQ(mips, (std::vector<int32_t>{127, 127}));
    EXPECT_EQ(m[7], 127);
    EXPECT_EQ(m[9], 127);
    int32_t perChannel[16] = {};
    EXPECT_EQ(countSpMidiPolyphony(c.first(), perChannel, nullptr), 256);  // the count itself is not capped
}

TEST(SpMidi, ListsBeyondSixteenChannelsAreCutAndForeignChannelsSkipped) {
    Chain c;
    c.on(0, 60).on(4, 60);
    std::vector<int32_t> mips;
    const auto skipped = c.message({16, 4, -1, 0}, &mips);
    EXPECT_EQ(skipped, (std::vector<uint8_t>{0xF0, 0x09, 0x7F, 0x7F, 0x0B, 0x01, 4, 1, 0, 2, 0xF7}));
    EXPECT_EQ(mips, (std::vector<int32_t>{0, 1, 0, 2}));
    std::vector<int32_t> twenty;
    for (int i = 0; i < 20; ++i) twenty.push_back(i % 16);
    const auto cut = c.message(twenty, &mips);
    EXPECT_EQ(cut.size(), static_cast<size_t>(kSpMidiMaxMessageBytes));
    EXPECT_EQ(cut[1], 4 + 2 * 16 + 1);
    EXPECT_EQ(cut.back(), 0xF7);
    EXPECT_EQ(mips[16], -1);  // entries past the sixteenth are left alone
}

}  // namespace
