// Runs the attribute scanners, the entity decoder and the escapers over arbitrary text.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/QvAttributes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The scanners get an exact-size block without terminator, so reading past the range is caught.
    std::unique_ptr<char[]> block(new char[size ? size : 1]);
    if (size) std::memcpy(block.get(), data, size);
    const char* text = block.get();
    const int n = static_cast<int>(size);

    static const char* const kNames[] = {"a", "red", "color", "id", "t", "p", "g"};
    unsigned sum = 0;
    for (const char* name : kNames) {
        sum += static_cast<unsigned>(getAttributeInt(text, n, name, 0));
        sum += getAttributeBool(text, n, name, false);
        QvString s;
        getAttributeString(text, n, name, s, "d");
        sum += static_cast<unsigned>(getElementAttributeInt(text, n, "help", name, 0));
        getElementAttributeString(text, n, "e", name, s, nullptr);
        std::string pattern = std::string(name) + "=\"";
        int len = 0;
        if (const char* v = findAttributeValue(text, n, pattern.c_str(), static_cast<int>(pattern.size()), &len)) {
            if (v < text || v + len > text + size) abort();
        }
        if (const char* v = findQuotedAttribute(text, n, pattern.c_str(), static_cast<int>(pattern.size()), &len)) {
            if (v < text || v + len > text + size) abort();
        }
        int values[8];
        int groups = 0;
        getAttributeIntGroups(text, n, pattern.c_str(), values, 2, &groups, 8);
        std::vector<int> list;
        appendAttributeIntGroups(text, n, pattern.c_str(), list, 3);
        getAttributePairs(text, n, name, values, 8, &groups);
    }
    int span = 0;
    if (const char* s = findTextBetween(text, n, "<help", "</help>", &span)) {
        if (s < text || s + span > text + size) abort();
    }
    QvString out;
    extractTaggedValue(text, n, "e", out);

    std::string decoded = xmlUnescapeText(text, n);
    if (decoded.size() > size) abort();
    std::string terminated(reinterpret_cast<const char*>(data), size);
    std::string escaped = xmlEscapeText(terminated.c_str());
    std::string prefix(terminated.c_str());
    if (xmlUnescapeText(escaped.data(), static_cast<int>(escaped.size())) != prefix) abort();
    escapeMixJsonText(terminated.c_str());
    escapePieceJsonText(terminated.c_str());
    (void)sum;
    return 0;
}
