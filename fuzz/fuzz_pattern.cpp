// Parses arbitrary text as a voice pattern, then plays and mutates what parsed, as a voice would.
#include <cstddef>
#include <cstdint>
#include <string>

#include "composer/NPattern.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    NPattern pattern;
    pattern.getRandom().setSeed(1);
    if (!pattern.parse(text.c_str())) return 0;
    // 42 steps meet every combination of the step's residues below (2, 3 and 7) once.
    for (int step = 0; step < 42; ++step) {
        if (pattern.restart() == 0) break;
        int left = 64;
        while (SubPatternNode* element = pattern.nextElement()) {
            pattern.elementVelocity(element, 100);
            if (step % 3 == 0) pattern.recordMutation(element, 60 + step % 12, 30 + step, step % 2 == 0, step % 7);
            if (--left == 0) break;
        }
    }
    QvString out;
    for (int i = 0; i < pattern.groupCount() + 1; ++i) pattern.groupText(i, out);
    for (int i = 0; i < pattern.sequenceCount() + 1; ++i) pattern.sequenceText(i, out);
    return 0;
}
