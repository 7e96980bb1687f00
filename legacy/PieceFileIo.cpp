#include "legacy/PieceFileIo.h"

#include <cstring>

#include "base/QvBase.h"
#include "legacy/BodyParser.h"
#include "legacy/PieceModel.h"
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

int32_t ssfile_vector_io::importData(SSFile* file, int) {
    int kind = detectKind();
    switch (kind) {
        case kLegacyPlainBody: return importPieceText(engine, kind, file, data);
        case kLegacyPackedDevelopment:
        case kLegacyBodyDevelopment: {
            // A zero byte in the body ends it; the string's c_str() stops there too.
            std::string text = kLegacyPieceHeaders[kind];
            if (kind == kLegacyPackedDevelopment)
                text += unpackSevenBit(reinterpret_cast<const uint8_t*>(data) + kHeaderLength, length - kHeaderLength);
            else
                text.append(data + kHeaderLength, static_cast<size_t>(length - kHeaderLength));
            return importPieceText(engine, kind, file, text.c_str());
        }
        default: return -1;
    }
}
