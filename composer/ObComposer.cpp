#include "composer/ObComposer.h"

#include <cstdlib>
#include <new>

#include "base/QvContext.h"
#include "base/QvRandom.h"
#include "base/QvString.h"
#include "composer/ObPiece.h"
#include "composer/ObPlayingFile.h"
#include "composer/ObRule.h"
#include "composer/ObRuntimeHelpers.h"
#include "composer/ObTime.h"
#include "composer/ObVoice.h"
#include "piece/OmbrileFile.h"
#include "piece/PieceParameterTable.h"
#include "composer/VoiceComposedNote.h"
#include "midi/MomBlockPool.h"

// ---------------------------------------------------------------------------------------------------------
// Construction and teardown

Composer::Composer(PlayingFile* file, int64_t startTime)
    : id(nextDocumentId()),
      start(startTime),
      startTicks(0),
      time(startTime),
      playingFile(file),
      document(file ? file->getDocument() : nullptr) {
    scaleRules.setOwnsElements(false);
    harmonyRules.setOwnsElements(false);
    rhythmRules.setOwnsElements(false);
    nextNoteRules.setOwnsElements(false);
    voices.setOwnsElements(false);
    midiInHeld.clear();
    emittedHeld.clear();
    if (playingFile) playingFile->setComposer(this);
    startTicks = ticksFromTime(timeBase(), start);

    // Table order: rules exist before the piece and the voices look them up by name.
    if (document) {
        for (auto* o = document->getObjects().firstNode(); o; o = o->next) {
            if (!o->element) continue;
            for (auto* n = o->element->getInstances().firstNode(); n; n = n->next) {
                if (n->element) createRuntimeObject(n->element);
            }
        }
    }
    for (TQvElementListWalker<Voice> walk(voices); Voice* voice = walk.next();) {
        voice->resolveFollowName();
        voice->resolveRepeatName();
    }
    computeLength();
    ready = true;
    bar = 0;
}

Composer::~Composer() {
    shutdown();
    // Voices first, then the piece, then the rules: a voice going away still reads the piece and its rules.
    if (document) {
        static constexpr int kOrder[] = {kPieceTypeVoice,      kPieceTypePiece,       kPieceTypeScaleRule,
                                         kPieceTypeRhythmRule, kPieceTypeHarmonyRule, kPieceTypeFrequencyJumpRule,
                                         kPieceTypeFile};
        for (int type : kOrder) {
            Ombrile_File_Object* object = document->objectByType(type);
            if (!object) continue;
            for (auto* n = object->getInstances().firstNode(); n; n = n->next) {
                if (n->element && n->element->getRuntimeObject()) removeRuntimeObject(n->element, true);
            }
        }
    }
    if (playingFile && playingFile->getComposer() == this) playingFile->setComposer(nullptr);
    scaleRules.clear();
    harmonyRules.clear();
    rhythmRules.clear();
    nextNoteRules.clear();
    for (TQvElementListWalker<Voice> walk(voices); Voice* v = walk.next();) v->composedNotes.leaveTable();
    voices.clear();
    channels.clear();
}

void Composer::shutdown() {
    if (shutDown) return;
    shutDown = true;
    // Every stop hook runs while every object is still whole, so a hook that calls back into the engine finds
    // the piece, the voices and the rules it asks for.
    if (piece) piece->shutdown();
    for (TQvElementListWalker<Voice> walk(voices); Voice* voice = walk.next();) voice->shutdown();
    stopAll(false, true);
}

void Composer::createRuntimeObject(Ombrile_File_ObjectInstance* instance) {
    if (!instance) return;
    ObRuntimeClass* object = nullptr;
    switch (instance->getObjectType()) {
        case kPieceTypeFrequencyJumpRule:
            if (auto* rule = new (std::nothrow) FJRule(instance)) {
                nextNoteRules.append(rule);
                object = rule;
            }
            break;
        case kPieceTypeHarmonyRule:
            if (auto* rule = new (std::nothrow) HRule(instance)) {
                harmonyRules.append(rule);
                object = rule;
            }
            break;
        case kPieceTypeRhythmRule:
            if (auto* rule = new (std::nothrow) RRule(instance)) {
                rhythmRules.append(rule);
                object = rule;
            }
            break;
        case kPieceTypeScaleRule:
            if (auto* rule = new (std::nothrow) SRule(instance)) {
                scaleRules.append(rule);
                object = rule;
            }
            break;
        case kPieceTypePiece:
            if (auto* made = new (std::nothrow) Piece(this, instance)) {
                piece = made;
                object = made;
            }
            break;
        case kPieceTypeVoice:
            if (auto* voice = new (std::nothrow) Voice(this, instance)) {
                if (voices.append(voice) == 0) voice->composedNotes.joinTable(&harmony, voice);
                object = voice;
            }
            break;
        default:
            break;
    }
    if (object) {
        // The document names its playing file only once it has started; objects built meanwhile need it now.
        object->setPlayingFile(playingFile);
        instance->setRuntimeObject(object);
    }

    // A parameter that holds several alternative values takes one of them at random each time the piece starts.
    for (Ombrile_File_Parameter& parameter : instance->parameters()) {
        const int n = parameter.valueCount();
        if (n <= 0) continue;
        Ombrile_File_ParameterInstance* chosen = parameter.valueAt(std::rand() % n);
        const PieceParameterDefinition* row = parameter.getDefinition();
        if (object && chosen && row && row->apply) row->apply(object, chosen);
    }
    if (object) bindHooks(instance, object);
}

void Composer::bindHooks(Ombrile_File_ObjectInstance* instance, ObRuntimeClass* object) {
    struct HookRow {
        int parameterId;
        const char* name;
        int hook;  // -1: the start hook, run at once
    };
    static constexpr HookRow kPieceHooks[] = {
        {312, kObHookStartName, -1},
        {320, "ob_trigger_stop", kObHookStop},
        {314, "ob_trigger_bar", kObHookBar},
        {315, "ob_trigger_midiin_cc", kObHookMidiInCc},
        {318, "ob_trigger_midiin_note", kObHookMidiInNote},
    };
    static constexpr HookRow kVoiceHooks[] = {
        {313, kObHookStartName, -1},
        {321, "ob_trigger_stop", kObHookStop},
        {316, "ob_trigger_bar", kObHookBar},
        {317, "ob_trigger_midiin_cc", kObHookMidiInCc},
        {322, "ob_trigger_composed", kObHookComposed},
        {319, "ob_trigger_midiin_note", kObHookMidiInNote},
    };
    const HookRow* rows = nullptr;
    int count = 0;
    if (instance->getObjectType() == kPieceTypePiece) {
        rows = kPieceHooks;
        count = static_cast<int>(sizeof(kPieceHooks) / sizeof(kPieceHooks[0]));
    } else if (instance->getObjectType() == kPieceTypeVoice) {
        rows = kVoiceHooks;
        count = static_cast<int>(sizeof(kVoiceHooks) / sizeof(kVoiceHooks[0]));
    } else {
        return;
    }
    object->clearHooks();
    for (int i = 0; i < count; ++i) {
        Ombrile_File_ParameterInstance* script = instance->parameterInstanceById(rows[i].parameterId);
        if (!script) continue;
        object->installTrigger(document, script, rows[i].name, rows[i].hook, rows[i].hook < 0);
    }
}

void Composer::removeRuntimeObject(Ombrile_File_ObjectInstance* instance, bool deleteIt) {
    if (!instance) return;
    ObRuntimeClass* object = instance->getRuntimeObject();
    if (!object) return;
    switch (instance->getObjectType()) {
        case kPieceTypeFrequencyJumpRule:
            nextNoteRules.remove(static_cast<FJRule*>(object));
            break;
        case kPieceTypeHarmonyRule:
            harmonyRules.remove(static_cast<HRule*>(object));
            break;
        case kPieceTypeRhythmRule:
            rhythmRules.remove(static_cast<RRule*>(object));
            break;
        case kPieceTypeScaleRule:
            scaleRules.remove(static_cast<SRule*>(object));
            break;
        case kPieceTypePiece:
            if (piece == object) piece = nullptr;
            break;
        case kPieceTypeVoice:
            static_cast<Voice*>(object)->composedNotes.leaveTable();
            voices.remove(static_cast<Voice*>(object));
            break;
        default:
            break;
    }
    if (deleteIt) {
        instance->setRuntimeObject(nullptr);
        ObRuntimeClass::destroy(object);
    }
}

void Composer::reapplyParameter(ObRuntimeClass* object, int parameterId) {
    Ombrile_File_ObjectInstance* instance = object ? object->getInstance() : nullptr;
    Ombrile_File_Parameter* parameter = instance ? instance->parameterById(parameterId) : nullptr;
    Ombrile_File_ParameterInstance* value = parameter ? parameter->firstValue() : nullptr;
    const PieceParameterDefinition* row = parameter ? parameter->getDefinition() : nullptr;
    if (value && row && row->apply) row->apply(object, value);
}

void Composer::onInstanceRemoved(Ombrile_File_ObjectInstance* instance) {
    ObRuntimeClass* gone = instance ? instance->getRuntimeObject() : nullptr;
    if (!gone) return;
    lock();
    switch (instance->getObjectType()) {
        case kPieceTypeFrequencyJumpRule:
            if (piece && static_cast<ObRuntimeClass*>(piece->nextNoteRule) == gone) reapplyParameter(piece, 25);
            for (TQvElementListWalker<Voice> walk(voices); Voice* v = walk.next();) {
                if (static_cast<ObRuntimeClass*>(v->nextNoteRule) == gone) reapplyParameter(v, 61);
            }
            break;
        case kPieceTypeHarmonyRule:
            if (piece && static_cast<ObRuntimeClass*>(piece->harmonyRule) == gone) reapplyParameter(piece, 26);
            for (TQvElementListWalker<Voice> walk(voices); Voice* v = walk.next();) {
                if (static_cast<ObRuntimeClass*>(v->harmonyRule) == gone) reapplyParameter(v, 62);
            }
            break;
        case kPieceTypeScaleRule:
            if (piece && static_cast<ObRuntimeClass*>(piece->scaleRule) == gone) reapplyParameter(piece, 27);
            for (TQvElementListWalker<Voice> walk(voices); Voice* v = walk.next();) {
                if (static_cast<ObRuntimeClass*>(v->scaleRule) == gone) reapplyParameter(v, 64);
            }
            break;
        case kPieceTypeRhythmRule:
            for (TQvElementListWalker<Voice> walk(voices); Voice* v = walk.next();) {
                if (static_cast<ObRuntimeClass*>(v->rhythmRule) == gone) reapplyParameter(v, 63);
            }
            break;
        case kPieceTypeVoice: {
            Voice* leaving = static_cast<Voice*>(gone);
            for (TQvElementListWalker<Voice> walk(voices); Voice* v = walk.next();) {
                if (v == leaving) continue;
                const bool followed = v->followedVoice == leaving;
                const bool repeated = v->repeatVoice == leaving;
                v->forgetVoice(leaving);
                // Each looks its name up again; the voice is already off the list, so it is not found.
                if (followed) reapplyParameter(v, 41);
                if (repeated) reapplyParameter(v, 138);
            }
            break;
        }
        default:
            break;
    }
    unlock();
}

// ---------------------------------------------------------------------------------------------------------
// Look-ups

BaseRule* Composer::findRule(const char* name, int kind) {
    if (!name) name = "";
    auto pick = [name](auto& list) -> BaseRule* {
        int candidates = 0;
        list.lock();
        for (auto* n = list.firstNode(); n; n = n->next) {
            BaseRule* rule = n->element;
            Ombrile_File_ObjectInstance* instance = rule ? rule->getInstance() : nullptr;
            const char* ruleName = instance ? instance->getName() : "";
            if (qvStricmp(ruleName, name) == 0) {
                list.unlock();
                return rule;
            }
            if (qvStrcmp(ruleName, kOmbrileOverrideRuleName) == 0) break;
            ++candidates;
        }
        BaseRule* chosen = nullptr;
        if (candidates > 0) {
            int k = qvEngineRandom().nextBelow(candidates);
            for (auto* n = list.firstNode(); n; n = n->next, --k) {
                if (k == 0) {
                    chosen = n->element;
                    break;
                }
            }
        }
        list.unlock();
        return chosen;
    };
    switch (kind) {
        case kPieceTypeFrequencyJumpRule:
            return pick(nextNoteRules);
        case kPieceTypeHarmonyRule:
            return pick(harmonyRules);
        case kPieceTypeRhythmRule:
            return pick(rhythmRules);
        case kPieceTypeScaleRule:
            return pick(scaleRules);
        default:
            return nullptr;
    }
}

Voice* Composer::findVoiceByName(const char* name) const {
    if (!name) return nullptr;
    Voice* found = nullptr;
    voices.lock();
    for (TQvElementListWalker<Voice> walk(voices); Voice* v = walk.next();) {
        Ombrile_File_ObjectInstance* instance = v->getInstance();
        if (instance && qvStrcmp(instance->getName(), name) == 0) {
            found = v;
            break;
        }
    }
    voices.unlock();
    return found;
}

// ---------------------------------------------------------------------------------------------------------
// Time

int64_t Composer::timeBase() const {
    const int64_t tb = document ? document->getTimeBase() : kObTimeBase;
    return tb > 0 ? tb : kObTimeBase;
}

int64_t Composer::unitsPerMinute() const {
    return piece ? piece->unitsPerMinute : 0;
}

int Composer::barTicks() const {
    const int ticks = piece ? piece->barTicks() : 240;
    return ticks > 0 ? ticks : 240;
}

int64_t Composer::pieceEndMs() const {
    return millisecondsFromUnits(pieceEnd, unitsPerMinute());
}

int64_t Composer::elapsedMs() const {
    return millisecondsFromUnits(time - start, unitsPerMinute());
}

namespace {

// Up to the next whole bar.
int64_t roundUpToBar(int64_t ticks, int64_t bar) {
    if (ticks <= 0) return 0;
    if (ticks % bar == 0) return ticks;
    return (ticks / bar + 1) * bar;
}

}  // namespace

void Composer::computeLength() {
    const int64_t bar = barTicks();
    int64_t length = 0;
    int64_t gap = 0;
    if (piece) {
        QvRandom& random = qvEngineRandom();
        piece->effectiveLength = random.upTo(piece->pieceLengthRange) + piece->pieceLength;
        piece->effectiveGap = random.upTo(piece->pieceGapRange) + piece->pieceGap;
        // A range that reaches below zero must not make a negative length.
        const int64_t effectiveLength = piece->effectiveLength > 0 ? piece->effectiveLength : 0;
        const int64_t effectiveGap = piece->effectiveGap > 0 ? piece->effectiveGap : 0;
        if (piece->lengthInBars) {
            length = effectiveLength * bar;
            gap = length + effectiveGap * bar;
        } else {
            const int64_t upm = unitsPerMinute();
            length = roundUpToBar(ticksFromSeconds(effectiveLength, timeBase(), upm), bar);
            gap = roundUpToBar(ticksFromSeconds(effectiveGap, timeBase(), upm) + length, bar);
        }
    }
    lengthTicks = length;
    lengthAndGapTicks = gap;
    pieceEnd = start + timeFromTicks(timeBase(), lengthTicks);
    restartTime = start + timeFromTicks(timeBase(), lengthAndGapTicks);
}

void Composer::cancelVoiceNotes(int32_t voiceId) {
    for (int i = 0; i < cancelledCount; ++i) {
        if (cancelled[i] == voiceId) return;
    }
    if (cancelledCount < kCancelCapacity) {
        cancelled[cancelledCount++] = voiceId;
    } else {
        cancelAll = true;
    }
}

void Composer::withdrawCancelledNotes(QvMidiEventList* queue) {
    if (cancelledCount == 0 && !cancelAll) return;
    if (queue) {
        std::lock_guard<QvMutex> guard(queue->getLock());
        for (qv_midi_event* e = queue->getHead(); e; e = e->next) {
            if ((e->bytes[0] & 0xF0) != 0x90 || e->bytes[2] == 0) continue;
            bool hit = cancelAll;
            for (int i = 0; !hit && i < cancelledCount; ++i) hit = e->tag == cancelled[i];
            if (hit) e->cancelled = 1;
        }
    }
    cancelledCount = 0;
    cancelAll = false;
}

void Composer::runBarHooks() {
    if (!document) return;
    static constexpr int kTypes[] = {kPieceTypePiece, kPieceTypeVoice};
    for (int type : kTypes) {
        TQvElementList<Ombrile_File_ObjectInstance>* instances = obInstancesOfType(document, type);
        if (!instances) continue;
        for (TQvElementListWalker<Ombrile_File_ObjectInstance> walk(instances);
             Ombrile_File_ObjectInstance* instance = walk.next();) {
            ObRuntimeClass* object = instance->getRuntimeObject();
            if (object && object->hasHook(kObHookBar)) object->callBarHook(bar);
        }
    }
}

void Composer::composeSpan(int64_t spanStart, int64_t spanEnd, QvMidiEventList* queue, bool listenAll) {
    VoiceHarmonyTable::Pass pass(harmony);
    // The bars the last span left behind go first, before anything reads the histories again: the span that
    // composes a new bar for every voice does not also pay for dropping the old one.
    trimBarHistory();
    withdrawCancelledNotes(queue);
    const int64_t tb = timeBase();
    const int64_t step = timeFromTicks(tb, kStepTicks);
    const int64_t barLength = barTicks();
    if (step <= 0) return;

    while (time <= spanEnd) {
        const int64_t elapsed = ticksFromTime(tb, time - start);
        // A piece of no length is over at once: 100 %, never a division by zero.
        const float x =
            lengthTicks > 0 ? 100.0f * static_cast<float>(elapsed) / static_cast<float>(lengthTicks) : 100.0f;
        progress = x < 100.0f ? floatToFixed824(x) : floatToFixed824(100.0f);
        const int64_t b = elapsed / barLength + 1;
        if (b != bar) {
            bar = static_cast<int32_t>(b);
            runBarHooks();
        }
        const int64_t now = ticksFromTime(tb, time);
        voices.lock();
        for (TQvElementListWalker<Voice> walk(voices); Voice* voice = walk.next();)
            voice->advance(time, now, progress, queue);
        voices.unlock();
        time += step;
    }

    static constexpr int kComposeOrder[] = {kVoiceFixedPattern, kVoiceListening, kVoiceRepeatBar, kVoiceAmbient,
                                            kVoiceRhythmic};
    for (int type : kComposeOrder) composeVoicesOfType(type, spanStart, spanEnd, queue, listenAll);
}

void Composer::composeVoicesOfType(int type, int64_t spanStart, int64_t spanEnd, QvMidiEventList* queue,
                                   bool listenAll) {
    voices.lock();
    for (TQvElementListWalker<Voice> walk(voices); Voice* voice = walk.next();) {
        if (voice->voiceType != type) continue;
        lock();
        if (type == kVoiceListening || (listenAll && type != kVoiceFollows))
            consumeListeningQueue(voice, spanStart, queue, listenAll);
        else
            voice->composeNotes(spanStart, spanEnd, queue, 0, nullptr, listenAll, false, false);
        unlock();
    }
    voices.unlock();
}

void Composer::consumeListeningQueue(Voice* voice, int64_t spanStart, QvMidiEventList* queue, bool listenAll) {
    TQvElementList<VoiceComposedNote>& input = voice->listeningQueue;
    const int64_t t = ticksFromTime(timeBase(), spanStart);
    int64_t barLength = voice->barTicks();
    if (barLength <= 0) barLength = barTicks();
    input.lock();
    // A composed-note script may queue notes on this voice while it consumes them; those wait for the next span.
    // Taking them now could feed a script its own answers for ever inside one block.
    const int queued = input.count();
    int taken = 0;
    for (TQvElementListWalker<VoiceComposedNote> walk(input); taken < queued; ++taken) {
        VoiceComposedNote* note = walk.next();
        if (!note) break;
        const bool fits = note->noteOn ? voice->heldInputPitch == -1 : note->pitch == voice->heldInputPitch;
        if (fits) {
            voice->heldInputPitch = note->noteOn ? note->pitch : -1;
            note->start = t;
            note->bar = t / barLength;
            note->offset = t % barLength;
            voice->composeNotes(spanStart, spanStart + 1, queue, 0, note, listenAll, false, !listenAll);
        } else if (voice->midiChannel >= 0) {
            const int channel = voice->midiChannel & 0x0F;
            if (note->noteOn)
                postMessage(queue, spanStart, 0x90 | channel, note->pitch, note->velocity, 3);
            else
                postMessage(queue, spanStart, 0x80 | channel, note->pitch, 127, 3);
        }
    }
    for (int i = 0; i < taken; ++i) {
        TQvElementList<VoiceComposedNote>::Node* first = input.firstNode();
        if (!first) break;
        VoiceComposedNote* note = first->element;
        input.removeNode(first);
        delete note;
    }
    input.unlock();
}

void Composer::trimBarHistory() {
    int64_t history = 0;
    for (TQvElementListWalker<Voice> walk(voices); Voice* v = walk.next();) {
        const int64_t h = static_cast<int64_t>(v->repeatBarHistory) + v->repeatBarHistoryRange;
        if (h > history) history = h;
    }
    for (TQvElementListWalker<Voice> walk(voices); Voice* v = walk.next();) {
        v->composedNotes.dropBarsBefore(v->states[0].bar - (history + 1));
    }
}

void Composer::stopAll(bool resetControllers, bool voiceFlag) {
    int64_t latest = 0;
    voices.lock();
    for (TQvElementListWalker<Voice> walk(voices); Voice* v = walk.next();) {
        lock();
        v->allNotesOff(voiceFlag);
        const int64_t t = v->latestNoteTime();
        if (t > latest) latest = t;
        if (resetControllers && playingFile && v->midiChannel >= 0)
            playingFile->postMidiEvent(t + 1, 0xB0 | (v->midiChannel & 0x0F), 121, 0, 3);
        unlock();
    }
    voices.unlock();
    if (playingFile) {
        for (int c = 0; c < 16; ++c) {
            if (emittedHeld.counts[c] == 0) continue;
            for (int n = 0; n < 128; ++n) {
                if (emittedHeld.states[c][n]) playingFile->postMidiEvent(latest + 1, 0x80 | c, n, 127, 3);
            }
        }
    }
    emittedHeld.clear();
}

// ---------------------------------------------------------------------------------------------------------
// Channels and messages

int Composer::allocateChannel(Voice* voice, int requested, int patch) {
    harmony.voicesChanged();
    // Re-applying a channel gives the old one back first, quietly: the voice sends its set-up again at once.
    if (voice && MidiChannelPool::valid(voice->midiChannel)) {
        channels.release(this, voice, voice->midiChannel);
        voice->midiChannel = -1;
    }
    return channels.allocate(voice, requested, patch);
}

void Composer::releaseChannel(Voice* voice, int channel) {
    if (!MidiChannelPool::valid(channel)) return;
    harmony.voicesChanged();
    // A voice gives back only what it holds, so a second release cannot take another voice's count.
    if (voice && voice->midiChannel != channel) return;
    channels.release(this, voice, channel);
    if (voice) voice->midiChannel = -1;
    if (playingFile && channels.userCount(channel) == 0) {
        const int64_t t = (voice ? voice->latestNoteTime() : time) + 1;
        playingFile->postMidiEvent(t, 0xB0 | channel, 123, 0, 3);
        playingFile->postMidiEvent(t, 0xB0 | channel, 121, 0, 3);
    }
}

void Composer::postMessage(QvMidiEventList* queue, int64_t time, int status, int data1, int data2, int length) {
    // Only status bytes leave as status bytes; data bytes are 7-bit whatever a script or a piece asked for.
    if (!queue || status < 0x80 || status > 0xFF) return;
    if (length < 1) length = 1;
    if (length > 3) length = 3;
    queue->addMessage(time, static_cast<uint8_t>(status), static_cast<uint8_t>(data1 & 0x7F),
                      static_cast<uint8_t>(data2 & 0x7F), length);
}

// ---------------------------------------------------------------------------------------------------------
// Context

void Composer::lock() {
    if (document) document->lockSoundSystem();
}

void Composer::unlock() {
    if (document) document->unlockSoundSystem();
}

SharedClock* Composer::sharedClock() const {
    QvContext* context = document ? document->getContext() : nullptr;
    return context ? context->getSharedService() : nullptr;
}
