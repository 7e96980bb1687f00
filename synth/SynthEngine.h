#pragma once
// The DLS wavetable synth: one line per MIDI channel (or per port and channel), a shared pool of
// wavetable tone generators, reverb and chorus send buses, and the FX attached to lines or to
// the whole output. It renders in fixed 10 ms slices; blocks of any length are served from the
// slices, the part of a slice that does not fit waiting in a tail for the next block. Samples
// are 8.24 throughout. Instruments are not copied: the engine asks its DLS bank (and its owner's
// bank map) for them and for the data of each note.

#include <cstdint>
#include <memory>

#include "base/QvMutex.h"
#include "dsp/NoteRecords.h"
#include "fx/FxToneSynth.h"
#include "midi/QssMom.h"
#include "sound/QssStreamRecord.h"

class QssContext;
class QssFxP;
class QssFxPTg;
class QssFastMem;
class QssMomDls;
class QssMomRSoft;
class SynthFxQueue;
class ZSynthEngine;
class ZSynthInstrument;

// Told about each block's incoming event list and about each event before it is played.
class IZSynthObserver {
public:
    virtual ~IZSynthObserver() = default;
    virtual void observe(void* userData, const MomEvent* events) = 0;
};
struct ZSynthObserverRecord {
    void* userData = nullptr;
    IZSynthObserver* observer = nullptr;
};

// The fixed low-pass FIR of the dry mix and the buses: per channel the last four inputs.
struct SynthLowPassState {
    int32_t values[8] = {};
};
// Runs over frames frames of buffer, then over sliceFrames - frames frames of tail (when given).
void synthLowPass(int32_t* buffer, SynthLowPassState& state, int32_t* tail, int frames, int sliceFrames, int channels);
// out[i] += in[i] x level / 128 (0 nothing, 127 unchanged).
void synthMixLevel(int count, const int32_t* in, int32_t* out, int32_t level);
// 256 gains: left for pan 0..127, then right.
const int32_t* synthPanTable();
// Thousandths of a cent to Q20 semitones (0 for "not given"); 64-bit so that large depths do not wrap.
int32_t synthScaleDepth(int32_t milliCents);
// The reduced General MIDI maps: a program (-1: not playable) and a drum key (-1: no note).
int32_t reducedGmProgram(int32_t program);
int32_t reducedGmDrumKey(int32_t key);

// One send bus: a buffer the lines send into and the effect unit that runs over it once a slice.
class QssMomRSoftDls1Mixer : public QvBase {
public:
    static QssMomRSoftDls1Mixer* create(const char* classPath, int frames, int channels, int sampleRate,
                                        QssContext* context);
    ~QssMomRSoftDls1Mixer() override;

    using QvBase::init;
    virtual bool init(const char* classPath, int frames, int channels, int sampleRate, QssContext* context);

    void send(const int32_t* samples, int32_t level);
    void process();
    void addTo(int32_t* out, int frames, int32_t* tail);
    int32_t* buffer() const { return buffer_; }
    int setParameter(int id, intptr_t value);
    QssFxP* unit() const { return unit_; }
    bool hasInput() const { return hasInput_ != 0; }

private:
    int channels = 0;
    int sampleRate = 0;
    int frames = 0;
    int32_t* buffer_ = nullptr;
    int cleared = 0;
    QssFxP* unit_ = nullptr;
    int hasInput_ = 0;
};

// The pool of voices every line takes its tone generators from.
class ZSynthDlsNotePool {
public:
    struct Slot {
        QssFxPTg* unit = nullptr;
        ZSynthInstrument* owner = nullptr;
        int32_t lineIndex = 0;
        int32_t linePriority = 0;
        int64_t allocationOrder = -1;
        int64_t releaseOrder = -1;
    };

    ZSynthDlsNotePool(int maxVoices, int sampleRate, int sliceFrames, QssContext* context);
    virtual ~ZSynthDlsNotePool();

    // True when the slot array exists (a slot without unit is simply never used).
    bool valid() const { return slots != nullptr; }
    QssFxPTg* allocate(ZSynthInstrument* line, int32_t lineIndex, int32_t priority);
    void release(QssFxP* unit);
    void markReleased(QssFxP* unit);
    int unitsOf(const ZSynthInstrument* line, QssFxPTg** out) const;
    void setLimit(int n);
    void setPriorityMode(bool on) { priorityMode = on ? 1 : 0; }
    int countVoices(int kind) const;

    int slotCount() const { return slotCount_; }
    int maxVoices() const { return maxVoices_; }
    int limit() const { return limit_; }
    int usedSlots() const { return usedSlots_; }
    bool inPriorityMode() const { return priorityMode != 0; }
    const Slot& slot(int i) const { return slots[i]; }

private:
    int pickVictim(int pass) const;
    int slotOf(const QssFxP* unit) const;

    int maxVoices_ = 0;
    int slotCount_ = 0;
    int limit_ = 0;
    int usedSlots_ = 0;
    int32_t releaseCounter = 0;
    int64_t allocationCounter = 0;
    uint8_t priorityMode = 0;
    Slot* slots = nullptr;
};

// One synth line: a MIDI channel's patch, controllers and voices.
class ZSynthInstrument {
public:
    ZSynthInstrument(ZSynthEngine* engine, int lineIndex, int sampleRate, int channels, int sliceFrames,
                     ZSynthDlsNotePool* pool, int maxVoices);
    virtual ~ZSynthInstrument();

    // Allocates the voice list and, when the engine may filter lines, the line filter: everything the line needs
    // while it plays, so that no note or controller has to make anything. 0 or -998.
    int init();
    // Under the engine lock, before the line is dropped: its voices go back to the pool at once and its FX are
    // left to the line that replaces it; afterwards nothing the render reads is touched by the line again.
    void detach();

    // 1 when the message was used.
    int handleMidi(int status, int data1, int data2);
    int noteOn(int key, int velocity);
    int noteOff(int key);
    void allNotesOff();
    void allSoundOff();
    void releaseHeldKeys();
    void refreshVoices();
    void waveReleased(const void* data);
    void resetControllers();
    // Puts the line filter to use with its starting settings (once; a line without filter unit has none).
    void ensureLineFilter();
    // Renders one slice: the first frames frames are added to out, the rest to tail. The chorus send.
    int32_t render(int32_t* out, int32_t* tail, int frames, bool reverbOn, bool chorusOn);

    // Attached FX (not owned except where the engine says so), each configured here for the slice, on the thread
    // that attaches it, never in the render.
    void attachFx(QssFxP* unit, QssFxP* network, QssFxP* set);

    // State the engine, the messages and the tests read.
    int lineIndex = 0;
    DlsSampleDataLookup lookup;
    DlsSampleDataLookupControllers controllers;
    ChannelPatchState patch;
    int32_t volume = 0x1000000;
    int32_t sustain = 0;
    uint8_t heldByPedal[128] = {};
    int32_t panGainLeft = 0x1000000;
    int32_t panGainRight = 0x1000000;
    int32_t pan = 64;
    int32_t panOffset = 0;
    int32_t modulation = 0;
    uint8_t rpn[6] = {};  // data MSB, data LSB, number LSB, number MSB, NRPN selected, RPN selected
    int32_t spMidiMuted = 0;
    int32_t priority = 0;
    int32_t spMidiAllowed = 0;
    int32_t spMidiCumulative = 0;
    int32_t expression = 0x1000000;
    int32_t bendRange = 200;
    int32_t bendActive = 0;
    int32_t bend = 0;
    uint8_t dlsFilterActive = 0;
    uint8_t ccFilterActive = 0;
    QssFxP* lineFilter = nullptr;  // made with the line; in use once a note's cutoff or a controller asks for it
    uint8_t filterInUse = 0;
    int32_t filterCutoff = kDlsNotGiven;
    int32_t brightness = 1 << 20;
    int32_t previousKey = -1;
    int32_t active = 0;
    uint8_t panEnabled = 1;
    uint8_t chorusSendEnabled = 1;
    uint8_t reverbSendEnabled = 1;
    int32_t reverbSend = 40;
    int32_t chorusSend = 0;
    int32_t forceCustomLookup = 0;
    int32_t muted = 0;

    int voiceCount() const { return voiceCount_; }
    QssFxPTg* voice(int i) const { return voices[i]; }
    QssFxP* lineSet() const { return lineSet_; }
    int channelCount() const { return channels; }
    // The line's network and set as given, configured already (the audio thread's swap).
    void swapFx(QssFxP* network, QssFxP* set) {
        lineNetwork = network;
        lineSet_ = set;
    }

private:
    void controlChange(int controller, int value);
    void applyRpn();
    void filterControl(int controller, int value);
    void dryMix(int32_t* out, int32_t* tail, int frames, bool reverbAllowed, bool chorusAllowed);
    void fxMix(int32_t* out, int32_t* tail, int frames, bool reverbAllowed, bool chorusAllowed);
    void fillStereo();
    void addSlice(const int32_t* source, int32_t* out, int32_t* tail, int frames) const;
    void sends(const int32_t* buffer, bool reverbAllowed, bool chorusAllowed);
    void configureFx(QssFxP* unit, int channels) const;

    const int32_t* volumeTable = nullptr;
    ZSynthEngine* engine = nullptr;
    ZSynthDlsNotePool* notePool = nullptr;
    QssFxPTg** voices = nullptr;
    int voiceCount_ = 0;
    int voicesChanged = 0;
    int sampleRate = 0;
    int channels = 0;
    int32_t* monoBuffer = nullptr;
    int32_t* stereoBuffer = nullptr;
    int sliceFrames = 0;
    int maxVoices = 0;
    QssFxP* lineUnit = nullptr;
    QssFxP* lineNetwork = nullptr;
    QssFxP* lineSet_ = nullptr;
};

class ZSynthEngine : public IQssToneSynthEngine {
public:
    static constexpr int kDefaultLines = 16;
    static constexpr int kReverbType = 1024;

    explicit ZSynthEngine(QssContext* context);
    ~ZSynthEngine() override;

    // 0, -999 (no record or no DLS bank) or -998 (no memory).
    int init(QssMomRSoft* owner, StreamOpenRecord* openRecord);
    // Rebuilds the lines. The new lines are made first, off the lock, and swapped in under it; the old ones are
    // freed after it. 0, -999 for a count below 1, or -998 when memory runs short, which leaves the old lines
    // and their count as they were.
    int setLineCount(int count);
    // The sound-system lock (the engine's own when it has no sound context); recursive.
    void lock();
    void unlock();
    class Lock {
    public:
        explicit Lock(ZSynthEngine& e) : engine(e) { engine.lock(); }
        ~Lock() { engine.unlock(); }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        ZSynthEngine& engine;
    };

    // The option operations take the lock themselves.
    int32_t setMasterVolume(int volume);
    void setPolyphony(int n);
    void setDryFilter(bool on);
    void setTranspose(int semitones);
    void setKeyOffset(int key);
    void setLookupMode(int mode);
    void muteLine(int line, bool muted);
    void setBlockObserver(const ZSynthObserverRecord* record);
    void setEventObserver(const ZSynthObserverRecord* record);
    // Configured for the block format at once, on the calling thread.
    void setPostUnit(QssFxP* unit);
    // The block format's length in frames: the master network and the post unit are configured for it here, on
    // the calling thread, so that the render never has to. 0, or -999 for a length below 1.
    int setBlockFrames(int frames);
    // Line FX: a unit (not owned), a network and a network set (retained, released by the engine).
    int setLineUnit(int line, QssFxP* unit);
    int setLineNetwork(int line, QssFxP* network);
    int setLineSet(int line, QssFxP* set);
    void setMasterNetwork(QssFxP* network);
    // The owner takes its events from a mirror of the shared feed instead of the block's list.
    void setOwnerMirrored(bool mirrored);
    int countVoices(int kind);
    void waveReleased(const void* data);
    void refreshInstruments();
    void relookupInstruments();
    void setOwnerTimeScale(int32_t value);
    void rebaseOwnerTimeScale();
    void reset();

    // Renders one block. frames < 0 means the block format's length; a block of another length passes the
    // master network and the post unit by, which are configured for the block format only.
    void render(QssMomRSoft* owner, int32_t* out, MomBlockInfo* blockContext, int frames = -1);

    // Plays one event now (short or long message), as the render loop does.
    void playEvent(const MomEvent* event);
    void dispatchShort(uint32_t message);
    void handleLongMessage(const uint8_t* bytes, int length);

    bool resolveInstrument(const ChannelPatchState& patch, int force, DlsSampleDataLookup& lookup) override;
    int prepareNote(DlsSampleDataLookup& lookup, int32_t key, int32_t velocity, int32_t previousKey,
                    DlsNoteData& noteData, DlsNoteArticulationInfo& articulation, QSS_FXSYNTH_NOTEINFO& noteInfo,
                    DlsSampleDataLookupControllers& controllers) override;

    // Read by the lines, the tests and the renderer.
    int lineCount() const { return lineCount_; }
    ZSynthInstrument* line(int i) const { return (i >= 0 && i < lineCount_) ? lines[i] : nullptr; }
    ZSynthDlsNotePool* pool() const { return notePool; }
    QssMomRSoftDls1Mixer* reverbBus() const { return reverb; }
    QssMomRSoftDls1Mixer* chorusBus() const { return chorus; }
    // The FX installed on a line (null out of range) and on the whole output.
    QssFxP* lineUnitOf(int i) const { return (i >= 0 && i < lineCount_) ? lineUnits[i] : nullptr; }
    QssFxP* lineNetworkOf(int i) const { return (i >= 0 && i < lineCount_) ? lineNetworks[i] : nullptr; }
    QssFxP* lineSetOf(int i) const { return (i >= 0 && i < lineCount_) ? lineSets[i] : nullptr; }
    QssFxP* masterNetworkOf() const { return masterNetwork; }
    QssFxP* postUnitOf() const { return postUnit; }
    int sliceFramesCount() const { return sliceFrames; }
    int tailFramesCount() const { return tailFrames; }
    int slicesRendered() const { return sliceCounter; }
    int sampleRateHz() const { return sampleRate; }
    int channelCount() const { return channels; }
    QssContext* soundContext() const { return context; }
    int32_t* monoSlice() const { return monoBuffer; }
    // On the audio thread, under the engine lock: a unit configured already takes the place of the line's
    // network, set or the master network, with the caller's reference; the one it replaces comes back with
    // the engine's, for the caller to release off the audio thread. Out of range: the unit itself comes back.
    QssFxP* swapLineNetwork(int index, QssFxP* network);
    QssFxP* swapLineSet(int index, QssFxP* set);
    QssFxP* swapMasterNetwork(QssFxP* network, int32_t configuredFrames);
    // The marker texts that build networks while the engine renders on the audio thread.
    SynthFxQueue* fxQueue() const { return fxQueue_.get(); }
    int32_t* stereoSlice() const { return stereoBuffer; }

    const int32_t* volumeTable = nullptr;
    int32_t blockFrames = 0;
    uint8_t dryFilterOn = 1;
    uint8_t dlsFilterAllowed = 0;
    uint8_t ccFilterAllowed = 0;
    uint8_t chorusOn = 0;
    uint8_t reverbOn = 0;
    int32_t chorusToReverb = 0;
    int32_t maxPolyphony = 0;
    int32_t polyphony = 0;
    uint8_t spMidi = 0;
    int32_t masterGain = 0x1000000;
    int32_t reducedGm = 0;
    QssMomDls* dlsBank = nullptr;
    int32_t transpose = 0;
    int32_t lookupMode = 0;
    int32_t keyOffset = 0;

private:
    friend class ZSynthInstrument;
    bool lookupThroughOwner(const ChannelPatchState& patch, DlsSampleDataLookup& lookup);
    void handleMip(const uint8_t* bytes, int length);
    void applySpMidiLimits();
    void renderSlice(int32_t* position, int n);
    void playChain(const MomEvent* chain);
    void freeLines();
    void configureBlockUnit(QssFxP* unit, int32_t& readyFrames) const;

    StreamOpenRecord openRecord{};
    SynthLowPassState dryFilterState, reverbFilterState, chorusFilterState;
    int32_t* tailBuffer = nullptr;
    int32_t tailFrames = 0;
    int32_t tailRead = 0;  // frames of the tail already handed out
    int32_t slicePosition = 0;
    int32_t sliceTime = 0;
    int32_t sampleRate = 0;
    int32_t slicesPerSecond = 100;
    int32_t sliceFrames = 0;
    int32_t sliceMs = 10;
    int32_t sliceSamples = 0;
    int32_t channels = 0;
    int32_t sliceCounter = 0;
    QssMomRSoft* owner = nullptr;
    int lineCount_ = 0;
    ZSynthInstrument** lines = nullptr;
    ZSynthDlsNotePool* notePool = nullptr;
    int32_t* monoBuffer = nullptr;
    int32_t* stereoBuffer = nullptr;
    QssMomRSoftDls1Mixer* reverb = nullptr;
    QssMomRSoftDls1Mixer* chorus = nullptr;
    QssFxP** lineUnits = nullptr;
    QssFxP** lineNetworks = nullptr;
    QssFxP** lineSets = nullptr;
    QssFxP* masterNetwork = nullptr;
    int32_t masterNetworkReady = 0;
    QssFxP* postUnit = nullptr;
    int32_t postUnitReady = 0;
    ZSynthObserverRecord blockObserver;
    ZSynthObserverRecord eventObserver;
    uint8_t ownerMirrored = 0;
    QssContext* context = nullptr;
    QvMutex ownLock;  // the lock of an engine without sound context
    QssFastMem* memory = nullptr;
    std::unique_ptr<SynthFxQueue> fxQueue_;
};

// Installs the engine access of the wavetable tone generator, and the sound-system lock as the guard of the
// renderers' bank maps (idempotent).
void installSynthEngineAccess();
