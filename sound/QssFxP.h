#pragma once
// Base class of everything that processes or produces one audio block at a time: effects, tone
// generators, controllers, FX networks and junctions, stream units, the composition unit and the
// observer unit. Engine audio is interleaved int32 in 8.24 (0x1000000 = full scale); levels are
// 8.24 too. Every unit has a dry level (parameter id 0) and a wet level (id 1).
//
// Protocol: new -> init(open record) (the creator deletes the unit when it fails) -> configure
// (again whenever the block format changes) -> process, block by block, on the audio thread
// -> release. The base has no lock: callers hold the sound-system lock around changes the
// audio thread can see.
//
// A derived unit that overrides init(const QssFxPOpenRecord*) should add `using QssFxP::init;`
// so that QvBase::init() stays visible.

#include <cstddef>
#include <cstdint>

#include "base/QvBase.h"

// The block format handed to configure (and to audio device clients): six int32 fields.
struct QssBlockFormat {
    int32_t size = 24;
    int32_t sampleRate = 0;
    int32_t channels = 0;  // 1 or 2
    int32_t frames = 0;    // frames per block
    int32_t samples = 0;   // frames x channels
    int32_t bytes = 0;     // samples x 4: one block of 32-bit samples
};
static_assert(sizeof(QssBlockFormat) == 24);

// The open record every unit's init receives. The caller zero-fills it and sets size; the base
// reads at most the first 40 bytes and keeps userData (the sound-system context). The other
// fields belong to the derived units.
struct QssFxPOpenRecord {
    int32_t size = static_cast<int32_t>(sizeof(QssFxPOpenRecord));
    const void* data = nullptr;  // unit-specific input, usually a text (a network's fxm text)
    int32_t dataLength = 0;      // bytes of data
    int32_t probe = 0;           // 1: the factory only asks whether the class exists
    void* userData = nullptr;    // the sound-system context
    uint8_t reserved[8] = {};
};
static_assert(sizeof(QssFxPOpenRecord) == 40);
using QssFxOpenParams = QssFxPOpenRecord;

// The 32-bit value of a parameter (setParameter carries it in an intptr_t).
inline int32_t fxParamValue(intptr_t value) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uintptr_t>(value)));
}

class QssFxP : public QvBase {
public:
    // Info codes answered by the base, and the usual ones of derived units.
    enum InfoCode : int {
        kInfoDryLevel = 0,
        kInfoWetLevel = 1,
        kInfoEditorKey = 2,
        kInfoParamDescription = 5,
        kInfoParamText = 6,  // also: 1 for a controller unit
        kInfoUserData = 20,
        kInfoDisplayName = 21,
    };
    static constexpr int32_t kUnity = 0x1000000;
    // Unit-specific parameter ids start here; 0 and 1 are the dry and wet levels.
    static constexpr int kFirstUnitParameter = 1024;

    QssFxP() = default;
    ~QssFxP() override;

    using QvBase::init;
    // Clears the format, levels to dry 0 / wet 1.0, keeps the record's user data; then QvBase::init.
    virtual bool init(const QssFxPOpenRecord* record);
    // Copies the format; reallocates the work block only when the bytes per block changed. 0.
    virtual int configure(const QssBlockFormat* format);
    // Renders or transforms one block in place; info is the caller's block record or null.
    virtual int process(int32_t* block, void* info);
    // Id 0: dry level, id 1: wet level (the value's low 32 bits); other ids are ignored. 0.
    virtual int setParameter(int id, intptr_t value);
    // The text as an engine number ("1." is 8.24 unity, "3" the integer 3), then setParameter.
    virtual int setParameterText(int id, const char* text);
    virtual intptr_t info(int code);
    virtual intptr_t queryIndexed(int code, int index);
    // Before an effect: 0 = skip the effect (the block already holds the result), 1 = effect
    // only, 2 = effect then addDry. A mix of dry and wet without the work block (a configure
    // that failed, or none) skips the effect and leaves the block as it was. Never overridden.
    virtual int applyLevels(int32_t* block);
    // After an effect whose applyLevels answered 2: adds the dry copy. Never overridden.
    virtual int addDry(int32_t* block);
    // A parameter text "[p=]id=value;id=value;...": setParameterText for each pair. 0.
    virtual int setParameters(const char* text);
    // Live edits, restart, junction inputs and the observer target: not meant for the base.
    virtual int editParameter(int id, const char* text);
    virtual void trigger();
    virtual void addInput(const int32_t* source, int gain);
    virtual int setObserverTarget(const void* record);
    // info(21), or "Unknown". Never overridden.
    virtual const char* getDisplayName();
    virtual bool isObserver();

    const QssBlockFormat& blockFormat() const { return format; }
    int32_t dryLevel() const { return dry; }
    int32_t wetLevel() const { return wet; }
    const int32_t* workBlock() const { return work; }
    void* userData() const { return user; }

    // Forwarders through which other parts reach a unit.
    static intptr_t queryIndexed(QssFxP* unit, int code, int index);

protected:
    QssBlockFormat format{0, 0, 0, 0, 0, 0};
    int32_t dry = 0;
    int32_t wet = 0;
    int32_t* work = nullptr;  // one block of bytes-per-block bytes, from configure
    void* user = nullptr;

private:
    bool allocateWork();
    int blockSamples() const;
    int workSamples() const;
    int32_t workBytes = 0;  // size of the work block as allocated
};

int callUnitConfigure(QssFxP* unit, const QssBlockFormat* format);
