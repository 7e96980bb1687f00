#pragma once
// Loading files and decoding audio into memory for the sound side.

#include <cstdint>

class QvStream;
class QssContext;
struct QssDataBlock;
struct QssEncoderDesc;

// What decodeToMemory and transcodeAudio work from.
struct QssDecodeRequest {
    int32_t size = sizeof(QssDecodeRequest);
    QvStream* source = nullptr;
    const void* openRecord = nullptr;   // the decoder's open record, may be null
    QssEncoderDesc* encoder = nullptr;  // type "raw", wanted rate, channels and bits, the sound-system context
    int32_t limitChannels = 0;          // 1: never more channels than the source has
    int32_t frames = 0;                 // out: frames decoded
};

// A file of the context's virtual file system as an owning memory-block
// stream, or null; the caller closes it.
QvStream* openFileStream(const char* path, QssContext* context);

// The whole file as a block of size + 1 bytes (NUL after the data), freed with
// qvFree; null when the file is not found or there is no context, -998 in
// place of the block without memory, or the stream factory's status. A stream
// given by the caller is read from the start and left open.
unsigned char* loadFileToMemory(const char* path, int* size, QssContext* context, QvStream* stream);

// Decodes the request's source, converts it through a raw encoder and writes
// the PCM into the output stream. 0, -999 when the decoder or encoder cannot be
// made, -998 without memory.
int transcodeAudio(QssDecodeRequest* request, QvStream* output);

// The decoded PCM in a data block of the request's sound-system context
// (freed with QssContext::freeAudioData), a 0 byte after it; null block and
// size 0 when nothing could be decoded. Returns out.
QssDataBlock* decodeToMemory(QssDecodeRequest* request, int* size, QssDataBlock* out);
