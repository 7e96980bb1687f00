#pragma once
// Runs one FX unit as a buffer of the audio-output mixer: the mixer's render callback makes the unit fill
// each device block. In the stand-alone program the mixer server's observer runs this way, so every
// track, network and synth of a mix renders inside this callback.
//
// A machine that cannot keep up is given room: one slow block arms a process-wide flag, the next slow block
// (of any adaptor) makes this adaptor output silence for as many blocks as that block overran, plus one.

#include <cstdint>

#include "base/QvBase.h"
#include "sound/QssAom.h"
#include "sound/QssFxP.h"
#include "sound/QssStreamRecord.h"

class QssContext;
class QssMom;

// The record handed to every unit's process with the block; the adaptor leaves the key block null.
using QssFxProcessContext = MomBlockInfo;
using QssFxAudioFormat = QssBlockFormat;

// What the owner hands to createFxAdaptor. The buffer description carries the sample rate and channel
// count wanted; the adaptor fills in the rest. The unit is not owned and must outlive the adaptor.
struct QssFxAdaptorRecord {
    int32_t size = static_cast<int32_t>(sizeof(QssFxAdaptorRecord));
    AomBufferDesc* buffer = nullptr;
    QssFxP* unit = nullptr;
};

class QssFxAdaptorAom : public QvBase {
public:
    QssFxAdaptorAom() = default;
    ~QssFxAdaptorAom() override;

    using QvBase::init;
    virtual bool init(QssContext* context, const QssFxAdaptorRecord* record);
    // Plays the buffer from a clean state (no silence pending). 0.
    virtual int start();
    virtual int stop();

    // One device block of 8.24 samples; the unit's result.
    int render(int32_t* block);

    int32_t blockDuration() const { return blockMs; }
    int32_t skipCount() const { return skip; }
    const QssFxAudioFormat& unitFormat() const { return format; }
    // The music object that takes back the event chains units leave in the process context: the proxy
    // when one could be made, else a plain event queue (see init).
    QssMom* musicObject() const { return mom; }
    bool hasProxy() const { return proxied; }

    // The flag shared by every adaptor of the process.
    static bool slowBlockArmed();
    static void clearSlowBlock();

private:
    static int renderCallback(AomCBuffer* buffer, AomBlockInfo* info);

    QssFxP* unit = nullptr;
    AomSession* session = nullptr;
    AOMAudioBuffer* buffer = nullptr;
    QssFxAudioFormat format{};
    QssFxProcessContext process{};
    QssMom* mom = nullptr;
    bool proxied = false;
    int32_t blockMs = 1;
    int32_t skip = 0;
};

// Milliseconds of one block, truncated, and never under 1.
int32_t fxAdaptorBlockDuration(int32_t frames, int32_t sampleRate);

// A new running-ready adaptor, or null (a failed init destroys it).
QssFxAdaptorAom* createFxAdaptor(QssContext* context, const QssFxAdaptorRecord* record);
