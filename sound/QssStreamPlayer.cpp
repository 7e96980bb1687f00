#include "sound/QssStreamPlayer.h"

#include <cstring>
#include <new>

#include "base/QvPlatform.h"
#include "base/QvStream.h"
#include "sound/QssAom.h"
#include "sound/QssContext.h"

namespace {

void stampProcessAndOwner(StreamOpenRecord* record, int32_t processId, void* owner) {
    auto* bytes = reinterpret_cast<unsigned char*>(record);
    std::memcpy(bytes + kPlayerRecordProcessIdOffset, &processId, sizeof(processId));
    std::memcpy(bytes + kPlayerRecordOwnerOffset, &owner, sizeof(owner));
}

// The unit's operations run under the sound-system lock (SoundLock), like the render callback that
// reads what they change. The session operations take the lock themselves, and are called outside
// that hold so that a device stop they defer is carried out when they return.

}  // namespace

// =============================================================================================
// Generic stream as an output-mixer source

QssAppLibGenericStreamAom::~QssAppLibGenericStreamAom() {
    if (handle_) aomCloseBuffer(session_, handle_);
    handle_ = nullptr;
    delete session_;
    session_ = nullptr;
    delete unit_;
    unit_ = nullptr;
}

bool QssAppLibGenericStreamAom::open(QssContext* context, const char* path, const void* template248, QvStream* stream,
                                     const void* memory, int memorySize) {
    if (!QvBase::init() || !context) return false;
    context_ = context;
    session_ = context->openAomSession();
    if (!session_ || qvIsErrorResult(session_)) {
        session_ = nullptr;
        return false;
    }
    const int rate = context->sampleRate();
    const int channels = context->channelCount();
    AomBufferDesc desc;
    desc.format = QssAudioFormat{32, rate, channels, 0};
    desc.callback = &QssAppLibGenericStreamAom::render;
    desc.callbackArg = this;
    AOMAudioBuffer* handle = aomOpenBuffer(session_, &desc);
    if (!handle || qvIsErrorResult(handle) || desc.frames < 1 || rate < 1) {
        if (handle && !qvIsErrorResult(handle)) aomCloseBuffer(session_, handle);
        delete session_;
        session_ = nullptr;
        return false;
    }
    handle_ = handle;

    delete unit_;
    unit_ = nullptr;

    if (template248) {
        std::memcpy(&playerRecord_, template248, sizeof(playerRecord_));
        playerRecord_.format.channels = 2;
    } else {
        std::memset(&playerRecord_, 0, sizeof(playerRecord_));
        playerRecord_.size = static_cast<int32_t>(sizeof(StreamOpenRecord));
        playerRecord_.soundContext = context;
    }
    playerRecord_.format.sampleRate = rate;

    fxOpen_ = QssFxPOpenRecord{};
    fxOpen_.userData = context;

    format_.size = 24;
    format_.sampleRate = rate;
    format_.channels = channels;
    format_.frames = desc.frames;
    format_.samples = desc.frames * channels;
    format_.bytes = format_.samples * 4;
    blockMs_ = static_cast<int32_t>(1000.0 * desc.frames / rate);
    target_ = QssAudioFormat{16, rate, channels, 0};

    QssGenericstreamOpenRecord record;
    record.stream = stream;
    record.memory = memory;
    record.memorySize = memory ? memorySize : 0;
    record.path = path;
    record.midiPlayerRecord = &playerRecord_;
    record.fxOpen = &fxOpen_;
    record.blockFormat = &format_;
    record.context = context;
    record.targetFormat = &target_;
    record.midiLevel = 0x1000000;
    record.audioLevel = 0x1000000;
    record.renderInPlace = 1;
    record.softClip = 1;
    unit_ = createGenericstream(&record);
    return unit_ != nullptr;
}

int QssAppLibGenericStreamAom::startBuffer() {
    const AomPlayParams params{16, kVolume, kPan, 0};
    return aomPlay(session_, handle_, &params);
}

int QssAppLibGenericStreamAom::play(bool loop) {
    silent_.store(0, std::memory_order_relaxed);
    // The flag is a loop request, not a position: the unit starts from the beginning.
    if (unit_) {
        SoundLock hold(context_);
        unit_->playAt(loop ? 1 : 0, 0);
    }
    startBuffer();
    return 0;
}

int QssAppLibGenericStreamAom::playAt(uint8_t loop, int position) {
    stop();
    silent_.store(0, std::memory_order_relaxed);
    if (unit_) {
        SoundLock hold(context_);
        unit_->playAt(loop, position);
    }
    startBuffer();
    return 0;
}

int QssAppLibGenericStreamAom::stop() {
    aomStop(session_, handle_);
    if (!unit_) return QV_FAIL;
    SoundLock hold(context_);
    unit_->stop();
    return unit_->seek(0);
}

// The owner's polls come from the message thread: a looped MIDI piece that ended starts over there.
int QssAppLibGenericStreamAom::playingCount() {
    SoundLock hold(context_);
    if (unit_) unit_->serviceLoop();
    return unit_ ? unit_->playingCount() : 0;
}
int QssAppLibGenericStreamAom::state() {
    SoundLock hold(context_);
    if (unit_) unit_->serviceLoop();
    return unit_ ? unit_->state() : QV_FAIL;
}
int QssAppLibGenericStreamAom::seek(int position) {
    SoundLock hold(context_);
    return unit_ ? unit_->seek(position) : QV_FAIL;
}
int QssAppLibGenericStreamAom::position() {
    SoundLock hold(context_);
    return unit_ ? unit_->position() : QV_FAIL;
}
int QssAppLibGenericStreamAom::setLevel(int32_t level) {
    SoundLock hold(context_);
    return unit_ ? unit_->setLevel(level) : QV_FAIL;
}
int QssAppLibGenericStreamAom::setLevelMidi(int volume) {
    SoundLock hold(context_);
    return unit_ ? unit_->setLevelMidi(volume) : QV_FAIL;
}
int QssAppLibGenericStreamAom::duration() {
    SoundLock hold(context_);
    return unit_ ? unit_->duration() : 0;
}

void QssAppLibGenericStreamAom::setFadeIn(int ms) {
    SoundLock hold(context_);
    if (unit_) unit_->setFadeIn(ms);
}

void QssAppLibGenericStreamAom::setFadeOut(int end, int length) {
    SoundLock hold(context_);
    if (unit_) unit_->setFadeOut(end, length);
}

void QssAppLibGenericStreamAom::setLoop(int loop) {
    SoundLock hold(context_);
    if (unit_) unit_->setLoop(static_cast<uint8_t>(loop & 0xFF));
}

intptr_t QssAppLibGenericStreamAom::getInfo(int id) {
    SoundLock hold(context_);
    return unit_ ? unit_->getInfo(id) : 0;
}

void QssAppLibGenericStreamAom::setParameterText(int id, const char* text) {
    SoundLock hold(context_);
    if (unit_) unit_->setParameterText(id, text);
}

void QssAppLibGenericStreamAom::midiSend(intptr_t a, intptr_t b) {
    SoundLock hold(context_);
    if (unit_) unit_->midiSend(a, b);
}

intptr_t QssAppLibGenericStreamAom::midiQuery(int id) {
    SoundLock hold(context_);
    return unit_ ? unit_->midiQuery(id) : 0;
}

intptr_t QssAppLibGenericStreamAom::midiCall(intptr_t a, intptr_t b, intptr_t c) {
    SoundLock hold(context_);
    return unit_ ? unit_->midiCall(a, b, c) : 0;
}

FxPOmbrile* QssAppLibGenericStreamAom::midiCompositionUnit() {
    SoundLock hold(context_);
    return unit_->midiCompositionUnit();
}

void* QssAppLibGenericStreamAom::midiPlayer() {
    SoundLock hold(context_);
    return unit_ ? unit_->midiPlayer() : nullptr;
}

bool QssAppLibGenericStreamAom::midiWriteState(QvStream* stream) {
    SoundLock hold(context_);
    return unit_ ? unit_->midiWriteState(stream) : false;
}

void* QssAppLibGenericStreamAom::renderer() {
    SoundLock hold(context_);
    return unit_ ? unit_->renderer() : nullptr;
}

int QssAppLibGenericStreamAom::render(AomCBuffer*, AomBlockInfo* info) {
    if (!info || !info->user) return 0;
    return static_cast<QssAppLibGenericStreamAom*>(info->user)->renderBlock(info);
}

int QssAppLibGenericStreamAom::renderBlock(AomBlockInfo* info) {
    const size_t bytes = info->bytes > 0 ? static_cast<size_t>(info->bytes) : 0;
    const int32_t silent = silent_.load(std::memory_order_relaxed);
    if (silent > 0) {
        silent_.store(silent - 1, std::memory_order_relaxed);
        if (info->block) std::memset(info->block, 0, bytes);
        return 0;
    }
    if (!info->block || !unit_ || bytes < static_cast<size_t>(format_.bytes)) {
        if (info->block) std::memset(info->block, 0, bytes);
        return 0;
    }
    const uint32_t before = qvGetTimeMs();
    // What the MIDI path left in the record belongs to the last block.
    renderInfo_.events = nullptr;
    renderInfo_.keyBlock = nullptr;
    const int result = unit_->process(static_cast<int32_t*>(info->block), &renderInfo_);
    const uint32_t elapsed = qvGetTimeMs() - before;
    if (blockMs_ > 0 && elapsed > static_cast<uint32_t>(blockMs_))
        silent_.store(static_cast<int32_t>(elapsed / static_cast<uint32_t>(blockMs_) + 1), std::memory_order_relaxed);
    return result;
}

QssAppLibGenericStreamAom* createGenericStreamAom(QssContext* context, const char* path, const void* template248,
                                                  QvStream* stream, const void* memory, int memorySize) {
    auto* player = new (std::nothrow) QssAppLibGenericStreamAom();
    if (!player) return nullptr;
    if (!player->open(context, path, template248, stream, memory, memorySize)) {
        delete player;
        return nullptr;
    }
    return player;
}

// =============================================================================================
// Audio file player

AudioFilePlayer::AudioFilePlayer(const AudioFilePlayerDesc* desc) {
    status_ = 0;
    if (!desc) {
        status_ = QV_ERROR;
        return;
    }
    StreamOpenRecord copy;
    std::memcpy(&copy, &desc->playerTemplate, sizeof(copy));
    copy.format.size = 0;  // the record's third word
    copy.soundContext = desc->context;
    stampProcessAndOwner(&copy, qvGetProcessId(), this);
    copy.format.flags |= kPlayerRecordFilePlayerFlag;

    QssAppLibGenericStreamAom* made = nullptr;
    if (desc->loader) {
        int size = 0;
        void* bytes = desc->loader(desc->loaderArgument, desc->path, &size);
        if (!bytes) {
            status_ = QV_NO_MEMORY;
        } else if (qvIsErrorResult(bytes)) {
            status_ = QV_ERROR;
        } else if (size <= 0) {
            qvFree(bytes);
            status_ = QV_ERROR;
        } else {
            bytes_ = bytes;
            stream_ = openMemoryBlockStream(bytes_, size);
            if (stream_) made = createGenericStreamAom(desc->context, desc->path, &copy, stream_, nullptr, 0);
        }
    } else {
        made = createGenericStreamAom(desc->context, desc->path, &copy, nullptr, nullptr, 0);
    }
    player_ = (made && !qvIsErrorResult(made)) ? made : nullptr;
}

AudioFilePlayer::~AudioFilePlayer() {
    if (player_) player_->release();
    player_ = nullptr;
    if (stream_) stream_->close();
    stream_ = nullptr;
    qvFree(bytes_);
    bytes_ = nullptr;
}

void AudioFilePlayer::play() {
    if (player_) player_->play(false);
}
