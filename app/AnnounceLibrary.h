#pragma once
// The binding of the announcement library, libqvannounce.so: the small library of ours that makes the
// sharing server known on the local network and tells the machine's address. The program does not link
// against it; it opens it at run time for each sharing server and binds its four functions by name, so a
// machine without it (or without its responder) still runs, only without sharing.
//
// The library is looked for in $RAVELOX_LIB_DIR (when set), then in the folder of the program (or of the
// plug-in library the code runs in), then in that folder's ../lib/ravelox. It is never unloaded: opening it
// again for a later server finds it already in the process.

#include <string>
#include <vector>

inline constexpr const char* kAnnounceLibraryFile = "libqvannounce.so";

class QvAnnounceLibrary {
public:
    using InitFunction = void (*)();
    using DeinitFunction = void (*)();
    // Service name, domain, port, path of the page; true when announced (or when nothing can announce).
    using ReportFunction = bool (*)(const char* name, const char* domain, int port, const char* path);
    // The machine's address as announced, or "" while there is none; the library's own text.
    using AddressFunction = const char* (*)();

    QvAnnounceLibrary() = default;
    // Calls the library's deinit when its init was called.
    virtual ~QvAnnounceLibrary();
    QvAnnounceLibrary(const QvAnnounceLibrary&) = delete;
    QvAnnounceLibrary& operator=(const QvAnnounceLibrary&) = delete;

    void* module = nullptr;
    InitFunction init = nullptr;
    DeinitFunction deinit = nullptr;
    ReportFunction reportWebserver = nullptr;
    AddressFunction getServerIpAddress = nullptr;
    bool initialised = false;
};

// The places looked at, in order.
std::vector<std::string> announceLibraryCandidates();

// Opens the first candidate that loads and binds the four functions. When all four are there, calls init and
// answers true; otherwise false, the binding keeping what it found (init not called).
bool bindAnnounceLibrary(QvAnnounceLibrary& binding);
