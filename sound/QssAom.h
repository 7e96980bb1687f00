#pragma once
// The audio-output mixer, client side: producers reach the one platform device only through
// sessions. A producer opens a session (QssContext::openAomSession), opens output buffers on it,
// each with its own sample format and render callback, and plays and stops them; the device side
// (sound/QssAomDevice.h) pulls one block from every playing buffer for every device block.
//
// Every session operation holds the sound-system lock through MyAomBufferGuardLockScoped, so it
// never overlaps a rendered block; the device stop that the last stopped buffer asks for runs
// when that guard has let the lock go.
//
// The mixer publishes small shared records in the base context's named-data registry:
// "AOM" (the master volume), "AOMSes<n>" per session and "AOMBuf<n>" per buffer. Another part
// changes a playing buffer's volume or pan by writing the field and setting its changed flag;
// the device side takes it at the start of the next block and clears the flag.
//
// Results that carry an object carry a status in -1024..-1 instead on failure (qvIsErrorResult):
// -999 for a missing or refused argument or a session that is not open, -998 for lack of memory.

#include <cstddef>
#include <cstdint>

#include "base/QvBase.h"
#include "sound/MyAomBufferGuard.h"
#include "sound/QssDecoder.h"  // QssAudioFormat

class QssContext;
class DsfxDevice;
class AomCSession;
class AomCBuffer;
class AomServer;
class AomSrcg;
struct AomMasterRecord;
struct AomSessionRecord;
struct AomBufferRecord;

// ---------------------------------------------------------------------------------------------
// Records exchanged with producers

// Handed to the render callback; the callback fills exactly `bytes` bytes at `block` with samples
// in its buffer's format.
struct AomBlockInfo {
    uint8_t reserved0[16] = {};
    void* block = nullptr;
    int32_t bytes = 0;
    int32_t pad = 0;
    void* user = nullptr;  // the description's callback argument
    uint8_t reserved1[8] = {};
};
static_assert(sizeof(AomBlockInfo) == 48);

// The result is ignored.
using AomRenderCallback = int (*)(AomCBuffer* buffer, AomBlockInfo* info);

// A producer's description of an output buffer; the mixer writes the "out" fields back.
struct AomBufferDesc {
    int32_t size = 112;
    int32_t tag = 0;        // in: kept with the handle
    QssAudioFormat format;  // in: 8, 16 or 32 bits; 1 or 2 channels, not more than the device
    int32_t reserved0 = 0;
    int32_t blockMilliseconds = 0;  // out: device frames x 1000 / device rate
    int32_t frames = 0;             // out: frames per buffer block
    int32_t reserved1 = 0;
    int32_t framesAgain = 0;    // out: the same
    int32_t bytesPerBlock = 0;  // out: frames x bytes per frame
    int32_t bytesPerFrame = 0;  // out: channels x bits / 8
    int32_t pad = 0;
    AomRenderCallback callback = nullptr;  // in, required
    void* callbackArg = nullptr;           // in: handed back in AomBlockInfo::user
    int32_t groupKey = 0;                  // in: kept with the buffer
    uint8_t reserved2[36] = {};
};
static_assert(sizeof(AomBufferDesc) == 112);

// Optional argument of play; without it a buffer plays at volume 127, pan 64.
struct AomPlayParams {
    int32_t size = 16;
    int32_t volume = 127;  // 0..127
    int32_t pan = 64;      // 0..127, 64 is the centre
    int32_t reserved = 0;
};
static_assert(sizeof(AomPlayParams) == 16);

// The device side's own format.
struct AomDeviceFormat {
    int32_t kind = 1;
    int32_t bits = 32;
    int32_t sampleRate = 0;
    int32_t channels = 0;
    int32_t reserved = 0;
    int32_t frames = 0;
    int32_t bytesPerFrame = 0;
    int32_t bytesPerBlock = 0;
};
static_assert(sizeof(AomDeviceFormat) == 32);

// ---------------------------------------------------------------------------------------------
// Shared records (zero-filled, registered under their names with their sizes)

// "AOM": one per server.
struct AomMasterRecord {
    uint8_t reserved0[100];
    int32_t masterVolumeRequest;  // 0..127, written by other parts
    int32_t masterVolume;         // in use: the device side copies the request at every block
    uint8_t reserved1[12];
};
static_assert(sizeof(AomMasterRecord) == 120);

// "AOMSes<n>": one per session.
struct AomSessionRecord {
    int32_t volume;  // 0..127
    int32_t reserved;
};
static_assert(sizeof(AomSessionRecord) == 8);

// "AOMBuf<n>": one per buffer.
struct AomBufferRecord {
    int32_t frames;
    int32_t bytesPerBlock;
    uint8_t reserved0[32];
    int32_t volume;  // 0..127
    int32_t volumeChanged;
    int32_t pan;  // 0..127
    int32_t panChanged;
    int32_t reserved1;
    int32_t millisecondsPerBlock;  // frames x 1000 / buffer rate
    uint8_t reserved2[8];
};
static_assert(sizeof(AomBufferRecord) == 72);

// ---------------------------------------------------------------------------------------------
// SList: the intrusive pointer list of both audio mixers. Additions go to the front, so walks see
// the newest element first. Elements are allocated when added: lists change only off the audio
// thread.

struct SListElement {
    SListElement* previous = nullptr;
    SListElement* next = nullptr;
    void* data = nullptr;
    int32_t tag = 0;
};

class SList {
public:
    using DeleteFn = void (*)(void* data);

    explicit SList(DeleteFn deleteCallback = nullptr) : onDelete(deleteCallback) {}
    ~SList() { clear(); }
    SList(const SList&) = delete;
    SList& operator=(const SList&) = delete;

    // False only when memory runs out.
    bool pushFront(void* data, int32_t tag = 0);
    bool contains(const void* data) const;
    // Unlinks the first element holding data (the data is untouched); true when found.
    bool remove(const void* data);
    // Unlinks every element, handing each one's data to the deletion callback when set.
    void clear();
    int32_t count() const { return size; }
    bool empty() const { return size == 0; }
    SListElement* head() const { return first; }

private:
    SListElement* first = nullptr;
    SListElement* last = nullptr;
    int32_t size = 0;
    DeleteFn onDelete;
};

// Walks a list from its head. next() steps on before it answers, so the caller may remove the
// element it just got.
class SListWalker {
public:
    explicit SListWalker(const SList& list) { reset(list); }
    void reset(const SList& walked) {
        current = walked.head();
        following = current ? current->next : nullptr;
    }
    void* next() {
        if (!current) return nullptr;
        void* data = current->data;
        current = following;
        following = current ? current->next : nullptr;
        return data;
    }

private:
    SListElement* current = nullptr;
    SListElement* following = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Server, sessions and handles

// Finds the group of a buffer's sample rate on the device side, or makes it.
class AomSrcgManager {
public:
    explicit AomSrcgManager(AomServer* server) : server(server) {}
    AomSrcg* findOrCreateGroup(DsfxDevice* device, const QssAudioFormat& format);

private:
    AomServer* server;
};

// One per sound-system context, for all sessions.
class AomServer : public QvBase, public AomGuardedServer {
public:
    explicit AomServer(QssContext* context);
    ~AomServer() override;

    using QvBase::init;
    // Makes the "AOM" record and the device side. False only when the base init fails or memory
    // runs out; a context without a platform device still gives a server (it renders nothing).
    bool init() override;

    // The device-side buffer, or a status: -999 for a format the device cannot play (bits other
    // than 8, 16, 32; channels outside 1..2 or above the device's) or no callback, -998 when no
    // group of the rate can be made or memory runs out.
    AomCBuffer* createBuffer(AomCSession* session, AomBufferDesc* desc);
    // Puts a buffer into its group; takes it out of its group, deleting a group left empty.
    void attach(AomCBuffer* buffer, AomSrcg* group);
    void detach(AomCBuffer* buffer);

    QssContext* context() const { return owner; }
    DsfxDevice* deviceSide() const { return device; }
    AomMasterRecord* masterRecord() const { return master; }

private:
    friend class DsfxDevice;
    DsfxDevice* device = nullptr;
    QssContext* owner;
    AomMasterRecord* master = nullptr;
    AomSrcgManager groups;
};

// The session's hold on its device-side half and its record.
class AOMClient {
public:
    explicit AOMClient(QssContext* context) : context(context) {}
    virtual ~AOMClient() = default;

    AomCSession* session = nullptr;
    char recordName[256] = {};
    QssContext* context;
    AomSessionRecord* record = nullptr;
};

// The buffer handle a producer holds.
class AOMAudioBuffer {
public:
    AOMAudioBuffer() = default;
    virtual ~AOMAudioBuffer() = default;

    AomCBuffer* buffer = nullptr;
    AOMClient* client = nullptr;
    char recordName[20] = {};
    int32_t tag = 0;
    AomBufferRecord* record = nullptr;
};

class AomSession : public QvBase {
public:
    explicit AomSession(AomServer* server) : server(server) {}
    ~AomSession() override;

    // QvBase::init, then open; a failed open is closed again. False on failure.
    bool initAndOpen();
    // 0, or -998 when the client cannot be made.
    int open();
    // -999 when not open; else closes every buffer of the session (their handles stay with their
    // owners) and answers 0.
    int close();

    AOMAudioBuffer* openBuffer(AomBufferDesc* desc);
    int closeBuffer(AOMAudioBuffer* handle);
    // Starts the buffer (and the device); 0 in every case.
    int play(AOMAudioBuffer* handle, const AomPlayParams* params);
    // -999 without a handle; else 0. The last playing buffer's stop stops the device once the
    // lock is released.
    int stop(AOMAudioBuffer* handle);
    // One format; the copy comes from qvMalloc and the caller frees it with qvFree. Null when
    // memory runs out or there is no device side.
    AomDeviceFormat* getFormats(int* count);

    AomServer* getServer() const { return server; }
    AOMClient* getClient() const { return client; }

private:
    AOMClient* client = nullptr;
    AomServer* server;
};

// Plain forms of the session operations; a null session answers -999 (null for getFormats).
AOMAudioBuffer* aomOpenBuffer(AomSession* session, AomBufferDesc* desc);
int aomCloseBuffer(AomSession* session, AOMAudioBuffer* handle);
int aomPlay(AomSession* session, AOMAudioBuffer* handle, const AomPlayParams* params);
int aomStop(AomSession* session, AOMAudioBuffer* handle);
AomDeviceFormat* aomGetFormats(AomSession* session, int* count);
