#pragma once
// The offline mix-down's hold on the mixer server: while the application's offline flag is set, the server
// opens no audio output but hands its output binding here, and the mix-down loop renders the server's observer
// block after block on the message thread, as fast as the machine allows. One instance per process.

#include <cstdint>

#include "sound/QssFxP.h"

// The server's side of the binding: the block format it renders at (sample rate and channel count set by the
// server; frames filled in by prepareOfflineMixdown) and its observer unit.
struct RaveloxOutputBinding {
    QssBlockFormat format{};
    QssFxP* observer = nullptr;
};

// Keeps the server's binding as the render binding. True.
bool bindOfflineMixdown(RaveloxOutputBinding* binding);
// Fills the block format from the binding (frames from the platform's default audio format), configures the
// observer with it and marks the mix-down prepared. False, and nothing prepared, without a binding.
bool prepareOfflineMixdown();
// The server's reset: there is no audio output to stop.
void resetOfflineMixdown();
// The server's teardown: the binding it handed over goes with it, so the render binding is forgotten (a later
// mix-down binds a new server) and the mix-down is no longer prepared.
void releaseOfflineMixdown(RaveloxOutputBinding* binding);

RaveloxOutputBinding* offlineRenderBinding();
const QssBlockFormat& offlineBlockFormat();
bool offlineMixdownPrepared();
// The mix-down loop ends (or gives up): no longer prepared.
void clearOfflineMixdownPrepared();
