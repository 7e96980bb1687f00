#pragma once
// The script engine of a piece: one Lua 5.1 state per runtime object that carries trigger hooks. Scripts come
// with the piece, and pieces arrive from anywhere (share URLs), so every state is a sandbox: no file, process
// or module access, a memory cap, an instruction budget per call that ends a runaway script with an error, and
// engine pointers kept where a script cannot reach or overwrite them (the closures' upvalues). Every call into
// a state restores its stack, whether it failed or not.
//
// The state's allocator carves blocks out of slabs it keeps until the state closes, so hooks that run on the
// audio thread reuse freed blocks instead of reaching the general allocator once the script has warmed up.
//
// Everything here runs under the sound-system lock; a state belongs to one runtime object.

#include <cstddef>
#include <cstdint>

#include "base/QvRandom.h"

struct lua_State;
class QvString;
class Ombrile_File;
class Ombrile_File_ParameterInstance;
class ObRuntimeClass;

using QvLuaPrintSink = void (*)(void* argument, const char* text);
using QvLuaCFunction = int (*)(lua_State* state);

class QvLuaEngine {
public:
    // Bytes a state may hold at once.
    static constexpr size_t kDefaultMemoryCap = size_t(8) << 20;
    // VM instructions one call (a script's top level or one hook) may run.
    static constexpr int64_t kDefaultInstructionBudget = 5'000'000;
    // The error text a call that ran out of instructions ends with.
    static constexpr const char* kBudgetMessage = "script ran too long";
    // Bytes one call may allocate in all (what it takes, not what it holds at once). Library functions copy in C,
    // where the instruction hook never fires, so this bounds the copying a call can make them do.
    static constexpr size_t kDefaultAllocationBudget = size_t(64) << 20;
    // Wall-clock time one call may take, in milliseconds. Far above what the instruction budget allows an
    // ordinary script; it stops what the VM does in C per instruction (joining or comparing megabyte strings that
    // allocate nothing new) before it holds the thread for minutes.
    static constexpr int64_t kDefaultTimeBudgetMs = 1000;

    QvLuaEngine();
    virtual ~QvLuaEngine();
    QvLuaEngine(const QvLuaEngine&) = delete;
    QvLuaEngine& operator=(const QvLuaEngine&) = delete;

    // Closes an existing state and opens a new one with the base, "table", "string", "math" and "ombrile"
    // libraries (base without dofile, loadfile, require and newproxy; loaders refuse precompiled chunks; xpcall
    // runs its handler under the budget). False when no state could be made.
    bool openState();
    lua_State* getState() const { return state; }
    bool isOpen() const { return state != nullptr; }

    void setPrintSink(QvLuaPrintSink function, void* argument);
    void print(const char* text);
    // The C function becomes the global name, with this engine as its upvalue (fromState finds it).
    void registerFunction(const char* name, QvLuaCFunction function);

    // Loads and runs the text (chunk name "?"). A failure is printed as "lua" + message + line feed and
    // followed by a full garbage collection. 0 on success, 1 on failure.
    int runScript(const char* text);
    int runScript(const char* text, size_t length);

    // Hook calls: the global function name with the arguments, no results. 0 on success, 1 when the global is
    // not a function or the call failed (the error is printed). The stack is as before in every case.
    int callHook(const char* name);
    int callHook(const char* name, int a);
    int callHook(const char* name, int a, int b, int c);
    int callHook(const char* name, bool on, int a, int b, int c);
    // A voice's note hook: the composed note's time in ticks is visible to the script functions while it runs.
    int callComposedHook(const char* name, bool on, int channel, int pitch, int velocity, int64_t timeTicks);
    // True when the global of that name is a function.
    bool hasFunction(const char* name);

    // Argument readers of the script functions (a wrong type raises the usual Lua argument error).
    static const char* optString(lua_State* state, int index, const char* fallback);
    static int64_t optInteger(lua_State* state, int index, int64_t fallback);
    static bool optBoolean(lua_State* state, int index, bool fallback);
    // The engine of the running C function (its first upvalue), or null.
    static QvLuaEngine* fromState(lua_State* state);
    // Work a C function does for the running call (elements it walks, events or notes it makes), counted as
    // instructions of the call's budget before the work is done; a call that has spent its budget ends with
    // kBudgetMessage. Nothing outside a call.
    static void chargeWork(lua_State* state, uint64_t units);

    // ---- What the script functions act on (set by registerScriptFunctions) ----
    void bind(Ombrile_File* document, ObRuntimeClass* object);
    Ombrile_File* getDocument() const { return document; }
    ObRuntimeClass* getRuntimeObject() const { return runtimeObject; }
    // -1, except while a composed-note hook runs: that note's time in ticks.
    int64_t getComposedTime() const { return composedTime; }
    void setComposedTime(int64_t ticks) { composedTime = ticks; }
    // The state's own generator, made with seed 0 on first use.
    QvRandom& random();
    bool hasRandom() const { return randomMade; }
    void releaseRandom() { randomMade = false; }

    // ---- Limits ----
    void setMemoryCap(size_t bytes) { memoryCap = bytes; }
    size_t getMemoryCap() const { return memoryCap; }
    size_t memoryInUse() const { return memoryUsed; }
    void setInstructionBudget(int64_t instructions) { instructionBudget = instructions; }
    int64_t getInstructionBudget() const { return instructionBudget; }
    void setAllocationBudget(size_t bytes) { allocationBudget = bytes; }
    void setTimeBudgetMs(int64_t ms) { timeBudgetMs = ms; }
    // Slabs the allocator took from the general allocator since the state opened.
    int64_t slabAllocations() const { return slabCount; }
    // Values on the state's stack (0 between calls).
    int stackDepth() const;

private:
    static void* allocate(void* userData, void* block, size_t oldSize, size_t newSize);
    static void countHook(lua_State* state, struct lua_Debug* debug);
    static int messageHandler(lua_State* state);
    void* blockAlloc(size_t size);
    void blockFree(void* block, size_t size);
    void releaseSlabs();
    void closeState();
    int protectedCall(int base, int arguments, bool withHandler);
    void reportError(int top);
    void armBudget();

    lua_State* state = nullptr;
    QvLuaPrintSink sink = nullptr;
    void* sinkArgument = nullptr;
    Ombrile_File* document = nullptr;
    ObRuntimeClass* runtimeObject = nullptr;
    int64_t composedTime = -1;
    QvRandom generator{1};
    bool randomMade = false;

    size_t memoryCap = kDefaultMemoryCap;
    size_t memoryUsed = 0;
    int64_t instructionBudget = kDefaultInstructionBudget;
    int64_t instructionsLeft = 0;
    size_t allocationBudget = kDefaultAllocationBudget;
    size_t allocationLeft = 0;
    int64_t timeBudgetMs = kDefaultTimeBudgetMs;
    int64_t deadlineNs = 0;  // steady clock
    int callDepth = 0;
    int64_t slabCount = 0;

    // Size classes of the block allocator: 16-byte steps up to 256 bytes, then powers of two up to 8192.
    static constexpr int kClassCount = 16 + 5;
    struct FreeBlock {
        FreeBlock* next;
    };
    struct Slab {
        Slab* next;
    };
    FreeBlock* freeLists[kClassCount] = {};
    Slab* slabs = nullptr;
    char* slabCursor = nullptr;
    char* slabEnd = nullptr;
};

// Binds the engine to the document and the runtime object and registers the 20 ombrile_ script functions.
void registerScriptFunctions(QvLuaEngine* engine, Ombrile_File* document, ObRuntimeClass* object);

// Installs the bridge's entry points into the runtime classes (setObScriptBridge): engines are made on first use
// with a print sink that drops the text, hooks are installed from script values and called through the state
// of their object. Idempotent; call before any document plays (the composition unit does so when it is made).
void installLuaScriptBridge();

// A voice's composed-note hook with the note's time in ticks, which ombrile_Trigger_EmitMidiCC stamps its
// controllers from. Nothing when the hook is not installed. (The bridge's hook call takes the time as an optional
// fifth argument too.)
void obLuaCallComposedHook(ObRuntimeClass* object, bool on, int channel, int pitch, int velocity, int64_t ticks);
