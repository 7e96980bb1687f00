#pragma once
// Seams to the layers that sit beside the music objects: the sound-system context owns the lock that guards
// a renderer's bank map, and the DLS bank objects answer instrument look-ups. Each installs its function once
// at start-up (the sound context when it is created, the bank layer when it makes its first bank).

#include "midi/QssMom.h"

struct DlsInstrument;

using MomContextLockFn = void (*)(QssContext* context);
using MomBankLookupFn = DlsInstrument* (*)(QssMomDls* bank, const PatchKey* key, int fallback);

void setMomContextLockHooks(MomContextLockFn lock, MomContextLockFn unlock);
// False when no hook is installed or the context is null: the caller then uses a lock of its own.
bool momLockContext(QssContext* context);
void momUnlockContext(QssContext* context);

void setMomBankLookup(MomBankLookupFn lookup);
// The bank's own look-up; null without a hook, a bank or an instrument.
DlsInstrument* momBankFindInstrument(QssMomDls* bank, const PatchKey* key, int fallback);
