#include "ui/QvXml.h"

#include <tinyxml.h>

#include <string>

QvXml::QvXml() = default;
QvXml::~QvXml() = default;

bool QvXml::parse(const char* text, int length) {
    document.reset();
    if (!text || length < 0) return false;
    std::string copy(text, static_cast<size_t>(length));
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
