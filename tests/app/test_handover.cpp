// One instance per user, between real processes of the program: a later start hands its command line over
// and ends, a socket left by a dead instance is replaced, a folder of another user's is not used, a holder
// of the lock that never answers makes a later start give up, and a temporary folder that is not the
// user's with mode 0700 is refused aloud.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace apptest {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

int bindSocket(const fs::path& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    return fd;
}

bool connectable(const fs::path& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

class HandOverTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(getenv("DISPLAY"), nullptr) << "run under xvfb-run -a";
        root = fs::temp_directory_path() / ("ravelox-handover-" + std::to_string(getpid()));
        fs::remove_all(root);
        for (const char* sub : {"home/Documents", "config", "runtime", "tmp"}) fs::create_directories(root / sub);
        fs::permissions(root / "runtime", fs::perms::owner_all, fs::perm_options::replace);
        folder = root / "runtime" / "ravelox";
        environment = {"HOME=" + (root / "home").string(), "XDG_CONFIG_HOME=" + (root / "config").string(),
                       "RAVELOX_DOCUMENTS=" + (root / "home/Documents").string(),
                       "XDG_RUNTIME_DIR=" + (root / "runtime").string(), "TMPDIR=" + (root / "tmp").string(),
                       "RAVELOX_AUDIO=null", std::string("DISPLAY=") + getenv("DISPLAY")};
        for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "PATH", "XAUTHORITY"})
            if (const char* value = getenv(name)) environment.push_back(std::string(name) + "=" + value);
    }
    void TearDown() override {
        for (pid_t pid : running) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        fs::remove_all(root);
    }

    // Starts the program with the arguments; its error output goes to the named file of the test's folder.
    pid_t start(const std::vector<std::string>& args, const std::string& errorFile) {
        std::vector<std::string> argv{RAVELOX_PROGRAM};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> av, ev;
        for (auto& a : argv) av.push_back(a.data());
        av.push_back(nullptr);
        for (auto& e : environment) ev.push_back(e.data());
        ev.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string errors = (root / errorFile).string();
        posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        pid_t pid = -1;
        EXPECT_EQ(posix_spawn(&pid, av[0], &actions, nullptr, av.data(), ev.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        running.push_back(pid);
        return pid;
    }
    // The exit status, or -1 when the process is still running after the time.
    int waitExit(pid_t pid, double seconds) {
        const auto start = Clock::now();
        do {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                std::erase(running, pid);
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } while (secondsSince(start) < seconds);
        return -1;
    }
    // Waits until a first instance listens in the folder.
    bool listening(const fs::path& dir, double seconds = 40) {
        const auto start = Clock::now();
        while (secondsSince(start) < seconds) {
            if (connectable(dir / "socket")) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    std::string readFile(const std::string& name) const {
        std::ifstream in(root / name);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    fs::path root, folder;
    std::vector<std::string> environment;
    std::vector<pid_t> running;
};

TEST_F(HandOverTest, ASocketLeftByADeadInstanceIsReplacedAndTheNextStartHandsOver) {
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
    close(bindSocket(folder / "socket"));  // bound, then its owner went: nobody listens
    ASSERT_FALSE(connectable(folder / "socket"));

    const pid_t first = start({}, "first.err");
    ASSERT_TRUE(listening(folder)) << readFile("first.err");
    EXPECT_EQ(fs::status(folder / "socket").permissions() & fs::perms::group_all, fs::perms::none);

    const auto handed = Clock::now();
    const pid_t second = start({"ravelox:///?rvk3AAAA"}, "second.err");
    EXPECT_EQ(waitExit(second, 10), 0) << readFile("second.err");
    EXPECT_LT(secondsSince(handed), 10.0);
    EXPECT_EQ(waitExit(first, 0.2), -1) << "the first instance keeps running";

    kill(first, SIGTERM);
    EXPECT_EQ(waitExit(first, 30), 0) << readFile("first.err");
    EXPECT_FALSE(fs::exists(folder / "socket"));
}

TEST_F(HandOverTest, AFolderOfAnotherUsersIsNotUsed) {
    if (getuid() != 0) GTEST_SKIP() << "making a folder of another user's needs root";
    fs::create_directories(folder);
    ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);

    const pid_t first = start({}, "first.err");
    const fs::path own = root / "tmp" / ("ravelox-" + std::to_string(getuid()));
    ASSERT_TRUE(listening(own)) << readFile("first.err");
    EXPECT_TRUE(fs::is_empty(folder));
    EXPECT_EQ(fs::status(own).permissions(), fs::perms::owner_all);
    kill(first, SIGTERM);
    EXPECT_EQ(waitExit(first, 30), 0) << readFile("first.err");
}

TEST_F(HandOverTest, AHolderThatNeverAnswersMakesTheNextStartGiveUp) {
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
    const int lock = open((folder / "lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0);
    // Connections are queued by the system but never read or answered.
    const int silent = bindSocket(folder / "socket");
    ASSERT_EQ(listen(silent, 8), 0);

    const auto started = Clock::now();
    const pid_t second = start({"ravelox:///?rvk3AAAA"}, "second.err");
    EXPECT_EQ(waitExit(second, 3), 1) << readFile("second.err");
    const double took = secondsSince(started);
    EXPECT_GE(took, 1.5);
    EXPECT_LT(took, 3.0);
    const std::string errors = readFile("second.err");
    EXPECT_NE(errors.find("did not answer"), std::string::npos) << errors;
    close(silent);
    close(lock);
}

// Without XDG_RUNTIME_DIR the folder sits in the shared temporary folder, where anyone may make its name
// first: one of another user's, or one of ours with a wider mode, is left as it is, and the program says
// on its error output that it runs without the hand-over.
TEST_F(HandOverTest, ATemporaryFolderThatIsNotOursWithMode0700IsRefusedOnTheErrorOutput) {
    std::erase_if(environment, [](const std::string& e) { return e.rfind("XDG_RUNTIME_DIR=", 0) == 0; });
    const fs::path shared = root / "tmp" / ("ravelox-" + std::to_string(getuid()));
    struct Row {
        const char* what;
        uid_t owner;
        fs::perms mode;
    };
    std::vector<Row> rows = {{"ours with mode 0755", getuid(), fs::perms::owner_all | fs::perms::group_read |
                                                                   fs::perms::group_exec | fs::perms::others_read |
                                                                   fs::perms::others_exec}};
    if (getuid() == 0) rows.push_back({"another user's with mode 0700", 65534, fs::perms::owner_all});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        fs::remove_all(shared);
        fs::create_directories(shared);
        fs::permissions(shared, row.mode, fs::perm_options::replace);
        ASSERT_EQ(chown(shared.c_str(), row.owner, row.owner), 0);
        const pid_t first = start({}, "alone.err");
        const auto started = Clock::now();
        while (readFile("alone.err").find("mode 0700") == std::string::npos && secondsSince(started) < 40)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const std::string errors = readFile("alone.err");
        EXPECT_NE(errors.find(shared.string() + " is not a folder of this user's with mode 0700"), std::string::npos)
            << errors;
        EXPECT_EQ(waitExit(first, 0.5), -1) << "the program runs without the hand-over";
        EXPECT_TRUE(fs::is_empty(shared));
        EXPECT_EQ(fs::status(shared).permissions(), row.mode);
        kill(first, SIGTERM);
        EXPECT_EQ(waitExit(first, 30), 0) << readFile("alone.err");
    }
}

}  // namespace
}  // namespace apptest
