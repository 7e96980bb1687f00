// Reads arbitrary bytes as a pak description and as a tempo side file.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "mixer/RaveloxPak.h"

namespace {

// A text field read from a file never grows past its bound and never ends inside a UTF-8 sequence.
void checkText(const QvString& text) {
    if (text.length() > kRaveloxTextBytes) abort();
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text.c_str());
    if (text.length() > 0 && text.length() == kRaveloxTextBytes) {
        int lead = text.length() - 1;
        while (lead > 0 && (bytes[lead] & 0xC0) == 0x80) --lead;
        const unsigned char b = bytes[lead];
        const int need = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
        if (lead + need < text.length()) abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact-size block without terminator, so reading past the range is caught.
    std::unique_ptr<char[]> block(new char[size ? size : 1]);
    if (size) std::memcpy(block.get(), data, size);
    const int n = static_cast<int>(size);

    RaveloxPak pak;
    pak.folderName = "Fuzz";
    pak.path = "quorvane/ravelox/paks/Fuzz";
    readPakDescription(block.get(), n, pak);
    checkText(pak.displayName);
    checkText(pak.scaleName);
    checkText(pak.root);
    if (pak.displayName.isEmpty() || pak.tempo < 0 || pak.tempo > 1000) abort();
    for (int flag : {pak.outside, pak.exportAllowed, pak.recordings, pak.pitchShift, pak.timeStretch, pak.hidden})
        if (flag != 0 && flag != 1) abort();

    RaveloxContentTempo tempo;
    const bool found = readTempoSideText(block.get(), n, tempo);
    checkText(tempo.tempoText);
    checkText(tempo.root);
    if (found != (tempo.bpm > 0) || tempo.bpm > 1000) abort();
    return 0;
}
