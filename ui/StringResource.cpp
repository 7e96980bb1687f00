#include "ui/StringResource.h"

#include <tinyxml.h>

#include <cstring>
#include <vector>

#include "base/QvContext.h"
#include "ui/QvUiPath.h"
#include "ui/QvXml.h"

// The plain form, one entry a line:
//   key "text"            the key runs to the first blank; the text is one double-quoted string
//   "more text"           a line that starts with a quote continues the text of the entry above it
//   ; comment  # comment  comment lines, like empty ones, are skipped
// Inside quotes \n \t \\ \" and \uXXXX (UTF-16, pairs joined) are escapes; any other backslash stays as
// written. A text without its closing quote runs to the end of its line; a key without a quoted text is no
// entry (and nothing continues it).

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Four hex digits at p (bounded by end), or -1.
int readHex4(const char* p, const char* end) {
    if (end - p < 4) return -1;
    int v = 0;
    for (int i = 0; i < 4; ++i) {
        int h = hexValue(p[i]);
        if (h < 0) return -1;
        v = v * 16 + h;
    }
    return v;
}

void appendUtf8(std::string& out, uint32_t cp) {
    char buffer[8];
    char* endp = utf8Encode(cp, buffer);
    out.append(buffer, static_cast<size_t>(endp - buffer));
}

// Reads the quoted text that starts after the opening quote at p, up to the line's end.
void readQuoted(const char* p, const char* end, std::string& out) {
    while (p < end && *p != '"') {
        if (*p != '\\' || p + 1 >= end) {
            out.push_back(*p++);
            continue;
        }
        char e = p[1];
        switch (e) {
        case 'n': out.push_back('\n'); p += 2; break;
        case 't': out.push_back('\t'); p += 2; break;
        case '\\': out.push_back('\\'); p += 2; break;
        case '"': out.push_back('"'); p += 2; break;
        case 'u': {
            int unit = readHex4(p + 2, end);
            if (unit < 0) {
                out.push_back(*p++);
                break;
            }
            p += 6;
            uint32_t cp = static_cast<uint32_t>(unit);
            if (unit >= 0xD800 && unit <= 0xDBFF) {
                int low = (end - p >= 6 && p[0] == '\\' && p[1] == 'u') ? readHex4(p + 2, end) : -1;
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    cp = 0x10000 + ((static_cast<uint32_t>(unit) - 0xD800) << 10) + (static_cast<uint32_t>(low) - 0xDC00);
                    p += 6;
                } else {
                    cp = 0xFFFD;
                }
            } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
                cp = 0xFFFD;
            }
            appendUtf8(out, cp);
            break;
        }
        default: out.push_back(*p++); break;
        }
    }
}

// Every text below the node, in document order.
void collectText(const TiXmlNode* node, std::string& out) {
    for (const TiXmlNode* child = node->FirstChild(); child; child = child->NextSibling()) {
        if (const TiXmlText* text = child->ToText()) {
            out += text->Value();
        } else if (child->ToElement()) {
            collectText(child, out);
        }
    }
}


}  // namespace

StringResource::StringResource(const char* path, QvContext* context) {
    load(path, context);
}

std::string StringResource::entryKey(const char* key, int length) {
    if (!key) return std::string();
    size_t n = length < 0 ? strlen(key) : static_cast<size_t>(length);
    bool numeric = n > 0;
    for (size_t i = 0; i < n && numeric; ++i) numeric = key[i] >= '0' && key[i] <= '9';
    if (numeric) return "rv_" + std::string(key, n);
    return std::string(key, n);
}

int StringResource::load(const char* path, QvContext* context) {
    sourcePath.clear();
    if (!path || !*path || !context || qvPathLeavesFolder(path)) return status = kUnreadable;
    std::string p(path);
    while (p.size() > 1 && (p.back() == '/' || p.back() == '\\')) p.pop_back();
    std::string language = getUiLanguage(context);
    if (language.empty()) language = "en";

    size_t slash = p.find_last_of("/\\");
    size_t lastStart = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = p.find('.', lastStart);
    std::vector<std::string> candidates;
    if (dot == std::string::npos) {
        for (const std::string& l : {language, std::string("en")}) {
            candidates.push_back(p + "/" + l + ".xml");
            candidates.push_back(p + "/" + l + ".asm");
        }
    } else {
        size_t lastDot = p.rfind('.');
        candidates.push_back(p.substr(0, lastDot) + "_" + language + p.substr(lastDot));
        candidates.push_back(p);
    }
    for (const std::string& candidate : candidates) {
        int size = 0;
        unsigned char* data = context->loadFile(candidate.c_str(), &size);
        if (!data) continue;
        entries.clear();
        int result = loadText(reinterpret_cast<const char*>(data), size);
        qvFree(data);
        sourcePath.set(candidate.c_str());
        return result;
    }
    return status = kUnreadable;
}

int StringResource::loadText(const char* text, int length) {
    if (!text || length < 0) return status = kUnreadable;
    const char* p = text;
    const char* end = text + length;
    if (end - p >= 3 && static_cast<unsigned char>(p[0]) == 0xEF && static_cast<unsigned char>(p[1]) == 0xBB &&
        static_cast<unsigned char>(p[2]) == 0xBF)
        p += 3;
    while (p < end && (isBlank(*p) || *p == '\n')) ++p;
    status = (p < end && *p == '<') ? loadXml(p, static_cast<int>(end - p)) : loadPlain(p, static_cast<int>(end - p));
    return status;
}

int StringResource::loadXml(const char* text, int length) {
    QvXml document;
    if (!document.parse(text, length)) return kBadXml;
    const TiXmlElement* root = document.root();
    if (strcmp(root->Value(), "strings") != 0) return kBadXml;
    for (const TiXmlElement* s = root->FirstChildElement("s"); s; s = s->NextSiblingElement("s")) {
        const char* id = s->Attribute("id");
        if (!id || !*id) continue;
        std::string value;
        collectText(s, value);
        entries[entryKey(id)] = std::move(value);
    }
    return count();
}

int StringResource::loadPlain(const char* text, int length) {
    const char* p = text;
    const char* end = text + length;
    std::string* last = nullptr;
    while (p < end) {
        const char* lineEnd = static_cast<const char*>(memchr(p, '\n', static_cast<size_t>(end - p)));
        if (!lineEnd) lineEnd = end;
        const char* q = p;
        p = lineEnd < end ? lineEnd + 1 : end;
        if (lineEnd > q && lineEnd[-1] == '\r') --lineEnd;
        while (q < lineEnd && isBlank(*q)) ++q;
        if (q == lineEnd || *q == ';' || *q == '#') continue;
        if (*q == '"') {
            if (last) readQuoted(q + 1, lineEnd, *last);
            continue;
        }
        const char* keyStart = q;
        while (q < lineEnd && !isBlank(*q) && *q != '"') ++q;
        std::string key = entryKey(keyStart, static_cast<int>(q - keyStart));
        while (q < lineEnd && isBlank(*q)) ++q;
        if (q == lineEnd || *q != '"') {
            last = nullptr;
            continue;
        }
        std::string value;
        readQuoted(q + 1, lineEnd, value);
        std::string& slot = entries[key];
        slot = std::move(value);
        last = &slot;
    }
    return count();
}

const char* StringResource::lookup(const char* key) const {
    if (!key) return "";
    if (key[0] == '<' || key[0] == '[' || strncmp(key, "np=", 3) == 0) return key;
    auto it = entries.find(entryKey(key));
    return it == entries.end() ? "" : it->second.c_str();
}

const char* StringResource::lookup(int id) const {
    auto it = entries.find("rv_" + std::to_string(id));
    return it == entries.end() ? "" : it->second.c_str();
}

bool StringResource::contains(const char* key) const {
    return key && entries.count(entryKey(key)) > 0;
}
