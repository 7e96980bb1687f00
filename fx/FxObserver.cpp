#include "fx/FxObserver.h"

#include <cstddef>
#include <cstring>

bool QssFxPObserver::init(const QssFxPOpenRecord* record) {
    argument = nullptr;
    configureFn = nullptr;
    processFn = nullptr;
    return QssFxP::init(record);
}

int QssFxPObserver::configure(const QssBlockFormat* format) {
    if (!format) return QV_ERROR;
    own = *format;
    if (configureFn) configureFn(this, &own, argument);
    return 0;
}

int QssFxPObserver::process(int32_t* block, void* info) {
    return processFn ? processFn(this, block, argument, info) : 0;
}

int QssFxPObserver::setObserverTarget(const void* record) {
    if (!record) return QV_ERROR;
    // Read no more than the caller says its record holds, nor more than ours.
    int32_t declared = 0;
    std::memcpy(&declared, record, sizeof(declared));
    QssFxObserverTarget target;
    target.size = 0;
    size_t n = declared > 0 ? static_cast<size_t>(declared) : 0;
    if (n > sizeof(target)) n = sizeof(target);
    std::memcpy(&target, record, n);
    auto holds = [n](size_t offset, size_t width) { return n >= offset + width; };
    argument = holds(offsetof(QssFxObserverTarget, argument), sizeof(void*)) ? target.argument : nullptr;
    configureFn = holds(offsetof(QssFxObserverTarget, configure), sizeof(void*)) ? target.configure : nullptr;
    processFn = holds(offsetof(QssFxObserverTarget, process), sizeof(void*)) ? target.process : nullptr;
    return 0;
}

bool QssFxPObserver::isObserver() {
    return true;
}
