#pragma once
// A host's transport for the plug-in tests: playing or not, its tempo and the sample position it reports.

#include <juce_audio_basics/juce_audio_basics.h>

namespace plugintest {

class HostPlayHead : public juce::AudioPlayHead {
public:
    juce::Optional<PositionInfo> getPosition() const override {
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
};

}  // namespace plugintest
