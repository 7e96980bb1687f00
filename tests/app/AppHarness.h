#pragma once
// The GUI harness with what the application window needs: a sound-system context over the harness's context,
// HOME and XDG_CONFIG_HOME in the test's own folder (the preferences go there), the quit and launch hooks
// recorded, and the mixer's size requests recorded. windowAt makes the main window as the program does.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/ContentComp.h"
#include "app/QvWidgetJuceComponentAdaptor.h"
#include "app/RaveloxWindow.h"
#include "base/QvPlatform.h"
#include "mixer/QssAppRavelox.h"
#include "sound/QssContext.h"
#include "tests/ui/GuiHarness.h"

namespace apptest {

namespace fs = std::filesystem;

struct Recorded {
    int quits = 0;
    std::vector<std::vector<std::string>> launches;
    std::vector<std::pair<int, int>> mixerSizes;
};
inline Recorded gRecorded;

inline void recordQuit() {
    ++gRecorded.quits;
}
inline int recordLaunch(const std::vector<std::string>& argv) {
    gRecorded.launches.push_back(argv);
    return 0;
}
inline void recordMixerSize(QssAppRavelox*, int w, int h) {
    gRecorded.mixerSizes.emplace_back(w, h);
}

class AppHarness : public uitest::GuiHarness {
protected:
    void SetUp() override {
        GuiHarness::SetUp();
        keepEnvironment("HOME");
        keepEnvironment("XDG_CONFIG_HOME");
        home = root + "/home";
        config = root + "/config";
        fs::create_directories(home);
        fs::create_directories(config);
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        gRecorded = Recorded();
        qvSetQuitHook(&recordQuit);
        qvSetLaunchHook(&recordLaunch);
        raveloxSetMixerSizer(&recordMixerSize);
        sound = new QssContext;
        ASSERT_TRUE(sound->init(context.get()));
    }
    void TearDown() override {
        mainWindow.reset();
        if (sound) sound->release();
        sound = nullptr;
        raveloxSetMixerSizer(nullptr);
        raveloxSetScreenMaker(nullptr);
        qvSetLaunchHook(nullptr);
        qvSetQuitHook(nullptr);
        for (auto& [name, value] : kept) {
            if (value.first)
                setenv(name.c_str(), value.second.c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        GuiHarness::TearDown();
    }

    // The main window with a content area of the size, as the program makes it.
    ravelox_Window& windowAt(int w = ContentComp::kDefaultWidth, int h = ContentComp::kDefaultHeight,
                             RaveloxWindowForm form = {}) {
        mainWindow = std::make_unique<ravelox_Window>(sound, w, h, form);
        return *mainWindow;
    }
    ContentComp& content() { return *mainWindow->getContent(); }

    // Lets the toolkit's loop run for a moment (asynchronous commands and menu updates).
    static void pump(int ms = 20) { juce::MessageManager::getInstance()->runDispatchLoopUntil(ms); }

    bool perform(int command) {
        juce::ApplicationCommandTarget::InvocationInfo info(command);
        return content().perform(info);
    }
    juce::ApplicationCommandInfo commandInfo(int command) {
        juce::ApplicationCommandInfo info(command);
        content().getCommandInfo(command, info);
        return info;
    }

    std::string readText(const fs::path& path) const {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    void writeText(const fs::path& path, const std::string& text) const {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    fs::path preferencesPath() const { return fs::path(config) / "ravelox" / "ravelox.dat"; }
    fs::path fallbackPath() const { return fs::path(config) / "data" / "ravelox.dat"; }

    std::string home, config;
    QssContext* sound = nullptr;
    std::unique_ptr<ravelox_Window> mainWindow;

private:
    void keepEnvironment(const char* name) {
        const char* value = getenv(name);
        kept[name] = {value != nullptr, value ? value : ""};
    }
    std::map<std::string, std::pair<bool, std::string>> kept;
};

}  // namespace apptest
