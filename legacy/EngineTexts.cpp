#include "legacy/EngineTexts.h"

#include <cstdlib>
#include <cstring>
#include <unordered_map>

namespace {

const std::unordered_map<int32_t, const char*>& textsById() {
    static const std::unordered_map<int32_t, const char*> map = [] {
        std::unordered_map<int32_t, const char*> m;
        for (const EngineTextRow* row = engineTextTable; row->text; ++row) m.emplace(row->id, row->text);
        return m;
    }();
    return map;
}

constexpr size_t kPatchBufferSize = 256;

}  // namespace

int32_t findEngineText(int32_t id, char* buffer) {
    if (!buffer) return 0;
    auto it = textsById().find(id);
    const char* text = it == textsById().end() ? "" : it->second;
    size_t n = std::strlen(text);
    std::memcpy(buffer, text, n + 1);
    return static_cast<int32_t>(n);
}

void zellEngineGetText(ZEngine*, char* buffer, int, int32_t id) {
    if (!buffer) return;
    int32_t length = findEngineText(id, buffer);
    buffer[length] = 0;
}

int parsePatchNumber(const char* text, int32_t* program, int32_t* bank) {
    if (!text || !program || !bank) return 0;
    long p = std::atol(text);
    if (p == 0) {
        *program = 1;
        *bank = 0;
        return 0;
    }
    const char* point = std::strchr(text, '.');
    long b = point ? std::atol(point + 1) : 0;
    int result = 1;
    if (p < 1 || p > 128) {
        p = 1;
        result = 0;
    }
    *program = static_cast<int32_t>(p);
    if (b >= 0 && b <= 127) {
        *bank = static_cast<int32_t>(b);
        return result;
    }
    *bank = 0;
    return 0;
}

int lookupPatchName(ZEngine* engine, const char* text, char* buffer, int32_t* length) {
    if (buffer) buffer[0] = 0;
    if (length) *length = 0;
    if (!text || !buffer || !length) return 0;
    int32_t program = 1;
    int32_t bank = 0;
    int32_t id = 0;
    if (text[0] == 'D' || text[0] == 'd') {
        if (parsePatchNumber(text + 1, &program, &bank) == 1 && bank == 0) id = kDrumNameTextBase + program;
    } else if (parsePatchNumber(text, &program, &bank) == 1 && bank == 0) {
        id = kProgramNameTextBase + program;
    }
    if (id != 0) {
        zellEngineGetText(engine, buffer, kEngineTextBufferSize, id);
        *length = static_cast<int32_t>(std::strlen(buffer));
        return 1;
    }
    size_t n = std::strlen(text);
    if (n > kPatchBufferSize - 1) n = kPatchBufferSize - 1;
    std::memcpy(buffer, text, n);
    buffer[n] = 0;
    *length = static_cast<int32_t>(n);
    return 0;
}
