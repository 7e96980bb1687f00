// Cells hand any bytes to the MIDI-layer player, which asks the sniffer what they are before anything
// parses them: every predicate must stay inside the data.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "players/MusicContentSniffer.h"
#include "midi/QssMomR.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    static QssMomR* renderer = createMomRenderer(nullptr, nullptr);
    std::vector<uint8_t> bytes(data, data + size);  // exact size, so a read past the end is caught
    const auto n = static_cast<int32_t>(bytes.size());
    QSSMOMMETA_ANALYSE analysis;
    analysis.clear();
    sniffMusicData(&analysis, n, bytes.data(), renderer, nullptr);
    if (analysis.meta) analysis.meta->release();
    uint8_t isUrl = 0;
    isOmbrileContent(bytes.data(), n, &isUrl);
    isTrackerModule(n, bytes.data());
    isRtttlText(n, bytes.data());
    isImelodyText(n, bytes.data());
    return 0;
}
