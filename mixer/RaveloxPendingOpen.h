#pragma once
// The one request to open a mix that waits for the mixer: the command line of the program's start or of a
// second start, and URL texts from the desktop, leave it here; the mixer's periodic update takes it
// (QssAppRavelox::update). A newer request overwrites one that was not taken yet.

#include "base/QvMutex.h"
#include "base/QvString.h"

struct PendingOpenRequest {
    QvMutex lock;           // guards the four fields
    QvString name;          // "Ravelox" for a URL, the file's name for a file
    QvString payload;       // the URL text or the file's whole content
    bool pending = false;
    bool playAfterOpen = false;

    // Fills the slot under its lock; data is n bytes (a file's content may hold anything).
    void post(const char* requestName, const char* data, int n, bool play);
    // Empties the slot.
    void clear();

    // The process's slot, made before anything can post to it and kept to the end of the process.
    static PendingOpenRequest& process();
};
