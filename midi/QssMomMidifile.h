#pragma once
// A MIDI-layer file held in memory, turned into timed MIDI events. A Standard MIDI File is parsed here: the
// whole piece, every track merged by time, is written with its times in milliseconds into a sink (in
// practice a renderer, whose queue then plays it), at load or again from any position. Other content (tracker
// modules, compositions, synth-layer packages) is played by the meta object the sniffer makes, and this
// object only forwards to it.
//
// The bytes are not copied: the caller keeps them alive while the object lives.

#include <cstdint>

#include "base/QvBase.h"
#include "base/QvMutex.h"
#include "midi/QssMomMidifileMeta.h"

class QssContext;
class QssMom;

struct QSSMOMMIDIFILE_PARSE;


struct QSSMOMMIDIFILE_THIS {
    virtual ~QSSMOMMIDIFILE_THIS() = default;

    QSSMOMMIDIFILE_PARSE* parse = nullptr;
    const uint8_t* data = nullptr;
    int32_t size = 0;
    QssMomMidifileMeta* meta = nullptr;
    int32_t metaDriven = 0;
    int32_t contentType = -996;
    QSSMOMMETA_ANALYSE analysis;
    int32_t ownDls = 0;
    QssMom* sink = nullptr;
    QssContext* soundContext = nullptr;
    int32_t nameTrack = 0x7FFFFFFF;
    int32_t copyrightTrack = 0x7FFFFFFF;
    struct Text {
        char* text = nullptr;
        int32_t length = 0;
    } texts[4];  // copyright, track name, a slot written only through control, text
};

class QssMomMidifile : public QvBase, public IMomMetaOwner {
public:
    // Tracks and their events are read from the file, so their counts are bounded by its size.
    static constexpr int32_t kNoTrack = 0x7FFFFFFF;

    QssMomMidifile() = default;
    ~QssMomMidifile() override;

    using QvBase::init;
    virtual bool load(QssMom* sink, const uint8_t* data, int32_t size, const MidifileLoadOptions* options);
    // Code 43 stores a copy of the record's text in its slot (0..3) and answers it; else nothing.
    intptr_t control(int32_t code, const MidifileTextRecord* record) override;
    // Writes the whole piece into the load-time sink; the status.
    virtual int32_t emitEvents();
    virtual int32_t reserved() { return 0; }
    virtual intptr_t query(int32_t code);
    virtual intptr_t queryItem(int32_t code, intptr_t argument);
    // Writes the piece again into sink, from position (ms) on, at the load-time sink's current position.
    virtual int32_t restart(QssMom* sink, int32_t position);

    static QssMomMidifile* create(QssMom* sink, const uint8_t* data, int32_t size, const MidifileLoadOptions* options);

    const QSSMOMMIDIFILE_THIS& state() const { return self; }

private:
    friend struct MidifileReader;
    void setText(int slot, const char* text, int32_t length);
    void freeParse();

    QSSMOMMIDIFILE_THIS self;
    QvMutex restartLock;
};

// The MIME type of a content type code, or null for one without.
const char* midifileMimeType(int32_t contentType);
