#pragma once
// Processors on the GUI harness's toolkit, in a folder of the test's own: Documents, HOME and
// XDG_CONFIG_HOME (where both the window's and the plug-in's preferences go) point inside it, and the
// start-up update check asks a loopback port nobody listens on. A fake play head stands in for the host's
// transport; block() runs one host block of a ramp through a processor.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "plugin/ravelox_JuceFilter.h"
#include "tests/plugin/HostPlayHead.h"
#include "tests/ui/GuiHarness.h"

namespace plugintest {

namespace fs = std::filesystem;

class ProcessorFixture : public uitest::DocumentsFixture {
protected:
    void SetUp() override {
        DocumentsFixture::SetUp();
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "RAVELOX_UPDATE_URL"}) {
            const char* v = std::getenv(name);
            kept[name] = v ? std::make_pair(true, std::string(v)) : std::make_pair(false, std::string());
        }
        config = root + "/config";
        fs::create_directories(root + "/home");
        fs::create_directories(config);
        setenv("HOME", (root + "/home").c_str(), 1);
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        setenv("RAVELOX_UPDATE_URL", "http://127.0.0.1:9/ravelox_version.txt", 1);
        // Without the start-up check unless a test is about it: an instance that goes leaves its download to end
        // on its own thread, which on a loaded machine can outlast the test program and its leak check.
        if (!startUpCheck()) {
            fs::create_directories(config + "/ravelox");
            std::ofstream(config + "/ravelox/ravelox.dat") << "<ravelox><checkforupdateatstart value=\"0\"/></ravelox>";
        }
    }
    virtual bool startUpCheck() const { return false; }
    void TearDown() override {
        for (auto& [name, value] : kept) {
            if (value.first)
                setenv(name.c_str(), value.second.c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        DocumentsFixture::TearDown();
    }

    // A processor on the fake play head, stereo in and out, prepared for hostRate unless it is 0. Each one
    // writes its rate to the preferences the next one reads: unless kept, they are removed first.
    std::unique_ptr<ravelox_JuceFilter> makeProcessor(double hostRate = 0, bool keepPreferences = false) {
        if (!keepPreferences) fs::remove_all(config + "/raveloxplugin");
        auto p = std::make_unique<ravelox_JuceFilter>();
        p->setPlayHead(&playHead);
        p->setRateAndBufferSizeDetails(hostRate > 0 ? hostRate : 44100.0, frames);
        if (hostRate > 0) p->prepareToPlay(hostRate, frames);
        return p;
    }

    // One block of frames frames: the input holds a ramp, the output is what the processor left there.
    juce::AudioBuffer<float>& block(ravelox_JuceFilter& p, juce::MidiBuffer* midi = nullptr) {
        buffer.setSize(2, frames, false, false, true);
        for (int c = 0; c < 2; ++c)
            for (int f = 0; f < frames; ++f) buffer.setSample(c, f, 0.001f * static_cast<float>(f + 1) * (c ? -1.0f : 1.0f));
        juce::MidiBuffer none;
        p.processBlock(buffer, midi ? *midi : none);
        playHead.samples += frames;
        return buffer;
    }
    bool outputIsInput() const {
        for (int c = 0; c < 2; ++c)
            for (int f = 0; f < frames; ++f)
                if (buffer.getSample(c, f) != 0.001f * static_cast<float>(f + 1) * (c ? -1.0f : 1.0f)) return false;
        return true;
    }
    bool outputSounds() const {
        for (int c = 0; c < 2; ++c)
            for (int f = 0; f < frames; ++f)
                if (buffer.getSample(c, f) != 0.0f) return true;
        return false;
    }
    // The message thread's work for a while (the mixer plays and stops there).
    static void pump(int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil(ms); }

    void writePreferences(const std::string& text) {
        fs::create_directories(config + "/raveloxplugin");
        std::ofstream(config + "/raveloxplugin/raveloxplugin.dat", std::ios::binary) << text;
    }
    std::string preferencesText() const {
        std::ifstream in(config + "/raveloxplugin/raveloxplugin.dat", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    static std::string chunkOf(ravelox_JuceFilter& p) {
        juce::MemoryBlock m;
        p.getStateInformation(m);
        return std::string(static_cast<const char*>(m.getData()), m.getSize());
    }

    // A mix of the user's: the starter mix saved in User_Content under another name (the mix names itself);
    // its path relative to the documents.
    std::string writeUserMix(const std::string& name = "Mine") {
        std::ifstream starter(std::string(RAVELOX_RESOURCES_DIR) + "/genmix1_dmaj_qv_cv_zip/" + kStarter, std::ios::binary);
        std::string mix((std::istreambuf_iterator<char>(starter)), {});
        const std::string path = "quorvane/ravelox/paks/User_Content/" + name + ".ravelox";
        const size_t own = mix.find(kStarter);
        EXPECT_NE(own, std::string::npos) << "the starter mix names itself";
        if (own != std::string::npos) mix.replace(own, std::strlen(kStarter), path);
        write(path, mix);
        return path;
    }
    static constexpr const char* kStarter = "quorvane/ravelox/paks/QV_GenMix1_DMaj/Example-GenMix1-A.ravelox";
    static constexpr const char* kStarterPack = "quorvane/ravelox/paks/QV_GenMix1_DMaj";
    // A chunk that opens the mix at path (mode 0: a mix file).
    static std::string mixChunk(const std::string& path, const char* rate = "44100") {
        return std::string("<ravelox_plugin version=\"1\"  SampleRate=\"") + rate + "\"><rvstate mode=\"0\" path=\"" +
               path + "\" pack=\"" + kStarterPack + "\"/></ravelox_plugin>";
    }

    HostPlayHead playHead;
    int frames = 512;
    juce::AudioBuffer<float> buffer;
    std::string config;

private:
    std::map<std::string, std::pair<bool, std::string>> kept;
};

}  // namespace plugintest
