#include "composer/NPatternScale.h"

#include <climits>

namespace {

int saturate(int64_t v) {
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

int positiveClasses(const int32_t weights[12], int offsets[12]) {
    int k = 0;
    for (int i = 0; i < 12; ++i)
        if (weights[i] > 0) offsets[k++] = i;
    return k;
}

int pitchClass(int64_t v) {
    const int64_t m = v % 12;
    return static_cast<int>(m < 0 ? m + 12 : m);
}

}  // namespace

int64_t lowerByOctaves(int64_t pitch, int64_t ceiling) {
    if (pitch <= ceiling) return pitch;
    return pitch - 12 * ((pitch - ceiling + 11) / 12);
}

int scaleDegreeToPitch(const int32_t weights[12], int root, int low, int degree) {
    const int64_t base = lowerByOctaves(root, static_cast<int64_t>(low) + 11);
    int offsets[12];
    const int k = weights ? positiveClasses(weights, offsets) : 0;
    if (k == 0 || degree < 1) return saturate(base);
    const int64_t n = static_cast<int64_t>(degree) - 1;
    return saturate(base + 12 * (n / k) + offsets[n % k]);
}

int scalePitchToDegree(const int32_t weights[12], int root, int low, int pitch) {
    const int64_t base = lowerByOctaves(root, static_cast<int64_t>(low) + 11);
    int offsets[12];
    const int k = weights ? positiveClasses(weights, offsets) : 0;
    if (k == 0) return 1;
    int64_t d = static_cast<int64_t>(pitch) - base;
    if (d < 0) d += 12 * ((-d + 11) / 12);
    const int64_t semitones = d + 1;
    int64_t count = (semitones / 12) * k;
    const int rest = static_cast<int>(semitones % 12);
    for (int i = 0; i < k && offsets[i] < rest; ++i) ++count;
    return saturate(count);
}

int scaleIntervalPitch(const int32_t weights[12], int root, int source, int steps) {
    if (!weights || steps == 0) return source;
    const int dir = steps > 0 ? 1 : -1;
    const int pc = pitchClass(static_cast<int64_t>(source) - root);
    // Distances 1..12 from the source, in the direction of travel, to the classes that count.
    int distances[12];
    int k = 0;
    for (int j = 1; j <= 12; ++j)
        if (weights[pitchClass(static_cast<int64_t>(pc) + dir * j)] > 0) distances[k++] = j;
    if (k == 0) return source;
    const int64_t n = (steps > 0 ? static_cast<int64_t>(steps) : -static_cast<int64_t>(steps)) - 1;
    return saturate(static_cast<int64_t>(source) + dir * (12 * (n / k) + distances[n % k]));
}
