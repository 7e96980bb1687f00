#include "app/RaveloxInstance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <algorithm>

namespace {

using Clock = std::chrono::steady_clock;

int msLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for the descriptor to be ready for the events until the deadline.
bool waitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd p{fd, events, 0};
        const int r = poll(&p, 1, msLeft(deadline));
        if (r > 0) return (p.revents & (events | POLLHUP | POLLERR)) != 0;
        if (r == 0 || errno != EINTR) return false;
    }
}

bool writeAll(int fd, const char* data, size_t n, Clock::time_point deadline) {
    while (n > 0) {
        const ssize_t w = send(fd, data, n, MSG_NOSIGNAL);
        if (w > 0) {
            data += w;
            n -= static_cast<size_t>(w);
        } else if (w < 0 && errno == EINTR) {
            continue;
        } else if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!waitFor(fd, POLLOUT, deadline)) return false;
        } else {
            return false;
        }
    }
    return true;
}

bool peerIsThisUser(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && len == sizeof cred &&
           cred.uid == getuid();
}

bool socketAddress(const std::string& dir, sockaddr_un& address) {
    const std::string path = dir + "/socket";
    memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

std::string usableFolder(const std::string& path) {
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return {};
    return raveloxFolderIsPrivate(path) ? path : std::string();
}

}  // namespace

RaveloxHandOverReader::Status RaveloxHandOverReader::feed(const void* data, size_t n, size_t* used) {
    const auto* p = static_cast<const unsigned char*>(data);
    size_t taken = 0;
    while (state == kNeedMore && taken < n) {
        if (headerBytes < sizeof header) {
            header[headerBytes++] = p[taken++];
            if (headerBytes == sizeof header) {
                expected = static_cast<uint32_t>(header[0]) | static_cast<uint32_t>(header[1]) << 8 |
                           static_cast<uint32_t>(header[2]) << 16 | static_cast<uint32_t>(header[3]) << 24;
                if (expected > kMaxText) {
                    state = kRefused;
                    break;
                }
                body.reserve(expected);
                if (expected == 0) state = kDone;
            }
            continue;
        }
        const size_t part = std::min(n - taken, static_cast<size_t>(expected) - body.size());
        body.append(reinterpret_cast<const char*>(p + taken), part);
        taken += part;
        if (body.size() == expected) state = kDone;
    }
    if (used) *used = taken;
    return state;
}

std::string raveloxHandOverMessage(const std::string& text) {
    const auto n = static_cast<uint32_t>(text.size());
    std::string message;
    message.reserve(text.size() + 4);
    for (int shift = 0; shift < 32; shift += 8) message += static_cast<char>((n >> shift) & 0xFF);
    return message + text;
}

bool raveloxFolderIsPrivate(const std::string& path) {
    struct stat st{};
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() &&
           (st.st_mode & 07777) == 0700;
}

std::string raveloxInstanceFolder() {
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/') {
        std::string dir = usableFolder(std::string(runtime) + "/ravelox");
        if (!dir.empty()) return dir;
    }
    const char* tmp = getenv("TMPDIR");
    const std::string base = tmp && tmp[0] == '/' ? tmp : "/tmp";
    const std::string shared = base + "/ravelox-" + std::to_string(getuid());
    std::string dir = usableFolder(shared);
    // Anyone may make this name first in a shared folder: the user must hear why a later start opens a
    // second window.
    if (dir.empty())
        fprintf(stderr,
                "Ravelox: %s is not a folder of this user's with mode 0700, so a later start cannot hand its "
                "mix to this one.\n",
                shared.c_str());
    return dir;
}

RaveloxInstance::~RaveloxInstance() { release(); }

RaveloxInstance::Role RaveloxInstance::claim(const std::string& commandLine, Receiver onReceive, int timeoutMs) {
    dir = raveloxInstanceFolder();
    sockaddr_un address{};
    if (dir.empty() || !socketAddress(dir, address)) return kAlone;
    lockFd = open((dir + "/lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd < 0) return kAlone;
    if (flock(lockFd, LOCK_EX | LOCK_NB) == 0) {
        // The lock is ours, so a socket left in the folder belongs to an instance that died: replace it.
        unlink(address.sun_path);
        listenFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listenFd < 0 || bind(listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            chmod(address.sun_path, 0600) != 0 || ::listen(listenFd, 8) != 0 || pipe2(wakeFds, O_CLOEXEC) != 0) {
            release();
            return kAlone;
        }
        receiver = std::move(onReceive);
        listener = std::thread([this] { listen(); });
        return kFirst;
    }
    close(lockFd);
    lockFd = -1;

    // The holder may still be starting: its socket can appear late within the time it is given.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    const std::string message = raveloxHandOverMessage(commandLine.substr(0, RaveloxHandOverReader::kMaxText));
    do {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) return kNoAnswer;
        int r = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        if (r != 0 && errno == EINPROGRESS && waitFor(fd, POLLOUT, deadline)) {
            int error = 0;
            socklen_t len = sizeof error;
            r = getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0 ? 0 : -1;
        }
        if (r == 0) {
            char answer = 0;
            const bool answered = peerIsThisUser(fd) && writeAll(fd, message.data(), message.size(), deadline) &&
                                  waitFor(fd, POLLIN, deadline) && recv(fd, &answer, 1, 0) == 1;
            close(fd);
            return answered ? kHandedOver : kNoAnswer;
        }
        close(fd);
        usleep(50 * 1000);
    } while (msLeft(deadline) > 0);
    return kNoAnswer;
}

void RaveloxInstance::listen() {
    for (;;) {
        pollfd fds[2] = {{listenFd, POLLIN, 0}, {wakeFds[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents) return;
        if (!(fds[0].revents & POLLIN)) continue;
        const int connection = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (connection < 0) continue;
        // Only this user's processes may hand a command line over.
        if (peerIsThisUser(connection)) serve(connection);
        close(connection);
    }
}

void RaveloxInstance::serve(int connection) {
    RaveloxHandOverReader reader;
    // A sender that stops half-way is dropped after a while so that the next one is heard.
    const auto deadline = Clock::now() + std::chrono::seconds(2);
    char chunk[4096];
    while (reader.status() == RaveloxHandOverReader::kNeedMore) {
        const ssize_t r = recv(connection, chunk, sizeof chunk, 0);
        if (r > 0) {
            reader.feed(chunk, static_cast<size_t>(r));
        } else if (r < 0 && errno == EINTR) {
            continue;
        } else if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!waitFor(connection, POLLIN, deadline)) return;
        } else {
            return;
        }
    }
    if (reader.status() != RaveloxHandOverReader::kDone) return;
    if (receiver) receiver(reader.text());
    const char ack = 1;
    writeAll(connection, &ack, 1, deadline);
}

void RaveloxInstance::release() {
    if (listener.joinable()) {
        const char wake = 1;
        (void)!write(wakeFds[1], &wake, 1);
        listener.join();
    }
    for (int* fd : {&wakeFds[0], &wakeFds[1]}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
    if (listenFd >= 0) {
        close(listenFd);
        listenFd = -1;
        sockaddr_un address{};
        if (socketAddress(dir, address)) unlink(address.sun_path);
    }
    if (lockFd >= 0) close(lockFd);
    lockFd = -1;
}
