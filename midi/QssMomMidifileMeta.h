#pragma once
// Meta music objects: players of content that is not a Standard MIDI File (tracker modules, compositions,
// synth-layer packages) on behalf of the MIDI-file music object, which keeps the object, runs its convert
// when it emits its events and releases it. The base answers every optional operation with its default.
// The content sniffer that makes them is installed by the layer that owns it; without one only Standard MIDI
// Files load.

#include <cstdint>

#include "base/QvBase.h"
#include "base/QvString.h"

class QssContext;
class QssMom;
class QssFxP;
class QvStream;
class QvSampleSynthModel;

// The load options of a MIDI-file object; tempo override and transpose are read only when the size is
// greater than 23.
struct MidifileLoadOptions {
    int32_t size = static_cast<int32_t>(sizeof(MidifileLoadOptions));
    int32_t reserved = 0;
    QssContext* soundContext = nullptr;  // read whenever the record is given
    int32_t tempoOverride = 0;           // beats per minute; 0 plays the file's tempo
    int32_t transpose = 0;               // semitones, for every channel but the drums
};
static_assert(sizeof(MidifileLoadOptions) == 24);

// The text record of control and queryItem code 43.
struct MidifileTextRecord {
    int32_t index;
    int32_t length;
    const char* text;
};

// What a meta object calls back on the MIDI-file object that owns it.
class IMomMetaOwner {
public:
    virtual ~IMomMetaOwner() = default;
    // Code 43 stores a copy of the record's text in its slot.
    virtual intptr_t control(int32_t code, const MidifileTextRecord* record) = 0;
};

class QssMomMidifileMeta;

// The outcome of sniffing content, kept by the MIDI-file object and cleared before every load.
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
    // The options' transpose, 0 without options that reach it.
    int32_t transpose() const { return options && options->size > 23 ? options->transpose : 0; }

    int32_t convertedSize = 0;
    const uint8_t* convertedData = nullptr;  // MIDI bytes to play in place of the loaded ones; not owned
    int32_t contentType = -996;
    int32_t metaPlays = 0;
    QssMomMidifileMeta* meta = nullptr;            // taken over by the MIDI-file object
    QssMomMidifileMeta* rendererDriven = nullptr;  // a meta object the renderer drives block by block
    int32_t dlsFlag = 0;
    const MidifileLoadOptions* options = nullptr;
    QssContext* soundContext = nullptr;
    IMomMetaOwner* owner = nullptr;
};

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
    virtual intptr_t configure(const void* format) { return (void)format, 0; }
    virtual intptr_t process(int32_t* buffer, void* blockInfo) { return (void)buffer, (void)blockInfo, 0; }
    virtual intptr_t query(int32_t code) { return (void)code, 0; }
    virtual intptr_t setParameter(int32_t code, intptr_t value) { return (void)code, (void)value, 0; }
    virtual QssFxP* compositionUnit() { return nullptr; }
    virtual bool getFxmsText(QvString& out);
    virtual bool getEffectsText(QvString& out);
    virtual bool getPieceText(QvString& out);
    virtual bool setFxmsText(const char* text) { return (void)text, false; }
    virtual bool setEffectsText(const char* text) { return (void)text, false; }
    virtual bool setPieceText(const char* text) { return (void)text, false; }
    virtual bool exportPackage(QvStream* stream) { return (void)stream, false; }
    virtual int32_t kind() { return 0; }
    virtual QvSampleSynthModel* sampleSynthModel() { return nullptr; }
};

// 0 for a Standard MIDI File or a loaded meta object, -996 for unknown content, -999 for any other failure.
using MidifileSniffFn = int32_t (*)(QSSMOMMETA_ANALYSE* analysis, int32_t size, const uint8_t* data, QssMom* renderer,
                                    const MidifileLoadOptions* options);
void setMidifileSniffer(MidifileSniffFn sniffer);
// The installed sniffer; without one, content other than a Standard MIDI File is unknown (-996).
int32_t sniffMusicContent(QSSMOMMETA_ANALYSE* analysis, int32_t size, const uint8_t* data, QssMom* renderer,
                          const MidifileLoadOptions* options);
