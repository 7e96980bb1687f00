#include "editors/QssDialogOpenParams.h"

#include <algorithm>
#include <cstring>

void copyOpenParams(QssDialogOpenParams* target, const QssDialogOpenParams* source) {
    if (!target) return;
    *target = QssDialogOpenParams{};
    std::memset(static_cast<void*>(target), 0, sizeof *target);
    if (!source || source->size <= 0) return;
    const size_t n = std::min(static_cast<size_t>(source->size), sizeof *target);
    std::memcpy(static_cast<void*>(target), source, n);
}
