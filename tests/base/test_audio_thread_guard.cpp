// What base counts on the audio thread: a wait for one of our locks and a read of a disk file, there and only
// there, and every disk read going through the reader a test may put in place.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "base/QvAudioThreadGuard.h"
#include "base/QvFile.h"
#include "base/QvFileReads.h"
#include "base/QvMutex.h"
#include "base/QvStream.h"
#include "base/QvThread.h"

namespace {

TEST(AudioThreadGuard, ALockThatIsNotFreeAtOnceIsCountedOnTheAudioThreadOnly) {
    QvMutex mutex;
    const int64_t before = qvAudioThreadLockWaits();
    {
        QvAudioThreadScope audio;
        mutex.lock();  // free
        mutex.lock();  // held by this thread already
        mutex.unlock();
        mutex.unlock();
    }
    EXPECT_EQ(qvAudioThreadLockWaits(), before);

    std::atomic<bool> held{false}, release{false};
    std::thread holder([&] {
        mutex.lock();
        held = true;
        while (!release) std::this_thread::yield();
        mutex.unlock();
    });
    while (!held) std::this_thread::yield();
    std::thread audio([&] {
        QvAudioThreadScope scope;
        mutex.lock();
        mutex.unlock();
    });
    std::thread other([&] {
        mutex.lock();
        mutex.unlock();
    });
    // Released once the audio thread's wait is counted (or, should it never be, after a while).
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (qvAudioThreadLockWaits() == before && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    release = true;
    holder.join();
    audio.join();
    other.join();
    EXPECT_EQ(qvAudioThreadLockWaits(), before + 1);
}

std::atomic<int> readerCalls{0};
size_t countingReader(void* buffer, size_t bytes, FILE* file) {
    ++readerCalls;
    return std::fread(buffer, 1, bytes, file);
}

TEST(AudioThreadGuard, DiskReadsGoThroughTheReaderAndAreCountedOnTheAudioThread) {
    const std::string path = (std::filesystem::temp_directory_path() / "ravelox_guard_read.bin").string();
    std::ofstream(path, std::ios::binary) << "abcdef";
    readerCalls = 0;
    qvSetFileReader(&countingReader);
    const int64_t before = qvAudioThreadFileReads();
    char bytes[4] = {};
    QvStream_ReadOnly_File file;
    ASSERT_TRUE(file.open(QvFile(nullptr, path.c_str())));
    EXPECT_EQ(file.read(bytes, 2), 2);
    EXPECT_EQ(qvAudioThreadFileReads(), before);
    {
        QvAudioThreadScope audio;
        EXPECT_EQ(file.read(bytes, 2), 2);
    }
    EXPECT_EQ(qvAudioThreadFileReads(), before + 1);
    EXPECT_EQ(readerCalls.load(), 2);
    EXPECT_EQ(std::string(bytes, 2), "cd");
    qvSetFileReader(nullptr);
    EXPECT_EQ(file.read(bytes, 2), 2);
    EXPECT_EQ(readerCalls.load(), 2);
    std::filesystem::remove(path);
}

}  // namespace
