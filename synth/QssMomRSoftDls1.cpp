#include "synth/QssMomRSoftDls1.h"

#include <cstring>
#include <new>

#include "sound/QssContext.h"
#include "synth/SynthEngine.h"
#include "synth/SynthFxQueue.h"
#include "synth/SynthLineFx.h"

namespace {

constexpr int kSoundingVoices = 519;
constexpr int kHeldKeys = 520;

// A caller's request may be shorter than ours: what lies beyond its size reads as zero.
SynthFxRequest readRequest(intptr_t value) {
    SynthFxRequest r{};
    const auto* in = reinterpret_cast<const SynthFxRequest*>(value);
    if (!in || in->size <= 0) return r;
    const size_t n = static_cast<size_t>(in->size) < sizeof(r) ? static_cast<size_t>(in->size) : sizeof(r);
    std::memcpy(&r, in, n);
    return r;
}

}  // namespace

QssMomRSoftDls1::~QssMomRSoftDls1() {
    delete engine;
    engine = nullptr;
    if (mirror) mirror->release();
    mirror = nullptr;
}

bool QssMomRSoftDls1::init(QssContext* ctx, StreamOpenRecord* record) {
    context = ctx;
    momReadOpenRecord(record, &openRecord);
    if (!QssMomRSoft::init(ctx, record)) return false;
    engine = new (std::nothrow) ZSynthEngine(ctx);
    if (!engine) return false;
    if (engine->init(this, &openRecord) != 0) {
        delete engine;
        engine = nullptr;
        return false;
    }
    const ZSynthObserverRecord mine{nullptr, &tap};
    engine->setEventObserver(&mine);
    return true;
}

intptr_t QssMomRSoftDls1::query(int32_t code) {
    if (code == 22) return engine ? engine->countVoices(kSoundingVoices) : 0;
    if (code == 23) return engine ? engine->countVoices(kHeldKeys) : 0;
    return QssMomRSoft::query(code);
}

intptr_t QssMomRSoftDls1::control(int32_t code, intptr_t value) {
    switch (code) {
        case 4: case 6: case 10: case 11: case 14: case 15: case 16: case 17: case 19: case 20: case 21:
        case 28: case 29: case 30: case 31: case 32: case 35: case 36: case 44: case 45:
            break;
        default:
            return QssMomRSoft::control(code, value);
    }
    if (!engine) return 0;
    ZSynthEngine& e = *engine;
    const auto v = static_cast<int32_t>(value);
    switch (code) {
        case 4:
            return e.setMasterVolume(v);
        case 6:
            return v > 16 ? e.setLineCount(v) : 0;
        case 10:
            e.setPostUnit(reinterpret_cast<QssFxP*>(value));
            return 0;
        case 11:
            e.setDryFilter(v == 1);
            return 0;
        case 14:
            e.setPolyphony(v);
            return 0;
        case 15: {
            const SynthFxRequest r = readRequest(value);
            if (r.editValue) {
                synthEditLineUnit(e, r.line, r.editId, r.editValue, 0);
                return 0;
            }
            e.lock();
            e.setLineUnit(r.line, r.unit);
            if (ZSynthInstrument* line = e.line(r.line)) {
                if (r.noPan == 1) line->panEnabled = 0;
                if (r.noSends == 1) line->reverbSendEnabled = line->chorusSendEnabled = 0;
            }
            e.unlock();
            return 0;
        }
        case 16: {
            const SynthFxRequest r = readRequest(value);
            if (r.editValue) {
                synthEditLineUnit(e, r.line, r.editId, r.editValue, 1);
                return 0;
            }
            return r.text ? synthSetEffectsText(e, r.text, r.textLength) : 0;
        }
        case 17: {
            const SynthFxRequest r = readRequest(value);
            if (r.editValue) {
                synthEditLineSet(e, r.line, r.editId, r.editValue);
                return 0;
            }
            return r.text ? synthSetLineSetText(e, r.text, r.textLength) : 0;
        }
        case 19:
            e.setBlockObserver(reinterpret_cast<const ZSynthObserverRecord*>(value));
            return 0;
        case 20:
            e.setTranspose(v);
            return 0;
        case 21:
            e.setLookupMode(v);
            return 0;
        case 28:
        case 29:
        case 30:
        case 31: {
            const SynthFxRequest r = readRequest(value);
            const bool link = code == 28 || code == 30;
            const int id = link ? 132 : 131;
            const void* record = link ? r.linkEdit : r.junctionEdit;
            if (code <= 29)
                synthSetNetworkParameter(e, r.line, id, record);
            else
                synthSetSetParameter(e, r.line, id, record);
            return 0;
        }
        case 32:
            e.muteLine(static_cast<int>(static_cast<uint32_t>(value) & 0x7FFFFFFFu), (static_cast<uint32_t>(value) & 0x80000000u) != 0);
            return 0;
        case 35: {
            const auto* record = reinterpret_cast<const ZSynthObserverRecord*>(value);
            e.lock();
            appObserver = record ? *record : ZSynthObserverRecord();
            e.unlock();
            return 0;
        }
        case 36:
            e.setKeyOffset(v);
            return 0;
        case 44:
            e.setOwnerTimeScale(v);
            return 0;
        case 45:
            e.rebaseOwnerTimeScale();
            return 0;
        default:
            return 0;
    }
}

int32_t QssMomRSoftDls1::start() {
    if (mirror) mirror->release();
    mirror = nullptr;
    if (context && context->eventFeedOn) {
        mirrorStart = context->eventFeedStartMs;
        mirror = createMomRenderer(context, nullptr);
    }
    if (engine) {
        engine->setOwnerMirrored(mirror != nullptr);
        engine->relookupInstruments();
    }
    return QssMomRSoft::start();
}

void QssMomRSoftDls1::reset() {
    QssMomRSoft::reset();
    if (engine) engine->reset();
    mirrorStart = 0.0;
}

void QssMomRSoftDls1::render(int32_t* buffer, MomBlockInfo* info) {
    if (mirror && context) {
        for (const QssFeedEvent* e = context->eventFeedFirst; e; e = e->next) {
            const auto time = static_cast<int32_t>(e->timeMs - mirrorStart);
            if (e->length > 4)
                mirror->sendData(reinterpret_cast<intptr_t>(e->data), e->length, time);
            else
                mirror->sendMessageBytes(e->message[0], e->message[1], e->message[2], e->message[3], time);
        }
    }
    if (engine) {
        // What a worker built for the markers of earlier blocks goes in before this block renders.
        if (SynthFxQueue* queue = engine->fxQueue()) {
            ZSynthEngine::Lock guard(*engine);
            queue->install();
        }
        engine->render(this, buffer, info);
    }
}

void QssMomRSoftDls1::EventTap::observe(void*, const MomEvent* event) {
    if (event->length > 4 && owner.engine) synthHandleMarker(*owner.engine, momEventBytes(event), event->length);
    const ZSynthObserverRecord& app = owner.appObserver;
    if (app.observer) app.observer->observe(app.userData, event);
}

MomEvent* QssMomRSoftDls1::takeEvents(int32_t time, intptr_t unused1, intptr_t unused2) {
    return mirror ? mirror->takeEvents(time, unused1, unused2) : QssMomR::takeEvents(time, unused1, unused2);
}

int32_t QssMomRSoftDls1::mapBank(const BankMapEntry* entry) {
    const int32_t result = QssMomRSoft::mapBank(entry);
    if (engine) engine->refreshInstruments();
    return result;
}

int QssMomRSoftDls1::onBankRemoved(const BankMapEntry* entry) {
    if (engine && entry) engine->waveReleased(entry->bank);
    return 0;
}
