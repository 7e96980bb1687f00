#include "legacy/SynthEnvelopeParser.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/QvString.h"
#include "legacy/EngineNumber.h"
#include "legacy/UlvString.h"

namespace {

constexpr const char* kKeys[12] = {"VEU", "DLT", "AT", "AL", "UEA", "HT", "ARE", "SL", "UED", "DCT", "DCE", "RT"};
constexpr bool kIsLevel[12] = {false, false, false, true, false, false, true, true, false, false, true, false};
constexpr const char* kDefaultText = "VEU=1 DLT=0 AT=10 AL=1 UEA=0 HT=10 ARE=.3 SL=.5 UED=0 DCT=10 DCE=.1 RT=200";

int32_t readField(const char* value, bool level) {
    return level ? parseEngineNumber(value, 1) : static_cast<int32_t>(std::atol(value));
}

}  // namespace

SynthEnvelopeParser::SynthEnvelopeParser(ZEngine* engine) : engine(engine) {
    resetDefaults();
}

void SynthEnvelopeParser::resetDefaults() {
    values = {1, 0, 10, 0x1000000, 0, 10, 5033165, 8388608, 0, 10, 1677721, 200};
}

int32_t* SynthEnvelopeParser::field(int key) {
    return key >= 0 && key < 12 ? &values.veu + key : nullptr;
}

int SynthEnvelopeParser::parse(const char* text) {
    if (!text) return 0;
    resetDefaults();
    if (text[0] == 0 || std::strcmp(text, "?") == 0) return 1;
    if (text[0] == '2') parseCompact(text + 1);
    else parseLong(text);
    return 1;
}

void SynthEnvelopeParser::parseCompact(const char* p) {
    // A first item may stand right after the "2" as well as after its comma.
    if (*p == ',') ++p;
    while (*p) {
        const char* end = std::strchr(p, ',');
        size_t n = end ? static_cast<size_t>(end - p) : std::strlen(p);
        std::string item(p, n);
        if (!item.empty()) {
            int key = hexDigitValue(item[0]);
            if (key >= 0 && key < 12) *field(key) = readField(item.c_str() + 1, kIsLevel[key]);
        }
        p += n;
        if (*p == ',') ++p;
    }
}

void SynthEnvelopeParser::parseLong(const char* text) {
    // Items "KEY=value" separated by blanks; keys compare without regard to case.
    char word[64];
    const char* p = text;
    for (;;) {
        p = nextWord(p, word, sizeof word);
        if (!word[0]) break;
        char* eq = std::strchr(word, '=');
        if (!eq) continue;
        *eq = 0;
        for (int k = 0; k < 12; ++k) {
            if (qvStricmp(word, kKeys[k]) == 0) *field(k) = readField(eq + 1, kIsLevel[k]);
        }
    }
}

void SynthEnvelopeParser::format(char* out, int size) const {
    if (!out || size <= 0) return;
    char al[kDecimalTextSize], are[kDecimalTextSize], sl[kDecimalTextSize], dce[kDecimalTextSize];
    formatDecimal(al, values.al / 16777216.0, 3);
    formatDecimal(are, values.are / 16777216.0, 3);
    formatDecimal(sl, values.sl / 16777216.0, 2);
    formatDecimal(dce, values.dce / 16777216.0, 3);
    std::snprintf(out, static_cast<size_t>(size),
                  "VEU=%d DLT=%ld AT=%ld AL=%s UEA=%d HT=%ld ARE=%s SL=%s UED=%d DCT=%ld DCE=%s RT=%ld", values.veu,
                  static_cast<long>(values.dlt), static_cast<long>(values.at), al, values.uea,
                  static_cast<long>(values.ht), are, sl, values.ued, static_cast<long>(values.dct), dce,
                  static_cast<long>(values.rt));
    if (qvStricmp(out, kDefaultText) == 0) std::snprintf(out, static_cast<size_t>(size), "?");
}
