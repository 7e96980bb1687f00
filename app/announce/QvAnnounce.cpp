// libqvannounce.so: announces the sharing server as an HTTP service on the local network through the
// system's DNS-SD responder, and tells the machine's address. The program opens it at run time and binds
// the four functions below by name; nothing else is exported.
//
// Without a responder (no daemon, no system bus) the report answers true and announces nothing: the server
// still serves at the address shown, it is only not found by browsing. False means the responder refused.

#include <arpa/inet.h>
#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/thread-watch.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cstring>
#include <mutex>
#include <string>

#define QV_ANNOUNCE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The responder's objects live on its own poll thread; they are touched under its lock.
struct Announcer {
    AvahiThreadedPoll* poll = nullptr;
    AvahiClient* client = nullptr;
    AvahiEntryGroup* group = nullptr;
    std::string name, type = "_http._tcp", txt;
    int port = 0;
    bool wanted = false;  // reported: published as soon as the responder is ready
};

Announcer gAnnouncer;
std::mutex gLifetime;  // init, deinit and report against each other
std::mutex gAddressMutex;
char gAddress[INET_ADDRSTRLEN] = "";

bool addService(Announcer& a);

void onGroupState(AvahiEntryGroup* group, AvahiEntryGroupState state, void*) {
    // Another machine has the name: take the next alternative ("... #2") and publish again.
    if (state != AVAHI_ENTRY_GROUP_COLLISION || group != gAnnouncer.group) return;
    char* alternative = avahi_alternative_service_name(gAnnouncer.name.c_str());
    if (!alternative) return;
    gAnnouncer.name = alternative;
    avahi_free(alternative);
    addService(gAnnouncer);
}

// The responder may still be registering its own host name when the report comes; the service follows
// once it runs, and again after the responder restarted.
void onClientState(AvahiClient* client, AvahiClientState state, void*) {
    if (client != gAnnouncer.client && gAnnouncer.client) return;
    if (state == AVAHI_CLIENT_S_RUNNING && gAnnouncer.wanted) {
        gAnnouncer.client = client;
        addService(gAnnouncer);
    } else if (state == AVAHI_CLIENT_S_COLLISION || state == AVAHI_CLIENT_S_REGISTERING) {
        if (gAnnouncer.group) avahi_entry_group_reset(gAnnouncer.group);
    }
}

// Runs with the poll locked (or on the poll thread).
bool addService(Announcer& a) {
    if (!a.group) a.group = avahi_entry_group_new(a.client, &onGroupState, nullptr);
    if (!a.group) return false;
    avahi_entry_group_reset(a.group);
    const int added = avahi_entry_group_add_service(a.group, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, AvahiPublishFlags(0),
                                                    a.name.c_str(), a.type.c_str(), nullptr, nullptr,
                                                    static_cast<uint16_t>(a.port), a.txt.c_str(), nullptr);
    return added >= 0 && avahi_entry_group_commit(a.group) >= 0;
}

void release(Announcer& a) {
    if (a.poll) avahi_threaded_poll_stop(a.poll);
    if (a.group) avahi_entry_group_free(a.group);
    if (a.client) avahi_client_free(a.client);
    if (a.poll) avahi_threaded_poll_free(a.poll);
    a = Announcer();
}

}  // namespace

QV_ANNOUNCE_EXPORT void qvlibbonjour_init() {
    std::lock_guard<std::mutex> lock(gLifetime);
    if (gAnnouncer.poll) return;
    gAnnouncer.poll = avahi_threaded_poll_new();
    if (!gAnnouncer.poll) return;
    int error = 0;
    gAnnouncer.client = avahi_client_new(avahi_threaded_poll_get(gAnnouncer.poll), AvahiClientFlags(0),
                                         &onClientState, nullptr, &error);
    if (!gAnnouncer.client || avahi_threaded_poll_start(gAnnouncer.poll) < 0) release(gAnnouncer);
}

QV_ANNOUNCE_EXPORT void qvlibbonjour_deinit() {
    std::lock_guard<std::mutex> lock(gLifetime);
    release(gAnnouncer);
}

QV_ANNOUNCE_EXPORT bool qvlibbonjour_ReportWebserver(const char* name, const char* domain, int port,
                                                      const char* path) {
    (void)domain;  // the responder's own browsing domain ("local.")
    if (!name || !*name || port <= 0 || port > 65535) return false;
    std::lock_guard<std::mutex> lock(gLifetime);
    if (!gAnnouncer.client) return true;
    avahi_threaded_poll_lock(gAnnouncer.poll);
    gAnnouncer.name = name;
    gAnnouncer.port = port;
    gAnnouncer.txt = std::string("path=") + (path && *path == '/' ? "" : "/") + (path ? path : "");
    gAnnouncer.wanted = true;
    const bool announced =
        avahi_client_get_state(gAnnouncer.client) != AVAHI_CLIENT_S_RUNNING || addService(gAnnouncer);
    avahi_threaded_poll_unlock(gAnnouncer.poll);
    return announced;
}

QV_ANNOUNCE_EXPORT const char* qvlibbonjour_GetServerIpAddress() {
    std::lock_guard<std::mutex> lock(gAddressMutex);
    gAddress[0] = 0;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return gAddress;
    for (ifaddrs* i = list; i; i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || (i->ifa_flags & IFF_LOOPBACK) ||
            !(i->ifa_flags & IFF_UP))
            continue;
        const auto* in = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
        if (inet_ntop(AF_INET, &in->sin_addr, gAddress, sizeof gAddress)) break;
        gAddress[0] = 0;
    }
    freeifaddrs(list);
    return gAddress;
}
