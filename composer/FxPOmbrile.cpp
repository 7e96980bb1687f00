#include "composer/FxPOmbrile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include "base/QvContext.h"
#include "base/QvString.h"
#include "composer/ObComposer.h"
#include "composer/ObLua.h"
#include "composer/ObPiece.h"
#include "composer/ObPlayingFile.h"
#include "composer/ObRule.h"
#include "composer/ObRuntimeClass.h"
#include "composer/ObVoice.h"
#include "piece/LegacyEngineAdapter.h"
#include "piece/OmbrileFile.h"
#include "composer/SharedClock.h"
#include "composer/VoiceCompose.h"
#include "composer/VoiceComposedNote.h"
#include "dsp/FixedMath.h"
#include "fx/FxRegistry.h"
#include "midi/QssMomR.h"
#include "sound/QssContext.h"

void installCompositionRuntime() {
    static std::once_flag once;
    std::call_once(once, [] {
        installPlayingFileHooks();
        installVoiceApplyHandler();
        installPieceApplyHandlers();
        installLuaScriptBridge();
        installLegacyEngineHooks();
        setFxCompositionConstructor([](QvContext* context) -> QssFxP* { return new (std::nothrow) FxPOmbrile(context); });
    });
}

namespace {

constexpr int kPieceLengthParameter = 15;
constexpr int kPieceTempoParameter = 10;
constexpr int kPieceTempoRangeParameter = 11;
constexpr int kPieceRootsParameter = 19;
constexpr int kVoiceRootParameter = 303;

Ombrile_File_ObjectInstance* firstPieceInstance(Ombrile_File* document) {
    Ombrile_File_Object* object = document ? document->objectByType(kPieceTypePiece) : nullptr;
    return object ? object->instanceAt(1) : nullptr;
}

// A held input note for a listening voice, its pitch mapped into the voice's range and snapped up onto its scale.
void queueInputOnVoice(Ombrile_File* document, Voice* voice, const uint8_t* bytes) {
    const int n = std::clamp(bytes[1] & 0x7F, 1, 127);
    int m = voice->pitch + (n - 1) * voice->pitchRange / 126;
    if (const SRule* scale = voice->scaleRule) {
        const int unsnapped = m;
        int i = ((m - voice->rootPitch() + 288) % 12 + 12) % 12;
        bool found = false;
        for (int k = 0; k < 12; ++k) {
            if (scale->weight(i) != 0) {
                found = true;
                break;
            }
            ++m;
            i = (i + 1) % 12;
        }
        if (!found) m = unsnapped;
    }
    const bool noteOn = (bytes[0] & 0xF0) == 0x90;
    auto* note = new VoiceComposedNote(document->getId(), 0, 0, 0, m, VoiceComposedNote::kHeld,
                                       noteOn && voice->midiChannel != 9, noteOn, bytes[2] & 0x7F, voice);
    voice->queueListeningNote(note);
}

void routeIncoming(Ombrile_File* document, PlayingFile* file, const qv_midi_event* event, bool inputDrivesVoices) {
    Composer* composer = file ? file->getComposer() : nullptr;
    if (!composer || event->length < 1) return;
    const uint8_t* b = event->bytes;
    const int kind = b[0] & 0xF0;
    const int channel = b[0] & 0x0F;
    const int data1 = b[1] & 0x7F;
    const int data2 = b[2] & 0x7F;
    if (kind == 0x80 || kind == 0x90) {
        if (inputDrivesVoices) {
            TQvElementList<Voice>& voices = composer->getVoices();
            voices.lock();
            for (auto* node = voices.firstNode(); node; node = node->next) {
                Voice* voice = node->element;
                if (voice && voice->voiceType != kVoiceFollows) queueInputOnVoice(document, voice, b);
            }
            voices.unlock();
            return;
        }
        const bool on = kind == 0x90 && data2 > 0;
        const int velocity = on ? data2 : 127;
        const uint8_t message[3] = {static_cast<uint8_t>(on ? 0x90 | channel : 0x80 | channel),
                                    static_cast<uint8_t>(data1), static_cast<uint8_t>(on ? velocity : 0)};
        composer->midiInHeldNotes().trackMessage(message);
        TQvElementList<ObRuntimeClass>& listeners = file->getMidiInNoteListeners();
        listeners.lock();
        for (auto* node = listeners.firstNode(); node; node = node->next)
            if (node->element) node->element->callMidiInNoteHook(on, channel + 1, data1, velocity);
        listeners.unlock();
        return;
    }
    if (kind == 0xB0) {
        TQvElementList<ObRuntimeClass>& listeners = file->getMidiInCcListeners();
        listeners.lock();
        for (auto* node = listeners.firstNode(); node; node = node->next)
            if (node->element) node->element->callMidiInCcHook(channel + 1, data1, data2);
        listeners.unlock();
    }
}

// Hands the pending events due by `until` (-1: all) to the callback; cancelled note-ons are dropped.
void emitDue(Ombrile_File* document, int64_t until, OmbrileEmitCallback emit, void* argument,
             QvMidiEventList* pending) {
    if (!pending) return;
    qv_midi_event* chain = pending->takeUntil(until);
    PlayingFile* file = document ? document->getPlayingFile() : nullptr;
    Composer* composer = file ? file->getComposer() : nullptr;
    for (qv_midi_event* e = chain; e; e = e->next) {
        if (e->cancelled) continue;
        const int kind = e->bytes[0] & 0xF0;
        if (composer && (kind == 0x80 || kind == 0x90)) composer->emittedHeldNotes().trackMessage(e->bytes);
        if (emit) emit(e->bytes, argument, e->time);
    }
    QvMidiEventList::deleteEvents(chain);
}

}  // namespace

void ombrileProcessSpan(Ombrile_File* document, int64_t barStart, int64_t spanStart, int64_t spanEnd,
                        OmbrileEmitCallback emit, void* argument, QvMidiEventList* pending, qv_midi_event* incoming,
                        bool inputDrivesVoices) {
    if (!document) return;
    document->listeningInput = inputDrivesVoices;
    document->started = true;
    PlayingFile* file = document->getPlayingFile();
    for (const qv_midi_event* e = incoming; e; e = e->next) routeIncoming(document, file, e, inputDrivesVoices);
    if (file) file->renderSpan(barStart, spanStart, spanEnd, pending, inputDrivesVoices);
    // The queue holds document times; the bound is handed on as the 32-bit value the queue's users agree on.
    emitDue(document, static_cast<int64_t>(saturate32(spanEnd)), emit, argument, pending);
}

Ombrile_File* fxPOmbrileGetFile(FxPOmbrile* unit) {
    return unit ? unit->getFile() : nullptr;
}

// ---- The unit ----

FxPOmbrile::FxPOmbrile(QvContext* ctx) : context(ctx), soundContext(ctx ? ctx->getSoundContext() : nullptr) {
    installCompositionRuntime();
}

FxPOmbrile::~FxPOmbrile() {
    lock();
    if (document) {
        // Stop hooks run while everything is still whole, before the document goes.
        document->stopPlaying();
    }
    unlock();
    if (renderer) renderer->release();
    renderer = nullptr;
    delete pending;
    pending = nullptr;
    delete input;
    input = nullptr;
    delete document;
    document = nullptr;
    if (reservedNotes) composedNotesReserve(-reservedNotes);
}

void FxPOmbrile::lock() {
    if (soundContext) soundContext->lock();
}

void FxPOmbrile::unlock() {
    if (soundContext) soundContext->unlock();
}

bool FxPOmbrile::init(const QssFxPOpenRecord* record) {
    openRecord = QssFxPOpenRecord{};
    formatRecord = QssBlockFormat{0, 0, 0, 0, 0, 0};
    pieceLength = 0;
    started = 0;
    ended = 0;
    if (!QssFxP::init(record)) return false;
    if (record) {
        // The caller's size word says how much it wrote; never read past what this unit keeps.
        const size_t size =
            std::min<size_t>(record->size > 0 ? static_cast<size_t>(record->size) : 0, sizeof(QssFxPOpenRecord));
        std::memcpy(&openRecord, record, size);
        openRecord.size = static_cast<int32_t>(size);
    }
    renderer = createMomRenderer(static_cast<QssContext*>(openRecord.userData), nullptr);
    pending = new (std::nothrow) QvMidiEventList();
    input = new (std::nothrow) QvMidiEventList();
    return renderer && pending && input;
}

int FxPOmbrile::configure(const QssBlockFormat* fmt) {
    formatRecord = QssBlockFormat{0, 0, 0, 0, 0, 0};
    if (fmt) {
        const size_t size =
            std::min<size_t>(fmt->size > 0 ? static_cast<size_t>(fmt->size) : 0, sizeof(QssBlockFormat));
        std::memcpy(&formatRecord, fmt, size);
        formatRecord.size = static_cast<int32_t>(size);
    }
    lock();
    clock.configure(formatRecord.sampleRate, formatRecord.frames);
    if (document) {
        silenceDocument();
        document->startPlaying();
        pieceLength = saturate32(pieceEndMsLocked());
        reserveNotesLocked();
    }
    unlock();
    return 0;
}

void FxPOmbrile::reserveNotesLocked() {
    PlayingFile* file = document ? document->getPlayingFile() : nullptr;
    Composer* composer = file ? file->getComposer() : nullptr;
    if (!composer) return;
    const int64_t need = composedNotesEstimate(*composer);
    composer->harmonyTable().reserve(need);
    if (need > reservedNotes) {
        composedNotesReserve(need - reservedNotes);
        reservedNotes = need;
    }
}

int64_t FxPOmbrile::pieceEndMsLocked() const {
    PlayingFile* file = document ? document->getPlayingFile() : nullptr;
    return file ? file->pieceEndMs() : 0;
}

void FxPOmbrile::zeroBuffer(int32_t* buffer) {
    if (buffer && formatRecord.bytes > 0) std::memset(buffer, 0, static_cast<size_t>(formatRecord.bytes));
}

void FxPOmbrile::silenceDocument() {
    PlayingFile* file = document ? document->getPlayingFile() : nullptr;
    // A playing file that never played a block has emitted nothing to answer.
    if (!file || !pending || !started) return;
    // What the old playing file still holds is answered now: its note-offs and channel resets go out with the
    // next block, stamped at the position reached, instead of being dropped with the playing file.
    pending->clear();
    file->stop(pending);
    qv_midi_event* chain = pending->takeUntil(-1);
    const int32_t ms = saturate32(static_cast<int64_t>(clock.position()));
    for (const qv_midi_event* e = chain; e; e = e->next) {
        if (e->cancelled || !renderer) continue;
        renderer->queueMessage(e->bytes[0], e->bytes[1] & 0x7F, e->bytes[2] & 0x7F, e->bytes[3] & 0x7F, ms);
        silencePending = true;
    }
    QvMidiEventList::deleteEvents(chain);
}

void FxPOmbrile::deliverSilence(void* record) {
    if (!silencePending || !record || !renderer) return;
    silencePending = false;
    auto* r = static_cast<OmbrileProcessRecord*>(record);
    if (r->outgoing) renderer->freeEvents(r->outgoing);
    r->outgoing = renderer->takeEvents(-1, 0, 0);
}

int FxPOmbrile::process(int32_t* buffer, void* record) {
    lock();
    if (!started) {
        zeroBuffer(buffer);
        deliverSilence(record);
        unlock();
        return 0;
    }
    PlayingFile* file = document ? document->getPlayingFile() : nullptr;
    const int32_t state = file ? file->playState() : 0;
    Composer* composer = file ? file->getComposer() : nullptr;
    if (state == PlayingFile::kNotStarted || state == PlayingFile::kEnded || !composer) {
        ended = 1;
        started = 0;
        zeroBuffer(buffer);
        deliverSilence(record);
        unlock();
        return 0;
    }

    const int64_t timeBase = document->getTimeBase();
    const int64_t upm = composer->unitsPerMinute();
    const ObSpan span = clock.span(timeBase, upm, composer->barTicks());
    spanStartUnits = span.spanStart;
    spanEndUnits = span.spanEnd;
    barStartUnits = span.barStart;

    if (SharedClock* shared = context ? context->getSharedService() : nullptr) {
        if (!shared->isDrivenByMixer()) {
            const Piece* piece = composer->getPiece();
            const double tempo = piece ? piece->effectiveTempo : 0.0;
            shared->follow(span.startTicks, tempo > 0.0 && tempo < 1e9 ? static_cast<int32_t>(tempo) : 0);
        }
    }

    auto* r = static_cast<OmbrileProcessRecord*>(record);
    qv_midi_event* chain = nullptr;
    if (r && input) {
        for (const MomEvent* e = r->incoming; e; e = e->next) {
            const int32_t length = std::clamp<int32_t>(e->length, 0, 4);
            if (length > 0) input->addShortEvent(e->time, momEventBytes(e), length);
        }
        chain = input->takeUntil(-1);
    }

    ombrileProcessSpan(document, span.barStart, span.spanStart, span.spanEnd, &FxPOmbrile::emitEvent, this, pending,
                       chain, r && r->inputDrivesVoices);

    // Pitch bend and system messages pass through, on channel 1.
    for (const qv_midi_event* e = chain; e; e = e->next) {
        if (e->bytes[0] < 0xE0) continue;
        const uint8_t bytes[4] = {static_cast<uint8_t>(e->bytes[0] & 0xF0), e->bytes[1], e->bytes[2], e->bytes[3]};
        emitEvent(bytes, this, span.spanStart);
    }
    QvMidiEventList::deleteEvents(chain);
    clock.advance();

    if (r && renderer) {
        if (r->outgoing) renderer->freeEvents(r->outgoing);
        r->outgoing = renderer->takeEvents(-1, 0, 0);
        silencePending = false;
    } else if (renderer) {
        // Without a record nobody takes this block's events; they must not pile up in the renderer.
        if (MomEvent* unclaimed = renderer->takeEvents(-1, 0, 0)) renderer->freeEvents(unclaimed);
    }
    unlock();
    return 0;
}

void FxPOmbrile::emitEvent(const uint8_t* bytes, void* unit, int64_t time) {
    auto* self = static_cast<FxPOmbrile*>(unit);
    if (!self || !bytes || !self->renderer) return;
    self->lock();
    const int32_t ms = saturate32(self->clock.millisecondsOf(std::max<int64_t>(time, 0)));
    self->unlock();
    // Data bytes never leave the engine with the top bit set.
    self->renderer->queueMessage(bytes[0], bytes[1] & 0x7F, bytes[2] & 0x7F, bytes[3] & 0x7F, ms);
}

int FxPOmbrile::setParameter(int id, intptr_t value) {
    switch (id) {
        case kParamIgnored:
            return 0;
        case kParamStart: {
            lock();
            int result = 0;
            if (!started) {
                if (document) {
                    started = 1;
                    clock.reset();
                    document->startPlaying();
                    pieceLength = saturate32(pieceEndMsLocked());
                    reserveNotesLocked();
                } else {
                    result = -1;
                }
            }
            ended = 0;
            unlock();
            return result;
        }
        case kParamStop:
            lock();
            silenceDocument();
            if (document) document->stopPlaying();
            if (pending) pending->clear();
            started = 0;
            ended = 0;
            unlock();
            return 0;
        default:
            return QssFxP::setParameter(id, value);
    }
}

intptr_t FxPOmbrile::info(int code) {
    switch (code) {
        case kInfoPieceLength: {
            lock();
            const int64_t end = pieceEndMsLocked();
            if (end > 0) pieceLength = saturate32(end);
            const intptr_t result = pieceLength;
            unlock();
            return result;
        }
        case kInfoElapsed: {
            lock();
            PlayingFile* file = document ? document->getPlayingFile() : nullptr;
            Composer* composer = file ? file->getComposer() : nullptr;
            const intptr_t result = composer ? static_cast<intptr_t>(composer->elapsedMs()) : 0;
            unlock();
            return result;
        }
        case kInfoUnit:
            return reinterpret_cast<intptr_t>(this);
        case kInfoFinished: {
            lock();
            intptr_t result = 0;
            if (ended) {
                result = 1;
            } else if (PlayingFile* file = document ? document->getPlayingFile() : nullptr) {
                result = file->playState() == PlayingFile::kPlaying ? 0 : 1;
            }
            unlock();
            return result;
        }
        default:
            return QssFxP::info(code);
    }
}

bool FxPOmbrile::open(const void* data, int size) {
    auto* fresh = new (std::nothrow) Ombrile_File(context, data, size);
    if (!fresh) return false;
    if (!fresh->isOk()) {
        delete fresh;
        return false;
    }
    lock();
    Ombrile_File* old = document;
    if (old) {
        silenceDocument();
        old->stopPlaying();
    }
    pieceLength = 0;
    started = 0;
    ended = 0;
    if (pending) pending->clear();
    document = fresh;
    if (Ombrile_File_ObjectInstance* piece = firstPieceInstance(document)) {
        if (Ombrile_File_ParameterInstance* length = piece->parameterInstanceById(kPieceLengthParameter))
            pieceLength = saturate32(static_cast<int64_t>(qvAtol(length->getText())) * 1000);
    }
    unlock();
    delete old;
    return true;
}

bool FxPOmbrile::isStarted() {
    return started != 0;
}

// ---- Direct operations ----

void FxPOmbrile::setRootIndex(int n) {
    lock();
    if (document) document->rootChoice = n;
    unlock();
}

void FxPOmbrile::setPitchOffset(int n) {
    lock();
    if (document) document->pitchOffset = n;
    unlock();
}

void FxPOmbrile::setHarmonizeWithOthers(bool on) {
    lock();
    if (document) document->harmonizeWithOthers = on;
    unlock();
}

void FxPOmbrile::setOthersHarmonizeWithMe(bool on) {
    lock();
    if (document) document->othersHarmonizeWithMe = on;
    unlock();
}

void FxPOmbrile::setMixerStart(int64_t ticks) {
    lock();
    if (document) document->mixerStart = ticks;
    unlock();
}

void FxPOmbrile::disableScaleOverride() {
    lock();
    if (document) document->scaleOverrideLock = true;
    unlock();
}

void FxPOmbrile::setScaleOverride(bool enable, const char* text) {
    lock();
    if (document) document->setScaleRuleOverride(enable, text);
    unlock();
}

void FxPOmbrile::setHarmonyOverride(bool enable, const char* text) {
    lock();
    if (document) document->setHarmonyRuleOverride(enable, text);
    unlock();
}

bool FxPOmbrile::setPieceParameter(int id, const char* text) {
    lock();
    bool done = false;
    if (Ombrile_File_ObjectInstance* piece = firstPieceInstance(document)) {
        if (Ombrile_File_ParameterInstance* value = piece->parameterInstanceById(id)) {
            value->setValue(text ? text : "");
            done = true;
        }
    }
    unlock();
    return done;
}

void FxPOmbrile::setTempo(int bpm) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", bpm);
    lock();
    setPieceParameter(kPieceTempoParameter, text);
    setPieceParameter(kPieceTempoRangeParameter, "0");
    unlock();
}

void FxPOmbrile::setGlobalRoot(const char* text) {
    lock();
    setPieceParameter(kPieceRootsParameter, text);
    if (Ombrile_File_Object* voices = document ? document->objectByType(kPieceTypeVoice) : nullptr) {
        TQvElementList<Ombrile_File_ObjectInstance>& instances = voices->getInstances();
        instances.lock();
        for (auto* node = instances.firstNode(); node; node = node->next) {
            Ombrile_File_ParameterInstance* root =
                node->element ? node->element->parameterInstanceById(kVoiceRootParameter) : nullptr;
            if (root && std::strcmp(root->getText(), "?") != 0) root->setValue(text ? text : "");
        }
        instances.unlock();
    }
    unlock();
}
