#pragma once
// What the mixer hands the network sets and effect lines dialogs about the synth-layer cell they edit: its
// texts at opening, where commands to its synth go, and what the network editor needs.

#include <cstddef>
#include <cstdint>

#include "base/QvString.h"
#include "sound/QssFxP.h"
#include "synth/SynthLineFx.h"

class IWembricFxmOpen;
class QssAppLibMidistream;
class QssContext;
struct ListeningMap;

// The record of a command to the cell's synth: line, the text of a set or a unit's new parameters, and the
// live level and scale records of the network editor. The synth reads it as its own request record.
using WembricCommandRecord = SynthFxRequest;
static_assert(sizeof(WembricCommandRecord) == 72, "the synth reads the record by this size");
static_assert(offsetof(WembricCommandRecord, text) == 24 && offsetof(WembricCommandRecord, editValue) == 40 &&
                  offsetof(WembricCommandRecord, junctionEdit) == 64,
              "the fields stand where the synth reads them");

// Where the dialogs send their commands: the command operation of the cell's stream unit.
class IWembricCommandTarget {
public:
    virtual ~IWembricCommandTarget() = default;
    virtual intptr_t command(int code, intptr_t argument) = 0;
    // The unit's table of sounding notes, banks and programs; null for a target that keeps none.
    virtual const ListeningMap* notes() { return nullptr; }
};

// The stream unit of a playing cell as a command target.
class StreamUnitCommandTarget : public IWembricCommandTarget {
public:
    explicit StreamUnitCommandTarget(QssAppLibMidistream* unit) : unit(unit) {}
    intptr_t command(int code, intptr_t argument) override;
    const ListeningMap* notes() override;

private:
    QssAppLibMidistream* unit;
};

struct WembricEditRecord {
    QvString fxmsText;
    QvString effectsText;
    IWembricCommandTarget* secondTarget = nullptr;  // used when there is no stream unit
    IWembricCommandTarget* commandTarget = nullptr;
    QvString editorText;  // the network the network editor opened on
    QssBlockFormat audioFormat{};
    int32_t sampleRate = 0;
    QvString networkFilePath;
    QssContext* soundContext = nullptr;
    IWembricFxmOpen* fileOpener = nullptr;

    IWembricCommandTarget* target() const { return commandTarget ? commandTarget : secondTarget; }
};
