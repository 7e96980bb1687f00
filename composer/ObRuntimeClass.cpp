#include "composer/ObRuntimeClass.h"

#include <atomic>

#include "composer/ObPlayingFile.h"
#include "piece/OmbrileFile.h"

namespace {

std::atomic<QvLuaEngine* (*)(ObRuntimeClass*, Ombrile_File*)> bridgeEnsure{nullptr};
std::atomic<int (*)(ObRuntimeClass*, Ombrile_File*, Ombrile_File_ParameterInstance*, const char*, int, bool)>
    bridgeInstall{nullptr};
std::atomic<void (*)(ObRuntimeClass*, int, const int*, int)> bridgeCall{nullptr};
std::atomic<void (*)(ObRuntimeClass*)> bridgeClose{nullptr};

const char* const kHookNames[kObHookCount] = {
    "ob_trigger_stop", "ob_trigger_bar", "ob_trigger_midiin_cc", "ob_trigger_midiin_note", "ob_trigger_composed",
};

}  // namespace

const char* obHookName(int hook) {
    return hook >= 0 && hook < kObHookCount ? kHookNames[hook] : "";
}

void setObScriptBridge(const ObScriptBridge& bridge) {
    bridgeEnsure.store(bridge.ensureEngine, std::memory_order_release);
    bridgeInstall.store(bridge.installTrigger, std::memory_order_release);
    bridgeCall.store(bridge.callHook, std::memory_order_release);
    bridgeClose.store(bridge.closeEngine, std::memory_order_release);
}

ObScriptBridge obScriptBridge() {
    ObScriptBridge b;
    b.ensureEngine = bridgeEnsure.load(std::memory_order_acquire);
    b.installTrigger = bridgeInstall.load(std::memory_order_acquire);
    b.callHook = bridgeCall.load(std::memory_order_acquire);
    b.closeEngine = bridgeClose.load(std::memory_order_acquire);
    return b;
}

ObRuntimeClass::ObRuntimeClass(Ombrile_File_ObjectInstance* instance, PlayingFile* file)
    : instance(instance),
      playingFile(file                                  ? file
                  : instance && instance->getDocument() ? instance->getDocument()->getPlayingFile()
                                                        : nullptr) {}

PlayingFile* ObRuntimeClass::getPlayingFile() const {
    if (!playingFile && instance && instance->getDocument()) playingFile = instance->getDocument()->getPlayingFile();
    return playingFile;
}

ObRuntimeClass::~ObRuntimeClass() {
    // No script runs from here: the derived parts are gone already. The owner has called shutdown().
    if (playingFile) {
        playingFile->getMidiInCcListeners().remove(this);
        playingFile->getMidiInNoteListeners().remove(this);
    }
    if (luaEngine) {
        if (auto close = bridgeClose.load(std::memory_order_acquire)) close(this);
        luaEngine = nullptr;
    }
}

void ObRuntimeClass::shutdown() {
    if (shutDown) return;
    if (luaEngine && hooks[kObHookStop].installed) callHook(kObHookStop, nullptr, 0);
    shutDown = true;
    if (playingFile) {
        playingFile->getMidiInCcListeners().remove(this);
        playingFile->getMidiInNoteListeners().remove(this);
    }
}

void ObRuntimeClass::destroy(ObRuntimeClass* object) {
    if (!object) return;
    object->shutdown();
    delete object;
}

Ombrile_File* ObRuntimeClass::getDocument() const {
    return instance ? instance->getDocument() : nullptr;
}

QvLuaEngine* ObRuntimeClass::ensureLuaEngine(Ombrile_File* document) {
    if (luaEngine || shutDown) return luaEngine;
    auto ensure = bridgeEnsure.load(std::memory_order_acquire);
    if (!ensure) return nullptr;
    QvLuaEngine* engine = ensure(this, document);
    if (engine) luaEngine = engine;
    return luaEngine;
}

int ObRuntimeClass::installTrigger(Ombrile_File* document, Ombrile_File_ParameterInstance* script, const char* hookName,
                                   int hook, bool runNow) {
    if (shutDown || !script || !hookName) return 0;
    if (!runNow && (hook < 0 || hook >= kObHookCount)) return 0;
    const char* text = script->getText();
    if (!text || !*text) return 0;
    auto install = bridgeInstall.load(std::memory_order_acquire);
    return install ? install(this, document, script, hookName, hook, runNow) : 0;
}

void ObRuntimeClass::clearHooks() {
    for (HookSlot& slot : hooks) {
        slot.installed = 0;
        slot.name.clear();
    }
}

void ObRuntimeClass::callHook(int hook, const int* args, int count) {
    if (!luaEngine || hook < 0 || hook >= kObHookCount || !hooks[hook].installed) return;
    if (auto call = bridgeCall.load(std::memory_order_acquire)) call(this, hook, args, count);
}

void ObRuntimeClass::callBarHook(int bar) {
    if (!hasHook(kObHookBar)) return;
    const int args[1] = {bar};
    callHook(kObHookBar, args, 1);
}

void ObRuntimeClass::callMidiInCcHook(int channel, int controller, int value) {
    if (!hasHook(kObHookMidiInCc)) return;
    const int args[3] = {channel, controller, value};
    callHook(kObHookMidiInCc, args, 3);
}

void ObRuntimeClass::callMidiInNoteHook(bool on, int channel, int note, int velocity) {
    if (!hasHook(kObHookMidiInNote)) return;
    const int args[4] = {on ? 1 : 0, channel, note, velocity};
    callHook(kObHookMidiInNote, args, 4);
}

void ObRuntimeClass::callComposedHook(bool on, int channel, int pitch, int velocity) {
    if (!hasHook(kObHookComposed)) return;
    const int args[4] = {on ? 1 : 0, channel, pitch, velocity};
    callHook(kObHookComposed, args, 4);
}
