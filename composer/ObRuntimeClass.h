#pragma once
// The live counterparts of a playing document's instances: the piece, its voices and its rules all derive from
// ObRuntimeClass, which ties the object to its instance and to the playing file, and holds the instance's script
// state (a Lua engine, made on the first hook installation) with the five hooks a script may install.
//
// Scripts stop before anything is torn down: the owner (the composer, or the code that deletes a single object
// during play) calls shutdown() while every object is still whole, so a stop hook that calls back into the
// engine finds what it asks for. The destructor never runs script code; it only closes the script state and
// leaves the playing file's listener lists. `ObRuntimeClass::destroy` does both steps in order.
//
// The script engine lives in the Lua bridge, a layer this one does not link against: the bridge installs its
// entry points with setObScriptBridge, and until it does every script operation does nothing.

#include <cstdint>

#include "base/QvString.h"

class Ombrile_File;
class Ombrile_File_ObjectInstance;
class Ombrile_File_ParameterInstance;
class PlayingFile;
class QvLuaEngine;

// The hook slots, in their fixed order.
enum ObHook : int {
    kObHookStop = 0,
    kObHookBar = 1,
    kObHookMidiInCc = 2,
    kObHookMidiInNote = 3,
    kObHookComposed = 4,
    kObHookCount = 5,
};

// The global function names of the hooks, as the engine looks them up (any case in the script text).
inline constexpr const char* kObHookStartName = "ob_trigger_start";
const char* obHookName(int hook);  // "ob_trigger_stop", "ob_trigger_bar", ...; "" outside 0..4

class ObRuntimeClass;

// Entry points of the Lua bridge. Every member may stay null.
struct ObScriptBridge {
    // Makes the object's engine on first use (globals, script functions, print sink) and returns it; null when
    // it cannot be made. The bridge stores it with ObRuntimeClass::setLuaEngine.
    QvLuaEngine* (*ensureEngine)(ObRuntimeClass* object, Ombrile_File* document) = nullptr;
    // Installs one hook from a script value (see ObRuntimeClass::installTrigger). hook is an ObHook, or -1 for
    // the start hook, which runs at once instead of being installed.
    int (*installTrigger)(ObRuntimeClass* object, Ombrile_File* document, Ombrile_File_ParameterInstance* script,
                          const char* hookName, int hook, bool runNow) = nullptr;
    // Calls an installed hook with integer arguments (the note hooks' first argument is the on flag, 0 or 1,
    // passed to the script as a boolean). Failures leave the object's Lua stack as it was.
    void (*callHook)(ObRuntimeClass* object, int hook, const int* args, int count) = nullptr;
    // Closes the object's engine and releases the script's random generator. Called once, from the destructor.
    void (*closeEngine)(ObRuntimeClass* object) = nullptr;
};
void setObScriptBridge(const ObScriptBridge& bridge);
ObScriptBridge obScriptBridge();

class ObRuntimeClass {
public:
    struct HookSlot {
        uint8_t installed = 0;
        QvString name;  // the hook's global name as spelled in the script
    };

    // Stores the instance and the playing file: the one given, else the document's (the composer builds its
    // objects before the document knows its new playing file, so it passes the file it builds for).
    explicit ObRuntimeClass(Ombrile_File_ObjectInstance* instance, PlayingFile* file = nullptr);
    virtual ~ObRuntimeClass();
    ObRuntimeClass(const ObRuntimeClass&) = delete;
    ObRuntimeClass& operator=(const ObRuntimeClass&) = delete;

    // 1 piece, 2 voice, 0 rule.
    virtual int runtimeKind() const = 0;
    // A value change that no setter takes (scripts, drum set, notes ...); nothing in every class.
    virtual void notifyChanged(Ombrile_File_ParameterInstance* value) { (void)value; }

    // Runs the stop hook (when installed) and takes the object off the playing file's midi-in lists; after it no
    // hook of the object runs again. Idempotent.
    void shutdown();
    bool isShutDown() const { return shutDown; }
    // shutdown(), then delete. Null is ignored.
    static void destroy(ObRuntimeClass* object);

    Ombrile_File* getDocument() const;
    Ombrile_File_ObjectInstance* getInstance() const { return instance; }
    // The playing file given at construction; without one, the document's (looked up once it exists).
    PlayingFile* getPlayingFile() const;
    void setPlayingFile(PlayingFile* file) { playingFile = file; }

    // ---- Script side ----
    QvLuaEngine* getLuaEngine() const { return luaEngine; }
    void setLuaEngine(QvLuaEngine* engine) { luaEngine = engine; }
    QvLuaEngine* ensureLuaEngine(Ombrile_File* document);
    // Installs `hookName` from the script value: runs the script, finds the global function under the text's
    // spelling, runs it at once when runNow (start hooks) or marks the hook installed (and registers the object
    // as a midi-in listener for the two midi-in hooks). For the midi-in note hook the result is whether the
    // script mentions ombrile_Trigger_EmitListeningNote; 0 otherwise. hook: an ObHook, or -1 with runNow.
    int installTrigger(Ombrile_File* document, Ombrile_File_ParameterInstance* script, const char* hookName, int hook,
                       bool runNow);
    // Every hook flag 0 and every name empty (before a fresh installation).
    void clearHooks();

    bool hasHook(int hook) const { return hook >= 0 && hook < kObHookCount && hooks[hook].installed && !shutDown; }
    HookSlot& hookSlot(int hook) { return hooks[hook < 0 || hook >= kObHookCount ? 0 : hook]; }
    const HookSlot& hookSlot(int hook) const { return hooks[hook < 0 || hook >= kObHookCount ? 0 : hook]; }

    // The installed hooks, called through the bridge; nothing when the hook is not installed.
    void callBarHook(int bar);
    void callMidiInCcHook(int channel, int controller, int value);
    void callMidiInNoteHook(bool on, int channel, int note, int velocity);
    void callComposedHook(bool on, int channel, int pitch, int velocity);

private:
    void callHook(int hook, const int* args, int count);

    Ombrile_File_ObjectInstance* instance;
    mutable PlayingFile* playingFile;
    QvLuaEngine* luaEngine = nullptr;
    HookSlot hooks[kObHookCount];
    bool shutDown = false;
};
