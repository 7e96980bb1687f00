#pragma once
// A text catalogue: the texts shown to the user, looked up by key. Two stored forms are read:
//   XML    <strings><s id="17">text</s>...</strings>   (white space kept as written)
//   plain  rv_17 "text"                                (one entry a line; see StringResource.cpp)
// A numeric id n names the entry "rv_n" in both forms, so 17, "17" and "rv_17" are one entry.

#include <string>
#include <unordered_map>

#include "base/QvString.h"

class QvContext;

class StringResource {
public:
    // Status codes of a load.
    static constexpr int kUnreadable = -999;
    static constexpr int kBadXml = -998;

    // Reads the catalogue at the path in the context's language (see load).
    StringResource(const char* path, QvContext* context);
    // An empty catalogue; fill it with loadText.
    StringResource() = default;
    virtual ~StringResource() = default;
    StringResource(const StringResource&) = delete;
    StringResource& operator=(const StringResource&) = delete;

    // A path whose last part has no '.' is a folder, tried as P/L.xml, P/L.asm, P/en.xml, P/en.asm (L the
    // interface language); a file D/N.E is tried as D/N_L.E, then as itself. Absolute paths and paths with
    // ".." are refused. The number of entries, or kUnreadable / kBadXml.
    int load(const char* path, QvContext* context);
    // Reads catalogue text from memory; content starting with '<' is the XML form. Entries add to those
    // already held (a later entry of a key replaces the earlier one). The same result as load.
    int loadText(const char* text, int length);

    // Negative when the catalogue failed to load.
    int getStatus() const { return status; }
    int count() const { return static_cast<int>(entries.size()); }
    // The file the catalogue came from (empty when none was read).
    const QvString& getSourcePath() const { return sourcePath; }

    // The text of a key; keys beginning with "<", "[" or "np=" are texts already and come back as they are;
    // a missing key gives "". The pointer lives as long as the catalogue.
    const char* lookup(const char* key) const;
    const char* lookup(int id) const;
    bool contains(const char* key) const;

    // The key an entry is stored under: decimal ids gain the prefix "rv_".
    static std::string entryKey(const char* key, int length = -1);

private:
    int loadXml(const char* text, int length);
    int loadPlain(const char* text, int length);

    std::unordered_map<std::string, std::string> entries;
    QvString sourcePath;
    int status = 0;
};
