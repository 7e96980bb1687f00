#include "fx/SpMidiPolyphony.h"

#include <cstring>

#include "midi/QvMidiEventList.h"

namespace {

// The sounding notes and their counts while a chain is followed.
struct NoteTracker {
    uint8_t sounding[kSpMidiChannels][128];
    int32_t perChannel[kSpMidiChannels];
    int32_t overall;

    NoteTracker() { clear(); }
    void clear() {
        std::memset(sounding, 0, sizeof sounding);
        std::memset(perChannel, 0, sizeof perChannel);
        overall = 0;
    }
    // Follows one event; true when it started a note.
    bool follow(int status, int channel, int note, int velocity) {
        const int kind = status & 0xF0;
        if (kind == 0x90 && velocity > 0) {
            if (sounding[channel][note]) {
                --perChannel[channel];
                --overall;
            }
            sounding[channel][note] = 1;
            ++perChannel[channel];
            ++overall;
            return true;
        }
        if ((kind == 0x80 || kind == 0x90) && sounding[channel][note]) {
            sounding[channel][note] = 0;
            --perChannel[channel];
            --overall;
        }
        return false;
    }
};

// The fields of a short event, or false for one the analysis skips: long messages, and data bytes
// with the top bit set, which no valid message carries.
bool shortMessage(const qv_midi_event* e, int& status, int& data1, int& data2) {
    if (e->length >= 5) return false;
    status = e->bytes[0];
    data1 = e->bytes[1];
    data2 = e->bytes[2];
    return data1 < 128;
}

}  // namespace

int32_t countSpMidiPolyphony(const qv_midi_event* first, int32_t* perChannelMax, int32_t* usage) {
    NoteTracker tracker;
    int32_t highest = 0;
    for (const qv_midi_event* e = first; e; e = e->next) {
        int status = 0, data1 = 0, data2 = 0;
        if (!shortMessage(e, status, data1, data2)) continue;
        const int channel = status & 0x0F;
        if (tracker.follow(status, channel, data1, data2)) {
            if (tracker.overall > highest) highest = tracker.overall;
            if (perChannelMax && tracker.perChannel[channel] > perChannelMax[channel])
                perChannelMax[channel] = tracker.perChannel[channel];
            if (usage && channel == 9) usage[9 * 128 + data1] = 1;
        } else if (usage && (status & 0xF0) == 0xC0 && channel != 9) {
            usage[channel * 128 + data1] = 1;
        }
    }
    return highest;
}

void buildSpMidiMipMessage(const qv_midi_event* first, uint8_t* out, const int32_t* priority, int32_t count,
                           int32_t* mip) {
    if (!out) return;
    if (count < 0 || !priority) count = 0;
    if (count > kSpMidiChannels) count = kSpMidiChannels;
    int n = 0;
    out[n++] = 0xF0;
    out[n++] = 0;
    out[n++] = 0x7F;
    out[n++] = 0x7F;
    out[n++] = 0x0B;
    out[n++] = 0x01;
    bool included[kSpMidiChannels] = {};
    NoteTracker tracker;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t channel = priority[i];
        if (channel < 0 || channel >= kSpMidiChannels) {
            if (mip) mip[i] = 0;
            continue;
        }
        included[channel] = true;
        tracker.clear();
        int32_t highest = 0;
        for (const qv_midi_event* e = first; e; e = e->next) {
            int status = 0, data1 = 0, data2 = 0;
            if (!shortMessage(e, status, data1, data2) || !included[status & 0x0F]) continue;
            if (tracker.follow(status, status & 0x0F, data1, data2) && tracker.overall > highest)
                highest = tracker.overall;
        }
        if (highest > 127) highest = 127;
        if (mip) mip[i] = highest;
        out[n++] = static_cast<uint8_t>(channel);
        out[n++] = static_cast<uint8_t>(highest);
    }
    out[n++] = 0xF7;
    out[1] = static_cast<uint8_t>(n - 2);
}
