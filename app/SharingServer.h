#pragma once
// The HTTP server that shares the user's files on the local network while the sharing dialog is open, and
// the sharing service of the mixer's screen that holds the process's one server. The protocol work is the
// HTTP library's; SharingContent says what to answer. The server listens first and announces itself
// (AnnounceLibrary) on the port it got; without the library no server starts.
//
// Its calls come from the message thread; the server thread "HTTPServer" only opens the listener and
// announces it, the library serves each connection on a thread of its own.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "app/AnnounceLibrary.h"
#include "base/QvString.h"
#include "mixer_ui/RaveloxSharing.h"

class QvContext;

inline constexpr const char* kRaveloxNoAnnouncementService = "Announcement service not found";
inline constexpr const char* kRaveloxShareServiceName = "Quorvane Ravelox Linux";
inline constexpr const char* kRaveloxShareDomain = "local.";
inline constexpr const char* kRaveloxSharePage = "index.html";

struct RaveloxSharingOptions {
    // The address listened on, "" for all of them, and the port, 0 for a free one.
    std::string address;
    int port = 8080;
    // Called with each request's path before it is answered (tests make it throw).
    std::function<void(const std::string& path)> requestProbe;
    // A request's headers must have come within this time of connecting, and a connection closes once
    // nothing went either way for the idle time.
    std::chrono::milliseconds headerTimeout{10000};
    std::chrono::milliseconds idleTimeout{30000};
};

// What one peer address may hold open, and all peers together; a connection over either is answered 503.
inline constexpr int kRaveloxShareConnectionsPerPeer = 4;
inline constexpr int kRaveloxShareConnections = 32;
// A request's headers (its request line included) may be at most this long.
inline constexpr size_t kRaveloxShareHeadBytes = 64 * 1024;

class RaveloxShareWebServer;

class RaveloxSharingServer {
public:
    enum class State {
        Starting,      // the thread has not decided yet
        NoService,     // no announcement library (or not all of it): nothing listens
        ListenFailed,  // the port could not be had; its reason went to the standard output
        Refused,       // the announcement was refused: the listener was closed again
        Serving,       // listening and announced
        Stopped,       // was serving; stop closed it
    };

    // Binds the announcement library (its init runs here).
    explicit RaveloxSharingServer(QvContext* context, RaveloxSharingOptions options = {});
    // Stops, then lets the library go (its deinit runs here).
    ~RaveloxSharingServer();
    RaveloxSharingServer(const RaveloxSharingServer&) = delete;
    RaveloxSharingServer& operator=(const RaveloxSharingServer&) = delete;

    // Starts the server thread (once).
    void startThread();
    // Waits for the server thread, closes the listener and every open connection, and waits until their
    // requests are over.
    void stop();

    // kRaveloxNoAnnouncementService without the library; while serving, "http://ADDRESS:PORT/" for each
    // address another machine reaches the server at (the announced one first), a line each; "" when
    // nothing serves (yet, or any more) or the machine has no such address: the dialog then shows
    // "Not connected".
    QvString address() const;
    State state() const { return state_.load(std::memory_order_acquire); }
    // The port listened on; 0 until listening.
    int port() const { return port_.load(std::memory_order_acquire); }
    const std::string& root() const { return root_; }
    QvContext* context() const { return context_; }

private:
    void serve();

    QvContext* context_;
    RaveloxSharingOptions options;
    std::string root_;
    std::unique_ptr<QvAnnounceLibrary> library;
    std::unique_ptr<RaveloxShareWebServer> web;
    std::thread thread;
    std::atomic<State> state_{State::Starting};
    std::atomic<int> port_{0};
    int listeningPort = 0;  // the server thread's, read after it ended
};

// The sharing service the mixer's screen drives: one server at a time, made when the dialog opens and
// deleted when it closes. Message thread only.
class RaveloxSharingService : public IRaveloxSharingService {
public:
    explicit RaveloxSharingService(RaveloxSharingOptions options = {}) : options(std::move(options)) {}
    ~RaveloxSharingService() override { stop(); }

    void start(QvContext* context) override;
    bool stop() override;
    QvString address() override;
    RaveloxSharingServer* server() const { return current.get(); }

private:
    RaveloxSharingOptions options;
    std::unique_ptr<RaveloxSharingServer> current;
};

// The shell's service (all addresses, port 8080), installed as the screen's sharing service. The shell
// calls it once when it starts; the uninstall stops a server still running and takes the service out.
void raveloxInstallSharingService();
void raveloxRemoveSharingService();
