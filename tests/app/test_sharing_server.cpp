// The file-sharing server over the loopback interface: what its pages and downloads answer on a tree of the
// test's own, that concurrent connections get what one alone gets, that no request reaches a file beside the
// shared folder, and its life with the announcement library there, incomplete, refusing or missing.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <latch>
#include <mutex>
#include <regex>
#include <set>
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

    RaveloxSharingOptions loopbackOptions(int port = 0) const {
        RaveloxSharingOptions options;
        options.address = "127.0.0.1";
        options.port = port;
        options.requestProbe = [](const std::string& path) {
            if (path == "/boom") throw std::runtime_error("secret failure text");
        };
        return options;
    }
    static bool waitUntilDecided(const RaveloxSharingServer& s) {
        const auto start = Clock::now();
        while (s.state() == RaveloxSharingServer::State::Starting && Clock::now() - start < std::chrono::seconds(10))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return s.state() != RaveloxSharingServer::State::Starting;
    }
    RaveloxSharingServer& startServer(int port = 0) {
        server = std::make_unique<RaveloxSharingServer>(context.get(), loopbackOptions(port));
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

    constexpr int kConnections = 16, kRounds = 3;
    std::atomic<int> compared{0}, differing{0};
    std::latch go(kConnections);
    std::vector<std::thread> clients;
    for (int c = 0; c < kConnections; ++c) {
        clients.emplace_back([&, c] {
            go.arrive_and_wait();
            for (size_t i = 0; i < targets.size() * kRounds; ++i) {
                const size_t k = (i + static_cast<size_t>(c)) % targets.size();
                const HttpResult r = httpGet(server->port(), targets[k]);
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
    const std::string attacks[] = {
        "/../secret.txt",
        "/ravelox/../../secret.txt",
        "/%2e%2e/secret.txt",
        "/%2E%2E/secret.txt",
        "/.%2e/secret.txt",
        "/%2e./secret.txt",
        "/ravelox/%2e%2e/%2e%2e/secret.txt",
        "/..%2fsecret.txt",
        "/%2e%2e%2fsecret.txt",
        "/%252e%252e/secret.txt",
        "/%252e%252e%252fsecret.txt",
        "/..%5csecret.txt",
        "/%5c..%5csecret.txt",
        "/ravelox\\..\\..\\secret.txt",
        "/%c0%ae%c0%ae/secret.txt",
        "/..%c0%afsecret.txt",
        "/%e0%80%ae%e0%80%ae/secret.txt",
        "/../secret.txt%00.wav",
        "/ravelox/Mix1.ravelox%00/../../secret.txt",
        "//" + absolute.substr(1),
        absolute,
        "/%2f" + absolute.substr(1),
        "http://127.0.0.1/../secret.txt",
        "secret.txt",
        "../secret.txt",
        "/ravelox/Mix1.ravelox?/../../secret.txt",
        "/index.html?../../secret.txt",
        "/ravelox/out/secret.txt",
        "/ravelox/outside.wav",
        longPath,
    };
    int answered = 0;
    for (const std::string& attack : attacks) {
        SCOPED_TRACE(attack.substr(0, 80));
        const HttpResult r = get(attack);
        answered += r.answered;
        EXPECT_EQ(r.body.find(kCanary), std::string::npos);
        if (r.answered && r.status == 200) EXPECT_TRUE(r.body == fileBytes(fs::path(root) / "quorvane/ravelox/Mix1.ravelox") ||
                                                       r.body.compare(0, 6, "<html>") == 0);
    }
    EXPECT_EQ(sizeof attacks / sizeof attacks[0], 30u);
    EXPECT_EQ(answered, 30);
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
        EXPECT_STREQ(sharingServerAddress().c_str(), "127.0.0.1");
        EXPECT_STREQ(record.name, "Quorvane Ravelox Linux");
        EXPECT_STREQ(record.domain, "local.");
        EXPECT_STREQ(record.path, "index.html");
        const int port = service.server()->port();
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

TEST_F(SharingServerTest, TheRealLibraryServesWithoutAResponder) {
    struct stat st {};
    if (stat("/run/avahi-daemon/socket", &st) == 0 || stat("/run/dbus/system_bus_socket", &st) == 0)
        GTEST_SKIP() << "a responder may be running: announcing would reach the network";
    useLibrary(RAVELOX_ANNOUNCE_DIR);
    RaveloxSharingServer& s = startServer();
    ASSERT_EQ(s.state(), RaveloxSharingServer::State::Serving);
    EXPECT_EQ(httpGet(s.port(), "/ravelox/a.zip").body, "PK zip a");
    // The first address of an interface that is up and not the loopback, or none.
    const std::string address = s.address().c_str();
    in_addr parsed{};
    if (!address.empty()) {
        EXPECT_EQ(inet_pton(AF_INET, address.c_str(), &parsed), 1) << address;
        EXPECT_NE(address.compare(0, 4, "127."), 0) << address;
    }
}

}  // namespace
