#pragma once
// An XML document read from bytes. It owns the parsed tree; everything reached through it lives as long as it.

#include <memory>

#include <string>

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

// The bytes to hand the XML library for length bytes of text: a copy followed by NULs. The library steps over a
// whole UTF-8 sequence from its lead byte without looking for the end of the text, so a lead byte among the last
// bytes carries it up to three bytes past the terminating NUL; the padding keeps those reads inside the copy,
// where they find the end.
std::string xmlLibraryText(const char* text, int length);
