#include "fx/FxSoundServices.h"

#include "fx/FxObserver.h"
#include "fx/FxRegistry.h"
#include "sound/QssFxServices.h"

namespace {

int observerConfigure(QssFxPObserver*, const QssBlockFormat* format, void* argument) {
    const auto* c = static_cast<const QssObserverCallbacks*>(argument);
    return c->configure ? c->configure(c->user, format) : 0;
}

int observerProcess(QssFxPObserver*, int32_t* block, void* argument, void*) {
    const auto* c = static_cast<const QssObserverCallbacks*>(argument);
    return c->process ? c->process(c->user, block) : 0;
}

int attachObserver(QssFxP* unit, const QssObserverCallbacks* callbacks) {
    if (!unit || !callbacks || !unit->isObserver()) return QV_ERROR;
    QssFxObserverTarget target;
    target.argument = const_cast<QssObserverCallbacks*>(callbacks);
    target.configure = &observerConfigure;
    target.process = &observerProcess;
    return unit->setObserverTarget(&target);
}

}  // namespace

void installFxSoundServices() {
    QssFxServices services;
    services.createUnit = &createFxUnit;
    services.attachObserver = &attachObserver;
    qssSetFxServices(services);
}
