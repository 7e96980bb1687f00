#include "sound/DecodeToMemory.h"

#include <climits>
#include <cstring>

#include "base/QvContext.h"
#include "base/QvFileSystem.h"
#include "base/QvStream.h"
#include "sound/QssContext.h"
#include "sound/QssDecoder.h"
#include "sound/QssEncoder.h"

namespace {

constexpr int kMemoryStreamLimit = 0x7FFFFFFF;
constexpr int kDecodeFramesPerBlock = 1000;

}  // namespace

QvStream* openFileStream(const char* path, QssContext* context) {
    if (!path || !context) return nullptr;
    QvContext* base = context->getQvContext();
    QvFileSystem* fs = base ? base->getFileSystem() : nullptr;
    return fs ? fs->openStream(path) : nullptr;
}

unsigned char* loadFileToMemory(const char* path, int* size, QssContext* context, QvStream* stream) {
    int dummy = 0;
    if (!size) size = &dummy;
    *size = 0;
    if (!context) return nullptr;
    const bool ours = stream == nullptr;
    if (ours) {
        stream = openFileStream(path, context);
        if (!stream || qvIsErrorResult(stream)) return reinterpret_cast<unsigned char*>(stream);
    }

    unsigned char* block = nullptr;
    if (stream->ownsData()) {
        int n = 0;
        block = static_cast<unsigned char*>(stream->detachData(&n));
        if (block) *size = n;
    } else {
        int n = -1;
        if (stream->seek(0, 2) == 0) n = stream->tell();
        if (n >= 0 && stream->seek(0, 0) == 0) {
            block = static_cast<unsigned char*>(qvMalloc(static_cast<size_t>(n) + 1));
            if (block) {
                int got = 0;
                while (got < n) {
                    int r = stream->read(block + got, n - got);
                    if (r <= 0) break;
                    got += r;
                }
                // A stream that ends early yields what it held, still terminated.
                block[got] = 0;
                *size = got;
            }
        }
    }
    if (ours) stream->close();
    if (!block) return qvErrorPtr<unsigned char>(QV_NO_MEMORY);
    return block;
}

int transcodeAudio(QssDecodeRequest* request, QvStream* output) {
    if (!request || !request->source || !request->encoder || !output) return QV_ERROR;
    QssAudioFormat format;
    DecoderOpenResult opened = openAudioDecoder(request->source, kDecodeFramesPerBlock, &format, request->openRecord);
    if (qvIsErrorResult(opened.decoder) || !opened.decoder) return QV_ERROR;
    QssDecode* decoder = opened.decoder;

    QssEncoderDesc* desc = request->encoder;
    desc->sourceFormat = format;
    QssAudioFormat& target = desc->targetFormat;
    if (target.sampleRate <= 0) target.sampleRate = format.sampleRate;
    if (target.bitsPerSample <= 0) target.bitsPerSample = format.bitsPerSample;
    if (target.channels <= 0 || (request->limitChannels && target.channels > format.channels))
        target.channels = format.channels;
    desc->type = "raw";
    desc->target = output;

    int encoderFrames = kDecodeFramesPerBlock;
    QssEncode* encoder = createEncoder(&encoderFrames, desc);
    if (qvIsErrorResult(encoder) || !encoder) {
        decoder->release();
        return QV_ERROR;
    }
    auto* block = static_cast<unsigned char*>(qvMalloc(static_cast<size_t>(opened.code)));
    if (!block) {
        encoder->release();
        decoder->release();
        return QV_NO_MEMORY;
    }
    const int bytesPerFrame = format.bitsPerSample / 8 * format.channels;
    if (encoderFrames < 1) encoderFrames = 1;
    int status = 0;
    for (;;) {
        const int frames = decoder->readBlock(block);
        if (frames < 1) break;
        // The encoder may take fewer frames per call than a decoder block holds.
        for (int done = 0; done < frames && status == 0; done += encoderFrames) {
            const int n = frames - done < encoderFrames ? frames - done : encoderFrames;
            if (encoder->encode(block + static_cast<size_t>(done) * bytesPerFrame, n * bytesPerFrame) != 0)
                status = QV_ERROR;
        }
        if (status != 0) break;
    }
    if (encoder->finish() != 0) status = QV_ERROR;
    const int64_t outFrameBytes = static_cast<int64_t>(target.channels) * (target.bitsPerSample / 8);
    const int64_t frames = outFrameBytes > 0 ? encoder->bytesWritten() / outFrameBytes : 0;
    request->frames = frames > INT_MAX ? INT_MAX : static_cast<int>(frames);
    qvFree(block);
    encoder->release();
    decoder->release();
    return status;
}

QssDataBlock* decodeToMemory(QssDecodeRequest* request, int* size, QssDataBlock* out) {
    if (size) *size = 0;
    if (!out) return out;
    out->data = nullptr;
    out->size = 0;
    QvStream_ReadWrite_Memory* memory = createMemoryStream(kMemoryStreamLimit);
    if (!memory) return out;
    if (transcodeAudio(request, memory) != 0) {
        memory->close();
        return out;
    }
    const int n = memory->tell();
    QssContext* context = request->encoder ? request->encoder->context : nullptr;
    if (n > 0 && n <= INT_MAX - 9 && context) {
        context->allocData(n + 9, out);
        if (out->data) {
            auto* bytes = static_cast<unsigned char*>(out->data);
            int got = 0;
            if (memory->seek(0, 0) == 0) {
                while (got < n) {
                    int r = memory->read(bytes + got, n - got);
                    if (r <= 0) break;
                    got += r;
                }
            }
            bytes[got] = 0;
            if (size) *size = got;
        } else {
            out->size = 0;
        }
    }
    memory->close();
    return out;
}
