#include "sound/QssStreamUnit.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>

#include "base/QvStream.h"
#include "base/QvThread.h"
#include "dsp/GainMix.h"
#include "dsp/MixerMath.h"
#include "sound/DecodeToMemory.h"
#include "sound/QssContext.h"
#include "sound/QssDecoder.h"
#include "sound/QssEncoder.h"

namespace {

constexpr int kDecoderFramesPerBlock = 1000;
constexpr size_t kInitialOverflow = 1000;

// The decoder's open record: only its size is set.
struct DecoderOpenRecord {
    int32_t size = QSS_DECODER_OPEN_RECORD_BYTES;
    uint8_t reserved[QSS_DECODER_OPEN_RECORD_BYTES - 4] = {};
};
static_assert(sizeof(DecoderOpenRecord) == QSS_DECODER_OPEN_RECORD_BYTES);

bool plausibleBlock(const QssBlockFormat& f) {
    return f.sampleRate > 0 && f.channels > 0 && f.frames > 0 && f.samples > 0 &&
           static_cast<int64_t>(f.samples) == static_cast<int64_t>(f.frames) * f.channels &&
           static_cast<int64_t>(f.bytes) == static_cast<int64_t>(f.samples) * 4;
}

QssMidistreamFactory midistreamFactory = nullptr;

// The caller's stream read in large pieces, so that a slow medium costs the worker one wait per piece
// rather than one per decoder block.
class ReadAheadSource final : public QvStream {
public:
    explicit ReadAheadSource(QvStream* source) : source_(source), chunk_(kChunkBytes) {
        position_ = start_ = source_->tell();
    }
    int read(void* buffer, int count) override {
        if (count < 1) return 0;
        if (!buffer) return -1;
        auto* out = static_cast<unsigned char*>(buffer);
        int done = 0;
        while (done < count) {
            if (at_ == filled_) {
                start_ = position_;
                at_ = filled_ = 0;
                const int got = source_->read(chunk_.data(), kChunkBytes);
                if (got <= 0) {
                    if (done == 0) return got;
                    break;
                }
                filled_ = got;
            }
            const int n = std::min(count - done, filled_ - at_);
            std::memcpy(out + done, chunk_.data() + at_, static_cast<size_t>(n));
            at_ += n;
            done += n;
            position_ += n;
        }
        return done;
    }
    int write(const void*, int) override { return -1; }
    int tell() override { return position_; }
    int seek(int offset, int whence) override {
        if (whence == 0 || whence == 1) {
            const int target = whence == 0 ? offset : position_ + offset;
            if (target >= start_ && target <= start_ + filled_) {
                at_ = target - start_;
                position_ = target;
                return 0;
            }
            const int r = source_->seek(target, 0);
            if (r == 0) position_ = start_ = target;
            at_ = filled_ = 0;
            return r;
        }
        const int r = source_->seek(offset, whence);
        at_ = filled_ = 0;
        position_ = start_ = source_->tell();
        return r;
    }
    int close() override { return 0; }
    int lastError() override { return source_->lastError(); }
    // Seeks the caller's stream and back, which leaves it where the piece read so far ends.
    int size() override { return source_->size(); }
    int isSeekable() override { return source_->isSeekable(); }
    int flush() override { return 0; }

private:
    static constexpr int kChunkBytes = 256 * 1024;
    QvStream* source_;
    std::vector<unsigned char> chunk_;
    int start_ = 0;     // of the piece in the caller's stream
    int position_ = 0;  // where this stream reads next
    int at_ = 0;
    int filled_ = 0;
};

}  // namespace

// =============================================================================================
// Audio stream

QssAppLibAudiostream::~QssAppLibAudiostream() {
    {
        std::lock_guard<std::mutex> hold(control_);
        quit_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
    if (converter_) converter_->release();
    if (decoder_) decoder_->release();
    qvFree(decodeBuffer_);
    qvFree(overflow_);
}

int QssAppLibAudiostream::configure(const QssBlockFormat*) {
    return 0;
}

intptr_t QssAppLibAudiostream::info(int code) {
    return QssFxP::info(code);
}

bool QssAppLibAudiostream::open(const QssAudiostreamOpenRecord* record) {
    if (!record || record->size < static_cast<int32_t>(sizeof(QssAudiostreamOpenRecord))) return false;
    if (!QssFxP::init(record->fxOpen)) return false;

    overflow_ = static_cast<unsigned char*>(qvMalloc(kInitialOverflow));
    if (!overflow_) return false;
    overflowCapacity_ = kInitialOverflow;
    overflowPending_ = overflowRead_ = 0;
    state_ = kStopped;
    pendingFrames_ = 0;
    totalFrames_ = framesRemaining_ = 0;

    if (!record->blockFormat || !plausibleBlock(*record->blockFormat) || !record->stream) return false;
    format = *record->blockFormat;

    source_ = std::make_unique<ReadAheadSource>(record->stream);
    DecoderOpenRecord decoderRecord;
    DecoderOpenResult opened =
        openAudioDecoder(source_.get(), kDecoderFramesPerBlock, &decoderFormat_, &decoderRecord);
    if (!opened.decoder || qvIsErrorResult(opened.decoder)) return false;
    decoder_ = opened.decoder;
    decoderFormat_ = decoder_->format();

    const int decoderBlock = decoder_->blockBytes();
    const int64_t perFrame = static_cast<int64_t>(decoderFormat_.bitsPerSample / 8) * decoderFormat_.channels;
    if (perFrame <= 0 || perFrame > 64 || decoderBlock < perFrame) return false;
    bytesPerFrame_ = static_cast<int>(perFrame);
    converterFrames_ = decoderBlock / bytesPerFrame_;

    const int targetRate = record->target.sampleRate > 0 ? record->target.sampleRate : format.sampleRate;
    const int targetChannels = record->target.channels > 0 ? record->target.channels : format.channels;
    QssEncoderDesc desc;
    desc.type = "raw";
    desc.sourceFormat = decoderFormat_;
    desc.targetFormat = QssAudioFormat{32, targetRate, targetChannels, 0};
    desc.context = record->context;
    desc.targetValue = this;
    desc.writeCallback = &QssAppLibAudiostream::converterOutput;
    int frames = converterFrames_;
    QssEncode* encoder = createEncoder(&frames, &desc);
    if (!encoder || qvIsErrorResult(encoder)) return false;
    converter_ = encoder;
    if (frames < 1) return false;
    converterFrames_ = frames;

    // The converter's whole output of one call may be left over after a block is full: make
    // room for it now so that the audio thread does not have to allocate.
    const size_t converted =
        static_cast<size_t>(std::max(converter_->outputFramesPerBlock(), 0)) * static_cast<size_t>(targetChannels) * 4u;
    if (converted > overflowCapacity_) {
        auto* grown = static_cast<unsigned char*>(qvRealloc(overflow_, overflowCapacity_, converted));
        if (!grown) return false;
        overflow_ = grown;
        overflowCapacity_ = converted;
    }

    decodeCapacity_ = 2 * std::max(static_cast<size_t>(converterFrames_) * static_cast<size_t>(bytesPerFrame_),
                                   static_cast<size_t>(decoderBlock));
    decodeBuffer_ = static_cast<unsigned char*>(qvMalloc(decodeCapacity_));
    if (!decodeBuffer_) return false;

    // Whole blocks of at least kAheadMs, and one more for the block being filled.
    const int64_t aheadFrames = (int64_t{kAheadMs} * format.sampleRate + 999) / 1000;
    slots_ = static_cast<int>(std::max<int64_t>(3, (aheadFrames + format.frames - 1) / format.frames + 1));
    ring_.assign(static_cast<size_t>(slots_) * static_cast<size_t>(format.samples), 0);
    slotEnds_.assign(static_cast<size_t>(slots_), 0);

    state_ = kStopped;
    totalFrames_ = std::max(decoder_->totalFrames(), 0);
    framesRemaining_ = totalFrames_;
    return true;
}

void QssAppLibAudiostream::resetDecoded() {
    pendingFrames_ = 0;
    overflowPending_ = overflowRead_ = 0;
}

void QssAppLibAudiostream::clearRing() {
    written_.store(0, std::memory_order_relaxed);
    taken_.store(0, std::memory_order_relaxed);
    heardFrames_.store(0, std::memory_order_relaxed);
}

void QssAppLibAudiostream::startWorker() {
    if (!worker_.joinable()) worker_ = std::thread([this] { workerLoop(); });
}

// Fills the ring while the unit plays, a block at a time under control_, and rests while the ring is full.
void QssAppLibAudiostream::workerLoop() {
    std::unique_lock<std::mutex> hold(control_);
    while (!quit_) {
        if (!producing_.load(std::memory_order_relaxed)) {
            wake_.wait(hold);
            continue;
        }
        // The audio thread is never asked to wake anyone: a full ring is looked at again a little later.
        const uint32_t w = written_.load(std::memory_order_relaxed);
        if (w - taken_.load(std::memory_order_acquire) >= static_cast<uint32_t>(slots_)) {
            wake_.wait_for(hold, std::chrono::milliseconds(2));
            continue;
        }
        produceBlock();
    }
}

void QssAppLibAudiostream::produceBlock() {
    const uint32_t w = written_.load(std::memory_order_relaxed);
    const size_t slot = w % static_cast<uint32_t>(slots_);
    const bool last = decodeBlock(reinterpret_cast<unsigned char*>(ring_.data() + slot * static_cast<size_t>(format.samples)));
    slotEnds_[slot] = last && !looping_;
    written_.store(w + 1, std::memory_order_release);
    if (!last) return;
    if (looping_ && decoder_->seek(0) >= 0) {
        framesRemaining_ = totalFrames_;
        resetDecoded();
    } else {
        producing_.store(false, std::memory_order_release);
    }
}

void QssAppLibAudiostream::setLooping(bool looping) {
    std::lock_guard<std::mutex> hold(control_);
    looping_ = looping;
}

void QssAppLibAudiostream::play() {
    {
        std::lock_guard<std::mutex> hold(control_);
        state_ = kPlaying;
        framesRemaining_ = totalFrames_;
        resetDecoded();
        clearRing();
        if (decoder_ && decoderFormat_.sampleRate > 0)
            positionBaseMs_ = static_cast<int>(static_cast<int64_t>(decoder_->position()) * 1000 / decoderFormat_.sampleRate);
        producing_.store(decoder_ && converter_, std::memory_order_release);
        // The ring is full when play returns, so a unit started just before its first block (a cell made
        // ready right before its bar line, an output that renders its first blocks at once as it starts) is
        // heard from that block on, however long the worker takes to be scheduled.
        for (int i = 0; i < slots_ && producing_.load(std::memory_order_relaxed); ++i) produceBlock();
    }
    startWorker();
    wake_.notify_one();
}

void QssAppLibAudiostream::stop() {
    std::lock_guard<std::mutex> hold(control_);
    state_ = kStopped;
    framesRemaining_ = 0;
    resetDecoded();
    producing_.store(false, std::memory_order_release);
    clearRing();
}

// What was decoded ahead of the old position is of no use at the new one.
int QssAppLibAudiostream::seek(int ms) {
    if (!decoder_ || decoderFormat_.sampleRate <= 0) return QV_ERROR;
    std::lock_guard<std::mutex> hold(control_);
    const int64_t frame = static_cast<int64_t>(std::max(ms, 0)) * decoderFormat_.sampleRate / 1000;
    const int target = static_cast<int>(std::min<int64_t>(frame, INT32_MAX));
    const int result = decoder_->seek(target);
    framesRemaining_ = totalFrames_ - target;
    resetDecoded();
    clearRing();
    positionBaseMs_ = std::max(ms, 0);
    return result;
}

int QssAppLibAudiostream::position() {
    if (format.sampleRate <= 0) return 0;
    return positionBaseMs_ + static_cast<int>(heardFrames_.load(std::memory_order_relaxed) * 1000 / format.sampleRate);
}

int QssAppLibAudiostream::state() {
    return state_;
}

int QssAppLibAudiostream::duration() {
    if (decoderFormat_.sampleRate <= 0) return 0;
    return static_cast<int>(static_cast<int64_t>(totalFrames_) * 1000 / decoderFormat_.sampleRate);
}

const char* QssAppLibAudiostream::kindText() {
    if (!decoder_) return nullptr;
    switch (decoder_->kind()) {
        case QSS_AUDIO_AU:
            return ".au";
        case QSS_AUDIO_WAV:
            return ".wav";
        case QSS_AUDIO_OGG:
            return ".ogg";
        default:
            return ".?";
    }
}

size_t QssAppLibAudiostream::converterOutput(const void* data, size_t size, size_t count, void* unit) {
    return static_cast<QssAppLibAudiostream*>(unit)->takeConverted(static_cast<const unsigned char*>(data),
                                                                   size * count);
}

size_t QssAppLibAudiostream::takeConverted(const unsigned char* data, size_t n) {
    size_t copied = 0;
    if (output_ && needed_ > 0) {
        copied = std::min(n, needed_);
        std::memcpy(output_ + writeOffset_, data, copied);
        writeOffset_ += copied;
        needed_ -= copied;
    }
    const size_t rest = n - copied;
    if (rest == 0) return n;
    if (overflowRead_ > 0) {
        std::memmove(overflow_, overflow_ + overflowRead_, overflowPending_);
        overflowRead_ = 0;
    }
    const size_t wanted = overflowPending_ + rest;
    if (wanted > overflowCapacity_) {
        auto* grown = static_cast<unsigned char*>(qvRealloc(overflow_, overflowCapacity_, wanted));
        if (!grown) return 0;
        overflow_ = grown;
        overflowCapacity_ = wanted;
    }
    std::memcpy(overflow_ + overflowPending_, data + copied, rest);
    overflowPending_ += rest;
    return n;
}

bool QssAppLibAudiostream::decodeBlock(unsigned char* out) {
    const size_t blockBytes = format.bytes > 0 ? static_cast<size_t>(format.bytes) : 0;
    output_ = out;
    writeOffset_ = 0;
    needed_ = blockBytes;

    if (needed_ > 0 && overflowPending_ > 0) {
        const size_t c = std::min(needed_, overflowPending_);
        std::memcpy(output_, overflow_ + overflowRead_, c);
        writeOffset_ += c;
        needed_ -= c;
        overflowRead_ += c;
        overflowPending_ -= c;
    }

    // The end of the data is noted, but the content ends only once what was decoded before it has
    // been handed out: the tail of the file is played, not dropped.
    bool atEnd = false;
    const int maxRead = decoder_->blockBytes() / bytesPerFrame_;
    while (needed_ > 0) {
        overflowRead_ = 0;
        while (pendingFrames_ < converterFrames_) {
            int got = decoder_->readBlock(decodeBuffer_ + static_cast<size_t>(pendingFrames_) * bytesPerFrame_);
            if (got < 1) {
                atEnd = true;
                break;
            }
            got = std::min(got, maxRead);
            pendingFrames_ += got;
            framesRemaining_ -= got;
        }
        if (pendingFrames_ == 0) break;
        const int frames = std::min(pendingFrames_, converterFrames_);
        if (converter_->encode(decodeBuffer_, frames * bytesPerFrame_) < 0) {
            pendingFrames_ = 0;
            atEnd = true;
            break;
        }
        pendingFrames_ -= frames;
        if (pendingFrames_ > 0)
            std::memmove(decodeBuffer_, decodeBuffer_ + static_cast<size_t>(frames) * bytesPerFrame_,
                         static_cast<size_t>(pendingFrames_) * bytesPerFrame_);
        if (atEnd) break;
    }
    const bool drained = pendingFrames_ == 0 && overflowPending_ == 0;
    bool last = (atEnd || framesRemaining_ < 1) && drained;
    if (needed_ > 0) {
        std::memset(output_ + writeOffset_, 0, needed_);
        last = true;
        resetDecoded();
    }
    if (last) framesRemaining_ = 0;
    output_ = nullptr;
    needed_ = 0;
    return last;
}

int QssAppLibAudiostream::process(int32_t* block, void*) {
    if (!block) return 0;
    const size_t samples = static_cast<size_t>(std::max(format.samples, 0));
    const uint32_t r = taken_.load(std::memory_order_relaxed);
    uint32_t w = written_.load(std::memory_order_acquire);
    // Off the audio thread nothing is due in real time: the block is waited for.
    if (w == r && !QvAudioThreadScope::active())
        while (w == r && producing_.load(std::memory_order_acquire)) {
            std::this_thread::sleep_for(std::chrono::microseconds(100));
            w = written_.load(std::memory_order_acquire);
        }
    if (w == r) {
        std::memset(block, 0, samples * sizeof(int32_t));
        if (state_ == kPlaying && producing_.load(std::memory_order_acquire))
            dropped_.fetch_add(1, std::memory_order_relaxed);
        else
            state_ = kStopped;
        return 0;
    }
    const size_t slot = r % static_cast<uint32_t>(slots_);
    std::memcpy(block, ring_.data() + slot * samples, samples * sizeof(int32_t));
    const bool last = slotEnds_[slot] != 0;
    taken_.store(r + 1, std::memory_order_release);
    heardFrames_.fetch_add(format.frames, std::memory_order_relaxed);
    if (last) state_ = kStopped;
    return 0;
}

QssAppLibAudiostream* createAudiostream(const QssAudiostreamOpenRecord* record) {
    auto* unit = new (std::nothrow) QssAppLibAudiostream();
    if (!unit) return nullptr;
    if (!unit->open(record)) {
        delete unit;
        return nullptr;
    }
    return unit;
}

// =============================================================================================
// MIDI factory hook

void qssSetMidistreamFactory(QssMidistreamFactory factory) {
    midistreamFactory = factory;
}

QssMidistreamUnit* createMidistream(const QssMidistreamRecord8* record8, const QssFxPOpenRecord* fxOpen,
                                    const QssBlockFormat* blockFormat, const void* data, int size, void* playerRecord,
                                    const QssMidistreamRecord48* extra) {
    if (!midistreamFactory) return nullptr;
    QssMidistreamUnit* unit = midistreamFactory(record8, fxOpen, blockFormat, data, size, playerRecord, extra);
    return qvIsErrorResult(unit) ? nullptr : unit;
}

// =============================================================================================
// Generic stream

QssAppLibGenericstream::~QssAppLibGenericstream() {
    if (midi_) midi_->release();
    if (audio_) audio_->release();
    if (ownStream_) ownStream_->close();
    qvFree(loaded_);
    qvFree(ownBuffer_);
}

int QssAppLibGenericstream::configure(const QssBlockFormat*) {
    return 0;
}

intptr_t QssAppLibGenericstream::info(int code) {
    return QssFxP::info(code);
}

bool QssAppLibGenericstream::open(const QssGenericstreamOpenRecord* record) {
    if (!record || record->size < static_cast<int32_t>(sizeof(QssGenericstreamOpenRecord))) {
        openStatus_ = QV_ERROR;
        return false;
    }
    if (!QssFxP::init(record->fxOpen)) {
        openStatus_ = QV_ERROR;
        return false;
    }
    openStatus_ = openSteps(record);
    return openStatus_ == 0;
}

int QssAppLibGenericstream::openSteps(const QssGenericstreamOpenRecord* record) {
    if (ownStream_) ownStream_->close();
    ownStream_ = nullptr;
    qvFree(loaded_);
    loaded_ = nullptr;
    if (midi_) midi_->release();
    if (audio_) audio_->release();
    midi_ = nullptr;
    audio_ = nullptr;
    audioPlaying_ = midiPlaying_ = 0;
    duration_ = 0;
    fadeInLength_ = fadeInRemaining_ = fadeInElapsed_ = 0;
    fadeOutStart_ = fadeOutLength_ = fadeOutRemaining_ = fadeOutElapsed_ = 0;
    midiTarget_ = midiCurrent_ = record->midiLevel;
    audioTarget_ = audioCurrent_ = record->audioLevel;
    renderInPlace_ = record->renderInPlace;
    softClip_ = record->softClip;
    if (!record->blockFormat || !plausibleBlock(*record->blockFormat)) return QV_ERROR;
    block_ = *record->blockFormat;
    format = block_;

    if (!record->path || !record->path[0]) return QV_ERROR;

    // Without render in place the unit renders into a buffer of its own; it is made here rather
    // than on the audio thread.
    if (!renderInPlace_) {
        qvFree(ownBuffer_);
        ownBuffer_ = static_cast<int32_t*>(qvCalloc(static_cast<size_t>(block_.bytes), 1));
        if (!ownBuffer_) return QV_NO_MEMORY;
    }

    const bool fromMemory = record->memory && record->memorySize > 0;
    QvStream* content = nullptr;
    if (fromMemory) {
        ownStream_ = openMemoryBlockStream(record->memory, record->memorySize);
        if (!ownStream_) return QV_NO_MEMORY;
        content = ownStream_;
    } else if (record->stream) {
        content = record->stream;
    } else {
        ownStream_ = openFileStream(record->path, record->context);
        if (!ownStream_ || qvIsErrorResult(ownStream_)) {
            ownStream_ = nullptr;
            return QV_NO_MEMORY;
        }
        content = ownStream_;
    }

    QssFxPOpenRecord fxOpen;
    fxOpen.userData = record->context;
    QssAudiostreamOpenRecord audioRecord;
    if (record->targetFormat) audioRecord.target = *record->targetFormat;
    audioRecord.fxOpen = &fxOpen;
    audioRecord.blockFormat = &block_;
    audioRecord.stream = content;
    audioRecord.context = record->context;
    audio_ = createAudiostream(&audioRecord);
    if (audio_) {
        duration_ = audio_->duration();
        return 0;
    }

    const void* data = record->memory;
    int size = record->memorySize;
    if (!fromMemory) {
        size = 0;
        loaded_ = loadFileToMemory(record->path, &size, record->context, content);
        if (!loaded_ || qvIsErrorResult(loaded_) || size <= 0) {
            if (!qvIsErrorResult(loaded_)) qvFree(loaded_);
            loaded_ = nullptr;
            return QV_ERROR;
        }
        data = loaded_;
    }
    QssMidistreamRecord8 record8;
    QssFxPOpenRecord midiOpen;
    midiOpen.userData = record->context;
    QssMidistreamRecord48 extra;
    extra.context = record->context;
    midi_ = createMidistream(&record8, &midiOpen, &block_, data, size, record->midiPlayerRecord, &extra);
    if (!midi_) return QV_ERROR;
    duration_ = midi_->duration();
    return 0;
}

int QssAppLibGenericstream::play(int position) {
    return playAt(0, position);
}

int QssAppLibGenericstream::playAt(uint8_t loop, int position) {
    restartDue_.store(false, std::memory_order_relaxed);
    fadeInRemaining_ = fadeInLength_;
    fadeInElapsed_ = 0;
    fadeOutRemaining_ = fadeOutLength_;
    fadeOutElapsed_ = 0;
    if (midi_) {
        if (position != -1) midi_->seek(position);
        midiPlaying_ = 1;
        midi_->play(loop);
    } else if (audio_) {
        if (position != -1) audio_->seek(position);
        audioPlaying_ = 1;
        audio_->play();
    }
    return 0;
}

int QssAppLibGenericstream::stop() {
    restartDue_.store(false, std::memory_order_relaxed);
    if (midi_) {
        midiPlaying_ = 0;
        return midi_->stop();
    }
    if (audio_) {
        audioPlaying_ = 0;
        audio_->stop();
    }
    return 0;
}

// A looped piece waiting to start over still counts as playing.
int QssAppLibGenericstream::playingCount() {
    return midiPlaying_ + audioPlaying_ + (restartDue_.load(std::memory_order_acquire) ? 1 : 0);
}

int QssAppLibGenericstream::state() {
    return playingCount() == 0 ? 1 : 3;
}

int QssAppLibGenericstream::seek(int position) {
    if (midi_)
        midi_->seek(position);
    else if (audio_)
        audio_->seek(position);
    return 0;
}

int QssAppLibGenericstream::position() {
    if (midi_) return midi_->position();
    if (audio_) return audio_->position();
    return 0;
}

int QssAppLibGenericstream::setLevel(int32_t level) {
    if (midi_)
        midiTarget_ = level;
    else
        audioTarget_ = level;
    return 0;
}

int QssAppLibGenericstream::setLevelMidi(int volume) {
    return setLevel(volumeGainTable()[std::clamp(volume, 0, 127)]);
}

int QssAppLibGenericstream::duration() {
    if (audio_) return duration_;
    if (midi_) return midi_->duration();
    return 0;
}

void QssAppLibGenericstream::setFadeIn(int ms) {
    fadeInLength_ = fadeInRemaining_ = ms;
}

void QssAppLibGenericstream::setFadeOut(int end, int length) {
    if (length <= 0) return;
    int start = end - length;
    if (start < 0) {
        length += start;
        start = 0;
    }
    fadeOutStart_ = start;
    fadeOutLength_ = fadeOutRemaining_ = length;
    fadeOutElapsed_ = 0;
}

void QssAppLibGenericstream::setLoop(uint8_t loop) {
    loop_ = loop;
    if (audio_) audio_->setLooping(loop != 0);
}

int QssAppLibGenericstream::setParameterText(int id, const char* text) {
    if (midi_)
        midi_->setParameter(id, reinterpret_cast<intptr_t>(text));
    else if (audio_)
        audio_->setParameter(id, reinterpret_cast<intptr_t>(text));
    return 0;
}

intptr_t QssAppLibGenericstream::getInfo(int id) {
    if (midi_) return midi_->info(id);
    if (audio_) return audio_->info(id);
    return 0;
}

intptr_t QssAppLibGenericstream::midiSend(intptr_t a, intptr_t b) {
    return midi_ ? midi_->send(a, b) : 0;
}

intptr_t QssAppLibGenericstream::midiQuery(int id) {
    return midi_ ? midi_->query(id) : 0;
}

intptr_t QssAppLibGenericstream::midiCall(intptr_t a, intptr_t b, intptr_t c) {
    return midi_ ? midi_->call(a, b, c) : 0;
}

const char* QssAppLibGenericstream::kindText() {
    if (midi_) return midi_->kindText();
    if (audio_) return audio_->kindText();
    return ".?";
}

FxPOmbrile* QssAppLibGenericstream::midiCompositionUnit() {
    return midi_ ? midi_->compositionUnit() : nullptr;
}

void* QssAppLibGenericstream::midiPlayer() {
    return midi_ ? midi_->player() : nullptr;
}

bool QssAppLibGenericstream::midiWriteState(QvStream* stream) {
    return midi_ ? midi_->writeState(stream) : false;
}

void* QssAppLibGenericstream::renderer() {
    return midi_ ? midi_->renderer() : nullptr;
}

intptr_t QssAppLibGenericstream::midiRendererValue() {
    return midi_ ? midi_->rendererValue() : 0;
}

void QssAppLibGenericstream::shapeBlock(int32_t* target, int32_t* output, int position, int32_t* current,
                                        int32_t wanted, bool clip) {
    const int samples = block_.samples;
    const int blockMs = static_cast<int>(static_cast<int64_t>(block_.frames) * 1000 / block_.sampleRate);
    if (fadeInLength_ != 0 && fadeInRemaining_ > 0) {
        const float ratio = static_cast<float>(fadeInElapsed_) / static_cast<float>(fadeInLength_);
        scaleSamples(samples, target, static_cast<int32_t>(ratio * 16777216.0f));
        fadeInElapsed_ += blockMs;
        fadeInRemaining_ -= blockMs;
    }
    if (fadeOutLength_ != 0 && position >= fadeOutStart_) {
        int32_t gain = 0;
        if (fadeOutRemaining_ >= 1) {
            fadeOutElapsed_ += blockMs;
            fadeOutRemaining_ -= blockMs;
            const float left = 1.0f - static_cast<float>(fadeOutElapsed_) / static_cast<float>(fadeOutLength_);
            gain = left > 0.0f ? static_cast<int32_t>(left * 16777216.0f) : 0;
        }
        scaleSamples(samples, target, gain);
    }
    const bool own = target != output;
    if (clip && own) softClipBlock(target, samples);
    rampGain(samples, target, *current, wanted);
    *current = wanted;
    if (clip && !own) softClipBlock(target, samples);
    if (own) mixAddScaled(samples, output, target, QssFxP::kUnity);
}

int QssAppLibGenericstream::process(int32_t* block, void* info) {
    if (!block || block_.samples <= 0) return 0;
    int32_t* target = (renderInPlace_ || !ownBuffer_) ? block : ownBuffer_;
    const bool own = target != block;
    bool ended = false;
    bool added = false;
    if (midi_ && midiPlaying_) {
        midi_->process(target, info);
        shapeBlock(target, block, midi_->position(), &midiCurrent_, midiTarget_, softClip_ != 0);
        added = own;
        if (midi_->info(QssMidistreamUnit::kInfoEnded) == 1) {
            midiPlaying_ = 0;
            ended = true;
            if (endListener_) endListener_->streamEnded(this);
        }
    } else if (audio_ && audioPlaying_) {
        audio_->process(target, info);
        shapeBlock(target, block, audio_->position(), &audioCurrent_, audioTarget_, false);
        added = own;
        if (audio_->state() != QssAppLibAudiostream::kPlaying) {
            audioPlaying_ = 0;
            ended = true;
        }
    } else {
        std::memset(target, 0, static_cast<size_t>(block_.bytes));
    }
    if (ended && loop_) {
        // Looped audio starts over on its worker and never ends here. MIDI content would be primed again from
        // its first event, which is work in the size of the file: that is left to serviceLoop, off the audio
        // thread, and the stream is silent until then.
        if (!audio_) restartDue_.store(true, std::memory_order_release);
    }
    return added ? 1 : 0;
}

bool QssAppLibGenericstream::serviceLoop() {
    if (!restartDue_.exchange(false, std::memory_order_acq_rel)) return false;
    if (!loop_) return false;
    play(0);
    return true;
}

QssAppLibGenericstream* createGenericstream(const void* openRecord) {
    auto* unit = new (std::nothrow) QssAppLibGenericstream();
    if (!unit) return nullptr;
    if (!unit->open(static_cast<const QssGenericstreamOpenRecord*>(openRecord))) {
        delete unit;
        return nullptr;
    }
    return unit;
}
