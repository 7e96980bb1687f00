#pragma once
// Units that guard their parameter records against the audio thread take the sound-system lock of
// the context their open record carried. A unit opened without a context has nothing to lock.

class QssContext;

// QssContext::lock of the context; 0 (also for a null context).
int lockUnitContext(QssContext* context);
// QssContext::unlock of the context; 0.
int unlockUnitContext(QssContext* context);
