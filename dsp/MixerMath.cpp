#include "dsp/MixerMath.h"

#include "dsp/DspTables.h"

const int32_t* volumeGainTable() {
    return dsptables::kVolumeGain;
}

int64_t mulDiv60000(int64_t ms, int32_t timeBase, int32_t unitsPerMinute) {
    if (timeBase == 0) return 0;
    // 128-bit steps, so that no product of a long time can overflow.
    const __int128 units = (static_cast<__int128>(ms) * unitsPerMinute) / 60000;
    return static_cast<int64_t>(units * 60 / timeBase);
}

int64_t samplesPerBar(int32_t sampleRate, int32_t beatsPerMinute, int32_t beats, int32_t unit) {
    const int64_t rate = sampleRate > 0 ? sampleRate : 22050;
    const int64_t bpm = beatsPerMinute > 0 ? beatsPerMinute : 60;
    const int64_t n = beats > 0 ? beats : 4;
    const int64_t u = unit > 0 ? unit : 4;
    const int64_t numerator = rate * 60 * n * 4;
    const int64_t denominator = u * bpm;
    return (2 * numerator + denominator) / (2 * denominator);
}

int32_t ticksPerBar(int32_t beats, int32_t unit) {
    // Beats come from mix files: a numerator past two million would overflow, so the bar saturates instead.
    int64_t ticks = 960 * static_cast<int64_t>(beats > 0 ? beats : 4);
    if (unit == 8) ticks /= 2;
    if (unit == 16) ticks /= 4;
    return ticks > INT32_MAX ? INT32_MAX : static_cast<int32_t>(ticks);
}

int32_t rootNoteNumber(const char* name) {
    if (!name || !*name) return 60;
    int32_t note = 60;
    switch (name[0]) {
        case 'A':
            note = 57;
            break;
        case 'B':
            note = 59;
            break;
        case 'D':
            note = 62;
            break;
        case 'E':
            note = 64;
            break;
        case 'F':
            note = 65;
            break;
        case 'G':
            note = 67;
            break;
        default:
            break;
    }
    if (name[1] == '#')
        ++note;
    else if (name[1] == 'b')
        --note;
    return note;
}

const char* noteName(int32_t pitchClass, int32_t offset) {
    static const char* const kSharp[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    static const char* const kFlat[12] = {"C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B"};
    int64_t n = (static_cast<int64_t>(pitchClass) + offset) % 12;
    if (n < 0) n += 12;
    return offset >= 0 ? kSharp[n] : kFlat[n];
}
