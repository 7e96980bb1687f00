// The master equaliser every server runs on its mix: one unit for the application's life, so that its
// settings stay across servers (a tempo change or a new mix makes a new server).

#include "fx/FxRegistry.h"
#include "mixer/QssAppRavelox.h"
#include "sound/QssContext.h"

QssFxP* QssAppRavelox::masterEqualiserUnit() {
    if (masterEqualiser) return masterEqualiser;
    QssFxPOpenRecord record;
    record.userData = sound;
    const intptr_t made = createFxUnit("equaliser", &record);
    if (!made || qvIsErrorResult(made)) return nullptr;
    masterEqualiser = reinterpret_cast<QssFxP*>(made);
    // Only a parameter text is applied: a kept text in another form ("<fxm>...") leaves the defaults until the
    // first edit replaces it.
    const char* kept = options.fxeqProp.c_str();
    if (kept && *kept && *kept != '<') masterEqualiser->setParameters(kept);
    return masterEqualiser;
}

void QssAppRavelox::installMasterEqualiser(IRaveloxMixerServer* server) {
    if (!server) return;
    if (QssFxP* unit = masterEqualiserUnit()) server->setMasterEqualiser(unit);
}
