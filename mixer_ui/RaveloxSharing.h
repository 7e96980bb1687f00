#pragma once
// The file-sharing service that the sharing dialog drives: the shell installs the server that serves the
// user's files on the local network. Without one, starting does nothing, stopping answers false and the
// address is the notice that no server was found yet.

#include "base/QvString.h"

class QvContext;

class IRaveloxSharingService {
public:
    virtual ~IRaveloxSharingService() = default;
    // Starts the process's one sharing server for the context (a running one stays).
    virtual void start(QvContext* context) = 0;
    // True when a server was stopped and deleted, false when none ran.
    virtual bool stop() = 0;
    // The address another computer reaches the files at, or one of the service's notices; may be empty.
    virtual QvString address() = 0;
};

// Not owned; null takes the service out. Message thread only. The previous one comes back.
IRaveloxSharingService* raveloxSetSharingService(IRaveloxSharingService* service);
IRaveloxSharingService* raveloxSharingService();

constexpr const char* kRaveloxNoSharingServer = "Announcement service not yet found";

// Through the installed service.
void startSharingServer(QvContext* context);
bool stopSharingServer();
QvString sharingServerAddress();
