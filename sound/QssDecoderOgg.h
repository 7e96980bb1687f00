#pragma once
// Ogg Vorbis decoder over the integer Vorbis library.

#include <cstddef>
#include <cstdint>

#include "sound/QssDecoder.h"

class QssDecode_Ogg : public QssDecode {
public:
    ~QssDecode_Ogg() override;
    const char* getName() const override { return "qss/decode/ogg/class"; }

    bool open(QvStream* stream, const unsigned char* prefix, int prefixCount, int framesPerBlock,
              QssAudioFormat* format, int* blockBytes) override;
    int seek(int frame) override;
    int position() override;
    int readBlock(void* output) override;
    int totalFrames() override;
    int kind() override { return QSS_AUDIO_OGG; }

private:
    void* file_ = nullptr;  // the library's file state, zero-filled, owned
    bool opened_ = false;
};

// The callback record handed to the library, over a QvStream datasource.
size_t oggReadCallback(void* buffer, size_t size, size_t count, void* stream);
int oggSeekCallback(void* stream, int64_t offset, int whence);
int oggCloseCallback(void* stream);
long oggTellCallback(void* stream);
int oggSeekableCallback(void* stream);
