#pragma once
// The sample instruments and DLS load instructions of a synth-layer piece. Instrument sets (one per
// samplewavetable element of the sample text) are built from the package's audio files into extra DLS
// banks; DLS entries (one per dlswavetable element) make banks and programs of the package's DLS files
// available under chosen bank and program numbers. Every bank reaches the renderer through its bank map.

#include <cstdint>
#include <memory>
#include <vector>

#include "base/QvString.h"
#include "synth/SampleModelDesc.h"

class QssContext;
class QssMom;
class QssMomDls;
class QssMomFileNodeCollection;
class QvContext;
class QvStream;
class QvWidget;

// An articulation value that is not given.
constexpr int32_t kArticulationUnset = -201;
// The articulation words a sample text carries, in the order they are written.
constexpr int kSampleArticulationFields = 14;
struct SampleArticulationField {
    const char* attribute;
    int32_t DlsNoteArticulationInfo::* field;
};
extern const SampleArticulationField kSampleArticulation[kSampleArticulationFields];
// Every word of the block but its size becomes unset.
void setArticulationUnset(DlsNoteArticulationInfo& info);
// The number of the fourteen sample-text words that are set.
int32_t countArticulation(const DlsNoteArticulationInfo& info);

struct SampleRegionNode {
    SampleRegionDesc desc;
    // The whole file name. The descriptor's fixed field holds it only when it fits; a longer name leaves
    // that field empty rather than cut, so that a bank never plays a different file of a shared prefix.
    QvString file;
    void setFile(const char* name, int length = -1);
};

struct SampleInstrumentNode {
    SampleInstrumentDesc desc;
    std::vector<std::unique_ptr<SampleRegionNode>> regions;
    int32_t regionCount() const { return static_cast<int32_t>(regions.size()); }
    SampleRegionNode* regionAt(int index) const;
};

struct InstrumentSet {
    std::vector<std::unique_ptr<SampleInstrumentNode>> instruments;
    int32_t count() const { return static_cast<int32_t>(instruments.size()); }
    SampleInstrumentNode* instrumentAt(int index) const;
};

// One load instruction; kind 4 loads the whole bank, 8 one bank, 22 one program.
struct LoadItem {
    int32_t size = sizeof(LoadItem);
    int32_t kind = 4;
    int32_t targetBank = 0;     // frbank: looked up in the DLS file, MSB * 256 + LSB
    int32_t targetProgram = 0;  // frpatch
    int32_t sourceBank = 0;     // tobank: asked for by the music, MSB * 128 + LSB
    int32_t sourceProgram = 0;  // topatch
};

struct DlsEntry {
    QvString file;  // the DLS file node's name
    std::vector<std::unique_ptr<LoadItem>> items;
    int32_t count() const { return static_cast<int32_t>(items.size()); }
    LoadItem* itemAt(int index) const;
};

class QvSampleModel {
public:
    QvSampleModel(QvContext* context, QssMomFileNodeCollection* files);
    virtual ~QvSampleModel();
    QvSampleModel(const QvSampleModel&) = delete;
    QvSampleModel& operator=(const QvSampleModel&) = delete;

    void setRenderer(QssMom* r) { renderer = r; }
    void setSoundContext(QssContext* c) { soundContext = c; }
    QssContext* getSoundContext() const { return soundContext; }
    void setAlertParent(QvWidget* parent) { alertParent = parent; }
    QvContext* getContext() const { return context; }

    // Positions: -1 inserts at the front, n after the node of index n; at or past the last node, or in an
    // empty list, the node is appended. Null when memory runs out.
    InstrumentSet* addInstrumentSet(int position);
    SampleInstrumentNode* addInstrument(InstrumentSet* set, int position, const SampleInstrumentDesc* record);
    SampleRegionNode* addRegion(SampleInstrumentNode* instrument, int position, const SampleRegionDesc* record);
    DlsEntry* addDlsEntry(int position);
    LoadItem* addLoadItem(DlsEntry* entry, int position);
    // An index past the end removes nothing.
    void removeInstrumentSet(int index);
    void removeInstrument(InstrumentSet* set, int index);
    void removeRegion(SampleInstrumentNode* instrument, int index);
    void removeDlsEntry(int index);
    void removeLoadItem(DlsEntry* entry, int index);
    void clearInstrumentSets();
    void clearDlsEntries();
    // Both lists emptied, the bank arrays forgotten (their banks are not released here).
    void clear(bool check);

    int32_t instrumentSetCount() const { return static_cast<int32_t>(instrumentSets.size()); }
    InstrumentSet* instrumentSetAt(int index) const;
    int32_t dlsEntryCount() const { return static_cast<int32_t>(dlsEntries.size()); }
    DlsEntry* dlsEntryAt(int index) const;

    bool hasDlsBank(int index) const;
    QssMomDls* dlsBankAt(int index) const;
    // Appends at index == length, fills a null entry inside; false for an occupied entry or beyond.
    bool setDlsBank(int index, QssMomDls* bank);
    int32_t customBankCount() const { return static_cast<int32_t>(customBanks.size()); }
    QssMomDls* customBankAt(int index) const;
    // The renderer's bank-map answer for dlsBanks[index]; -1 without a bank.
    int32_t requestLoadAll(int index);
    int32_t requestLoadBank(int index, int32_t targetBank, int32_t sourceBank);
    int32_t requestLoadPatch(int index, int32_t targetBank, int32_t sourceBank, int32_t targetProgram,
                             int32_t sourceProgram);
    // Banks on the package's DLS files (owned by the model) and empty banks for the instrument sets.
    int32_t prepareBanks(int32_t dlsFileCount, int32_t instrumentSetCount, int32_t audioFileCount);
    // Fills customBanks[setIndex] from the records and maps it; -1 when no bank can be made, the builder's
    // status when filling fails (the set then has no bank), else the renderer's answer.
    int32_t buildCustomBank(int setIndex, int32_t instrumentCount, int32_t regionCount,
                            const SampleInstrumentDesc* instruments, const SampleRegionDesc* regions);
    // Takes a bank for release at destruction.
    void keepBank(QssMomDls* bank);
    // Removes every bank of the model from the renderer's bank map.
    void unmapBanks();

    // The sample text of the sets and entries; 0, or -1 after the alert for an instrument without regions
    // or an entry without items (what was written before stays in the stream).
    int32_t writeSampleText(QvStream* stream);

private:
    int32_t sendEntry(QssMomDls* bank, int32_t flags, int32_t targetBank, int32_t sourceBank, int32_t targetProgram,
                      int32_t sourceProgram);
    QssMomDls* newEmptyBank();

    QvContext* context = nullptr;
    QssMomFileNodeCollection* files = nullptr;
    QssMom* renderer = nullptr;
    QssContext* soundContext = nullptr;
    std::vector<QssMomDls*> dlsBanks;
    std::vector<QssMomDls*> customBanks;
    std::vector<std::unique_ptr<InstrumentSet>> instrumentSets;
    std::vector<std::unique_ptr<DlsEntry>> dlsEntries;
    QvWidget* alertParent = nullptr;
    std::vector<QssMomDls*> ownedBanks;
};
