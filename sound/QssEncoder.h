#pragma once
// Audio encoders: blocks of PCM or engine samples in, Sun AU (linear, A-law, µ-law), RIFF WAV
// (linear PCM, IMA ADPCM) or raw PCM out. createEncoder builds and opens the encoder for a file
// type; the caller hands it one block per encode call and releases it when done. Releasing
// completes the file (sizes patched into the header, stream flushed) but never closes the target
// stream, which stays the caller's.
//
// Every encoder first maps the input to the target channel count and rate (the conversion stage of
// the base class), then to the target sample format, and counts the bytes it writes against an
// optional length limit. All buffers are made at open: encode allocates nothing, so a raw encoder
// may run on the audio thread.

#include <cstddef>
#include <cstdint>

#include "base/QvBase.h"
#include "sound/QssContext.h"  // QssAudioFormat

class QvStream;
class QssContext;
class QvDspLibSrconv;

// Raw encoder output hook, called like fwrite: (data, 1, byte count, target value); answers the
// number of items written (a short answer counts as a write error).
using QssEncoderWriteFn = size_t (*)(const void* data, size_t size, size_t count, void* targetValue);

// What a caller fills to create an encoder. The first field is the record's size: callers give
// sizeof(QssEncoderDesc) (120); the encoder copies at most that many bytes into its own record.
struct QssEncoderDesc {
    int32_t size = 120;
    union {
        QvStream* target = nullptr;  // the stream written to
        void* targetValue;           // raw encoder with a write callback: handed to the callback instead
    };
    const char* type = nullptr;      // "au", "wav" or "raw" (any case)
    QssAudioFormat sourceFormat;     // bits 8 (signed), 16 (signed) or 32 (engine samples, 8.24)
    QssAudioFormat targetFormat;     // what the file holds
    int64_t maximumBytes = 0;        // limit on audio bytes written, 0 or less: none; set from maximumLength at open
    int32_t maximumLength = 0;       // milliseconds, 0 or less: no limit
    void* notifyReceiver = nullptr;  // where the finished note goes; none: no note
    intptr_t notifyValue = 0;
    int32_t messageId = 0;                      // 0: the current process id
    const char* codec = nullptr;                // none: linear PCM; "alaw" / "ulaw" (AU), "ima_adpcm" (WAV)
    QssContext* context = nullptr;              // kept for the caller; the encoders do not read it
    QssEncoderWriteFn writeCallback = nullptr;  // raw encoder only; none: write the target stream
};
static_assert(sizeof(QssEncoderDesc) == 120);

// The note an encoder sends once when its length limit is reached.
struct QssEncoderFinishedNote {
    int32_t size = 24;
    int32_t state = 2;  // finished
    intptr_t value = 0;
    int32_t reserved = 0;
    int32_t padding = 0;
};
static_assert(sizeof(QssEncoderFinishedNote) == 24);

// Receives finished notes: (receiver, notify value, message id, note). No hook: notes are only recorded.
using QssEncoderNotifyHook = void (*)(void* receiver, intptr_t notifyValue, int32_t messageId,
                                      const QssEncoderFinishedNote& note);
void qssSetEncoderNotifyHook(QssEncoderNotifyHook hook);

// Option ids of QssEncode::setOption.
constexpr int QSS_ENCODER_OPTION_MAXIMUM_BYTES = 1;

// Status of an unsupported encoding, codec or sample layout.
constexpr int QSS_ENCODER_UNSUPPORTED = -996;

class QssEncode : public QvBase {
public:
    QssEncode();
    ~QssEncode() override;

    const char* getName() const override { return "QssEncode"; }

    // blockFrames in: the frames the caller would like to hand over per call; out: the most it may.
    virtual bool open(int* blockFrames, QssEncoderDesc* description) = 0;
    virtual const QssEncoderDesc* desc() const;
    // Maps one block of source PCM to target channels and rate: 0, or -1 when the input holds more
    // frames than a block. *converted points into the encoder's own buffers.
    virtual int convertBlock(const void* input, int bytes, int32_t** converted, int* convertedFrames);
    // 1 when a finished note was recorded, 0 when there is no receiver or one is already pending.
    virtual int notifyFinished(intptr_t value);
    // 0; -999 for fewer than 1 byte; -996 for an unsupported encoding; -1 when the block is larger
    // than one block, the ADPCM coder fails, a write fails or the file would outgrow its header's
    // size fields. Once the length limit is reached every call answers 0 and writes nothing.
    virtual int encode(const void* input, int bytes) = 0;
    // QSS_ENCODER_OPTION_MAXIMUM_BYTES sets the maximum bytes; other ids are ignored.
    virtual void setOption(int id, int64_t value);
    // Frames written × 1000 / target rate for flag 0, else 0.
    virtual int64_t durationMs(int flag);
    // Completes the file now (header sizes, flush, position at the end); later encode calls write
    // nothing and the destructor adds nothing. 0, or -1 when a write, seek or flush of the file
    // failed at any time or data was refused because its size would not fit the header. Releasing
    // the encoder completes the file the same way, for callers that do not need the answer.
    virtual int finish();

    bool isFinished() const { return finished_; }
    bool hasWriteError() const { return writeError_; }
    int64_t bytesWritten() const { return bytesWritten_; }
    int64_t framesWritten() const { return framesWritten_; }
    int inputFramesPerBlock() const { return inputFrames_; }
    int outputFramesPerBlock() const { return outputFrames_; }
    bool notePending() const { return notePending_; }

protected:
    // Copies the caller's description (at most sizeof(QssEncoderDesc) bytes, the rest zero).
    bool copyDescription(const QssEncoderDesc* description);
    // Runs after the subclass wrote its header. outputBlockFrames > 0 fixes the converted block
    // (IMA ADPCM across rates) and lets the input block follow from it.
    bool setupConversion(int blockFrames, int outputBlockFrames, QssEncoderDesc* callerDescription);
    // After setupConversion: a block for the stored samples of the larger of the input and the converted
    // block (8 bytes a frame holds two 32-bit channels), or null when memory is short. The caller frees it.
    uint8_t* allocateScratch() const;
    // The length limit: true when n bytes may be written now (and counts them); false drops them.
    bool admit(int64_t n);
    // Writes to the target stream (or the raw callback); a failed or short write sets the error.
    bool writeOut(const void* data, size_t n);
    bool seekTarget(int offset, int whence);
    bool writeLe32At(int offset, uint32_t value);
    bool writeBe32At(int offset, uint32_t value);
    // Flushes the target stream and leaves it at its end (stream targets only).
    void flushAndSeekEnd();
    // Header formats with 32-bit size fields: true when n more bytes keep bytes written plus the
    // header overhead within 32 bits; false marks the file as cut short.
    bool fitsHeader(int64_t n, int64_t headerOverhead);
    // The checks every encode starts with: -999 for fewer than 1 byte, -1 after a failed write or a
    // size overflow, else 0.
    int checkEncode(int bytes) const;
    // Subclasses complete their file here; called once from finish().
    virtual void complete() {}
    bool sameFormat() const { return desc_.sourceFormat == desc_.targetFormat; }

    QssEncoderDesc desc_;
    QvStream* stream_ = nullptr;
    QssEncoderWriteFn callback_ = nullptr;
    int32_t* inBlock_ = nullptr;           // input frames × target channels, after channel mapping
    int32_t* outBlock_ = nullptr;          // output frames × target channels, after rate conversion
    QvDspLibSrconv* converter_ = nullptr;  // the sound system's rate converter
    int inputFrames_ = 0;
    int outputFrames_ = 0;
    int sourceBytesPerFrame_ = 0;
    int storedBits_ = 0;
    int64_t bytesWritten_ = 0;
    int64_t framesWritten_ = 0;
    bool finished_ = false;      // the length limit was reached, or the file is complete
    bool writeError_ = false;    // a write, seek or flush of the target failed
    bool sizeOverflow_ = false;  // data was refused because the header could not hold its size
    bool opened_ = false;        // the header is written and the file must be completed
    bool completed_ = false;
    bool notePending_ = false;
    QssEncoderFinishedNote note_;
};

class QssEncode_Au : public QssEncode {
public:
    ~QssEncode_Au() override;
    const char* getName() const override { return "QssEncode_Au"; }
    bool open(int* blockFrames, QssEncoderDesc* description) override;
    int encode(const void* input, int bytes) override;
    int encoding() const { return encoding_; }

protected:
    void complete() override;

private:
    int encoding_ = 0;  // 1 µ-law, 2 / 3 / 5 linear 8 / 16 / 32, 27 A-law
    uint8_t* scratch1_ = nullptr;
    uint8_t* scratch2_ = nullptr;
};

// Per-channel IMA ADPCM coder state: the step index carries over from block to block; the
// predictor restarts with each block's first sample.
struct ImaEncoderState {
    int32_t predictor[2] = {0, 0};
    int32_t stepIndex[2] = {0, 0};
};

class QssEncode_Wav : public QssEncode {
public:
    ~QssEncode_Wav() override;
    const char* getName() const override { return "QssEncode_Wav"; }
    bool open(int* blockFrames, QssEncoderDesc* description) override;
    int encode(const void* input, int bytes) override;
    int formatTag() const { return formatTag_; }
    int samplesPerBlock() const { return samplesPerBlock_; }

protected:
    void complete() override;

private:
    int formatTag_ = 0;  // 1 PCM, 0x11 IMA ADPCM
    int blockSize_ = 0;  // IMA: 256 × channels
    int samplesPerBlock_ = 0;
    uint8_t* block_ = nullptr;
    uint8_t* scratch_ = nullptr;
    ImaEncoderState ima_;
};

class QssEncode_Raw : public QssEncode {
public:
    ~QssEncode_Raw() override;
    const char* getName() const override { return "QssEncode_Raw"; }
    bool open(int* blockFrames, QssEncoderDesc* description) override;
    int encode(const void* input, int bytes) override;

protected:
    void complete() override;

private:
    uint8_t* scratch_ = nullptr;
};

// Builds the encoder for description->type and opens it. The encoder, or a status in its place
// (test with qvIsErrorResult): -999 without description, size, type or target; -998 for an unknown
// type, no memory or an open that failed. *blockFrames receives the most input frames per encode.
QssEncode* createEncoder(int* blockFrames, QssEncoderDesc* description);

// G.711 compression of one 16-bit sample.
uint8_t g711AlawCompress(int16_t x);
uint8_t g711UlawCompress(int16_t x);

// IMA ADPCM: one sample against the channel's predictor and step index (both updated); the 4-bit code.
int imaEncodeSample(int32_t* predictor, int32_t* stepIndex, int sample);
// Codes one block of interleaved 16-bit samples (1 or 2 channels, else -996; -1 for frames outside
// 1..samplesPerBlock) into `out`: per channel a 4-byte header (first sample, step index, 0), then the
// codes of the other frames, eight to a little-endian word, first code in the low nibble; stereo
// alternates a word of left and a word of right codes. A full block holds samplesPerBlock frames;
// a shorter one ends with the word that holds its last code. Answers the bytes of the block.
int imaEncodeBlock(ImaEncoderState* state, const int16_t* samples, int frames, int channels, int samplesPerBlock,
                   uint8_t* out);
// Bytes of a block of `frames` frames: header plus whole words of codes per channel.
int imaBlockBytes(int frames, int channels);
