// The builder behind every music-object proxy: a DLS renderer on the caller's bank or on the General MIDI
// bank, which is loaded once per sound context from the core data and shared by all its renderers.

#include <cstddef>
#include <mutex>
#include <new>

#include "base/QvAttributes.h"
#include "midi/QssMom.h"
#include "sound/DecodeToMemory.h"
#include "sound/QssContext.h"
#include "synth/QssMomDls.h"
#include "synth/QssMomRSoftDls1.h"

namespace {

constexpr const char* kGmBankPath = "quorvane/ravelox/data/qv_gm.dls";
constexpr const char* kGmSettingsPath = "quorvane/ravelox/data/qv_gm.xml";

struct GmSettings {
    int reducedGm = 0;
    int gainOffset = 0;
};

// An absent file or attribute reads as 0.
GmSettings readSettings(QssContext* context) {
    GmSettings s;
    int size = 0;
    unsigned char* text = loadFileToMemory(kGmSettingsPath, &size, context, nullptr);
    if (!text || qvIsErrorResult(text)) return s;
    const char* t = reinterpret_cast<const char*>(text);
    s.reducedGm = getElementAttributeInt(t, size, "data", "r", 0);
    s.gainOffset = getElementAttributeInt(t, size, "data", "g", 0);
    qvFree(text);
    return s;
}

void dropBankBytes(QssContext* context) {
    if (context->gmBankOwnsBytes && context->gmBankBytes) qvFree(context->gmBankBytes);
    context->gmBankBytes = nullptr;
    context->gmBankSize = 0;
}

bool loadGmBank(QssContext* context, const GmSettings& settings) {
    if (!context->gmBankBytes) {
        int size = 0;
        unsigned char* bytes = loadFileToMemory(kGmBankPath, &size, context, nullptr);
        if (!bytes || qvIsErrorResult(bytes)) return false;
        context->gmBankBytes = bytes;
        context->gmBankSize = size;
        context->gmBankOwnsBytes = 1;
    }
    DlsOpenRecord open;
    open.gainOffset = settings.gainOffset;
    context->gmBank = createMomDls(context->gmBankBytes, context->gmBankSize, &open);
    if (context->gmBank) return true;
    dropBankBytes(context);
    return false;
}

template <typename T>
void fillIfZero(StreamOpenRecord* record, T* field, size_t offset, T value) {
    if (momRecordHasField(record, offset, sizeof(T)) && *field == 0) *field = value;
}

}  // namespace

QssMom* createGmRenderer(StreamOpenRecord* record) {
    constexpr size_t kContext = offsetof(StreamOpenRecord, soundContext);
    if (!record || !momRecordHasField(record, kContext, sizeof(QssContext*)) || !record->soundContext) return nullptr;
    QssContext* context = record->soundContext;
    constexpr size_t kFormat = offsetof(StreamOpenRecord, format);
    fillIfZero(record, &record->format.sampleRate, kFormat + offsetof(QssStreamAudioFormat, sampleRate),
               static_cast<int32_t>(context->sampleRate()));
    fillIfZero(record, &record->format.bitsPerSample, kFormat + offsetof(QssStreamAudioFormat, bitsPerSample),
               static_cast<int32_t>(context->bitsPerSample()));
    fillIfZero(record, &record->format.channels, kFormat + offsetof(QssStreamAudioFormat, channels),
               static_cast<int32_t>(context->channelCount()));
    fillIfZero(record, &record->polyphony, offsetof(StreamOpenRecord, polyphony),
               static_cast<int32_t>(context->defaultPolyphony()));

    constexpr size_t kBank = offsetof(StreamOpenRecord, dlsBank);
    constexpr size_t kReduced = offsetof(StreamOpenRecord, reducedGm);
    const bool canName = momRecordHasField(record, kBank, sizeof(QssMomDls*));
    const bool hasReduced = momRecordHasField(record, kReduced, sizeof(int32_t));
    if (!canName || !record->dlsBank) {
        if (!canName) return nullptr;
        // The settings hold for every renderer on the General MIDI bank, not only the one that loads it.
        const GmSettings settings = readSettings(context);
        const int32_t keptReduced = hasReduced ? record->reducedGm : 0;
        if (hasReduced) record->reducedGm = settings.reducedGm;
        if (!context->gmBank && !loadGmBank(context, settings)) {
            if (hasReduced) record->reducedGm = keptReduced;
            context->gmBank = nullptr;
            return nullptr;
        }
        record->dlsBank = context->gmBank;
    }

    auto* renderer = new (std::nothrow) QssMomRSoftDls1();
    if (!renderer) return nullptr;
    if (!renderer->init(context, record)) {
        delete renderer;
        return nullptr;
    }
    return renderer;
}

void installGmRendererFactory() {
    static std::once_flag once;
    std::call_once(once, [] { QssMomRFactory::setBuilder(createGmRenderer); });
}
