// The toolkit's clipboard behind the platform's, as the program and the plug-in install it: what they copy
// (mixes, pieces, networks, effects, visual words all go through setClipboardText) another program reads
// from the display's CLIPBOARD selection, and what another program holds there they paste.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "base/QvBase.h"
#include "base/QvPlatform.h"
#include "tests/CommandOutput.h"

extern char** environ;

namespace apptest {
namespace {

TEST(DesktopClipboard, CopiesReachAnotherProgramAndItsTextIsPasted) {
    ASSERT_NE(getenv("DISPLAY"), nullptr) << "run under xvfb-run -a";
    juce::ScopedJuceInitialiser_GUI gui;
    qvSetClipboardInProcess(false);
    qvInstallJuceClipboard();

    const std::string copied = "http://ravelox.quorvane.example/?rvk3Copied";
    ASSERT_EQ(setClipboardText(copied.c_str()), 0);
    // The owner of the selection answers from its message loop, which runs while xclip asks.
    auto read = std::async(std::launch::async, [] { return commandOutput("timeout 5 xclip -o -selection clipboard"); });
    while (read.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    EXPECT_EQ(read.get(), copied);

    // xclip holds another text in the foreground until it is ended by its process id.
    const std::string other = "http://ravelox.quorvane.example/?rvk3FromAnotherProgram";
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("ravelox-clipboard-" + std::to_string(getpid()));
    std::ofstream(file) << other;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, file.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>("xclip"), const_cast<char*>("-quiet"), const_cast<char*>("-i"),
                    const_cast<char*>("-selection"), const_cast<char*>("clipboard"), nullptr};
    pid_t xclip = -1;
    ASSERT_EQ(posix_spawnp(&xclip, "xclip", &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    std::string pasted;
    for (int attempt = 0; attempt < 50 && pasted != other; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        int length = 0;
        char* text = getClipboardText(&length);
        pasted = text ? std::string(text, static_cast<size_t>(length)) : "";
        qvFree(text);
    }
    EXPECT_EQ(pasted, other);
    kill(xclip, SIGTERM);
    waitpid(xclip, nullptr, 0);
    std::filesystem::remove(file);
    qvSetSystemClipboard({});
}

}  // namespace
}  // namespace apptest
