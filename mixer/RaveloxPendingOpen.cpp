#include "mixer/RaveloxPendingOpen.h"

void PendingOpenRequest::post(const char* requestName, const char* data, int n, bool play) {
    lock.lock();
    name = requestName;
    payload.assign(data, n);
    pending = true;
    playAfterOpen = play;
    lock.unlock();
}

void PendingOpenRequest::clear() {
    lock.lock();
    name.clear();
    payload.clear();
    pending = false;
    playAfterOpen = false;
    lock.unlock();
}

PendingOpenRequest& PendingOpenRequest::process() {
    // Destroyed with the program (or the plug-in's library when a host unloads it, which would otherwise lose
    // it): the hand-over's listener has stopped by then.
    static PendingOpenRequest slot;
    return slot;
}
