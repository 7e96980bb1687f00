#include "sound/QssDecoderOgg.h"

#include <tremor/ivorbisfile.h>

#include <climits>
#include <cstring>

#include "base/QvStream.h"

size_t oggReadCallback(void* buffer, size_t size, size_t count, void* stream) {
    auto* s = static_cast<QvStream*>(stream);
    if (!s) return static_cast<size_t>(-1);
    const uint64_t want = static_cast<uint64_t>(size) * count;
    const int n = want > static_cast<uint64_t>(INT_MAX) ? INT_MAX : static_cast<int>(want);
    int r = s->read(buffer, n);
    // The library takes 0 as the end and stops; a failed read ends the data as well.
    return r > 0 ? static_cast<size_t>(r) : 0;
}

int oggSeekCallback(void* stream, int64_t offset, int whence) {
    auto* s = static_cast<QvStream*>(stream);
    if (!s || offset > INT_MAX || offset < INT_MIN) return -1;
    return s->seek(static_cast<int>(offset), whence);
}

int oggCloseCallback(void* stream) {
    return stream ? 0 : -1;
}

long oggTellCallback(void* stream) {
    auto* s = static_cast<QvStream*>(stream);
    return s ? s->tell() : -1;
}

int oggSeekableCallback(void* stream) {
    auto* s = static_cast<QvStream*>(stream);
    return s ? s->isSeekable() : 0;
}

namespace {

// The library's record has four members here: read, seek, close, tell. Its
// seekability test is a seek through the seek callback, which every stream
// of ours answers.
ov_callbacks makeCallbacks() {
    ov_callbacks cb;
    cb.read_func = [](void* p, size_t size, size_t n, void* s) { return oggReadCallback(p, size, n, s); };
    cb.seek_func = [](void* s, ogg_int64_t offset, int whence) { return oggSeekCallback(s, offset, whence); };
    cb.close_func = [](void* s) { return oggCloseCallback(s); };
    cb.tell_func = [](void* s) { return oggTellCallback(s); };
    return cb;
}

}  // namespace

QssDecode_Ogg::~QssDecode_Ogg() {
    if (file_) {
        if (opened_) ov_clear(static_cast<OggVorbis_File*>(file_));
        qvFree(file_);
    }
}

bool QssDecode_Ogg::open(QvStream* stream, const unsigned char* prefix, int prefixCount, int framesPerBlock,
                         QssAudioFormat* format, int* blockBytes) {
    if (!QssDecode::open(stream, prefix, prefixCount, framesPerBlock, format, blockBytes)) return false;
    if (!stream || !format || !blockBytes || format->bitsPerSample != 0) return false;
    file_ = qvCalloc(1, sizeof(OggVorbis_File));
    if (!file_) return false;
    auto* vf = static_cast<OggVorbis_File*>(file_);
    // The library owns the state from here on, even when the open fails.
    int r =
        ov_open_callbacks(stream, vf, reinterpret_cast<const char*>(prefix), prefix ? prefixCount : 0, makeCallbacks());
    opened_ = true;
    if (r < 0) return false;
    (void)ov_streams(vf);
    vorbis_info* info = ov_info(vf, -1);
    if (!info || info->channels <= 0 || info->rate <= 0 || info->rate > INT_MAX) return false;
    framesPerBlock_ = framesPerBlock < 1 ? 1024 : framesPerBlock;
    outputBytesPerFrame_ = 2 * info->channels;
    blockBytes_ = computeBlockBytes(outputBytesPerFrame_);
    if (blockBytes_ == 0) return false;
    format_ = QssAudioFormat{16, static_cast<int32_t>(info->rate), info->channels, 0};
    *format = format_;
    *blockBytes = blockBytes_;
    return true;
}

int QssDecode_Ogg::readBlock(void* output) {
    if (!output || !file_) return 0;
    auto* vf = static_cast<OggVorbis_File*>(file_);
    auto* out = static_cast<char*>(output);
    int got = 0;
    int holes = 0;
    while (got < blockBytes_) {
        int section = 0;
        long r = ov_read(vf, out + got, blockBytes_ - got, &section);
        if (r <= 0) {
            // A lost page is skipped over (a few at most); the end or an error ends the block.
            if (r == OV_HOLE && ++holes <= 16) continue;
            break;
        }
        got += static_cast<int>(r);
    }
    if (got >= blockBytes_) return framesPerBlock_;
    return got / outputBytesPerFrame_;
}

int QssDecode_Ogg::seek(int frame) {
    if (!file_) return QV_ERROR;
    int r = ov_pcm_seek(static_cast<OggVorbis_File*>(file_), frame);
    return r < 0 ? r : frame;
}

int QssDecode_Ogg::position() {
    if (!file_) return 0;
    ogg_int64_t p = ov_pcm_tell(static_cast<OggVorbis_File*>(file_));
    return p < 0 ? static_cast<int>(p) : (p > INT_MAX ? INT_MAX : static_cast<int>(p));
}

int QssDecode_Ogg::totalFrames() {
    if (!file_) return 0;
    ogg_int64_t n = ov_pcm_total(static_cast<OggVorbis_File*>(file_), 0);
    return n < 0 ? static_cast<int>(n) : (n > INT_MAX ? INT_MAX : static_cast<int>(n));
}
