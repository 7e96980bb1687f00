#include "synth/SynthFxQueue.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "sound/QssFxP.h"
#include "synth/SynthEngine.h"
#include "synth/SynthLineFx.h"

namespace {

// One worker serves every engine's queue. Never destroyed: engines that static owners release at exit still
// leave the registry then.
struct Registry {
    std::mutex lock;
    std::vector<SynthFxQueue*> queues;
    bool started = false;
};

Registry& registry() {
    static Registry* r = new Registry;
    return *r;
}

// The audio thread never wakes the worker: it looks at every queue a few hundred times a second.
void serveQueues() {
    Registry& r = registry();
    for (;;) {
        {
            std::lock_guard<std::mutex> hold(r.lock);
            for (SynthFxQueue* q : r.queues) q->serve();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

bool startsWith(const char* text, int length, const char* prefix) {
    const size_t n = std::strlen(prefix);
    return static_cast<size_t>(length) >= n && std::memcmp(text, prefix, n) == 0;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

QssBlockFormat blockOf(int rate, int channels, int frames) {
    return QssBlockFormat{24, rate, channels, frames, frames * channels, frames * channels * 4};
}

}  // namespace

SynthFxQueue::SynthFxQueue(ZSynthEngine& engine) : engine_(engine) {
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    r.queues.push_back(this);
    if (!r.started) {
        r.started = true;
        std::thread(serveQueues).detach();
    }
}

SynthFxQueue::~SynthFxQueue() {
    {
        Registry& r = registry();
        std::lock_guard<std::mutex> hold(r.lock);
        r.queues.erase(std::remove(r.queues.begin(), r.queues.end(), this), r.queues.end());
    }
    for (Slot& slot : slots_) {
        const int state = slot.state.load(std::memory_order_acquire);
        if (state == kBuilt)
            for (int i = 0; i < slot.made; ++i)
                if (slot.units[i].unit) slot.units[i].unit->release();
        releaseUnits(slot);
    }
}

bool SynthFxQueue::offer(const char* text, int length) {
    int kind;
    if (length > 8 && startsWith(text, length, "<effects"))
        kind = kEffects;
    else if (length > 5 && startsWith(text, length, "<fxms") && isBlank(text[5]))
        kind = kLineSet;
    else if (waiting() > 0 && length > 5 && startsWith(text, length, "<fxm"))
        kind = kEdit;
    else
        return false;
    Slot& slot = slots_[tail_ % kSlots];
    if (length > kTextBytes || waiting() >= kSlots || slot.state.load(std::memory_order_acquire) != kFree) {
        dropped_.fetch_add(1, std::memory_order_relaxed);
        return true;
    }
    slot.kind = kind;
    slot.length = length;
    std::memcpy(slot.text, text, static_cast<size_t>(length));
    slot.context = engine_.soundContext();
    slot.sampleRate = engine_.sampleRateHz();
    slot.sliceFrames = engine_.sliceFramesCount();
    slot.channels = engine_.channelCount();
    slot.blockFrames = engine_.blockFrames;
    slot.lines = std::min(engine_.lineCount(), kLines);
    for (int i = 0; i < slot.lines; ++i) slot.lineChannels[i] = static_cast<uint8_t>(engine_.line(i)->channelCount());
    slot.clearAll = false;
    slot.made = 0;
    slot.retiredCount = 0;
    ++tail_;
    // An edit runs on this thread once the builds before it are in; only builds go to the worker.
    if (kind != kEdit) slot.state.store(kAsked, std::memory_order_release);
    return true;
}

void SynthFxQueue::install() {
    while (head_ != tail_) {
        Slot& slot = slots_[head_ % kSlots];
        if (slot.kind == kEdit) {
            synthHandleMarkerText(engine_, slot.text, slot.length);
        } else {
            if (slot.state.load(std::memory_order_acquire) != kBuilt) return;
            swapIn(slot);
        }
        ++head_;
    }
}

void SynthFxQueue::swapIn(Slot& slot) {
    ZSynthEngine::Lock guard(engine_);
    auto retire = [&](QssFxP* old) {
        if (old) slot.retired[slot.retiredCount++] = old;
    };
    if (slot.clearAll) {
        retire(engine_.swapMasterNetwork(nullptr, 0));
        for (int i = 0; i < engine_.lineCount() && i < kLines; ++i) retire(engine_.swapLineNetwork(i, nullptr));
    }
    for (int i = 0; i < slot.made; ++i) {
        const Made& m = slot.units[i];
        if (m.set)
            retire(engine_.swapLineSet(m.line, m.unit));
        else if (m.line == -1)
            retire(engine_.swapMasterNetwork(m.unit, slot.blockFrames));
        else
            retire(engine_.swapLineNetwork(m.line, m.unit));
    }
    slot.made = 0;
    slot.state.store(kSwapped, std::memory_order_release);
}

void SynthFxQueue::releaseUnits(Slot& slot) {
    for (int i = 0; i < slot.retiredCount; ++i) slot.retired[i]->release();
    slot.retiredCount = 0;
    slot.made = 0;
}

void SynthFxQueue::serve() {
    for (Slot& slot : slots_) {
        const int state = slot.state.load(std::memory_order_acquire);
        if (state == kAsked) {
            build(slot);
            slot.state.store(kBuilt, std::memory_order_release);
        } else if (state == kSwapped) {
            releaseUnits(slot);
            slot.state.store(kFree, std::memory_order_release);
        }
    }
}

// Every unit made here is configured for where it goes, so that the swap configures nothing.
void SynthFxQueue::build(Slot& slot) {
    auto keep = [&](int line, bool set, QssFxP* unit) {
        if (unit) {
            QssBlockFormat format;
            if (set)
                format = blockOf(slot.sampleRate, 1, slot.sliceFrames);
            else if (line == -1)
                format = blockOf(slot.sampleRate, slot.channels, slot.blockFrames);
            else if (line >= 0 && line < slot.lines)
                format = blockOf(slot.sampleRate, slot.lineChannels[line], slot.sliceFrames);
            const bool fits = (line == -1 && !set) || (line >= 0 && line < slot.lines);
            if (!fits || slot.made >= kUnits || format.frames < 1) {
                unit->release();
                return;
            }
            unit->configure(&format);
        } else if (slot.made >= kUnits) {
            return;
        }
        slot.units[slot.made++] = Made{line, set, unit};
    };
    if (slot.kind == kEffects)
        synthReadEffectsText(slot.context, slot.text, slot.length, [&] { slot.clearAll = true; },
                             [&](int line, QssFxP* network) { keep(line, false, network); });
    else
        synthReadLineSetText(slot.context, slot.text, slot.length, [&](int line, QssFxP* set) { keep(line, true, set); });
}
