#pragma once
// What the sound system needs of the FX layer above it: making units by class path and handing an
// observer unit its callbacks. The FX layer installs these at start-up (installFxSoundServices);
// until then nothing can be made and callers go on without their FX.

#include <cstdint>

#include "sound/QssFxP.h"

// The callbacks an observer unit hands configure and process to. The record must outlive the
// unit's use of it.
struct QssObserverCallbacks {
    int32_t size = static_cast<int32_t>(sizeof(QssObserverCallbacks));
    void* user = nullptr;
    int (*configure)(void* user, const QssBlockFormat* format) = nullptr;
    int (*process)(void* user, int32_t* block) = nullptr;
};

struct QssFxServices {
    // The unit (reference count 1) or a status in its place (qvIsErrorResult), as the registry's
    // createFxUnit.
    intptr_t (*createUnit)(const char* classPath, const QssFxPOpenRecord* record) = nullptr;
    // 0 when the unit is an observer and took the callbacks; else a status and nothing changes.
    int (*attachObserver)(QssFxP* unit, const QssObserverCallbacks* callbacks) = nullptr;
};

void qssSetFxServices(const QssFxServices& services);
const QssFxServices& qssFxServices();

// Through the installed services: the unit, or null when it cannot be made.
QssFxP* qssCreateFxUnit(const char* classPath, const QssFxPOpenRecord* record);
int qssAttachFxObserver(QssFxP* unit, const QssObserverCallbacks* callbacks);
