#include "ui/QvXml.h"

#include <tinyxml.h>

#include <string>

QvXml::QvXml() = default;
QvXml::~QvXml() = default;

bool QvXml::parse(const char* text, int length) {
    document.reset();
    if (!text || length < 0) return false;
    const std::string copy = xmlLibraryText(text, length);
    auto parsed = std::make_unique<TiXmlDocument>();
    bool condensed = TiXmlBase::IsWhiteSpaceCondensed();
    TiXmlBase::SetCondenseWhiteSpace(false);
    parsed->Parse(copy.c_str(), nullptr, TIXML_ENCODING_UTF8);
    TiXmlBase::SetCondenseWhiteSpace(condensed);
    if (parsed->Error() || !parsed->RootElement()) return false;
    document = std::move(parsed);
    return true;
}

const TiXmlElement* QvXml::root() const {
    return document ? document->RootElement() : nullptr;
}

std::string xmlLibraryText(const char* text, int length) {
    constexpr size_t kPadding = 8;  // more than the longest sequence the library steps over
    const size_t n = text && length > 0 ? static_cast<size_t>(length) : 0;
    std::string copy;
    copy.reserve(n + kPadding);
    if (n) copy.assign(text, n);
    copy.append(kPadding, '\0');
    return copy;
}
