#pragma once
// What the null device plays, kept in a WAV file named by $RAVELOX_NULL_WAV: tests and people without a
// sound card hear (or measure) the program through it. The clock thread only copies into a ring that was
// made when playback started; a writer thread of the tap moves the ring to the file, so the clock never
// waits on the disk. Every start of playback in the process appends to the same file; a start with
// another format than the file's first is not written.

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

class QssNullWavTap {
public:
    // A tap for one playback run, or null when $RAVELOX_NULL_WAV is unset or the file cannot be written.
    static std::unique_ptr<QssNullWavTap> open(int rate, int channels);
    ~QssNullWavTap();
    QssNullWavTap(const QssNullWavTap&) = delete;
    QssNullWavTap& operator=(const QssNullWavTap&) = delete;

    // On the clock thread: copies n samples into the ring; what does not fit is dropped and counted.
    void push(const int16_t* samples, int n);
    // Samples dropped because the writer fell behind.
    uint64_t dropped() const { return droppedSamples.load(); }

private:
    QssNullWavTap(FILE* file, int channels, int rate);
    void writeLoop();
    // Moves what the ring holds to the file and brings the header's sizes up to date.
    void drain();

    FILE* file;
    int channels;
    int rate;
    std::unique_ptr<int16_t[]> ring;
    size_t capacity = 0;
    std::atomic<size_t> written{0};  // samples the clock thread has put in, ever
    std::atomic<size_t> taken{0};    // samples the writer has moved to the file, ever
    std::atomic<uint64_t> droppedSamples{0};
    std::atomic<bool> stopping{false};
    std::thread writer;
};
