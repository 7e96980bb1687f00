#include "app/SharingServer.h"

#include <dlib/server.h>
#include <pthread.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <exception>
#include <iostream>
#include <mutex>

#include "app/SharingContent.h"
#include "base/QvPlatform.h"

namespace {

// A request needs no body: anything longer than this is refused before it is read.
constexpr unsigned long kMaxRequestBody = 4096;
constexpr auto kPortWait = std::chrono::seconds(5);
constexpr auto kWakeInterval = std::chrono::milliseconds(20);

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

}  // namespace

// Answers from the shared folder; holds nothing between requests, so simultaneous ones share no state.
class RaveloxShareWebServer : public dlib::server_http {
public:
    RaveloxShareWebServer(std::string root, std::function<void(const std::string&)> probe)
        : root(std::move(root)), probe(std::move(probe)) {
        routeLibraryLog();
        set_max_content_length(kMaxRequestBody);
    }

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
    void on_listening_port_assigned() override {
        std::lock_guard<std::mutex> lock(portMutex);
        portAssigned.notify_all();
    }

    const std::string on_request(const dlib::incoming_things& incoming, dlib::outgoing_things& outgoing) override {
        ShareReply reply;
        try {
            if (probe) probe(incoming.path);
            reply = shareReply(root, incoming.path);
        } catch (const std::exception& e) {
            qvDebugPrintf("Sharing server: answering %s failed: %s\n", incoming.path.c_str(), e.what());
            reply = shareInternalError();
        } catch (...) {
            qvDebugPrintf("Sharing server: answering %s failed\n", incoming.path.c_str());
            reply = shareInternalError();
        }
        outgoing.http_return = static_cast<unsigned short>(reply.status);
        outgoing.http_return_status = reply.reason;
        for (auto& [key, value] : reply.headers) outgoing.headers[key] = value;
        return std::move(reply.body);
    }

    const std::string root;
    const std::function<void(const std::string&)> probe;
    std::mutex portMutex;
    std::condition_variable portAssigned;
};

RaveloxSharingServer::RaveloxSharingServer(QvContext* context, RaveloxSharingOptions options)
    : context_(context), options(std::move(options)), root_(raveloxShareRoot()) {
    web = std::make_unique<RaveloxShareWebServer>(root_, this->options.requestProbe);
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
    const char* text = library->getServerIpAddress();
    return QvString(text ? text : "");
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
