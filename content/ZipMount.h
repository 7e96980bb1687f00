#pragma once
// The host information as it stood at start-up: the number items 5, 9, 10 and 23 to 25, the folder texts 0 to 4,
// 6 to 8, 11 and 12, and the documents folder with the application folder appended. Nothing mounts archives
// through it; the application reads value 5 when it handles its events.

#include "base/QvString.h"

class QssAppLibHostinfo;

class ZipMount {
public:
    ZipMount(QssAppLibHostinfo* hostinfo, const char* path);
    virtual ~ZipMount();
    ZipMount(const ZipMount&) = delete;
    ZipMount& operator=(const ZipMount&) = delete;

    // The copied number (0 for items not copied) and text ("" for items not copied).
    int value(int id) const;
    const char* text(int id) const;
    const char* documentsWithApplicationFolder() const { return documentsSuffixed.c_str(); }
    const char* path() const { return path_.c_str(); }

private:
    QssAppLibHostinfo* hostinfo;
    QvString path_;
    int values[26] = {};
    QvString texts[13];
    QvString documentsSuffixed;
};
