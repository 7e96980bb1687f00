#pragma once
// Scalable Polyphony MIDI analysis of a chain of MIDI events: how many notes sound at once, overall
// and per channel, which programs and drum notes a piece uses, and the Maximum Instantaneous
// Polyphony message for a list of channels in priority order. The chain's order is the order of
// the analysis; event times are not read. Only short messages (under 5 bytes) count, and a note-on
// of a note that already sounds counts it once.

#include <cstdint>

class qv_midi_event;

constexpr int kSpMidiChannels = 16;
constexpr int kSpMidiMaxMessageBytes = 7 + 2 * kSpMidiChannels;

// Fills perChannelMax[16] with each channel's highest count of sounding notes and marks usage[16 x
// 128]: drum notes played on channel 10 (index 9) and programs chosen on the others. Both arrays
// are only raised or set, so the caller clears them first. Answers the highest overall count.
int32_t countSpMidiPolyphony(const qv_midi_event* first, int32_t* perChannelMax, int32_t* usage);

// Writes the MIP message in the form of a MIDI file's system-exclusive event: F0, the count of the
// bytes that follow, 7F 7F 0B 01, one channel and MIP pair per entry of the priority list, F7.
// Entry i's MIP is the highest count of the channels priority[0 .. i] together, at most 127, and is
// stored in mip[i]. A list longer than 16 channels is cut to 16, and an entry outside 0 .. 15 adds
// no channel and no pair (its mip is 0), so out needs at most kSpMidiMaxMessageBytes bytes.
void buildSpMidiMipMessage(const qv_midi_event* first, uint8_t* out, const int32_t* priority, int32_t count,
                           int32_t* mip);
