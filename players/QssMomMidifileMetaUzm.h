#pragma once
// A synth-layer package where MIDI content plays: the package's sample-synth model reads it (its banks and
// FX texts go to the renderer), its composition plays live through a composition music object that the
// renderer drives, and the object serves as the package's document while it plays: the mixer's cells and
// the synth-layer dialogs reach the model and the texts through it, and it writes the edited package back
// out as a share URL.

#include <cstdint>

#include "base/QvString.h"
#include "midi/QssMomMidifileMeta.h"
#include "synth/QvSampleSynthModel.h"

class QvContext;

class QssMomMidifileMetaUzm : public QssMomMidifileMeta {
public:
    explicit QssMomMidifileMetaUzm(QvContext* context);
    ~QssMomMidifileMetaUzm() override;

    // False for a package that cannot be read or has no composition that loads.
    bool load(const uint8_t* data, int32_t size, QssMom* renderer, QSSMOMMETA_ANALYSE* analysis) override;
    int32_t convert() override { return 0; }
    // The piece plays through the composition object: the player's commands and the renderer's block
    // calls that reach this object go on to it.
    intptr_t configure(const void* format) override { return inner ? inner->configure(format) : 0; }
    intptr_t process(int32_t* buffer, void* blockInfo) override { return inner ? inner->process(buffer, blockInfo) : 0; }
    intptr_t query(int32_t code) override { return inner ? inner->query(code) : 0; }
    intptr_t setParameter(int32_t code, intptr_t value) override { return inner ? inner->setParameter(code, value) : 0; }
    QssFxP* compositionUnit() override { return unit; }
    bool getFxmsText(QvString& out) override;
    bool getEffectsText(QvString& out) override;
    bool getPieceText(QvString& out) override;
    bool setFxmsText(const char* text) override;
    // The unit loads the piece; a playing piece is not restarted. False without a unit or text.
    bool setPieceText(const char* text) override;
    // The edited package as a share URL: audio and DLS files that the model no longer names are left out.
    // False without a composition file or when the stream does not take the whole package.
    bool exportPackage(QvStream* stream) override;
    int32_t kind() override { return 1; }
    QvSampleSynthModel* sampleSynthModel() override { return &model; }
    virtual bool applyEffectsText(const char* text);

    QssMomMidifileMeta* compositionObject() const { return inner; }

private:
    QvContext* context = nullptr;
    QssMom* renderer = nullptr;
    QssMomMidifileMeta* inner = nullptr;
    QssFxP* unit = nullptr;
    QvString fxmsText;
    QvString effectsText;
    QvString pieceUrlText;
    QvSampleSynthModel model;
};

// Makes the content sniffer play synth-layer packages through this object, and lets the package model
// create the composition of a package (idempotent).
void installPackagePlayer();
