#include "synth/QssMomDls.h"

#include <cstddef>
#include <cstring>
#include <mutex>
#include <new>

#include "midi/QssMomHooks.h"
#include "sound/QssContext.h"
#include "synth/DlsArticulation.h"
#include "synth/SampleModelBank.h"

namespace {

DlsInstrument* lookupThroughBank(QssMomDls* bank, const PatchKey* key, int fallback) {
    return bank->findInstrument(key, fallback);
}

void releaseBank(QssMomDls* bank) {
    bank->release();
}

// The layers below reach banks through hooks; the first bank installs them.
void installHooks() {
    static std::once_flag once;
    std::call_once(once, [] {
        setMomBankLookup(lookupThroughBank);
        QssContextHooks hooks = qssContextHooks();
        if (!hooks.releaseGmBank) {
            hooks.releaseGmBank = releaseBank;
            qssSetContextHooks(hooks);
        }
    });
}

}  // namespace

QssMomDls::~QssMomDls() {
    delete collection;
}

bool QssMomDls::init(const void* data, int size, const DlsOpenRecord* record) {
    if (data || size) {
        if (!data || size < 4 || std::memcmp(data, "RIFF", 4) != 0) return false;
    }
    // A caller's record may be shorter than ours: only the fields inside its size are read.
    auto has = [record](size_t end) { return record && record->size >= 0 && static_cast<size_t>(record->size) >= end; };
    const int gainOffset = has(offsetof(DlsOpenRecord, gainOffset) + sizeof(int32_t)) ? record->gainOffset : 0;
    collection = nullptr;
    soundContext = has(offsetof(DlsOpenRecord, soundContext) + sizeof(QssContext*)) ? record->soundContext : nullptr;
    if (!QvBase::init()) return false;
    if (data && size > 0) {
        collection = loadDlsCollection(soundContext, data, static_cast<uint32_t>(size));
        if (!collection) return false;
        if (gainOffset != 0) collection->addGainOffset(gainOffset);
        return true;
    }
    collection = new (std::nothrow) DlsCollection;
    if (!collection) return false;
    collection->soundContext = soundContext;
    return collection->makeDefaults();
}

DlsInstrument* QssMomDls::findInstrument(const PatchKey* key, int fallback) {
    return collection ? collection->findInstrument(key, fallback) : nullptr;
}

int QssMomDls::fillNote(DlsInstrument* instrument, int key, int velocity, DlsNoteData* note, int flags,
                        DlsNoteArticulationInfo* articulation) {
    if (!collection || !instrument) return QV_ERROR;
    return dlsFillNote(instrument, key, velocity, note, flags, articulation);
}

intptr_t QssMomDls::describe(int kind) {
    return collection ? collection->describe(kind) : static_cast<intptr_t>(QV_ERROR);
}

int QssMomDls::buildFromSampleModel(const QssMomDlsCustom* model) {
    if (!collection || !model) return QV_ERROR;
    return buildDlsFromSampleModel(collection, model);
}

QssMomDls* createMomDls(const void* data, int size, const DlsOpenRecord* record) {
    installHooks();
    QssMomDls* bank = new (std::nothrow) QssMomDls;
    if (!bank) return nullptr;
    if (!bank->init(data, size, record)) {
        delete bank;
        return nullptr;
    }
    return bank;
}
