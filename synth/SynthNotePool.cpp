// The voice pool, stealing, note starts and ends, and the SP-MIDI polyphony management.

#include <cstring>
#include <new>

#include "fx/FxRegistry.h"
#include "fx/FxToneGenerator.h"
#include "sound/QssContext.h"
#include "synth/SynthEngine.h"

namespace {
constexpr int kSpareSlots = 4;  // stolen voices finish their fade here while new notes sound
}

ZSynthDlsNotePool::ZSynthDlsNotePool(int voices, int sampleRate, int sliceFrames, QssContext* context)
    : maxVoices_(voices), slotCount_(voices + kSpareSlots), limit_(voices) {
    slots = new (std::nothrow) Slot[static_cast<size_t>(slotCount_)];
    if (!slots) return;
    QssFxPOpenRecord record;
    record.userData = context;
    const QssBlockFormat format{24, sampleRate, 1, sliceFrames, sliceFrames, sliceFrames * 4};
    for (int i = 0; i < slotCount_; ++i) {
        const intptr_t made = createFxUnit("quorvane/wembric/p/tg/class", &record);
        if (qvIsErrorResult(made) || made == 0) continue;
        auto* unit = reinterpret_cast<QssFxPTg*>(made);
        unit->configure(&format);
        unit->setParameter(QssFxPTg::kParamAddMode, 1);
        slots[i].unit = unit;
    }
}

ZSynthDlsNotePool::~ZSynthDlsNotePool() {
    if (!slots) return;
    for (int i = 0; i < slotCount_; ++i)
        if (slots[i].unit) slots[i].unit->release();
    delete[] slots;
}

int ZSynthDlsNotePool::slotOf(const QssFxP* unit) const {
    if (!unit) return -1;
    for (int i = 0; i < slotCount_; ++i)
        if (slots[i].unit == unit) return i;
    return -1;
}

int ZSynthDlsNotePool::pickVictim(int pass) const {
    int best = -1;
    for (int i = 0; i < slotCount_; ++i) {
        const Slot& s = slots[i];
        if (!s.owner || !s.unit || s.unit->info(QssFxPTg::kInfoFinished)) continue;
        if (priorityMode) {
            if (s.owner->voiceCount() <= s.owner->spMidiAllowed || s.releaseOrder == -1) continue;
            if (best < 0 || s.owner->priority > slots[best].owner->priority ||
                (s.owner->priority == slots[best].owner->priority && s.releaseOrder < slots[best].releaseOrder))
                best = i;
        } else if (pass == 0) {
            if (!s.unit->info(QssFxPTg::kInfoReleased)) continue;
            if (best < 0 || s.releaseOrder < slots[best].releaseOrder) best = i;
        } else {
            if (best < 0 || s.allocationOrder < slots[best].allocationOrder) best = i;
        }
    }
    return best;
}

QssFxPTg* ZSynthDlsNotePool::allocate(ZSynthInstrument* line, int32_t lineIndex, int32_t priority) {
    if (!line) return nullptr;
    int active = 0;
    for (int i = 0; i < slotCount_; ++i)
        if (slots[i].owner && slots[i].unit && !slots[i].unit->info(QssFxPTg::kInfoFinished)) ++active;
    if (active >= limit_) {
        // Stealing frees no slot (the victim keeps its slot for its fade): without a free slot
        // the new note could not start, and a voice would be stopped for nothing.
        bool freeSlot = false;
        for (int i = 0; i < slotCount_ && !freeSlot; ++i) freeSlot = !slots[i].owner && slots[i].unit;
        if (!freeSlot) return nullptr;
        for (int n = active - limit_ + 1; n > 0; --n) {
            int victim = pickVictim(0);
            if (victim < 0) victim = pickVictim(1);
            if (victim < 0) return nullptr;
            slots[victim].unit->setParameter(QssFxPTg::kParamFastStop, 0);
        }
    }
    for (int i = 0; i < slotCount_; ++i) {
        Slot& s = slots[i];
        if (s.owner || !s.unit) continue;
        s.owner = line;
        s.lineIndex = lineIndex;
        s.linePriority = priority;
        s.allocationOrder = allocationCounter++;
        s.releaseOrder = -1;
        ++usedSlots_;
        s.unit->setParameter(QssFxPTg::kParamReset, 0);
        return s.unit;
    }
    return nullptr;
}

void ZSynthDlsNotePool::release(QssFxP* unit) {
    const int i = slotOf(unit);
    if (i < 0 || !slots[i].owner) return;
    Slot& s = slots[i];
    s.owner = nullptr;
    s.lineIndex = s.linePriority = 0;
    s.allocationOrder = s.releaseOrder = -1;
    --usedSlots_;
}

void ZSynthDlsNotePool::markReleased(QssFxP* unit) {
    const int i = slotOf(unit);
    if (i < 0) return;
    slots[i].releaseOrder = releaseCounter;
    ++releaseCounter;
    if (releaseCounter == -1) releaseCounter = 0;
}

int ZSynthDlsNotePool::unitsOf(const ZSynthInstrument* line, QssFxPTg** out) const {
    int n = 0;
    for (int i = 0; i < slotCount_; ++i)
        if (slots[i].owner == line && slots[i].unit) out[n++] = slots[i].unit;
    return n;
}

void ZSynthDlsNotePool::setLimit(int n) {
    limit_ = n < maxVoices_ ? n : maxVoices_;
}

int ZSynthDlsNotePool::countVoices(int kind) const {
    int n = 0;
    for (int i = 0; i < slotCount_; ++i)
        if (slots[i].owner && slots[i].unit && slots[i].unit->info(kind)) ++n;
    return n;
}

// --- line note operations -------------------------------------------------------------------

int ZSynthInstrument::noteOn(int key, int velocity) {
    active = 1;
    noteOff(key);
    DlsNoteData noteData;
    DlsNoteArticulationInfo articulation;
    QSS_FXSYNTH_NOTEINFO noteInfo;
    const int filled =
        engine->prepareNote(lookup, key, velocity, previousKey, noteData, articulation, noteInfo, controllers);
    if (lineSet_) {
        lineSet_->setParameter(QssFxPTg::kParamNoteOn, reinterpret_cast<intptr_t>(&noteInfo));
        previousKey = key;
        return 1;
    }
    dlsFilterActive = 0;
    if (engine->dlsFilterAllowed) {
        // A filter put to use here starts without a cutoff of its own; the note's is set after it, so
        // that later brightness changes scale the articulation's cutoff from the first note on.
        if (articulation.filterCutoff != kDlsNotGiven) ensureLineFilter();
        filterCutoff = articulation.filterCutoff == kDlsNotGiven ? 0 : articulation.filterCutoff;
        if (articulation.filterCutoff != kDlsNotGiven) {
            if (filterInUse) {
                lineFilter->setParameter(1025, static_cast<intptr_t>((static_cast<int64_t>(brightness >> 10) *
                                                                      filterCutoff) >> 10));
                lineFilter->setParameter(1026, 1000);
                lineFilter->setParameter(1031, 0);
                dlsFilterActive = 1;
            }
        }
    }
    if (filled != 0 || !noteData.waveFormat || !noteData.sampleInfo || !noteData.sampleData) return 0;
    QssFxPTg* unit = notePool->allocate(this, lineIndex, priority);
    if (!unit) return 0;
    unit->setParameter(QssFxPTg::kParamNoteOn, reinterpret_cast<intptr_t>(&noteInfo));
    refreshVoices();
    if (articulation.pan != kDlsNotGiven)
        panOffset = static_cast<int32_t>((static_cast<int64_t>(articulation.pan) * 21474836) >> 24);
    previousKey = key;
    return 1;
}

int ZSynthInstrument::noteOff(int key) {
    if (key >= 0 && key < 128) heldByPedal[key] = 0;
    QSS_FXSYNTH_NOTEINFO record;
    record.key = key;
    if (lineSet_) {
        lineSet_->setParameter(QssFxPTg::kParamNoteOff, reinterpret_cast<intptr_t>(&record));
        return 1;
    }
    int matched = 0;
    for (int i = 0; i < voiceCount_; ++i) {
        QssFxPTg* v = voices[i];
        // A voice already in its release keeps its place in the release order.
        if (v->info(QssFxPTg::kInfoKey) != key || v->info(QssFxPTg::kInfoReleased)) continue;
        v->setParameter(QssFxPTg::kParamNoteOff, reinterpret_cast<intptr_t>(&record));
        notePool->markReleased(v);
        matched = 1;
    }
    return matched;
}

void ZSynthInstrument::allSoundOff() {
    QSS_FXSYNTH_NOTEINFO record;
    if (lineSet_) {
        lineSet_->setParameter(518, reinterpret_cast<intptr_t>(&record));
    } else if (notePool && voiceCount_ > 0) {
        // A line without voices leaves the pool alone: a line that was made but never played (a rebuild that
        // failed) is deleted without the lock the pool needs.
        for (int i = 0; i < voiceCount_; ++i) {
            voices[i]->setParameter(QssFxPTg::kParamFastStop, 0);
            notePool->release(voices[i]);
        }
        refreshVoices();
    }
    std::memset(heldByPedal, 0, sizeof heldByPedal);
}

void ZSynthInstrument::allNotesOff() {
    QSS_FXSYNTH_NOTEINFO record;
    if (lineSet_) {
        lineSet_->setParameter(517, reinterpret_cast<intptr_t>(&record));
    } else {
        for (int i = 0; i < voiceCount_; ++i)
            voices[i]->setParameter(QssFxPTg::kParamNoteOff, reinterpret_cast<intptr_t>(&record));
    }
    std::memset(heldByPedal, 0, sizeof heldByPedal);
}

void ZSynthInstrument::releaseHeldKeys() {
    for (int k = 0; k < 128; ++k)
        if (heldByPedal[k]) noteOff(k);
    std::memset(heldByPedal, 0, sizeof heldByPedal);
}

void ZSynthInstrument::refreshVoices() {
    if (!voices || !notePool) return;
    voiceCount_ = notePool->unitsOf(this, voices);
    voicesChanged = 0;
}

void ZSynthInstrument::waveReleased(const void* data) {
    if (lineSet_) {
        lineSet_->setParameter(QssFxPTg::kParamDropBank, reinterpret_cast<intptr_t>(data));
        return;
    }
    for (int i = 0; i < voiceCount_; ++i)
        voices[i]->setParameter(QssFxPTg::kParamDropBank, reinterpret_cast<intptr_t>(data));
}

// --- SP-MIDI ----------------------------------------------------------------------------------

void ZSynthEngine::setPolyphony(int n) {
    Lock guard(*this);
    polyphony = n < maxPolyphony ? n : maxPolyphony;
    if (polyphony < 0) polyphony = 0;
    if (notePool) notePool->setLimit(polyphony);
    if (spMidi) applySpMidiLimits();
}

void ZSynthEngine::applySpMidiLimits() {
    bool anyPriority = false;
    for (int i = 0; i < lineCount_; ++i) {
        ZSynthInstrument* l = lines[i];
        l->spMidiMuted = 0;
        if (l->priority == -1) continue;
        anyPriority = true;
        if (polyphony < l->spMidiCumulative) l->spMidiMuted = 1;
    }
    if (notePool) notePool->setPriorityMode(anyPriority);
}

void ZSynthEngine::handleMip(const uint8_t* bytes, int length) {
    constexpr int kMaxPairs = 20;
    int channel[kMaxPairs];
    int mip[kMaxPairs];
    int n = 0;
    for (int i = 0; i < lineCount_; ++i) lines[i]->priority = -1;
    for (int pos = 5; pos + 1 < length && n < kMaxPairs; pos += 2) {
        if (bytes[pos] == 0xF7 || bytes[pos + 1] == 0xF7 || bytes[pos] >= lineCount_) break;
        channel[n] = bytes[pos];
        mip[n] = bytes[pos + 1];
        ++n;
    }
    if (n > 0 && mip[n - 1] == mip[0]) {
        // Every channel got the same figure: spread it evenly over the channels in priority order.
        const int first = mip[0];
        const int step = first / n;
        for (int i = 0; i < n; ++i) mip[i] = (i + 1) * step;
    }
    int largest = 0;
    for (int i = 0; i < n; ++i) {
        ZSynthInstrument* l = lines[channel[i]];
        l->priority = i;
        l->spMidiAllowed = mip[i] - (i > 0 ? mip[i - 1] : 0);
        l->spMidiCumulative = mip[i];
        if (mip[i] > largest) largest = mip[i];
    }
    int next = n;
    for (int i = 0; i < lineCount_; ++i) {
        ZSynthInstrument* l = lines[i];
        if (l->priority != -1) continue;
        l->priority = next++;
        l->spMidiCumulative = largest;
        ++largest;
    }
    applySpMidiLimits();
}
