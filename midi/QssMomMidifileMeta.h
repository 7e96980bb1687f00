#pragma once
// What the MIDI-file object needs of the content sniffer and the meta music objects that play content
// other than Standard MIDI Files (tracker modules, compositions, synth-layer packages). The sniffer is
// installed by the layer that owns it; without one only Standard MIDI Files load.

#include <cstdint>

#include "base/QvBase.h"

class QssContext;
class QssMom;
class QssMomMidifile;
struct MidifileLoadOptions;
struct QSSMOMMETA_ANALYSE;

// A music object that produces the events of its content itself.
class QssMomMidifileMeta : public QvBase {
public:
    using QvBase::init;
    virtual bool load(const uint8_t* data, int32_t size, QssMom* renderer, QSSMOMMETA_ANALYSE* analysis) = 0;
    virtual bool initBase(QssMom*, QSSMOMMETA_ANALYSE*) { return QvBase::init(); }
    // Emits the whole piece as timed events; 0, -998, or a renderer's status.
    virtual int32_t convert() = 0;
};

// The sniffer's findings, cleared before every load.
struct QSSMOMMETA_ANALYSE {
    virtual ~QSSMOMMETA_ANALYSE() = default;
    void clear() {
        convertedSize = 0;
        convertedData = nullptr;
        contentType = -996;
        metaPlays = 0;
        meta = nullptr;
        rendererDriven = nullptr;
        dlsFlag = 0;
        options = nullptr;
        soundContext = nullptr;
        owner = nullptr;
    }

    int32_t convertedSize = 0;
    const uint8_t* convertedData = nullptr;  // MIDI bytes to play in place of the loaded ones; not owned
    int32_t contentType = -996;
    int32_t metaPlays = 0;
    QssMomMidifileMeta* meta = nullptr;  // taken over by the MIDI-file object
    void* rendererDriven = nullptr;      // a meta object the renderer drives block by block
    int32_t dlsFlag = 0;
    const MidifileLoadOptions* options = nullptr;
    QssContext* soundContext = nullptr;
    QssMomMidifile* owner = nullptr;
};

// 0 for a Standard MIDI File or a loaded meta object, -996 for unknown content, -999 for any other failure.
using MidifileSniffFn = int32_t (*)(QSSMOMMETA_ANALYSE* analysis, int32_t size, const uint8_t* data, QssMom* renderer,
                                    const MidifileLoadOptions* options);
void setMidifileSniffer(MidifileSniffFn sniffer);
// The installed sniffer; without one, content other than a Standard MIDI File is unknown (-996).
int32_t sniffMusicContent(QSSMOMMETA_ANALYSE* analysis, int32_t size, const uint8_t* data, QssMom* renderer,
                          const MidifileLoadOptions* options);
