#include "composer/MidiChannelPool.h"

#include "composer/ObComposer.h"
#include "composer/ObVoice.h"

int MidiChannelPool::allocate(Voice* voice, int requested, int patch) {
    if (requested < -1 || requested >= kChannels) requested = -1;
    if (requested == -1) {
        const bool sharing = voice && voice->channelSharing;
        for (int c = 0; c < kChannels; ++c) {
            if (c == kDrumChannel) continue;
            if (counts[c] == 0) {
                counts[c] = 1;
                owners[c] = voice;
                return c;
            }
            if (!sharing) continue;
            // A sharing voice only stacks where the owner shares the same patch; anywhere else it would be given
            // a channel it is not counted on, and its later release would take a count that is not its own.
            const Voice* holder = owners[c];
            if (holder && holder->channelSharing && holder->patch == patch) {
                ++counts[c];
                return c;
            }
        }
        requested = 0;
    }
    ++counts[requested];
    if (!owners[requested]) owners[requested] = voice;
    return requested;
}

void MidiChannelPool::release(Composer* composer, Voice* voice, int channel) {
    if (!valid(channel)) return;
    if (counts[channel] > 0) --counts[channel];
    if (counts[channel] == 0) {
        owners[channel] = nullptr;
        return;
    }
    if (owners[channel] != voice) return;
    owners[channel] = nullptr;
    if (!composer) return;
    TQvElementList<Voice>& voices = composer->getVoices();
    voices.lock();
    for (TQvElementListWalker<Voice> walk(voices); Voice* other = walk.next();) {
        if (other != voice && other->midiChannel == channel) {
            owners[channel] = other;
            break;
        }
    }
    voices.unlock();
}

void MidiChannelPool::clear() {
    for (int c = 0; c < kChannels; ++c) {
        counts[c] = 0;
        owners[c] = nullptr;
    }
}

int MidiChannelPool::firstUsedChannel() const {
    for (int c = 0; c < kChannels; ++c) {
        if (counts[c] != 0) return c;
    }
    return -1;
}
