#pragma once
// Detects the form of piece data (share URL, zip, JSON, legacy piece file, XML, tab text) and hands it to the
// reader of that form.

#include <cstdint>

class Ombrile_File;

// Entries and decoded share URLs above this size are refused: no piece comes near it, and a hostile archive
// must not make the loader allocate what its directory claims.
inline constexpr int64_t kPieceLoaderMaxDataBytes = 16 * 1024 * 1024;

// Reads the data into the (empty) document: 0 for success or for no data (null, a leading NUL, 3 bytes or
// fewer), -1 for failure.
int loadPiece(Ombrile_File* document, const void* data, int length);
