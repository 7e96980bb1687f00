#include "plugin/QvPluginAudioFormat.h"

#include <atomic>

namespace {

std::atomic<int> formatRate{44100};
std::atomic<int> formatChannels{2};
std::atomic<int> formatFrames{1024};
std::atomic<int> formatBuffers{6};

}  // namespace

void getPluginAudioFormat(int* outRate, int* outChannels, int* inRate, int* inChannels, int* frames, int* buffers) {
    const int rate = formatRate.load();
    if (outRate) *outRate = rate;
    if (inRate) *inRate = rate;
    if (outChannels) *outChannels = formatChannels.load();
    if (inChannels) *inChannels = formatChannels.load();
    if (frames) *frames = formatFrames.load();
    if (buffers) *buffers = formatBuffers.load();
}

void notePluginAudioFormat(int rate, int channels, int frames, int buffers) {
    formatRate.store(rate);
    formatChannels.store(channels);
    formatFrames.store(frames);
    formatBuffers.store(buffers);
}

void notePluginAudioRate(int rate) { formatRate.store(rate); }

void resetPluginAudioFormat() { notePluginAudioFormat(44100, 2, 1024, 6); }
