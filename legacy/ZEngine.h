#pragma once
// One instance of the older engine, as importing its pieces uses it: the definition table with its
// fetched names, the parser's character classes and the body descrambler's state. One instance serves
// one import on one thread.

#include <cstdint>

#include "legacy/ParameterDefinitions.h"

class CharacterPredicate;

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

    // Both do nothing when the instance already is in the state they give.
    bool init();
    void release();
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
