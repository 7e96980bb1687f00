// Reads arbitrary bytes as a pak description and as a tempo side file.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "mixer/RaveloxPak.h"

namespace {

// A text field read from a file never grows past its bound.
void checkText(const QvString& text) {
    if (text.length() > kRaveloxTextBytes) abort();
}

// A cut text is a prefix of the text that ends on a whole character: no sequence is left short at its end.
void checkCut(const char* data, size_t size) {
    size_t n = 0;
    while (n < size && data[n]) ++n;
    const QvString whole(data, static_cast<int>(n));
    QvString cut = whole;
    cutOnWholeCharacters(cut, kRaveloxTextBytes);
    if (cut.length() > kRaveloxTextBytes || std::memcmp(cut.c_str(), whole.c_str(), static_cast<size_t>(cut.length())))
        abort();
    if (cut.length() == whole.length() || cut.length() == 0) return;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(cut.c_str());
    if ((static_cast<unsigned char>(whole.c_str()[cut.length()]) & 0xC0) == 0x80) abort();
    int lead = cut.length() - 1;
    while (lead > 0 && (bytes[lead] & 0xC0) == 0x80) --lead;
    const unsigned char b = bytes[lead];
    const int need = b >= 0xF0 && b < 0xF8 ? 4 : b >= 0xE0 && b < 0xF0 ? 3 : b >= 0xC0 && b < 0xE0 ? 2 : 1;
    if (lead + need > cut.length()) abort();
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

    checkCut(block.get(), size);

    RaveloxContentTempo tempo;
    const bool found = readTempoSideText(block.get(), n, tempo);
    checkText(tempo.tempoText);
    checkText(tempo.root);
    if (found != (tempo.bpm > 0) || tempo.bpm > 1000) abort();
    return 0;
}
