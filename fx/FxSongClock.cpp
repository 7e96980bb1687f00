#include "fx/FxSongClock.h"

#include <cstddef>

#include "base/QvContext.h"
#include "sound/QssContext.h"

QvSongClock* fxSongClockOf(const QssFxPOpenRecord* record) {
    if (!record || record->size < static_cast<int32_t>(offsetof(QssFxPOpenRecord, userData) + sizeof(void*))) return nullptr;
    if (!record->userData) return nullptr;
    QvContext* base = static_cast<QssContext*>(record->userData)->getQvContext();
    return base ? base->getSongClock() : nullptr;
}
