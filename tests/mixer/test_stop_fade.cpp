// Stop fades the sound out on the device: the null device's copy of what it played ends in the mixer core's
// fade, not in a step from the middle of the waveform.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "tests/WavBytes.h"
#include "tests/mixer/PlaybackFixture.h"

namespace playback {
namespace {

namespace fs = std::filesystem;
constexpr int kRate = 44100;
constexpr int kAmplitude = 12000;

class StopFade : public PlaybackFixture {
protected:
    void SetUp() override {
        wav = fs::temp_directory_path() / ("ravelox-stop-" + std::to_string(getpid()) + ".wav");
        fs::remove(wav);
        setenv("RAVELOX_AUDIO", "null", 1);
        setenv("RAVELOX_NULL_WAV", wav.c_str(), 1);
        PlaybackFixture::SetUp();
    }
    void TearDown() override {
        PlaybackFixture::TearDown();
        unsetenv("RAVELOX_NULL_WAV");
        fs::remove(wav);
    }
    // The left channel of the recording.
    std::vector<int16_t> recorded() const {
        std::ifstream in(wav, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<int16_t> left;
        const size_t data = bytes.find("data");
        if (data == std::string::npos) return left;
        for (size_t at = data + 8; at + 4 <= bytes.size(); at += 4)
            left.push_back(static_cast<int16_t>(static_cast<unsigned char>(bytes[at]) |
                                                static_cast<unsigned char>(bytes[at + 1]) << 8));
        return left;
    }
    fs::path wav;
};

TEST_F(StopFade, TheRecordingEndsInTheFadeWithoutAStep) {
    writePak("QV_Fade", "displayname=\"Fade\" tempo=\"120\" root=\"C\"");
    // A square wave: every sample is at full level, so a cut anywhere is a step of its whole height.
    std::vector<int16_t> pcm(static_cast<size_t>(kRate * 2));
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = (i / 50) % 2 ? kAmplitude : -kAmplitude;
    writeFile("quorvane/ravelox/paks/QV_Fade/square.wav", wavFileBytes(pcm, 1, kRate));
    QssAppRavelox& a = start(false, 1, 1);
    a.setCellFile(column(0), row(0), "quorvane/ravelox/paks/QV_Fade/square.wav");
    ASSERT_NE(cell(0, 0)->data.cacheEntry, nullptr);
    a.play();
    ASSERT_NE(server(), nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    a.stop();
    const std::vector<int16_t> left = recorded();
    ASSERT_GT(left.size(), 1000u);
    int loud = 0;
    for (int16_t s : left) loud += std::abs(s) > kAmplitude / 4;
    ASSERT_GT(loud, 1000) << "the square wave was heard";
    // From the last loud sample on, the level only falls, to silence at the end.
    size_t last = left.size();
    while (last > 0 && std::abs(left[last - 1]) < 64) --last;
    ASSERT_GT(last, 0u);
    EXPECT_LT(last, left.size()) << "the recording ends at full level";
    // The fade takes a block: its last hundred samples before silence are quiet.
    const size_t tail = last > 100 ? last - 100 : 0;
    int highest = 0;
    for (size_t i = tail; i < last; ++i) highest = std::max(highest, std::abs(static_cast<int>(left[i])));
    EXPECT_LT(highest, kAmplitude / 4) << "a step from the waveform into silence";
}

}  // namespace
}  // namespace playback
