#pragma once
// The synth volume envelope of a voice: twelve values (times, 8.24 levels and switches) read from the
// compact text "2,key value,..." and written in the long "VEU=... RT=..." form.

#include <cstdint>

#include "legacy/ZBase.h"

struct ZEngine;

struct SynthEnvelopeValues {
    int32_t veu, dlt, at, al, uea, ht, are, sl, ued, dct, dce, rt;
};

class SynthEnvelopeParser : public ZBaseObject {
public:
    explicit SynthEnvelopeParser(ZEngine* engine);

    void resetDefaults();
    // 1, or 0 for a null text; "?" or an empty text leaves the defaults; texts that do not begin with '2'
    // are read as the long form.
    int parse(const char* text);
    // The long form into out (size bytes); "?" when every value is at its default.
    void format(char* out, int size) const;

    ZEngine* engine;
    SynthEnvelopeValues values;

private:
    void parseCompact(const char* text);
    void parseLong(const char* text);
    int32_t* field(int key);
};
