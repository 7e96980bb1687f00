#include "composer/VoiceCompose.h"

#include "base/QvRandom.h"
#include "composer/NPattern.h"
#include "composer/ObComposer.h"
#include "composer/ObLua.h"
#include "composer/ObPlayingFile.h"
#include "composer/ObRule.h"
#include "composer/ObRuntimeHelpers.h"
#include "composer/ObTime.h"
#include "composer/ObVoice.h"
#include "piece/OmbrileFile.h"
#include "composer/SharedClock.h"
#include "composer/VoiceComposedNote.h"
#include "composer/VoiceHarmony.h"
#include "midi/QvMidiEventList.h"

namespace {

int64_t clamp64(int64_t v, int64_t lo, int64_t hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}
int64_t abs64(int64_t v) {
    return v < 0 ? -v : v;
}

// The settings a level follows with: the voice's follow settings on its own line, the chord settings on the
// chord levels.
struct FollowSettings {
    int shift;
    int shiftRange;
    int delayUnit;
    int delay;
    int strategy;
    int percent;
    int delayRange;
};

FollowSettings followSettingsOf(const Voice& v, int level) {
    if (level == 0)
        return {v.followShift,    v.followShiftRange, v.followDelayUnit, v.followDelay,
                v.followStrategy, v.followPercent,    v.followDelayRange};
    return {v.chordShift,    v.chordShiftRange,   v.chordDelayUnit, v.chordDelay,
            v.chordStrategy, v.chordDepthPercent, v.chordDelayRange};
}

// Queues one message with 7-bit data bytes; note-ons carry the voice id so that the composer can withdraw them
// when the voice is muted or removed before they are played.
void send(QvMidiEventList* list, int64_t time, int status, int data1, int data2, int32_t tag = 0) {
    if (!list) return;
    qv_midi_event* e = list->addMessage(time, static_cast<uint8_t>(status), static_cast<uint8_t>(data1 & 0x7F),
                                        static_cast<uint8_t>(data2 & 0x7F), 3);
    if (e) e->tag = tag;
}

// Ticks of a millisecond value at the piece's tempo; a broken tempo or time base gives 0, not a negative span.
int64_t ticksOfMs(const Voice& v, int64_t ms) {
    const int64_t t = v.ticksFromMs(ms);
    return t < 0 ? 0 : t;
}

// The follower at a position of the list (null past its end, or at a null element, where every walk of the list
// stops), and the position of a follower (-1 when it is no longer there).
Voice* followerAt(const TQvElementList<Voice>& followers, int index) {
    const TQvElementList<Voice>::Node* n = followers.firstNode();
    for (; n && index > 0; --index) n = n->next;
    return n ? n->element : nullptr;
}
int followerIndex(const TQvElementList<Voice>& followers, const Voice* follower) {
    int index = 0;
    for (const TQvElementList<Voice>::Node* n = followers.firstNode(); n && n->element; n = n->next, ++index) {
        if (n->element == follower) return index;
    }
    return -1;
}

// The phrase machine: whether the next event of the level sounds.
bool phraseSounds(Voice& v, VoiceComposeState& st, QvRandom& rnd) {
    const int lengthMax = v.phraseLength + v.phraseLengthRange;
    const int gapsMax = v.phraseGaps + v.phraseGapsRange;
    if (st.phase == -1) {
        const int r = rnd.upTo(lengthMax + gapsMax);
        if (lengthMax < r) {
            st.phase = 1;
            const int g = v.phraseGaps + rnd.upTo(v.phraseGapsRange);
            st.gapTarget = g > 1 ? g : 1;
            st.gapCount = 0;
        } else {
            st.phase = 0;
            st.phraseTarget = v.phraseLength + rnd.upTo(v.phraseLengthRange);
            st.phraseCount = 0;
        }
    }
    if (st.phase == 0) {
        if (st.phraseCount >= st.phraseTarget || st.phraseCount >= lengthMax) {
            const int g = v.phraseGaps + rnd.upTo(v.phraseGapsRange);
            if (g == 0) {
                st.phraseTarget = v.phraseLength + rnd.upTo(v.phraseLengthRange);
                st.phraseCount = 0;
            } else {
                st.phase = 1;
                st.gapTarget = g;
                st.gapCount = 0;
            }
        }
    } else if (st.phase == 1) {
        if (st.gapCount >= st.gapTarget || st.gapCount >= gapsMax) {
            st.phase = 0;
            st.phraseTarget = v.phraseLength + rnd.upTo(v.phraseLengthRange);
            st.phraseCount = 0;
        }
    }
    if (st.phase == 0) {
        ++st.phraseCount;
        return true;
    }
    ++st.gapCount;
    return false;
}

// What the first event of a bar decides for the voice's own line.
void startBar(Voice& v, int kind, int64_t bar, QvRandom& rnd) {
    if (kind == kVoiceFixedPattern) {
        if (v.pendingPattern) {
            delete v.currentPattern;
            v.currentPattern = v.pendingPattern;
            v.pendingPattern = nullptr;
            v.currentPattern->restart();
            v.patternActive = true;
        }
        // Without any pattern there is nothing to play; the voice falls back to its rhythm rule.
        if (!v.currentPattern) {
            v.patternActive = false;
            return;
        }
        // A pattern phrase longer than a bar carries on over the bar line.
        if (!v.currentPattern->elementTaken())
            v.patternActive = v.patternsUsePercent >= rnd.upTo(100);
        else
            v.patternActive = true;
        if (v.patternActive && v.mutateBars > 0) {
            if (v.mutateCountdown < 1 && bar != 0) v.mutateCountdown = v.mutateBars + rnd.upTo(v.mutateBarsRange);
            v.mutateCountdown -= 1;
        }
    } else if (kind == kVoiceRepeatBar) {
        if (v.repeating == 1) {
            v.barsRepeated += 1;
            if (v.barsRepeated >= v.repeatForBars) v.repeating = 0;
        }
        if (v.repeating == 0 && rnd.upTo(100) <= v.repeatBarsPercent) {
            v.barsBack = v.repeatBarHistory + rnd.upTo(v.repeatBarHistoryRange);
            if (bar > v.barsBack) {
                v.repeating = 1;
                v.repeatForBars = v.repeatForBarsSetting + rnd.upTo(v.repeatForBarsRange);
                v.barsRepeated = 0;
            }
        }
    }
}

}  // namespace

int64_t voiceDelayTicks(const Voice& voice, int unit, int64_t d, int quantum) {
    switch (unit) {
        case kVoiceUnitMilliseconds:
            return ticksOfMs(voice, d);
        case kVoiceUnitTicks:
            return d;
        case kVoiceUnitQuantizedTicks:
            if (quantum == 10 || quantum == 15 || quantum == 20) {
                int64_t q = d / quantum;
                if (d % quantum != 0 && d < 0) --q;
                return q * quantum;
            }
            return d;
        default:
            return ticksOfMs(voice, d * 1000);
    }
}

bool appendComposedNote(ComposedNoteHistory& list, VoiceComposedNote* note) {
    if (!note) return false;
    list.lock();
    if (note->duration == VoiceComposedNote::kHeld) list.closeHeldBefore(note->start);
    const bool kept = list.append(note) == 0;
    list.unlock();
    if (!kept) delete note;
    return kept;
}

int64_t composedNotesEstimate(Composer& composer) {
    TQvElementList<Voice>& voices = composer.getVoices();
    voices.lock();
    int64_t history = 0;
    for (TQvElementListWalker<Voice> walk(voices); Voice* v = walk.next();) {
        const int64_t h = static_cast<int64_t>(v->repeatBarHistory) + v->repeatBarHistoryRange;
        if (h > history) history = h;
    }
    if (history > 64) history = 64;
    int64_t notes = 0;
    for (TQvElementListWalker<Voice> walk(voices); Voice* v = walk.next();) {
        const int64_t levels = clamp64(int64_t(v->chordDepth) + v->chordDepthRange, 1, kVoiceChordLevels);
        const int64_t barTicks = v->barTicks() > 0 ? v->barTicks() : 240;
        const int64_t perBar = barTicks / kVoiceRhythmDurations[kVoiceRhythmSlots - 1] + 1;
        notes += levels * perBar * (history + 3);
        if (v->voiceType == kVoiceListening) notes += Voice::kListeningQueueLimit;
    }
    voices.unlock();
    return notes + (notes < SharedClock::kPoolCapacity ? notes : SharedClock::kPoolCapacity);
}

VoiceComposedNote* composeVoiceNotes(Voice& voice, int64_t spanStart, int64_t spanEnd, QvMidiEventList* list, int level,
                                     VoiceComposedNote* sourceNote, bool followInput, bool chordCall, bool inputCall) {
    Composer* composer = voice.composer;
    if (!composer || level < 0 || level >= kVoiceChordLevels) return nullptr;
    Ombrile_File* document = composer->getDocument();
    QvRandom& rnd = qvEngineRandom();

    // ---- Setup ----
    SharedClock* shared = composer->sharedClock();
    const int32_t docId = document ? document->getId() : 0;
    const int64_t pieceTicks = composer->lengthTicks;
    const int root = voice.rootPitch();
    const int64_t tb = composer->timeBase();
    VoiceComposeState& st = voice.states[level];
    VoiceComposedNote* result = nullptr;

    const int kind = level == 0 ? voice.voiceType : kVoiceFollows;
    const FollowSettings fs = followSettingsOf(voice, level);
    const bool following = kind == kVoiceFollows || kind == kVoiceListening || (sourceNote && followInput);
    // A follower, a listening voice or a chord level without a note to follow has nothing to compose.
    if (following && !sourceNote) return nullptr;
    int sourcePitch = -1;
    if (level == 0) {
        if (following) sourcePitch = sourceNote->pitch;
    } else {
        sourcePitch = sourceNote->pitch;
        if (sourcePitch >= 0 && voice.chordPitchOffset != 0)
            sourcePitch = obFoldPitch(int64_t(sourcePitch) + voice.chordPitchOffset);
    }

    const int64_t endTick = ticksFromTime(tb, spanEnd);
    if (!sourceNote && endTick < st.nextTick) return nullptr;

    const int channel = voice.midiChannel;
    const bool hasChannel = channel >= 0 && channel < 16;

    for (;;) {
        // 1. The piece is over for this level.
        if ((!sourceNote || (!followInput && !inputCall)) && pieceTicks <= st.nextTick) return result;

        // 2.-3.
        const bool echo = inputCall && kind == kVoiceListening && level == 0 && !chordCall;
        VoiceHarmony harmony;
        harmony.clearMask();

        // 4. Start tick.
        int64_t tick = st.nextTick;
        if (following) {
            const int64_t d = int64_t(fs.delay) + rnd.upTo(fs.delayRange);
            tick = sourceNote->start + voiceDelayTicks(voice, fs.delayUnit, d, voice.chordDelay);
        }

        // 5. Progress through the piece, for the velocity envelopes.
        const float x = pieceTicks > 0
                            ? 100.0f * static_cast<float>(tick - composer->startTicks) / static_cast<float>(pieceTicks)
                            : 100.0f;
        const int32_t p = floatToFixed824(x);
        const int velBase = interpolateEnvelope(voice.velocityEnvelope, p, false);
        const int velRange = interpolateEnvelope(voice.velocityRangeEnvelope, p, false);
        const int velChange = interpolateEnvelope(voice.velocityChangeEnvelope, p, false);
        const int velChangeRange = interpolateEnvelope(voice.velocityChangeRangeEnvelope, p, false);

        // 6. Velocity.
        int64_t vel;
        bool velocityScaled = false;
        if (level == 0 || voice.chordVelocityFactor == 0) {
            if (rnd.nextBelow(128) < 64)
                vel = int64_t(st.lastVelocity) + velChange + rnd.upTo(velChangeRange);
            else
                vel = int64_t(st.lastVelocity) - (int64_t(velChange) + rnd.upTo(velChangeRange));
        } else {
            const int64_t v = sourceNote->velocity;
            const int64_t f = voice.chordVelocityFactor;
            vel = f >= 1 ? v + v * f / 100 : v - v * abs64(f) / 100;
            velocityScaled = true;
        }

        // 7. Whether the event sounds.
        bool noteOn = following ? sourceNote->noteOn != 0 : phraseSounds(voice, st, rnd);

        // 8. Bar.
        int64_t barTicks = voice.meterOf().barTicks;
        if (barTicks <= 0) barTicks = 240;
        const int64_t bar = tick >= 0 ? tick / barTicks : (tick - barTicks + 1) / barTicks;
        const int64_t offset = tick - bar * barTicks;
        if (bar != st.lastBar) {
            st.bar = bar;
            st.barElapsed = 0;
            startBar(voice, kind, bar, rnd);
        }

        // 9. Rhythm.
        int32_t weights[kVoiceRhythmSlots];
        int64_t remaining = barTicks - st.barPosition;
        for (int i = 0; i < kVoiceRhythmSlots; ++i) {
            weights[i] = voice.rhythmRule ? voice.rhythmRule->weight(i) : 0;
            if (kVoiceRhythmDurations[i] > remaining) weights[i] = 0;
        }
        bool pitchGiven = false;
        int64_t pitch = 60;
        SubPatternNode* element = nullptr;
        bool mutate = false;
        int64_t dur;
        const int k = rnd.chooseWeighted(weights, kVoiceRhythmSlots);
        if (k < 0)
            dur = remaining != 0 ? remaining : barTicks;
        else
            dur = kVoiceRhythmDurations[k];

        // 10.
        if (inputCall || (sourceNote && followInput && chordCall)) dur = sourceNote->duration;

        // 11. Duration and pitch sources.
        if (sourceNote && (followInput || echo) && !chordCall) {
            dur = sourceNote->duration;
            noteOn = sourceNote->noteOn != 0;
            pitch = sourceNote->pitch;
            pitchGiven = true;
        } else if (kind == kVoiceAmbient) {
            const int64_t d = noteOn ? int64_t(voice.ambientDuration) + rnd.upTo(voice.ambientDurationRange)
                                     : int64_t(voice.ambientGapMin) + rnd.upTo(voice.ambientGapRange);
            if (voice.ambientUnit == kVoiceUnitMilliseconds)
                dur = ticksOfMs(voice, d);
            else if (voice.ambientUnit == kVoiceUnitTicks)
                dur = d;
            else
                dur = ticksOfMs(voice, d * 1000);
        } else if (kind == kVoiceRepeatBar && voice.repeating == 1) {
            const Voice& from = voice.repeatVoice ? *voice.repeatVoice : voice;
            const int64_t wantBar = bar - voice.barsBack;
            bool found = false;
            from.composedNotes.lock();
            for (TQvElementListWalker<VoiceComposedNote> walk(from.composedNotes);
                 VoiceComposedNote* n = walk.next();) {
                if (n->bar > wantBar) break;
                if (n->bar == wantBar && n->offset == st.barElapsed) {
                    pitch = n->pitch;
                    pitchGiven = true;
                    dur = n->duration;
                    noteOn = n->noteOn != 0;
                    found = true;
                    break;
                }
            }
            from.composedNotes.unlock();
            if (!found) voice.repeating = 0;
        } else if (following) {
            dur = sourceNote->duration;
            noteOn = sourceNote->noteOn != 0;
        } else if (kind == kVoiceFixedPattern && voice.currentPattern && voice.patternActive) {
            NPattern* pattern = voice.currentPattern;
            element = pattern->nextElement();
            if (!element) {
                voice.patternActive = voice.patternsUsePercent >= rnd.upTo(100);
                if (voice.patternActive) pattern->restart();
                if (remaining < barTicks) {
                    // Wait for the bar line before the pattern starts again.
                    dur = remaining;
                    noteOn = false;
                } else if (voice.patternActive) {
                    element = pattern->nextElement();
                    if (!element) {
                        pattern->restart();
                        dur = remaining;
                        noteOn = false;
                    }
                }
            }
            if (element && voice.patternActive) {
                mutate = voice.mutateBars > 0 && voice.mutateCountdown < 1 && rnd.upTo(1000) < voice.mutationFactor;
                vel = pattern->elementVelocity(element, static_cast<int>(clamp64(vel, INT32_MIN, INT32_MAX)));
                if (!mutate || !voice.mutationOfRhythm) dur = element->duration();
                if (!element->isNote) {
                    if (!mutate) noteOn = false;
                } else {
                    if (!mutate) noteOn = true;
                    const int mode = pattern->mode();
                    if (mode == kPatternFixed) {
                        pitchGiven = true;
                        pitch = int64_t(pattern->basePitch()) + element->value2.a;
                        if (pitch < 0 && !mutate) noteOn = false;
                    } else if (mode == kPatternDegrees) {
                        pitchGiven = true;
                        if (element->value2.a < 1) {
                            noteOn = false;
                            pitch = kVoiceNothingComposed;
                        } else {
                            pitch = voiceDegreeToPitch(voice, root, element->value2.a);
                        }
                    }
                }
            }
        }

        // 12. Velocity bounds.
        if (!velocityScaled) {
            if (vel < velBase) vel = velBase;
            if (vel > int64_t(velBase) + velRange) vel = int64_t(velBase) + velRange;
        }
        vel = clamp64(vel, 1, 127);

        // 13. Followers and chord levels.
        if (following && noteOn) {
            if (fs.percent == 0 || fs.percent < rnd.upTo(100)) noteOn = false;
            if (level >= 1 && level > voice.chordLevels) noteOn = false;
            if (noteOn) {
                int followed = 0;
                if (voiceFollowPitch(voice, fs.strategy, fs.shift, fs.shiftRange, sourcePitch, followed)) {
                    pitch = followed;
                    pitchGiven = true;
                }
            }
        }

        // 14.-15.
        if (mutate) pitchGiven = false;
        bool chooseByRules = true;
        if (pitchGiven) {
            chooseByRules = noteOn;
        } else if (!noteOn) {
            pitch = -abs64(st.lastPitch);
            chooseByRules = false;
        } else if (voice.drumPatch) {
            pitch = voice.patch;
            chooseByRules = false;
        }

        // 16. Pitch by the rules (may silence the event).
        if (noteOn && chooseByRules) {
            int chosen = static_cast<int>(clamp64(pitch, INT32_MIN / 2, INT32_MAX / 2));
            harmony.choosePitch(voice, st, tick, dur, pitchGiven, followInput, chosen, noteOn);
            pitch = chosen;
        }
        // A sounding pitch must fit a MIDI data byte, and the note-off later sent for it must name the same key.
        if (noteOn) pitch = obFoldPitch(pitch);

        // 17. Times.
        const int64_t noteTime = timeFromTicks(tb, tick);
        voice.updateMicroDelay();
        int64_t onTime = noteTime + voice.microDelayTime;
        if (onTime < st.lastOnTime) onTime = st.lastOnTime + 1;

        // 18. The level's previous note ends here.
        if (st.lastPitch >= 0 && hasChannel) {
            if (voice.ccInsteadOfNote && voice.ccForNoteOff)
                send(list, onTime, 0xB0 | channel, voice.ccNoteOffValue, st.lastPitch);
            else
                send(list, onTime, 0x80 | channel, st.lastPitch, 127);
        }

        // 19.
        if (voice.mute) noteOn = false;
        if (noteOn && voice.phraseNoteRestPercent != 0 && rnd.upTo(100) <= voice.phraseNoteRestPercent) noteOn = false;

        // 20. Note output.
        if (noteOn) {
            int64_t a = voice.articulation;
            if (a == -1) {
                a = voice.articulationMinimum;
                if (voice.articulationRange > 0) a += rnd.upTo(voice.articulationRange);
            }
            int64_t c = voice.articulationChange;
            if (voice.articulationChangeRange > 0) c += rnd.upTo(voice.articulationChangeRange);
            if (c > 0) {
                if (rnd.nextBelow(128) < 64)
                    a += c;
                else
                    a -= c;
            }
            a = clamp64(a, voice.articulationMinimum, int64_t(voice.articulationMinimum) + voice.articulationRange);
            a = clamp64(a, 1, 100);
            voice.articulation = static_cast<int>(a);
            bool hasOff = false;
            int64_t offTime = 0;
            if (a < 100) {
                const int64_t t = timeFromTicks(tb, a * dur / 100);
                offTime = onTime + (t > 1 ? t : 1);
                hasOff = true;
            }
            if (echo) {
                // The input note is already heard.
                vel = 0;
            } else if (hasChannel && !voice.ccInsteadOfNote) {
                send(list, onTime, 0x90 | channel, static_cast<int>(pitch), static_cast<int>(vel), voice.voiceId);
                if (hasOff) send(list, offTime, 0x80 | channel, static_cast<int>(pitch), 127);
            } else if (hasChannel) {
                send(list, onTime, 0xB0 | channel, voice.ccNoteOnValue, static_cast<int>(pitch));
                if (voice.ccForNoteOnVelocity)
                    send(list, onTime, 0xB0 | channel, voice.ccNoteOnVelocity, static_cast<int>(vel));
            }
        } else {
            chooseByRules = false;
        }

        // 21. Pattern mutation.
        if (element && mutate && voice.currentPattern) {
            const int degree = voice.currentPattern->mode() == kPatternDegrees
                                   ? voicePitchToDegree(voice, root, static_cast<int>(pitch))
                                   : 0;
            voice.currentPattern->recordMutation(element, static_cast<int>(pitch),
                                                 static_cast<int>(clamp64(dur, INT32_MIN, INT32_MAX)), noteOn, degree);
        }

        // 22.-23. The composed note.
        if (dur < 1) dur = 1;
        if (!noteOn) chooseByRules = false;
        VoiceComposedNote* note =
            new VoiceComposedNote(docId, tick, bar, offset, static_cast<int32_t>(abs64(pitch)), dur,
                                  chooseByRules ? 1 : 0, noteOn ? 1 : 0, static_cast<int32_t>(vel), &voice);
        // A note the history has no room for is gone: nothing may refer to it.
        if (note && !appendComposedNote(voice.composedNotes, note)) note = nullptr;
        if (note) {
            result = note;
            if (shared && chooseByRules && noteOn && document && document->othersHarmonizeWithMe)
                shared->publishNote(note, pieceTicks, document->mixerStart);
        }

        // 24.-25.
        st.barElapsed += dur;
        if (voice.hasHook(kObHookComposed))
            obLuaCallComposedHook(&voice, noteOn, channel + 1, static_cast<int>(abs64(pitch)), static_cast<int>(vel),
                                  tick);

        // 26. Chord levels.
        if (level == 0) {
            // Depth and range come from the piece: never more levels than the voice keeps states for.
            const int64_t n = clamp64(int64_t(voice.chordDepth) + voice.chordDepthRange, INT32_MIN, kVoiceChordLevels);
            if (voice.topChordLevel >= 0) {
                const int top = voice.topChordLevel < kVoiceChordLevels ? voice.topChordLevel : kVoiceChordLevels - 1;
                for (int64_t l = n < 1 ? 1 : n; l <= top; ++l) {
                    const VoiceComposeState& cs = voice.states[l];
                    if (cs.lastPitch >= 0 && cs.lastVelocity > 0 && hasChannel) {
                        const int64_t at = cs.lastNoteTime + 1 > spanStart ? cs.lastNoteTime + 1 : spanStart;
                        send(list, at, 0x80 | channel, cs.lastPitch, 127);
                    }
                }
                voice.topChordLevel = -1;
            }
            if (n > 1) {
                voice.chordLevels = voice.chordDepth - 1 + rnd.upTo(voice.chordDepthRange);
                VoiceComposedNote* previous = note;
                for (int l = 1; l < n && previous; ++l)
                    previous = composeVoiceNotes(voice, noteTime, noteTime + 1, list, l, previous, followInput, true,
                                                 inputCall);
                voice.topChordLevel = static_cast<int>(n - 1);
            }

            // 27. Followers. A follower's script may change who follows whom while the note is handed on (and so
            // free the node a walker would step to next), so the walk finds its place again after each follower;
            // it hands the note on no more times than there were followers, however the scripts reorder them.
            if (note) {
                TQvElementList<Voice>& followers = voice.followers;
                followers.lock();
                int index = 0;
                int visits = followers.count();
                for (Voice* f = followerAt(followers, index); f && visits-- > 0; f = followerAt(followers, index)) {
                    if (f != &voice && f->voiceType == kVoiceFollows)
                        composeVoiceNotes(*f, noteTime, noteTime + 1, list, 0, note, followInput, false, inputCall);
                    const int at = followerIndex(followers, f);
                    if (at >= 0) index = at + 1;
                }
                followers.unlock();
            }
        }

        // 28. Level state.
        st.lastPitch = static_cast<int>(clamp64(pitch, INT32_MIN, INT32_MAX));
        st.lastNoteTime = noteTime;
        st.lastOnTime = onTime;
        st.nextTick = tick + dur;
        st.barPosition = (st.barPosition + dur) % barTicks;

        // 29. Press the damper again at the bar line where the event ends.
        const int64_t endBar = (tick + dur) / barTicks;
        if (voice.damperRelease && voice.damperValue > 63 && endBar > bar && hasChannel) {
            if (PlayingFile* file = composer->getPlayingFile())
                file->postMidiEvent(timeFromTicks(tb, endBar * barTicks), 0xB0 | channel, 64, voice.damperValue, 3);
        }

        // 30.
        st.lastBar = bar;
        st.lastVelocity = static_cast<int>(vel);
        if (sourceNote) return note;
        if (endTick < st.nextTick) return note;
    }
}
