#include "players/QssMomMidifilePlayer.h"

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>

#include "composer/FxPOmbrile.h"
#include "midi/QssMomMidifile.h"
#include "midi/QssMomMidifileMeta.h"
#include "midi/QssMomR.h"

QssMomMidifilePlayer* QssMomMidifilePlayer::create(StreamOpenRecord* record, const uint8_t* data, int32_t size,
                                                   const MidifileLoadOptions* options) {
    auto* player = new (std::nothrow) QssMomMidifilePlayer();
    if (!player) return nullptr;
    if (!player->load(record, data, size, options)) {
        delete player;
        return nullptr;
    }
    return player;
}

QssMomMidifilePlayer* createMidifilePlayer(StreamOpenRecord* record, const void* data, int32_t size,
                                           const MidifileLoadOptions* options) {
    return QssMomMidifilePlayer::create(record, static_cast<const uint8_t*>(data), size, options);
}

QssMomMidifilePlayer::~QssMomMidifilePlayer() {
    if (observerInstalled && renderer_) renderer_->control(19, 0);
    observerInstalled = 0;
    releaseAll();
}

void QssMomMidifilePlayer::releaseAll() {
    // The file detaches its meta object from the renderer, so it goes first.
    if (file_) file_->release();
    file_ = nullptr;
    if (state_) {
        if (state_->song) {
            QssMom* owner = renderer_ ? renderer_ : static_cast<QssMom*>(collector ? collector : songRenderer);
            if (owner) owner->freeEventChain(state_->song);
        }
        qvFree(state_);
        state_ = nullptr;
    }
    cursor = nullptr;
    if (renderer_) renderer_->release();
    renderer_ = nullptr;
    if (collector) collector->release();
    collector = nullptr;
    if (songRenderer) songRenderer->release();
    songRenderer = nullptr;
    liveSource = nullptr;
    hasLiveSource = 0;
}

bool QssMomMidifilePlayer::load(StreamOpenRecord* record, const uint8_t* data, int32_t size,
                                const MidifileLoadOptions* options) {
    if (!record) return false;
    StreamOpenRecord rec;
    momReadOpenRecord(record, &rec);
    soundContext = rec.soundContext;
    if (!QvBase::init()) return false;
    state_ = static_cast<MidifilePlayerState*>(qvCalloc(1, sizeof(MidifilePlayerState)));
    if (!state_) return false;

    // The drained notification is the player's: it tells of the end of the piece.
    rec.size = static_cast<int32_t>(sizeof(rec));
    rec.notifyCallback = &QssMomMidifilePlayer::endOfPieceHandler;
    rec.notifyUserData = this;
    if (rec.notifyId == 0) rec.notifyId = static_cast<int32_t>(getpid());

    renderer_ = createMomProxy(soundContext, &rec);
    if (!renderer_ || qvIsErrorResult(renderer_)) {
        renderer_ = nullptr;
        releaseAll();
        return false;
    }
    // The file keeps a pointer to its options: the player holds the copy it hands over, with the sound
    // context that a composition needs to make its unit.
    if (options && options->size > 0)
        std::memcpy(&loadOptions, options, std::min<size_t>(static_cast<size_t>(options->size), sizeof(loadOptions)));
    loadOptions.size = static_cast<int32_t>(sizeof(loadOptions));
    if (!loadOptions.soundContext) loadOptions.soundContext = soundContext;
    file_ = QssMomMidifile::create(renderer_, data, size, &loadOptions);
    if (!file_) {
        releaseAll();
        return false;
    }
    plain = file_->query(34) == 1 ? 0 : 1;
    if (file_->emitEvents() != 0) {
        releaseAll();
        return false;
    }
    if (!plain) {
        state_->song = renderer_->takeEvents(-1, 0, 0);
        cursor = state_->song;
    }
    liveSource = reinterpret_cast<void*>(renderer_->query(12));
    if (liveSource) {
        hasLiveSource = 1;
        QssMomMidifileMeta* live = meta();
        state_->duration = live ? static_cast<int32_t>(live->query(9)) : 0;
    } else if (plain) {
        state_->duration = static_cast<int32_t>(renderer_->query(33));
    } else {
        int32_t last = 0;
        for (const MomEvent* e = state_->song; e; e = e->next)
            if (e->time > last) last = e->time;
        state_->duration = last;
    }
    return true;
}

QssMomMidifileMeta* QssMomMidifilePlayer::meta() const {
    if (!file_) return nullptr;
    const intptr_t m = file_->query(18);
    return qvIsErrorResult(m) ? nullptr : reinterpret_cast<QssMomMidifileMeta*>(m);
}

FxPOmbrile* QssMomMidifilePlayer::liveUnit() const {
    if (!hasLiveSource) return nullptr;
    QssMomMidifileMeta* live = meta();
    return live ? dynamic_cast<FxPOmbrile*>(live->compositionUnit()) : nullptr;
}

void QssMomMidifilePlayer::liveParameter(int32_t code, intptr_t value) {
    if (!hasLiveSource) return;
    if (QssMomMidifileMeta* live = meta()) live->setParameter(code, value);
}

void QssMomMidifilePlayer::emptyQueue(QssMom* target) {
    if (!target) return;
    if (MomEvent* chain = target->takeEvents(-1, 0, 0)) target->freeEventChain(chain);
}

int32_t QssMomMidifilePlayer::silence(int32_t time) {
    int32_t first = 0;
    for (int channel = 0; channel < 16; ++channel)
        for (int controller : {123, 121}) {
            const int32_t r = renderer_->sendMessageBytes(0xB0 + channel, controller, 0, 0, time);
            if (r != 0 && first == 0) first = r;
        }
    return first;
}

int32_t QssMomMidifilePlayer::replaySong(int32_t from) {
    if (plain) return 0;
    emptyQueue(renderer_);
    int32_t first = silence(state_->startOffset);
    for (const MomEvent* e = state_->song; e; e = e->next) {
        const int32_t time = state_->startOffset + e->time;
        int32_t r;
        if (e->length <= 4) {
            const uint8_t status = e->bytes[0];
            if (from > 0 && status >= 0x80 && status <= 0x9F && e->time < from) continue;
            r = renderer_->sendShortMessage(static_cast<int32_t>(momEventMessage(e)), time);
        } else {
            r = renderer_->sendData(reinterpret_cast<intptr_t>(momEventBytes(e)), e->length, time);
        }
        if (r != 0 && first == 0) first = r;
    }
    return first;
}

int32_t QssMomMidifilePlayer::prime(int32_t at) {
    state_->startOffset = renderer_->position() - at;
    if (plain) {
        emptyQueue(renderer_);
        renderer_->control(45, 0);
        silence(state_->startOffset);
        return file_->restart(renderer_, at);
    }
    const int32_t r = replaySong(at);
    renderer_->control(45, 0);
    return r;
}

int32_t QssMomMidifilePlayer::transport(Command command, int32_t argument) {
    if (!state_ || !renderer_) return QV_ERROR;
    MidifilePlayerState& s = *state_;
    if (FxPOmbrile* unit = liveUnit()) s.playState = unit->isStarted() ? kPlaying : kStopped;
    switch (command) {
        case kStop:
            if (s.playState == kStopped) return 0;
            emptyQueue(renderer_);
            renderer_->reset();
            s.startOffset = 0;
            liveParameter(FxPOmbrile::kParamStop, 1);
            renderer_->control(45, 0);
            s.playState = kStopped;
            return 0;
        case kPlay: {
            if (s.playState == kPlaying) return 0;
            s.startOffset = 0;
            const int32_t r = prime(s.position);  // a converted song is replayed from the position here
            if (qvIsErrorResult(r) || r < 0) return r;
            renderer_->control(45, 0);
            renderer_->start();
            liveParameter(FxPOmbrile::kParamStart, 1);
            s.playState = kPlaying;
            return 0;
        }
        case kPause:
            if (s.playState == kStopped) {
                s.playState = kPaused;
                return 0;
            }
            if (s.playState == kPaused) return 0;
            s.position = renderer_->position() - s.startOffset;
            // What is still queued must not play on while the piece rests.
            emptyQueue(renderer_);
            if (!plain) silence(s.startOffset);
            renderer_->reset();
            liveParameter(FxPOmbrile::kParamStop, 1);
            s.playState = kPaused;
            return 0;
        case kSeek:
            if (s.playState == kPlaying) {
                renderer_->control(5, 0);
                if (hasLiveSource) {
                    liveParameter(FxPOmbrile::kParamIgnored, argument);
                } else {
                    prime(argument);
                    renderer_->control(45, 0);
                }
                renderer_->control(5, 1);
            } else {
                s.position = argument;
                liveParameter(FxPOmbrile::kParamIgnored, argument);
            }
            return argument;
    }
    return QV_ERROR;
}

void QssMomMidifilePlayer::endOfPieceHandler(void*, MomNotifyPayload* payload) {
    if (!payload) return;
    payload->zero2 = 1;
    if (auto* player = static_cast<QssMomMidifilePlayer*>(payload->userData))
        player->endFlag.store(true, std::memory_order_release);
}

bool QssMomMidifilePlayer::handleEndOfPiece() {
    if (!endFlag.exchange(false, std::memory_order_acq_rel)) return false;
    if (!state_) return true;
    state_->position = 0;
    transport(kPause, 0);
    transport(kSeek, duration());
    if (loop == 1) {
        transport(kSeek, 0);
        transport(kPlay, 0);
    }
    return true;
}

int32_t QssMomMidifilePlayer::play() {
    handleEndOfPiece();
    loop = 0;
    return transport(kPlay, 0);
}

int32_t QssMomMidifilePlayer::stop() {
    handleEndOfPiece();
    return transport(kStop, 0);
}

int32_t QssMomMidifilePlayer::pause() {
    handleEndOfPiece();
    return transport(kPause, 0);
}

int32_t QssMomMidifilePlayer::seek(int32_t to) {
    handleEndOfPiece();
    return transport(kSeek, to);
}

int32_t QssMomMidifilePlayer::duration() {
    if (hasLiveSource) {
        QssMomMidifileMeta* live = meta();
        return live ? static_cast<int32_t>(live->query(9)) : 0;
    }
    return state_ ? state_->duration : 0;
}

int32_t QssMomMidifilePlayer::position() {
    if (!state_) return 0;
    if (state_->playState == kStopped || state_->playState == kPaused) return state_->position;
    if (hasLiveSource) {
        QssMomMidifileMeta* live = meta();
        return live ? static_cast<int32_t>(live->query(10)) : 0;
    }
    const int32_t p = renderer_ ? renderer_->position() - state_->startOffset : 0;
    return p < 0 ? 0 : p;
}

intptr_t QssMomMidifilePlayer::control(int32_t code, intptr_t value) {
    if (code == 5 || !renderer_) return 0;
    return renderer_->control(code, value);
}

int32_t QssMomMidifilePlayer::state() {
    handleEndOfPiece();
    if (!state_) return 0;
    if (FxPOmbrile* unit = liveUnit()) state_->playState = unit->isStarted() ? kPlaying : kStopped;
    return state_->playState == kPlaying || state_->playState == kPaused ? state_->playState : 0;
}

intptr_t QssMomMidifilePlayer::query(int32_t code) {
    switch (code) {
        case 7:
        case 8:
        case 18:
            return file_ ? file_->query(code) : 0;
        case 24:
            return plain || !file_ ? 0 : file_->query(24);
        default:
            return renderer_ ? renderer_->query(code) : 0;
    }
}

int32_t QssMomMidifilePlayer::mapBank(const BankMapEntry* entry) {
    return renderer_ ? renderer_->mapBank(entry) : QV_ERROR;
}

int32_t QssMomMidifilePlayer::playWithOptions(const MidifilePlayOptions* options) {
    if (!renderer_ || !options) return QV_ERROR;
    handleEndOfPiece();
    // The record says how much of it the caller wrote; on 64-bit a 12-byte record stops short of the value.
    constexpr int32_t kLoopEnd = static_cast<int32_t>(offsetof(MidifilePlayOptions, loop) + sizeof(int32_t));
    constexpr int32_t kValueEnd = static_cast<int32_t>(offsetof(MidifilePlayOptions, value) + sizeof(intptr_t));
    loop = options->size >= kLoopEnd ? options->loop : 0;
    const int32_t r = transport(kPlay, 0);
    if (options->size >= kValueEnd && options->value != 0) renderer_->control(44, options->value);
    return r;
}

intptr_t QssMomMidifilePlayer::queryItem(int32_t code, intptr_t argument) {
    return code == 43 && file_ ? file_->queryItem(43, argument) : 0;
}

int QssMomMidifilePlayer::sendShortMessage(int32_t message, int32_t time) {
    return renderer_ ? renderer_->sendShortMessage(message, time) : QV_ERROR;
}
int QssMomMidifilePlayer::sendMessageBytes(int status, int data1, int data2, int32_t data3, int32_t time) {
    return renderer_ ? renderer_->sendMessageBytes(status & 0xFF, data1 & 0xFF, data2 & 0xFF, data3, time) : QV_ERROR;
}
int QssMomMidifilePlayer::sendData(intptr_t data, int32_t length, int32_t time) {
    return renderer_ ? renderer_->sendData(data, length, time) : QV_ERROR;
}

void QssMomMidifilePlayer::onMidiEvent(void*, const MomEvent* chain) {
    if (collector && chain) collector->sendEventChain(chain);
}

int32_t QssMomMidifilePlayer::collectEvents(QssMom* target, int32_t time, int32_t flags) {
    if (!target || !state_ || !renderer_) return 0;
    if (hasLiveSource) {
        if (!collector) {
            collector = createMomRenderer(soundContext, nullptr);
            if (!collector) return 0;
            observerRecord = ZSynthObserverRecord{this, &tap};
            renderer_->control(19, reinterpret_cast<intptr_t>(&observerRecord));
            observerInstalled = 1;
        }
    } else if (plain && !songRenderer) {
        songRenderer = createMomRenderer(soundContext, nullptr);
        if (!songRenderer) return 0;
        file_->restart(songRenderer, 0);
        state_->song = songRenderer->takeEvents(-1, 0, 0);
        cursor = state_->song;
    }
    emptyQueue(target);
    MomEvent* collected = nullptr;
    const MomEvent* e;
    if (collector) {
        collected = collector->takeEvents(-1, 0, 0);
        e = collected;
    } else {
        if (time < 1) {
            cursor = state_->song;
            return 0;
        }
        e = cursor;
    }
    int32_t accepted = 0;
    for (; e && (collector || e->time <= time); e = e->next) {
        int r = -1;
        if (e->length <= 4) {
            uint32_t message = momEventMessage(e);
            uint32_t status = message & 0xFF;
            const uint32_t kind = status & 0xF0;
            if (kind == 0x90 && ((message >> 16) & 0xFF) == 0) {
                status = 0x80 | (status & 0x0F);
                message = (message & ~0xFFu) | status;
            }
            const uint32_t kindNow = status & 0xF0;
            const uint32_t controller = (message >> 8) & 0xFF;
            const bool copy = (kindNow == 0x80 && (flags & 4)) || (kindNow == 0x90 && (flags & 1)) ||
                              ((flags & 8) && (kindNow == 0xC0 || (kindNow == 0xB0 && (controller == 0 || controller == 32))));
            if (copy) r = target->sendShortMessage(static_cast<int32_t>(message), e->time);
        } else {
            const uint8_t* bytes = momEventBytes(e);
            if ((flags & 2) && bytes[0] == 0xFF && bytes[1] >= 1 && bytes[1] <= 7)
                r = target->sendData(reinterpret_cast<intptr_t>(bytes), e->length, e->time);
        }
        if (r == 0) ++accepted;
    }
    if (collector) {
        if (collected) collector->freeEventChain(collected);
    } else {
        cursor = const_cast<MomEvent*>(e);
    }
    return accepted;
}
