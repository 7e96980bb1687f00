#pragma once
// Hands the 16 MIDI channels out to the voices of one playing piece. Automatic requests fill channels in order,
// skipping the drum channel 9; voices that share channels stack on a channel whose owner shares and plays the
// same patch. Each channel counts its users; a channel whose last user leaves is free again.

#include <cstdint>

class Composer;
class Voice;

class MidiChannelPool {
public:
    static constexpr int kChannels = 16;
    static constexpr int kDrumChannel = 9;

    MidiChannelPool() = default;
    virtual ~MidiChannelPool() = default;
    MidiChannelPool(const MidiChannelPool&) = delete;
    MidiChannelPool& operator=(const MidiChannelPool&) = delete;

    // requested -1 (or anything outside 0..15): the pool chooses; 0..15: that channel. Returns the channel
    // (always 0..15) and counts the voice as one of its users.
    int allocate(Voice* voice, int requested, int patch);
    // One user less on the channel; channels outside 0..15 are ignored. When the voice owned it, ownership
    // passes to the first other voice of the composer on that channel.
    void release(Composer* composer, Voice* voice, int channel);
    void clear();

    int userCount(int channel) const { return valid(channel) ? counts[channel] : 0; }
    Voice* owner(int channel) const { return valid(channel) ? owners[channel] : nullptr; }
    void setOwner(int channel, Voice* voice) {
        if (valid(channel)) owners[channel] = voice;
    }
    // The lowest channel with a user, or -1.
    int firstUsedChannel() const;

    static bool valid(int channel) { return channel >= 0 && channel < kChannels; }

    int32_t counts[kChannels] = {};
    Voice* owners[kChannels] = {};
};
