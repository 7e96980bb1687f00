#pragma once
// The process-wide context: the one object every part of the system can reach. It owns the virtual file
// system and two registries of shared objects found by name, points to the sound-system context, the skin
// and the shared clock, and carries the loader's last error text, the interface language, the application
// name, the audio device names and the output device's millisecond clock.

#include <cstdint>

#include "base/QvBase.h"
#include "base/QvElementList.h"
#include "base/QvString.h"

class QvContext;
class QvFileSystem;
class QssContext;
class QvSkin;
class SharedClock;
class QvSongClock;
class QvMidiEventList;

// One entry of the named-data registry. The registry holds no reference: the caller of addNamedData holds
// the first one, and the entry leaves the registry on its last release.
class QvNda : public QvBase {
public:
    QvNda() = default;
    ~QvNda() override = default;

    using QvBase::init;
    bool init(QvContext* owner, const char* name, void* value, int intValue);
    void release() override;
    const char* getName() const override { return name.c_str(); }

    void* getValue() const { return value; }
    int getIntValue() const { return intValue; }
    void setValue(void* v) { value = v; }
    void setIntValue(int v) { intValue = v; }
    QvContext* getOwner() const { return owner; }

private:
    QvContext* owner = nullptr;
    QvString name;
    void* value = nullptr;
    int intValue = 0;
};

// A whole file loaded once and shared by name (the mixer's sound cache). The context's list owns it; it
// leaves the list and is deleted on its last release.
class QvCachedFile : public QvBase {
public:
    QvCachedFile() = default;
    ~QvCachedFile() override;

    using QvBase::init;
    bool init(QvContext* owner, const char* name);
    void release() override;
    const char* getName() const override { return name.c_str(); }

    // NUL-terminated block of size + 1 bytes.
    const unsigned char* getData() const { return data; }
    int getSize() const { return size; }
    QvContext* getOwner() const { return owner; }

private:
    QvContext* owner = nullptr;
    QvString name;
    unsigned char* data = nullptr;
    int size = 0;
};

// How a context makes, destroys and asks its file system for whole files. Contexts start out with the
// virtual file system's own hooks; other hooks set before a context is made replace them for that context.
struct QvFileSystemHooks {
    QvFileSystem* (*create)(QvContext* owner) = nullptr;
    void (*destroy)(QvFileSystem* fileSystem) = nullptr;
    // A new NUL-terminated block from qvMalloc with the whole file and its size, or null.
    unsigned char* (*loadFile)(QvFileSystem* fileSystem, const char* path, int* size, bool diskFirst) = nullptr;
};

class QvContext {
public:
    explicit QvContext(const char* appName, int flags = 0);
    virtual ~QvContext();
    QvContext(const QvContext&) = delete;
    QvContext& operator=(const QvContext&) = delete;

    // ---- Owned and linked subsystems ----
    static void setFileSystemHooks(const QvFileSystemHooks& hooks);
    static const QvFileSystemHooks& getFileSystemHooks();
    // The context's file system: made by the registered hooks at construction, or installed later; owned and
    // destroyed through the hooks. Null when none exists.
    QvFileSystem* getFileSystem() const { return fileSystem; }
    void setFileSystem(QvFileSystem* fs);
    // A whole file through the file system, or from disk (absolute, then Documents-relative) when the context
    // has none. A path beginning with "http://" is not looked up: its own text is the content.
    unsigned char* loadFile(const char* path, int* size, bool diskFirst = true);

    QssContext* getSoundContext() const { return soundContext; }
    void setSoundContext(QssContext* c) { soundContext = c; }
    QvSkin* getSkin() const { return skin; }
    void setSkin(QvSkin* s) { skin = s; }
    SharedClock* getSharedService() const { return sharedClock; }
    void setSharedService(SharedClock* clock);
    // The same clock as the lower layers read it (set together with the shared service by its owner).
    QvSongClock* getSongClock() const { return songClock; }
    void setSongClock(QvSongClock* clock) { songClock = clock; }
    void* getNativeWindow() const { return nativeWindow; }
    void setNativeWindow(void* w) { nativeWindow = w; }
    int getFlags() const { return flags; }

    // ---- Named data (names compare byte for byte) ----
    // Null when the name is taken (the existing entry is untouched) or the entry cannot be made.
    QvNda* addNamedData(const char* name, void* value, int intValue);
    QvNda* findNamedData(const char* name);
    void* getNamedValue(const char* name);
    void* namedDataValue(const char* name) { return getNamedValue(name); }
    void releaseNamedDataByName(const char* name);
    void removeNamedData(QvNda* entry, bool release);
    void releaseAllNamedData();

    // ---- Cached files (names compare ignoring ASCII case) ----
    QvCachedFile* findCachedFile(const char* name);
    // Loads and registers a file with one reference for the caller; null when a file of that name is cached
    // already or it cannot be loaded.
    QvCachedFile* addCachedFile(const char* name);
    QvCachedFile* loadCachedFile(const char* name) { return addCachedFile(name); }
    void removeCachedFile(QvCachedFile* entry, bool release);

    // ---- Texts ----
    void setLastErrorText(const char* text);
    const QvString& getLastErrorText() const { return lastErrorText; }
    void clearLastErrorText();
    // Two-letter lower-case interface language, asked of the system once ("en" when it gives nothing).
    const char* getLanguage();
    void setAppName(const char* name);
    const QvString& getAppName() const { return appName; }

    // ---- Clock of the output device ----
    // previous := current; current += ms. Called once per rendered block, so the pair spans the block.
    void advanceClock(int64_t milliseconds) {
        previousTime = currentTime;
        currentTime += milliseconds;
    }
    int64_t getPreviousTime() const { return previousTime; }
    int64_t getCurrentTime() const { return currentTime; }

    // ---- Audio devices ----
    QvString& getOutputDeviceName() { return outputDeviceName; }
    QvString& getInputDeviceName() { return inputDeviceName; }
    QvStringArray& getOutputDeviceNames() { return outputDeviceNames; }
    QvStringArray& getInputDeviceNames() { return inputDeviceNames; }

    // ---- MIDI input window (the list belongs to the MIDI layer) ----
    QvMidiEventList* getMidiInputList() const { return midiInputList; }
    void setMidiInputList(QvMidiEventList* list) { midiInputList = list; }
    bool getMidiInputEnabled() const { return midiInputEnabled; }
    void setMidiInputEnabled(bool on) { midiInputEnabled = on; }
    void* getMidiInputTaken() const { return midiInputTaken; }
    void setMidiInputTaken(void* chain) { midiInputTaken = chain; }
    int64_t getMidiInputStart() const { return midiInputStart; }
    int64_t getMidiInputEnd() const { return midiInputEnd; }
    void setMidiInputWindow(int64_t start, int64_t end) {
        midiInputStart = start;
        midiInputEnd = end;
    }
    // Empties the input list and sets the window to 0. Defined beside the event list in midi/
    // (base/ cannot reach the list's class), so only code linked with midi/ calls these.
    void resetMidiInput();
    // Deletes the events taken out for the current window, then resets as above.
    void endMidiInput();

private:
    QvFileSystem* fileSystem = nullptr;
    QssContext* soundContext = nullptr;
    TQvElementList<QvNda> namedData;
    TQvElementList<QvCachedFile> cachedFiles;
    int64_t previousTime = 0;
    int64_t currentTime = 0;
    char language[24] = {};
    QvString lastErrorText;
    QvString outputDeviceName;
    QvString inputDeviceName;
    QvStringArray outputDeviceNames;
    QvStringArray inputDeviceNames;
    SharedClock* sharedClock = nullptr;
    QvSongClock* songClock = nullptr;
    QvString appName;
    QvSkin* skin = nullptr;
    void* nativeWindow = nullptr;
    int flags = 0;
    QvMidiEventList* midiInputList = nullptr;
    bool midiInputEnabled = false;
    void* midiInputTaken = nullptr;
    int64_t midiInputStart = 0;
    int64_t midiInputEnd = 0;
};

// The interface language of the context an object belongs to.
const char* getUiLanguage(QvContext* context);
