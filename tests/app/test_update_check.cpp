// The start-up update check against a scripted server on the loopback interface: which published texts
// make the offer, that the message thread keeps running while the server says nothing, that the offer's OK
// opens the home page, and that a window gone (or a check deleted) before the answer gets no box.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/UpdateCheck.h"
#include "base/QvPlatform.h"
#include "app/RaveloxWindow.h"
#include "tests/app/AppHarness.h"
#include "tests/app/LoopbackHttp.h"
#include "tests/ui/GuiHarness.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Box {
    std::string title, message;
};
std::vector<Box> gBoxes;
bool gAnswerOk = false;
std::vector<std::vector<std::string>> gLaunches;

void recordBox(const QvString& title, const QvString& message, std::function<void(bool)> answer) {
    gBoxes.push_back({title.c_str(), message.c_str()});
    answer(gAnswerOk);
}

int recordLaunch(const std::vector<std::string>& argv) {
    gLaunches.push_back(argv);
    return 0;
}

// Counts its ticks and the longest gap between two of them.
class TickCounter : public juce::Timer {
public:
    TickCounter() {
        last = Clock::now();
        startTimer(20);
    }
    ~TickCounter() override { stopTimer(); }
    void timerCallback() override {
        const auto now = Clock::now();
        longestGap = std::max(longestGap, now - last);
        last = now;
        ++ticks;
    }
    int ticks = 0;
    Clock::duration longestGap{};
    Clock::time_point last;
};

class UpdateCheckTest : public uitest::DocumentsFixture {
protected:
    void SetUp() override {
        DocumentsFixture::SetUp();
        // The loopback server is reached directly, whatever proxy the environment names.
        setenv("no_proxy", "127.0.0.1", 1);
        setenv("NO_PROXY", "127.0.0.1", 1);
        gBoxes.clear();
        gLaunches.clear();
        gAnswerOk = false;
        raveloxSetUpdateAlert(&recordBox);
        qvSetLaunchHook(&recordLaunch);
        window = std::make_unique<juce::Component>();
        useServer(server.port());
    }
    void TearDown() override {
        raveloxSetUpdateAlert(nullptr);
        qvSetLaunchHook(nullptr);
        unsetenv("RAVELOX_UPDATE_URL");
        window.reset();
        DocumentsFixture::TearDown();
    }

    static void useServer(int port) {
        const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/ravelox_version.txt";
        setenv("RAVELOX_UPDATE_URL", url.c_str(), 1);
    }
    // Runs the message loop until the check has its answer or the time is up.
    static void runUntilDone(RaveloxUpdateCheck& check, std::chrono::seconds limit) {
        const auto start = Clock::now();
        while (!check.isDone() && Clock::now() - start < limit)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    }

    // A check whose request the server holds; once released, the server answers the text.
    std::unique_ptr<RaveloxUpdateCheck> checkHeldBySilentServer(const char* published) {
        server.answer(200, published);
        server.beSilent();
        auto check = checkForUpdate(window.get());
        const auto start = Clock::now();
        while (server.requests.load() == 0 && Clock::now() - start < std::chrono::seconds(5))
            juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
        return check;
    }

    nettest::ScriptedServer server;
    std::unique_ptr<juce::Component> window;
};

TEST_F(UpdateCheckTest, OffersOnlyANewerPublishedVersion) {
    struct Case {
        std::string published;
        int status;
        std::string newer;  // "" for no box
    };
    // The version file may fill 1 KiB, not a byte more.
    const std::string fullKiB = "6" + std::string(1023, ' ');
    const Case cases[] = {
        {"5.2.12\n", 200, "5.2.12"}, {"5.10.0", 200, "5.10.0"}, {"5.3", 200, "5.3"},   {"6", 200, "6"},
        {"5.2", 200, ""},            {"4.99.99", 200, ""},      {"5.2.11", 200, ""},  {"abc", 200, ""},
        {"", 200, ""},               {"9.9.9", 404, ""},        {"\r\n5.\r\n3", 200, "5.3"},
        {fullKiB, 200, fullKiB},     {fullKiB + " ", 200, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("published \"" + c.published.substr(0, 16) + "\" status " + std::to_string(c.status));
        gBoxes.clear();
        server.answer(c.status, c.published);
        const int before = server.requests.load();
        auto check = checkForUpdate(window.get());
        runUntilDone(*check, std::chrono::seconds(10));
        ASSERT_TRUE(check->isDone());
        EXPECT_EQ(server.requests.load(), before + 1);
        EXPECT_EQ(server.lastPath(), "/ravelox_version.txt");
        EXPECT_EQ(check->getNewerVersion().c_str(), c.newer);
        if (!c.newer.empty()) {
            ASSERT_EQ(gBoxes.size(), 1u);
            EXPECT_EQ(gBoxes[0].title, "Ravelox update is available!");
            EXPECT_EQ(gBoxes[0].message, std::string("Ravelox ") + c.newer +
                                             " is now available.\nWould you like to visit the Quorvane site to "
                                             "download it?");
        } else {
            EXPECT_TRUE(gBoxes.empty());
        }
    }
    // Nothing listening at all.
    gBoxes.clear();
    useServer(nettest::freeLoopbackPort());
    auto check = checkForUpdate(window.get());
    runUntilDone(*check, std::chrono::seconds(10));
    EXPECT_TRUE(check->isDone());
    EXPECT_TRUE(check->getNewerVersion().isEmpty());
    EXPECT_TRUE(gBoxes.empty());
    EXPECT_TRUE(gLaunches.empty());
}

TEST_F(UpdateCheckTest, TheComparisonReadsNumbersAsAtolDoes) {
    struct Case {
        const char* published;
        bool newer;
    };
    const Case cases[] = {
        {" 5.2.12", true},  {"+5.2.12", true},   {"5.2.12beta", true},       {"5.2x.12", true},
        {"-6", false},      {"5..12", false},    {"5.2.", false},             {"5.2.11.9", false},
        {"99999999999999999999999", true},       {"5.99999999999999999999", true},
    };
    for (const Case& c : cases) EXPECT_EQ(isNewerVersion(c.published, "5.2.11"), c.newer) << c.published;
}

TEST_F(UpdateCheckTest, OkOpensTheHomePageAndCancelOpensNothing) {
    server.answer(200, "5.2.12");
    for (bool ok : {false, true}) {
        gAnswerOk = ok;
        gLaunches.clear();
        auto check = checkForUpdate(window.get());
        runUntilDone(*check, std::chrono::seconds(10));
        ASSERT_TRUE(check->isDone());
        if (!ok) {
            EXPECT_TRUE(gLaunches.empty());
            continue;
        }
        ASSERT_EQ(gLaunches.size(), 1u);
        EXPECT_EQ(gLaunches[0], (std::vector<std::string>{"xdg-open", raveloxHomePageLocation().c_str()}));
        EXPECT_EQ(raveloxHomePageLocation().c_str(), std::string("https://www.quorvane.example/"));
    }
    EXPECT_EQ(gBoxes.size(), 2u);
}

TEST_F(UpdateCheckTest, ASilentServerIsGivenUpWhileTheMessageThreadRuns) {
    server.beSilent();
    TickCounter timer;
    const auto start = Clock::now();
    auto check = checkForUpdate(window.get());
    runUntilDone(*check, std::chrono::seconds(10));
    const auto took = Clock::now() - start;
    EXPECT_TRUE(check->isDone());
    EXPECT_LT(took, std::chrono::seconds(6));
    EXPECT_GE(took, std::chrono::seconds(4));  // the five seconds' time-out, not a refusal
    EXPECT_EQ(server.requests.load(), 1);
    EXPECT_TRUE(gBoxes.empty());
    // A 20 ms timer over some five seconds: it kept firing, never held up for long.
    EXPECT_GE(timer.ticks, 50);
    EXPECT_LT(timer.longestGap, std::chrono::milliseconds(1000));
}

TEST_F(UpdateCheckTest, AWindowGoneBeforeTheAnswerGetsNoBox) {
    auto check = checkHeldBySilentServer("6");
    ASSERT_EQ(server.requests.load(), 1);
    window.reset();
    server.release();
    runUntilDone(*check, std::chrono::seconds(10));
    EXPECT_TRUE(check->isDone());
    EXPECT_STREQ(check->getNewerVersion().c_str(), "6");
    EXPECT_TRUE(gBoxes.empty());
}

TEST_F(UpdateCheckTest, DeletingAWaitingCheckCancelsItAndNoBoxFollows) {
    auto check = checkHeldBySilentServer("6");
    ASSERT_EQ(server.requests.load(), 1);
    const auto deleting = Clock::now();
    check.reset();
    EXPECT_LT(Clock::now() - deleting, std::chrono::seconds(3));
    server.release();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(200);
    EXPECT_TRUE(gBoxes.empty());
}

// The check as the deliverables start it from their window: only when the window's preference asks for it.
class UpdateAtStartTest : public apptest::AppHarness {
protected:
    void SetUp() override {
        AppHarness::SetUp();
        setenv("no_proxy", "127.0.0.1", 1);
        const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/ravelox_version.txt";
        setenv("RAVELOX_UPDATE_URL", url.c_str(), 1);
        gBoxes.clear();
        raveloxSetUpdateAlert(&recordBox);
        server.answer(200, "5.2.12");
    }
    void TearDown() override {
        raveloxSetUpdateAlert(nullptr);
        unsetenv("RAVELOX_UPDATE_URL");
        AppHarness::TearDown();
    }
    nettest::ScriptedServer server;
};

TEST_F(UpdateAtStartTest, RunsOnlyWhenThePreferenceAsks) {
    ravelox_Window& window = windowAt();
    window.getPreferences().checkForUpdateAtStart = false;
    EXPECT_EQ(checkForUpdateAtStart(window), nullptr);
    window.getPreferences().checkForUpdateAtStart = true;
    auto check = checkForUpdateAtStart(window);
    ASSERT_NE(check, nullptr);
    const auto start = Clock::now();
    while (!check->isDone() && Clock::now() - start < std::chrono::seconds(10)) pump();
    EXPECT_TRUE(check->isDone());
    EXPECT_EQ(server.requests.load(), 1);
    EXPECT_EQ(gBoxes.size(), 1u);
}

}  // namespace
