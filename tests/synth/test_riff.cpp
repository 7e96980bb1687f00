#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "synth/RiffReader.h"

namespace {

struct Bytes {
    std::vector<uint8_t> v;
    Bytes& id(const char* s) {
        v.insert(v.end(), s, s + 4);
        return *this;
    }
    Bytes& u32(uint32_t x) {
        for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
        return *this;
    }
    Bytes& fill(size_t n, uint8_t b = 0xAA) {
        v.insert(v.end(), n, b);
        return *this;
    }
    void patchU32(size_t at, uint32_t x) {
        for (int i = 0; i < 4; ++i) v[at + i] = static_cast<uint8_t>(x >> (8 * i));
    }
};

// RIFF "TEST" { "odd " (7 bytes) pad, "next" (4 bytes) }
Bytes oddChunkFile() {
    Bytes b;
    b.id("RIFF").u32(0).id("TEST");
    b.id("odd ").u32(7).fill(7).fill(1, 0);
    b.id("next").u32(4).fill(4);
    b.patchU32(4, static_cast<uint32_t>(b.v.size() - 8));
    return b;
}

}  // namespace

TEST(RiffReader, OddChunkEndsBeforeItsPadAndTheNextIsReadAfterIt) {
    Bytes b = oddChunkFile();
    RiffMemory m(b.v.data(), static_cast<uint32_t>(b.v.size()));
    ASSERT_EQ(m.descend(), 0);
    EXPECT_TRUE(RiffSource::isRiff(m.top(0)));
    EXPECT_EQ(m.top(0)->formType, riffFourCc("TEST"));
    ASSERT_EQ(m.descend(), 0);
    RiffChunkEntry* odd = m.top(0);
    EXPECT_EQ(odd->start, 12u);
    EXPECT_EQ(odd->formType, riffFourCc("    "));
    EXPECT_EQ(RiffSource::chunkEnd(odd), 27u);
    m.ascend();
    EXPECT_EQ(m.tell(), 28);
    ASSERT_EQ(m.descend(), 0);
    EXPECT_EQ(m.top(0)->id, riffFourCc("next"));
    EXPECT_EQ(m.top(0)->start, 28u);
    m.ascend();
    EXPECT_EQ(m.descend(), 2) << "the RIFF container is used up";
}

TEST(RiffReader, DescendAnswersByWhereTheSourceStands) {
    Bytes b;
    b.id("RIFF").u32(0).id("TEST");
    b.id("LIST").u32(4 + 12).id("list").id("leaf").u32(4).fill(4);
    b.patchU32(4, static_cast<uint32_t>(b.v.size() - 8));
    {
        RiffMemory m(b.v.data(), static_cast<uint32_t>(b.v.size()));
        m.seek(4);
        EXPECT_EQ(m.descend(), 1) << "with nothing open only position 0 starts a chunk";
    }
    RiffMemory m(b.v.data(), static_cast<uint32_t>(b.v.size()));
    ASSERT_EQ(m.descend(), 0);
    ASSERT_EQ(m.descend(), 0);
    EXPECT_TRUE(RiffSource::isList(m.top(0)));
    ASSERT_EQ(m.descend(), 0);
    EXPECT_EQ(m.top(0)->id, riffFourCc("leaf"));
    EXPECT_EQ(m.descend(), 1) << "a leaf chunk holds no chunks";
    m.ascend();
    EXPECT_EQ(m.descend(), 2) << "the LIST's data is used up";
    EXPECT_EQ(m.depthInUse(), 2);
}

TEST(RiffReader, SizesPastTheDataOrTheContainerAreRefused) {
    struct Case {
        const char* what;
        uint32_t riffSize;  // 0: the true size
        uint32_t childSize;
        size_t cut;  // bytes dropped from the end
        int topAnswer, childAnswer;
    } cases[] = {
        {"top chunk claims more than the data", 1000, 4, 0, 1, -1},
        {"child claims more than its container", 0, 100, 0, 0, 1},
        {"child claims more than the data", 0xFFFFFFF0u, 0xFFFFFFF0u, 0, 1, -1},
        {"child header cut short", 0, 4, 10, 0, 2},
        {"fewer than 8 bytes", 0, 4, 1000, 1, -1},
    };
    for (const Case& c : cases) {
        Bytes b;
        b.id("RIFF").u32(0).id("TEST").id("kid ").u32(c.childSize).fill(4);
        b.patchU32(4, c.riffSize ? c.riffSize : static_cast<uint32_t>(b.v.size() - 8));
        const size_t cut = std::min(c.cut, b.v.size());
        if (c.cut) {
            b.v.resize(b.v.size() - cut);
            if (c.cut < 1000) b.patchU32(4, static_cast<uint32_t>(b.v.size() - 8));
        }
        RiffMemory m(b.v.data(), static_cast<uint32_t>(b.v.size()));
        EXPECT_EQ(m.descend(), c.topAnswer) << c.what;
        if (c.childAnswer >= 0) EXPECT_EQ(m.descend(), c.childAnswer) << c.what;
    }
}

TEST(RiffReader, NestingDeeperThanTheStackIsRefused) {
    const int levels = RiffSource::kMaxDepth + 4;
    Bytes b;
    for (int i = 0; i < levels; ++i) b.id(i == 0 ? "RIFF" : "LIST").u32(0).id("deep");
    for (int i = 0; i < levels; ++i) b.patchU32(static_cast<size_t>(i) * 12 + 4, static_cast<uint32_t>(b.v.size() - i * 12 - 8));
    RiffMemory m(b.v.data(), static_cast<uint32_t>(b.v.size()));
    int entered = 0;
    while (m.descend() == 0) ++entered;
    EXPECT_EQ(entered, RiffSource::kMaxDepth);
    EXPECT_EQ(m.descend(), 1);
}

TEST(RiffReader, ReadsLittleEndianAndStopsAtTheEnd) {
    const uint8_t d[] = {0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0xFF};
    RiffMemory m(d, sizeof d);
    EXPECT_EQ(m.readU16(), 0x1234);
    EXPECT_EQ(m.readU32(), 0x12345678u);
    uint8_t out[4] = {1, 1, 1, 1};
    EXPECT_EQ(m.read(out, 4), 1) << "only one byte is left";
    EXPECT_EQ(out[0], 0xFF);
    EXPECT_EQ(out[1], 0);
    m.skip(100);
    EXPECT_EQ(m.tell(), 7);
}

namespace {
struct WaveWalk : RiffWaveChunkProcessor {
    std::string order;
    int onFormat(RiffChunkEntry*) override { return order += 'f', 0; }
    int onData(RiffChunkEntry*) override { return order += 'd', 0; }
    int onOther(RiffChunkEntry*) override { return order += 'o', 0; }
};
}  // namespace

TEST(RiffReader, WaveWalkerHandsEachChunkToItsHandler) {
    Bytes b;
    b.id("RIFF").u32(0).id("WAVE");
    b.id("fmt ").u32(2).fill(2).id("smpl").u32(1).fill(1).fill(1, 0).id("data").u32(2).fill(2);
    b.patchU32(4, static_cast<uint32_t>(b.v.size() - 8));
    RiffMemory m(b.v.data(), static_cast<uint32_t>(b.v.size()));
    ASSERT_EQ(m.descend(), 0);
    WaveWalk w;
    w.setSource(&m);
    EXPECT_EQ(w.process(), 0);
    EXPECT_EQ(w.order, "fod");
    EXPECT_EQ(m.depthInUse(), 1);
}
