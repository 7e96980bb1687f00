#pragma once
// Audio file decoders: Sun AU, RIFF WAV and Ogg Vorbis turned into blocks of
// interleaved PCM, with the container recognised from the first bytes.

#include <cstddef>
#include <cstdint>

#include "base/QvBase.h"

class QvStream;

// Bits per sample (8, 16 or 32), rate in Hz, channels, reserved 0. 16- and
// 32-bit PCM are signed host order; 8-bit PCM handed out by a decoder is signed.
struct QssAudioFormat {
    int32_t bitsPerSample = 0;
    int32_t sampleRate = 0;
    int32_t channels = 0;
    int32_t reserved = 0;

    bool operator==(const QssAudioFormat&) const = default;
};

// Container kinds as sniffAudioType answers them (and QssDecode::kind for the first three).
enum QssAudioType : int {
    QSS_AUDIO_UNKNOWN = -1,
    QSS_AUDIO_AU = 0,
    QSS_AUDIO_WAV = 1,
    QSS_AUDIO_OGG = 2,
    QSS_AUDIO_MP3 = 3,
    QSS_AUDIO_AAC = 4,
};

// Content of an unknown kind, or an operation a decoder does not support.
constexpr int QSS_NOT_SUPPORTED = -996;

// Bytes of a caller's open record that a decoder keeps (its first int32 is its size).
constexpr int QSS_DECODER_OPEN_RECORD_BYTES = 40;
// The sniffer never reads more than this many bytes.
constexpr int QSS_SNIFF_BYTES = 40;

class QssDecode : public QvBase {
public:
    ~QssDecode() override = default;

    // The stream is positioned right after the prefix the sniffer consumed; it
    // stays the caller's. 0 frames per block asks for 1024.
    virtual bool open(QvStream* stream, const unsigned char* prefix, int prefixCount, int framesPerBlock,
                      QssAudioFormat* format, int* blockBytes);
    // The new position in frames, or the stream's error status.
    virtual int seek(int frame);
    virtual int position();
    // Expands one block (frames per block × channels codes) of A-law (law != 0) or µ-law bytes; 0.
    virtual int expandG711(const unsigned char* fileBytes, void* output, int law);
    // Fills a buffer of blockBytes(); frames delivered, 0 at the end, or a status.
    virtual int readBlock(void* output) = 0;
    virtual int totalFrames() = 0;
    // Id 1: the MIME type; other ids: null.
    virtual const char* text(int id);
    virtual int kind() = 0;

    int blockBytes() const { return blockBytes_; }
    int framesPerBlock() const { return framesPerBlock_; }
    const QssAudioFormat& format() const { return format_; }
    void setOpenRecord(const void* record);

protected:
    // Frames per block after the defaults, or 0 when the block would not fit an int.
    static int chooseFramesPerBlock(int requested);
    // Block bytes for a frame size, 0 when the block is implausibly large.
    int computeBlockBytes(int64_t outputBytesPerFrame) const;

    QvStream* stream_ = nullptr;
    QssAudioFormat format_;
    int blockBytes_ = 0;
    int framesPerBlock_ = 0;
    int outputBytesPerFrame_ = 0;
    int fileBitsPerFrame_ = 0;
    int position_ = 0;
    int64_t dataStart_ = 0;
    unsigned char openRecord_[QSS_DECODER_OPEN_RECORD_BYTES] = {};
};

// The result of openAudioDecoder. On failure decoder holds the status in place
// of an object (test with qvIsErrorResult), code the same status, mime null.
struct DecoderOpenResult {
    QssDecode* decoder = nullptr;
    int32_t code = 0;  // block bytes on success
    const char* mime = nullptr;
};

// 0 AU, 1 WAV, 2 Ogg, 3 MP3, 4 AAC, -1 not (yet) known.
int sniffAudioType(const unsigned char* bytes, int count);

// "qss/decode/au/class", "qss/decode/wav/class", "qss/decode/ogg/class" make a
// decoder (reference count not yet set); other paths, or no memory, null.
QssDecode* createDecoderByClassPath(const char* classPath);

// Sniffs the stream, makes and opens the matching decoder. The open record is
// optional (first int32 its size; at most 40 bytes are copied, never consulted).
// Failures: -998 (no memory, MP3/AAC, refused by the decoder), -996 (unknown),
// -999 (block size 0), or the stream's status on a read error.
DecoderOpenResult openAudioDecoder(QvStream* stream, int framesPerBlock, QssAudioFormat* format,
                                   const void* openRecord);

// The whole stream as PCM in the decoder's output format, in a qvMalloc block
// that is 8 bytes longer than the audio; the caller frees it with qvFree.
// Without a stream -999 in place of the block; decoder failure or no memory -998.
void* decodeFileToMemory(QvStream* stream, QssAudioFormat* format, int* framesOut, const void* openRecord);
