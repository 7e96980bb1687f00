// Two instances in one host: each has its own mixer, menus and start-up check, one going leaves the other
// whole, and the checks' downloads never hold up the host's message thread.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <chrono>
#include <thread>
#include <vector>

#include "app/RaveloxWindow.h"
#include "app/UpdateCheck.h"
#include "mixer/QssAppRavelox.h"
#include "mixer_ui/RaveloxMenuDialog.h"
#include "mixer_ui/RaveloxScreen.h"
#include "sound/QssContext.h"
#include "tests/plugin/ProcessorFixture.h"

namespace {

using Clock = std::chrono::steady_clock;

class Instances : public plugintest::ProcessorFixture {
protected:
    bool startUpCheck() const override { return true; }
};

RaveloxScreen* screenOf(ravelox_JuceFilter& p) {
    return p.getWindow() && p.getWindow()->getApp() ? dynamic_cast<RaveloxScreen*>(p.getWindow()->getApp()->getUi())
                                                    : nullptr;
}

TEST_F(Instances, EachKeepsItsOwnMixerAndMenu) {
    auto a = makeProcessor(44100);
    auto b = makeProcessor(44100);
    std::unique_ptr<juce::AudioProcessorEditor> ea(a->createEditor()), eb(b->createEditor());
    QssAppRavelox* appA = a->getWindow()->getApp();
    QssAppRavelox* appB = b->getWindow()->getApp();
    ASSERT_TRUE(appA && appB);
    EXPECT_NE(appA, appB);
    EXPECT_NE(a->getSoundContext(), b->getSoundContext());
    RaveloxScreen* screenA = screenOf(*a);
    RaveloxScreen* screenB = screenOf(*b);
    ASSERT_TRUE(screenA && screenB);

    // A menu open over one instance neither stops the other's from opening nor closes with it.
    const int dialogsA = a->getSoundContext()->openDialogCount();
    const int dialogsB = b->getSoundContext()->openDialogCount();
    screenA->showMainMenu();
    screenB->showMainMenu();
    pump(20);
    ASSERT_NE(RaveloxMenuDialog::current(*screenA), nullptr);
    ASSERT_NE(RaveloxMenuDialog::current(*screenB), nullptr);
    EXPECT_NE(RaveloxMenuDialog::current(*screenA), RaveloxMenuDialog::current(*screenB));
    EXPECT_EQ(a->getSoundContext()->openDialogCount(), dialogsA + 1);
    EXPECT_EQ(b->getSoundContext()->openDialogCount(), dialogsB + 1);
    screenB->closeMainMenu();
    pump(50);
    EXPECT_EQ(RaveloxMenuDialog::current(*screenB), nullptr);
    EXPECT_NE(RaveloxMenuDialog::current(*screenA), nullptr);
    EXPECT_EQ(a->getSoundContext()->openDialogCount(), dialogsA + 1);

    // The one started last goes: the first is still the running application, and still plays.
    eb.reset();
    b.reset();
    EXPECT_EQ(raveloxApplication(), appA);
    playHead.playing = true;
    int sounding = 0;
    for (int i = 0; i < 300 && sounding == 0; ++i) {
        block(*a);
        sounding += outputSounds();
        pump(1);
    }
    EXPECT_GT(sounding, 0);
    ea.reset();
}

// Accepts connections on a loopback port and answers them only when told to.
class SilentServer {
public:
    SilentServer() {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof at;
        if (bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || listen(fd, 8) != 0 ||
            getsockname(fd, reinterpret_cast<sockaddr*>(&at), &size) != 0)
            return;
        port = ntohs(at.sin_port);
        thread = std::thread([this] {
            while (!stopping) {
                const int c = accept(fd, nullptr, nullptr);
                if (c < 0) break;
                {
                    std::lock_guard<std::mutex> hold(lock);
                    held.push_back(c);
                }
                ++accepted;
            }
        });
    }
    ~SilentServer() {
        stopping = true;
        shutdown(fd, SHUT_RDWR);
        close(fd);
        if (thread.joinable()) thread.join();
        for (int c : held) close(c);
    }
    // Every connection held so far gets a whole answer with this body, and ends.
    void answer(const std::string& body) {
        const std::string reply = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                                  std::to_string(body.size()) + "\r\n\r\n" + body;
        std::lock_guard<std::mutex> hold(lock);
        for (int c : held) {
            if (send(c, reply.data(), reply.size(), MSG_NOSIGNAL) < 0) continue;
            shutdown(c, SHUT_WR);
        }
    }
    int port = 0;
    std::atomic<int> accepted{0};

private:
    int fd = -1;
    std::atomic<bool> stopping{false};
    std::thread thread;
    std::mutex lock;
    std::vector<int> held;
};

TEST_F(Instances, StartUpChecksNeverHoldUpTheMessageThread) {
    SilentServer server;
    ASSERT_GT(server.port, 0);
    setenv("RAVELOX_UPDATE_URL", ("http://127.0.0.1:" + std::to_string(server.port) + "/ravelox_version.txt").c_str(), 1);
    auto a = makeProcessor(44100);
    auto b = makeProcessor(44100);
    // The check is on by default; each core starts one.
    const auto t0 = Clock::now();
    std::unique_ptr<juce::AudioProcessorEditor> ea(a->createEditor()), eb(b->createEditor());
    const auto started = Clock::now() - t0;
    ASSERT_NE(a->getUpdateCheck(), nullptr);
    ASSERT_NE(b->getUpdateCheck(), nullptr);

    // While both downloads wait on the silent server, the message thread goes on with its work.
    int ticks = 0;
    struct Tick : juce::Timer {
        int* n;
        explicit Tick(int* c) : n(c) { startTimer(10); }
        void timerCallback() override { ++*n; }
    } tick(&ticks);
    const auto until = Clock::now() + std::chrono::milliseconds(1500);
    while (Clock::now() < until && server.accepted < 2) pump(10);
    pump(300);
    EXPECT_EQ(server.accepted.load(), 2);
    EXPECT_FALSE(a->getUpdateCheck()->isDone());
    EXPECT_FALSE(b->getUpdateCheck()->isDone());
    EXPECT_GT(ticks, 10);

    // Going while the downloads still wait cancels them without waiting them out (two of 5 s).
    const auto t1 = Clock::now();
    ea.reset();
    eb.reset();
    a.reset();
    b.reset();
    const auto ended = Clock::now() - t1;
    // Loose bounds for a loaded machine: starting includes both cores, going both teardowns.
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(started).count(), 4000);
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(ended).count(), 8000);
}

TEST_F(Instances, AnAbandonedCheckReturnsAtOnce) {
    static int boxes = 0;
    boxes = 0;
    raveloxSetUpdateAlert([](const QvString&, const QvString&, std::function<void(bool)>) { ++boxes; });
    juce::Component window;
    // A check kept, and one abandoned, each waiting on its own server that then answers with a newer version.
    for (const bool abandoned : {false, true}) {
        SCOPED_TRACE(abandoned ? "abandoned" : "kept");
        boxes = 0;
        SilentServer server;
        ASSERT_GT(server.port, 0);
        auto check = std::make_unique<RaveloxUpdateCheck>(
            &window, QvString(("http://127.0.0.1:" + std::to_string(server.port) + "/ravelox_version.txt").c_str()),
            QvString("1.0"));
        const auto until = Clock::now() + std::chrono::seconds(3);
        while (Clock::now() < until && server.accepted < 1) pump(10);
        ASSERT_EQ(server.accepted.load(), 1);
        // The request is out and the download waits for the answer.
        pump(300);
        if (abandoned) {
            // A check deleted outright waits for its cancelled download (about a second); abandoned, it does not.
            const auto t0 = Clock::now();
            RaveloxUpdateCheck::abandon(std::move(check));
            EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count(), 300);
        }
        server.answer("99.0");
        const auto asked = Clock::now() + std::chrono::milliseconds(1500);
        while (Clock::now() < asked && boxes == 0) pump(10);
        // Only the check still kept offers the newer version.
        EXPECT_EQ(boxes, abandoned ? 0 : 1);
        check.reset();
    }
    raveloxSetUpdateAlert(nullptr);
}

}  // namespace
