#include "sound/QssStreamRecord.h"

#include <cstring>

void momReadOpenRecord(const StreamOpenRecord* in, StreamOpenRecord* out) {
    std::memset(out, 0, sizeof(*out));
    if (!in || in->size <= 0) return;
    const size_t n = static_cast<size_t>(in->size) < sizeof(*out) ? static_cast<size_t>(in->size) : sizeof(*out);
    std::memcpy(out, in, n);
}

bool momRecordHasField(const StreamOpenRecord* record, size_t offset, size_t bytes) {
    return record && record->size > 0 && offset + bytes <= static_cast<size_t>(record->size);
}
