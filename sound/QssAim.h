#pragma once
// The audio-input mixer: hands the platform device's captured sound to any number of clients, each
// in the sample format it asked for. It mirrors the output mixer the other way round: clients open
// a session (QssContext::openAimSession) and input buffers on it; the device side (DsidDevice) is
// the platform device's input client, and for every captured block it converts once per client
// sample rate (one SampleRateConversionGroup per rate), then per buffer to the buffer's channel
// count and sample width, optionally through an FX unit, and calls the buffer's callback.
//
// Samples inside are 8.24; the device widens its 16-bit capture by a shift of 9. No level or pan
// is applied: the levels of the shared records ("AIM", "AIMSes<n>", "AIMBuf<n>") are not read.
//
// Every session operation holds the sound-system lock through MyAimBufferGuardLockScoped; the
// capture callback takes the same lock, so distribution never overlaps a change of buffers, groups
// or FX units. The platform input is started under the lock and stopped only after the guard has
// let it go (stopping waits for the capture thread, which may wait for the lock). All blocks and
// converters are made when buffers are opened: the capture path allocates nothing.
//
// Results that carry an object carry a status in -1024..-1 instead on failure (qvIsErrorResult):
// -999 for a missing or refused argument or a session that is not open, -998 for lack of memory.

#include <cstddef>
#include <cstdint>

#include "base/QvBase.h"
#include "sound/QssAom.h"      // SList
#include "sound/QssDecoder.h"  // QssAudioFormat

class QssContext;
class QssFxP;
class QvDeviceAudio;
class QvDspLibSrconv;
class AimServer;
class AimCSession;
class AimCBuffer;
class DsidDevice;
struct QssBlockFormat;

// ---------------------------------------------------------------------------------------------
// Records exchanged with clients

// Handed to the callback: the block in the buffer's format and the description's user pointer.
struct AimBlockInfo {
    void* block = nullptr;
    int32_t bytes = 0;
    int32_t pad = 0;
    void* user = nullptr;
};

// Called on the capture thread under the sound-system lock; the result is ignored.
using AimCallback = int (*)(AimCBuffer* buffer, AimBlockInfo* info);

// A client's description of an input buffer; the mixer writes the "out" fields back.
struct AimBufferDesc {
    int32_t size = 72;
    int32_t tag = 0;        // in: kept with the handle
    QssAudioFormat format;  // in: 8, 16 or 32 bits, a rate above 0, 1 or 2 channels
    int32_t reserved0 = 0;
    int32_t blockMilliseconds = 0;  // out: device frames x 1000 / device rate
    int32_t frames = 0;             // out: frames per buffer block
    int32_t framesAgain = 0;        // out: the same
    int32_t bytesPerBlock = 0;      // out: frames x bytes per frame
    int32_t bytesPerFrame = 0;      // out: channels x 1, 2 or 4
    AimCallback callback = nullptr;  // in
    void* reserved1 = nullptr;
    void* user = nullptr;  // in: handed back in AimBlockInfo::user
};
static_assert(sizeof(AimBufferDesc) == 72);

// What getFormats answers: the device side's own format.
struct AimDeviceFormat {
    int32_t kind = 1;
    int32_t bits = 32;
    int32_t sampleRate = 0;
    int32_t channels = 0;
    int32_t reserved = 0;
    int32_t frames = 0;
    int32_t bytesPerFrame = 0;
    int32_t bytesPerBlock = 0;
};
static_assert(sizeof(AimDeviceFormat) == 32);

// Flag bit 0 of setBufferFx: the unit runs after the channel step (it sees the client's channel
// count); without it the unit sees the device's channel count, before any change of width.
constexpr int AIM_FX_AFTER_CHANNELS = 1;

// ---------------------------------------------------------------------------------------------
// Shared records (zero-filled, registered under their names)

struct AimMasterRecord {  // "AIM"
    int32_t level;        // 127
    uint8_t reserved[116];
};
struct AimSessionRecord {  // "AIMSes<n>"
    int32_t level;         // 127
    int32_t reserved;
};
struct AimBufferRecord {  // "AIMBuf<n>"
    int32_t frames;
    int32_t bytesPerBlock;
    int32_t level;   // 127
    int32_t pan;     // 64
    int32_t active;  // 1 while started
    uint8_t reserved[44];
};

// ---------------------------------------------------------------------------------------------
// Device side

// The buffers of one client sample rate: the block is rate-converted once for all of them.
class SampleRateConversionGroup {
public:
    SampleRateConversionGroup(DsidDevice* device, int32_t rate);
    ~SampleRateConversionGroup();
    SampleRateConversionGroup(const SampleRateConversionGroup&) = delete;
    SampleRateConversionGroup& operator=(const SampleRateConversionGroup&) = delete;

    bool valid() const { return status == 0; }
    // The device block into `result` at the client rate (device channels).
    void convert(const int32_t* deviceBlock);

    int32_t status = 0;  // 0, -999 (no converter) or -998 (no memory)
    DsidDevice* device;
    int32_t sampleRate;
    QvDspLibSrconv* converter = nullptr;  // null when the rates are equal
    int32_t frames = 0;                   // client-rate frames per block
    uint8_t convertedThisBlock = 0;
    SList buffers;
    int32_t* deviceCopy = nullptr;  // device frames x device channels
    int32_t* converted = nullptr;   // frames x device channels
    int32_t* twoChannelA = nullptr;  // frames x 2
    int32_t* twoChannelB = nullptr;  // frames x 2
    const int32_t* result = nullptr;
};

class SrcgManager {
public:
    explicit SrcgManager(AimServer* server) : server(server) {}
    // The group of the rate on the device side, made when absent; null when it cannot be.
    SampleRateConversionGroup* findOrCreateGroup(DsidDevice* device, int32_t rate);

private:
    [[maybe_unused]] AimServer* server;
};

class AimCBuffer {
public:
    AimCBuffer(AimServer* server, AimCSession* session, AimBufferDesc* desc, DsidDevice* device,
               SampleRateConversionGroup* group);
    ~AimCBuffer();
    AimCBuffer(const AimCBuffer&) = delete;
    AimCBuffer& operator=(const AimCBuffer&) = delete;

    void start();
    void stop();
    // 0; -998 (unit left detached) when its work block cannot be had.
    int setFx(QssFxP* unit, int flags);
    // Converts the group's result for this buffer and calls the callback.
    void deliver();
    void deliverDeviceBlock(const int32_t* block, int32_t bytes);

    int32_t status = 0;  // 0 or -998
    AimServer* server;
    AimCSession* session;
    DsidDevice* device;
    SampleRateConversionGroup* group;
    QssAudioFormat format;
    int32_t bytesPerFrame = 0;
    int32_t frames = 0;
    int32_t bytesPerBlock = 0;
    uint8_t* clientBlock = nullptr;  // bytes per block + 7, zeroed
    AimCallback callback = nullptr;
    void* user = nullptr;
    AimBlockInfo info;
    QssFxP* fx = nullptr;
    int32_t fxFlags = 0;
    int32_t* fxWork = nullptr;
    uint8_t active = 0;
    AimBufferRecord* record = nullptr;
    char recordName[20] = {};

private:
    void call();
};

class AimCSession {
public:
    explicit AimCSession(AimServer* server);
    ~AimCSession();
    AimCSession(const AimCSession&) = delete;
    AimCSession& operator=(const AimCSession&) = delete;

    // The new buffer, or a status.
    AimCBuffer* openBuffer(AimBufferDesc* desc);
    void closeBuffer(AimCBuffer* buffer);

    AimServer* server;
    int32_t status = 0;
    SList buffers;
    AimSessionRecord* record = nullptr;
    char recordName[256] = {};
};

// The device side itself: the platform device's input client.
class DsidDevice {
public:
    explicit DsidDevice(AimServer* server);
    ~DsidDevice();
    DsidDevice(const DsidDevice&) = delete;
    DsidDevice& operator=(const DsidDevice&) = delete;

    static int prepareCallback(void* arg, const QssBlockFormat* format);
    static int captureCallback(void* arg, const int32_t* block, void* info);

    void attach(QvDeviceAudio* device);
    void setFormat();
    void start();
    void requestStop();
    void distribute(const int32_t* block);
    bool anyActive() const;

    bool isBound() const { return platform != nullptr; }
    bool isRunning() const { return running != 0; }
    bool isStopPending() const { return stopPending != 0; }
    int groupCount() const { return groups.count(); }
    int bufferCount() const { return buffers.count(); }
    // Group conversions carried out since the device side was made (for tests and diagnostics).
    int64_t conversionCount() const { return conversions; }

    AimServer* server;
    char name[16] = "Default";
    QvDeviceAudio* platform = nullptr;
    AimDeviceFormat format;
    int32_t announcedBytes = 0;
    SList groups;
    SList buffers;
    uint8_t running = 0;
    uint8_t stopPending = 0;
    // A guard is stopping the input outside the lock; a start meanwhile asks it to start again.
    uint8_t stopping = 0;
    uint8_t restart = 0;
    int64_t conversions = 0;
};

// ---------------------------------------------------------------------------------------------
// Server, sessions and handles

class AimServer : public QvBase {
public:
    explicit AimServer(QssContext* context);
    ~AimServer() override;

    using QvBase::init;
    // Registers "AIM" and opens the device side; a context without a platform device still gives
    // a server (no block ever arrives). False only when the base init fails or memory runs out.
    bool init() override;
    void lock();
    void unlock();

    void openDevice();
    void closeDevice();
    AimCBuffer* createBuffer(AimCSession* session, AimBufferDesc* desc);
    // Takes a buffer out of its group, deleting a group left empty.
    void detach(AimCBuffer* buffer);

    QssContext* context() const { return owner; }
    DsidDevice* deviceSide() const { return device; }

private:
    QssContext* owner;
    DsidDevice* device = nullptr;
    AimMasterRecord* master = nullptr;
    SrcgManager groups;
};

// Holds the sound-system lock for one session operation; releasing it carries out a device
// stop that the operation asked for (only the outermost hold on this thread does).
class MyAimBufferGuardLockScoped {
public:
    explicit MyAimBufferGuardLockScoped(AimServer* server);
    ~MyAimBufferGuardLockScoped();
    MyAimBufferGuardLockScoped(const MyAimBufferGuardLockScoped&) = delete;
    MyAimBufferGuardLockScoped& operator=(const MyAimBufferGuardLockScoped&) = delete;

private:
    AimServer* server;
};

class AIMClient {
public:
    explicit AIMClient(QssContext* context) : context(context) {}
    virtual ~AIMClient() = default;

    QssContext* context;
    AimCSession* session = nullptr;
    char recordName[256] = {};
    AimSessionRecord* record = nullptr;
};

class AIMAudioBuffer {
public:
    AIMAudioBuffer() = default;
    virtual ~AIMAudioBuffer() = default;

    AIMClient* client = nullptr;
    AimCBuffer* buffer = nullptr;
    char recordName[20] = {};
    int32_t tag = 0;
    AimBufferRecord* record = nullptr;
};

class AimSession : public QvBase {
public:
    explicit AimSession(AimServer* server) : server(server) {}
    // Closes the device-side session (and its remaining buffers; their handles stay).
    ~AimSession() override;

    // QvBase::init, then the client and its device-side session. False on failure.
    bool open();

    // One format record (qvMalloc, the caller frees it with qvFree) and *count 1; null and *count 0
    // when the device side is bound to no platform device or memory runs out.
    AimDeviceFormat* getFormats(int* count);
    AIMAudioBuffer* openBuffer(AimBufferDesc* desc);
    int closeBuffer(AIMAudioBuffer* handle);
    int startBuffer(AIMAudioBuffer* handle);
    int stopBuffer(AIMAudioBuffer* handle);
    int setBufferFx(AIMAudioBuffer* handle, QssFxP* unit, int flags);

    AimServer* getServer() const { return server; }
    bool isOpen() const { return client && client->session; }

private:
    AimServer* server;
    AIMClient* client = nullptr;
};

// The forwarders through which the mixer application reaches a session; a null session answers
// -999 (null for getFormats).
AIMAudioBuffer* aimSessionCreateBuffer(AimSession* session, AimBufferDesc* desc);
int aimSessionCloseBuffer(AimSession* session, AIMAudioBuffer* buffer);
AimDeviceFormat* aimSessionGetFormats(AimSession* session, int* count);
int aimSessionStartClient(AimSession* session, AIMAudioBuffer* buffer, int ignored);
int aimSessionStopClient(AimSession* session, AIMAudioBuffer* buffer);
