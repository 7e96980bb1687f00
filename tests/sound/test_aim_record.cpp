#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "base/QvContext.h"
#include "base/QvStream.h"
#include "sound/QssAim.h"
#include "sound/QssAimRecord.h"
#include "sound/QssContext.h"
#include "sound/QssEncoder.h"
#include "sound/QssWaveServer.h"
#include "sound/QvDeviceAudio.h"

namespace {

// An encoder that keeps what it is handed: every write's size and all bytes in order.
class CountingEncoder : public QssEncode {
public:
    bool open(int* blockFrames, QssEncoderDesc* description) override {
        if (!QvBase::init()) return false;
        desc_ = *description;
        if (askedFrames > 0) *blockFrames = askedFrames;
        return true;
    }
    int encode(const void* input, int bytes) override {
        writes.push_back(bytes);
        const auto* b = static_cast<const uint8_t*>(input);
        data.insert(data.end(), b, b + bytes);
        return 0;
    }
    int total() const { return static_cast<int>(data.size()); }

    static int askedFrames;
    static CountingEncoder* last;
    std::vector<int> writes;
    std::vector<uint8_t> data;
};
int CountingEncoder::askedFrames = 0;
CountingEncoder* CountingEncoder::last = nullptr;

QssEncode* makeCounting(int* blockFrames, QssEncoderDesc* description) {
    auto* e = new CountingEncoder;
    if (!e->open(blockFrames, description)) {
        delete e;
        return nullptr;
    }
    CountingEncoder::last = e;
    return e;
}
QssEncode* makeNothing(int*, QssEncoderDesc*) {
    return qvErrorPtr<QssEncode>(QV_NO_MEMORY);
}

struct Released {
    void operator()(QvBase* b) const {
        if (b) b->release();
    }
};

class AimRecordTest : public ::testing::Test {
protected:
    void SetUp() override {
        qssForceWaveBackend(QssWaveBackend::Manual);
        ASSERT_TRUE(sound.init(&base));
        CountingEncoder::askedFrames = 0;
        CountingEncoder::last = nullptr;
    }
    void TearDown() override {
        recorder.reset();
        session.reset();
        qssForceWaveBackend(QssWaveBackend::Automatic);
    }

    void openSession() {
        session.reset(sound.openAimSession());
        ASSERT_TRUE(session);
    }
    void make(int bits, int channels, int rate = 44100) {
        if (!session) openSession();
        QssEncoderDesc d;
        d.target = reinterpret_cast<QvStream*>(&d);  // never written by the counting encoder
        d.type = "wav";
        d.sourceFormat = {bits, rate, channels, 0};
        recorder.reset(createAimRecord(session.get(), &d, &makeCounting));
        ASSERT_TRUE(recorder);
        EXPECT_EQ(d.targetFormat, d.sourceFormat);  // target fields left 0 follow the source
        encoder = CountingEncoder::last;
    }
    // One device block of stereo 16-bit samples whose every sample is its running number, so
    // that the 16-bit stereo recorder receives its own sample numbers.
    void blocks(int n) {
        const int frames = sound.audioDeviceIfAny()->blockFrames();
        for (int k = 0; k < n; ++k) {
            std::vector<int16_t> in(static_cast<size_t>(frames) * 2);
            for (auto& v : in) v = static_cast<int16_t>(counter++);
            ASSERT_TRUE(QssManualWave::recordBlock(in.data()));
        }
        recorder->flush();
    }
    // Records device blocks of one value and hands the queue to the encoder.
    void blocksOf(int n, std::vector<int16_t>& in) {
        for (int k = 0; k < n; ++k) ASSERT_TRUE(QssManualWave::recordBlock(in.data()));
        recorder->flush();
    }
    int16_t sampleAt(int byteOffset) const {
        int16_t v;
        std::memcpy(&v, encoder->data.data() + byteOffset, 2);
        return v;
    }

    QvContext base{"Ravelox"};
    QssContext sound;
    std::unique_ptr<AimSession, Released> session;
    std::unique_ptr<QssAimRecord, Released> recorder;
    CountingEncoder* encoder = nullptr;
    int counter = 0;
};

}  // namespace

TEST_F(AimRecordTest, MaximumCutsTheCrossingBlockAndDropsTheRest) {
    make(16, 2);
    EXPECT_EQ(recorder->bufferFrames(), 1024);
    EXPECT_EQ(recorder->encoderFrames(), 1024);
    EXPECT_EQ(recorder->setOption(QssAimRecord::kMaximumFrames, 44100), 0);
    EXPECT_EQ(recordCommand(recorder.get(), 3), 0);
    EXPECT_EQ(recorder->state(), QssAimRecord::kRecording);
    blocks(50);  // 50 x 1024 frames, past 44100
    EXPECT_EQ(encoder->total(), 176400);
    EXPECT_EQ(encoder->writes.back(), 176400 - 43 * 4096);  // the crossing block, cut
    EXPECT_EQ(recorder->bytesWritten(), 176400);
    // A new start counts again from 0.
    recorder->command(1);
    recorder->command(3);
    blocks(2);
    EXPECT_EQ(encoder->total(), 176400 + 2 * 4096);
    recorder->command(1);
}

TEST_F(AimRecordTest, SkipDropsTheFrontOnceAPauseDoesNotRestartIt) {
    sound.setAudioDevice(createPlatformAudioDevice(nullptr, 44100, 1, 1024, 4));
    make(16, 1);
    recorder->setOption(QssAimRecord::kSkipFrames, 2205);
    recorder->command(3);
    const int frames = 1024;
    for (int k = 0; k < 4; ++k) {
        std::vector<int16_t> in(frames);
        for (auto& v : in) v = static_cast<int16_t>(counter++);
        ASSERT_TRUE(QssManualWave::recordBlock(in.data()));
    }
    recorder->flush();
    EXPECT_EQ(encoder->total(), 4 * 2048 - 4410);
    EXPECT_EQ(sampleAt(0), 2205);  // the first frame kept
    recorder->command(2);
    EXPECT_EQ(recorder->state(), QssAimRecord::kPaused);
    std::vector<int16_t> in(frames, 7);
    blocksOf(2, in);
    EXPECT_EQ(encoder->total(), 4 * 2048 - 4410);  // paused blocks are dropped
    recorder->command(3);
    blocksOf(2, in);
    EXPECT_EQ(encoder->total(), 6 * 2048 - 4410);  // resumed without a new skip
    // A stop and a new start skip again.
    recorder->command(1);
    recorder->command(3);
    blocksOf(4, in);
    EXPECT_EQ(encoder->total(), 6 * 2048 - 4410 + 4 * 2048 - 4410);
    recorder->command(1);
}

TEST_F(AimRecordTest, LongEncoderBlocksAreStagedAndStopWritesTheShortRest) {
    CountingEncoder::askedFrames = 4096;
    make(16, 2);
    EXPECT_EQ(recorder->encoderFrames(), 4096);
    recorder->command(3);
    blocks(10);  // 10240 frames: two whole encoder blocks and 2048 frames staged
    ASSERT_EQ(encoder->writes.size(), 2u);
    EXPECT_EQ(encoder->writes[0], 4096 * 4);
    EXPECT_EQ(encoder->writes[1], 4096 * 4);
    EXPECT_EQ(sampleAt(4096 * 4), 8192);  // in order, nothing lost between the blocks
    recorder->command(1);
    ASSERT_EQ(encoder->writes.size(), 3u);
    EXPECT_EQ(encoder->writes[2], 2048 * 4);
    EXPECT_EQ(sampleAt(8192 * 4), 16384);

    // Held blocks never reach the staging block, and a stop while held drops what it holds.
    recorder->command(3);
    blocks(2);
    recorder->setOption(QssAimRecord::kHold, 1);
    EXPECT_TRUE(recorder->held());
    blocks(8);
    recorder->command(1);
    EXPECT_EQ(encoder->writes.size(), 3u);
    EXPECT_EQ(encoder->total(), 10240 * 4);
}

TEST_F(AimRecordTest, CommandsFollowTheStateTable) {
    make(16, 2);
    recorder->command(2);
    EXPECT_EQ(recorder->state(), QssAimRecord::kStopped);
    recorder->command(1);
    EXPECT_EQ(recorder->state(), QssAimRecord::kStopped);
    EXPECT_FALSE(QssManualWave::inputRunning());
    recorder->command(3);
    blocks(2);
    recorder->command(3);  // no new start: the count goes on
    blocks(2);
    EXPECT_EQ(encoder->total(), 4 * 4096);
    recorder->command(2);
    recorder->command(1);
    EXPECT_EQ(recorder->state(), QssAimRecord::kStopped);
    EXPECT_FALSE(QssManualWave::inputRunning());
    EXPECT_EQ(recorder->setOption(4, 1), 4);
    EXPECT_EQ(recordSetOption(nullptr, 2, 1), QV_ERROR);
}

TEST_F(AimRecordTest, OptionsSetWhileRecordingTakeEffect) {
    make(16, 2);
    recorder->command(3);
    blocks(2);
    recorder->setOption(QssAimRecord::kMaximumFrames, 3000);
    blocks(4);
    EXPECT_EQ(encoder->total(), 3000 * 4);
    recorder->setOption(QssAimRecord::kMaximumFrames, -1);
    recorder->setOption(QssAimRecord::kSkipFrames, 1024);
    blocks(2);
    EXPECT_EQ(encoder->total(), 3000 * 4 + 4096);
    recorder->command(1);
}

TEST_F(AimRecordTest, TheCaptureThreadOnlyQueuesAndAFullQueueDrops) {
    make(16, 2);
    recorder->command(3);
    const int slots = 44100 * QssAimRecord::kQueueSeconds / 1024 + 2;  // 174 encoder blocks
    for (int k = 0; k < slots + 6; ++k) {
        std::vector<int16_t> in(2048, 1);
        ASSERT_TRUE(QssManualWave::recordBlock(in.data()));
    }
    EXPECT_EQ(encoder->total(), 0);  // nothing written on the capture thread
    EXPECT_EQ(recorder->droppedBlocks(), 6);
    EXPECT_EQ(recorder->bytesWritten(), static_cast<int64_t>(slots) * 4096);
    recorder->flush();
    EXPECT_EQ(encoder->total(), slots * 4096);
    recorder->command(1);
}

TEST_F(AimRecordTest, BlocksTheEncoderCannotWriteAreReported) {
    openSession();
    // Room for the file header and one block of input: the next block finds the target full.
    const int frames = sound.audioDeviceIfAny()->blockFrames();
    QvStream_ReadWrite_Memory* target = createMemoryStream(44 + frames * 4);
    ASSERT_NE(target, nullptr);
    QssEncoderDesc d;
    d.target = target;
    d.type = "wav";
    d.sourceFormat = {16, 44100, 2, 0};
    recorder.reset(createAimRecord(session.get(), &d));
    ASSERT_TRUE(recorder);
    ASSERT_EQ(recorder->encoderFrames(), frames);
    recorder->command(3);
    std::vector<int16_t> in(static_cast<size_t>(frames) * 2, 7);
    blocksOf(1, in);
    EXPECT_EQ(recorder->writeStatus(), 0);
    ASSERT_TRUE(QssManualWave::recordBlock(in.data()));
    EXPECT_EQ(recorder->flush(), -1);
    EXPECT_EQ(recorder->writeStatus(), -1);
    EXPECT_EQ(recorder->flush(), 0) << "nothing left to write";
    EXPECT_EQ(recorder->writeStatus(), -1) << "kept until the next start";
    recorder->command(1);
    recorder->command(3);
    EXPECT_EQ(recorder->writeStatus(), 0);
    recorder->command(1);
    recorder.reset();
    target->close();
}

TEST_F(AimRecordTest, FailedCreationsLeaveNothingOpen) {
    openSession();
    QssEncoderDesc d;
    d.type = "wav";
    d.sourceFormat = {16, 44100, 2, 0};
    EXPECT_EQ(createAimRecord(nullptr, &d, &makeCounting), nullptr);
    d.sourceFormat.bitsPerSample = 12;
    EXPECT_EQ(createAimRecord(session.get(), &d, &makeCounting), nullptr);
    d.sourceFormat.bitsPerSample = 16;
    EXPECT_EQ(createAimRecord(session.get(), &d, &makeNothing), nullptr);
    EXPECT_EQ(sound.aimServerIfAny()->deviceSide()->bufferCount(), 0);
    // The real encoder without a target stream fails too.
    EXPECT_EQ(createAimRecord(session.get(), &d), nullptr);
    EXPECT_EQ(sound.aimServerIfAny()->deviceSide()->bufferCount(), 0);
}
