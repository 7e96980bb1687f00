#include "midi/QssMomHooks.h"

#include <atomic>

namespace {
std::atomic<MomContextLockFn> gLock{nullptr};
std::atomic<MomContextLockFn> gUnlock{nullptr};
std::atomic<MomBankLookupFn> gLookup{nullptr};
}  // namespace

void setMomContextLockHooks(MomContextLockFn lock, MomContextLockFn unlock) {
    gUnlock.store(unlock, std::memory_order_release);
    gLock.store(lock, std::memory_order_release);
}

bool momLockContext(QssContext* context) {
    MomContextLockFn lock = gLock.load(std::memory_order_acquire);
    if (!context || !lock || !gUnlock.load(std::memory_order_acquire)) return false;
    lock(context);
    return true;
}

void momUnlockContext(QssContext* context) {
    MomContextLockFn unlock = gUnlock.load(std::memory_order_acquire);
    if (context && unlock) unlock(context);
}

void setMomBankLookup(MomBankLookupFn lookup) {
    gLookup.store(lookup, std::memory_order_release);
}

DlsInstrument* momBankFindInstrument(QssMomDls* bank, const PatchKey* key, int fallback) {
    MomBankLookupFn lookup = gLookup.load(std::memory_order_acquire);
    if (!lookup || !bank || !key) return nullptr;
    return lookup(bank, key, fallback);
}
