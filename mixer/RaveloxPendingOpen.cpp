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
    // Never destroyed: a hand-over arriving while the process ends still finds its lock.
    static PendingOpenRequest* slot = new PendingOpenRequest;
    return *slot;
}
