#pragma once
// Legacy piece data: its header names its kind, and the reader undoes the packing of the body forms
// before handing the record text to the body parser (text forms go to the line reader).

#include <cstdint>
#include <string>

#include "legacy/ZBase.h"

struct ZEngine;
class SSFile;

enum LegacyPieceKind {
    kLegacyTextDevelopment13 = 0,
    kLegacyTextPlay13 = 1,
    kLegacyTextDevelopment14 = 2,
    kLegacyPlainBody = 3,
    kLegacyPackedDevelopment = 4,  // "UZD"
    kLegacyPackedTemplate = 5,     // "UZT"
    kLegacyPackedPlay = 6,         // "UZP"
    kLegacyBodyDevelopment = 7,    // "uzd"
    kLegacyBodyTemplate = 8,       // "uzt"
    kLegacyBodyPlay = 9,           // "uzp"
    kLegacyNoHeader = 10,
    kLegacyKindCount = 10,
};

// The header of each kind 0..9.
extern const char* const kLegacyPieceHeaders[kLegacyKindCount];

// True when the data begins with one of the headers.
bool isLegacyPieceText(const char* data, int32_t length);
// The first kind whose header begins the data; kLegacyNoHeader when none does.
int detectLegacyPieceKind(const char* data, int32_t length);

// 8 characters of 7 bits from every 7 bytes, most significant bit first; a last short group is filled
// with zero bits.
std::string unpackSevenBit(const uint8_t* bytes, int32_t n);
// Undoes the body scrambler from key position `start`: the first four bytes are the seed. False for a
// body shorter than its seed.
bool descrambleBody(ZEngine* engine, const std::string& bytes, int start, std::string* out);
// Reads the record text of a body form (the kind's header first) into the piece file; 1 or 0.
int importPieceText(ZEngine* engine, int kind, SSFile* file, const char* text);

class ssfile_vector_io : public ZBaseObject {
public:
    explicit ssfile_vector_io(ZEngine* engine) : engine(engine) {}
    ~ssfile_vector_io() override { reset(); }

    void reset();
    // Copies the data and reads it into the (empty) piece file: for text forms the line reader's result,
    // for body forms 1 when read in full and 0 when the records failed; -1 when there is nothing to read.
    int32_t load(SSFile* file, int flags, const void* data, int32_t size);
    int detectKind() const { return detectLegacyPieceKind(data, length); }
    int32_t importData(SSFile* file, int flags);

    ZEngine* engine;
    char* data = nullptr;
    int32_t length = 0;
};
