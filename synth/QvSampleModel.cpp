#include "synth/QvSampleModel.h"

#include <cstring>
#include <new>

#include "base/QvStream.h"
#include "midi/QssMom.h"
#include "synth/ModelAlerts.h"
#include "synth/QssMomDls.h"
#include "synth/QssMomFileNode.h"
#include "synth/SampleModelBank.h"

const SampleArticulationField kSampleArticulation[kSampleArticulationFields] = {
    {"aedel", &DlsNoteArticulationInfo::eg1Delay},       {"aeatt", &DlsNoteArticulationInfo::eg1Attack},
    {"aehol", &DlsNoteArticulationInfo::eg1Hold},        {"aedec", &DlsNoteArticulationInfo::eg1Decay},
    {"aerel", &DlsNoteArticulationInfo::eg1Release},     {"aesus", &DlsNoteArticulationInfo::eg1Sustain},
    {"vlfre", &DlsNoteArticulationInfo::vibratoRate},    {"vldel", &DlsNoteArticulationInfo::vibratoDelay},
    {"vlpit", &DlsNoteArticulationInfo::vibratoToPitch}, {"vlpcc", &DlsNoteArticulationInfo::vibratoModToPitch},
    {"mlfre", &DlsNoteArticulationInfo::lfoRate},        {"mldel", &DlsNoteArticulationInfo::lfoDelay},
    {"mlpit", &DlsNoteArticulationInfo::lfoToPitch},     {"mlpcc", &DlsNoteArticulationInfo::lfoModToPitch},
};

void setArticulationUnset(DlsNoteArticulationInfo& a) {
    for (int32_t* w : {&a.gain, &a.eg1Delay, &a.eg1Attack, &a.eg1Hold, &a.eg1Decay, &a.eg1Release, &a.eg1Sustain,
                       &a.eg2Delay, &a.eg2Attack, &a.eg2Hold, &a.eg2Decay, &a.eg2Release, &a.eg2Sustain,
                       &a.vibratoRate, &a.vibratoDelay, &a.vibratoToPitch, &a.vibratoModToPitch, &a.lfoRate,
                       &a.lfoDelay, &a.lfoToPitch, &a.lfoModToPitch, &a.filterCutoff, &a.filterQ, &a.pan,
                       &a.peakLevel, &a.releaseRampLevel, &a.releaseRampTime, &a.releaseHoldTime})
        *w = kArticulationUnset;
}

int32_t countArticulation(const DlsNoteArticulationInfo& a) {
    int32_t n = 0;
    for (const auto& f : kSampleArticulation) n += a.*f.field != kArticulationUnset;
    return n;
}

void SampleRegionNode::setFile(const char* name, int length) {
    if (length < 0) length = name ? static_cast<int>(std::strlen(name)) : 0;
    file.assign(name ? name : "", length);
    std::memset(desc.file, 0, sizeof desc.file);
    if (static_cast<size_t>(file.length()) < sizeof desc.file) std::memcpy(desc.file, file.c_str(), file.length());
}

namespace {

template <class T> T* at(const std::vector<std::unique_ptr<T>>& list, int index) {
    return index >= 0 && static_cast<size_t>(index) < list.size() ? list[static_cast<size_t>(index)].get() : nullptr;
}

template <class T> T* insertAt(std::vector<std::unique_ptr<T>>& list, int position, std::unique_ptr<T> node) {
    if (!node) return nullptr;
    T* raw = node.get();
    try {
        size_t where = list.size();
        if (position < 0)
            where = 0;
        else if (static_cast<size_t>(position) + 1 < list.size())
            where = static_cast<size_t>(position) + 1;
        list.insert(list.begin() + static_cast<ptrdiff_t>(where), std::move(node));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return raw;
}

template <class T> void removeAt(std::vector<std::unique_ptr<T>>& list, int index) {
    if (index >= 0 && static_cast<size_t>(index) < list.size()) list.erase(list.begin() + index);
}

void releaseBank(QssMomDls* bank) {
    if (bank) bank->release();
}

void writeArticulation(QvStream* s, const char* tag, const DlsNoteArticulationInfo& a) {
    s->printf("    <%s", tag);
    for (const auto& f : kSampleArticulation) {
        if (a.*f.field != kArticulationUnset) s->printf(" %s=\"%d\"", f.attribute, a.*f.field);
    }
    s->printf("/>\n");
}

}  // namespace

SampleRegionNode* SampleInstrumentNode::regionAt(int index) const {
    return at(regions, index);
}
SampleInstrumentNode* InstrumentSet::instrumentAt(int index) const {
    return at(instruments, index);
}
LoadItem* DlsEntry::itemAt(int index) const {
    return at(items, index);
}

QvSampleModel::QvSampleModel(QvContext* c, QssMomFileNodeCollection* f) : context(c), files(f) {}

QvSampleModel::~QvSampleModel() {
    clear(false);
    for (QssMomDls* bank : ownedBanks) releaseBank(bank);
}

InstrumentSet* QvSampleModel::addInstrumentSet(int position) {
    return insertAt(instrumentSets, position, std::unique_ptr<InstrumentSet>(new (std::nothrow) InstrumentSet));
}

SampleInstrumentNode* QvSampleModel::addInstrument(InstrumentSet* set, int position,
                                                   const SampleInstrumentDesc* record) {
    if (!set) return nullptr;
    std::unique_ptr<SampleInstrumentNode> node(new (std::nothrow) SampleInstrumentNode);
    if (!node) return nullptr;
    setArticulationUnset(node->desc.articulation);
    if (record) node->desc = *record;
    return insertAt(set->instruments, position, std::move(node));
}

SampleRegionNode* QvSampleModel::addRegion(SampleInstrumentNode* instrument, int position,
                                           const SampleRegionDesc* record) {
    if (!instrument) return nullptr;
    std::unique_ptr<SampleRegionNode> node(new (std::nothrow) SampleRegionNode);
    if (!node) return nullptr;
    if (record) {
        node->desc = *record;
        node->setFile(record->file, static_cast<int>(strnlen(record->file, sizeof record->file)));
    } else {
        SampleRegionDesc& d = node->desc;
        d.pitch = 60;
        d.keyMin = 0;
        d.keyMax = 127;
        d.velocityMin = 0;
        d.velocityMax = 127;
        d.start = -1;
        d.end = -1;
        d.loop = 0;
        setArticulationUnset(d.articulation);
        d.articulation.eg1Delay = 0;
        d.articulation.eg1Attack = 200;
        d.articulation.eg1Hold = 1000;
        d.articulation.eg1Decay = 100;
        d.articulation.eg1Release = 100;
        d.articulation.eg1Sustain = 0;
    }
    return insertAt(instrument->regions, position, std::move(node));
}

DlsEntry* QvSampleModel::addDlsEntry(int position) {
    return insertAt(dlsEntries, position, std::unique_ptr<DlsEntry>(new (std::nothrow) DlsEntry));
}

LoadItem* QvSampleModel::addLoadItem(DlsEntry* entry, int position) {
    if (!entry) return nullptr;
    return insertAt(entry->items, position, std::unique_ptr<LoadItem>(new (std::nothrow) LoadItem));
}

void QvSampleModel::removeInstrumentSet(int index) {
    removeAt(instrumentSets, index);
}
void QvSampleModel::removeInstrument(InstrumentSet* set, int index) {
    if (set) removeAt(set->instruments, index);
}
void QvSampleModel::removeRegion(SampleInstrumentNode* instrument, int index) {
    if (instrument) removeAt(instrument->regions, index);
}
void QvSampleModel::removeDlsEntry(int index) {
    removeAt(dlsEntries, index);
}
void QvSampleModel::removeLoadItem(DlsEntry* entry, int index) {
    if (entry) removeAt(entry->items, index);
}
void QvSampleModel::clearInstrumentSets() {
    instrumentSets.clear();
}
void QvSampleModel::clearDlsEntries() {
    dlsEntries.clear();
}

void QvSampleModel::clear(bool) {
    clearInstrumentSets();
    clearDlsEntries();
    dlsBanks.clear();
    customBanks.clear();
}

InstrumentSet* QvSampleModel::instrumentSetAt(int index) const {
    return at(instrumentSets, index);
}
DlsEntry* QvSampleModel::dlsEntryAt(int index) const {
    return at(dlsEntries, index);
}

bool QvSampleModel::hasDlsBank(int index) const {
    return dlsBankAt(index) != nullptr;
}

QssMomDls* QvSampleModel::dlsBankAt(int index) const {
    return index >= 0 && static_cast<size_t>(index) < dlsBanks.size() ? dlsBanks[static_cast<size_t>(index)] : nullptr;
}

QssMomDls* QvSampleModel::customBankAt(int index) const {
    return index >= 0 && static_cast<size_t>(index) < customBanks.size() ? customBanks[static_cast<size_t>(index)]
                                                                         : nullptr;
}

bool QvSampleModel::setDlsBank(int index, QssMomDls* bank) {
    if (index < 0) return false;
    const size_t i = static_cast<size_t>(index);
    if (i == dlsBanks.size()) {
        dlsBanks.push_back(bank);
        return true;
    }
    if (i > dlsBanks.size() || dlsBanks[i]) return false;
    dlsBanks[i] = bank;
    return true;
}

void QvSampleModel::keepBank(QssMomDls* bank) {
    if (bank) ownedBanks.push_back(bank);
}

int32_t QvSampleModel::sendEntry(QssMomDls* bank, int32_t flags, int32_t targetBank, int32_t sourceBank,
                                 int32_t targetProgram, int32_t sourceProgram) {
    if (!bank || !renderer) return QV_FAIL;
    BankMapEntry e;
    std::memset(&e, 0, sizeof e);
    e.size = sizeof e;
    e.bank = bank;
    e.flags = flags;
    e.targetBank = targetBank;
    e.sourceBank = sourceBank;
    e.targetProgram = targetProgram;
    e.sourceProgram = sourceProgram;
    return renderer->mapBank(&e);
}

int32_t QvSampleModel::requestLoadAll(int index) {
    return sendEntry(dlsBankAt(index), 5, 0, 0, 0, 0);
}

int32_t QvSampleModel::requestLoadBank(int index, int32_t targetBank, int32_t sourceBank) {
    return sendEntry(dlsBankAt(index), 9, targetBank, sourceBank, 0, 0);
}

int32_t QvSampleModel::requestLoadPatch(int index, int32_t targetBank, int32_t sourceBank, int32_t targetProgram,
                                        int32_t sourceProgram) {
    return sendEntry(dlsBankAt(index), 23, targetBank, sourceBank, targetProgram, sourceProgram);
}

void QvSampleModel::unmapBanks() {
    if (!renderer) return;
    for (QssMomDls* bank : ownedBanks) {
        BankMapEntry e;
        std::memset(&e, 0, sizeof e);
        e.size = sizeof e;
        e.bank = bank;
        e.flags = 6;
        renderer->mapBank(&e);
    }
}

QssMomDls* QvSampleModel::newEmptyBank() {
    DlsOpenRecord open;
    open.soundContext = soundContext;
    QssMomDls* bank = createMomDls(nullptr, 0, &open);
    keepBank(bank);
    return bank;
}

int32_t QvSampleModel::prepareBanks(int32_t dlsFileCount, int32_t setCount, int32_t) {
    if (dlsFileCount > 0 && files) {
        DlsOpenRecord open;
        open.soundContext = soundContext;
        for (int32_t i = 0; i < files->count(); ++i) {
            QssMomFileNode* node = files->node(i);
            if (node->type() != kFileNodeDls) continue;
            QssMomDls* bank = node->data() && node->size() > 0 ? createMomDls(node->data(), node->size(), &open)
                                                               : nullptr;
            dlsBanks.push_back(bank);
            keepBank(bank);
        }
    }
    for (int32_t i = 0; i < setCount; ++i) customBanks.push_back(newEmptyBank());
    return 0;
}

int32_t QvSampleModel::buildCustomBank(int setIndex, int32_t instrumentCount, int32_t regionCount,
                                       const SampleInstrumentDesc* instruments, const SampleRegionDesc* regions) {
    if (setIndex < 0) return QV_FAIL;
    const size_t s = static_cast<size_t>(setIndex);
    while (customBanks.size() <= s) {
        QssMomDls* bank = newEmptyBank();
        if (!bank) return QV_FAIL;
        customBanks.push_back(bank);
    }
    if (!customBanks[s] && !(customBanks[s] = newEmptyBank())) return QV_FAIL;
    QssMomDlsCustom custom;
    custom.files = files;
    custom.instrumentCount = instrumentCount;
    custom.instruments = instruments;
    custom.regionCount = regionCount;
    custom.regions = regions;
    const int result = customBanks[s]->buildFromSampleModel(&custom);
    if (result >= QV_ERROR_CODE_MIN && result <= -1) {
        // Released at once: it was never mapped, so no renderer can hold it.
        for (auto it = ownedBanks.begin(); it != ownedBanks.end(); ++it) {
            if (*it == customBanks[s]) {
                ownedBanks.erase(it);
                break;
            }
        }
        releaseBank(customBanks[s]);
        customBanks[s] = nullptr;
        return result;
    }
    return sendEntry(customBanks[s], 5, 0, 0, 0, 0);
}

int32_t QvSampleModel::writeSampleText(QvStream* s) {
    if (!s) return QV_FAIL;
    bool wroteSet = false;
    bool missingRegion = false;
    for (const auto& set : instrumentSets) {
        if (set->instruments.empty()) continue;
        s->printf("<samplewavetable>\n");
        wroteSet = true;
        for (const auto& inst : set->instruments) {
            SampleInstrumentDesc& d = inst->desc;
            s->printf("  <inst patch=\"%d\"", d.patch);
            if (d.bank != 0) s->printf(" bank=\"%d\"", d.bank);
            if (d.isDrum != 0) s->printf(" isdrum=\"%d\"", d.isDrum);
            s->printf(">\n");
            d.articulationCount = countArticulation(d.articulation);
            if (d.articulationCount > 0) writeArticulation(s, "iart", d.articulation);
            if (inst->regions.empty()) missingRegion = true;
            for (const auto& region : inst->regions) {
                SampleRegionDesc& r = region->desc;
                s->printf("    <rgn pitch=\"%d\" file=\"%s\"", r.pitch, region->file.c_str());
                if (r.keyMin != 0) s->printf(" kmin=\"%d\"", r.keyMin);
                if (r.keyMax != 127) s->printf(" kmax=\"%d\"", r.keyMax);
                if (r.velocityMin != 0) s->printf(" vmin=\"%d\"", r.velocityMin);
                if (r.velocityMax != 127) s->printf(" vmax=\"%d\"", r.velocityMax);
                if (r.start != -1) s->printf(" start=\"%d\"", r.start);
                if (r.end != -1) s->printf(" end=\"%d\"", r.end);
                if (r.loop != 0) s->printf(" loop=\"%d\"", r.loop);
                s->printf(">");
                if (r.loopType != 0 || r.loopStart != 0 || r.loopLength != 0) {
                    s->printf("\n      <loop");
                    if (r.loopType != 0) s->printf(" type=\"%d\"", r.loopType);
                    if (r.loopStart != 0) s->printf(" start=\"%d\"", r.loopStart);
                    if (r.loopLength != 0) s->printf(" length=\"%d\"", r.loopLength);
                    s->printf("/>\n");
                }
                r.articulationCount = countArticulation(r.articulation);
                if (r.articulationCount > 0) writeArticulation(s, "art", r.articulation);
                s->printf("</rgn>\n");
            }
            s->printf("  </inst>\n");
        }
        s->printf("</samplewavetable>");
    }
    if (wroteSet) s->printf("\n");
    if (missingRegion) {
        if (alertParent) showModelAlert(alertParent, "Cannot apply!", "You *must* have a region for every instrument.");
        return QV_FAIL;
    }
    for (const auto& entry : dlsEntries) {
        s->printf("<dlswavetable file=\"%s\">", entry->file.c_str());
        bool wroteItem = false;
        for (const auto& item : entry->items) {
            switch (item->kind) {
                case 4:
                    s->printf("<loadall/>");
                    break;
                case 8:
                    s->printf("<loadbank");
                    if (item->sourceBank != 0) s->printf(" tobank=\"%d\"", item->sourceBank);
                    if (item->targetBank != 0) s->printf(" frbank=\"%d\"", item->targetBank);
                    s->printf("/>");
                    break;
                case 22:
                    s->printf("<loadpatch");
                    if (item->sourceBank != 0) s->printf(" tobank=\"%d\"", item->sourceBank);
                    if (item->targetBank != 0) s->printf(" frbank=\"%d\"", item->targetBank);
                    if (item->sourceProgram != 0) s->printf(" topatch=\"%d\"", item->sourceProgram);
                    if (item->targetProgram != 0) s->printf(" frpatch=\"%d\"", item->targetProgram);
                    s->printf("/>");
                    break;
                default:
                    continue;
            }
            wroteItem = true;
        }
        s->printf("</dlswavetable>\n");
        if (!wroteItem) {
            if (alertParent)
                showModelAlert(alertParent, "Cannot apply!", "You *must* have a Dls Item for every Dls Wavetable");
            return QV_FAIL;
        }
    }
    return 0;
}
