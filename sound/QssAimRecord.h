#pragma once
// The input recorder: records the sound of one input buffer (sound/QssAim.h) into an encoder. It
// opens the buffer in the format its description asks for, makes the encoder on the description's
// stream, and on the capture thread hands every delivered block to the encoder, re-blocked to the
// encoder's block length through a staging block when the two differ. A small state machine
// (1 stopped, 2 paused, 3 recording) and three options decide what is written:
// - hold (option 2): blocks are dropped while it is set (they neither count toward the maximum
//   nor use up the skip), and a stop while held drops the staged rest;
// - maximum length in frames (option 3, -1 none): bounds the bytes handed to the encoder since the
//   last start, cutting the block that crosses it;
// - skip (option 5): frames dropped from the front after each start (a pause does not restart it).
// Options take effect whenever they are set, also while a recording runs.
//
// The capture thread does no file I/O: what it admits goes into a preallocated queue of encoder
// blocks, and the message thread hands the queue to the encoder (flush: the application's
// periodic update, every stop and the release). A queue that fills up between two flushes drops
// the blocks that find no room (droppedBlocks); a block the encoder fails to write (a full disk)
// is reported by flush and writeStatus. Staged bytes are written only by a stop, so callers stop
// before they release.

#include <atomic>
#include <cstdint>

#include <memory>

#include "base/QvBase.h"
#include "sound/QssEncoder.h"
#include "sound/QssRecordQueue.h"

class AimSession;
class AIMAudioBuffer;
class AimCBuffer;
class QssFxP;
struct AimBlockInfo;

// How the recorder makes its encoder (createEncoder unless a caller gives another).
using QssEncoderFactory = QssEncode* (*)(int* blockFrames, QssEncoderDesc* description);

class QssAimRecord : public QvBase {
public:
    enum State : int { kStopped = 1, kPaused = 2, kRecording = 3 };
    enum Option : int { kEncoderMaximumBytes = 1, kHold = 2, kMaximumFrames = 3, kSkipFrames = 5 };

    QssAimRecord() = default;
    // Closes the input buffer, releases the encoder (completing its file) and frees the staging.
    ~QssAimRecord() override;

    // 1 stop, 2 pause, 3 record (or resume); see the header comment. 0.
    int command(int command);
    // 0 for the options above; any other option changes nothing and answers its number.
    int setOption(int option, int value);
    // The input buffer's FX unit (AimSession::setBufferFx).
    int setBufferFx(QssFxP* unit, int flags);
    // Message thread: hands the queued blocks to the encoder. 0, or the status of the first block the encoder
    // could not write; the first failure since the last start is also kept (writeStatus).
    int flush();
    int writeStatus() const { return writeFailure; }
    // Seconds of input the queue holds between two flushes.
    static constexpr int kQueueSeconds = 4;

    int state() const { return stateValue; }
    bool held() const { return hold; }
    const QssAudioFormat& inputFormat() const { return format; }
    int bufferFrames() const { return inputFrames; }
    int encoderFrames() const { return encoderFramesValue; }
    // Bytes admitted for the encoder since the last start (queued or written).
    int64_t bytesWritten() const { return written.load(std::memory_order_relaxed); }
    int64_t droppedBlocks() const { return queue ? queue->dropped() : 0; }
    QssEncode* encoder() const { return encoderUnit; }

private:
    friend QssAimRecord* createAimRecord(AimSession*, QssEncoderDesc*, QssEncoderFactory);
    static int blockHandler(AimCBuffer* buffer, AimBlockInfo* info);
    void handleBlock(const uint8_t* data, int bytes);
    void writeBytes(const uint8_t* data, int64_t n);
    void computeLimits();
    void lockSound();
    void unlockSound();

    AimSession* session = nullptr;
    AIMAudioBuffer* buffer = nullptr;
    QssAudioFormat format;
    QssEncode* encoderUnit = nullptr;
    int32_t stateValue = kStopped;
    int32_t inputFrames = 0;
    int32_t encoderFramesValue = 0;
    int32_t encoderBlockBytes = 0;
    int32_t bytesPerFrame = 0;
    uint8_t* staging = nullptr;
    int32_t stagingFill = 0;
    bool hold = false;
    int32_t maximumFrames = -1;
    int64_t maximumBytes = -1;
    // Counted by the audio thread, read by the owner's.
    std::atomic<int64_t> written{0};
    int32_t skipFrames = 0;
    int64_t skipBytes = 0;
    int64_t skipLeft = 0;
    std::unique_ptr<QssRecordQueue> queue;
    int32_t writeFailure = 0;
    QssEncoderDesc description;
};

// A recorder on the session, or null: without a session, when the input buffer cannot be opened
// in the description's source format, when the encoder cannot be made, or when the staging block
// cannot be had. Target format fields left 0 take the source's values; everything else of the
// description goes to the encoder untouched.
QssAimRecord* createAimRecord(AimSession* session, QssEncoderDesc* description,
                              QssEncoderFactory factory = &createEncoder);

// The forwarders through which the mixer application reaches a recorder; null answers -999.
int recordCommand(QssAimRecord* record, int command);
int recordSetOption(QssAimRecord* record, int option, int value);
int recordSetBufferFx(QssAimRecord* record, QssFxP* unit, int flags);
