#pragma once
// The sound-system context: the one object through which every sound-producing part reaches the
// audio hardware and the shared sound state. The application makes one right after the
// process-wide QvContext, and deletes it after the main window and before the base context.
//
// It owns the platform audio device, the output and input mixer servers, the recursive
// sound-system lock that serialises the audio thread against everything else, the shared
// decoded sounds (QssSndmap), the open-dialog stack with the host soft-key menu, the host
// callback, the text catalogue, the recent-file list and a counter of live sample-data blocks.
//
// Objects of the layers above the sound system (the General MIDI bank)
// are reached through QssContextHooks, which those layers install at start-up. The mixer servers
// are made by their own session openers (openAomSession, openAimSession), which hand the context
// the server and its deleter.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>

#include "base/QvBase.h"
#include "base/QvElementList.h"
#include "base/QvMutex.h"
#include "sound/QssDecoder.h"  // QssAudioFormat, decodeFileToMemory

class QvContext;
class QvStream;
class QvDeviceAudio;
class AomServer;
class AomSession;
class AimServer;
class AimSession;
class MruList;
class StringResource;
class QvDialog;
class QssMomDls;
class QssContext;

// A sample-data block handed out by the context's allocators. Empty: null data, size 0.
struct QssDataBlock {
    void* data = nullptr;
    int32_t size = 0;
};

// Host callback: (arg, function, argument, id 1, text 1, id 2, text 2).
using QssHostCallbackFn = intptr_t (*)(void* arg, void* a, void* b, int32_t c, const char* d, int32_t e, const char* f);

// The host soft-key menu: carries the top dialog's (or the application's) two soft keys to the host, through
// the context's host callback, and a key the user picks there back to the top dialog as a key event. A soft
// key is a text and an id (0x7FFF831D the first, OK or Done; 0x7FFF831E the second, Cancel or Back); the
// dialogs' handleEvent understands the ids as it understands the keyboard's keys.
class QssHostMenuClass;
// What the host calls with the id of the key the user picked; it receives the menu it was handed with.
using QssSoftKeyPressFn = void (*)(QssHostMenuClass* menu, int32_t id);

class QssHostMenuClass {
public:
    explicit QssHostMenuClass(QssContext* context) : context(context) {}
    virtual ~QssHostMenuClass() = default;

    // A key whose text is null is absent. The present keys, in the order given, go to the host as (press
    // callback, this menu, id 1, text 1, id 2, text 2); an absent place gets id 0 and no text, so a lone
    // second key comes first. The labels stay here. The host's answer.
    virtual intptr_t setSoftKeys(const char* firstText, const char* firstLabel, int firstId, const char* secondText,
                                 const char* secondLabel, int secondId);
    // Both keys gone: (press callback, this menu, 0, "", 0, "").
    virtual intptr_t clearSoftKeys();
    // When enabled, clears the keys; the context does so when its last dialog closes.
    virtual void restore();
    void setEnabled(bool on) { enabled = on; }
    bool isEnabled() const { return enabled; }

    // A picked key: the key event of the id (data 0) is queued for the top dialog on its host surface, so it
    // reaches that dialog whatever has the keyboard focus. Nothing happens while no dialog is open.
    void press(int32_t id);
    // The press callback handed to the host.
    static void pressCallback(QssHostMenuClass* menu, int32_t id);
    // What a host does with the two pointers its callback received: calls the press callback on the menu.
    static void pressFromHost(void* callback, void* menu, int32_t id);

private:
    intptr_t report(int firstId, const char* firstText, int secondId, const char* secondText);
    QssContext* context;
    bool enabled = true;
};

// One event of the shared event feed (times in ms).
struct QssFeedEvent {
    double timeMs = 0.0;
    QssFeedEvent* next = nullptr;
    int32_t length = 0;
    uint8_t message[4] = {};     // status and up to three data bytes
    const void* data = nullptr;  // events longer than 4 bytes
};

// Services of higher layers; every entry may stay null (the context then keeps none of that).
struct QssContextHooks {
    void (*releaseGmBank)(QssMomDls* bank) = nullptr;
    // Posts the play/stop value event to an application object (the mixer's).
    bool (*postAppValue)(QvBase* app, intptr_t value) = nullptr;
};
// Installed once at start-up, before the first context is initialised.
void qssSetContextHooks(const QssContextHooks& hooks);
const QssContextHooks& qssContextHooks();

// The open record the sound maps hand to the decoder (40 bytes).
struct QssSndmapDecodeRecord {
    int32_t size = 40;
    int32_t reserved0 = 0;
    QssContext* owner = nullptr;
    uint8_t reserved[24] = {};
};
static_assert(sizeof(QssSndmapDecodeRecord) == 40);

// One sound file decoded completely into memory and shared by name through its context.
class QssSndmap : public QvBase {
public:
    QssSndmap() = default;
    ~QssSndmap() override;

    using QvBase::init;
    // Decodes the whole stream. A null name (only without owner) leaves the map unnamed.
    bool load(QssContext* owner, QvStream* stream, const char* name);
    // With an owner the last release takes the map off the owner's list and deletes it.
    void release() override;
    const char* getName() const override { return namePtr; }

    QssContext* getOwner() const { return owner; }
    const QssAudioFormat& getFormat() const { return format; }
    const void* getData() const { return data; }
    int32_t getFrames() const { return frames; }
    int32_t getBytes() const { return bytes; }
    int32_t getSampleRate() const { return format.sampleRate; }
    int32_t getChannels() const { return format.channels; }
    int32_t getBitsPerSample() const { return format.bitsPerSample; }

private:
    QssContext* owner = nullptr;
    QssAudioFormat format;
    void* data = nullptr;  // qvMalloc, owned
    int32_t frames = 0;
    int32_t bytes = 0;
    char name[256] = {};
    const char* namePtr = nullptr;
};

// A unique number for a shared record's name: counts up from 1, skipping 0 and negatives.
int32_t nextObjectNumber();
// prefix followed by n in decimal ("%s%d"), cut to outSize - 1 bytes.
// Returns the length written (cut to the buffer).
int makeObjectName(char* out, size_t outSize, const char* prefix, int32_t n);

class QssContext : public QvBase {
public:
    static constexpr int kMaxLockDepth = 10;

    QssContext();
    ~QssContext() override;

    using QvBase::init;
    bool init(QvContext* base);
    QvContext* getQvContext() const { return baseContext; }

    // The sound-system lock: recursive, its depth counted. A depth above 10 is a programming
    // error; an unlock without a lock is ignored.
    void lock();
    void unlock();
    int lockDepth() const { return depth; }
    // True while the calling thread holds the lock.
    bool isLockedByCurrentThread() const;

    // Host callback.
    void setHostCallback(QssHostCallbackFn fn, void* arg);
    intptr_t callHost(void* a, void* b, int32_t c, const char* d, int32_t e, const char* f);
    QssHostMenuClass* hostMenu() const { return menu; }

    // Takes the text catalogue over; the context deletes it (a previous one at once).
    void setStrings(StringResource* strings);
    StringResource* getStrings() const { return strings; }
    MruList* recentFiles() const { return mru; }

    // The platform audio device, made on the first call from the platform default format and
    // the configured block frames and buffer count; null when it cannot be made.
    QvDeviceAudio* getAudioDevice();
    // Installs a device made elsewhere (the plug-in's host-driven device); the context owns it.
    // Install it before the first output or input session: a mixer bound to the device it replaces
    // is left unbound and renders (or delivers) nothing.
    void setAudioDevice(QvDeviceAudio* device);
    QvDeviceAudio* audioDeviceIfAny() const { return audioDevice; }
    // The default audio format as this core sees it: the installed device's fixed engine rate, when it has
    // one, in place of the process's rate (one process may hold several cores, each at its own rate).
    void audioFormat(int* outRate, int* outChannels, int* inRate, int* inChannels, int* frames, int* buffers) const;
    bool deviceHasInput();

    // 256..8192 frames and 2..32 buffers; anything else is refused and changes nothing.
    // 0 = not set (the platform default). A change counts for devices made afterwards.
    void setBlockFrames(int frames);
    void setBlockBuffers(int count);
    int blockFrames() const { return configuredFrames; }
    int bufferCount() const { return configuredBuffers; }

    void setSampleRate(int rate);
    int sampleRate() const { return engineSampleRate; }
    int bitsPerSample() const { return 16; }
    int channelCount() const { return 2; }
    int defaultPolyphony() const { return 64; }

    void setDlsDefred(bool on) { dlsDefredFlag = on ? 1 : 0; }
    bool dlsDefred() const { return dlsDefredFlag != 0; }

    // Mixer sessions; each opener makes its server on first use and stores it with
    // setAomServer / setAimServer (the context deletes it through the deleter given).
    AomSession* openAomSession();
    AimSession* openAimSession();
    AomServer* aomServerIfAny() const { return aomServer; }
    AimServer* aimServerIfAny() const { return aimServer; }
    void setAomServer(AomServer* server, void (*deleter)(AomServer*));
    void setAimServer(AimServer* server, void (*deleter)(AimServer*));

    // Application objects (not owned).
    void addApp(QvBase* app);
    bool removeApp(QvBase* app);
    QvBase* lastApp() const;
    QvBase* firstApp() const;
    // The plug-in's transport: posts play (true) or a forced stop (false) to the first application
    // object, which acts on the message thread. False when there is none.
    bool setAppPlaying(bool playing);

    // Open-dialog stack (not owned); the tail is the top dialog.
    void pushDialog(QvDialog* dialog);
    QvDialog* topDialog() const;
    void popDialog(QvDialog* dialog);
    int openDialogCount() const { return dialogs.count(); }

    // Sample-data blocks. allocAudioData: count x size zeroed bytes; allocData: size bytes, not
    // cleared. A refused or failed allocation leaves the block empty and is not counted.
    void allocAudioData(int count, int size, QssDataBlock* block);
    void allocData(int size, QssDataBlock* block);
    void freeAudioData(QssDataBlock* block);
    int liveBlockCount();

    // Shared decoded sounds.
    static QssSndmap* createSndmap(QssContext* owner, QvStream* stream, const char* name);
    QssSndmap* findOrLoadSndmap(QvStream* stream, const char* name);
    void releaseSndmap(QssSndmap* map);
    int sndmapCount() const { return sndmaps.count(); }

    // General MIDI bank: the bank file's bytes and the bank object, filled by the first
    // renderer that needs them; freed (when owned) and released with the context.
    void* gmBankBytes = nullptr;
    int32_t gmBankSize = 0;
    uint8_t gmBankOwnsBytes = 1;
    QssMomDls* gmBank = nullptr;

    // Shared event feed read by the software renderers.
    uint8_t eventFeedOn = 0;
    double eventFeedStartMs = 0.0;
    QssFeedEvent* eventFeedFirst = nullptr;

    // Start-up state of the plug-in and the content loader.
    bool skinArchiveRegistered = false;
    bool builtinArchivesRegistered = false;
    bool builtinContentRegistered = false;
    bool midiInput = false;

private:
    QvContext* baseContext = nullptr;
    TQvElementList<QssSndmap> sndmaps;
    int32_t engineSampleRate = 22050;
    TQvElementList<QvBase> apps;
    TQvElementList<QvDialog> dialogs;
    QvMutex soundLock;
    int32_t depth = 0;
    std::atomic<std::thread::id> lockOwner{};
    AomServer* aomServer = nullptr;
    void (*aomServerDeleter)(AomServer*) = nullptr;
    AimServer* aimServer = nullptr;
    void (*aimServerDeleter)(AimServer*) = nullptr;
    QvDeviceAudio* audioDevice = nullptr;
    QssHostCallbackFn hostFn = nullptr;
    void* hostArg = nullptr;
    QssHostMenuClass* menu = nullptr;
    uint8_t dlsDefredFlag = 0;
    QvMutex memoryLock;
    int32_t liveBlocks = 0;
    // Counts and hands out a block just allocated, or leaves the block empty when data is null.
    void holdBlock(QssDataBlock* block, void* data, int32_t size);
    MruList* mru = nullptr;
    int32_t configuredFrames = 0;
    int32_t configuredBuffers = 0;
    StringResource* strings = nullptr;
};

// Holds the sound-system lock for a scope; without a context it holds nothing.
class SoundLock {
public:
    explicit SoundLock(QssContext* context) : context(context) {
        if (context) context->lock();
    }
    ~SoundLock() {
        if (context) context->unlock();
    }
    SoundLock(const SoundLock&) = delete;
    SoundLock& operator=(const SoundLock&) = delete;

private:
    QssContext* context;
};

// With a context and a non-empty name the context's shared map of that name; otherwise an
// unnamed, unlisted map. Null when the stream cannot be decoded.
QssSndmap* loadSndmap(QvStream* stream, const char* name, QssContext* context);
