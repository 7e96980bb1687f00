#pragma once
// An XML document read from bytes. It owns the parsed tree; everything reached through it lives as long as it.

#include <memory>

class TiXmlDocument;
class TiXmlElement;

class QvXml {
public:
    QvXml();
    virtual ~QvXml();
    QvXml(const QvXml&) = delete;
    QvXml& operator=(const QvXml&) = delete;

    // Parses exactly length bytes (a NUL among them ends the text there); false for text that is not XML
    // or has no root element.
    // White space inside elements is kept as written.
    bool parse(const char* text, int length);
    // The root element, or null before a successful parse.
    const TiXmlElement* root() const;

private:
    std::unique_ptr<TiXmlDocument> document;
};
