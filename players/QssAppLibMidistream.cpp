#include "players/QssAppLibMidistream.h"
#include "players/QssMomMidifileMetaUzm.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>

#include "composer/FxPOmbrile.h"
#include "players/MusicContentSniffer.h"
#include "dsp/GainMix.h"
#include "dsp/MixerMath.h"
#include "midi/QssMomMidifile.h"
#include "midi/QssMomMidifileMeta.h"
#include "piece/PieceJson.h"
#include "sound/DecodeToMemory.h"
#include "synth/QssMomRSoftDls1.h"

// ---- ListeningMap ----

void ListeningMap::clear() {
    std::memset(notes, 0, sizeof(notes));
    std::memset(bankLsb, 0, sizeof(bankLsb));
    std::memset(bankMsb, 0, sizeof(bankMsb));
    std::memset(combinedBank, 0, sizeof(combinedBank));
    std::memset(program, 0, sizeof(program));
}

void ListeningMap::update(uint8_t status, uint8_t data1, uint8_t data2) {
    const int channel = status & 0x0F;
    const int kind = status & 0xF0;
    // Data bytes index the tables: a stray top bit must not reach past them.
    data1 &= 0x7F;
    data2 &= 0x7F;
    switch (kind) {
        case 0x90:
            notes[channel][data1] = data2;
            break;
        case 0x80:
            notes[channel][data1] = 0;
            break;
        case 0xB0:
            if (data1 == 0) {
                bankMsb[channel] = data2;
                combinedBank[channel] = data2;
                if (data2 != 120 && data2 != 121) bankLsb[channel] = 0;
            } else if (data1 == 32) {
                bankLsb[channel] = data2;
                combinedBank[channel] = bankMsb[channel] * 256 + data2;
            }
            break;
        case 0xC0:
            program[channel] = data1;
            break;
        default:
            break;
    }
}

// ---- rendering object ----

void MidistreamRenderingObject::render(QssMom* renderer, int32_t* output, MomBlockInfo* record, MomEvent* input,
                                       intptr_t inputDrivesVoices) {
    count = 0;
    MomBlockInfo inner{};
    inner.size = static_cast<int32_t>(sizeof(inner));
    inner.events = input;
    inner.inputDrivesVoices = input ? inputDrivesVoices : 0;
    renderer->processBlock(output, &inner);
    if (record) record->events = count > 0 ? &events[0] : nullptr;
}

void MidistreamRenderingObject::observe(void*, const MomEvent* event) {
    if (!event || event->length > 4 || count >= kCapacity) return;
    MomEvent& e = events[count];
    e.time = event->time;
    e.upper = 0;
    e.next = nullptr;
    e.length = event->length;
    e.word = event->word;
    if (count > 0) events[count - 1].next = &e;
    ++count;
}

// ---- QssAppLibMidistream ----

QssAppLibMidistream::~QssAppLibMidistream() {
    closePlayer();
    if (proxy_) proxy_->release();
    proxy_ = nullptr;
}

void QssAppLibMidistream::closePlayer() {
    if (player_) player_->release();
    player_ = nullptr;
    rendering_ = nullptr;
    composition_ = nullptr;
    unit_ = nullptr;
}

bool QssAppLibMidistream::open(const QssMidistreamRecord8* record8, const QssFxPOpenRecord* fxOpen,
                               const QssBlockFormat* blockFormat, const void* data, int size, void* playerRecord,
                               const QssMidistreamRecord48* extra) {
    ended_ = 0;
    player_ = nullptr;
    if (blockFormat) {
        const size_t n = std::min<size_t>(blockFormat->size > 0 ? static_cast<size_t>(blockFormat->size) : 0, sizeof(block_));
        std::memcpy(&block_, blockFormat, n);
    }
    if (!playerRecord) return false;
    StreamOpenRecord rec;
    momReadOpenRecord(static_cast<const StreamOpenRecord*>(playerRecord), &rec);
    if (!rec.soundContext && extra && extra->size >= 16) rec.soundContext = extra->context;
    rec.size = static_cast<int32_t>(sizeof(rec));
    if (rec.format.sampleRate <= 0) rec.format.sampleRate = block_.sampleRate;
    if (rec.format.blockFrames <= 0) rec.format.blockFrames = block_.frames;

    StreamOpenRecord proxyRecord = rec;
    proxyRecord.mode = 1;
    proxyRecord.notifyCallback = nullptr;
    proxy_ = createMomProxy(rec.soundContext, &proxyRecord);
    if (!proxy_ || qvIsErrorResult(proxy_)) {
        proxy_ = nullptr;
        return false;
    }
    if (!QssFxP::init(fxOpen)) return false;
    softClip_ = record8 && record8->size >= 8 && record8->softClip == 1;

    rec.mode = 1;
    rec.format.channels = block_.channels;
    MidifileLoadOptions options;
    options.soundContext = rec.soundContext;
    options.tempoOverride = rec.tempoOverride;
    options.transpose = rec.transpose;
    player_ = createMidifilePlayer(&rec, data, size, &options);
    if (!player_) return false;

    rendering_ = player_->renderer();
    const ZSynthObserverRecord tap{nullptr, &renderingObject_};
    rendering_->control(35, reinterpret_cast<intptr_t>(&tap));
    composition_ = info(18) ? reinterpret_cast<QssMomMidifileMeta*>(info(18)) : nullptr;
    unit_ = composition_ ? dynamic_cast<FxPOmbrile*>(composition_->compositionUnit()) : nullptr;
    return true;
}

intptr_t QssAppLibMidistream::info(int code) {
    switch (code) {
        case 17:
            return player_ ? player_->query(13) : 0;
        case 18:
            return player_ && player_->hasLive() ? reinterpret_cast<intptr_t>(player_->meta()) : 0;
        case 19:
            return reinterpret_cast<intptr_t>(player_);
        case 24:
            return reinterpret_cast<intptr_t>(renderer());
        default:
            return QssFxP::info(code);
    }
}

int QssAppLibMidistream::play(uint8_t loop) {
    map_.clear();
    fadeIn_ = true;
    fadeCountdown_ = -1;
    silence_ = false;
    ended_ = 0;
    if (!player_) return QV_ERROR;
    MidifilePlayOptions options;
    options.size = 12;
    options.loop = loop == 1 ? 1 : 0;
    return player_->playWithOptions(&options);
}

int QssAppLibMidistream::stop() {
    ended_ = 0;
    const int r = player_ ? player_->stop() : QV_ERROR;
    map_.clear();
    return r;
}

int QssAppLibMidistream::seek(int to) {
    return player_ ? player_->seek(to) : 0;
}
int QssAppLibMidistream::position() {
    return player_ ? player_->position() : 0;
}
int QssAppLibMidistream::duration() {
    return player_ ? player_->duration() : 0;
}
// The player's renderer control.
intptr_t QssAppLibMidistream::send(intptr_t a, intptr_t b) {
    return player_ ? player_->control(static_cast<int32_t>(a), b) : 0;
}
intptr_t QssAppLibMidistream::query(int id) {
    return player_ ? player_->query(id) : 0;
}
// A message of any length to the player's renderer: (bytes, length, time).
intptr_t QssAppLibMidistream::call(intptr_t a, intptr_t b, intptr_t c) {
    return player_ ? player_->sendData(a, static_cast<int32_t>(b), static_cast<int32_t>(c)) : 0;
}

const char* QssAppLibMidistream::kindText() {
    if (!player_) return nullptr;
    switch (player_->query(7)) {
        case 0:
            return ".mid";
        case 1:
            return ".wembric";
        case 3:
            return ".mod";
        case 4:
            return ".ombrile";
        default:
            return ".?";
    }
}

void QssAppLibMidistream::setMixerStart(int64_t tick) {
    if (unit_) unit_->setMixerStart(tick);
}

void* QssAppLibMidistream::renderer() {
    if (!player_) return nullptr;
    const intptr_t meta = player_->query(18);
    return qvIsErrorResult(meta) ? nullptr : reinterpret_cast<void*>(meta);
}

intptr_t QssAppLibMidistream::rendererValue() {
    auto* meta = static_cast<QssMomMidifileMeta*>(renderer());
    return meta ? meta->kind() : 0;
}

bool QssAppLibMidistream::writeState(QvStream* stream) {
    if (!stream) return false;
    auto* meta = static_cast<QssMomMidifileMeta*>(renderer());
    if (meta && meta->kind() == kContentPackage) return meta->exportPackage(stream);
    if (unit_ && unit_->getFile()) return writePieceUrlForm(unit_->getFile(), stream);
    return false;
}

void QssAppLibMidistream::fadeIn(int32_t* output) {
    const int frames = block_.frames;
    const int channels = block_.channels;
    const int32_t* table = volumeGainTable();
    for (int start = 0; start < frames; start += 10) {
        const int left = frames - start;
        const int index = std::clamp(127 - left * 127 / frames, 0, 127);
        const int n = std::min(10, left);
        scaleSamples(n * channels, output + static_cast<ptrdiff_t>(start) * channels, table[index]);
    }
    const int rate = block_.sampleRate;
    const float msPerFrame = rate > 0 ? 1000.0f / static_cast<float>(rate) : 0.0f;
    if (msPerFrame > 0.0f) {
        fadeLength_ = static_cast<int>(1000.0f / msPerFrame);
        fadeCountdown_ = static_cast<int>(static_cast<float>(duration()) / msPerFrame) - fadeLength_;
    } else {
        fadeLength_ = 0;
        fadeCountdown_ = -1;
    }
    silence_ = false;
}

void QssAppLibMidistream::fadeOut(int32_t* output) {
    const int frames = block_.frames;
    const int channels = block_.channels;
    if (fadeCountdown_ > 0) {
        fadeCountdown_ -= frames;
        if (fadeCountdown_ < 0) {
            fadeLength_ += fadeCountdown_;
            fadeCountdown_ = 0;
        }
        if (fadeCountdown_ == 0) fadeTotal_ = fadeRemaining_ = fadeLength_;
    }
    if (fadeCountdown_ == 0) {
        int n = 0;
        // A fade shortened to nothing ends at once rather than dividing by its length.
        if (fadeTotal_ > 0 && fadeRemaining_ > 0) {
            const int32_t* table = volumeGainTable();
            n = std::min(frames, fadeRemaining_);
            for (int done = 0; done < n;) {
                const int c = std::min(100, n - done);
                const int index = std::clamp(static_cast<int>(static_cast<int64_t>(fadeRemaining_ - c) * 127 / fadeTotal_), 0, 127);
                scaleSamples(c * channels, output + static_cast<ptrdiff_t>(done) * channels, table[index]);
                fadeRemaining_ -= c;
                done += c;
            }
        } else {
            fadeRemaining_ = 0;
        }
        std::memset(output + static_cast<ptrdiff_t>(n) * channels, 0, static_cast<size_t>(frames - n) * channels * 4);
        if (fadeRemaining_ <= 0) {
            silence_ = true;
            fadeCountdown_ = -1;
        }
    } else if (silence_) {
        std::memset(output, 0, static_cast<size_t>(block_.samples) * 4);
    }
}

int QssAppLibMidistream::process(int32_t* output, void* blockInfo) {
    if (!blockInfo) return QV_ERROR;
    if (!output || block_.frames <= 0 || block_.channels <= 0) return 0;
    auto* record = static_cast<MomBlockInfo*>(blockInfo);
    // Only a composition takes input; a file's synth would otherwise play the caller's events as its own.
    MomEvent* input = composition_ ? record->events : nullptr;
    const intptr_t drives = record->size >= static_cast<int32_t>(offsetof(MomBlockInfo, inputDrivesVoices) + sizeof(intptr_t))
                                ? record->inputDrivesVoices
                                : 0;
    record->events = nullptr;
    if (rendering_)
        renderingObject_.render(rendering_, output, record, input, drives);
    else
        std::memset(output, 0, static_cast<size_t>(block_.samples) * 4);
    for (const MomEvent* e = record->events; e; e = e->next)
        if (e->length >= 2) map_.update(e->bytes[0], e->bytes[1], e->length >= 3 ? e->bytes[2] : 0);
    if (proxy_ && record->events) {
        // The proxy holds the latest block's events for whoever listens there.
        if (MomEvent* old = proxy_->takeEvents(-1, 0, 0)) proxy_->freeEventChain(old);
        proxy_->sendEventChain(record->events);
    }
    notifyEvents(record->events);
    record->events = nullptr;
    if (fadeIn_) {
        fadeIn_ = false;
        fadeIn(output);
    }
    fadeOut(output);
    if (softClip_) softClipBlock(output, block_.samples);
    if (!ended_ && info(17) == 1) ended_ = 1;
    return 0;
}

// ---- the file form ----

QssAppLibMidistreamFile::~QssAppLibMidistreamFile() {
    // The player reads the bytes until it goes.
    closePlayer();
    qvFree(data_);
    data_ = nullptr;
}

bool QssAppLibMidistreamFile::openFile(const QssMidistreamRecord8* record8, const QssFxPOpenRecord* fxOpen,
                                       const QssBlockFormat* blockFormat, const char* path, void* playerRecord,
                                       const QssMidistreamRecord48* extra, QssContext* context) {
    int size = 0;
    unsigned char* loaded = loadFileToMemory(path, &size, context, nullptr);
    if (!loaded || qvIsErrorResult(loaded)) return false;
    if (size <= 0 || !open(record8, fxOpen, blockFormat, loaded, size, playerRecord, extra)) {
        closePlayer();
        qvFree(loaded);
        return false;
    }
    data_ = loaded;
    return true;
}

QssMidistreamUnit* createMidistreamUnit(const QssMidistreamRecord8* record8, const QssFxPOpenRecord* fxOpen,
                                        const QssBlockFormat* blockFormat, const void* data, int size,
                                        void* playerRecord, const QssMidistreamRecord48* extra) {
    auto* unit = new (std::nothrow) QssAppLibMidistream();
    if (!unit) return nullptr;
    if (!unit->open(record8, fxOpen, blockFormat, data, size, playerRecord, extra)) {
        delete unit;
        return nullptr;
    }
    return unit;
}

void installMidiPlayers() {
    installCompositionRuntime();
    installMusicContentSniffer();
    installPackagePlayer();
    installGmRendererFactory();
    qssSetMidistreamFactory(&createMidistreamUnit);
}
