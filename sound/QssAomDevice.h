#pragma once
// The audio-output mixer, device side: the output client of the platform device. For every
// device block it pulls one block from every playing buffer, mixes the buffers of each sample
// rate with their volume and pan into that rate's group, converts every group to the device
// rate, sums the groups, soft-limits the sum and hands it to the device.
//
// Everything here changes only under the sound-system lock; render runs under it on the audio
// thread and allocates nothing: blocks are made when groups and buffers are made.

#include <cstddef>
#include <cstdint>

#include "base/QvBase.h"
#include "sound/MyAomBufferGuard.h"
#include "sound/QssAom.h"
#include "sound/QssConvert.h"  // AudioBlockDesc, SrconvState

class QvDeviceAudio;
struct QssBlockFormat;

// Shared records of both audio mixers: size zero bytes registered under name in the base
// context's registry (an entry of that name is released first). Null when memory runs out; the
// record still exists, unregistered, when the context has no base context.
void* aomCreateRecord(QssContext* context, const char* name, size_t size);
// Takes the record's entry out of the registry and frees the record.
void aomReleaseRecord(QssContext* context, const char* name, void* record);

// Mixes S into D over D.frames frames: stores when first is 1, else adds. Panned (stereo D only)
// applies leftGain and rightGain, else scaled applies gain; channel counts adapt mono <-> stereo
// (stereo to mono averages). Both blocks hold 32-bit 8.24 samples.
void mixBlock32(const AudioBlockDesc* source, AudioBlockDesc* destination, int first);

// Description of a rate conversion (24 bytes). Exactly one frame count may be 0: it is computed.
struct QvSrconvDesc {
    int32_t size = 24;
    int32_t channels = 0;
    int32_t sourceRate = 0;
    int32_t sourceFrames = 0;
    int32_t destinationRate = 0;
    int32_t destinationFrames = 0;
};
static_assert(sizeof(QvSrconvDesc) == 24);

// Converts fixed-size blocks from one rate to another, carrying the last source sample of each
// block into the next.
class QvDspLibSrconv : public QvBase {
public:
    QvDspLibSrconv() = default;
    ~QvDspLibSrconv() override = default;

    // A new converter, or null when the description cannot be converted. The computed frame
    // count is written back into the description.
    static QvDspLibSrconv* create(QvSrconvDesc* desc);

    using QvBase::init;
    // Both rates above 0 and at least one frame count above 0; a missing count becomes, for
    // different rates, (int)(rate ratio x the other count) rounded up to a multiple of 4.
    bool init(QvSrconvDesc* desc);
    // Source rate to destination rate; first writes, else adds.
    void convert(const AudioBlockDesc* source, AudioBlockDesc* destination, bool first);

    const QvSrconvDesc& description() const { return desc; }
    const SrconvState& state() const { return rate; }

private:
    QvSrconvDesc desc{0, 0, 0, 0, 0, 0};
    SrconvState rate{};
};

// The playing buffers of one sample rate, mixed at that rate, with their converter.
class AomSrcg {
public:
    AomSrcg(AomServer* server, DsfxDevice* device, int32_t rate);
    ~AomSrcg();
    AomSrcg(const AomSrcg&) = delete;
    AomSrcg& operator=(const AomSrcg&) = delete;

    // Mixes every playing buffer into the output block; true when any contributed.
    bool render();

    int32_t status = 0;  // 0, -999 (no converter) or -998 (no memory)
    DsfxDevice* device;
    SList buffers;
    int32_t* outputBlock = nullptr;    // frames x device channels samples
    int32_t* callbackBlock = nullptr;  // the same size: one producer block
    AomServer* server;
    int32_t sampleRate;
    QvDspLibSrconv* converter = nullptr;
    int32_t frames = 0;  // source frames per device block
};

// The device-side half of a session.
class AomCSession {
public:
    explicit AomCSession(AomServer* server);
    ~AomCSession();
    AomCSession(const AomCSession&) = delete;
    AomCSession& operator=(const AomCSession&) = delete;

    // The new buffer, or a status (see AomServer::createBuffer).
    AomCBuffer* openBuffer(AomBufferDesc* desc);
    // Stops the buffer, takes it out of its group and deletes it; a buffer of another session is
    // left alone.
    void closeBuffer(AomCBuffer* buffer);

    AomServer* server;
    int32_t status = 0;  // 0 or -998 (no record)
    SList buffers;
    AomSessionRecord* record = nullptr;
    char recordName[256] = {};
};

// The device-side half of an output buffer.
class AomCBuffer {
public:
    AomCBuffer(AomServer* server, AomCSession* session, AomBufferDesc* desc, DsfxDevice* device, AomSrcg* group);
    ~AomCBuffer();
    AomCBuffer(const AomCBuffer&) = delete;
    AomCBuffer& operator=(const AomCBuffer&) = delete;

    void play(int volume, int pan);
    void stop();

    int32_t status = 0;  // 0 or -998 (no record)
    AomServer* server;
    AomCSession* session;
    QssAudioFormat format;
    const int32_t* gainTable;
    int32_t bytesPerFrame = 0;
    int32_t frames = 0;
    int32_t bytesPerBlock = 0;
    AomBufferRecord* record = nullptr;
    char recordName[20] = {};
    AomBlockInfo blockInfo;
    AomRenderCallback callback = nullptr;
    void* callbackArg = nullptr;
    int32_t groupKey = 0;
    int32_t volume = 127;
    int32_t pan = 64;
    DsfxDevice* device;
    int32_t playing = 0;
    AomSrcg* group = nullptr;
};

// The device side itself: one per output server.
class DsfxDevice {
public:
    explicit DsfxDevice(AomServer* server);
    virtual ~DsfxDevice();
    DsfxDevice(const DsfxDevice&) = delete;
    DsfxDevice& operator=(const DsfxDevice&) = delete;

    // Makes the device side and stores it in the server; binds it to the context's platform device
    // as its output client. False (the side stays unbound and renders nothing) without a device.
    static bool openDevice(AomServer* server);
    static void closeDevice(AomServer* server);

    // Platform callbacks (arg is the device side).
    static int prepareCallback(void* arg, const QssBlockFormat* format);
    static int renderCallback(void* arg, int32_t* block, void* info);

    void attach(QvDeviceAudio* device);
    // Sizes the mix block for frames x channels 32-bit samples; false when it cannot be had.
    bool setFormat(const AomDeviceFormat& format);
    void start();
    void requestStop();
    // One block into output (frames x channels samples); 0, or -998 without a mix block.
    int render(int32_t* output);

    bool isBound() const { return deferred.device != nullptr; }
    bool isStarted() const { return started != 0; }
    bool isStopPending() const { return deferred.stopPending != 0; }
    const AomDeviceFormat& deviceFormat() const { return format; }
    int groupCount() const { return groups.count(); }
    int bufferCount() const { return buffers.count(); }
    bool anyPlaying() const;

    AomServer* server;
    char name[256] = "Default";
    // The bound platform device and the stop the guard carries out.
    AomDeferredStop deferred;
    uint8_t started = 0;
    AomDeviceFormat format;
    float blockMilliseconds = 0.0f;
    int32_t blockMillisecondsInt = 0;
    SList groups;
    int32_t* mixBlock = nullptr;
    SList buffers;
};
