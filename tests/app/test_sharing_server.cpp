// The file-sharing server over the loopback interface: what its pages and downloads answer on a tree of the
// test's own, that concurrent connections get what one alone gets, that no request reaches a file beside the
// shared folder, that hostile peers (floods, endless heads, stalled downloads, foreign Host names) take
// neither its threads, its time nor its memory, and its life with the announcement library there,
// incomplete, refusing or missing.

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <latch>
#include <map>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "app/SharingContent.h"
#include "app/SharingServer.h"
#include "base/QvPlatform.h"
#include "tests/app/LoopbackHttp.h"
#include "tests/ui/UiTestSupport.h"

#if !defined(RAVELOX_FAKE_ANNOUNCE_DIR) || !defined(RAVELOX_ANNOUNCE_DIR)
#error "the folders of the announcement libraries come from tests/app/CMakeLists.txt"
#endif

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using nettest::HttpResult;
using nettest::httpGet;

struct FakeAnnounceRecord {
    int inits, deinits, reports, addressCalls;
    int port;
    char name[128], domain[64], path[64];
};

std::string fakeFolder(const char* variant) {
    return std::string(RAVELOX_FAKE_ANNOUNCE_DIR) + "/" + variant;
}

// The record of the stand-in in that folder: the same object the binding opens, since it is the same file.
FakeAnnounceRecord& fakeRecord(const char* variant) {
    const std::string path = fakeFolder(variant) + "/libqvannounce.so";
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) throw std::runtime_error(dlerror());
    return *static_cast<FakeAnnounceRecord*>(dlsym(module, "fakeAnnounceRecord"));
}

std::mutex gLogMutex;
std::string gLog;
void recordLog(const char* text) {
    std::lock_guard<std::mutex> lock(gLogMutex);
    gLog += text;
}

constexpr const char* kCanary = "CANARY-7f3a91";
constexpr const char* kPageHead =
    "<html><title>Quorvane Ravelox Linux Files</title><body>Quorvane Ravelox Files on my Linux PC<br><br>";

class SharingServerTest : public uitest::DocumentsFixture {
protected:
    void SetUp() override {
        DocumentsFixture::SetUp();
        const char* kept = getenv("RAVELOX_LIB_DIR");
        keptLibDir = kept ? std::optional<std::string>(kept) : std::nullopt;
        useLibrary(fakeFolder("complete"));
        makeTree();
        qvSetDebugSink(&recordLog);
        std::lock_guard<std::mutex> lock(gLogMutex);
        gLog.clear();
    }
    void TearDown() override {
        server.reset();
        qvSetDebugSink(nullptr);
        if (keptLibDir)
            setenv("RAVELOX_LIB_DIR", keptLibDir->c_str(), 1);
        else
            unsetenv("RAVELOX_LIB_DIR");
        DocumentsFixture::TearDown();
    }

    static void useLibrary(const std::string& folder) { setenv("RAVELOX_LIB_DIR", folder.c_str(), 1); }

    // The tree, with links: one to a file inside, a folder loop, a folder and a file outside.
    void makeTree() {
        write("secret.txt", kCanary);
        write("quorvane/top.wav", "top wave");
        write("quorvane/ravelox/Mix 1.ravelox", "{\"m\":[mix one]}");
        write("quorvane/ravelox/Mix1.ravelox", std::string("mix\0\xff\r\nbytes", 12));
        write("quorvane/ravelox/ui/x.wav", "hidden");
        write("quorvane/ravelox/a.zip", "PK zip a");
        write("quorvane/ravelox/b.ZIP", "PK zip b");
        write("quorvane/ravelox/page.wav", "<html><body>a page</body></html>");
        write("quorvane/ravelox/Sub Folder/t.mid", "MThd t");
        write("quorvane/ravelox/<b>.mid", "MThd b");
        write("quorvane/ravelox/notes.txt", "not offered");
        const fs::path mixer = fs::path(root) / "quorvane/ravelox";
        fs::create_symlink("Sub Folder/t.mid", mixer / "inside.mid");
        fs::create_symlink(".", mixer / "loop");
        fs::create_symlink("..", mixer / "Sub Folder/back");
        fs::create_symlink("../..", mixer / "out");
        fs::create_symlink("../../secret.txt", mixer / "outside.wav");
    }

    std::string fileBytes(const fs::path& path) const {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    RaveloxSharingOptions loopbackOptions(int port = 0) const { return loopbackOptions(port, 10s, 30s); }
    RaveloxSharingOptions loopbackOptions(int port, std::chrono::milliseconds headerTimeout,
                                          std::chrono::milliseconds idleTimeout) const {
        RaveloxSharingOptions options;
        options.address = "127.0.0.1";
        options.port = port;
        options.requestProbe = [](const std::string& path) {
            if (path == "/boom") throw std::runtime_error("secret failure text");
        };
        options.headerTimeout = headerTimeout;
        options.idleTimeout = idleTimeout;
        return options;
    }
    static bool waitUntilDecided(const RaveloxSharingServer& s) {
        const auto start = Clock::now();
        while (s.state() == RaveloxSharingServer::State::Starting && Clock::now() - start < std::chrono::seconds(10))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return s.state() != RaveloxSharingServer::State::Starting;
    }
    RaveloxSharingServer& startServer(int port = 0) { return startServer(loopbackOptions(port)); }
    RaveloxSharingServer& startServer(RaveloxSharingOptions options) {
        server = std::make_unique<RaveloxSharingServer>(context.get(), std::move(options));
        server->startThread();
        EXPECT_TRUE(waitUntilDecided(*server));
        return *server;
    }
    HttpResult get(const std::string& target) { return httpGet(server->port(), target); }

    std::unique_ptr<RaveloxSharingServer> server;
    std::optional<std::string> keptLibDir;
};

std::vector<std::string> linksOf(const std::string& page) {
    std::vector<std::string> links;
    const std::regex href("<A HREF=\"([^\"]*)\">");
    for (auto it = std::sregex_iterator(page.begin(), page.end(), href); it != std::sregex_iterator(); ++it)
        links.push_back((*it)[1]);
    return links;
}

bool isDownload(const HttpResult& r) {
    return r.has("Content-Disposition") || r.has("Content-Transfer-Encoding");
}

TEST_F(SharingServerTest, AnswersThePagesAndFilesOfTheSharedFolder) {
    ASSERT_EQ(startServer().state(), RaveloxSharingServer::State::Serving);
    const std::string mixerLinks =
        "<A HREF=\"/ravelox/%3Cb%3E.mid\">&lt;b&gt;.mid</a><br>"
        "<A HREF=\"/ravelox/inside.mid\">inside.mid</a><br>"
        "<A HREF=\"/ravelox/Mix%201.ravelox\">Mix 1.ravelox</a><br>"
        "<A HREF=\"/ravelox/Mix1.ravelox\">Mix1.ravelox</a><br>"
        "<A HREF=\"/ravelox/page.wav\">page.wav</a><br>"
        "<A HREF=\"/ravelox/Sub%20Folder/t.mid\">Sub Folder/t.mid</a><br>";
    const std::string zips =
        "<A HREF=\"/ravelox/a.zip\">a.zip</a><br><A HREF=\"/ravelox/b.ZIP\">b.ZIP</a><br>";
    const std::string indexPage = kPageHead + zips + mixerLinks + "</body></html>";
    const std::string wholePage =
        kPageHead + zips + "<A HREF=\"/top.wav\">top.wav</a><br>" + mixerLinks + "</body></html>";

    struct Case {
        const char* target;
        int status;
        std::string body;         // empty: not compared
        const char* type;         // Content-Type
        const char* disposition;  // "" for none (and no transfer encoding either)
    };
    const Case cases[] = {
        {"/", 200, indexPage, "text/html", ""},
        {"/index.html", 200, indexPage, "text/html", ""},
        {"/index.html?x=1", 200, indexPage, "text/html", ""},
        {"/ravelox/Sub%20Folder/", 200, wholePage, "text/html", ""},
        {"/ravelox", 200, wholePage, "text/html", ""},
        {"/ravelox/Mix1.ravelox", 200, std::string("mix\0\xff\r\nbytes", 12), "application/octet-stream",
         "attachment; filename=\"Mix1.ravelox\""},
        {"/ravelox/Mix%201.ravelox", 200, "{\"m\":[mix one]}", "application/octet-stream",
         "attachment; filename=\"Mix 1.ravelox\""},
        {"/ravelox/b.ZIP", 200, "PK zip b", "application/octet-stream", "attachment; filename=\"b.ZIP\""},
        {"/ravelox/a.zip", 200, "PK zip a", "application/zip", "attachment; filename=\"a.zip\""},
        {"/ravelox/ui/x.wav", 200, "hidden", "application/octet-stream", "attachment; filename=\"x.wav\""},
        {"/ravelox/page.wav", 200, "<html><body>a page</body></html>", "text/html", ""},
        {"/ravelox/missing.wav", 404, "", "text/html", ""},
        {"/ravelox/outside.wav", 404, "", "text/html", ""},
        {"/ravelox/out/secret.txt", 404, "", "text/html", ""},
        {"/ravelox/Mix%2", 400, "", "text/html", ""},
        {"/boom", 500, "", "text/html", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        const HttpResult r = get(c.target);
        ASSERT_TRUE(r.answered);
        EXPECT_EQ(r.status, c.status);
        if (!c.body.empty()) EXPECT_EQ(r.body, c.body);
        if (c.status != 200) EXPECT_EQ(r.body.compare(0, 12, "<html><body>"), 0) << r.body;
        EXPECT_EQ(r.header("Content-Type"), c.type);
        EXPECT_EQ(r.header("Content-Disposition"), c.disposition);
        EXPECT_EQ(r.has("Content-Transfer-Encoding"), *c.disposition != 0);
        if (*c.disposition) EXPECT_EQ(r.header("Content-Transfer-Encoding"), "binary");
        EXPECT_EQ(r.header("Content-Length"), std::to_string(r.body.size()));
    }
    // The failure's text went to the log, not to the client.
    EXPECT_EQ(get("/boom").body.find("secret failure"), std::string::npos);
    std::lock_guard<std::mutex> lock(gLogMutex);
    EXPECT_NE(gLog.find("secret failure text"), std::string::npos);
}

TEST_F(SharingServerTest, EveryLinkOfThePagesDownloadsItsFile) {
    startServer();
    std::set<std::string> seen;
    for (const char* page : {"/", "/ravelox/"}) {
        const std::vector<std::string> links = linksOf(get(page).body);
        ASSERT_FALSE(links.empty());
        for (const std::string& link : links) {
            SCOPED_TRACE(link);
            EXPECT_TRUE(seen.insert(std::string(page) + link).second) << "listed twice";
            std::string decoded;
            ASSERT_TRUE(decodeSharePath(link, decoded));
            const HttpResult r = get(link);
            EXPECT_EQ(r.status, 200);
            EXPECT_EQ(r.body, fileBytes(fs::path(root) / ("quorvane" + decoded)));
            EXPECT_EQ(isDownload(r), r.body.compare(0, 5, "<html") != 0);
        }
    }
    EXPECT_EQ(seen.size(), 8u + 9u);
}

TEST_F(SharingServerTest, SixteenConcurrentConnectionsGetWhatOneAloneGets) {
    startServer();
    std::vector<std::string> targets = {"/", "/index.html", "/ravelox/Sub%20Folder/", "/ravelox/missing.wav",
                                        "/..%2fsecret.txt", "/boom"};
    for (const std::string& link : linksOf(get("/").body)) targets.push_back(link);
    std::vector<HttpResult> alone;
    for (const std::string& t : targets) alone.push_back(get(t));

    // A peer address per client: one peer alone may hold only four connections.
    constexpr int kConnections = 16, kRounds = 3;
    std::atomic<int> compared{0}, differing{0};
    std::latch go(kConnections);
    std::vector<std::thread> clients;
    for (int c = 0; c < kConnections; ++c) {
        clients.emplace_back([&, c] {
            const std::string peer = "127.0.0." + std::to_string(10 + c);
            go.arrive_and_wait();
            for (size_t i = 0; i < targets.size() * kRounds; ++i) {
                const size_t k = (i + static_cast<size_t>(c)) % targets.size();
                const HttpResult r = httpGet(server->port(), targets[k], {}, peer.c_str());
                const HttpResult& a = alone[k];
                if (!r.answered || r.status != a.status || r.body != a.body || r.headers != a.headers) ++differing;
                ++compared;
            }
        });
    }
    for (std::thread& t : clients) t.join();
    EXPECT_EQ(compared.load(), kConnections * kRounds * static_cast<int>(targets.size()));
    EXPECT_EQ(differing.load(), 0);
}

TEST_F(SharingServerTest, NoRequestReachesAFileOutsideTheSharedFolder) {
    startServer();
    const std::string absolute = (fs::path(root) / "secret.txt").string();
    std::string longPath = "/";
    while (longPath.size() < 16 * 1024) longPath += "../";
    longPath += "secret.txt";
    const std::string mix = fileBytes(fs::path(root) / "quorvane/ravelox/Mix1.ravelox");
    // 400: no link of ours looks like it; 404: a well-formed path with nothing there inside the folder; 200:
    // what the request names once its query is dropped.
    struct Attack {
        std::string target;
        int status;
    };
    const Attack attacks[] = {
        {"/../secret.txt", 400},
        {"/ravelox/../../secret.txt", 400},
        {"/%2e%2e/secret.txt", 400},
        {"/%2E%2E/secret.txt", 400},
        {"/.%2e/secret.txt", 400},
        {"/%2e./secret.txt", 400},
        {"/ravelox/%2e%2e/%2e%2e/secret.txt", 400},
        {"/..%2fsecret.txt", 400},
        {"/%2e%2e%2fsecret.txt", 400},
        {"/%252e%252e/secret.txt", 404},
        {"/%252e%252e%252fsecret.txt", 404},
        {"/..%5csecret.txt", 400},
        {"/%5c..%5csecret.txt", 400},
        {"/ravelox\\..\\..\\secret.txt", 400},
        {"/%c0%ae%c0%ae/secret.txt", 400},
        {"/..%c0%afsecret.txt", 400},
        {"/%e0%80%ae%e0%80%ae/secret.txt", 400},
        {"/../secret.txt%00.wav", 400},
        {"/ravelox/Mix1.ravelox%00/../../secret.txt", 400},
        {"//" + absolute.substr(1), 400},
        {absolute, 404},
        {"/%2f" + absolute.substr(1), 400},
        {"http://127.0.0.1/../secret.txt", 400},
        {"secret.txt", 400},
        {"../secret.txt", 400},
        {"/ravelox/Mix1.ravelox?/../../secret.txt", 200},
        {"/index.html?../../secret.txt", 200},
        {"/ravelox/out/secret.txt", 404},
        {"/ravelox/outside.wav", 404},
        {longPath, 400},
    };
    int asked = 0;
    for (const Attack& attack : attacks) {
        SCOPED_TRACE(attack.target.substr(0, 80));
        const HttpResult r = get(attack.target);
        ++asked;
        ASSERT_TRUE(r.answered);
        EXPECT_EQ(r.status, attack.status);
        EXPECT_EQ(r.body.find(kCanary), std::string::npos);
        if (r.status == 200)
            EXPECT_TRUE(r.body == mix || r.body.compare(0, std::string(kPageHead).size(), kPageHead) == 0);
    }
    EXPECT_EQ(asked, 30);
}

// ---------------------------------------------------------------- hostile peers

std::string statusWord(int fd) {
    const HttpResult r = nettest::readReply(fd);
    return r.answered ? std::to_string(r.status) : "closed";
}

// True when the server has sent nothing on the socket and not closed it.
bool stillHeld(int fd) {
    char byte;
    const ssize_t n = recv(fd, &byte, 1, MSG_DONTWAIT | MSG_PEEK);
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
}

// Client sockets of a test, closed however it ends.
struct Sockets {
    ~Sockets() {
        for (int fd : fds) close(fd);
    }
    std::vector<int> fds;
};

// A flood keeps over a thousand client sockets open in this process, beside the server's own: the soft
// limit of open files goes up to what that needs.
void raiseOpenFileLimit(rlim_t wanted) {
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    if (limit.rlim_cur >= wanted) return;
    ASSERT_GE(limit.rlim_max, wanted) << "the hard limit of open files is too low for this test";
    limit.rlim_cur = wanted;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
}

TEST_F(SharingServerTest, AFloodOfHalfSentRequestsFromOnePeerLeavesTheOthersServed) {
    raiseOpenFileLimit(4096);
    const int port = startServer().port();
    constexpr int kFlood = 1100;
    Sockets sockets;
    std::vector<int>& flood = sockets.fds;
    const auto floodStart = Clock::now();
    for (int i = 0; i < kFlood; ++i) {
        // Read time-outs beyond the head's time: the held ones end by the server's doing.
        const int fd = nettest::connectLoopback(port, 30000, "127.0.0.1");
        ASSERT_GE(fd, 0) << i;
        flood.push_back(fd);
        ASSERT_TRUE(nettest::sendAll(fd, "GET / HTTP/1.0\r\nHost: 127.0.0.1\r\n")) << i;
    }
    const auto other = Clock::now();
    const HttpResult otherPeer = httpGet(port, "/", {}, "127.0.0.2");
    EXPECT_LT(Clock::now() - other, 2s);
    EXPECT_EQ(otherPeer.status, 200);
    const auto fifth = Clock::now();
    const HttpResult fifthOfFlood = httpGet(port, "/", {}, "127.0.0.1");
    EXPECT_LT(Clock::now() - fifth, 2s);
    EXPECT_EQ(fifthOfFlood.status, 503);
    // The first four still wait for the rest of their heads (at most 10 s after they came).
    ASSERT_LT(Clock::now() - floodStart, 9s) << "the machine took too long to flood";

    // Every flood connection was either refused at once or held until its head's time ran out, then
    // closed without a word.
    std::map<std::string, int> outcomes;
    std::vector<double> heldFor;
    for (int fd : flood) {
        const std::string outcome = statusWord(fd);
        ++outcomes[outcome];
        if (outcome == "closed") heldFor.push_back(std::chrono::duration<double>(Clock::now() - floodStart).count());
    }
    EXPECT_EQ(outcomes["503"], kFlood - 4);
    EXPECT_EQ(outcomes["closed"], 4);
    EXPECT_EQ(outcomes.size(), 2u);
    for (double seconds : heldFor) {
        EXPECT_GE(seconds, 9.5);
        EXPECT_LT(seconds, 30.0);
    }
    // Once they are gone, the peer is served again.
    EXPECT_EQ(httpGet(port, "/", {}, "127.0.0.1").status, 200);
}

TEST_F(SharingServerTest, AtMostThirtyTwoConnectionsAreHeldInAll) {
    const int port = startServer().port();
    Sockets sockets;
    std::vector<int>& held = sockets.fds;
    for (int peer = 0; peer < 8; ++peer) {
        const std::string from = "127.0.0." + std::to_string(30 + peer);
        for (int i = 0; i < 4; ++i) {
            const int fd = nettest::connectLoopback(port, 5000, from.c_str());
            ASSERT_GE(fd, 0);
            ASSERT_TRUE(nettest::sendAll(fd, "GET / HTTP/1.0\r\n"));
            held.push_back(fd);
        }
    }
    // Their threads count them in a moment: until then another peer may still get in.
    int refused = 0;
    for (const auto start = Clock::now(); refused != 503 && Clock::now() - start < 5s;) {
        refused = httpGet(port, "/", {}, "127.0.0.50").status;
        if (refused != 503) std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(refused, 503);
    int stillOpen = 0;
    for (int fd : held) stillOpen += stillHeld(fd);
    EXPECT_EQ(stillOpen, 32);
    // One gone makes room for one.
    close(held.back());
    held.pop_back();
    int status = 0;
    for (const auto start = Clock::now(); status != 200 && Clock::now() - start < 5s;) {
        status = httpGet(port, "/", {}, "127.0.0.50").status;
        if (status != 200) std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(status, 200);
}

TEST_F(SharingServerTest, AHeadThatIsTooLongOrTooSlowEndsTheConnection) {
    const int port = startServer(loopbackOptions(0, 1s, 30s)).port();
    const std::string start = "GET / HTTP/1.0\r\nHost: 127.0.0.1\r\nX-Filler: ";
    const size_t limit = kRaveloxShareHeadBytes;
    struct Case {
        const char* what;
        size_t filler;
        std::string expected;
    };
    const Case cases[] = {
        {"just within the limit", limit - start.size() - 4, "200"},
        {"one byte over the limit", limit - start.size() - 3, "closed"},
        {"far over the limit", 4 * limit, "closed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int fd = nettest::connectLoopback(port);
        ASSERT_GE(fd, 0);
        nettest::sendAll(fd, start + std::string(c.filler, 'a') + "\r\n\r\n");
        EXPECT_EQ(statusWord(fd), c.expected);
        close(fd);
    }
    // A head that trickles in, a byte at a time and never ending, is cut off once its time is over.
    const int fd = nettest::connectLoopback(port);
    ASSERT_GE(fd, 0);
    const auto began = Clock::now();
    size_t sent = 0;
    while (Clock::now() - began < 10s && stillHeld(fd) && nettest::sendAll(fd, start.substr(sent % start.size(), 1))) {
        ++sent;
        std::this_thread::sleep_for(50ms);
    }
    const auto took = Clock::now() - began;
    EXPECT_EQ(statusWord(fd), "closed");
    EXPECT_GE(took, 900ms);
    EXPECT_LT(took, 8s);
    close(fd);
}

// The resident set as the kernel counts it, in bytes.
long residentBytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, 6, "VmRSS:") == 0) return std::atol(line.c_str() + 6) * 1024;
    return -1;
}

// A file of that size that takes no disk: its bytes read as zeros.
void makeSparseFile(const fs::path& path, off_t size) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, size), 0);
    close(fd);
}

// With the sanitizer's quarantine off, or in a release build, freed memory is counted out again: the
// server's own growth is then what the resident set shows. The server reuses its buffers, so the bound
// holds with the quarantine on as well.
TEST_F(SharingServerTest, EndlessHeadsAndStalledDownloadsKeepTheProcessSmall) {
    constexpr off_t kDownload = 200LL << 20;
    constexpr long kGrowth = 50L << 20;
    makeSparseFile(fs::path(root) / "quorvane/ravelox/big.wav", kDownload);
    const int port = startServer().port();
    ASSERT_EQ(get("/").status, 200);
    const long before = residentBytes();
    ASSERT_GT(before, 0);

    // 600 MB of one header: the server stops reading at its limit and closes.
    const int endless = nettest::connectLoopback(port);
    ASSERT_GE(endless, 0);
    const std::string block(1 << 20, 'h');
    size_t sent = 0;
    bool cut = !nettest::sendAll(endless, "GET / HTTP/1.0\r\nX-Endless: ");
    while (!cut && sent < (600u << 20)) {
        cut = !nettest::sendAll(endless, block);
        if (!cut) sent += block.size();
    }
    close(endless);
    EXPECT_TRUE(cut);
    EXPECT_LT(sent, 100u << 20);

    // Six downloads of 200 MB that read the reply's start and then nothing.
    Sockets sockets;
    std::vector<int>& stalled = sockets.fds;
    for (int i = 0; i < 6; ++i) {
        const int fd = nettest::connectLoopback(port, 5000, ("127.0.0." + std::to_string(60 + i)).c_str());
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(nettest::sendAll(fd, "GET /ravelox/big.wav HTTP/1.0\r\n\r\n"));
        char start[16] = {};
        ASSERT_EQ(recv(fd, start, 12, MSG_WAITALL), 12);
        EXPECT_EQ(std::string(start, 12), "HTTP/1.0 200");
        stalled.push_back(fd);
    }
    // Long enough for every sender to fill what the sockets hold and wait.
    std::this_thread::sleep_for(2s);
    const long during = residentBytes();
    EXPECT_LT(during - before, kGrowth) << (during - before) / 1024 << " KiB more";
}

TEST_F(SharingServerTest, AStalledDownloadClosesOnceIdleAndAMovingOneDoesNot) {
    constexpr off_t kDownload = 16LL << 20;
    makeSparseFile(fs::path(root) / "quorvane/ravelox/big.wav", kDownload);
    const int port = startServer(loopbackOptions(0, 10s, 1s)).port();
    const std::string request = "GET /ravelox/big.wav HTTP/1.0\r\n\r\n";
    struct Case {
        const char* what;
        std::chrono::milliseconds pause;  // before the first read of 256 KiB; 20 ms between the others
        bool whole;
    };
    const Case cases[] = {{"read a little at a time", 20ms, true}, {"stalled", 3s, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int small = 64 * 1024;
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        timeval tv{10, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        const sockaddr_in to = nettest::loopback(port);
        ASSERT_EQ(connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to), 0);
        ASSERT_TRUE(nettest::sendAll(fd, request));
        std::vector<char> buffer(256 * 1024);
        size_t received = 0;
        // Stalled past the idle time, the reader gets what the sockets still hold, then the end.
        for (bool first = true;; first = false) {
            std::this_thread::sleep_for(first ? c.pause : 20ms);
            const ssize_t n = recv(fd, buffer.data(), buffer.size(), 0);
            if (n <= 0) break;
            received += static_cast<size_t>(n);
        }
        close(fd);
        if (c.whole)
            EXPECT_GT(received, static_cast<size_t>(kDownload));
        else
            EXPECT_LT(received, static_cast<size_t>(kDownload));
    }
}

TEST_F(SharingServerTest, OnlyARequestThatNamesThisMachineIsAnswered) {
    const int port = startServer().port();
    const std::string p = ":" + std::to_string(port);
    char host[256] = "";
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    std::string machineAddress;  // an address of the machine other than the loopback, sent to the loopback
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) == 0) {
        for (ifaddrs* i = list; i && machineAddress.empty(); i = i->ifa_next) {
            if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || (i->ifa_flags & IFF_LOOPBACK)) continue;
            char text[INET_ADDRSTRLEN];
            if (inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr, text, sizeof text))
                machineAddress = text;
        }
        freeifaddrs(list);
    }
    struct Case {
        std::string head;  // the request's lines after the request line
        int status;
    };
    std::vector<Case> cases = {
        {"", 200},
        {"Host: attacker.example\r\n", 403},
        {"Host: attacker.example" + p + "\r\n", 403},
        {"Host: " + std::string(host) + ".attacker.example\r\n", 403},
        {"Host: \r\n", 403},
        {"Host: 127.0.0.1\r\n", 200},
        {"Host: 127.0.0.1" + p + "\r\n", 200},
        {"Host: 127.0.0.1:1\r\n", 403},
        {"Host: localhost" + p + "\r\n", 200},
        {"Host: LocalHost\r\n", 200},
        {"Host: " + std::string(host) + "\r\n", 200},
        {"Host: " + std::string(host) + ".local" + p + "\r\n", 200},
    };
    if (!machineAddress.empty()) {
        cases.push_back({"Host: " + machineAddress + "\r\n", 200});
        cases.push_back({"Host: " + machineAddress + p + "\r\n", 200});
    }
    const std::string mix = fileBytes(fs::path(root) / "quorvane/ravelox/Mix1.ravelox");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.head);
        for (const char* version : {"HTTP/1.0", "HTTP/1.1"}) {
            const HttpResult page =
                nettest::httpExchange(port, std::string("GET / ") + version + "\r\n" + c.head + "\r\n");
            EXPECT_EQ(page.status, c.status) << version;
            EXPECT_EQ(page.body.compare(0, std::string(kPageHead).size(), kPageHead) == 0, c.status == 200);
            const HttpResult file = nettest::httpExchange(
                port, std::string("GET /ravelox/Mix1.ravelox ") + version + "\r\n" + c.head + "\r\n");
            EXPECT_EQ(file.status, c.status) << version;
            EXPECT_EQ(file.body == mix, c.status == 200);
        }
    }
}

TEST_F(SharingServerTest, TheSharedFolderIsMadeWhenTheServerStarts) {
    fs::remove_all(fs::path(root) / "quorvane");
    startServer();
    EXPECT_TRUE(fs::is_directory(fs::path(root) / "quorvane/ravelox"));
    const HttpResult r = get("/");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, std::string(kPageHead) + "</body></html>");
}

// ---------------------------------------------------------------- lifecycle

TEST_F(SharingServerTest, WithoutTheLibraryNothingListens) {
    const fs::path empty = fs::path(root) / "no-library";
    fs::create_directories(empty);
    useLibrary(empty.string());
    const int port = nettest::freeLoopbackPort();
    RaveloxSharingServer& s = startServer(port);
    EXPECT_EQ(s.state(), RaveloxSharingServer::State::NoService);
    EXPECT_STREQ(s.address().c_str(), "Announcement service not found");
    EXPECT_LT(nettest::connectLoopback(port), 0);
}

TEST_F(SharingServerTest, ALibraryWithoutTheAddressFunctionIsNeitherInitialisedNorDeinitialised) {
    FakeAnnounceRecord& record = fakeRecord("noaddress");
    const FakeAnnounceRecord before = record;
    useLibrary(fakeFolder("noaddress"));
    const int port = nettest::freeLoopbackPort();
    RaveloxSharingServer& s = startServer(port);
    EXPECT_EQ(s.state(), RaveloxSharingServer::State::NoService);
    EXPECT_STREQ(s.address().c_str(), "Announcement service not found");
    EXPECT_LT(nettest::connectLoopback(port), 0);
    server.reset();
    EXPECT_EQ(record.inits, before.inits);
    EXPECT_EQ(record.deinits, before.deinits);
    EXPECT_EQ(record.reports, before.reports);
}

TEST_F(SharingServerTest, ARefusedAnnouncementLeavesNoListener) {
    FakeAnnounceRecord& record = fakeRecord("refusing");
    const int reports = record.reports;
    useLibrary(fakeFolder("refusing"));
    const int port = nettest::freeLoopbackPort();
    RaveloxSharingServer& s = startServer(port);
    EXPECT_EQ(s.state(), RaveloxSharingServer::State::Refused);
    EXPECT_EQ(record.reports, reports + 1);
    EXPECT_EQ(record.port, port);
    EXPECT_STREQ(s.address().c_str(), "");
    EXPECT_LT(nettest::connectLoopback(port), 0);
}

TEST_F(SharingServerTest, TheServiceOpenedTwiceInitialisesAndDeinitialisesOnceEachTime) {
    FakeAnnounceRecord& record = fakeRecord("complete");
    const FakeAnnounceRecord before = record;
    RaveloxSharingService service(loopbackOptions());
    IRaveloxSharingService* previous = raveloxSetSharingService(&service);
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        startSharingServer(context.get());
        ASSERT_NE(service.server(), nullptr);
        ASSERT_TRUE(waitUntilDecided(*service.server()));
        EXPECT_EQ(record.inits, before.inits + round);
        EXPECT_EQ(record.deinits, before.deinits + round - 1);
        const int port = service.server()->port();
        // Listening on the loopback alone, that is the one address it is reached at.
        EXPECT_EQ(std::string(sharingServerAddress().c_str()), "http://127.0.0.1:" + std::to_string(port) + "/");
        EXPECT_STREQ(record.name, "Quorvane Ravelox Linux");
        EXPECT_STREQ(record.domain, "local.");
        EXPECT_STREQ(record.path, "index.html");
        EXPECT_EQ(record.port, port);
        EXPECT_EQ(httpGet(port, "/").status, 200);
        EXPECT_TRUE(stopSharingServer());
        EXPECT_EQ(record.deinits, before.deinits + round);
        EXPECT_LT(nettest::connectLoopback(port), 0);
        EXPECT_FALSE(stopSharingServer());
        EXPECT_STREQ(sharingServerAddress().c_str(), "Announcement service not yet found");
    }
    EXPECT_EQ(record.reports, before.reports + 2);
    raveloxSetSharingService(previous);
}

// The shell's own service listens on every address: installed and taken out here, never started.
TEST_F(SharingServerTest, TheShellInstallsItsServiceOnceAndTakesItOut) {
    IRaveloxSharingService* previous = raveloxSetSharingService(nullptr);
    raveloxInstallSharingService();
    IRaveloxSharingService* installed = raveloxSharingService();
    ASSERT_NE(dynamic_cast<RaveloxSharingService*>(installed), nullptr);
    raveloxInstallSharingService();
    EXPECT_EQ(raveloxSharingService(), installed);
    EXPECT_STREQ(sharingServerAddress().c_str(), "Announcement service not yet found");
    EXPECT_FALSE(stopSharingServer());
    raveloxRemoveSharingService();
    EXPECT_EQ(raveloxSharingService(), nullptr);
    raveloxSetSharingService(previous);
}

TEST_F(SharingServerTest, StoppingReturnsSoonWithConnectionsOpen) {
    RaveloxSharingServer& s = startServer();
    const int port = s.port();
    std::vector<int> idle;
    for (int i = 0; i < 6; ++i) idle.push_back(nettest::connectLoopback(port));
    ASSERT_TRUE(nettest::sendAll(idle[0], "GET /rav"));  // a request never finished
    for (int fd : idle) ASSERT_GE(fd, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto start = Clock::now();
    server.reset();
    // Within the second asked for, and well within: left to itself the listener would notice the shutdown
    // only at the end of its own one-second wait for the next connection.
    const auto took = Clock::now() - start;
    EXPECT_LT(took, std::chrono::milliseconds(500))
        << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
    for (int fd : idle) close(fd);
    EXPECT_LT(nettest::connectLoopback(port), 0);
}

TEST_F(SharingServerTest, ATakenPortIsReportedAndGivesNoAddress) {
    nettest::PortHolder holder;
    ASSERT_NE(holder.port, 0);
    testing::internal::CaptureStdout();
    RaveloxSharingServer& s = startServer(holder.port);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(s.state(), RaveloxSharingServer::State::ListenFailed);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back(), '\n');
    EXPECT_STREQ(s.address().c_str(), "");
}

// On every address, as the program serves; the test still sends to the loopback only.
TEST_F(SharingServerTest, TheRealLibraryServesWithoutAResponderAndShowsEachAddress) {
    struct stat st {};
    if (stat("/run/avahi-daemon/socket", &st) == 0 || stat("/run/dbus/system_bus_socket", &st) == 0)
        GTEST_SKIP() << "a responder may be running: announcing would reach the network";
    useLibrary(RAVELOX_ANNOUNCE_DIR);
    RaveloxSharingOptions everywhere = loopbackOptions();
    everywhere.address = "";
    RaveloxSharingServer& s = startServer(everywhere);
    ASSERT_EQ(s.state(), RaveloxSharingServer::State::Serving);
    EXPECT_EQ(httpGet(s.port(), "/ravelox/a.zip").body, "PK zip a");
    // A browser's address for each address of an interface that is up and not the loopback, or none.
    std::set<std::string> expected;
    ifaddrs* list = nullptr;
    ASSERT_EQ(getifaddrs(&list), 0);
    for (ifaddrs* i = list; i; i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || (i->ifa_flags & IFF_LOOPBACK) ||
            !(i->ifa_flags & IFF_UP))
            continue;
        char text[INET_ADDRSTRLEN];
        if (inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr, text, sizeof text))
            expected.insert("http://" + std::string(text) + ":" + std::to_string(s.port()) + "/");
    }
    freeifaddrs(list);
    std::set<std::string> shown;
    std::istringstream lines(s.address().c_str());
    for (std::string line; std::getline(lines, line);) EXPECT_TRUE(shown.insert(line).second) << line;
    EXPECT_EQ(shown, expected);
}

}  // namespace
