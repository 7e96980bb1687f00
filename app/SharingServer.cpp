#include "app/SharingServer.h"

#include <dlib/server.h>
#include <pthread.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <iostream>
#include <map>
#include <mutex>
#include <sstream>
#include <string_view>
#include <vector>

#include "app/SharingContent.h"
#include "base/QvPlatform.h"

namespace {

// A request needs no body: anything longer than this is refused before it is read.
constexpr unsigned long kMaxRequestBody = 4096;
constexpr auto kPortWait = std::chrono::seconds(5);
constexpr auto kWakeInterval = std::chrono::milliseconds(20);
constexpr int kLibraryConnections = 256;
// A refused peer's 503 is small: what it still sends is dropped for this long at most.
constexpr auto kRefusedLinger = std::chrono::milliseconds(100);

// Opens and closes a connection to the listener, so that a listener waiting for its next connection
// looks at its shutdown flag now rather than at the end of its one-second accept wait.
void knock(const std::string& address, int port) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    if (address.empty() || inet_pton(AF_INET, address.c_str(), &to.sin_addr) != 1) to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    close(fd);
}

// The HTTP library reports malformed requests on the standard output; they belong in the program's log.
struct LibraryLog {
    void write(const std::string& name, const dlib::log_level&, const dlib::uint64, const char* message) {
        qvDebugPrintf("%s: %s\n", name.c_str(), message);
    }
};

void routeLibraryLog() {
    static std::once_flag once;
    std::call_once(once, [] {
        static LibraryLog sink;
        static dlib::logger log("dlib.server_http");
        log.set_output_hook(sink, &LibraryLog::write);
    });
}

// Cuts the connection off at once: the peer gets a reset, a read or write waiting on it ends, and the
// library's own close then ends at once too (it would otherwise read for as long as the peer sends).
void cutOff(dlib::connection& con) {
    sockaddr unspecified{};
    unspecified.sa_family = AF_UNSPEC;
    connect(con.get_socket_descriptor(), &unspecified, sizeof unspecified);
    con.shutdown();
}

// Bytes written but not yet taken by the peer.
int unsent(const dlib::connection& con) {
    int queued = 0;
    return ioctl(con.get_socket_descriptor(), SIOCOUTQ, &queued) == 0 ? queued : 0;
}

// Ends a connection whose reply was written: the end follows the reply, and what the peer still sends is
// read and dropped until it closes. A peer that sends more than a head's worth, or lets nothing move either
// way for `quiet`, is cut off.
void closeAfterReply(dlib::connection& con, std::chrono::milliseconds quiet) {
    using Clock = std::chrono::steady_clock;
    if (con.shutdown_outgoing() != 0) return;
    const int step = static_cast<int>(std::clamp<long long>(quiet.count(), 1, 250));
    char junk[4096];
    size_t dropped = 0;
    int waiting = unsent(con);
    Clock::time_point moved = Clock::now();
    for (;;) {
        // poll, not the library's timed read: that one selects, which fails for descriptors beyond 1023.
        pollfd ready{con.get_socket_descriptor(), POLLIN, 0};
        const int events = poll(&ready, 1, step);
        if (events < 0 && errno != EINTR) break;
        if (events > 0) {
            const long n = con.read(junk, sizeof junk);
            if (n == 0) return;  // the peer closed: the library's close ends at once
            if (n < 0) break;
            dropped += static_cast<size_t>(n);
            if (dropped > kRaveloxShareHeadBytes) break;
            moved = Clock::now();
            continue;
        }
        const int now = unsent(con);
        if (now < waiting) moved = Clock::now();
        waiting = now;
        if (Clock::now() - moved >= quiet) break;
    }
    cutOff(con);
}

// The deadlines of open connections, kept by a thread of their own: a connection past its deadline is cut
// off, which ends whatever read or write of its own thread waits on it.
class ConnectionDeadlines {
public:
    using Clock = std::chrono::steady_clock;

    ConnectionDeadlines() : watcher([this] { watch(); }) {}
    ~ConnectionDeadlines() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        changed.notify_all();
        watcher.join();
    }
    ConnectionDeadlines(const ConnectionDeadlines&) = delete;
    ConnectionDeadlines& operator=(const ConnectionDeadlines&) = delete;

    void set(dlib::connection* con, Clock::time_point when) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            deadlines[con] = when;
        }
        changed.notify_all();
    }
    // Once this returns, the connection is not cut off by its deadline any more.
    void remove(dlib::connection* con) {
        std::lock_guard<std::mutex> lock(mutex);
        deadlines.erase(con);
    }

private:
    void watch() {
        std::unique_lock<std::mutex> lock(mutex);
        while (!stopping) {
            const Clock::time_point now = Clock::now();
            Clock::time_point next = Clock::time_point::max();
            for (auto it = deadlines.begin(); it != deadlines.end();) {
                if (it->second <= now) {
                    // Under the lock: the connection's thread cannot have gone past remove() yet.
                    cutOff(*it->first);
                    it = deadlines.erase(it);
                } else {
                    next = std::min(next, it->second);
                    ++it;
                }
            }
            if (next == Clock::time_point::max())
                changed.wait(lock);
            else
                changed.wait_until(lock, next);
        }
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::map<dlib::connection*, Clock::time_point> deadlines;
    bool stopping = false;
    std::thread watcher;
};

// The machine's IPv4 addresses (the listener's kind), the loopback's only when asked for.
std::vector<std::string> machineAddresses(bool withLoopback) {
    std::vector<std::string> addresses;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return addresses;
    for (ifaddrs* i = list; i; i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_UP)) continue;
        if ((i->ifa_flags & IFF_LOOPBACK) && !withLoopback) continue;
        char text[INET_ADDRSTRLEN];
        const auto* in = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
        if (!inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) continue;
        if (std::find(addresses.begin(), addresses.end(), text) == addresses.end()) addresses.emplace_back(text);
    }
    freeifaddrs(list);
    return addresses;
}

bool isLoopbackAddress(const std::string& address) {
    in_addr parsed{};
    return inet_pton(AF_INET, address.c_str(), &parsed) == 1 && (ntohl(parsed.s_addr) >> 24) == 127;
}

// The names a request's Host may give for this machine: its addresses, the one the request came to,
// "localhost", its host name and that name in the local domain.
std::vector<std::string> machineNames(const std::string& localAddress) {
    std::vector<std::string> names = machineAddresses(true);
    names.push_back(localAddress);
    names.emplace_back("localhost");
    char host[256] = "";
    if (gethostname(host, sizeof host - 1) == 0 && host[0]) {
        names.emplace_back(host);
        names.push_back(std::string(host) + ".local");
    }
    return names;
}

// The request's head, up to and with the empty line that ends it; false when the connection ended (or
// was shut at its deadline) first, or the head grew beyond its limit.
bool readRequestHead(std::istream& in, std::string& head) {
    std::streambuf* bytes = in.rdbuf();
    while (head.size() < kRaveloxShareHeadBytes) {
        const int c = bytes->sbumpc();
        if (c == std::char_traits<char>::eof()) return false;
        head += static_cast<char>(c);
        if (c != '\n') continue;
        const std::string_view text = head;
        if (text.ends_with("\n\n") || text.ends_with("\r\n\r\n")) return true;
    }
    return false;
}

}  // namespace

// Serves each connection itself on the library's connection thread: it counts connections per peer, reads
// the head within its limits, checks the Host, and streams a download from its file, so that no peer holds
// more than its share of threads, time or memory. Holds nothing between requests.
class RaveloxShareWebServer : public dlib::server_http {
public:
    RaveloxShareWebServer(std::string root, const RaveloxSharingOptions& options)
        : root(std::move(root)),
          probe(options.requestProbe),
          headerTimeout(options.headerTimeout),
          idleTimeout(options.idleTimeout) {
        routeLibraryLog();
        set_max_content_length(kMaxRequestBody);
        // The library's own cap makes connections wait unanswered: it stays above ours, so the surplus is
        // accepted and refused at once.
        set_max_connections(kLibraryConnections);
    }
    // Every connection ends before the members its thread uses go.
    ~RaveloxShareWebServer() override { clear(); }

    // The port listened on: a free port is known only once the listener's thread took it.
    int waitForPort() {
        std::unique_lock<std::mutex> lock(portMutex);
        portAssigned.wait_for(lock, kPortWait, [this] { return get_listening_port() != 0; });
        return get_listening_port();
    }

    // Shuts the listener and every connection and waits for their threads, knocking meanwhile so that the
    // listener sees the shutdown at once.
    void shutDown(const std::string& address, int port) {
        std::mutex doneMutex;
        std::condition_variable doneSignal;
        bool done = false;
        std::thread knocker([&] {
            std::unique_lock<std::mutex> lock(doneMutex);
            while (!doneSignal.wait_for(lock, kWakeInterval, [&] { return done; }))
                if (port > 0) knock(address, port);
        });
        clear();
        {
            std::lock_guard<std::mutex> lock(doneMutex);
            done = true;
        }
        doneSignal.notify_all();
        knocker.join();
    }

private:
    using Clock = ConnectionDeadlines::Clock;

    // A connection counted against its peer and the total (under admissionMutex).
    struct Held {
        dlib::connection* con;
        bool replied;
    };

    // A connection counted against its peer and the total while it lasts. One whose reply went out and
    // whose peer has closed its side is over for the peer: it no longer counts, even before its own thread
    // got round to ending it.
    class Admission {
    public:
        Admission(RaveloxShareWebServer& server, const std::string& peer, dlib::connection& con)
            : server(server), held{&con, false} {
            std::lock_guard<std::mutex> lock(server.admissionMutex);
            int mine = 0, all = 0;
            for (const auto& [address, connections] : server.counted) {
                for (const Held* other : connections) {
                    if (other->replied && peerClosed(*other->con)) continue;
                    ++all;
                    if (address == peer) ++mine;
                }
            }
            admitted = mine < kRaveloxShareConnectionsPerPeer && all < kRaveloxShareConnections;
            if (admitted) {
                place = server.counted.try_emplace(peer).first;
                place->second.push_back(&held);
            }
        }
        ~Admission() {
            if (!admitted) return;
            std::lock_guard<std::mutex> lock(server.admissionMutex);
            auto& list = place->second;
            list.erase(std::find(list.begin(), list.end(), &held));
            if (list.empty()) server.counted.erase(place);
        }
        Admission(const Admission&) = delete;
        Admission& operator=(const Admission&) = delete;

        void replied() {
            std::lock_guard<std::mutex> lock(server.admissionMutex);
            held.replied = true;
        }
        bool admitted = false;

    private:
        static bool peerClosed(dlib::connection& con) {
            pollfd state{con.get_socket_descriptor(), POLLRDHUP, 0};
            return poll(&state, 1, 0) > 0 && (state.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
        }

        RaveloxShareWebServer& server;
        Held held;
        std::map<std::string, std::vector<Held*>>::iterator place;
    };

    class Deadline {
    public:
        Deadline(ConnectionDeadlines& deadlines, dlib::connection& con) : deadlines(deadlines), con(con) {}
        ~Deadline() { clear(); }
        Deadline(const Deadline&) = delete;
        Deadline& operator=(const Deadline&) = delete;
        void in(std::chrono::milliseconds time) { deadlines.set(&con, Clock::now() + time); }
        void clear() { deadlines.remove(&con); }

    private:
        ConnectionDeadlines& deadlines;
        dlib::connection& con;
    };

    void on_listening_port_assigned() override {
        std::lock_guard<std::mutex> lock(portMutex);
        portAssigned.notify_all();
    }

    void on_connect(std::istream& in, std::ostream& out, const std::string& foreignIp, const std::string& localIp,
                    unsigned short foreignPort, unsigned short localPort, dlib::uint64) override {
        auto* bytes = dynamic_cast<dlib::sockstreambuf*>(in.rdbuf());
        if (!bytes) return;
        dlib::connection& con = *bytes->get_connection();
        Admission admission(*this, foreignIp, con);
        if (!admission.admitted) {
            writeShareReply(out, shareStatusPage(503));
            closeAfterReply(con, kRefusedLinger);
            return;
        }
        Deadline deadline(deadlines, con);
        deadline.in(headerTimeout);
        std::string head;
        if (!readRequestHead(in, head)) {
            // Too long, too slow or gone: cut off, without reading what else it sends.
            cutOff(con);
            return;
        }
        deadline.in(idleTimeout);
        bool written = false;
        try {
            const ShareReply reply = answer(head, foreignIp, localIp, foreignPort, localPort);
            written = writeShareReply(out, reply, [&] { deadline.in(idleTimeout); });
        } catch (const std::exception& e) {
            qvDebugPrintf("Sharing server: answering %s failed: %s\n", foreignIp.c_str(), e.what());
        }
        deadline.clear();
        if (written) {
            admission.replied();
            closeAfterReply(con, idleTimeout);
        } else {
            cutOff(con);
        }
    }

    ShareReply answer(const std::string& head, const std::string& foreignIp, const std::string& localIp,
                      unsigned short foreignPort, unsigned short localPort) {
        dlib::incoming_things incoming(foreignIp, localIp, foreignPort, localPort);
        try {
            std::istringstream headStream(head);
            dlib::parse_http_request(headStream, incoming, get_max_content_length());
        } catch (const dlib::http_parse_error& e) {
            qvDebugPrintf("Sharing server: a malformed request from %s: %s\n", foreignIp.c_str(), e.what());
            return shareStatusPage(e.http_error_code);
        } catch (const std::exception& e) {
            qvDebugPrintf("Sharing server: a malformed request from %s: %s\n", foreignIp.c_str(), e.what());
            return shareStatusPage(400);
        }
        // A page elsewhere, shown in the user's own browser, may name this machine by a name of its own
        // (DNS rebinding): only requests that name this machine are answered. HTTP/1.0 may name none.
        const auto host = incoming.headers.find("Host");
        if (host != incoming.headers.end() && !shareHostIsOneOf(host->second, localPort, machineNames(localIp)))
            return shareStatusPage(403);
        try {
            if (probe) probe(incoming.path);
            return shareReply(root, incoming.path);
        } catch (const std::exception& e) {
            qvDebugPrintf("Sharing server: answering %s failed: %s\n", incoming.path.c_str(), e.what());
        } catch (...) {
            qvDebugPrintf("Sharing server: answering %s failed\n", incoming.path.c_str());
        }
        return shareInternalError();
    }

    // Never called: on_connect answers every request itself.
    const std::string on_request(const dlib::incoming_things&, dlib::outgoing_things&) override { return {}; }

    const std::string root;
    const std::function<void(const std::string&)> probe;
    const std::chrono::milliseconds headerTimeout, idleTimeout;
    std::mutex admissionMutex;
    std::map<std::string, std::vector<Held*>> counted;
    ConnectionDeadlines deadlines;
    std::mutex portMutex;
    std::condition_variable portAssigned;
};

RaveloxSharingServer::RaveloxSharingServer(QvContext* context, RaveloxSharingOptions options)
    : context_(context), options(std::move(options)), root_(raveloxShareRoot()) {
    web = std::make_unique<RaveloxShareWebServer>(root_, this->options);
    library = std::make_unique<QvAnnounceLibrary>();
    if (!bindAnnounceLibrary(*library)) library.reset();
}

RaveloxSharingServer::~RaveloxSharingServer() {
    stop();
    web.reset();
    library.reset();
}

void RaveloxSharingServer::startThread() {
    if (thread.joinable() || state() != State::Starting) return;
    thread = std::thread([this] {
        pthread_setname_np(pthread_self(), "HTTPServer");
        serve();
    });
}

void RaveloxSharingServer::serve() {
    if (!library) {
        state_.store(State::NoService, std::memory_order_release);
        return;
    }
    // The index lists the mixer's folder: there from the start, it shows that nothing is shared yet.
    if (!makeShareFolders(root_)) qvDebugPrintf("Sharing server: the shared folder %s cannot be made\n", root_.c_str());
    // Listening first: only a port that is ours is announced, and a free port is known only then.
    try {
        web->set_listening_ip(options.address);
        web->set_listening_port(options.port);
        web->start_async();
    } catch (const std::exception& e) {
        std::cout << e.what() << std::endl;
        state_.store(State::ListenFailed, std::memory_order_release);
        return;
    }
    const int listening = web->waitForPort();
    listeningPort = listening;
    if (listening <= 0 ||
        !library->reportWebserver(kRaveloxShareServiceName, kRaveloxShareDomain, listening, kRaveloxSharePage)) {
        web->shutDown(options.address, listening);
        state_.store(State::Refused, std::memory_order_release);
        return;
    }
    port_.store(listening, std::memory_order_release);
    state_.store(State::Serving, std::memory_order_release);
}

void RaveloxSharingServer::stop() {
    if (thread.joinable()) thread.join();
    // Closes the listener and every connection, and returns once their requests are over.
    if (web) web->shutDown(options.address, listeningPort);
    listeningPort = 0;
    port_.store(0, std::memory_order_release);
    if (state() == State::Serving) state_.store(State::Stopped, std::memory_order_release);
}

QvString RaveloxSharingServer::address() const {
    if (!library) return QvString(kRaveloxNoAnnouncementService);
    if (state() != State::Serving) return QvString();
    std::vector<std::string> reached;
    // The library is asked on every update, as it expects, even where its answer is not needed.
    const char* announced = library->getServerIpAddress();
    if (!options.address.empty()) {
        reached.push_back(options.address);  // only that address is listened on
    } else {
        if (announced && *announced && !isLoopbackAddress(announced)) reached.emplace_back(announced);
        for (const std::string& address : machineAddresses(false))
            if (std::find(reached.begin(), reached.end(), address) == reached.end()) reached.push_back(address);
    }
    std::string text;
    for (const std::string& address : reached)
        text += (text.empty() ? "" : "\n") + ("http://" + address + ":" + std::to_string(port()) + "/");
    return QvString(text.c_str());
}

void RaveloxSharingService::start(QvContext* context) {
    if (current) return;
    current = std::make_unique<RaveloxSharingServer>(context, options);
    current->startThread();
}

bool RaveloxSharingService::stop() {
    if (!current) return false;
    current.reset();
    return true;
}

QvString RaveloxSharingService::address() {
    return current ? current->address() : QvString(kRaveloxNoSharingServer);
}

namespace {

RaveloxSharingService* gShellService = nullptr;

}  // namespace

void raveloxInstallSharingService() {
    if (gShellService) return;
    gShellService = new RaveloxSharingService();
    raveloxSetSharingService(gShellService);
}

void raveloxRemoveSharingService() {
    if (!gShellService) return;
    if (raveloxSharingService() == gShellService) raveloxSetSharingService(nullptr);
    delete gShellService;
    gShellService = nullptr;
}
