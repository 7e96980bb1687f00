#pragma once
// A synth engine on a small fixture bank, driven through a software renderer that owns it, as
// the DLS renderer does: events go into the renderer's queue, each block renders through the
// engine.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "DlsFixtures.h"
#include "base/QvContext.h"
#include "midi/QssMomRSoft.h"
#include "sound/QssContext.h"
#include "synth/QssMomDls.h"
#include "synth/SynthEngine.h"

namespace synthfix {

// Looped waves that tell the instruments apart by their level.
inline dlswriter::Wave loopedWave(int16_t level, uint16_t unity = 60) {
    std::vector<int16_t> s(400);
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(i < 200 ? level : -level);
    return fixtures::monoWave16(s, unity);
}

inline dlswriter::Region loopedRegion(uint16_t low, uint16_t high, uint32_t cue) {
    dlswriter::Region r = fixtures::region(low, high, cue);
    r.settings.looped = true;
    r.settings.loopStart = 0;
    r.settings.loopLength = 400;
    return r;
}

constexpr uint32_t kDrumBank = 0x80000000u;

// Programs 0 and 48 (bank 0/0), and a drum kit whose key 36 has a wave of its own.
inline std::vector<uint8_t> fixtureBankBytes() {
    dlswriter::Bank b;
    b.waves.push_back(loopedWave(4000));   // 0: program 0
    b.waves.push_back(loopedWave(8000));   // 1: program 48
    b.waves.push_back(loopedWave(12000));  // 2: drums
    b.waves.push_back(loopedWave(16000));  // 3: drum key 36
    b.instruments.push_back(fixtures::instrument(0, 0, {loopedRegion(0, 127, 0)}));
    b.instruments.push_back(fixtures::instrument(0, 48, {loopedRegion(0, 127, 1)}));
    b.instruments.push_back(fixtures::instrument(
        kDrumBank, 0, {loopedRegion(0, 35, 2), loopedRegion(36, 36, 3), loopedRegion(37, 127, 2)}));
    return dlswriter::writeDls(b);
}

// The owner the engine takes its events and play position from.
class EngineRenderer : public QssMomRSoft {
public:
    ZSynthEngine* engine = nullptr;
    void render(int32_t* buffer, MomBlockInfo* info) override {
        if (engine) engine->render(this, buffer, info);
    }
};

// The open record of a renderer of the given format (mode 1: its queue's events play by their times).
inline StreamOpenRecord openRecord(int sampleRate = 44100, int channels = 2, int blockFrames = 441) {
    StreamOpenRecord r{};
    r.size = sizeof r;
    r.mode = 1;
    r.format.size = sizeof r.format;
    r.format.bitsPerSample = 32;
    r.format.sampleRate = sampleRate;
    r.format.channels = channels;
    r.format.blockFrames = blockFrames;
    return r;
}

struct Options {
    int sampleRate = 44100;
    int channels = 2;
    int blockFrames = 441;
    int polyphony = 64;
    int reducedGm = 0;
    int spMidi = 0;
    int effectFlags = 0;
};

class Rig {
public:
    explicit Rig(const Options& o = Options(), QssMomDls* sharedBank = nullptr) : options(o) {
        EXPECT_TRUE(sound.init(&base));
        if (sharedBank) {
            bank = sharedBank;
            bank->retain();
        } else {
            bytes = fixtureBankBytes();
            bank = createMomDls(bytes.data(), static_cast<int>(bytes.size()), nullptr);
        }
        EXPECT_TRUE(bank);
        StreamOpenRecord r = openRecord(o.sampleRate, o.channels, o.blockFrames);
        r.polyphony = o.polyphony;
        r.reducedGm = o.reducedGm;
        r.spMidi = o.spMidi;
        r.dlsBank = bank;
        r.effectFlags = o.effectFlags;
        r.soundContext = &sound;
        renderer = new EngineRenderer;
        EXPECT_TRUE(renderer->init(&sound, &r));
        engine = std::make_unique<ZSynthEngine>(&sound);
        initResult = engine->init(renderer, &r);
        renderer->engine = engine.get();
        out.assign(static_cast<size_t>(o.blockFrames) * o.channels, 0);
    }
    ~Rig() {
        renderer->engine = nullptr;
        engine.reset();
        renderer->release();
        if (bank) bank->release();
    }

    void send(int status, int d1, int d2, int32_t time = 0) { renderer->sendMessageBytes(status, d1, d2, 0, time); }
    // Plays a message now, as the render loop would.
    void play(int status, int d1, int d2, int port = 0) {
        engine->dispatchShort(static_cast<uint32_t>(status | (d1 << 8) | (d2 << 16) | (port << 24)));
    }
    const std::vector<int32_t>& block() {
        renderer->processBlock(out.data(), nullptr);
        return out;
    }
    std::vector<int32_t> renderFrames(int frames) {
        std::vector<int32_t> all;
        while (static_cast<int>(all.size()) < frames * options.channels) {
            block();
            all.insert(all.end(), out.begin(), out.end());
        }
        all.resize(static_cast<size_t>(frames) * options.channels);
        return all;
    }

    Options options;
    QvContext base{"Ravelox"};
    QssContext sound;
    std::vector<uint8_t> bytes;
    QssMomDls* bank = nullptr;
    EngineRenderer* renderer = nullptr;
    std::unique_ptr<ZSynthEngine> engine;
    int initResult = -1;
    std::vector<int32_t> out;
};

}  // namespace synthfix
