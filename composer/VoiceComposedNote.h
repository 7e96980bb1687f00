#pragma once
// The record in which notes travel inside the composition engine: notes and rests the voices compose, input
// notes queued on listening voices, and the notes of the shared note pool. Records come from a preallocated
// pool so that the audio thread can make and drop them without touching the general allocator.

#include <cstddef>
#include <cstdint>

class Voice;

class VoiceComposedNote {
public:
    // A duration of this value means the note is held until the voice's next note.
    static constexpr int64_t kHeld = 0x1FFFFF;

    VoiceComposedNote(int32_t documentId, int64_t start, int64_t bar, int64_t offset, int32_t pitch, int64_t duration,
                      uint8_t harmonic, uint8_t noteOn, int32_t velocity, Voice* voice)
        : documentId(documentId),
          start(start),
          bar(bar),
          offset(offset),
          pitch(pitch),
          duration(duration),
          harmonic(harmonic),
          noteOn(noteOn),
          velocity(velocity),
          voice(voice) {}
    virtual ~VoiceComposedNote() = default;
    VoiceComposedNote(const VoiceComposedNote&) = delete;
    VoiceComposedNote& operator=(const VoiceComposedNote&) = delete;

    // From the record pool; the general allocator only once the pool is exhausted. Null when memory is short.
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block) noexcept;

    bool isHeld() const { return duration == kHeld; }
    int64_t end() const { return start + duration; }

    int32_t documentId;  // run-time id of the document whose voice made the note
    int64_t start;       // ticks
    int64_t bar;         // start / bar ticks
    int64_t offset;      // start mod bar ticks
    int32_t pitch;       // MIDI note number
    int64_t duration;    // ticks, or kHeld
    uint8_t harmonic;    // 1 for a note-on others may harmonise with (any channel but 9)
    uint8_t noteOn;      // 1 note on, 0 note off
    int32_t velocity;    // 0..127
    Voice* voice;        // the voice the note belongs to; not owned
};
