#pragma once
// One synth module definition of the older engine: read from its compact text ("2", the module type as
// a compact key, then sections P parameters, I inputs and T description) and written in its long form of
// quoted attributes t, p, d and i.

#include <array>
#include <cstdint>
#include <string>

#include "legacy/UlvList.h"

struct ZEngine;

class EffectParserParameterNode : public ZBaseObject {
public:
    explicit EffectParserParameterNode(std::string text) : text(std::move(text)) {}
    std::string text;  // TAG=value
};

class EffectParserInputNode : public ZBaseObject {
public:
    EffectParserInputNode(int32_t source, int32_t kind, float level) : source(source), kind(kind), level(level) {}
    int32_t source;
    int32_t kind;
    float level;
};

// The VirtualWave module's wave: a grid of 24 columns by 8 rows (3 used) and up to 32 segments.
struct EffectWaveData {
    static constexpr int kColumns = 24;
    static constexpr int kRows = 8;
    static constexpr int kSegments = 32;
    int32_t grid[kColumns * kRows];
    int32_t segmentCount;
    int32_t vwel;
    int32_t marker;
    int32_t segmentTime[kSegments];
    int32_t segmentSwitch[kSegments * kRows];
    int32_t segmentLevel[kSegments * kRows];
    int32_t segmentTail[kSegments];
};

// Every parameter value of every module type at once; a tag that several types list is one value.
struct EffectParameterBlock {
    static constexpr int kTagCount = 96;
    int32_t moduleType = 0;
    std::array<int32_t, kTagCount> integers{};
    std::array<float, kTagCount> decimals{};
    EffectWaveData wave{};
    std::string waveText;  // at most 1,610 characters; empty for none
};

// The module parameter defaults, the same for every engine instance.
const EffectParameterBlock& moduleDefaults();

// Reads a compact key ("1".."e" for 1..14, "f0".."fe" for 15..29, ...); *consumed gets its length.
int readCompactKey(const char* text, int* consumed);
// The tag of a module type's compact key; empty when the type lists no such key.
const char* effectTagForKey(int moduleType, int key);

class EffectParser : public ZBaseObject {
public:
    static constexpr int kOutputSize = 32000;

    explicit EffectParser(ZEngine* engine) : engine(engine) {}

    // 1 on success, 0 on failure (what was read before the failure stays, the block keeps its values).
    // Texts that begin with '2' are compact, others full; "?" or an empty text gives the empty definition.
    int parse(const char* text);
    // The long form into out (size bytes, 32,000 from the callers); "?" for the empty definition.
    void format(char* out, int size);
    // The long form whole.
    std::string formatText();

    ZEngine* engine;
    UlvList parameters{deleteEngineObject};
    UlvList inputs{deleteEngineObject};
    EffectParameterBlock block;
    std::string typeText;
    std::string description;

    void setParameterList(const std::string& text);
    void setInputList(const std::string& text);
    void applyParameterNodes();
    void setParameterByTag(const char* tag, const char* value);
    void formatWaveData();
    // False (and nothing stored) for a text of another version, too many rows, columns or segments, or too short.
    bool parseWaveData(const char* text);

private:
    int parseCompact(const char* text);
    int parseFull(const char* text);
};
