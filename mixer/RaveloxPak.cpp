#include "mixer/RaveloxPak.h"

#include <cstring>

#include "base/QvAttributes.h"

namespace {

// The bytes a UTF-8 sequence with this lead byte takes (1 for a byte that leads none).
int sequenceLength(unsigned char lead) {
    if (lead >= 0xF0 && lead < 0xF8) return 4;
    if (lead >= 0xE0 && lead < 0xF0) return 3;
    if (lead >= 0xC0 && lead < 0xE0) return 2;
    return 1;
}

}  // namespace

void cutOnWholeCharacters(QvString& text, int maxBytes) {
    if (text.length() <= maxBytes) return;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text.c_str());
    int end = maxBytes;
    // Step back over continuation bytes to the lead byte of the sequence that would be split.
    while (end > 0 && (bytes[end] & 0xC0) == 0x80) --end;
    // Text that was not well-formed may still end in lead bytes short of their sequences: they go too.
    while (end > 0) {
        int lead = end - 1;
        while (lead > 0 && (bytes[lead] & 0xC0) == 0x80) --lead;
        if (lead + sequenceLength(bytes[lead]) <= end) break;
        end = lead;
    }
    QvString cut(text.c_str(), end);
    text = cut;
}

namespace {

void readText(const char* text, int length, const char* name, QvString& out, const char* def) {
    getAttributeString(text, length, name, out, def);
    cutOnWholeCharacters(out, kRaveloxTextBytes);
}

// A flag is off only when its value says 0; anything else, or nothing, leaves it on.
int readFlag(const char* text, int length, const char* name) {
    return getAttributeInt(text, length, name, 1) == 0 ? 0 : 1;
}

}  // namespace

int readPakDescription(const char* text, int length, RaveloxPak& pak) {
    pak.displayName = pak.folderName;
    pak.scaleName.clear();
    pak.root.clear();
    pak.tempo = 0;
    pak.hidden = 0;
    pak.outside = pak.exportAllowed = pak.recordings = pak.pitchShift = pak.timeStretch = 1;
    if (!text || length <= 0) return 0;
    int spanLength = 0;
    const char* span = findTextBetween(text, length, "<pak", ">", &spanLength);
    if (!span) return -999;
    readText(span, spanLength, "displayname", pak.displayName, pak.folderName.c_str());
    if (pak.displayName.isEmpty()) pak.displayName = pak.folderName;
    readText(span, spanLength, "scale", pak.scaleName, "");
    readText(span, spanLength, "root", pak.root, "");
    const int tempo = getAttributeInt(span, spanLength, "tempo", 0);
    pak.tempo = tempo > 0 && tempo <= 1000 ? tempo : 0;
    pak.hidden = getAttributeInt(span, spanLength, "hidden", 0) == 1 ? 1 : 0;
    pak.outside = readFlag(span, spanLength, "outside");
    pak.exportAllowed = readFlag(span, spanLength, "export");
    pak.recordings = readFlag(span, spanLength, "recordings");
    pak.pitchShift = readFlag(span, spanLength, "pitchshift");
    pak.timeStretch = readFlag(span, spanLength, "timestretch");
    return 0;
}

bool readTempoSideText(const char* text, int length, RaveloxContentTempo& out) {
    out = RaveloxContentTempo();
    if (!text || length <= 0) return false;
    int spanLength = 0;
    const char* span = findTextBetween(text, length, "<ravelox_meta", ">", &spanLength);
    if (!span) return false;
    readText(span, spanLength, "tempo", out.tempoText, "");
    readText(span, spanLength, "root", out.root, "");
    const int bpm = out.tempoText.isNotEmpty() ? out.tempoText.toLong() : 0;
    // A tempo the mixer cannot fit bars to is no tempo.
    out.bpm = bpm > 0 && bpm <= 1000 ? bpm : 0;
    return out.bpm > 0;
}

bool isStandardPak(const char* folderName) {
    static const char* const kStandard[] = {
        "QV_Ombrile_Seed",    "ZZZ_Rests",         "QV_BellsMetalsArps", "QV_DroneMaker1",  "QV_OB_GenDrums1",
        "QV_GenDrums1_OWt",   "QV_OB_GenDrums2",   "QV_GenDrums2_OWt",   "QV_OB_GenElements1",
        "QV_GenElements1_Synth", "QV_GenMix1_DMaj", "QV_GenMix2_DMaj",   "QV_GenMix3_DMaj", "QV_GenMix4_DMaj",
        "QV_GenMix5_DMaj",    "QV_GenMix6",        "QV_GenMix7",         "QV_LoopBeats1",   "QV_LoopBeats2",
        "User_Content",
    };
    if (!folderName) return false;
    for (const char* name : kStandard)
        if (std::strcmp(name, folderName) == 0) return true;
    return false;
}
