// Decodes arbitrary text as Base64 and checks that encoding round-trips the bytes.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/QvBase64.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact-size copy without terminator: the decoder must keep to the length it is given.
    std::vector<char> text(data, data + size);
    std::vector<uint8_t> decoded;
    decodeBase64Url(decoded, text.data(), static_cast<ptrdiff_t>(size));
    if (decoded.size() > base64DecodedSizeBound(size)) abort();

    std::string terminated(reinterpret_cast<const char*>(data), size);
    QvMemoryBuffer buffer;
    base64DecodeUrlText(terminated.c_str(), buffer);

    bool breaks = size > 0 && (data[0] & 1);
    bool backslash = size > 0 && (data[0] & 2);
    std::string encoded;
    encodeBase64Url(encoded, data, size, backslash, breaks);
    std::vector<uint8_t> back;
    decodeBase64Url(back, encoded.c_str());
    if (back.size() != size || (size && std::memcmp(back.data(), data, size) != 0)) abort();
    return 0;
}
