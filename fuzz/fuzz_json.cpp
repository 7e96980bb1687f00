// Feeds arbitrary bytes to the JSON push parser; the first byte picks the configuration.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "base/QvJson.h"

namespace {

int touch(void* context, int type, const JsonValue* v) {
    auto* sum = static_cast<size_t*>(context);
    if (type == JSON_T_STRING || type == JSON_T_KEY) {
        // Every delivered byte and the terminator must be readable.
        for (size_t i = 0; i <= v->str.length; ++i) *sum += static_cast<unsigned char>(v->str.value[i]);
        if (v->str.value[v->str.length] != 0) abort();
    } else if (type == JSON_T_INTEGER) {
        *sum += static_cast<size_t>(v->integerValue);
    }
    return 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    uint8_t mode = data[0];
    size_t sum = 0;
    JsonConfig config;
    jsonConfigInit(&config);
    config.callback = touch;
    config.callbackContext = &sum;
    config.allowComments = mode & 1;
    config.handleFloatsManually = (mode >> 1) & 1;
    static const int kDepths[] = {19, 0, -1, 127};
    config.depth = kDepths[(mode >> 2) & 3];
    JsonParser* p = jsonParserNew(&config);
    if (!p) return 0;
    bool ok = true;
    for (size_t i = 1; i < size && ok; ++i) ok = jsonParserFeedChar(p, data[i]) != 0;
    if (ok) jsonParserDone(p);
    jsonParserDelete(p);
    return 0;
}
