#pragma once
// One instance of the program per user. The first start holds a lock in the user's own folder and listens
// on a Unix socket beside it; a later start sends its command line there and ends once the first has
// taken it. The toolkit's own hand-over does nothing on this platform, so a second start would otherwise
// lose the URL it was started with.
//
// The folder is $XDG_RUNTIME_DIR/ravelox, else ravelox-<uid> in the temporary folder; it must be a real
// folder of the user's with mode 0700, and the listener takes only connections of its own user. A message
// is the text's length as four bytes, least significant first, then the text (the start's arguments, see
// packArguments), at most 1 MiB; the first answers one byte once it has queued it.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

// Reads one hand-over message from bytes as they arrive, in any pieces.
class RaveloxHandOverReader {
public:
    static constexpr uint32_t kMaxText = 1u << 20;
    enum Status { kNeedMore = 1, kDone = 0, kRefused = -1 };

    // Takes bytes up to the end of the message and says how many it used.
    Status feed(const void* data, size_t n, size_t* used = nullptr);
    Status status() const { return state; }
    const std::string& text() const { return body; }

private:
    unsigned char header[4] = {};
    size_t headerBytes = 0;
    uint32_t expected = 0;
    std::string body;
    Status state = kNeedMore;
};

// The message for a text (the caller keeps it within kMaxText).
std::string raveloxHandOverMessage(const std::string& text);

// The folder for the lock and the socket, made when missing; empty, said on the error output, when neither
// place is usable.
std::string raveloxInstanceFolder();
// Whether the path is a folder (not a link) of this user's with mode 0700. Another mode is not narrowed: what
// others put in it while it was open stays.
bool raveloxFolderIsPrivate(const std::string& path);

class RaveloxInstance {
public:
    enum Role {
        kFirst,       // this process runs the program and listens
        kHandedOver,  // another instance took the command line: end with status 0
        kNoAnswer,    // another instance holds the lock but did not take the command line: status 1
        kAlone,       // no usable folder: run without the hand-over
    };
    // Called on the listener's thread with each command line received.
    using Receiver = std::function<void(const std::string& commandLine)>;

    RaveloxInstance() = default;
    ~RaveloxInstance();
    RaveloxInstance(const RaveloxInstance&) = delete;
    RaveloxInstance& operator=(const RaveloxInstance&) = delete;

    // Takes the lock or hands the command line to the holder, waiting at most timeoutMs for its answer.
    Role claim(const std::string& commandLine, Receiver receiver, int timeoutMs = 2000);
    const std::string& folder() const { return dir; }
    // Stops listening and removes the socket; the lock goes with the process or here.
    void release();

private:
    void listen();
    void serve(int connection);

    std::string dir;
    int lockFd = -1;
    int listenFd = -1;
    int wakeFds[2] = {-1, -1};
    Receiver receiver;
    std::thread listener;
};
