#pragma once
// The DLS bank object the synth and the renderers' bank maps talk to: one collection, built from DLS file
// bytes (which the caller keeps alive) or left empty to be filled from a sample model.

#include <cstdint>

#include "base/QvBase.h"
#include "synth/DlsCollection.h"

class QssMomDlsCustom;

struct DlsOpenRecord {
    int32_t size = sizeof(DlsOpenRecord);
    int32_t gainOffset = 0;  // dB, added to every region's own sample gain
    QssContext* soundContext = nullptr;
};

class QssMomDls : public QvBase {
public:
    QssMomDls() = default;
    ~QssMomDls() override;

    using QvBase::init;
    virtual bool init(const void* data, int size, const DlsOpenRecord* record);

    DlsInstrument* findInstrument(const PatchKey* key, int fallback);
    int fillNote(DlsInstrument* instrument, int key, int velocity, DlsNoteData* note, int flags,
                 DlsNoteArticulationInfo* articulation);
    intptr_t describe(int kind);
    // Fills the (empty) collection from a sample model; -999 without a collection or model.
    int buildFromSampleModel(const QssMomDlsCustom* model);

    DlsCollection* getCollection() const { return collection; }
    QssContext* getSoundContext() const { return soundContext; }

private:
    DlsCollection* collection = nullptr;
    QssContext* soundContext = nullptr;
};

// A new bank object, or null (a failed init destroys it).
QssMomDls* createMomDls(const void* data, int size, const DlsOpenRecord* record);
