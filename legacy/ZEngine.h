#pragma once
// One instance of the older engine, as importing its pieces uses it: the definition table with its
// fetched names, the parser's character classes and the body descrambler's state. One instance serves
// one import on one thread.

#include <cstdint>

#include "legacy/ParameterDefinitions.h"

class CharacterPredicate;
class MtrkMidiEventWalker;
struct ZEngineModelTables;

// One output event of the engine: a kind, a target, an optional short text and four data bytes.
struct ZEngineEvent {
    void* target;
    int32_t kind;
    char text[64];
    uint8_t data[4];
};
constexpr int kZEngineEventRingSize = 256;

// Where the engine's MIDI synth driver sends: a time in ms and the bytes of one message.
using ZEngineMidiDriver = void (*)(void* context, int32_t time, const uint8_t* bytes, int length);

// The character classes that the piece file layer and the body parser cut texts with.
enum ZEngineSeparatorSet {
    kSeparatorPercent,            // "%"
    kSeparatorRecord,             // "^"
    kSeparatorParameter,          // "!"
    kSeparatorParameterOrRecord,  // "!^"
    kSeparatorObjectCode,         // ":!^"
    kSeparatorSelector,           // ";^"
    kSeparatorValue,              // ";!^"
    kSeparatorSetCount
};

struct ZEngine {
    bool initialised;
    SSFParameterDefinition* parameterTable;
    CharacterPredicate* separatorSets[kSeparatorSetCount];
    uint32_t scramblerState;
    // Made with the first piece file (ModelTables.h).
    ZEngineModelTables* modelTables;

    // What a playing imported MIDI file shares with the engine.
    int32_t importPlaying;
    MtrkMidiEventWalker** walkers;
    int32_t walkerCount;
    void* controlTarget;
    int32_t midiFileState;
    void* noteReportTarget;
    int32_t noteReportFlag;
    ZEngineMidiDriver midiDriver;
    void* midiDriverContext;

    // The event ring: events wait here until the engine's host takes them; a full ring drops new events.
    int32_t outputSuspended;
    ZEngineEvent events[kZEngineEventRingSize];
    int32_t eventHead;
    int32_t eventCount;

    // Both do nothing when the instance already is in the state they give.
    bool init();
    void release();
    // Queues an event for the target; ignored while output is suspended, without a target or when full.
    void postEvent(void* target, int32_t kind, const char* text, uint8_t d0, uint8_t d1, uint8_t d2, uint8_t d3);
    // Takes the oldest event; false when none waits.
    bool takeEvent(ZEngineEvent* out);
};

// Engine commands.
enum ZEngineCommand {
    kZEngineNewFile = 0,
    kZEngineDeleteFile = 1,
    kZEngineLoadFile = 2,
};

// A new engine instance, or null when memory runs out.
ZEngine* zellEngineNew();
void zellEngineFree(ZEngine* engine);
// Command 0 returns a new empty piece file (an SSFile pointer); command 1 deletes `file` and returns 0;
// command 2 loads `size` bytes at `data` into `file` with flags bits 0 and 1 and returns 1 when the
// loader succeeds, else 0. Other commands, and commands 1 and 2 without a file, return 0.
int64_t zellEngineCommand(ZEngine* engine, int command, void* file, int flags, int size, const void* data);
