#pragma once
// The in-memory model of one synth-layer piece: the package's file nodes, its sample instruments and DLS
// load instructions (QvSampleModel) and its FX texts (QvSynthModel). It reads a package, keeps the
// renderer that plays the piece up to date with every edit, and writes the settings document back into
// the package's text node.

#include <cstdint>

#include "base/QvString.h"
#include "midi/QssMomMidifileMeta.h"
#include "synth/QssMomFileNode.h"
#include "synth/QvSampleModel.h"
#include "synth/QvSynthModel.h"

class QssContext;
class QssFxP;
class QssMom;
class QssMomMidifileMeta;

class QvContext;
class QvWidget;

// The samples dialog's change notification: called after each commit with the new sample text (valid
// during the call only) and the caller's reason.
using SampleTextChanged = void (*)(void* userData, QvWidget* parent, const char* sampleText, int32_t reason);

// How the model reaches the composition layer above it: whether bytes are a composition, and a new
// composition music object to play one. Installed by that layer; without them a package's piece is unknown.
struct PackageCompositionHooks {
    bool (*isComposition)(const unsigned char* data, int32_t size) = nullptr;
    QssMomMidifileMeta* (*createComposition)() = nullptr;
};
void setPackageCompositionHooks(const PackageCompositionHooks& hooks);

class QvSampleSynthModel {
public:
    explicit QvSampleSynthModel(QvContext* context);
    virtual ~QvSampleSynthModel();
    QvSampleSynthModel(const QvSampleSynthModel&) = delete;
    QvSampleSynthModel& operator=(const QvSampleSynthModel&) = delete;

    virtual const QvString& networkSetsText();
    virtual bool setNetworkSetsText(const char* text);
    virtual bool setLineNetworkSet(int line, int polyphony, const char* network);
    virtual bool setMasterEffects(const char* network);
    virtual bool sendEffectsText(const char* text);
    virtual const QvString& effectsText();
    virtual bool setLineEffects(int line, const char* network);

    // Null detaches the model from a renderer that goes before it.
    void setRenderer(QssMom* renderer);
    QssMom* getRenderer() const { return renderer; }
    void setSoundContext(QssContext* context);
    // 0; the package reader's status; -996 for a piece that is neither a Standard MIDI File nor a composition
    // (or a composition that does not load).
    int32_t loadPackage(const unsigned char* data, int32_t size, QSSMOMMETA_ANALYSE* analysis, QssFxP** unit,
                        QssMomMidifileMeta** meta);
    // 0, -999 when the scan stopped at a fault (what was read before stays), -1 when the renderer refused a
    // bank-map entry, -998 without memory.
    int32_t readSettingsText(const char* text, int32_t length);
    // False when the package has no text node; out holds the document either way.
    bool buildSettingsText(const char* sampleText, QvString& out);
    // The collection with the settings document rebuilt into its text node.
    QssMomFileNodeCollection* files();
    bool commitXml(int32_t reason, SampleTextChanged callback, void* userData, QvWidget* parent);
    // 1 when the node received new bytes, 0 when the file was not found.
    int32_t refreshFile(QssMomFileNode* node, const char* folder, QvWidget* parent);
    bool refreshFiles(const char* folder, SampleTextChanged callback, void* userData, QvWidget* parent);

    int32_t instrumentSetCount() const { return sampleModel.instrumentSetCount(); }
    InstrumentSet* instrumentSetAt(int index) const { return sampleModel.instrumentSetAt(index); }
    int32_t dlsEntryCount() const { return sampleModel.dlsEntryCount(); }
    DlsEntry* dlsEntryAt(int index) const { return sampleModel.dlsEntryAt(index); }
    int32_t fileCount() const { return fileNodes.count(); }
    QssMomFileNode* fileAt(int index) const;

    InstrumentSet* addInstrumentSet(int position) { return sampleModel.addInstrumentSet(position); }
    SampleInstrumentNode* addInstrument(InstrumentSet* set, int position, const SampleInstrumentDesc* record) {
        return sampleModel.addInstrument(set, position, record);
    }
    SampleRegionNode* addRegion(SampleInstrumentNode* instrument, int position, const SampleRegionDesc* record) {
        return sampleModel.addRegion(instrument, position, record);
    }
    DlsEntry* addDlsEntry(int position) { return sampleModel.addDlsEntry(position); }
    LoadItem* addLoadItem(DlsEntry* entry, int position) { return sampleModel.addLoadItem(entry, position); }
    void removeInstrumentSet(int index) { sampleModel.removeInstrumentSet(index); }
    void removeInstrument(InstrumentSet* set, int index) { sampleModel.removeInstrument(set, index); }
    void removeRegion(SampleInstrumentNode* instrument, int index) { sampleModel.removeRegion(instrument, index); }
    void removeDlsEntry(int index) { sampleModel.removeDlsEntry(index); }
    void removeLoadItem(DlsEntry* entry, int index) { sampleModel.removeLoadItem(entry, index); }

    QvSampleModel& samples() { return sampleModel; }
    QvSynthModel& synth() { return synthModel; }
    const QvString& getSampleText() const { return sampleText; }
    const QvString& getMidiElement() const { return midiElement; }
    // The wave file names of the model's regions and the DLS file names of its entries.
    bool usesWaveFile(const char* name) const;
    bool usesDlsFile(const char* name) const;

private:
    int32_t readDlsWavetable(const char* tag, const char* end, const char** next);
    int32_t readSampleWavetable(char* tag, const char* end, int setIndex, const char** next);

    QvContext* context = nullptr;
    QssMomFileNodeCollection fileNodes;
    QssMom* renderer = nullptr;
    QvSampleModel sampleModel;
    QvSynthModel synthModel;
    QvString sampleText;
    QvString midiElement;
};
