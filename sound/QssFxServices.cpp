#include "sound/QssFxServices.h"

namespace {
QssFxServices gServices;
}  // namespace

void qssSetFxServices(const QssFxServices& services) {
    gServices = services;
}

const QssFxServices& qssFxServices() {
    return gServices;
}

QssFxP* qssCreateFxUnit(const char* classPath, const QssFxPOpenRecord* record) {
    if (!gServices.createUnit) return nullptr;
    const intptr_t made = gServices.createUnit(classPath, record);
    if (made == 0 || qvIsErrorResult(made)) return nullptr;
    return reinterpret_cast<QssFxP*>(made);
}

int qssAttachFxObserver(QssFxP* unit, const QssObserverCallbacks* callbacks) {
    if (!unit || !callbacks || !gServices.attachObserver) return QV_ERROR;
    return gServices.attachObserver(unit, callbacks);
}
