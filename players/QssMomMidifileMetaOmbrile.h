#pragma once
// A composition wherever MIDI content plays: the object makes a composition unit, loads the piece into it
// and has the renderer drive it block by block, so the piece is composed live while the synth plays its
// events. The mixer's cells replace the piece, the per-line network sets and the effects text through it.

#include <cstdint>

#include "composer/FxPOmbrile.h"
#include "midi/QssMomMidifileMeta.h"
#include "midi/QssMomRSoft.h"

// It is the renderer's event source itself, so that the MIDI-file object can hand it to the renderer.
class QssMomMidifileMetaOmbrile : public QssMomMidifileMeta, public IMomEventSource {
public:
    // The network set of a line that the text leaves out.
    static constexpr const char* kEmptyLineSet = "<fxms l=\"%d\" p=\"0\"> </fxms>";

    QssMomMidifileMetaOmbrile() = default;
    ~QssMomMidifileMetaOmbrile() override;

    bool load(const uint8_t* data, int32_t size, QssMom* renderer, QSSMOMMETA_ANALYSE* analysis) override;
    int32_t convert() override { return 0; }
    intptr_t configure(const void* format) override;
    // One block of the composition: its events go out in the block record's event chain.
    intptr_t process(int32_t* buffer, void* blockInfo) override;
    int configure(const MomSourceFormat* format) override { return static_cast<int>(configure(static_cast<const void*>(format))); }
    int process(int32_t* buffer, MomBlockInfo* info) override {
        return static_cast<int>(process(buffer, static_cast<void*>(info)));
    }
    // 16: the unit; else the unit's info.
    intptr_t query(int32_t code) override;
    intptr_t setParameter(int32_t code, intptr_t value) override;
    QssFxP* compositionUnit() override { return unit; }
    bool getPieceText(QvString& out) override;
    // Every call sets all 16 lines: those the text does not name get an empty network set.
    bool setFxmsText(const char* text) override;
    bool setEffectsText(const char* text) override;
    // The unit loads the text; a playing piece starts again at once. False only without a unit.
    bool setPieceText(const char* text) override;
    int32_t kind() override { return 4; }

    FxPOmbrile* ombrileUnit() const { return unit; }

private:
    QssMom* renderer = nullptr;
    const uint8_t* data = nullptr;
    int32_t size = 0;
    uint8_t format[24] = {};
    FxPOmbrile* unit = nullptr;
    OmbrileProcessRecord record;
    QvString text;
};
