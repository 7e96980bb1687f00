#include "legacy/PieceFileIo.h"

#include <cstring>

#include "base/QvBase.h"
#include "legacy/BodyParser.h"
#include "legacy/PieceModel.h"
#include "legacy/ScrambleTable.h"
#include "legacy/ZEngine.h"

const char* const kLegacyPieceHeaders[kLegacyKindCount] = {
    "ULVAK Zell Development File Version 1.3",
    "ULVAK Zell Play File Version 1.3",
    "ULVAK Zell Development File Version 1.4",
    "ZELL_PIECE_BODY_V1.0",
    "UZD",
    "UZT",
    "UZP",
    "uzd",
    "uzt",
    "uzp",
};

namespace {

constexpr int kHeaderLength = 3;

// What the cleaning step keeps of a body: everything else (blanks and line breaks among it) goes.
bool keptInBody(char c) {
    static const char kKept[] =
        "\"#$()*+,-.0123456789=?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[]_abcdefghijklmnopqrstuvwxyz{}!%:;^";
    return c != 0 && std::strchr(kKept, c) != nullptr;
}

}  // namespace

int detectLegacyPieceKind(const char* data, int32_t length) {
    if (!data || length <= 0) return kLegacyNoHeader;
    for (int kind = 0; kind < kLegacyKindCount; ++kind) {
        size_t n = std::strlen(kLegacyPieceHeaders[kind]);
        if (static_cast<size_t>(length) >= n && std::memcmp(data, kLegacyPieceHeaders[kind], n) == 0) return kind;
    }
    return kLegacyNoHeader;
}

bool isLegacyPieceText(const char* data, int32_t length) {
    return detectLegacyPieceKind(data, length) != kLegacyNoHeader;
}

std::string unpackSevenBit(const uint8_t* bytes, int32_t n) {
    std::string out;
    if (!bytes || n <= 0) return out;
    uint64_t totalBits = static_cast<uint64_t>(n) * 8;
    out.reserve(static_cast<size_t>((totalBits + 6) / 7));
    for (uint64_t bit = 0; bit < totalBits; bit += 7) {
        unsigned value = 0;
        for (int i = 0; i < 7; ++i) {
            uint64_t b = bit + static_cast<uint64_t>(i);
            unsigned set = b < totalBits ? (bytes[b / 8] >> (7 - b % 8)) & 1u : 0u;
            value = (value << 1) | set;
        }
        out.push_back(static_cast<char>(value));
    }
    return out;
}

bool descrambleBody(ZEngine* engine, const std::string& bytes, int start, std::string* out) {
    // The first four bytes are the seed; a body without them has nothing to descramble.
    if (bytes.size() < 4) return false;
    uint32_t state = 0;
    for (int i = 0; i < 4; ++i) state |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[i])) << (8 * i);
    int size = legacyAlphabetSize();
    int k = start & 3;
    out->clear();
    out->reserve(bytes.size() - 4);
    for (size_t i = 4; i < bytes.size(); ++i) {
        auto c = static_cast<uint8_t>(bytes[i]);
        int index = legacyAlphabetIndex(c);
        if (index >= 0) {
            int plain = (index - legacyKeyByte(state, k)) % size;
            if (plain < 0) plain += size;
            c = static_cast<uint8_t>(kLegacyScramble.alphabetFirst + plain);
        }
        out->push_back(static_cast<char>(c));
        if (++k > 3) {
            k = 0;
            state = state * kLegacyScramble.bodyMultiplier + kLegacyScramble.bodyAddend;
        }
    }
    engine->scramblerState = state;
    return true;
}

int importPieceText(ZEngine* engine, int, SSFile* file, const char* text) {
    if (!engine || !file || !text) return 0;
    std::string cleaned;
    for (const char* p = text; *p; ++p) {
        if (keptInBody(*p)) cleaned.push_back(*p);
    }
    size_t start = cleaned.find_first_of("^!");
    const char* records = start == std::string::npos ? "" : cleaned.c_str() + start;
    return parseBody(engine, file, records) == 0 ? 1 : 0;
}

void ssfile_vector_io::reset() {
    qvFree(data);
    data = nullptr;
    length = 0;
}

int32_t ssfile_vector_io::load(SSFile* file, int flags, const void* bytes, int32_t size) {
    reset();
    if (!file || !bytes || size < 1) return -1;
    data = static_cast<char*>(qvMalloc(static_cast<size_t>(size) + 1));
    if (!data) return -1;
    std::memcpy(data, bytes, static_cast<size_t>(size));
    data[size] = 0;
    length = size;
    return importData(file, flags);
}

int32_t ssfile_vector_io::importData(SSFile* file, int flags) {
    if (!engine || !file || !data) return -1;
    int kind = detectKind();
    if (kind == kLegacyPlainBody) return importPieceText(engine, kind, file, data);
    if (kind < kLegacyPlainBody || kind == kLegacyNoHeader) {
        // Text pieces that do not name the synth engine switch did not have it.
        SSFParameterDefinition* useSynth = findParameterDefinition(engine, kParameterUseSynthEngine);
        bool found = useSynth && useSynth->objectType != kSSFObjectEnd;
        if (found) useSynth->defaultText = "No";
        int result = file->readTextForm(flags, "zell_uzd_import.uzd", data, length);
        if (found) useSynth->defaultText = "Yes";
        return result;
    }
    std::string body(data + kHeaderLength, static_cast<size_t>(length - kHeaderLength));
    bool packed = kind == kLegacyPackedDevelopment || kind == kLegacyPackedTemplate || kind == kLegacyPackedPlay;
    bool scrambled = kind == kLegacyPackedTemplate || kind == kLegacyPackedPlay || kind == kLegacyBodyTemplate ||
                     kind == kLegacyBodyPlay;
    if (packed) body = unpackSevenBit(reinterpret_cast<const uint8_t*>(body.data()), static_cast<int32_t>(body.size()));
    if (scrambled) {
        std::string plain;
        int start = packed ? kLegacyScramble.startPacked : kLegacyScramble.startPlain;
        if (!descrambleBody(engine, body, start, &plain)) return 0;
        body.swap(plain);
    }
    // A zero byte ends the body; c_str() of the joined text stops there.
    std::string text = kLegacyPieceHeaders[kind];
    text += body;
    return importPieceText(engine, kind, file, text.c_str());
}
