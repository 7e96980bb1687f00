#pragma once
// RIFF WAV decoder: PCM 8, 16, 24 and 32 bits, and IMA ADPCM.

#include <cstdint>

#include "sound/QssDecoder.h"

class QssDecode_Wav : public QssDecode {
public:
    ~QssDecode_Wav() override;
    const char* getName() const override { return "qss/decode/wav/class"; }

    bool open(QvStream* stream, const unsigned char* prefix, int prefixCount, int framesPerBlock,
              QssAudioFormat* format, int* blockBytes) override;
    int seek(int frame) override;
    int readBlock(void* output) override;
    int totalFrames() override { return totalFrames_; }
    int kind() override { return QSS_AUDIO_WAV; }

    uint16_t formatTag() const { return formatTag_; }

private:
    bool readFmt(uint64_t chunkSize);
    bool startData(uint64_t dataSize);
    int readPcm(unsigned char* out, int frames);
    int readAdpcm(int16_t* out, int frames);
    bool decodeAdpcmBlock();

    // Header image.
    uint16_t formatTag_ = 0;
    uint16_t channels_ = 0;
    uint32_t sampleRate_ = 0;
    uint32_t byteRate_ = 0;
    uint16_t blockAlign_ = 0;
    uint16_t bitsPerSample_ = 0;
    uint16_t extensionSize_ = 0;
    uint16_t samplesPerBlock_ = 0;
    uint16_t coefficientCount_ = 0;
    int16_t* coefficients_ = nullptr;  // pairs, MS ADPCM only
    uint32_t factSamples_ = 0;
    bool haveFact_ = false;
    bool haveFmt_ = false;
    uint64_t dataSize_ = 0;

    int totalFrames_ = 0;
    bool is24_ = false;
    unsigned char* scratch_ = nullptr;  // 24-bit file bytes of one block, or one ADPCM block
    int scratchBytes_ = 0;

    // IMA ADPCM: one decoded block and the frames of it still to hand out.
    int16_t* adpcmPcm_ = nullptr;
    int adpcmFrames_ = 0;
    int adpcmCursor_ = 0;
};
