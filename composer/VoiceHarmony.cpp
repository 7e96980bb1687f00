#include "composer/VoiceHarmony.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "base/QvElementList.h"
#include "base/QvRandom.h"
#include "composer/ObComposer.h"
#include "composer/ObRule.h"
#include "composer/ObVoice.h"
#include "piece/OmbrileFile.h"
#include "composer/SharedClock.h"
#include "composer/VoiceComposedNote.h"
#include "dsp/FixedMath.h"

namespace {

// Written by the mixer on the message thread, read by every composing voice on the audio thread.
std::atomic<bool> gGlobalHarmony{false};
std::atomic<bool> gStrictHarmony{false};

int32_t scaleWeight(const Voice& voice, int index) {
    return voice.scaleRule ? voice.scaleRule->weight(index) : 0;
}

int64_t lowPitch(const Voice& voice) {
    const Ombrile_File* doc = voice.composer ? voice.composer->getDocument() : nullptr;
    return int64_t(doc ? doc->pitchOffset : 0) + voice.pitch;
}

bool scaleOverrideLocked(const Voice& voice) {
    const Ombrile_File* doc = voice.composer ? voice.composer->getDocument() : nullptr;
    return doc && doc->scaleOverrideLock;
}

// Number of classes the scale rule weighs above 0.
int weightedClasses(const Voice& voice) {
    int n = 0;
    for (int i = 0; i < VoiceHarmony::kClasses; ++i)
        if (scaleWeight(voice, i) > 0) ++n;
    return n;
}

// The root lowered by whole octaves until it is at most low + 11.
int64_t loweredRoot(const Voice& voice, int root) {
    const int64_t high = lowPitch(voice) + 11;
    int64_t r = root;
    if (r > high) r -= 12 * ((r - high + 11) / 12);
    return r;
}

// A pitch of any size moved into the voice's range. The range routine leaves negative values alone (they mean
// a rest there), so a sounding pitch is first brought to 0..127 by octaves; the class is kept either way.
int fitSounding(const Voice& voice, int64_t pitch) {
    return obFoldPitch(voice.fitToRange(obFoldPitch(pitch)));
}

}  // namespace

void obSetGlobalHarmony(bool on) {
    gGlobalHarmony.store(on, std::memory_order_relaxed);
}
bool obGlobalHarmony() {
    return gGlobalHarmony.load(std::memory_order_relaxed);
}
void obSetStrictHarmony(bool on) {
    gStrictHarmony.store(on, std::memory_order_relaxed);
}
bool obStrictHarmony() {
    return gStrictHarmony.load(std::memory_order_relaxed);
}

int obFoldPitch(int64_t pitch) {
    if (pitch < 0) pitch += 12 * ((11 - pitch) / 12);
    if (pitch > 127) pitch -= 12 * ((pitch - 127 + 11) / 12);
    return static_cast<int>(pitch);
}

// ---- Harmony ----

void VoiceHarmony::clearMask() {
    for (uint8_t& m : mask) m = 0;
}

const VoiceHarmony::HarmonyRows& VoiceHarmony::HarmonyRows::of(const Voice& voice) {
    const HRule* rule = voice.harmonyRule;
    int32_t w[kClasses];
    for (int i = 0; i < kClasses; ++i) w[i] = rule ? rule->weight(i) : 0;
    // Every event of every harmonising voice reads its rule's rows, and a piece has few harmony rules: the rows
    // of the last few weight sets are kept, and the latest used is found first.
    struct Kept {
        int32_t weights[kClasses];
        HarmonyRows rows;
    };
    constexpr int kKept = 4;
    thread_local Kept kept[kKept];
    thread_local int keptCount = 0;
    thread_local int latest = 0;
    for (int j = 0; j < keptCount; ++j) {
        const int k = (latest + j) % kKept;
        if (std::memcmp(kept[k].weights, w, sizeof w) != 0) continue;
        latest = k;
        return kept[k].rows;
    }
    // The oldest set makes room.
    const int k = keptCount < kKept ? keptCount++ : (latest + kKept - 1) % kKept;
    latest = k;
    std::memcpy(kept[k].weights, w, sizeof w);
    HarmonyRows& rows = kept[k].rows;
    rows.allIdentity = true;
    // Row b holds, for each class i of the scale, the weight of the interval (b - i) mod 12 up to a note of
    // class b; a row of 1.0 everywhere changes nothing.
    for (int b = 0; b < kClasses; ++b) {
        bool same = true;
        for (int i = 0; i < kClasses; ++i) {
            rows.row[b][i] = w[b >= i ? b - i : b - i + kClasses];
            same = same && rows.row[b][i] == kUnit;
        }
        rows.identity[b] = same;
        rows.allIdentity = rows.allIdentity && same;
    }
    return rows;
}

void VoiceHarmony::foldNote(const HarmonyRows& rows, int otherPitch, int root, uint8_t* harmonyMask,
                            int32_t* harmonisedScale) {
    const int base = obPitchClass(int64_t(otherPitch) - root);
    harmonyMask[base] = 1;
    if (rows.identity[base]) return;
    const int32_t* w = rows.row[base];
    for (int i = 0; i < kClasses; ++i) harmonisedScale[i] = mulFixed24(harmonisedScale[i], w[i]);
}

void VoiceHarmony::foldClasses(const HarmonyRows& rows, const SharedClock::Sounding& notes, int root,
                               uint8_t* harmonyMask, int32_t* harmonisedScale) {
    if (notes.count == 0) return;
    // Folding every note in turn sets the mask bit of each class that sounds; only the classes whose row is not
    // 1.0 change the scale, and once every weight is 0 none can change it again.
    for (int c = 0; c < kClasses; ++c)
        if (notes.set >> c & 1) harmonyMask[obPitchClass(int64_t(c) - root)] = 1;
    if (rows.allIdentity) return;
    for (int j = 0; j < notes.count; ++j) {
        const int base = obPitchClass(int64_t(notes.classes[j]) - root);
        if (rows.identity[base]) continue;
        const int32_t* w = rows.row[base];
        int32_t any = 0;
        for (int i = 0; i < kClasses; ++i) {
            harmonisedScale[i] = mulFixed24(harmonisedScale[i], w[i]);
            any |= harmonisedScale[i];
        }
        if (any == 0) return;
    }
}

void VoiceHarmony::addHarmony(const Voice& voice, int otherPitch, int root, uint8_t* harmonyMask,
                              int32_t* harmonisedScale) {
    foldNote(HarmonyRows::of(voice), otherPitch, root, harmonyMask, harmonisedScale);
}

void VoiceHarmony::gather(Voice& voice, int64_t tick, int64_t dur) {
    gatherFrom(voice, tick, dur, true);
}

void VoiceHarmony::gatherFromHistories(Voice& voice, int64_t tick, int64_t dur) {
    gatherFrom(voice, tick, dur, false);
}

void VoiceHarmony::walkHistories(Composer& composer, const HarmonyRows& rows, int root, bool listening, int64_t tick,
                                 int64_t dur) {
    TQvElementList<Voice>& voices = composer.getVoices();
    voices.lock();
    TQvElementListWalker<Voice> voiceWalk(voices);
    while (Voice* v = voiceWalk.next()) {
        if (!v->harmonize || v->midiChannel == 9) continue;
        ComposedNoteHistory& history = v->composedNotes;
        history.lock();
        if (!listening && history.isStartOrdered()) {
            // Only the notes from the first that can still sound up to the first that starts after the event.
            for (const ComposedNoteHistory::Node* node = history.firstSoundingAt(tick); node && node->element;
                 node = node->next) {
                const VoiceComposedNote* n = node->element;
                if (n->start >= tick + dur) break;
                if (!n->noteOn || !n->harmonic || tick >= n->start + n->duration) continue;
                if (rows.allIdentity)
                    mask[obPitchClass(int64_t(n->pitch) - root)] = 1;  // all foldNote would change
                else
                    foldNote(rows, n->pitch, root, mask, scale);
            }
            history.unlock();
            continue;
        }
        ComposedNoteHistory::Node* prevNode = nullptr;
        for (ComposedNoteHistory::Node* node = history.firstNode(); node && node->element; node = node->next) {
            const VoiceComposedNote* n = node->element;
            const VoiceComposedNote* prev = prevNode ? prevNode->element : nullptr;
            // Input notes arrive held until the next one; a listening voice closes them as it goes so that a
            // note it no longer hears stops colouring the harmony.
            if (prev && prev != n && n->start < prev->start + prev->duration && listening) {
                const int64_t d = n->start - prev->start;
                history.setDuration(prevNode, d < 1 ? 1 : d);
            }
            if (n->noteOn && n->harmonic && tick < n->start + n->duration && n->start < tick + dur)
                foldNote(rows, n->pitch, root, mask, scale);
            prevNode = node;
        }
        history.unlock();
    }
    voices.unlock();
}

void VoiceHarmony::gatherFrom(Voice& voice, int64_t tick, int64_t dur, bool useTable) {
    for (int i = 0; i < kClasses; ++i) scale[i] = scaleWeight(voice, i);

    Composer* composer = voice.composer;
    if (!composer || !voice.harmonize || scaleOverrideLocked(voice) || voice.midiChannel == 9) return;
    const Ombrile_File* doc = composer->getDocument();
    const int root = voice.rootPitch();
    const bool listening = voice.voiceType == kVoiceListening;
    const HarmonyRows& rows = HarmonyRows::of(voice);

    // A listening voice closes the notes it walks past, which only the walk does.
    VoiceHarmonyTable& table = composer->harmonyTable();
    if (useTable && !listening && table.complete()) {
        if (rows.allIdentity) {
            // All a fold would change is the mask: which classes sound is all that matters.
            const uint16_t set = table.soundingClasses(tick, dur);
            for (int c = 0; c < kClasses; ++c)
                if (set >> c & 1) mask[obPitchClass(int64_t(c) - root)] = 1;
        } else {
            table.forEachSounding(tick, dur, [&](int pitch) { foldNote(rows, pitch, root, mask, scale); });
        }
    } else {
        walkHistories(*composer, rows, root, listening, tick, dur);
    }

    SharedClock* shared = composer->sharedClock();
    if (shared && doc && obGlobalHarmony() && doc->harmonizeWithOthers) {
        // Pooled notes are in mixer ticks; this document's ticks start at the mixer tick its cell started.
        const int64_t t0 = doc->mixerStart + tick;
        const int32_t docId = doc->getId();
        foldClasses(rows, shared->soundingOthers(docId, t0, t0 + dur), root, mask, scale);
    }

    const HeldNoteTable& held = composer->midiInHeldNotes();
    for (int channel = 0; channel < 16; ++channel) {
        if (channel == 9 || held.counts[channel] == 0) continue;
        for (int p = 0; p < 128; ++p)
            if (held.states[channel][p]) foldNote(rows, p, root, mask, scale);
    }
}

// ---- Start pitch and interval choice ----

void VoiceHarmony::chooseStartPitch(const Voice& voice, VoiceComposeState& st) {
    int32_t w[kClasses];
    for (int i = 0; i < kClasses; ++i) w[i] = scaleWeight(voice, i);
    const int root = voice.rootPitch();
    QvRandom& random = qvEngineRandom();
    if (random.chooseWeighted(w, kClasses) < 0) {
        st.lastPitch = root;
        return;
    }
    const int64_t low = lowPitch(voice);
    const int64_t high = low + voice.pitchRange;
    int64_t p = low + random.upTo(voice.pitchRange);
    const int pc = obPitchClass(p - root);
    bool found = w[pc] != 0;
    for (int d = 0; d <= 12 && !found; ++d) {
        if (w[obPitchClass(int64_t(pc) - d)] != 0) {
            p -= d;
            if (p < low) p += 12;
            found = true;
        } else if (w[obPitchClass(int64_t(pc) + d)] != 0) {
            p += d;
            if (p > high) p -= 12;
            found = true;
        }
    }
    // Only the reference of the first interval, but it must read as a sounding pitch (>= 0) to the level.
    st.lastPitch = found ? obFoldPitch(p) : root;
}

void VoiceHarmony::buildIntervalTable(const Voice& voice, int lastPitch, bool pitchGiven) {
    const int64_t lp = std::llabs(int64_t(lastPitch));
    const int root = voice.rootPitch();
    const FJRule* nextNote = voice.nextNoteRule;
    for (int i = -12; i <= 12; ++i) {
        int32_t t = scale[obPitchClass(i + lp - root)];
        if (!pitchGiven) t = mulFixed24(t, nextNote ? nextNote->weight(std::abs(i) % 12) : 0);
        table[i + 12] = t;
    }
}

void VoiceHarmony::choosePitch(Voice& voice, VoiceComposeState& st, int64_t tick, int64_t dur, bool pitchGiven,
                               bool followInput, int& pitch, bool& noteOn) {
    gather(voice, tick, dur);
    if (st.lastPitch == kVoiceNothingComposed) chooseStartPitch(voice, st);
    buildIntervalTable(voice, st.lastPitch, pitchGiven);
    const int root = voice.rootPitch();
    if (pitchGiven) {
        if (scale[obPitchClass(int64_t(pitch) - root)] == 0 && !scaleOverrideLocked(voice) && obStrictHarmony() &&
            !followInput)
            noteOn = false;
        return;
    }
    const int k = qvEngineRandom().chooseWeighted(table, kIntervals);
    int64_t p;
    if (k < 0) {
        noteOn = false;
        p = root;
    } else {
        p = std::llabs(int64_t(st.lastPitch)) + (k - 12);
    }
    pitch = fitSounding(voice, p);
}

// ---- Follow strategies ----

bool voiceFollowPitch(const Voice& voice, int strategy, int shift, int range, int sourcePitch, int& pitch) {
    QvRandom& random = qvEngineRandom();
    if (strategy == kVoiceStrategyScaleInterval) {
        const int64_t steps = range < 1 ? int64_t(shift) - random.upTo(static_cast<int>(std::llabs(int64_t(range))))
                                        : int64_t(shift) + random.upTo(range);
        int64_t p = sourcePitch;
        if (steps != 0) {
            const int dir = steps < 0 ? -1 : 1;
            int64_t n = std::llabs(steps);
            const int perOctave = weightedClasses(voice);
            if (perOctave > 0) {
                // Whole octaves hold the same number of scale classes; walk only the last part of the way.
                const int64_t octaves = (n - 1) / perOctave;
                p += dir * 12 * octaves;
                n -= octaves * perOctave;
                int pc = obPitchClass(int64_t(sourcePitch) - voice.rootPitch());
                for (int64_t count = 0; count < n;) {
                    p += dir;
                    pc = (pc + dir + 12) % 12;
                    if (scaleWeight(voice, pc) > 0) ++count;
                }
            }
        }
        pitch = fitSounding(voice, p);
        return true;
    }
    if (strategy == kVoiceStrategySemitoneShift) {
        int64_t p = int64_t(sourcePitch) + shift;
        if (range != 0) p += random.upTo(range);
        pitch = fitSounding(voice, p);
        return true;
    }
    return false;
}

// ---- Scale degrees ----

int voiceDegreeToPitch(const Voice& voice, int root, int degree) {
    const int64_t base = loweredRoot(voice, root);
    const int perOctave = weightedClasses(voice);
    if (perOctave == 0 || degree < 1) return obFoldPitch(base);
    const int64_t octaves = (int64_t(degree) - 1) / perOctave;
    int64_t left = int64_t(degree) - octaves * perOctave;
    int k = 0;
    for (;; ++k) {
        if (scaleWeight(voice, k % 12) > 0 && --left == 0) break;
    }
    return obFoldPitch(base + 12 * octaves + k);
}

int voicePitchToDegree(const Voice& voice, int root, int pitch) {
    const int64_t base = loweredRoot(voice, root);
    const int perOctave = weightedClasses(voice);
    if (perOctave == 0) return 1;
    int64_t d = int64_t(pitch) - base;
    if (d < 0) d = obPitchClass(d);
    const int64_t span = d + 1;
    int64_t count = (span / 12) * perOctave;
    for (int k = 0; k < span % 12; ++k)
        if (scaleWeight(voice, k) > 0) ++count;
    return static_cast<int>(count > 0x7FFFFFFF ? 0x7FFFFFFF : count);
}
