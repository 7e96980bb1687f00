#include "mixer/RaveloxOfflineMixdown.h"

#include "sound/QvDeviceAudio.h"

namespace {

struct OfflineState {
    RaveloxOutputBinding* binding = nullptr;
    QssBlockFormat format{};
    bool prepared = false;
};

OfflineState& state() {
    static OfflineState s;
    return s;
}

}  // namespace

bool bindOfflineMixdown(RaveloxOutputBinding* binding) {
    state().binding = binding;
    return true;
}

bool prepareOfflineMixdown() {
    OfflineState& s = state();
    if (!s.binding) return false;
    int outRate = 0, outChannels = 0, inRate = 0, inChannels = 0, frames = 0, buffers = 0;
    getDefaultAudioFormat(&outRate, &outChannels, &inRate, &inChannels, &frames, &buffers);
    QssBlockFormat& f = s.format;
    f.size = static_cast<int32_t>(sizeof(QssBlockFormat));
    f.sampleRate = s.binding->format.sampleRate;
    f.channels = s.binding->format.channels;
    f.frames = frames > 0 ? frames : 1024;
    s.binding->format.frames = f.frames;
    f.samples = f.frames * f.channels;
    f.bytes = f.samples * 4;
    if (s.binding->observer) s.binding->observer->configure(&f);
    s.prepared = true;
    return true;
}

void resetOfflineMixdown() {}

void releaseOfflineMixdown(RaveloxOutputBinding* binding) {
    OfflineState& s = state();
    if (s.binding != binding) return;
    s.binding = nullptr;
    s.prepared = false;
}

RaveloxOutputBinding* offlineRenderBinding() {
    return state().binding;
}
const QssBlockFormat& offlineBlockFormat() {
    return state().format;
}
bool offlineMixdownPrepared() {
    return state().prepared;
}
void clearOfflineMixdownPrepared() {
    state().prepared = false;
}
