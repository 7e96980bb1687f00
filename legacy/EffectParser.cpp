#include "legacy/EffectParser.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/QvString.h"
#include "legacy/EngineNumber.h"
#include "legacy/UlvString.h"

namespace {

enum TagForm { kAnyInteger, kClampedInteger, kDecimal, kWave };

struct TagInfo {
    const char* tag;
    TagForm form;
    int places;  // decimals written
    double minimum;
    double maximum;
    double defaultValue;
};

// Every tag once; a module type lists the tags it has by their index here.
const TagInfo kTags[] = {
    {"LFTY", kAnyInteger, 0, 0, 0, 1},          {"LFSY", kAnyInteger, 0, 0, 0, 0},
    {"LFM1", kClampedInteger, 0, 1, 8, 1},      {"LFM2", kClampedInteger, 0, 1, 8, 1},
    {"LFD1", kClampedInteger, 0, 1, 8, 1},      {"LFD2", kClampedInteger, 0, 1, 8, 1},
    {"LFFR", kDecimal, 3, 0.001, 5000, 400},    {"LFMI", kDecimal, 3, -1, 1, -1},
    {"LFMA", kDecimal, 3, -1, 1, 1},            {"LFAM", kDecimal, 3, 0, 1, 1},
    {"LFPH", kDecimal, 3, 0, 1, 0},             {"LFRT", kAnyInteger, 0, 0, 0, 1},
    {"LFSR", kDecimal, 1, 0, 100, 50},          {"LFSQ", kDecimal, 1, 0, 100, 50},
    {"LFSL", kDecimal, 1, 0, 100, 50},          {"TOOC", kClampedInteger, 0, -5, 5, 0},
    {"TOSE", kClampedInteger, 0, -6, 6, 0},     {"TOMI", kDecimal, 3, -1, 1, 0},
    {"USEN", kAnyInteger, 0, 0, 0, 0},          {"FITY", kAnyInteger, 0, 0, 0, 3},
    {"FIFR", kDecimal, 1, 0.001, 6400, 2000},   {"FIQ", kDecimal, 3, 0, 40, 0.5},
    {"MIX", kDecimal, 3, 0, 1, 0.8},            {"DICX", kDecimal, 3, 0, 1, 0.05},
    {"DICY", kDecimal, 3, 0, 1, 0.75},          {"DICM", kDecimal, 3, 0, 1, 0.5},
    {"DETA", kClampedInteger, 0, 1, 4, 4},      {"DETM", kClampedInteger, 0, 1, 10, 9},
    {"DETF", kDecimal, 3, 1, 2, 1},             {"DEDE", kDecimal, 3, 0, 1, 0.75},
    {"DEPF", kDecimal, 3, 0, 0.5, 0.25},        {"DEPP", kDecimal, 3, 0, 1, 0.5},
    {"REDL", kDecimal, 2, 0.01, 2, 0.5},        {"REDR", kDecimal, 2, 0.01, 2, 0.8},
    {"REOF", kDecimal, 3, 0, 1, 0.75},          {"REDP", kDecimal, 3, 0, 1, 0.75},
    {"ENTY", kAnyInteger, 0, 0, 0, 1},          {"ENDLT", kClampedInteger, 0, 0, 10000, 0},
    {"ENAT", kClampedInteger, 0, 0, 10000, 50}, {"ENAL", kDecimal, 3, -1, 1, 1},
    {"ENHT", kClampedInteger, 0, 0, 10000, 25}, {"ENDCT", kClampedInteger, 0, 0, 10000, 50},
    {"ENED", kClampedInteger, 0, 0, 10000, 1},  {"ENDCR", kDecimal, 3, 0, 1, 0.1},
    {"ENSL", kDecimal, 3, -1, 1, 0.25},         {"ENRT", kClampedInteger, 0, 0, 10000, 100},
    {"CORE", kDecimal, 3, 0, 2, 1.7},           {"CORA", kDecimal, 2, 0, 20, 18},
    {"RIFR", kDecimal, 3, 0.001, 10000, 1000},  {"TOGL", kDecimal, 3, 0, 1, 0.5},
    {"TOEN", kAnyInteger, 0, 0, 0, 1},          {"PAHA", kDecimal, 3, 0, 1, 0.5},
    {"PAVE", kDecimal, 3, -1, 1, 0},            {"PAAT", kClampedInteger, 0, 0, 10000, 50},
    {"PADU", kClampedInteger, 0, 0, 10000, 50}, {"PADE", kClampedInteger, 0, 0, 10000, 200},
    {"PAPU", kClampedInteger, 0, 0, 10000, 0},  {"PAPN", kDecimal, 3, -1, 1, 0},
    {"PAGR", kClampedInteger, 0, 1, 20, 10},    {"PAUN", kAnyInteger, 0, 0, 0, 1},
    {"CHTP", kClampedInteger, 0, 1, 10, 5},     {"CHTI", kDecimal, 3, 0.001, 0.1, 0.01},
    {"CHFR", kDecimal, 3, 0.001, 10, 5},        {"AMFA", kDecimal, 2, 0, 10, 1},
    {"DRFR1", kDecimal, 1, 30, 900, 200},       {"DROM1", kDecimal, 3, 0, 1, 0.1},
    {"DREM1", kDecimal, 3, -1, 1, 0},           {"DRDE1", kClampedInteger, 0, 0, 200, 0},
    {"DRAT1", kClampedInteger, 0, 0, 1000, 0},  {"DRAL1", kDecimal, 3, 0, 1, 1},
    {"DRDC1", kClampedInteger, 0, 0, 5000, 150}, {"DRRA1", kDecimal, 3, 0, 1, 0.1},
    {"DRFR2", kDecimal, 1, 1, 4, 2},            {"DROM2", kDecimal, 3, 0, 1, 0.1},
    {"DREM2", kDecimal, 3, -1, 1, 0.2},         {"DRDE2", kClampedInteger, 0, 0, 200, 5},
    {"DRAT2", kClampedInteger, 0, 0, 1000, 10}, {"DRAL2", kDecimal, 3, 0, 1, 0.75},
    {"DRDC2", kClampedInteger, 0, 0, 5000, 200}, {"DRRA2", kDecimal, 3, 0, 1, 0.2},
    {"DRDEF", kClampedInteger, 0, 0, 200, 5},   {"DRATF", kClampedInteger, 0, 0, 1000, 2},
    {"DRALF", kDecimal, 3, 0, 1, 0.5},          {"DRDCF", kClampedInteger, 0, 0, 1000, 100},
    {"DRRAF", kDecimal, 3, 0, 1, 0.05},         {"DRFRF", kDecimal, 1, 10, 15000, 6000},
    {"DREMF", kDecimal, 3, -1, 1, 0},           {"DRQF", kDecimal, 3, 0, 40, 0.3},
    {"DRCL", kAnyInteger, 0, 0, 0, 1},          {"VWSE", kAnyInteger, 0, 0, 0, 0},
    {"VWEL", kAnyInteger, 0, 0, 0, 1},          {"VWDA", kWave, 0, 0, 0, 0},
};
constexpr int kTagTotal = static_cast<int>(sizeof kTags / sizeof kTags[0]);
static_assert(kTagTotal <= EffectParameterBlock::kTagCount);

// Tags compare without regard to ASCII case.
std::string foldedTag(const char* tag) {
    std::string folded(tag);
    for (char& c : folded) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return folded;
}

int tagIndex(const char* tag) {
    static const std::unordered_map<std::string, int> byTag = [] {
        std::unordered_map<std::string, int> m;
        for (int i = 0; i < kTagTotal; ++i) m.emplace(foldedTag(kTags[i].tag), i);
        return m;
    }();
    if (!tag) return -1;
    auto it = byTag.find(foldedTag(tag));
    return it == byTag.end() ? -1 : it->second;
}

constexpr int kVirtualWave = 17;
constexpr int kWaveTextLimit = 1610;
constexpr int kInputItemLimit = 39;
constexpr int kCompactLimit = 32000;

// The tags of each module type in the order they are written; the compact key of a tag is its place
// in the list, from 1.
const char* const kTypeTags[18][27] = {
    {},
    {"LFTY", "LFSY", "LFM1", "LFM2", "LFD1", "LFD2", "LFFR", "LFMI", "LFMA", "LFAM", "LFPH", "LFRT", "LFSR", "LFSQ",
     "LFSL"},
    {"TOOC", "TOSE", "TOMI", "USEN", "FITY", "FIFR", "FIQ", "MIX"},
    {"DICX", "DICY", "DICM", "MIX"},
    {"DETA", "DETM", "DETF", "DEDE", "DEPF", "DEPP", "MIX"},
    {"REDL", "REDR", "REOF", "REDP"},
    {"ENTY", "ENDLT", "ENAT", "ENAL", "ENHT", "ENDCT", "ENED", "ENDCR", "ENSL", "ENRT"},
    {"CORE", "CORA"},
    {"TOOC", "TOSE", "TOMI", "USEN", "LFTY", "RIFR", "LFMI", "LFMA", "LFAM", "LFRT", "LFSR", "LFSQ", "LFSL", "MIX"},
    {"TOOC", "TOSE", "TOMI", "TOGL", "LFTY", "LFAM", "TOEN", "LFRT", "LFSR", "LFSQ", "LFSL"},
    {"TOOC", "TOSE", "TOMI", "TOEN", "LFFR", "PAHA", "PAVE", "LFAM", "PAAT", "PADU", "PADE", "PAPU", "PAPN", "PAGR",
     "PAUN"},
    {"CHTP", "CHTI", "CHFR", "MIX"},
    {},
    {},
    {"AMFA"},
    {"PAPN"},
    {"DRFR1", "DROM1", "DREM1", "DRDE1", "DRAT1", "DRAL1", "DRDC1", "DRRA1", "DRFR2", "DROM2", "DREM2", "DRDE2", "DRAT2",
     "DRAL2", "DRDC2", "DRRA2", "DRDEF", "DRATF", "DRALF", "DRDCF", "DRRAF", "DRFRF", "DREMF", "DRQF", "FITY", "DRCL",
     "USEN"},
    {"TOOC", "TOSE", "TOMI", "TOEN", "TOGL", "VWSE", "VWEL", "VWDA"},
};

bool typeListsTag(int type, const char* tag) {
    if (type < 1 || type > 17) return false;
    for (const char* t : kTypeTags[type]) {
        if (t && qvStricmp(t, tag) == 0) return true;
    }
    return false;
}

std::string decimalText(double value, int places) {
    char text[kDecimalTextSize];
    formatDecimal(text, value, places);
    return text;
}

bool isHex(char c) {
    return hexDigitValue(c) >= 0;
}

bool isSectionLetter(char c) {
    return c == 'P' || c == 'I' || c == 'T';
}

bool isLowerHexLetter(char c) {
    return c >= 'a' && c <= 'f';
}

// Digits of a fixed-width field; characters that are no digit count as 0.
int32_t fixedField(const char* text, int width) {
    int32_t v = 0;
    for (int i = 0; i < width; ++i) v = v * 10 + (text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : 0);
    return v;
}

EffectParameterBlock makeDefaults() {
    EffectParameterBlock b;
    for (int i = 0; i < kTagTotal; ++i) {
        if (kTags[i].form == kDecimal) b.decimals[i] = static_cast<float>(kTags[i].defaultValue);
        else b.integers[i] = static_cast<int32_t>(kTags[i].defaultValue);
    }
    EffectWaveData& w = b.wave;
    static const int kGrid[7][3] = {{9, 0, 0}, {6, 0, 0}, {2, 2, 0}, {1, 9, 0}, {0, 1, 2}, {0, 0, 9}, {0, 0, 1}};
    for (int c = 0; c < 7; ++c) {
        for (int r = 0; r < 3; ++r) w.grid[c * EffectWaveData::kRows + r] = kGrid[c][r];
    }
    w.segmentCount = 3;
    w.vwel = 1;
    w.marker = 0;
    for (int s = 0; s < EffectWaveData::kSegments; ++s) {
        w.segmentTime[s] = 500;
        w.segmentTail[s] = 0;
        for (int r = 0; r < EffectWaveData::kRows; ++r) {
            w.segmentSwitch[s * EffectWaveData::kRows + r] = r == s % 3 ? 9 : 0;
            w.segmentLevel[s * EffectWaveData::kRows + r] = 4;
        }
    }
    return b;
}

}  // namespace

const EffectParameterBlock& moduleDefaults() {
    static const EffectParameterBlock defaults = makeDefaults();
    return defaults;
}

int readCompactKey(const char* text, int* consumed) {
    int key = 0;
    int n = 0;
    while (text && isHex(text[n])) {
        int v = hexDigitValue(text[n++]);
        if (v >= 15) {
            key += 15;
            continue;
        }
        key += v;
        break;
    }
    if (consumed) *consumed = n;
    return key;
}

const char* effectTagForKey(int moduleType, int key) {
    if (moduleType < 1 || moduleType > 17 || key < 1 || key > 27) return "";
    const char* tag = kTypeTags[moduleType][key - 1];
    return tag ? tag : "";
}

int EffectParser::parse(const char* text) {
    if (!text) return 0;
    if (text[0] == 0 || std::strcmp(text, "?") == 0) {
        parameters.removeAll();
        inputs.removeAll();
        block = EffectParameterBlock();
        typeText.clear();
        description.clear();
        return 1;
    }
    if (text[0] == '2') return parseCompact(text + 1);
    return parseFull(text);
}

int EffectParser::parseFull(const char* text) {
    // Attributes KEY="value" one after another: t the module type, p the parameter list, d the
    // description, i the inputs; other keys of 1 to 10 characters are skipped.
    std::string type = "0";
    const char* p = text;
    while (*p) {
        while (*p && isEngineSpace(*p)) ++p;
        const char* key = p;
        while (*p && *p != '=') ++p;
        size_t keyLength = static_cast<size_t>(p - key);
        if (*p != '=' || p[1] != '"') break;
        p += 2;
        const char* close = std::strchr(p, '"');
        if (!close) break;
        std::string value(p, static_cast<size_t>(close - p));
        p = close + 1;
        if (keyLength < 1 || keyLength > 10) continue;
        std::string k(key, keyLength);
        if (k == "t") type = value;
        else if (k == "p") setParameterList(value);
        else if (k == "d") description = value;
        else if (k == "i") setInputList(value);
    }
    typeText = type;
    block = moduleDefaults();
    block.moduleType = static_cast<int32_t>(std::atol(typeText.c_str()));
    if (block.moduleType == kVirtualWave) formatWaveData();
    applyParameterNodes();
    return 1;
}

int EffectParser::parseCompact(const char* p) {
    int used = 0;
    int type = readCompactKey(p, &used);
    if (type < 1) return 0;
    p += used;
    typeText = std::to_string(type);
    while (*p) {
        char section = *p++;
        if (section == 'P') {
            std::string list;
            while (isHex(*p)) {
                int key = readCompactKey(p, &used);
                p += used;
                const char* start = p;
                while (*p && *p != ',' && !isLowerHexLetter(*p) && !isSectionLetter(*p)) ++p;
                std::string value(start, static_cast<size_t>(p - start));
                if (value.size() > kCompactLimit) value.resize(kCompactLimit);
                std::string item = std::string("<") + effectTagForKey(type, key) + "=" + value + ">";
                if (list.size() + item.size() <= kCompactLimit) list += item;
                if (*p == ',') {
                    ++p;
                    if (!isHex(*p)) break;
                } else if (!isLowerHexLetter(*p)) {
                    break;
                }
            }
            setParameterList(list);
        } else if (section == 'I') {
            std::string list;
            while (isHex(*p)) {
                int source = readCompactKey(p, &used);
                p += used;
                if (!*p || isSectionLetter(*p)) return 0;
                int kind = readCompactKey(p, &used);
                p += used;
                if (!*p || isSectionLetter(*p) || *p == 'f') return 0;
                const char* start = p;
                while (*p && *p != ',' && !isSectionLetter(*p) && *p != 'f') ++p;
                char item[kInputItemLimit + 1];
                std::string level(start, static_cast<size_t>(p - start));
                std::snprintf(item, sizeof item, "<%d#%d,%s>", source, kind, level.c_str());
                // An item cut by its limit loses its '>' and stops the list where it stands.
                if (list.size() + std::strlen(item) <= kCompactLimit) list += item;
                if (*p == ',') {
                    ++p;
                    if (!isHex(*p)) break;
                } else {
                    if (*p == 'f') return 0;
                    break;
                }
            }
            setInputList(list);
        } else if (section == 'T') {
            if (p[0] != '=' || p[1] != '"') return 0;
            p += 2;
            const char* close = std::strchr(p, '"');
            if (!close) return 0;
            description.assign(p, static_cast<size_t>(close - p));
            p = close + 1;
        } else {
            return 0;
        }
    }
    block = moduleDefaults();
    block.moduleType = static_cast<int32_t>(std::atol(typeText.c_str()));
    if (block.moduleType == kVirtualWave) formatWaveData();
    applyParameterNodes();
    return 1;
}

void EffectParser::setParameterList(const std::string& text) {
    parameters.removeAll();
    if (text.empty() || text.front() != '<' || text.back() != '>') return;
    size_t at = 0;
    while ((at = text.find('<', at)) != std::string::npos) {
        size_t close = text.find('>', at + 1);
        if (close == std::string::npos) break;
        parameters.append(new EffectParserParameterNode(text.substr(at + 1, close - at - 1)));
        at = close + 1;
    }
}

void EffectParser::setInputList(const std::string& text) {
    struct Group {
        long source;
        long kind;
        float level;
    };
    std::vector<Group> groups;
    size_t at = 0;
    while (at < text.size() && text[at] == '<') {
        size_t hash = text.find('#', at);
        size_t comma = hash == std::string::npos ? hash : text.find(',', hash);
        size_t close = comma == std::string::npos ? comma : text.find('>', comma);
        if (close == std::string::npos) break;
        long source = std::atol(text.c_str() + at + 1);
        long kind = std::atol(text.c_str() + hash + 1);
        if (source < 0 || kind < 0) break;
        groups.push_back({source, kind, static_cast<float>(std::atof(text.substr(comma + 1, close - comma - 1).c_str()))});
        at = close + 1;
    }
    bool differ = groups.size() != static_cast<size_t>(inputs.count);
    UlvListWalker walker(&inputs);
    for (size_t i = 0; !differ && i < groups.size(); ++i) {
        auto* node = nextAs<EffectParserInputNode>(walker);
        differ = !node || node->source != groups[i].source;
    }
    if (differ) {
        inputs.removeAll();
        for (const Group& g : groups)
            inputs.append(new EffectParserInputNode(static_cast<int32_t>(g.source), static_cast<int32_t>(g.kind), g.level));
        return;
    }
    walker.rewind();
    for (const Group& g : groups) {
        auto* node = nextAs<EffectParserInputNode>(walker);
        node->kind = static_cast<int32_t>(g.kind);
        node->level = g.level;
    }
}

void EffectParser::applyParameterNodes() {
    UlvListWalker walker(&parameters);
    while (auto* node = nextAs<EffectParserParameterNode>(walker)) {
        size_t eq = node->text.find('=');
        if (eq == std::string::npos || eq < 1 || eq > 10) continue;
        std::string tag = node->text.substr(0, eq);
        setParameterByTag(tag.c_str(), node->text.c_str() + eq + 1);
    }
}

void EffectParser::setParameterByTag(const char* tag, const char* value) {
    if (!tag || !value || !typeListsTag(block.moduleType, tag)) return;
    int i = tagIndex(tag);
    if (i < 0) return;
    const TagInfo& info = kTags[i];
    switch (info.form) {
        case kAnyInteger: {
            int32_t v = static_cast<int32_t>(std::atol(value));
            if (std::strcmp(info.tag, "VWEL") == 0) block.wave.vwel = v;
            else block.integers[i] = v;
            break;
        }
        case kClampedInteger: {
            long v = std::atol(value);
            if (v < info.minimum) v = static_cast<long>(info.minimum);
            if (v > info.maximum) v = static_cast<long>(info.maximum);
            block.integers[i] = static_cast<int32_t>(v);
            break;
        }
        case kDecimal: {
            double v = std::atof(value);
            if (!(v >= info.minimum)) v = info.minimum;  // NaN takes the lower bound too
            if (v > info.maximum) v = info.maximum;
            block.decimals[i] = static_cast<float>(v);
            break;
        }
        case kWave:
            block.waveText.assign(value, std::min<size_t>(std::strlen(value), kWaveTextLimit));
            parseWaveData(block.waveText.c_str());
            break;
    }
}

void EffectParser::formatWaveData() {
    const EffectWaveData& w = block.wave;
    const int rows = 3;
    char field[8];
    std::string text;
    int segments = w.segmentCount < 0 ? 0 : (w.segmentCount > EffectWaveData::kSegments ? EffectWaveData::kSegments : w.segmentCount);
    std::snprintf(field, sizeof field, "01%02d%02d", rows, EffectWaveData::kColumns);
    text += field;
    std::snprintf(field, sizeof field, "%02d%02d", segments % 100, w.marker % 100);
    text += field;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < EffectWaveData::kColumns; ++c) {
            std::snprintf(field, sizeof field, "%02d", (w.grid[c * EffectWaveData::kRows + r] * 10) % 100);
            text += field;
        }
    }
    for (int s = 0; s < segments; ++s) {
        std::snprintf(field, sizeof field, "%05d", w.segmentTime[s] % 100000);
        text += field;
        for (int r = 0; r < rows; ++r) {
            std::snprintf(field, sizeof field, "%d%03d", w.segmentSwitch[s * EffectWaveData::kRows + r] % 10,
                          (900 - 100 * w.segmentLevel[s * EffectWaveData::kRows + r]) % 1000);
            text += field;
        }
        std::snprintf(field, sizeof field, "%d", w.segmentTail[s] % 10);
        text += field;
    }
    block.waveText = text;
}

bool EffectParser::parseWaveData(const char* text) {
    size_t available = text ? std::strlen(text) : 0;
    if (available < 10) return false;
    int version = fixedField(text, 2);
    int rows = fixedField(text + 2, 2);
    int columns = fixedField(text + 4, 2);
    int segments = fixedField(text + 6, 2);
    int marker = fixedField(text + 8, 2);
    if (version != 1 || rows >= 4 || columns >= 25 || segments >= 33) return false;
    size_t needed = 10 + static_cast<size_t>(2 * rows * columns) + static_cast<size_t>(segments * (4 * rows + 6));
    if (available < needed) return false;
    EffectWaveData& w = block.wave;
    const char* p = text + 10;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c, p += 2) w.grid[c * EffectWaveData::kRows + r] = fixedField(p, 2) / 10;
    }
    w.segmentCount = segments;
    w.marker = marker < segments ? marker : segments;
    for (int s = 0; s < segments; ++s) {
        w.segmentTime[s] = fixedField(p, 5);
        p += 5;
        for (int r = 0; r < rows; ++r) {
            w.segmentSwitch[s * EffectWaveData::kRows + r] = fixedField(p, 1);
            w.segmentLevel[s * EffectWaveData::kRows + r] = 9 - fixedField(p + 1, 3) / 100;
            p += 4;
        }
        w.segmentTail[s] = fixedField(p, 1);
        p += 1;
    }
    return true;
}

void EffectParser::format(char* out, int size) {
    if (!out || size <= 0) return;
    std::string text = formatText();
    size_t n = text.size() < static_cast<size_t>(size - 1) ? text.size() : static_cast<size_t>(size - 1);
    std::memcpy(out, text.data(), n);
    out[n] = 0;
}

std::string EffectParser::formatText() {
    std::string text;
    int type = block.moduleType;
    if (type != 0) {
        text += "t=\"" + std::to_string(type) + "\"";
        const EffectParameterBlock& defaults = moduleDefaults();
        std::string items;
        if (type >= 1 && type <= 17) {
            for (const char* tag : kTypeTags[type]) {
                if (!tag) break;
                int i = tagIndex(tag);
                const TagInfo& info = kTags[i];
                if (info.form == kWave) continue;
                if (info.form == kDecimal) {
                    std::string now = decimalText(block.decimals[i], info.places);
                    if (now != decimalText(defaults.decimals[i], info.places)) items += "<" + std::string(tag) + "=" + now + ">";
                } else {
                    bool wave = std::strcmp(tag, "VWEL") == 0;
                    int32_t now = wave ? block.wave.vwel : block.integers[i];
                    int32_t was = wave ? defaults.wave.vwel : defaults.integers[i];
                    if (now != was) items += "<" + std::string(tag) + "=" + std::to_string(now) + ">";
                }
            }
        }
        if (type == kVirtualWave) {
            formatWaveData();
            items += "<VWDA=" + block.waveText + ">";
        }
        if (!items.empty()) text += "p=\"" + items + "\"";
    }
    if (!description.empty()) text += "d=\"" + description + "\"";
    if (inputs.count > 0) {
        text += "i=\"";
        UlvListWalker walker(&inputs);
        while (auto* node = nextAs<EffectParserInputNode>(walker)) {
            text += "<" + std::to_string(node->source) + "#" + std::to_string(node->kind) + "," +
                    decimalText(node->level, 3) + ">";
        }
        text += "\"";
    }
    if (text.empty()) text = "?";
    return text;
}
