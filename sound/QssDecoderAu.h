#pragma once
// Sun AU decoder: linear 8, 16 and 32 bits, A-law and µ-law.

#include <cstdint>

#include "sound/QssDecoder.h"

class QssDecode_Au : public QssDecode {
public:
    ~QssDecode_Au() override;
    const char* getName() const override { return "qss/decode/au/class"; }

    bool open(QvStream* stream, const unsigned char* prefix, int prefixCount, int framesPerBlock,
              QssAudioFormat* format, int* blockBytes) override;
    int readBlock(void* output) override;
    int totalFrames() override { return totalFrames_; }
    int kind() override { return QSS_AUDIO_AU; }

    uint32_t encoding() const { return encoding_; }
    uint32_t dataOffset() const { return dataOffset_; }

private:
    uint32_t dataOffset_ = 0;
    uint32_t dataSize_ = 0;
    uint32_t encoding_ = 0;
    uint32_t sampleRate_ = 0;
    uint32_t channels_ = 0;
    int totalFrames_ = 0;
    bool bigEndianHost_ = false;
    unsigned char* scratch_ = nullptr;  // G.711 bytes of one block
};
