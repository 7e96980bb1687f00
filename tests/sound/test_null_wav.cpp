// The null device's copy of what it plays ($RAVELOX_NULL_WAV): a WAV file whose header always matches its
// data, holding the queued buffers and the silence between them, appended to by a later run.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "sound/QssWaveServer.h"

namespace {

namespace fs = std::filesystem;

constexpr int16_t kMark = 1234;

struct Requeue {
    QssWavePort* port = nullptr;
    std::atomic<int> returned{0};
    static void back(void* self, int16_t* buffer) {
        auto* r = static_cast<Requeue*>(self);
        ++r->returned;
        r->port->queue(buffer);
    }
};

uint32_t le32(const std::string& s, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(s[at + static_cast<size_t>(i)]);
    return v;
}

class NullWavTest : public ::testing::Test {
protected:
    void SetUp() override {
        path = fs::temp_directory_path() / ("ravelox-null-" + std::to_string(getpid()) + ".wav");
        setenv("RAVELOX_NULL_WAV", path.c_str(), 1);
        qssForceWaveBackend(QssWaveBackend::Null);
    }
    void TearDown() override {
        qssForceWaveBackend(QssWaveBackend::Automatic);
        unsetenv("RAVELOX_NULL_WAV");
        fs::remove(path);
    }
    // Plays buffers of kMark for the time, re-queued as they come back; returns how many came back.
    int play(int ms) {
        Requeue requeue;
        auto port = openWavePort(false, 8000, 2, 80, 4, &Requeue::back, &requeue);
        EXPECT_TRUE(port);
        if (!port) return 0;
        EXPECT_STREQ(port->backendName(), "null");
        requeue.port = port.get();
        buffers.assign(4, std::vector<int16_t>(160, kMark));
        for (auto& b : buffers) port->queue(b.data());
        EXPECT_TRUE(port->start());
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        port->reset();
        port->close();
        return requeue.returned.load();
    }
    std::string bytes() const {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    fs::path path;
    std::vector<std::vector<int16_t>> buffers;
};

TEST_F(NullWavTest, WhatIsPlayedLandsInTheFileAndALaterRunAppends) {
    const int returned = play(300);
    ASSERT_GT(returned, 4);
    const std::string first = bytes();
    ASSERT_GT(first.size(), 44u);
    EXPECT_EQ(first.compare(0, 4, "RIFF"), 0);
    EXPECT_EQ(first.compare(8, 8, "WAVEfmt "), 0);
    EXPECT_EQ(le32(first, 24), 8000u);
    EXPECT_EQ(static_cast<unsigned char>(first[22]), 2);
    EXPECT_EQ(le32(first, 40), first.size() - 44);
    EXPECT_EQ(le32(first, 4), first.size() - 8);
    // Every buffer that came back was played into the file, whole; the clock moves half a buffer at a time,
    // so the one playing when the port stopped may be there in part.
    const size_t samples = (first.size() - 44) / 2;
    size_t marks = 0;
    for (size_t i = 0; i < samples; ++i) {
        int16_t v;
        memcpy(&v, first.data() + 44 + 2 * i, 2);
        ASSERT_TRUE(v == kMark || v == 0) << "sample " << i << " is " << v;
        marks += v == kMark;
    }
    EXPECT_GE(marks, static_cast<size_t>(returned) * 160);
    EXPECT_LE(marks, static_cast<size_t>(returned + 1) * 160);

    play(150);
    const std::string both = bytes();
    EXPECT_GT(both.size(), first.size());
    EXPECT_EQ(both.compare(44, first.size() - 44, first, 44, first.size() - 44), 0);
    EXPECT_EQ(le32(both, 40), both.size() - 44);
}

TEST_F(NullWavTest, WithoutTheVariableNothingIsWritten) {
    unsetenv("RAVELOX_NULL_WAV");
    EXPECT_GT(play(100), 0);
    EXPECT_FALSE(fs::exists(path));
}

}  // namespace
