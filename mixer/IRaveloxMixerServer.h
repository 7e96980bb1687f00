#pragma once
// The mixer server as the application drives it: made with the application, told mixer commands and the cells a
// track should play next, and released when playback ends. The application makes servers through a factory that
// the real server installs (and tests replace); without one nothing plays.

#include <cstdint>
#include <vector>

#include "base/QvBase.h"

class QssAppRavelox;
class QssFxP;

class IRaveloxMixerServer : public QvBase {
public:
    // Mixer command numbers.
    enum Command : int {
        kStart = 1,
        kReset = 2,
        kFadeOut = 3,
        kBindSelectedCell = 4,
        kFlushRecording = 7,
        kInstallFxSlot = 8,
        kBarSync = 13,
    };

    ~IRaveloxMixerServer() override = default;
    // False when the server cannot run for the application; the application then deletes it.
    virtual bool initServer(QssAppRavelox* app) = 0;
    // Runs command n (1..13) with its argument; the application holds the sound-system lock. The command's
    // result.
    virtual int command(int n, intptr_t argument) = 0;
    // The track plays its content cell `cell` (counted from its first content column) next.
    virtual void queueCell(int track, int cell) = 0;
    // After command 3: false while the block that fades the mix out is still to be rendered by the audio thread.
    virtual bool fadeDone() { return true; }
    // Before command 8 installs the network, without the sound-system lock: the work that need not hold it.
    virtual void prepareNetwork(QssFxP*) {}
    // A mix setting the blocks read changed (volume, pan, mute and solo, a lock, an FX switch, tempo, master).
    virtual void settingsChanged() {}
    // The content cell (counted the same way) the track plays now, or -1; a server that plays nothing answers
    // -1. The audio thread moves it on; the server answers under its lock.
    virtual int playingCell(int track) const {
        (void)track;
        return -1;
    }
    // While shown, every mixed block is copied into the visualiser buffer (one block long, made on the message
    // thread by the show); the message thread reads it under the sound-system lock. A server that mixes
    // nothing keeps it empty.
    virtual void showVisualiser(bool shown) { (void)shown; }
    // The application's master equaliser, run on every mixed block (not owned; null: none). A server that
    // mixes nothing ignores it.
    virtual void setMasterEqualiser(QssFxP* unit) { (void)unit; }
    virtual const std::vector<int32_t>& visualiserBuffer() const {
        static const std::vector<int32_t> none;
        return none;
    }
    const char* getName() const override { return "RaveloxSvr"; }
};

// Makes an uninitialised server, or null.
using RaveloxMixerServerFactory = IRaveloxMixerServer* (*)();
// The factory the application uses from now on; null: none. Returns the previous one.
RaveloxMixerServerFactory setMixerServerFactory(RaveloxMixerServerFactory factory);
RaveloxMixerServerFactory mixerServerFactory();
