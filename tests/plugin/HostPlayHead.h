#pragma once
// A host's transport for the plug-in tests: playing or not, its tempo and the sample position it reports, in
// every block or only in the next few.

#include <juce_audio_basics/juce_audio_basics.h>

namespace plugintest {

class HostPlayHead : public juce::AudioPlayHead {
public:
    juce::Optional<PositionInfo> getPosition() const override {
        if (positionsLeft == 0) return {};
        if (positionsLeft > 0) --positionsLeft;
        PositionInfo p;
        p.setIsPlaying(playing);
        p.setBpm(bpm);
        p.setTimeInSamples(samples);
        p.setTimeInSeconds(rate > 0 ? static_cast<double>(samples) / rate : 0.0);
        return p;
    }
    bool playing = false;
    double bpm = 120.0;
    double rate = 44100.0;
    int64_t samples = 0;
    // -1: a position in every block; n: n more, then none (as an LV2 host that sends one only at a change).
    mutable int positionsLeft = -1;
};

}  // namespace plugintest
