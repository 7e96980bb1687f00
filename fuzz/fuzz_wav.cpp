// Opens a byte buffer as a RIFF WAV file, reads it block by block, seeks, reads again, and decodes it whole.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/QvStream.h"
#include "sound/QssDecoder.h"

namespace {

void drive(const uint8_t* data, size_t size) {
    QvStream_ReadOnly_MemoryBlock* stream = createMemoryBlockStream(data, static_cast<int>(size));
    if (!stream) return;
    QssAudioFormat format;
    DecoderOpenResult r = openAudioDecoder(stream, 257, &format, nullptr);
    if (!qvIsErrorResult(r.decoder) && r.decoder) {
        std::vector<uint8_t> block(static_cast<size_t>(r.code));
        const int frameBytes = format.bitsPerSample / 8 * format.channels;
        for (int i = 0; i < 4096; ++i) {
            int n = r.decoder->readBlock(block.data());
            if (n <= 0) break;
            if (n > r.decoder->framesPerBlock() || n * frameBytes > r.code) __builtin_trap();
        }
        const int total = r.decoder->totalFrames();
        if (total > 0 && r.decoder->seek(total / 2) >= 0) r.decoder->readBlock(block.data());
        r.decoder->release();
    }
    if (stream->seek(0, 0) == 0) {
        int frames = 0;
        void* pcm = decodeFileToMemory(stream, &format, &frames, nullptr);
        if (!qvIsErrorResult(pcm)) qvFree(pcm);
    }
    stream->close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    // Inputs without the magic get it in front, so every input reaches the decoder.
    static const uint8_t kMagic[12] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    if (sniffAudioType(data, static_cast<int>(size)) == 1) {
        drive(data, size);
        return 0;
    }
    std::vector<uint8_t> framed(kMagic, kMagic + sizeof kMagic);
    framed.insert(framed.end(), data, data + size);
    drive(framed.data(), framed.size());
    return 0;
}
