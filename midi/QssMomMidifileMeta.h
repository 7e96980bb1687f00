#pragma once
// What the MIDI-file object needs of the content sniffer and the meta music objects that play content
// other than Standard MIDI Files (tracker modules, compositions, synth-layer packages). The sniffer is
// installed by the layer that owns it; without one only Standard MIDI Files load.

#include <cstdint>

#include "base/QvBase.h"
#include "base/QvString.h"

class QssContext;
class QssMom;
class QssMomMidifile;
struct MidifileLoadOptions;
struct QSSMOMMETA_ANALYSE;

class QssFxP;
class QvStream;
class QvSampleSynthModel;

// A music object that produces the events of its content itself. The base answers every optional
// operation with its default: a module only converts, a composition is driven by the renderer block by
// block, a synth-layer package also carries texts and a model.
class QssMomMidifileMeta : public QvBase {
public:
    QssMomMidifileMeta() = default;
    ~QssMomMidifileMeta() override = default;

    using QvBase::init;
    virtual bool load(const uint8_t* data, int32_t size, QssMom* renderer, QSSMOMMETA_ANALYSE* analysis) = 0;
    // Runs the QvBase initialisation; the arguments are not used.
    virtual bool initBase(QssMom* renderer, QSSMOMMETA_ANALYSE* analysis);
    // Emits the whole piece as timed events; 0, -998, or a renderer's status.
    virtual int32_t convert() = 0;
    // The renderer's audio format (a record whose first int32 is its size).
    virtual intptr_t configure(const void* format);
    virtual intptr_t process(int32_t* buffer, void* blockInfo);
    virtual intptr_t query(int32_t code);
    virtual intptr_t setParameter(int32_t code, intptr_t value);
    virtual QssFxP* compositionUnit();
    virtual bool getFxmsText(QvString& out);
    virtual bool getEffectsText(QvString& out);
    virtual bool getPieceText(QvString& out);
    virtual bool setFxmsText(const char* text);
    virtual bool setEffectsText(const char* text);
    virtual bool setPieceText(const char* text);
    virtual bool exportPackage(QvStream* stream);
    // The content type code of what the object plays (1 package, 4 composition); 0 for the others.
    virtual int32_t kind();
    virtual QvSampleSynthModel* sampleSynthModel();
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
