#include "sound/QvDeviceAudio.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "base/QvThread.h"
#include "sound/QssFxP.h"
#include "sound/QssWaveServer.h"

namespace {

// A player buffer holds two device blocks, and the ring is kept one block short of full, so a
// ring of fewer than three blocks could never hand the player a whole buffer of rendered sound.
constexpr int kMinimumRingBlocks = 3;

struct DeviceSizes {
    int32_t samples = 0;
    uint32_t block16 = 0;
    uint32_t block32 = 0;
    uint32_t outRing = 0;
    uint32_t inRing = 0;
};

// Every count x size product in 64 bits; false when a size leaves 31 bits.
bool deviceSizes(int rate, int channels, int frames, int buffers, DeviceSizes* sizes) {
    if (rate < 1 || channels < 1 || channels > 2 || frames < 1 || buffers < 2) return false;
    const uint64_t samples = static_cast<uint64_t>(frames) * static_cast<uint64_t>(channels);
    const uint64_t block16 = samples * 2;
    const uint64_t block32 = samples * 4;
    const uint64_t outRing = block16 * static_cast<uint64_t>(std::max(buffers, kMinimumRingBlocks));
    const uint64_t inRing = block16 * 2 * static_cast<uint64_t>(buffers);
    if (block32 > INT32_MAX || outRing > INT32_MAX || inRing > INT32_MAX) return false;
    sizes->samples = static_cast<int32_t>(samples);
    sizes->block16 = static_cast<uint32_t>(block16);
    sizes->block32 = static_cast<uint32_t>(block32);
    sizes->outRing = static_cast<uint32_t>(outRing);
    sizes->inRing = static_cast<uint32_t>(inRing);
    return true;
}

}  // namespace

QvDeviceAudio::~QvDeviceAudio() = default;

void QvDeviceAudio::setOutputClient(void* arg, QvAudioPrepareFn prepare, QvAudioRenderFn render) {
    outputArg = arg;
    outputPrepare = prepare;
    outputRender = render;
}

void QvDeviceAudio::setInputClient(void* arg, QvAudioPrepareFn prepare, QvAudioDeliverFn deliver) {
    inputArg = arg;
    inputPrepare = prepare;
    inputDeliver = deliver;
}

QvDeviceAudioLinux::QvDeviceAudioLinux(QvContext* base, int sampleRateHz, int channelsCount, int blockFrameCount,
                                       int bufferCountValue)
    : baseContext(base),
      rate(sampleRateHz),
      channelCount(channelsCount),
      frames(blockFrameCount),
      buffers(bufferCountValue) {
    DeviceSizes sizes;
    if (!deviceSizes(sampleRateHz, channelsCount, blockFrameCount, bufferCountValue, &sizes)) return;
    samplesPerBlock = sizes.samples;
    blockBytes16 = sizes.block16;
    outRingSize = sizes.outRing;
    inputBuffers = 2 * buffers;
    inRingSize = sizes.inRing;
    renderBlock32 = new (std::nothrow) int32_t[static_cast<size_t>(samplesPerBlock)]();
    outputRing = new (std::nothrow) uint8_t[outRingSize]();
    captureBlock32 = new (std::nothrow) int32_t[static_cast<size_t>(samplesPerBlock)]();
    inputRing = new (std::nothrow) uint8_t[inRingSize]();
}

QvDeviceAudioLinux::~QvDeviceAudioLinux() {
    stopOutput();
    stopInput();
    delete player;
    player = nullptr;
    delete recorder;
    recorder = nullptr;
    delete[] renderBlock32;
    delete[] outputRing;
    delete[] captureBlock32;
    delete[] inputRing;
}

void QvDeviceAudioLinux::fillBlockFormat(QssBlockFormat* format) const {
    format->size = 24;
    format->sampleRate = rate;
    format->channels = channelCount;
    format->frames = frames;
    format->samples = samplesPerBlock;
    format->bytes = samplesPerBlock * 4;
}

int QvDeviceAudioLinux::startOutput() {
    if (outputStarts == 1) return 0;
    if (++outputStarts != 1) return 0;
    std::memset(outputRing, 0, outRingSize);
    outFill = outRead = outWrite = 0;
    outHandedOut = outRendered = 0;
    if (outputPrepare) {
        QssBlockFormat format{};
        fillBlockFormat(&format);
        outputPrepare(outputArg, &format);
    }
    fillOutputRing(this);
    player = new (std::nothrow) QvSoundServerWaveOut(this, buffers, &copyOutputRing, &fillOutputRing);
    if (!player) return -1;
    return player->open(rate, frames, channelCount) ? 0 : -1;
}

void QvDeviceAudioLinux::stopOutput() {
    if (outputStarts == 0) return;
    if (--outputStarts == 0) {
        delete player;
        player = nullptr;
    }
}

int QvDeviceAudioLinux::startInput() {
    if (inputStarts == 1) return 0;
    if (++inputStarts != 1) return 0;
    std::memset(inputRing, 0, inRingSize);
    inLead = inWrite = inRead = 0;
    if (inputPrepare) {
        QssBlockFormat format{};
        fillBlockFormat(&format);
        inputPrepare(inputArg, &format);
    }
    recorder = new (std::nothrow) QvSoundServerWaveIn(this, inputBuffers, &copyInputRing, &captureInputBlocks);
    if (!recorder) return -1;
    return recorder->open(rate, frames, channelCount) ? 0 : -1;
}

void QvDeviceAudioLinux::stopInput() {
    if (inputStarts == 0) return;
    if (--inputStarts == 0) {
        delete recorder;
        recorder = nullptr;
    }
}

void QvDeviceAudioLinux::renderBlock(uint8_t* destination) {
    // Everything the block renders runs on the audio thread's terms, also when the ring is primed at start.
    QvAudioThreadScope audio;
    std::memset(renderBlock32, 0, static_cast<size_t>(samplesPerBlock) * 4);
    if (outputRender) outputRender(outputArg, renderBlock32, &outputInfo);
    // No clamping: the output mixer soft-limits its mix before it arrives here.
    auto* out = reinterpret_cast<int16_t*>(destination);
    for (int32_t i = 0; i < samplesPerBlock; ++i) out[i] = static_cast<int16_t>(renderBlock32[i] >> 9);
}

void QvDeviceAudioLinux::fillOutputRing(void* owner) {
    auto* self = static_cast<QvDeviceAudioLinux*>(owner);
    while (self->outFill < self->outRingSize - self->blockBytes16) {
        self->renderBlock(self->outputRing + self->outWrite);
        self->outWrite += self->blockBytes16;
        if (self->outWrite >= self->outRingSize) self->outWrite = 0;
        self->outFill += self->blockBytes16;
        self->outRendered += self->blockBytes16;
    }
}

void QvDeviceAudioLinux::copyOutputRing(void* owner, void* destination, uint32_t bytes) {
    auto* self = static_cast<QvDeviceAudioLinux*>(owner);
    auto* out = static_cast<uint8_t*>(destination);
    // What the ring has rendered goes out; the rest of the request is silence, never a block
    // that was played before.
    uint32_t rendered = std::min(bytes, self->outFill);
    if (rendered < bytes) std::memset(out + rendered, 0, bytes - rendered);
    while (rendered > 0) {
        const uint32_t chunk = std::min(self->outRingSize - self->outRead, rendered);
        std::memcpy(out, self->outputRing + self->outRead, chunk);
        self->outFill = chunk >= self->outFill ? 0 : self->outFill - chunk;
        self->outRead += chunk;
        if (self->outRead >= self->outRingSize) self->outRead = 0;
        self->outHandedOut += chunk;
        out += chunk;
        rendered -= chunk;
    }
}

void QvDeviceAudioLinux::copyInputRing(void* owner, const void* source, uint32_t bytes) {
    auto* self = static_cast<QvDeviceAudioLinux*>(owner);
    const auto* in = static_cast<const uint8_t*>(source);
    while (bytes > 0) {
        const uint32_t chunk = std::min(self->inRingSize - self->inWrite, bytes);
        std::memcpy(self->inputRing + self->inWrite, in, chunk);
        self->inLead = std::min(self->inLead + chunk, self->inRingSize);
        self->inWrite += chunk;
        if (self->inWrite >= self->inRingSize) self->inWrite = 0;
        in += chunk;
        bytes -= chunk;
    }
}

void QvDeviceAudioLinux::captureInputBlocks(void* owner) {
    auto* self = static_cast<QvDeviceAudioLinux*>(owner);
    // Only recorded blocks go out, each once and in order: a capture side that ran ahead of the
    // recorder would hand out the ring's silence and then blocks it had delivered already.
    while (self->inLead >= self->blockBytes16) {
        self->captureBlock(self->inputRing + self->inRead);
        self->inRead += self->blockBytes16;
        if (self->inRead >= self->inRingSize) self->inRead = 0;
        self->inLead -= self->blockBytes16;
    }
}

void QvDeviceAudioLinux::captureBlock(const uint8_t* source) {
    const auto* in = reinterpret_cast<const int16_t*>(source);
    for (int32_t i = 0; i < samplesPerBlock; ++i) captureBlock32[i] = in[i] * 512;
    if (inputDeliver) inputDeliver(inputArg, captureBlock32, &inputInfo);
}

QvDeviceAudioLinux* createPlatformAudioDevice(QvContext* base, int rate, int channels, int frames, int buffers) {
    DeviceSizes sizes;
    if (!deviceSizes(rate, channels, frames, buffers, &sizes)) return nullptr;
    auto* device = new (std::nothrow) QvDeviceAudioLinux(base, rate, channels, frames, buffers);
    if (device && !device->valid()) {
        delete device;
        return nullptr;
    }
    return device;
}

namespace {

std::atomic<QvAudioDeviceFactoryFn> installedFactory{nullptr};
std::atomic<QvAudioFormatFn> installedFormat{nullptr};

}  // namespace

void setAudioDeviceFactory(QvAudioDeviceFactoryFn factory, QvAudioFormatFn format) {
    installedFactory.store(factory);
    installedFormat.store(format);
}

QvDeviceAudio* createAudioDevice(QvContext* base, int rate, int channels, int frames, int buffers) {
    if (QvAudioDeviceFactoryFn factory = installedFactory.load()) return factory(base, rate, channels, frames, buffers);
    return createPlatformAudioDevice(base, rate, channels, frames, buffers);
}

void getDefaultAudioFormat(int* outRate, int* outChannels, int* inRate, int* inChannels, int* frames, int* buffers) {
    if (QvAudioFormatFn format = installedFormat.load()) {
        format(outRate, outChannels, inRate, inChannels, frames, buffers);
        return;
    }
    if (outRate) *outRate = 44100;
    if (outChannels) *outChannels = 2;
    if (inRate) *inRate = 44100;
    if (inChannels) *inChannels = 2;
    if (frames) *frames = 1024;
    if (buffers) *buffers = 4;
}
