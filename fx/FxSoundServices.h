#pragma once
// Hands the sound system the FX layer's unit factory and observer hook-up (sound/QssFxServices.h).
// The application calls it once at start-up, before the first microphone recording.

void installFxSoundServices();
