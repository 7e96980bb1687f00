#include "mixer_ui/RaveloxSharing.h"

namespace {

IRaveloxSharingService* gService = nullptr;

}  // namespace

IRaveloxSharingService* raveloxSetSharingService(IRaveloxSharingService* service) {
    IRaveloxSharingService* previous = gService;
    gService = service;
    return previous;
}

IRaveloxSharingService* raveloxSharingService() { return gService; }

void startSharingServer(QvContext* context) {
    if (gService) gService->start(context);
}

bool stopSharingServer() { return gService && gService->stop(); }

QvString sharingServerAddress() { return gService ? gService->address() : QvString(kRaveloxNoSharingServer); }
