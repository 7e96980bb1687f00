#include "legacy/CompactValues.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/QvString.h"
#include "legacy/EffectParser.h"
#include "legacy/PieceModel.h"
#include "legacy/SynthEnvelopeParser.h"
#include "legacy/UlvString.h"

namespace {

enum Group { kNone, kQuoted, kChoice, kEnvelope, kModule, kPatterns, kVolumeEnvelope };

Group groupOf(int id) {
    static const int kQuotedIds[] = {3,  4,  5,  7,  8,  11, 14, 15, 16, 20, 21,  22,  26,  27,  28,  33, 34,
                                     35, 39, 40, 41, 54, 90, 91, 92, 165, 166, 233, 246, 255};
    static const int kChoiceIds[] = {43,  44,  45,  50,  55,  66,  77,  82,  87,  126, 132, 135, 144, 148, 151, 156,
                                     160, 162, 174, 185, 188, 190, 191, 192, 219, 220, 221, 241, 247, 256, 272, 273, 275};
    static const int kEnvelopeIds[] = {30, 49, 75, 244, 268, 269, 270, 274};
    for (int q : kQuotedIds)
        if (q == id) return kQuoted;
    for (int c : kChoiceIds)
        if (c == id) return kChoice;
    for (int e : kEnvelopeIds)
        if (e == id) return kEnvelope;
    if ((id >= 56 && id <= 65) || (id >= 175 && id <= 184)) return kModule;
    if (id == 195) return kPatterns;
    if (id == 245) return kVolumeEnvelope;
    return kNone;
}

const struct {
    const char* code;
    const char* text;
} kChoices[] = {
    {"0", "0 - Random Drift"},           {"0a", "0"},
    {"0b", "0 - Begin"},                  {"0d", "0 - Reverb + Chorus"},
    {"1", "1 - LFO (Min-Max-Min)"},       {"1a", "1"},
    {"1b", "1 - Chorus 2"},               {"1c", "1 - End"},
    {"1d", "1 - Q Sound"},                {"1e", "1 - Room 2"},
    {"2", "2 - LFO (Max-Min-Max)"},       {"2a", "2 - Chorus 3"},
    {"2b", "2 - Room 3"},                 {"3", "3 - Sawtooth (Min-Max)"},
    {"3a", "3 - Chorus 4"},               {"3b", "3 - Hall 1"},
    {"4", "4 - Sawtooth (Max-Min)"},      {"4a", "4 - Feedback Delay"},
    {"4b", "4 - Hall 2"},                 {"5", "5 - Flanger"},
    {"5a", "5 - Plate"},                  {"5b", "6 - Delay"},
    {"5c", "6 - Short Delay"},            {"5d", "7 - Panning Delay"},
    {"5f", "7 - Short Delay FB"},         {"a", "Ambient"},
    {"b", "Beats (60ths of a)"},          {"c", "Chordal Harmony"},
    {"x", "FixedPattern"},                {"f", "Follows"},
    {"u", "Full seconds"},                {"i", "Interval Within Scale Rule"},
    {"l", "Listening"},                   {"n", "No"},
    {"q", "Quantized Beats (60ths of a)"}, {"e", "RepeatBar"},
    {"s", "Seconds (thousands of a)"},    {"t", "Semitone Shift"},
    {"y", "Yes"},
};

// Row 0 is the double quote; rows 1 to 95 the module tags, whose short tokens count down from the last.
const char* const kFullTokens[96] = {
    "\"",       "<DRAL1=", "<DRAL2=", "<DRALF=", "<DRAT1=", "<DRAT2=", "<DRATF=", "<DRDC1=", "<DRDC2=", "<DRDCF=",
    "<DRDE1=", "<DRDE2=", "<DRDEF=", "<DREM1=", "<DREM2=", "<DREMF=", "<DRFR1=", "<DRFR2=", "<DRFRF=", "<DROM1=",
    "<DROM2=", "<DRRA1=", "<DRRA2=", "<DRRAF=", "<ENDCR=", "<ENDCT=", "<ENDLT=", "<VWSE=",  "<VWEL=",  "<VWDA=",
    "<USEN=",  "<TOSE=",  "<TOOC=",  "<TOMI=",  "<TOGL=",  "<TOEN=",  "<RIFR=",  "<REOF=",  "<REDR=",  "<REDP=",
    "<REDL=",  "<PAVE=",  "<PAUN=",  "<PAPU=",  "<PAPN=",  "<PAHA=",  "<PAGR=",  "<PADU=",  "<PADE=",  "<PAAT=",
    "<MIX=",   "<LFTY=",  "<LFSY=",  "<LFSR=",  "<LFSQ=",  "<LFSL=",  "<LFRT=",  "<LFPH=",  "<LFMI=",  "<LFMA=",
    "<LFM2=",  "<LFM1=",  "<LFFR=",  "<LFD2=",  "<LFD1=",  "<LFAM=",  "<KAPN=",  "<FIUS=",  "<FITY=",  "<FIQ=",
    "<FIFR=",  "<ENTY=",  "<ENSL=",  "<ENRT=",  "<ENHT=",  "<ENED=",  "<ENAT=",  "<ENAL=",  "<EFCY=",  "<DRQF=",
    "<DRCL=",  "<DICY=",  "<DICX=",  "<DICM=",  "<DETM=",  "<DETF=",  "<DETA=",  "<DEPP=",  "<DEPF=",  "<DEDE=",
    "<CORE=",  "<CORA=",  "<CHTP=",  "<CHTI=",  "<CHFR=",  "<AMFA=",
};

std::string shortToken(int row) {
    if (row == 0) return "@";
    int n = 95 - row;
    std::string token = "$";
    if (n < 26) {
        token += static_cast<char>('A' + n);
    } else {
        int m = n - 26;
        token += static_cast<char>('a' + m / 26);
        token += static_cast<char>('A' + m % 26);
    }
    return token;
}

const std::vector<std::string>& shortTokens() {
    static const std::vector<std::string> tokens = [] {
        std::vector<std::string> t;
        for (int r = 0; r < 96; ++r) t.push_back(shortToken(r));
        return t;
    }();
    return tokens;
}

const char* patternLetterText(char c) {
    switch (c) {
        case 'A': return " 0";
        case 'C': return " 1";
        case 'D': return " 2";
        case 'E': return " 3";
        case 'G': return " 4";
        case 'H': return " 5";
        case 'I': return " 6";
        case 'J': return " 7";
        case 'K': return " 8";
        case 'L': return " 9";
        case 'M': return "100 F";
        case 'N': return "100 B";
        case 'O': return "S100 ";
        case 'P': return "100 ";
        case 'U': return " 10";
        case 'V': return " 15";
        case 'W': return " 20";
        case 'X': return " 30";
        case 'Y': return " 45";
        case 'Z': return " 60";
        case 'u': return " -10";
        case 'v': return " -15";
        case 'w': return " -20";
        case 'x': return " -30";
        case 'y': return " -45";
        case 'z': return " -60";
        default: return nullptr;
    }
}

// One interleaved stream of a pattern group: tokens with their repeat counts.
struct PatternStream {
    std::string text;
    size_t position = 0;
    std::string token;
    long pending = 0;

    bool take(std::string* out) {
        if (pending > 0) {
            --pending;
            *out = token;
            return true;
        }
        size_t p = position;
        while (p < text.size() && text[p] == ' ') ++p;
        size_t start = p;
        while (p < text.size() && text[p] != ' ' && text[p] != '*') ++p;
        if (p == start) return false;  // leading blanks alone are no token
        size_t leading = position;
        token = text.substr(leading, p - leading);
        long count = 1;
        if (p < text.size() && text[p] == '*') {
            ++p;
            size_t digits = p;
            while (p < text.size() && text[p] >= '0' && text[p] <= '9') ++p;
            count = std::atol(text.substr(digits, p - digits).c_str());
        }
        position = p;
        pending = count - 1;  // a count of 0 or less still gives the token once
        *out = token;
        return true;
    }
};

std::string expandGroup(const std::string& group) {
    // group runs from after '<' to before its '>' (or the end)
    if (group.empty() || group[0] == 'S' || group[0] == 's') return "<" + group + ">";
    size_t firstEnd = group.find_first_of(" $>");
    if (firstEnd == std::string::npos || group[firstEnd] != ' ' || firstEnd + 1 >= group.size())
        return "<" + group + ">";
    char kind = group[firstEnd + 1];
    int streamCount;
    if (kind == 'B' || kind == 'F' || kind == 'b' || kind == 'f') streamCount = 2;
    else if (kind == 'R' || kind == 'r') streamCount = 1;
    else return "<" + group + ">";
    size_t kindEnd = group.find_first_of(" $>", firstEnd + 1);
    if (kindEnd == std::string::npos || group[kindEnd] != '$') return "<" + group + ">";
    // Appended rather than prefixed: GCC 12 takes a literal put before a string for an overlapping copy.
    std::string out = std::string(1, '<').append(group, 0, kindEnd);
    std::vector<PatternStream> streams;
    size_t at = kindEnd;
    while (at < group.size() && group[at] == '$' && static_cast<int>(streams.size()) < streamCount) {
        size_t next = group.find('$', at + 1);
        PatternStream s;
        s.text = group.substr(at + 1, (next == std::string::npos ? group.size() : next) - at - 1);
        streams.push_back(s);
        at = next == std::string::npos ? group.size() : next;
    }
    // Repeat counts are bounded by the turns that can be taken, so a few bytes cannot ask for more.
    constexpr size_t kOutputLimit = 32000;
    for (size_t turn = 0;; ++turn) {
        size_t index = turn % static_cast<size_t>(streamCount);
        if (index >= streams.size()) break;  // the kind's second stream is missing
        PatternStream& s = streams[index];
        std::string token;
        if (!s.take(&token)) break;
        if (out.size() + token.size() > kOutputLimit) break;
        out += token;
    }
    return out + ">";
}

}  // namespace

std::string restoreQuotes(const char* value) {
    std::string out = value ? value : "";
    for (char& c : out) {
        if (c == '@') c = '"';
        else if (c == '{') c = '@';
    }
    return out;
}

std::string expandChoiceCode(const char* value) {
    if (!value) return "";
    for (const auto& c : kChoices) {
        if (qvStricmp(c.code, value) == 0) return c.text;
    }
    return value;
}

std::optional<std::string> expandEnvelopeRuns(const char* value) {
    if (!value || value[0] != 'R') return std::nullopt;
    std::string out = "E";
    std::string last;
    // One level of 'W' adds sixteen copies; the table has 101 levels, so more than that is never needed.
    constexpr size_t kOutputLimit = 32000;
    for (const char* p = value + 1; *p;) {
        if (p[1] && hexDigitValue(p[0]) >= 0 && hexDigitValue(p[1]) >= 0) {
            last.assign(p, 2);
            out += last;
            p += 2;
            continue;
        }
        if (*p >= 'G' && *p <= 'W' && !last.empty()) {
            for (int i = 0; i < *p - 'G' && out.size() < kOutputLimit; ++i) out += last;
        }
        ++p;
    }
    return out;
}

std::string expandModuleDefinition(ZEngine* engine, const char* value) {
    if (!value) return "";
    if (value[0] == '2') {
        EffectParser parser(engine);
        parser.parse(value);
        // What the 32,000-byte buffer of the long form holds: the text up to its first zero byte, cut to fit.
        std::string text = parser.formatText();
        size_t end = std::min(text.find('\0'), static_cast<size_t>(EffectParser::kOutputSize - 1));
        if (end < text.size()) text.resize(end);
        return text;
    }
    std::string out;
    const std::vector<std::string>& tokens = shortTokens();
    for (const char* p = value; *p;) {
        int found = -1;
        for (int r = 0; r < 96 && found < 0; ++r) {
            if (std::strncmp(p, tokens[r].c_str(), tokens[r].size()) == 0) found = r;
        }
        if (found >= 0) {
            out += kFullTokens[found];
            p += tokens[found].size();
        } else {
            out += *p++;
        }
    }
    return out;
}

std::string expandPatterns(const char* value) {
    std::string text;
    for (const char* p = value ? value : ""; *p; ++p) {
        const char* letter = patternLetterText(*p);
        if (letter) text += letter;
        else text += *p;
    }
    std::string out;
    size_t at = 0;
    while ((at = text.find('<', at)) != std::string::npos) {
        size_t close = text.find('>', at + 1);
        size_t end = close == std::string::npos ? text.size() : close;
        out += expandGroup(text.substr(at + 1, end - at - 1));
        if (close == std::string::npos) break;
        at = close + 1;
    }
    return out;
}

std::string expandVolumeEnvelope(ZEngine* engine, const char* value) {
    if (!value || value[0] != '2') return restoreQuotes(value);
    SynthEnvelopeParser parser(engine);
    parser.parse(value);
    char out[256];
    parser.format(out, sizeof out);
    return out;
}

std::optional<std::string> expandCompactValueForId(ZEngine* engine, const char* value, int parameterId) {
    if (!value) return std::nullopt;
    switch (groupOf(parameterId)) {
        case kQuoted: return restoreQuotes(value);
        case kChoice: return expandChoiceCode(value);
        case kEnvelope: return expandEnvelopeRuns(value);
        case kModule: return expandModuleDefinition(engine, value);
        case kPatterns: return expandPatterns(value);
        case kVolumeEnvelope: return expandVolumeEnvelope(engine, value);
        case kNone: break;
    }
    return std::nullopt;
}

std::optional<std::string> expandCompactValue(ZEngine* engine, const char* value, const SSFParameter* parameter) {
    if (!parameter) return std::nullopt;
    return expandCompactValueForId(engine, value, parameter->parameterId);
}
