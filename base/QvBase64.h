#pragma once
// Base64 text of byte blocks. Share URLs carry zipped documents in the URL-safe alphabet ("-" and "_" for 62 and
// 63) with "=" filling; the decoder reads both alphabets, with or without filling, and skips everything else.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/QvBase.h"
#include "base/QvString.h"

class QvStream;

// Appends the Base64 text of count bytes to out. With lineBreaks a line break goes before every group of four
// characters that begins after a positive multiple of 76 characters: CR LF, or backslash CR LF with
// backslashBreaks.
void encodeBase64Url(std::string& out, const void* bytes, size_t count, bool backslashBreaks, bool lineBreaks);
void encodeBase64Url(QvString& out, const void* bytes, size_t count, bool backslashBreaks, bool lineBreaks);
// The same with the standard alphabet ("+" and "/").
void encodeBase64(std::string& out, const void* bytes, size_t count, bool backslashBreaks, bool lineBreaks);

// Appends the bytes of a Base64 text (length bytes, or up to its NUL with length -1). A last lone character,
// which carries too few bits for a byte, is dropped.
void decodeBase64Url(std::vector<uint8_t>& out, const char* text, ptrdiff_t length = -1);
// Bytes a text of length characters decodes to at most.
size_t base64DecodedSizeBound(size_t length);

// The buffer's bytes as Base64 (URL-safe alphabet, "=" filling) into text. 0, or -1 for a buffer without data
// while its size claims bytes.
int base64EncodeToString(const QvMemoryBuffer& buffer, QvString& text, bool backslashBreaks, bool lineBreaks);
// Removes every "%0A" from the text, then decodes it into the buffer (which then owns the bytes). 0, -1 for a
// null text, -998 when memory runs out.
int base64DecodeUrlText(const char* text, QvMemoryBuffer& buffer);

// The same over streams: the whole stream's bytes are encoded (its position is kept), and decoded bytes are
// written at the stream's position. 0, -1 when the stream cannot be read or written, -998 out of memory.
int base64EncodeToString(QvStream* stream, QvString& text, bool backslashBreaks, bool lineBreaks);
int base64DecodeUrlText(const char* text, QvStream* stream);
