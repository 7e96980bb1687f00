#pragma once
// HTTP over the loopback interface for the network tests: a raw client that sends any request as it stands
// (the server's hostile-input cases need bytes no URL class would send), a scripted server for the update
// check, and a free port. Only to 127.0.0.1, ever, from any address of 127.0.0.0/8 (a peer of its own);
// every wait is bounded.

#include <arpa/inet.h>
#include <dlib/server.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace nettest {

struct NoCaseLess {
    bool operator()(const std::string& a, const std::string& b) const {
        return strcasecmp(a.c_str(), b.c_str()) < 0;
    }
};

struct HttpResult {
    bool answered = false;  // a status line came back
    int status = 0;
    std::map<std::string, std::string, NoCaseLess> headers;
    std::string body;

    bool has(const char* header) const { return headers.count(header) != 0; }
    std::string header(const char* name) const {
        auto it = headers.find(name);
        return it == headers.end() ? std::string() : it->second;
    }
};

inline sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A connected socket to 127.0.0.1:port with send and receive time-outs, or -1; from the loopback address
// `from` when one is given (the server then sees a peer of that address).
inline int connectLoopback(int port, int timeoutMs = 5000, const char* from = nullptr) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    if (from) {
        sockaddr_in source{};
        source.sin_family = AF_INET;
        if (inet_pton(AF_INET, from, &source.sin_addr) != 1 || (ntohl(source.sin_addr.s_addr) >> 24) != 127 ||
            bind(fd, reinterpret_cast<const sockaddr*>(&source), sizeof source) != 0) {
            close(fd);
            return -1;
        }
    }
    const sockaddr_in address = loopback(port);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

inline bool sendAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Reads a reply on the socket to its end. The body goes to the sink when one is given (a large download is
// then never held), else into the result.
inline HttpResult readReply(int fd, const std::function<void(const char*, size_t)>& sink = {}) {
    HttpResult result;
    std::string head;
    bool inBody = false;
    char buffer[65536];
    for (;;) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        size_t offset = 0;
        if (!inBody) {
            head.append(buffer, static_cast<size_t>(n));
            const size_t end = head.find("\r\n\r\n");
            if (end == std::string::npos) {
                if (head.size() > (1 << 20)) break;
                continue;
            }
            const std::string rest = head.substr(end + 4);
            head.resize(end);
            inBody = true;
            if (sink)
                sink(rest.data(), rest.size());
            else
                result.body += rest;
            offset = static_cast<size_t>(n);
        }
        if (offset < static_cast<size_t>(n)) {
            if (sink)
                sink(buffer + offset, static_cast<size_t>(n) - offset);
            else
                result.body.append(buffer + offset, static_cast<size_t>(n) - offset);
        }
    }
    if (!inBody) return result;
    size_t lineEnd = head.find("\r\n");
    const std::string statusLine = head.substr(0, lineEnd);
    if (statusLine.compare(0, 5, "HTTP/") != 0 || statusLine.find(' ') == std::string::npos) return result;
    result.answered = true;
    result.status = std::atoi(statusLine.c_str() + statusLine.find(' ') + 1);
    while (lineEnd != std::string::npos) {
        const size_t start = lineEnd + 2;
        lineEnd = head.find("\r\n", start);
        const std::string line = head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        size_t valueStart = colon + 1;
        while (valueStart < line.size() && line[valueStart] == ' ') ++valueStart;
        result.headers[line.substr(0, colon)] = line.substr(valueStart);
    }
    return result;
}

// Sends the request as it stands, from `from` when given, and reads the reply to its end.
inline HttpResult httpExchange(int port, const std::string& request, const char* from = nullptr,
                               const std::function<void(const char*, size_t)>& sink = {}) {
    const int fd = connectLoopback(port, 5000, from);
    if (fd < 0) return {};
    HttpResult result;
    if (sendAll(fd, request)) result = readReply(fd, sink);
    close(fd);
    return result;
}

// "GET <target> HTTP/1.0" with the Host 127.0.0.1.
inline HttpResult httpGet(int port, const std::string& target,
                          const std::function<void(const char*, size_t)>& sink = {}, const char* from = nullptr) {
    return httpExchange(port, "GET " + target + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n", from, sink);
}

// A port nothing listens on at the moment: bound, read and closed again.
inline int freeLoopbackPort() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    int port = 0;
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (fd >= 0) close(fd);
    return port;
}

// Holds a port: listens on it until destroyed.
class PortHolder {
public:
    PortHolder() {
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = loopback(0);
        socklen_t length = sizeof address;
        if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(fd, 4) == 0 &&
            getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port = ntohs(address.sin_port);
    }
    ~PortHolder() {
        if (fd >= 0) close(fd);
    }
    int port = 0;

private:
    int fd = -1;
};

// Answers every request with the status and body it was given, or, when silent, holds the request without
// a word until released (at the latest after 20 s). Listens on 127.0.0.1 at a free port.
class ScriptedServer : public dlib::server_http {
public:
    ScriptedServer() {
        set_listening_ip("127.0.0.1");
        set_listening_port(0);
        start_async();
        // A free port is the listener thread's to take: it is known a moment later.
        const auto start = std::chrono::steady_clock::now();
        while (get_listening_port() == 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~ScriptedServer() override {
        release();
        // The listener looks for the shutdown between connections: a knock spares its one-second wait.
        std::atomic<bool> cleared{false};
        std::thread knocker([&cleared, p = port()] {
            for (int i = 0; i < 100 && !cleared; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                const int fd = connectLoopback(p, 100);
                if (fd >= 0) close(fd);
            }
        });
        clear();
        cleared = true;
        knocker.join();
    }
    int port() { return get_listening_port(); }

    void answer(int status, const std::string& body) {
        std::lock_guard<std::mutex> lock(mutex);
        this->status = status;
        this->body = body;
        silent = false;
    }
    void beSilent() {
        std::lock_guard<std::mutex> lock(mutex);
        silent = true;
        released = false;
    }
    // Ends a silent wait: the held requests get the current answer.
    void release() {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
        wake.notify_all();
    }
    std::atomic<int> requests{0};
    std::string lastPath() {
        std::lock_guard<std::mutex> lock(mutex);
        return path;
    }

private:
    const std::string on_request(const dlib::incoming_things& in, dlib::outgoing_things& out) override {
        ++requests;
        std::unique_lock<std::mutex> lock(mutex);
        path = in.path;
        if (silent) wake.wait_for(lock, std::chrono::seconds(20), [this] { return released; });
        out.http_return = static_cast<unsigned short>(status);
        out.http_return_status = status == 200 ? "OK" : "Not Found";
        out.headers["Content-Type"] = "text/plain";
        return body;
    }

    std::mutex mutex;
    std::condition_variable wake;
    int status = 200;
    std::string body;
    std::string path;
    bool silent = false;
    bool released = false;
};

}  // namespace nettest
