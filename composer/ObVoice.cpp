#include "composer/ObVoice.h"

#include "base/QvRandom.h"
#include "composer/MicroController.h"
#include "composer/NPattern.h"
#include "composer/ObComposer.h"
#include "composer/ObPiece.h"
#include "composer/ObPlayingFile.h"
#include "composer/ObRule.h"
#include "composer/ObRuntimeHelpers.h"
#include "composer/ObTime.h"
#include "piece/OmbrileFile.h"
#include "piece/PieceParameterTable.h"
#include "composer/VoiceComposedNote.h"

namespace {

int firstLower(const char* text) {
    if (!text) return 0;
    const char c = text[0];
    return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
}

int clampInt(int v, int lo, int hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

// Steps a pitch by whole octaves until it is at or above `low`, in one computation.
int64_t raiseByOctavesTo(int64_t p, int64_t low) {
    if (p >= low) return p;
    return p + 12 * ((low - p + 11) / 12);
}
int64_t lowerByOctavesTo(int64_t p, int64_t high) {
    if (p <= high) return p;
    return p - 12 * ((p - high + 11) / 12);
}

// The envelope's value at an 8.24 percentage, 0 without an envelope.
int envelopeAt(const int32_t* points, int32_t progress) {
    return points ? interpolateEnvelope(points, progress, false) : 0;
}

}  // namespace

// ---- Text readers ----

int voiceTypeOfText(const char* text) {
    if (!text) return kVoiceRhythmic;
    if (!qvStricmp(text, "Rhythmic") || !qvStricmp(text, "R")) return kVoiceRhythmic;
    if (!qvStricmp(text, "FixedPattern") || !qvStricmp(text, "Fixed Pattern") || !qvStricmp(text, "FP"))
        return kVoiceFixedPattern;
    if (!qvStricmp(text, "Ambient") || !qvStricmp(text, "A")) return kVoiceAmbient;
    if (!qvStricmp(text, "Follows") || !qvStricmp(text, "F")) return kVoiceFollows;
    if (!qvStricmp(text, "RepeatBar") || !qvStricmp(text, "Repeat Bar") || !qvStricmp(text, "RB"))
        return kVoiceRepeatBar;
    if (firstLower(text) == 'l') return kVoiceListening;
    return kVoiceRhythmic;
}

int voiceRootOfText(const char* text) {
    if (text && text[0] == '?') return -1;
    return noteNumberOfName(text ? text : "");
}

int voiceDelayUnitOfText(const char* text) {
    switch (firstLower(text)) {
        case 'b':
            return kVoiceUnitTicks;
        case 's':
            return kVoiceUnitMilliseconds;
        default:
            return kVoiceUnitSeconds;
    }
}

int voiceChordUnitOfText(const char* text) {
    switch (firstLower(text)) {
        case 'b':
            return kVoiceUnitTicks;
        case 's':
            return kVoiceUnitMilliseconds;
        default:
            return kVoiceUnitQuantizedTicks;
    }
}

int voiceStrategyOfText(const char* text) {
    switch (firstLower(text)) {
        case 'c':
            return kVoiceStrategyChordal;
        case 'i':
            return kVoiceStrategyScaleInterval;
        default:
            return kVoiceStrategySemitoneShift;
    }
}

bool voiceYesOfText(const char* text) {
    return firstLower(text) == 'y';
}

ObMetre voiceMeterOfText(const char* text) {
    if (text && text[0] == '?') return ObMetre{0, 0, 0, 0};
    return parseMetre(text ? text : "");
}

// ---- Compose state ----

void VoiceComposeState::reset(int64_t startTime, int64_t timeBase) {
    phase = -1;
    phraseTarget = phraseCount = gapTarget = gapCount = 0;
    lastPitch = kVoiceNothingComposed;
    lastNoteTime = startTime;
    lastOnTime = startTime;
    nextTick = ticksFromTime(timeBase, startTime);
    bar = -1;
    barElapsed = -1;
    barPosition = 0;
    lastVelocity = 64;
    lastBar = -1;
}

// ---- Construction ----

Voice::Voice(Composer* composer, Ombrile_File_ObjectInstance* instance)
    // The document does not know its new playing file while the composer builds, so the voice's
    // MIDI-input hooks are registered with the composer's.
    : ObRuntimeClass(instance, composer ? composer->getPlayingFile() : nullptr),
      composer(composer),
      voiceId(nextDocumentId()) {
    installVoiceApplyHandler();
    listeningQueue.setOwnsElements(true);
    listeningQueue.setNodeAllocator(composedNoteNodeAllocator());
    composedNotes.setOwnsElements(true);
    followers.setOwnsElements(false);
    const int64_t start = composer ? composer->start : 0;
    const int64_t timeBase = composer ? composer->timeBase() : 960;
    for (VoiceComposeState& st : states) st.reset(start, timeBase);
    for (auto& c : controllers) {
        c.reset(new (std::nothrow) MicroController());
        if (c) c->attach(this);
    }
}

Voice::~Voice() {
    if (composer) {
        composer->cancelVoiceNotes(voiceId);
        if (midiChannel >= 0) {
            for (const VoiceComposeState& st : states) {
                if (st.lastPitch >= 0) post(st.lastNoteTime + 1, 0x80 | midiChannel, st.lastPitch, 127, 3);
            }
        }
        leaveLeader();
        // No voice may keep pointing at this one: followers are detached by the composer, but nothing else
        // clears a repeat reference, and a dangling one would be read on the audio thread.
        TQvElementList<Voice>& voices = composer->getVoices();
        voices.lock();
        for (TQvElementListWalker<Voice> walk(voices); Voice* other = walk.next();) {
            if (other != this) other->forgetVoice(this);
        }
        voices.unlock();
        if (midiChannel >= 0) composer->releaseChannel(this, midiChannel);
        MidiChannelPool& pool = composer->channelPool();
        for (int c = 0; c < MidiChannelPool::kChannels; ++c) {
            if (pool.owner(c) == this) pool.setOwner(c, nullptr);
        }
        voices.remove(this);
    }
    delete currentPattern;
    delete pendingPattern;
    currentPattern = pendingPattern = nullptr;
}

// ---- Small helpers ----

PlayingFile* Voice::playing() const {
    return composer ? composer->getPlayingFile() : nullptr;
}

void Voice::post(int64_t time, int status, int data1, int data2, int length) {
    if (PlayingFile* file = playing()) file->postMidiEvent(time, status, data1, data2, length);
}

Voice* Voice::channelOwner() const {
    return composer && midiChannel >= 0 ? composer->channelPool().owner(midiChannel) : nullptr;
}

void Voice::makeChannelOwnerIfFree() {
    if (!composer || midiChannel < 0) return;
    MidiChannelPool& pool = composer->channelPool();
    if (!pool.owner(midiChannel)) pool.setOwner(midiChannel, this);
}

int64_t Voice::unitsFromMs(int64_t ms) const {
    return ::unitsFromMilliseconds(ms, composer ? composer->unitsPerMinute() : 0);
}

int64_t Voice::ticksFromMs(int64_t ms) const {
    const int64_t timeBase = composer ? composer->timeBase() : 960;
    if (timeBase <= 0) return -1;
    return unitsFromMs(ms) * 60 / timeBase;
}

int64_t Voice::latestNoteTime() const {
    int64_t t = composer ? composer->start : 0;
    for (const VoiceComposeState& st : states) {
        if (st.lastNoteTime > t) t = st.lastNoteTime;
    }
    return t;
}

int Voice::rootPitch() const {
    int root = voiceRoot;
    if (root == -1) {
        const Piece* piece = composer ? composer->getPiece() : nullptr;
        root = piece ? piece->root : 60;
    }
    const Ombrile_File* doc = composer ? composer->getDocument() : nullptr;
    return root + (doc ? doc->rootChoice : 0);
}

const ObMetre& Voice::meterOf() const {
    if (meter.beats != 0) return meter;
    const Piece* piece = composer ? composer->getPiece() : nullptr;
    if (piece) return piece->metre;
    static const ObMetre kCommonTime;
    return kCommonTime;
}

int Voice::fitToRange(int pitchIn) const {
    if (pitchIn < 0) return pitchIn;
    const Ombrile_File* doc = composer ? composer->getDocument() : nullptr;
    const int64_t low = int64_t(doc ? doc->pitchOffset : 0) + pitch;
    int64_t p = raiseByOctavesTo(pitchIn, low);
    p = lowerByOctavesTo(p, low + pitchRange);
    p = raiseByOctavesTo(p, 0);
    p = lowerByOctavesTo(p, 127);
    return static_cast<int>(p);
}

// ---- MIDI routines ----

void Voice::allNotesOff(bool flag) {
    if (midiChannel >= 0) {
        const int64_t t = latestNoteTime() + 1;
        const int passes = flag ? 1 : 2;
        for (int pass = 0; pass < passes; ++pass) {
            for (const VoiceComposeState& st : states) {
                if (st.lastPitch >= 0) post(t, 0x80 | midiChannel, st.lastPitch, 127, 3);
            }
        }
    }
    topChordLevel = -1;
}

void Voice::sendPitchBend(int64_t time, int value, QvMidiEventList* list) {
    if (value == lastBendSent || midiChannel < 0) return;
    if (list)
        Composer::postMessage(list, time, 0xE0 | midiChannel, pitchBendLsb(value), pitchBendMsb(value), 3);
    else
        post(time, 0xE0 | midiChannel, pitchBendLsb(value), pitchBendMsb(value), 3);
    lastBendSent = value;
}

void Voice::sendBendRange(int64_t time, QvMidiEventList* list) {
    if (midiChannel < 0) return;
    const int status = 0xB0 | midiChannel;
    const int messages[4][2] = {{101, 0}, {100, 0}, {6, bendSensitivity}, {38, 0}};
    for (const auto& m : messages) {
        if (list)
            Composer::postMessage(list, time, status, m[0], m[1], 3);
        else
            post(time, status, m[0], m[1], 3);
    }
}

void Voice::sendPatch() {
    if (midiChannel < 0 || midiChannel == 9 || !usePatch || patch < 0) return;
    post(0, 0xB0 | midiChannel, 0, bankMsb, 3);
    post(0, 0xB0 | midiChannel, 32, bankLsb, 3);
    post(0, 0xC0 | midiChannel, patch, 0, 2);
}

void Voice::sendControllers() {
    if (midiChannel < 0) return;
    const int status = 0xB0 | midiChannel;
    if (portamentoValue >= 0) {
        post(0, status, 65, 127, 3);
        post(0, status, 84, portamentoValue, 3);
    } else {
        post(0, status, 65, 0, 3);
    }
    if (harmonicContentValue >= 0) post(0, status, 71, harmonicContentValue, 3);
    if (reverbValue >= 0) post(0, status, 91, reverbValue, 3);
    if (chorusValue >= 0) post(0, status, 93, chorusValue, 3);
    post(0, status, 64, damperValue < 0 ? 0 : damperValue, 3);
}

void Voice::updateMicroPitch(int64_t time, int64_t tick, QvMidiEventList* list) {
    if (microPitchRange <= 0 || microPitchChange <= 0 || tick <= nextMicroPitchTick) return;
    QvRandom& rnd = qvEngineRandom();
    int64_t interval = ticksFromMs(int64_t(microPitchUpdate) + rnd.upTo(microPitchUpdateRange));
    if (interval < 0) interval = 1;
    nextMicroPitchTick = tick + interval;
    if (rnd.nextBelow(128) < 64)
        microPitch += rnd.upTo(microPitchChange);
    else
        microPitch -= rnd.upTo(microPitchChange);
    microPitch = clampInt(microPitch, 0, microPitchRange);
    sendPitchBend(time, clampInt(bendOffset + microPitch, -8192, 8191), list);
}

void Voice::updateMicroVolume(int64_t /*time*/, int64_t tick) {
    if (microVolumeRange <= 0 || microVolumeChange <= 0 || tick <= nextMicroVolumeTick) return;
    QvRandom& rnd = qvEngineRandom();
    int64_t interval = ticksFromMs(int64_t(microVolumeUpdate) + rnd.upTo(microVolumeUpdateRange));
    if (interval < 0) interval = 1;
    nextMicroVolumeTick = tick + interval;
    if (rnd.nextBelow(128) < 64)
        microVolume += rnd.upTo(microVolumeChange);
    else
        microVolume -= rnd.upTo(microVolumeChange);
    microVolume = clampInt(microVolume, 0, microVolumeRange);
}

void Voice::updateMicroDelay() {
    if (microDelayRange <= 0 || microDelayChange <= 0) return;
    QvRandom& rnd = qvEngineRandom();
    if (rnd.nextBelow(128) < 64)
        microDelay += rnd.upTo(microDelayChange);
    else
        microDelay -= rnd.upTo(microDelayChange);
    microDelay = clampInt(microDelay, 0, microDelayRange);
    // The offset is added to the drift itself, so from the second event on the drift starts above its range
    // and settles at range + offset. The composed timing of existing pieces depends on this.
    microDelay += microDelayOffset;
    microDelayTime = microDelay == 0 ? 0 : unitsFromMs(microDelay);
}

// ---- Stepping ----

void Voice::advance(int64_t time, int64_t tick, int32_t progress, QvMidiEventList* list) {
    int value1 = 127;
    if (envelope1Enabled) {
        value1 = envelopeAt(volumeEnvelope, progress);
        updateMicroVolume(time, tick);
        value1 = clampInt(value1 + microVolume, 0, 127);
    }
    const int value2 = envelope2Enabled ? clampInt(envelopeAt(panEnvelope, progress), 0, 127) : 64;

    const bool owner = midiChannel >= 0 && channelOwner() == this;
    if (midiChannel >= 0) {
        if (envelope1Enabled && value1 != lastEnvelope1Value && (envelope1Controller != 7 || owner)) {
            Composer::postMessage(list, time, 0xB0 | midiChannel, envelope1Controller, value1, 3);
            lastEnvelope1Value = value1;
        }
        if (envelope2Enabled && value2 != lastEnvelope2Value && (envelope2Controller != 10 || owner)) {
            Composer::postMessage(list, time, 0xB0 | midiChannel, envelope2Controller, value2, 3);
            lastEnvelope2Value = value2;
        }
    }

    if (owner && damperRelease && damperValue > 63) {
        const int64_t barLength = barTicks();
        if (barLength > 0) {
            const int64_t bar = tick / barLength;
            if (bar > lastDamperBar) {
                const int64_t timeBase = composer->timeBase();
                const int64_t at = timeFromTicks(timeBase, bar * barLength) +
                                   timeFromTicks(timeBase, static_cast<int64_t>(double(barLength) * 0.9));
                Composer::postMessage(list, at, 0xB0 | midiChannel, 64, 0, 3);
                lastDamperBar = bar;
            }
        }
    }

    for (auto& c : controllers) {
        if (c) c->update(time, tick, list);
    }
    updateMicroPitch(time, tick, list);
}

// ---- Input notes ----

bool Voice::queueListeningNote(VoiceComposedNote* note) {
    if (!note) return false;
    listeningQueue.lock();
    int queued = 0;
    for (auto* n = listeningQueue.firstNode(); n && queued < kListeningQueueLimit; n = n->next) ++queued;
    const bool taken = queued < kListeningQueueLimit && listeningQueue.append(note) == 0;
    listeningQueue.unlock();
    if (!taken) delete note;
    return taken;
}

// ---- Follow and repeat ----

bool Voice::wouldLoop(Voice* candidate, bool followChain) const {
    // Chains are loop-free by construction; the bound only guards against a broken one.
    int guard = composer ? composer->getVoices().count() + 1 : 1;
    for (Voice* v = candidate; v && guard-- > 0; v = followChain ? v->followedVoice : v->repeatVoice) {
        if (v == this) return true;
    }
    return guard < 0;
}

void Voice::leaveLeader() {
    if (followedVoice) followedVoice->followers.remove(this);
    followedVoice = nullptr;
}

void Voice::resolveFollowName() {
    const QvString name = followName;
    followName = "";
    leaveLeader();
    if (!composer || name.isEmpty() || !qvStrcmp(name.c_str(), "?")) return;
    Voice* candidate = composer->findVoiceByName(name.c_str());
    if (!candidate || candidate == this || wouldLoop(candidate, true)) return;
    followedVoice = candidate;
    candidate->followers.append(this);
}

void Voice::resolveRepeatName() {
    const QvString name = repeatName;
    repeatName = "";
    repeatVoice = nullptr;
    if (!composer || name.isEmpty() || !qvStrcmp(name.c_str(), "?")) return;
    Voice* candidate = composer->findVoiceByName(name.c_str());
    if (!candidate || candidate == this || wouldLoop(candidate, false)) return;
    repeatVoice = candidate;
}

void Voice::forgetVoice(Voice* gone) {
    if (!gone || gone == this) return;
    followers.remove(gone);
    if (followedVoice == gone) followedVoice = nullptr;
    if (repeatVoice == gone) repeatVoice = nullptr;
}

void Voice::applyFollowName(const char* text) {
    leaveLeader();
    followName = text ? text : "";
    if (composer && composer->isReady()) resolveFollowName();
}

void Voice::applyRepeatName(const char* text) {
    repeatVoice = nullptr;
    repeatName = text ? text : "";
    if (composer && composer->isReady()) resolveRepeatName();
}

// ---- Apply callbacks ----

void Voice::applyVoiceType(const char* text) {
    const int type = voiceTypeOfText(text);
    if (type == voiceType) return;
    if (composer) composer->lock();
    voiceType = type;
    allNotesOff(true);
    repeating = 0;
    if (composer) composer->unlock();
}

void Voice::applyMute(bool on) {
    if (!on) {
        mute = false;
        return;
    }
    if (composer) composer->lock();
    mute = true;
    allNotesOff(false);
    if (composer) composer->cancelVoiceNotes(voiceId);
    if (composer) composer->unlock();
}

void Voice::applyMidiChannel(int value) {
    value = clampInt(value, 0, 16);
    if (composer) composer->lock();
    allNotesOff(true);
    autoChannel = value == 0;
    if (composer) midiChannel = composer->allocateChannel(this, value - 1, patch);
    if (patch != -1 && midiChannel != 9) sendPatch();
    sendControllers();
    if (composer) composer->unlock();
}

void Voice::applyPatch(const char* text) {
    const PiecePatchText parsed = parsePatchText(text);
    drumPatch = parsed.drum;
    patch = parsed.program;
    bankMsb = parsed.bankMsb;
    bankMsbGiven = parsed.bankMsbGiven;
    bankLsb = parsed.bankLsb;
    bankLsbGiven = parsed.bankLsbGiven;
    if (drumPatch && composer) {
        const int requested = autoChannel ? 9 : midiChannel;
        if (midiChannel >= 0) composer->releaseChannel(this, midiChannel);
        midiChannel = composer->allocateChannel(this, requested, patch);
    }
    sendPatch();
}

void Voice::applyRule(const char* text, int kind, int parameterId) {
    if (!composer) return;
    if (!text) text = "?";
    const Ombrile_File* doc = composer->getDocument();
    if (doc && ((parameterId == 62 && doc->harmonyOverride) || (parameterId == 64 && doc->scaleOverride)))
        text = kOmbrileOverrideRuleName;
    BaseRule* rule = nullptr;
    if (kind == 4 || qvStrcmp(text, "?") != 0) {
        rule = composer->findRule(text, kind);
    } else if (const Piece* piece = composer->getPiece()) {
        rule = kind == 2   ? static_cast<BaseRule*>(piece->nextNoteRule)
               : kind == 3 ? static_cast<BaseRule*>(piece->harmonyRule)
                           : static_cast<BaseRule*>(piece->scaleRule);
    }
    switch (kind) {
        case 2:
            nextNoteRule = static_cast<FJRule*>(rule);
            break;
        case 3:
            harmonyRule = static_cast<HRule*>(rule);
            break;
        case 4:
            rhythmRule = static_cast<RRule*>(rule);
            break;
        default:
            scaleRule = static_cast<SRule*>(rule);
            break;
    }
}

void Voice::applyParameter(Ombrile_File_ParameterInstance* value) {
    if (!value) return;
    const PieceParameterDefinition* row = value->getDefinition();
    if (!row) return;
    const char* text = value->getText();
    if (!text) text = "";
    // Pieces arrive from outside (share URLs): numbers are held to their row's bounds so that no drift, range or
    // level arithmetic can overflow.
    int n = qvAtol(text);
    if ((row->kind == kPieceKindInteger || row->kind == kPieceKindMutation || row->kind == kPieceKindPitch) &&
        row->first < row->last)
        n = clampInt(n, row->first, row->last);
    const bool yes = voiceYesOfText(text);
    MicroController* c1 = controllers[0].get();
    MicroController* c2 = controllers[1].get();
    auto controller = [&](int index) { return index == 0 ? c1 : c2; };
    auto setControllerValue = [&](int index, int field) {
        MicroController* c = controller(index);
        if (!c) return;
        switch (field) {
            case 0:
                c->setController(text[0] == '?' ? 11 : n);
                break;
            case 1:
                c->setMode(n);
                break;
            case 2:
                c->setMinimum(n);
                break;
            case 3:
                c->setRange(n);
                break;
            case 4:
                c->setChange(n);
                break;
            case 5:
                c->setChangeRange(n);
                break;
            case 6:
                c->setUpdate(n);
                break;
            case 7:
                c->setUpdateRange(n);
                break;
            case 8:
                c->setUpdateUnit(firstLower(text) == 's' ? 0 : 1);
                break;
            case 9:
                c->setPhaseShift(n);
                break;
            default:
                c->setCycleLength(n);
                break;
        }
    };

    switch (row->id) {
        // Plain integers.
        case 34:
            ambientGapMin = n;
            break;
        case 35:
            ambientGapRange = n;
            break;
        case 36:
            ambientDuration = n;
            break;
        case 37:
            ambientDurationRange = n;
            break;
        case 38:
            repeatBarsPercent = n;
            break;
        case 137:
            repeatBarHistory = n;
            break;
        case 39:
            repeatBarHistoryRange = n;
            break;
        case 135:
            repeatForBarsSetting = n;
            break;
        case 136:
            repeatForBarsRange = n;
            break;
        case 42:
            followShift = n;
            break;
        case 98:
            followShiftRange = n;
            break;
        case 100:
            followDelay = n;
            break;
        case 102:
            followPercent = n;
            break;
        case 103:
            followDelayRange = n;
            break;
        case 43:
            pitch = n;
            break;
        case 44:
            pitchRange = n;
            break;
        case 52:
            patternsUsePercent = n;
            break;
        case 53:
            phraseLength = n;
            break;
        case 54:
            phraseLengthRange = n;
            break;
        case 56:
            phraseGaps = n;
            break;
        case 57:
            phraseGapsRange = n;
            break;
        case 139:
            phraseNoteRestPercent = n;
            break;
        case 80:
            mutationFactor = n;
            break;
        case 81:
            mutateBars = n;
            break;
        case 82:
            mutateBarsRange = n;
            break;
        case 192:
            chordDepth = n;
            break;
        case 193:
            chordPitchOffset = n;
            break;
        case 194:
            chordDelay = n;
            break;
        case 195:
            chordDepthPercent = n;
            break;
        case 198:
            chordVelocityFactor = n;
            break;
        case 199:
            chordDelayRange = n;
            break;
        case 200:
            chordDepthRange = n;
            break;
        case 202:
            chordShift = n;
            break;
        case 203:
            chordShiftRange = n;
            break;
        case 146:
            microDelayChange = n;
            break;
        case 147:
            microDelayOffset = n;
            break;
        case 148:
            microDelayRange = n;
            break;
        case 149:
            microPitchChange = n;
            break;
        case 150:
            microPitchRange = n;
            break;
        case 151:
            microPitchUpdate = n;
            break;
        case 152:
            microPitchUpdateRange = n;
            break;
        case 153:
            microVolumeChange = n;
            break;
        case 154:
            microVolumeRange = n;
            break;
        case 155:
            microVolumeUpdate = n;
            break;
        case 156:
            microVolumeUpdateRange = n;
            break;
        case 292:
            envelope1Controller = n;
            break;
        case 294:
            envelope2Controller = n;
            break;
        case 298:
            ccNoteOnValue = n;
            break;
        case 300:
            ccNoteOnVelocity = n;
            break;
        case 302:
            ccNoteOffValue = n;
            break;
        case 325:
            articulationMinimum = n;
            break;
        case 326:
            articulationRange = n;
            break;
        case 327:
            articulationChange = n;
            break;
        case 328:
            articulationChangeRange = n;
            break;

        // Yes/No switches.
        case 296:
            usePatch = yes;
            break;
        case 46:
            harmonize = yes;
            if (composer) composer->harmonyTable().voicesChanged();
            break;
        case 109:
            damperRelease = yes;
            break;
        case 104:
            mutationOfRhythm = yes;
            break;
        case 60:
            channelSharing = yes;
            break;
        case 293:
            envelope1Enabled = yes;
            break;
        case 295:
            envelope2Enabled = yes;
            break;
        case 297:
            ccInsteadOfNote = yes;
            break;
        case 299:
            ccForNoteOnVelocity = yes;
            break;
        case 301:
            ccForNoteOff = yes;
            break;

        // Units and strategies.
        case 33:
            ambientUnit = voiceDelayUnitOfText(text);
            break;
        case 99:
            followDelayUnit = voiceDelayUnitOfText(text);
            break;
        case 197:
            chordDelayUnit = voiceChordUnitOfText(text);
            break;
        case 101:
            followStrategy = voiceStrategyOfText(text);
            break;
        case 201:
            chordStrategy = voiceStrategyOfText(text);
            break;

        // Envelopes.
        case 65:
            velocityEnvelope = value->getEnvelope();
            break;
        case 66:
            velocityRangeEnvelope = value->getEnvelope();
            break;
        case 67:
            velocityChangeEnvelope = value->getEnvelope();
            break;
        case 68:
            velocityChangeRangeEnvelope = value->getEnvelope();
            break;
        case 70:
            volumeEnvelope = value->getEnvelope();
            makeChannelOwnerIfFree();
            break;
        case 59:
            panEnvelope = value->getEnvelope();
            makeChannelOwnerIfFree();
            break;

        case 69:
            applyVoiceType(text);
            break;
        case 303:
            voiceRoot = voiceRootOfText(text);
            break;
        case 97:
            meter = voiceMeterOfText(text);
            break;
        case 61:
            applyRule(text, 2, row->id);
            break;
        case 62:
            applyRule(text, 3, row->id);
            break;
        case 63:
            applyRule(text, 4, row->id);
            break;
        case 64:
            applyRule(text, 5, row->id);
            break;
        case 51:
            delete pendingPattern;
            pendingPattern = new (std::nothrow) NPattern();
            if (pendingPattern) pendingPattern->parse(text);
            break;
        case 50:
            applyMute(yes);
            break;
        case 41:
            applyFollowName(text);
            break;
        case 138:
            applyRepeatName(text);
            break;
        case 49:
            applyMidiChannel(n);
            break;
        case 48:
            applyPatch(text);
            break;

        // Controllers sent at once.
        case 58:
            reverbValue = n;
            if (midiChannel >= 0 && n >= 0) post(0, 0xB0 | midiChannel, 91, n, 3);
            break;
        case 40:
            chorusValue = n;
            if (midiChannel >= 0 && n >= 0) post(0, 0xB0 | midiChannel, 93, n, 3);
            break;
        case 165:
            harmonicContentValue = n;
            if (midiChannel >= 0 && n >= 0) post(0, 0xB0 | midiChannel, 71, n, 3);
            break;
        case 55:
            portamentoValue = n;
            if (midiChannel >= 0) {
                if (n >= 0) {
                    post(0, 0xB0 | midiChannel, 65, 127, 3);
                    post(0, 0xB0 | midiChannel, 84, n, 3);
                } else {
                    post(0, 0xB0 | midiChannel, 65, 0, 3);
                }
            }
            break;
        case 86:
            damperValue = n;
            if (midiChannel >= 0) post(0, 0xB0 | midiChannel, 64, n < 0 ? 0 : n, 3);
            break;

        case 140:
            bendOffset = n;
            sendPitchBend(0, clampInt(n, -8192, 8191), nullptr);
            break;
        case 157: {
            bendSensitivity = n;
            PlayingFile* file = playing();
            if (file && midiChannel >= 0 && !(n == file->bendSensitivity(midiChannel) && n == 2)) {
                sendBendRange(0, nullptr);
                file->setBendSensitivity(midiChannel, n);
            }
            break;
        }

        // User controllers.
        case 184:
            setControllerValue(0, 0);
            break;
        case 185:
            setControllerValue(0, 1);
            break;
        case 186:
            setControllerValue(0, 2);
            break;
        case 187:
            setControllerValue(0, 3);
            break;
        case 188:
            setControllerValue(0, 4);
            break;
        case 189:
            setControllerValue(0, 5);
            break;
        case 190:
            setControllerValue(0, 6);
            break;
        case 191:
            setControllerValue(0, 7);
            break;
        case 304:
            setControllerValue(0, 8);
            break;
        case 306:
            setControllerValue(0, 9);
            break;
        case 212:
            setControllerValue(0, 10);
            break;
        case 204:
            setControllerValue(1, 0);
            break;
        case 205:
            setControllerValue(1, 1);
            break;
        case 206:
            setControllerValue(1, 2);
            break;
        case 207:
            setControllerValue(1, 3);
            break;
        case 208:
            setControllerValue(1, 4);
            break;
        case 209:
            setControllerValue(1, 5);
            break;
        case 210:
            setControllerValue(1, 6);
            break;
        case 211:
            setControllerValue(1, 7);
            break;
        case 305:
            setControllerValue(1, 8);
            break;
        case 307:
            setControllerValue(1, 9);
            break;
        case 213:
            setControllerValue(1, 10);
            break;

        default:
            break;
    }
}

// ---- Handler installation ----

void applyVoiceParameter(ObRuntimeClass* runtime, Ombrile_File_ParameterInstance* value) {
    if (!runtime || runtime->runtimeKind() != 2) return;
    static_cast<Voice*>(runtime)->applyParameter(value);
}

void installVoiceApplyHandler() {
    PieceApplyHandlers handlers = pieceApplyHandlers();
    if (handlers.voice == &applyVoiceParameter) return;
    handlers.voice = &applyVoiceParameter;
    setPieceApplyHandlers(handlers);
}
