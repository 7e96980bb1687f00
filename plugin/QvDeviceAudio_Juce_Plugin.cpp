#include "plugin/QvDeviceAudio_Juce_Plugin.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "base/QvContext.h"
#include "sound/QssAomDevice.h"
#include "sound/QssConvert.h"
#include "sound/QssFxP.h"

namespace {

int32_t clampRate(int rate) { return std::clamp<int32_t>(rate, QvDeviceAudio_Juce_Plugin::kMinRate, QvDeviceAudio_Juce_Plugin::kMaxRate); }

int32_t* newSamples(int32_t count) {
    auto* samples = new (std::nothrow) int32_t[static_cast<size_t>(count)];
    if (samples) std::memset(samples, 0, sizeof(int32_t) * static_cast<size_t>(count));
    return samples;
}

AudioBlockDesc blockDesc(int32_t* data, int32_t frames, int32_t rate) {
    AudioBlockDesc d;
    d.channels = QvDeviceAudio_Juce_Plugin::kChannels;
    d.bits = 32;
    d.frames = frames;
    d.data = data;
    d.sampleRate = rate;
    return d;
}

// One side's converter with its host-rate buffer. A side whose converter or buffer cannot be made
// (or would convert to 0 frames) runs unconverted, in engine blocks.
void makeConverter(QvSrconvDesc* desc, const int32_t* hostFrames, QvDspLibSrconv** converter, int32_t** buffer,
                   int32_t* frames) {
    *converter = QvDspLibSrconv::create(desc);
    if (*converter && *hostFrames > 0) *buffer = newSamples(QvDeviceAudio_Juce_Plugin::kChannels * *hostFrames);
    if (!*buffer) {
        delete *converter;
        *converter = nullptr;
        return;
    }
    *frames = *hostFrames;
}

}  // namespace

int32_t hostSampleToFixed(float sample) {
    const double scaled = static_cast<double>(sample) * 16777216.0;
    if (scaled != scaled) return 0;
    if (scaled >= 2147483647.0) return INT32_MAX;
    if (scaled <= -2147483647.0) return -INT32_MAX;
    return static_cast<int32_t>(scaled);
}

QvDeviceAudio_Juce_Plugin::QvDeviceAudio_Juce_Plugin(QvContext* base, int rate)
    : baseContext(base),
      engineRate(clampRate(rate)),
      currentHostRate(engineRate),
      // Made with the device, not at the transport's start: start and stop run on the host's audio thread.
      outputBlock(newSamples(kSamples)),
      inputBlock(newSamples(kSamples)) {}

QvDeviceAudio_Juce_Plugin::~QvDeviceAudio_Juce_Plugin() {
    stop();
    deleteConverters();
    delete[] outputBlock;
    delete[] inputBlock;
}

int QvDeviceAudio_Juce_Plugin::startOutput() {
    ++starts;
    return 0;
}
void QvDeviceAudio_Juce_Plugin::stopOutput() { --starts; }
int QvDeviceAudio_Juce_Plugin::startInput() {
    ++starts;
    return 0;
}
void QvDeviceAudio_Juce_Plugin::stopInput() { --starts; }

void QvDeviceAudio_Juce_Plugin::deleteConverters() {
    delete outputConverter;
    delete inputConverter;
    delete[] outConverterBuffer;
    delete[] inConverterBuffer;
    outputConverter = inputConverter = nullptr;
    outConverterBuffer = inConverterBuffer = nullptr;
    outConverterFrames = inConverterFrames = 0;
}

void QvDeviceAudio_Juce_Plugin::setHostRate(int rate) {
    deleteConverters();
    currentHostRate = clampRate(rate);
    if (currentHostRate == engineRate) return;
    QvSrconvDesc out{24, kChannels, engineRate, kFrames, currentHostRate, 0};
    makeConverter(&out, &out.destinationFrames, &outputConverter, &outConverterBuffer, &outConverterFrames);
    QvSrconvDesc in{24, kChannels, currentHostRate, 0, engineRate, kFrames};
    makeConverter(&in, &in.sourceFrames, &inputConverter, &inConverterBuffer, &inConverterFrames);
    inputFramesWanted = inputConverter ? inConverterFrames : kFrames;
    inputFillPosition = 0;
}

void QvDeviceAudio_Juce_Plugin::start() {
    stop();
    if (baseContext) {
        baseContext->resetMidiInput();
        baseContext->setMidiInputEnabled(false);
    }
    if (!outputBlock || !inputBlock) return;
    std::memset(outputBlock, 0, sizeof(int32_t) * kSamples);
    std::memset(inputBlock, 0, sizeof(int32_t) * kSamples);
    outputFramesLeft = 0;
    outputReadPosition = 0;
    inputFramesWanted = inputConverter ? inConverterFrames : kFrames;
    inputFillPosition = 0;
    active = true;
    const QssBlockFormat format{24, engineRate, kChannels, kFrames, kSamples, kSamples * 4};
    if (inputPrepare) inputPrepare(inputArg, &format);
    if (outputPrepare) outputPrepare(outputArg, &format);
}

void QvDeviceAudio_Juce_Plugin::stop() {
    active = false;
    if (baseContext) baseContext->endMidiInput();
}

void QvDeviceAudio_Juce_Plugin::deliverInput() {
    if (inputConverter) {
        const AudioBlockDesc source = blockDesc(inConverterBuffer, inConverterFrames, currentHostRate);
        AudioBlockDesc destination = blockDesc(inputBlock, kFrames, engineRate);
        inputConverter->convert(&source, &destination, true);
    }
    if (inputDeliver) inputDeliver(inputArg, inputBlock, &inputInfo);
    inputFramesWanted = inputConverter ? inConverterFrames : kFrames;
    inputFillPosition = 0;
}

void QvDeviceAudio_Juce_Plugin::renderOutput() {
    // Clients render into a cleared block.
    std::memset(outputBlock, 0, sizeof(int32_t) * kSamples);
    if (outputRender) outputRender(outputArg, outputBlock, &outputInfo);
    if (outputConverter) {
        const AudioBlockDesc source = blockDesc(outputBlock, kFrames, engineRate);
        AudioBlockDesc destination = blockDesc(outConverterBuffer, outConverterFrames, currentHostRate);
        outputConverter->convert(&source, &destination, true);
        outputFramesLeft = outConverterFrames;
    } else {
        outputFramesLeft = kFrames;
    }
    outputReadPosition = 0;
}

void QvDeviceAudio_Juce_Plugin::processHostBlock(float* const* channels, int frames, int inputs, int outputs) {
    if (!channels || frames <= 0) return;
    inputs = std::max(inputs, 0);
    outputs = std::max(outputs, 0);
    for (int c = inputs; c < outputs; ++c)
        if (channels[c]) std::memset(channels[c], 0, sizeof(float) * static_cast<size_t>(frames));

    if (active) {
        const int32_t whole = inputConverter ? inConverterFrames : kFrames;
        int32_t* target = inputConverter ? inConverterBuffer : inputBlock;
        int32_t p = 0;
        int32_t r = frames;
        while (r > 0) {
            if (inputFillPosition >= whole) deliverInput();
            const int32_t count = std::min(r, inputFramesWanted);
            int j = 0;
            for (int c = 0; c < std::min(kChannels, inputs); ++c) {
                const float* in = channels[c];
                if (!in) continue;
                int32_t* to = target + static_cast<size_t>(inputFillPosition) * kChannels + j;
                for (int32_t f = 0; f < count; ++f) to[f * kChannels] = hostSampleToFixed(in[p + f]);
                ++j;
            }
            p += count;
            inputFramesWanted -= count;
            inputFillPosition += count;
            r -= count;
        }
        if (inputFillPosition >= whole) deliverInput();
    }

    if (active) {
        constexpr float kScale = 1.0f / 16777216.0f;
        int32_t p = 0;
        int32_t r = frames;
        while (r > 0) {
            if (outputFramesLeft == 0) renderOutput();
            const int32_t* source = outputConverter ? outConverterBuffer : outputBlock;
            const int32_t count = std::min(r, outputFramesLeft);
            int j = 0;
            for (int c = 0; c < std::min(kChannels, outputs); ++c) {
                float* out = channels[c];
                if (!out) continue;
                const int32_t* from = source + static_cast<size_t>(outputReadPosition) * kChannels + j;
                for (int32_t f = 0; f < count; ++f) out[p + f] = static_cast<float>(from[f * kChannels]) * kScale;
                ++j;
            }
            p += count;
            outputFramesLeft -= count;
            outputReadPosition += count;
            r -= count;
        }
    }
}

QvDeviceAudio_Juce_Plugin* createPluginAudioDevice(QvContext* base, int engineRate) {
    return new (std::nothrow) QvDeviceAudio_Juce_Plugin(base, engineRate);
}
