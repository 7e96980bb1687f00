#pragma once
// The mixer screen as a person meets it: a RaveloxScreen behind the GUI harness's component (a virtual
// display), its application started on a sound-system context over the test's own Documents folder with the
// built-in archives, the manual sound device (a block plays when the test asks), the harness's fake clock and
// the server's fixed seed. A test pak with two loops and a mix file is written before the screen starts; a
// fixture may change the Documents folder further (prepareDocuments), for instance to start on a skin of its
// own. The host's soft keys are recorded.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "content/RaveloxSkin.h"
#include "mixer/QssAppRavelox.h"
#include "mixer/RaveloxMixFiles.h"
#include "mixer/RaveloxSvr.h"
#include "mixer_ui/RaveloxScreen.h"
#include "sound/QssContext.h"
#include "sound/QssWaveServer.h"
#include "sound/QvDeviceAudio.h"
#include "tests/WavBytes.h"
#include "tests/ui/GuiHarness.h"

namespace mixeruitest {

// What the host was last told of the soft keys.
struct HostKeys {
    int calls = 0;
    int firstId = 0, secondId = 0;
    std::string first, second;
};

inline intptr_t recordHostKeys(void* arg, void*, void*, int32_t firstId, const char* first, int32_t secondId,
                               const char* second) {
    auto* keys = static_cast<HostKeys*>(arg);
    ++keys->calls;
    keys->firstId = firstId;
    keys->secondId = secondId;
    keys->first = first ? first : "";
    keys->second = second ? second : "";
    return 0;
}

inline std::string readSourceFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class MixerHarness : public uitest::GuiHarness {
protected:
    static constexpr int kScreenWidth = 640;
    static constexpr int kScreenHeight = 920;
    static constexpr int kRate = 22050;
    static constexpr const char* kPakFolder = "quorvane/ravelox/paks/QV_Screen/";
    static constexpr const char* kMixPath = "quorvane/ravelox/paks/QV_Screen/Screen test.ravelox";
    // The built-in skin as the source tree holds it (its pictures are generated into the archive).
    static constexpr const char* kBuiltInSkin =
        RAVELOX_RESOURCES_DIR "/ravelox_skin_640x920_zip/quorvane/ravelox/skins/640x920/skin.xml";

    juce::Point<int> initialSize() const override { return {kScreenWidth, kScreenHeight}; }

    void SetUp() override {
        qssForceWaveBackend(QssWaveBackend::Manual);
        GuiHarness::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_NE(screen(), nullptr);
        ASSERT_NE(mixer(), nullptr);
        // The cells' stream units render blocks of the mixer's length, which the device's blocks must match.
        QvDeviceAudio* device = sound->getAudioDevice();
        ASSERT_NE(device, nullptr);
        ASSERT_EQ(mixer()->sampleRate, kRate);
        mixer()->blockFrames = static_cast<int>(int64_t{device->blockFrames()} * kRate / device->sampleRate());
    }
    void TearDown() override {
        component.reset();
        holder.reset();
        if (sound) sound->release();
        sound = nullptr;
        GuiHarness::TearDown();
        qssForceWaveBackend(QssWaveBackend::Automatic);
    }

    std::unique_ptr<QvWidget_AppAdaptor> makeHolder() override {
        sound = new QssContext;
        EXPECT_TRUE(sound->init(context.get()));
        sound->setHostCallback(&recordHostKeys, &hostKeys);
        writeTestPak();
        prepareDocuments();
        return std::make_unique<RaveloxScreenHolder>(context.get());
    }
    // What a fixture writes into the Documents folder before the screen starts.
    virtual void prepareDocuments() {}

    // Starts the screen on a skin of the test's own: the built-in skin.xml changed by the edit, in a skin
    // folder of the Documents folder; its "[skin]/" pictures are those of the built-in skin.
    void useSkinVariant(const std::string& name, const std::function<void(std::string&)>& edit) {
        std::string text = readSourceFile(kBuiltInSkin);
        ASSERT_FALSE(text.empty());
        replaceAll(text, "[skin]/", "quorvane/ravelox/skins/640x920/");
        edit(text);
        write("quorvane/ravelox/skins/" + name + "/skin.xml", text);
        write("mm_forceskinprefix.tmp", name);
    }
    static void replaceAll(std::string& text, const std::string& from, const std::string& to) {
        for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
    }

    // A pak of two loops (one bar at 440 Hz, two bars at 330 Hz) and the test mix: track 0 plays one.wav in
    // cell 0, misses gone.wav in cell 1 and has an FX network; track 1 plays two.wav locked in cell 0; track 2
    // is muted with one.wav in cell 0 and cell 1 skipped.
    void writeTestPak() {
        write(std::string(kPakFolder) + "pak.xml", "<pak displayname=\"Screen Test\" tempo=\"120\" root=\"C\"> </pak>");
        write(std::string(kPakFolder) + "one.wav", wavFileBytes(sine(1, 440), 1, kRate));
        write(std::string(kPakFolder) + "two.wav", wavFileBytes(sine(2, 330), 1, kRate));
        const std::string p = std::string("\"") + kPakFolder;
        write(kMixPath, "{\"m\":[{\"g\":[0,120,1,\"C\",2," + p + "Screen test.ravelox\"]}," +
                            "{\"t0\":[6,\"quorvane/ravelox/fx/Reverb-Light ambience.fxm\",{\"c0\":[0," + p +
                            "one.wav\"]},{\"c1\":[0," + p + "gone.wav\"]}]}," + "{\"t1\":[5,0,{\"c0\":[0," + p +
                            "two.wav\"]}]}," + "{\"t2\":[3,3,{\"c0\":[0," + p + "one.wav\"]},{\"c1\":[1,1]}]}]}");
    }
    static std::vector<int16_t> sine(int bars, double hz) {
        std::vector<int16_t> pcm(static_cast<size_t>(bars * 2 * kRate));
        for (size_t i = 0; i < pcm.size(); ++i)
            pcm[i] = static_cast<int16_t>(6000 * std::sin(static_cast<double>(i) * hz * 6.2832 / kRate));
        return pcm;
    }
    void openTestMix() { ASSERT_EQ(mixer()->mixes().openMix(kMixPath), 0); }
    // Opens the test mix and puts away what opening shows: the box telling of the missing loop (closed with
    // Enter) and the pak's splash (gone with a press).
    void openTestMixAndLookAtTheGrid() {
        openTestMix();
        key(juce::KeyPress::returnKey);
        click(1, kScreenHeight - 1);
        advance(50);
        ASSERT_EQ(topDialog(), nullptr);
        ASSERT_FALSE(screen()->isSplashShown());
    }

    RaveloxScreen* screen() const { return dynamic_cast<RaveloxScreen*>(app()); }
    QssAppRavelox* mixer() const { return screen() ? screen()->getApp() : nullptr; }
    RaveloxSkin* skin() const { return mixer()->getSkin(); }
    mm_cellinfo* cell(int column, int row) const { return mixer()->cellAt(column, row); }
    QvDialog* topDialog() const { return sound->topDialog(); }
    const std::vector<int>& unwired() const { return screen()->unwiredCalls(); }

    // The middle of a cell, in surface coordinates.
    juce::Point<int> cellPoint(int column, int row) const {
        const mm_cellinfo* c = cell(column, row);
        EXPECT_NE(c, nullptr);
        return c ? juce::Point<int>{(c->left + c->right) / 2, (c->top + c->bottom) / 2} : juce::Point<int>{};
    }
    void tapCell(int column, int row) {
        const juce::Point<int> p = cellPoint(column, row);
        click(p.x, p.y);
    }
    using GuiHarness::key;

    // Plays device blocks on the manual device; the largest sample magnitude they held.
    int playBlocks(int count) {
        const int frames = QssManualWave::outputBlockFrames();
        EXPECT_GT(frames, 0);
        std::vector<int16_t> out(static_cast<size_t>(frames > 0 ? frames : 1) * 2);
        int largest = 0;
        for (int i = 0; i < count; ++i) {
            EXPECT_TRUE(QssManualWave::playBlock(out.data()));
            for (int16_t s : out) largest = std::max(largest, std::abs(static_cast<int>(s)));
        }
        return largest;
    }
    RaveloxSvr* server() const { return dynamic_cast<RaveloxSvr*>(mixer()->getMixerServer()); }
    // Plays the test mix, closing with Enter each box on top that tells of its missing loop.
    void playClosingTheBoxes() {
        mixer()->play();
        for (int i = 0; i < 4; ++i) {
            playBlocks(4);
            advance(20);
            if (topDialog() && std::string(topDialog()->getName()) == "QvDialog_Alert") {
                key(juce::KeyPress::returnKey);
                advance(50);
            }
        }
    }
    // The same, with nothing left open over the screen.
    void playAndCloseTheBox() {
        playClosingTheBoxes();
        ASSERT_TRUE(mixer()->isPlaying());
        ASSERT_EQ(topDialog(), nullptr);
    }

    // The colour at a point of a picture, as 0xRRGGBB.
    static uint32_t rgb(const juce::Image& image, int x, int y) {
        return image.getPixelAt(x, y).getARGB() & 0xFFFFFF;
    }

    QssContext* sound = nullptr;
    HostKeys hostKeys;
};

}  // namespace mixeruitest
