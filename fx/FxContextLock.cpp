#include "fx/FxContextLock.h"

#include "sound/QssContext.h"

int lockUnitContext(QssContext* context) {
    if (context) context->lock();
    return 0;
}

int unlockUnitContext(QssContext* context) {
    if (context) context->unlock();
    return 0;
}
