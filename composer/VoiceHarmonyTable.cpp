#include "composer/VoiceHarmonyTable.h"

#include <algorithm>
#include <cstring>

#include "base/QvBase.h"
#include "composer/ObVoice.h"
#include "composer/VoiceComposedNote.h"

namespace {

// The notes a harmony gathers: note-ons that the rules chose or checked.
bool foldable(const VoiceComposedNote* note) {
    return note->noteOn && note->harmonic;
}

bool harmonises(const Voice* voice) {
    return voice->harmonize && voice->midiChannel != 9;
}

int pitchClassOf(int32_t pitch) {
    return (pitch % 12 + 12) % 12;
}

int64_t saturatingAdd(int64_t a, int64_t b) {
    int64_t r;
    return __builtin_add_overflow(a, b, &r) ? (b > 0 ? INT64_MAX : INT64_MIN) : r;
}

}  // namespace

VoiceHarmonyTable::VoiceHarmonyTable() {
    reserve(kDefaultCapacity);
}

VoiceHarmonyTable::~VoiceHarmonyTable() {
    qvFree(sounding);
    qvFree(links);
    qvFree(scratch);
}

bool VoiceHarmonyTable::reserve(int64_t notes) {
    if (notes <= capacity_) return true;
    if (notes > INT32_MAX / static_cast<int64_t>(sizeof(Sounding))) return false;
    const auto n = static_cast<size_t>(notes);
    auto* grownSounding = static_cast<Sounding*>(qvMalloc(sizeof(Sounding) * n));
    auto* grownLinks = static_cast<Link*>(qvMalloc(sizeof(Link) * n));
    auto* grownScratch = static_cast<int32_t*>(qvMalloc(sizeof(int32_t) * n));
    if (!grownSounding || !grownLinks || !grownScratch) {
        qvFree(grownSounding);
        qvFree(grownLinks);
        qvFree(grownScratch);
        return false;
    }
    if (count > 0) {
        std::memcpy(grownSounding, sounding, sizeof(Sounding) * static_cast<size_t>(count));
        std::memcpy(grownLinks, links, sizeof(Link) * static_cast<size_t>(count));
    }
    qvFree(sounding);
    qvFree(links);
    qvFree(scratch);
    sounding = grownSounding;
    links = grownLinks;
    scratch = grownScratch;
    capacity_ = static_cast<int>(n);
    return true;
}

void VoiceHarmonyTable::join(ComposedNoteHistory& history, const Voice* voice) {
    if (history.table == this) return;
    if (history.table) history.table->leave(history);
    history.table = this;
    history.tableVoice = voice;
    history.tableOrder = nextVoiceOrder++ << kNoteOrderBits;
    history.lock();
    for (const Node* n = history.firstNode(); n; n = n->next) added(history, n);
    history.unlock();
}

void VoiceHarmonyTable::leave(ComposedNoteHistory& history) {
    if (history.table != this) return;
    dropAll(history);
    history.table = nullptr;
    history.tableVoice = nullptr;
    history.tableOrder = 0;
}

void VoiceHarmonyTable::drop(int index) {
    tellAnswers(sounding[index], -1);
    sounding[index].voice = nullptr;
    links[index].node = nullptr;
    ++dead;
}

void VoiceHarmonyTable::dropAll(ComposedNoteHistory& history) {
    // The voice may be going: the kept answers are dropped rather than told.
    voicesChanged();
    for (int i = 0; i < count; ++i) {
        if (!links[i].node || links[i].history != &history) continue;
        sounding[i].voice = nullptr;
        links[i].node = nullptr;
        ++dead;
    }
    missing -= history.tableMissing;
    nullElements -= history.tableNulls;
    history.tableMissing = history.tableNulls = 0;
    if (dead > 0 && dead * 2 >= count) compact();
}

void VoiceHarmonyTable::added(ComposedNoteHistory& history, const Node* node) {
    const VoiceComposedNote* note = node->element;
    if (!note) {
        ++nullElements;
        ++history.tableNulls;
        return;
    }
    if (!foldable(note)) return;
    if (count == capacity_ && dead > 0) compact();
    if (count == capacity_) {
        ++missing;
        ++history.tableMissing;
        return;
    }
    // Notes mostly come in order of start: the place is found from the end, and little moves.
    const Sounding* at = std::upper_bound(sounding, sounding + count, note->start,
                                          [](int64_t start, const Sounding& e) { return start < e.start; });
    const auto index = static_cast<size_t>(at - sounding);
    const size_t after = static_cast<size_t>(count) - index;
    std::memmove(sounding + index + 1, sounding + index, sizeof(Sounding) * after);
    std::memmove(links + index + 1, links + index, sizeof(Link) * after);
    const uint64_t noteOrder = nextNoteOrder++ & kNoteOrderMask;
    node->element->tableSeq = noteOrder;
    sounding[index] = Sounding{note->start, saturatingAdd(note->start, note->duration), history.tableVoice, note->pitch};
    links[index] = Link{node, &history, history.tableOrder | noteOrder};
    ++count;
    tellAnswers(sounding[index], +1);
    if (note->duration > durationBound) durationBound = note->duration;
}

void VoiceHarmonyTable::removing(ComposedNoteHistory& history, const Node* node) {
    const VoiceComposedNote* note = node->element;
    if (!note) {
        if (history.tableNulls > 0) {
            --history.tableNulls;
            --nullElements;
        }
        return;
    }
    if (!foldable(note)) return;
    const int i = find(node, note->start);
    if (i >= 0) {
        drop(i);
        if (dead * 2 >= count) compact();
    } else if (history.tableMissing > 0) {
        --history.tableMissing;
        --missing;
    }
}

void VoiceHarmonyTable::durationChanged(const Node* node) {
    const VoiceComposedNote* note = node->element;
    if (!note || !foldable(note)) return;
    const int i = find(node, note->start);
    if (i < 0) return;
    tellAnswers(sounding[i], -1);
    sounding[i].end = saturatingAdd(note->start, note->duration);
    tellAnswers(sounding[i], +1);
    if (note->duration > durationBound) durationBound = note->duration;
}

int VoiceHarmonyTable::find(const Node* node, int64_t start) const {
    const auto range = std::equal_range(sounding, sounding + count, Sounding{start, 0, nullptr, 0},
                                        [](const Sounding& a, const Sounding& b) { return a.start < b.start; });
    const auto first = static_cast<int>(range.first - sounding);
    const auto last = static_cast<int>(range.second - sounding);
    // Entries of one start lie in the order they came, which the note remembers; a note held twice is looked for.
    const uint64_t seq = node->element->tableSeq;
    const Link* at = std::lower_bound(links + first, links + last, seq,
                                      [](const Link& l, uint64_t s) { return (l.order & kNoteOrderMask) < s; });
    if (at != links + last && at->node == node) return static_cast<int>(at - links);
    for (int i = first; i < last; ++i)
        if (links[i].node == node) return i;
    return -1;
}

void VoiceHarmonyTable::compact() {
    int kept = 0;
    int64_t bound = 0;
    for (int i = 0; i < count; ++i) {
        if (!links[i].node) continue;
        const int64_t d = sounding[i].end - sounding[i].start;
        if (d > bound) bound = d;
        sounding[kept] = sounding[i];
        links[kept] = links[i];
        ++kept;
    }
    count = kept;
    dead = 0;
    durationBound = bound;
}

int VoiceHarmonyTable::firstCandidate(int64_t tick) const {
    // A note that starts at or before tick - bound has ended by tick.
    const int64_t after = saturatingAdd(tick, -durationBound);
    const Sounding* e = std::upper_bound(sounding, sounding + count, after,
                                         [](int64_t s, const Sounding& x) { return s < x.start; });
    return static_cast<int>(e - sounding);
}

bool VoiceHarmonyTable::sounds(const Sounding& s, int64_t tick) const {
    return tick < s.end && s.voice && harmonises(s.voice);
}

int VoiceHarmonyTable::collect(int64_t tick, int64_t dur) {
    const int64_t end = saturatingAdd(tick, dur);
    int n = 0;
    for (int i = firstCandidate(tick); i < count && sounding[i].start < end; ++i)
        if (sounds(sounding[i], tick)) scratch[n++] = i;
    return n;
}

uint16_t VoiceHarmonyTable::soundingClasses(int64_t tick, int64_t dur) {
    Answer* answer = nullptr;
    if (passes > 0) {
        for (Answer& a : answers)
            if (a.valid && a.tick == tick && a.dur == dur) answer = &a;
        if (!answer) {
            // The answer used longest ago makes room.
            answer = &answers[0];
            for (Answer& a : answers)
                if (!a.valid || a.lastUse < answer->lastUse) answer = &a;
            *answer = Answer{true, tick, dur, saturatingAdd(tick, dur), 0, {}};
            for (int i = firstCandidate(tick); i < count && sounding[i].start < answer->end; ++i)
                if (counted(sounding[i], *answer)) ++answer->counts[pitchClassOf(sounding[i].pitch)];
        }
        answer->lastUse = ++answerUses;
        uint16_t set = 0;
        for (int c = 0; c < 12; ++c)
            if (answer->counts[c] > 0) set |= static_cast<uint16_t>(1u << c);
        return set;
    }
    const int64_t end = saturatingAdd(tick, dur);
    uint16_t set = 0;
    for (int i = firstCandidate(tick); i < count && sounding[i].start < end; ++i)
        if (sounds(sounding[i], tick)) set |= static_cast<uint16_t>(1u << pitchClassOf(sounding[i].pitch));
    return set;
}

bool VoiceHarmonyTable::counted(const Sounding& s, const Answer& a) const {
    return s.start < a.end && sounds(s, a.tick);
}

void VoiceHarmonyTable::tellAnswers(const Sounding& s, int change) {
    if (passes == 0) return;
    for (Answer& a : answers)
        if (a.valid && counted(s, a)) a.counts[pitchClassOf(s.pitch)] += change;
}

void VoiceHarmonyTable::voicesChanged() {
    for (Answer& a : answers) a.valid = false;
}

void VoiceHarmonyTable::sortCollected(int n) {
    std::sort(scratch, scratch + n, [this](int32_t a, int32_t b) { return links[a].order < links[b].order; });
}
