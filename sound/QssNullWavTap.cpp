#include "sound/QssNullWavTap.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

namespace {

// The file of the process: truncated by the first run, appended to by later ones.
struct TapFile {
    std::mutex mutex;
    std::string path;
    uint64_t dataBytes = 0;
    int rate = 0;
    int channels = 0;
};
TapFile& tapFile() {
    static TapFile* file = new TapFile;
    return *file;
}

void put32(unsigned char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// The 44-byte header of 16-bit PCM with the sizes for dataBytes of samples.
void writeHeader(FILE* f, int rate, int channels, uint64_t dataBytes) {
    const uint32_t data = dataBytes > 0xFFFFFFFFull - 36 ? 0xFFFFFFFFu - 36 : static_cast<uint32_t>(dataBytes);
    unsigned char h[44];
    memcpy(h, "RIFF", 4);
    put32(h + 4, 36 + data);
    memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 16);
    h[20] = 1, h[21] = 0;
    h[22] = static_cast<unsigned char>(channels), h[23] = 0;
    put32(h + 24, static_cast<uint32_t>(rate));
    put32(h + 28, static_cast<uint32_t>(rate * channels * 2));
    h[32] = static_cast<unsigned char>(channels * 2), h[33] = 0;
    h[34] = 16, h[35] = 0;
    memcpy(h + 36, "data", 4);
    put32(h + 40, data);
    fseek(f, 0, SEEK_SET);
    fwrite(h, 1, sizeof h, f);
}

}  // namespace

std::unique_ptr<QssNullWavTap> QssNullWavTap::open(int rate, int channels) {
    const char* path = getenv("RAVELOX_NULL_WAV");
    if (!path || !*path || rate <= 0 || channels <= 0 || channels > 8) return nullptr;
    TapFile& shared = tapFile();
    std::lock_guard<std::mutex> lock(shared.mutex);
    FILE* f = nullptr;
    if (shared.path == path) {
        if (shared.rate != rate || shared.channels != channels) return nullptr;
        f = fopen(path, "r+b");
    } else {
        f = fopen(path, "w+b");
        if (f) {
            shared.path = path;
            shared.dataBytes = 0;
            shared.rate = rate;
            shared.channels = channels;
            writeHeader(f, rate, channels, 0);
            fflush(f);
        }
    }
    if (!f) return nullptr;
    std::unique_ptr<QssNullWavTap> tap(new (std::nothrow) QssNullWavTap(f, channels, rate));
    if (!tap) {
        fclose(f);
        return nullptr;
    }
    // Two seconds of sound: the writer wakes every 20 ms, so it falls behind only when the disk stalls.
    tap->capacity = static_cast<size_t>(rate) * static_cast<size_t>(channels) * 2;
    tap->ring.reset(new (std::nothrow) int16_t[tap->capacity]);
    if (!tap->ring) return nullptr;
    try {
        tap->writer = std::thread([t = tap.get()] { t->writeLoop(); });
    } catch (...) {
        return nullptr;
    }
    return tap;
}

QssNullWavTap::QssNullWavTap(FILE* f, int channelCount, int sampleRate)
    : file(f), channels(channelCount), rate(sampleRate) {}

QssNullWavTap::~QssNullWavTap() {
    stopping = true;
    if (writer.joinable()) writer.join();
    drain();
    fclose(file);
}

void QssNullWavTap::push(const int16_t* samples, int n) {
    const size_t in = written.load(std::memory_order_relaxed);
    const size_t out = taken.load(std::memory_order_acquire);
    size_t count = n > 0 ? static_cast<size_t>(n) : 0;
    if (count > capacity - (in - out)) {
        droppedSamples += count - (capacity - (in - out));
        count = capacity - (in - out);
    }
    for (size_t i = 0; i < count; ++i) ring[(in + i) % capacity] = samples ? samples[i] : 0;
    written.store(in + count, std::memory_order_release);
}

void QssNullWavTap::writeLoop() {
    while (!stopping.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        drain();
    }
}

void QssNullWavTap::drain() {
    const size_t in = written.load(std::memory_order_acquire);
    size_t out = taken.load(std::memory_order_relaxed);
    if (in == out) return;
    TapFile& shared = tapFile();
    std::lock_guard<std::mutex> lock(shared.mutex);
    fseek(file, static_cast<long>(44 + shared.dataBytes), SEEK_SET);
    while (out < in) {
        const size_t at = out % capacity;
        const size_t n = std::min(in - out, capacity - at);
        // The file holds little-endian samples, as this machine does.
        fwrite(ring.get() + at, sizeof(int16_t), n, file);
        out += n;
        shared.dataBytes += n * sizeof(int16_t);
        taken.store(out, std::memory_order_release);
    }
    writeHeader(file, rate, channels, shared.dataBytes);
    fflush(file);
}
