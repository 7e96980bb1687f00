#pragma once
// Meta music objects: players of content that is not a Standard MIDI File (tracker modules, compositions,
// synth-layer packages) on behalf of the MIDI-file music object, which keeps the object, runs its convert
// when it emits its events and releases it. The base answers every optional operation with its default.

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
    int32_t size = sizeof(MidifileLoadOptions);
    QssContext* soundContext = nullptr;
    int32_t tempoOverride = 0;  // beats per minute; 0: the file's tempo
    int32_t transpose = 0;      // semitones
};
static_assert(sizeof(MidifileLoadOptions) == 24);

// A text handed to a MIDI-file object's text slots (control code 43).
struct MomTextRecord {
    int32_t size = sizeof(MomTextRecord);
    int32_t slot = 0;
    int32_t length = 0;
    const char* text = nullptr;
};
static_assert(sizeof(MomTextRecord) == 24);

// What a meta object calls back on the MIDI-file object that owns it.
class IMomMetaOwner {
public:
    virtual ~IMomMetaOwner() = default;
    // Code 43 stores a copy of the record's text in its slot.
    virtual intptr_t control(int32_t code, const MomTextRecord* record) = 0;
};

class QssMomMidifileMeta;

// The outcome of sniffing content, kept by the MIDI-file object and cleared before every load.
class QSSMOMMETA_ANALYSE {
public:
    virtual ~QSSMOMMETA_ANALYSE() = default;
    int32_t convertedSize = 0;
    const unsigned char* convertedData = nullptr;  // not owned
    int32_t contentType = -996;
    int32_t metaPlays = 0;
    QssMomMidifileMeta* meta = nullptr;
    QssMomMidifileMeta* rendererDriven = nullptr;
    int32_t dlsFlag = 0;
    const MidifileLoadOptions* options = nullptr;
    QssContext* soundContext = nullptr;
    IMomMetaOwner* owner = nullptr;

    // The options' transpose, 0 without options that reach it.
    int32_t transpose() const { return options && options->size > 23 ? options->transpose : 0; }
};

class QssMomMidifileMeta : public QvBase {
public:
    QssMomMidifileMeta() = default;
    ~QssMomMidifileMeta() override = default;

    virtual bool load(const unsigned char* data, int32_t size, QssMom* renderer, QSSMOMMETA_ANALYSE* analysis) = 0;
    // Runs the QvBase initialisation; the arguments are not used.
    virtual bool initBase(QssMom* renderer, QSSMOMMETA_ANALYSE* analysis);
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
