#include "sound/QssWaveServer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

#include "sound/QssNullWavTap.h"
#include "sound/QssWaveServerJuce.h"

// ---------------------------------------------------------------------------------------------
// Backend choice

namespace {

std::atomic<QssWaveBackend> forcedBackend{QssWaveBackend::Automatic};

bool sameNoCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        char x = *a, y = *b;
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return *a == *b;
}

}  // namespace

QssWaveBackend qssWaveBackendSetting() {
    const QssWaveBackend forced = forcedBackend.load();
    if (forced != QssWaveBackend::Automatic) return forced;
    const char* env = std::getenv("RAVELOX_AUDIO");
    if (!env || !*env) return QssWaveBackend::Automatic;
    if (sameNoCase(env, "alsa")) return QssWaveBackend::Alsa;
    if (sameNoCase(env, "jack")) return QssWaveBackend::Jack;
    if (sameNoCase(env, "null")) return QssWaveBackend::Null;
    if (sameNoCase(env, "manual")) return QssWaveBackend::Manual;
    return QssWaveBackend::Automatic;
}

void qssForceWaveBackend(QssWaveBackend backend) {
    forcedBackend.store(backend);
}

namespace {
// -1: not chosen yet ($RAVELOX_NULL_INPUT decides at the first use).
std::atomic<int> nullInputTone{-1};
}  // namespace

void qssSetNullInputTone(int hz) {
    nullInputTone.store(hz > 0 ? hz : 0);
}

int qssNullInputTone() {
    int hz = nullInputTone.load();
    if (hz >= 0) return hz;
    const char* env = std::getenv("RAVELOX_NULL_INPUT");
    hz = env && sameNoCase(env, "tone") ? 440 : 0;
    nullInputTone.store(hz);
    return hz;
}

// ---------------------------------------------------------------------------------------------
// Port base: the queue of buffers

QssWavePort::~QssWavePort() = default;

bool QssWavePort::open(int rate, int channels, int framesPerBuffer, int bufferCount, QssWaveReturnFn returned,
                       void* server) {
    if (rate <= 0 || channels < 1 || channels > 2 || framesPerBuffer <= 0 || bufferCount <= 0 || !returned)
        return false;
    if (static_cast<int64_t>(framesPerBuffer) * channels > INT32_MAX) return false;
    ring.reset(new (std::nothrow) int16_t*[static_cast<size_t>(bufferCount)]);
    if (!ring) return false;
    sampleRate = rate;
    channelCount = channels;
    bufferFrames = framesPerBuffer;
    capacity = bufferCount;
    returnedFn = returned;
    serverArg = server;
    head = queued = position = 0;
    return true;
}

bool QssWavePort::queue(int16_t* buffer) {
    if (!ring || !buffer || queued >= capacity) return false;
    ring[(head + queued) % capacity] = buffer;
    ++queued;
    return true;
}

void QssWavePort::close() {
    dropQueue();
    ring.reset();
    capacity = 0;
}

void QssWavePort::dropQueue() {
    head = queued = position = 0;
}

void QssWavePort::playFrames(int16_t* out, int frames) {
    const int bufferSamples = bufferFrames * channelCount;
    int samples = frames * channelCount;
    while (samples > 0 && queued > 0) {
        int16_t* buffer = ring[head];
        const int n = std::min(bufferSamples - position, samples);
        if (out) {
            std::memcpy(out, buffer + position, static_cast<size_t>(n) * sizeof(int16_t));
            out += n;
        }
        position += n;
        samples -= n;
        if (position >= bufferSamples) {
            head = (head + 1) % capacity;
            --queued;
            position = 0;
            returnedFn(serverArg, buffer);
        }
    }
    if (out && samples > 0) std::memset(out, 0, static_cast<size_t>(samples) * sizeof(int16_t));
}

void QssWavePort::recordFrames(const int16_t* in, int frames) {
    const int bufferSamples = bufferFrames * channelCount;
    int samples = frames * channelCount;
    while (samples > 0 && queued > 0) {
        int16_t* buffer = ring[head];
        const int n = std::min(bufferSamples - position, samples);
        if (in) {
            std::memcpy(buffer + position, in, static_cast<size_t>(n) * sizeof(int16_t));
            in += n;
        } else {
            std::memset(buffer + position, 0, static_cast<size_t>(n) * sizeof(int16_t));
        }
        position += n;
        samples -= n;
        if (position >= bufferSamples) {
            head = (head + 1) % capacity;
            --queued;
            position = 0;
            returnedFn(serverArg, buffer);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Null device: a clock thread moves one device block per block duration.

namespace {

class QssNullWavePort : public QssWavePort {
public:
    explicit QssNullWavePort(bool input) : QssWavePort(input) {}
    ~QssNullWavePort() override { QssNullWavePort::reset(); }

    bool start() override {
        if (!capacity || worker.joinable()) return capacity != 0;
        blockFrames = std::max(1, bufferFrames / 2);
        toneHz = input ? qssNullInputTone() : 0;
        if (toneHz > 0) {
            tone.reset(new (std::nothrow) int16_t[static_cast<size_t>(blockFrames) * channelCount]);
            if (!tone) return false;
            tonePhase = 0.0;
        }
        if (!input) {
            tap = QssNullWavTap::open(sampleRate, channelCount);
            if (tap) {
                played.reset(new (std::nothrow) int16_t[static_cast<size_t>(blockFrames) * channelCount]);
                if (!played) tap.reset();
            }
        }
        // The period comes from frames and rate in nanoseconds: a block shorter than a
        // millisecond still clocks, and no rate of 0 reaches the division (open refuses it).
        int64_t ns = static_cast<int64_t>(blockFrames) * 1000000000 / sampleRate;
        if (ns < 1000) ns = 1000;
        period = std::chrono::nanoseconds(ns);
        stopping = false;
        try {
            worker = std::thread([this] { run(); });
        } catch (...) {
            return false;
        }
        return true;
    }

    void reset() override {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        if (worker.joinable()) worker.join();
        tap.reset();
        dropQueue();
    }

    const char* backendName() const override { return "null"; }

private:
    void run() {
        using clock = std::chrono::steady_clock;
        auto next = clock::now();
        std::unique_lock<std::mutex> lock(mutex);
        while (!stopping) {
            next += period;
            if (wake.wait_until(lock, next, [this] { return stopping; })) break;
            // After a stall (a suspended machine) the clock picks up from now instead of
            // catching up with a burst of blocks.
            const auto now = clock::now();
            if (now - next > period * 8) next = now;
            lock.unlock();
            if (input)
                recordFrames(nextToneBlock(), blockFrames);
            else
                playBlock();
            lock.lock();
        }
    }

    void playBlock() {
        playFrames(tap ? played.get() : nullptr, blockFrames);
        if (tap) tap->push(played.get(), blockFrames * channelCount);
    }

    // The test signal's next block, or null for silence.
    const int16_t* nextToneBlock() {
        if (toneHz <= 0 || !tone) return nullptr;
        const double step = 2.0 * 3.14159265358979323846 * toneHz / sampleRate;
        for (int i = 0; i < blockFrames; ++i) {
            const auto v = static_cast<int16_t>(std::lrint(8192.0 * std::sin(tonePhase)));
            for (int c = 0; c < channelCount; ++c) tone[static_cast<size_t>(i) * channelCount + c] = v;
            tonePhase += step;
            if (tonePhase > 2.0 * 3.14159265358979323846) tonePhase -= 2.0 * 3.14159265358979323846;
        }
        return tone.get();
    }

    std::thread worker;
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    int blockFrames = 1;
    int toneHz = 0;
    double tonePhase = 0.0;
    std::unique_ptr<int16_t[]> tone;
    std::unique_ptr<QssNullWavTap> tap;  // $RAVELOX_NULL_WAV: what is played also goes to a file
    std::unique_ptr<int16_t[]> played;
    std::chrono::nanoseconds period{1000000};
};

// ---------------------------------------------------------------------------------------------
// Manual device of the tests.

class QssManualWavePort;
std::atomic<QssManualWavePort*> manualOutput{nullptr};
std::atomic<QssManualWavePort*> manualInput{nullptr};

class QssManualWavePort : public QssWavePort {
public:
    explicit QssManualWavePort(bool input) : QssWavePort(input) {}
    ~QssManualWavePort() override { QssManualWavePort::reset(); }

    bool start() override {
        if (!capacity) return false;
        slot().store(this);
        return true;
    }
    void reset() override {
        QssManualWavePort* self = this;
        slot().compare_exchange_strong(self, nullptr);
        dropQueue();
    }
    const char* backendName() const override { return "manual"; }

    int blockFrames() const { return std::max(1, bufferFrames / 2); }
    void play(int16_t* out) { playFrames(out, blockFrames()); }
    void record(const int16_t* in) { recordFrames(in, blockFrames()); }

private:
    std::atomic<QssManualWavePort*>& slot() { return input ? manualInput : manualOutput; }
};

std::unique_ptr<QssWavePort> makePort(QssWaveBackend backend, bool input) {
    switch (backend) {
        case QssWaveBackend::Manual:
            return std::unique_ptr<QssWavePort>(new (std::nothrow) QssManualWavePort(input));
        case QssWaveBackend::Null:
            return std::unique_ptr<QssWavePort>(new (std::nothrow) QssNullWavePort(input));
        case QssWaveBackend::Alsa:
        case QssWaveBackend::Jack:
            return createJuceWavePort(backend, input);
        default:
            return nullptr;
    }
}

}  // namespace

bool QssManualWave::playBlock(int16_t* out) {
    QssManualWavePort* port = manualOutput.load();
    if (!port) return false;
    port->play(out);
    return true;
}

bool QssManualWave::recordBlock(const int16_t* in) {
    QssManualWavePort* port = manualInput.load();
    if (!port) return false;
    port->record(in);
    return true;
}

bool QssManualWave::outputRunning() {
    return manualOutput.load() != nullptr;
}

bool QssManualWave::inputRunning() {
    return manualInput.load() != nullptr;
}

int QssManualWave::outputBlockFrames() {
    QssManualWavePort* port = manualOutput.load();
    return port ? port->blockFrames() : 0;
}

std::unique_ptr<QssWavePort> openWavePort(bool input, int rate, int channels, int framesPerBuffer, int bufferCount,
                                          QssWaveReturnFn returned, void* server) {
    const QssWaveBackend setting = qssWaveBackendSetting();
    QssWaveBackend order[3] = {setting, QssWaveBackend::Null, QssWaveBackend::Null};
    int tries = 2;
    if (setting == QssWaveBackend::Automatic) {
        order[0] = QssWaveBackend::Alsa;
        order[1] = QssWaveBackend::Jack;
        tries = 3;
    } else if (setting == QssWaveBackend::Null || setting == QssWaveBackend::Manual) {
        tries = 1;
    }
    for (int i = 0; i < tries; ++i) {
        std::unique_ptr<QssWavePort> port = makePort(order[i], input);
        if (port && port->open(rate, channels, framesPerBuffer, bufferCount, returned, server)) return port;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Servers

namespace {

// Bytes of one server buffer: two device blocks of 16-bit samples. Zero when it cannot be.
uint32_t serverBufferBytes(int frames, int channels, int count, uint64_t* total) {
    *total = 0;
    if (frames <= 0 || channels <= 0 || count <= 0) return 0;
    const uint64_t bytes = static_cast<uint64_t>(frames) * static_cast<uint64_t>(channels) * 4;
    const uint64_t all = bytes * static_cast<uint64_t>(count);
    if (bytes > INT32_MAX || all > INT32_MAX) return 0;
    *total = all;
    return static_cast<uint32_t>(bytes);
}

bool allocateBuffers(std::unique_ptr<int16_t*[]>& data, int count, uint32_t bytes) {
    data.reset(new (std::nothrow) int16_t*[static_cast<size_t>(count)]());
    if (!data) return false;
    for (int i = 0; i < count; ++i) {
        data[i] = new (std::nothrow) int16_t[bytes / 2]();
        if (!data[i]) return false;
    }
    return true;
}

void freeBuffers(std::unique_ptr<int16_t*[]>& data, int count) {
    if (!data) return;
    for (int i = 0; i < count; ++i) delete[] data[i];
    data.reset();
}

}  // namespace

QvSoundServerWaveOut::QvSoundServerWaveOut(void* ownerDevice, int bufferCount, QssWaveDataFn data, QssWaveDoneFn done)
    : count(bufferCount > 0 ? bufferCount : 0), owner(ownerDevice), dataFn(data), doneFn(done) {}

QvSoundServerWaveOut::~QvSoundServerWaveOut() {
    closeServer();
}

bool QvSoundServerWaveOut::open(int rate, int frames, int channels) {
    closeServer();
    bufferBytes = serverBufferBytes(frames, channels, count, &total);
    if (!bufferBytes || !dataFn || !doneFn) return false;
    openFlag = true;
    wave = openWavePort(false, rate, channels, frames * 2, count, &QvSoundServerWaveOut::onReturned, this);
    if (!wave || !allocateBuffers(bufferData, count, bufferBytes)) {
        closeServer();
        return false;
    }
    next = 0;
    for (int i = 0; i < count; ++i) refill(i);
    next = 0;
    if (!wave->start()) {
        closeServer();
        return false;
    }
    return true;
}

void QvSoundServerWaveOut::refill(int index) {
    int16_t* buffer = bufferData[index];
    dataFn(owner, buffer, bufferBytes);
    wave->queue(buffer);
    doneFn(owner);
}

void QvSoundServerWaveOut::onReturned(void* server, int16_t* /*buffer*/) {
    auto* self = static_cast<QvSoundServerWaveOut*>(server);
    if (!self->openFlag) return;
    // Buffers come back in the order they were queued, so the next index names this one.
    const int index = self->next;
    self->next = (self->next + 1) % self->count;
    self->refill(index);
}

void QvSoundServerWaveOut::closeServer() {
    if (wave) {
        // Reset first: once it returns the port's thread has left, so the flag is not raced.
        wave->reset();
        wave->close();
        wave.reset();
    }
    openFlag = false;
    freeBuffers(bufferData, count);
    next = 0;
}

QvSoundServerWaveIn::QvSoundServerWaveIn(void* ownerDevice, int bufferCount, QssWaveCaptureFn data, QssWaveDoneFn done)
    : count(bufferCount > 0 ? bufferCount : 0), owner(ownerDevice), dataFn(data), doneFn(done) {}

QvSoundServerWaveIn::~QvSoundServerWaveIn() {
    closeServer();
}

bool QvSoundServerWaveIn::open(int rate, int frames, int channels) {
    closeServer();
    bufferBytes = serverBufferBytes(frames, channels, count, &total);
    if (!bufferBytes || !dataFn || !doneFn) return false;
    openFlag = true;
    wave = openWavePort(true, rate, channels, frames * 2, count, &QvSoundServerWaveIn::onReturned, this);
    if (!wave || !allocateBuffers(bufferData, count, bufferBytes)) {
        closeServer();
        return false;
    }
    next = 0;
    for (int i = 0; i < count; ++i) wave->queue(bufferData[i]);
    if (!wave->start()) {
        closeServer();
        return false;
    }
    return true;
}

void QvSoundServerWaveIn::onReturned(void* server, int16_t* /*buffer*/) {
    auto* self = static_cast<QvSoundServerWaveIn*>(server);
    if (!self->openFlag) return;
    int16_t* buffer = self->bufferData[self->next];
    self->dataFn(self->owner, buffer, self->bufferBytes);
    self->wave->queue(buffer);
    self->next = (self->next + 1) % self->count;
    self->doneFn(self->owner);
}

void QvSoundServerWaveIn::closeServer() {
    if (wave) {
        // Reset first: once it returns the port's thread has left, so the flag is not raced.
        wave->reset();
        wave->close();
        wave.reset();
    }
    openFlag = false;
    freeBuffers(bufferData, count);
    next = 0;
}
