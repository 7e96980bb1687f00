// A sound context with the built-in General MIDI bank and every MIDI-layer player installed, the player
// record of a 44.1 kHz stereo cell in 10 ms blocks, and a renderer that records what it is told.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/QvContext.h"
#include "composer/FxPOmbrile.h"
#include "players/QssAppLibMidistream.h"
#include "midi/QssMomR.h"
#include "piece/OmbrileFile.h"
#include "piece/PieceJson.h"
#include "sound/QssBuiltinArchives.h"
#include "sound/QssContext.h"
#include "synth/SynthLineFx.h"
#include "tests/composer/PieceUnitSetup.h"
#include "tests/sound/RecordingTestSupport.h"

namespace playerfix {

constexpr int kRate = 44100;
constexpr int kFrames = 441;

class PlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        installMidiPlayers();
        ASSERT_TRUE(sound.init(&base));
        registerBuiltinArchives(&base);
    }
    StreamOpenRecord record() {
        StreamOpenRecord r{};
        r.size = sizeof(r);
        r.mode = 1;
        r.format.size = sizeof(r.format);
        r.format.sampleRate = kRate;
        r.format.channels = 2;
        r.format.blockFrames = kFrames;
        r.soundContext = &sound;
        return r;
    }
    // The share URL of a default piece that plays for the given seconds.
    std::string compositionBytes(int seconds) {
        FxPOmbrile unit(&base);
        QssFxPOpenRecord open;
        open.userData = &sound;
        EXPECT_TRUE(unit.init(&open));
        EXPECT_TRUE(unit.open(nullptr, 0));
        EXPECT_TRUE(setPlainPiece(&unit, seconds));
        QvString url;
        EXPECT_TRUE(pieceUrlTextToString(unit.getFile(), url));
        return std::string(url.c_str());
    }
    static bool silent(const std::vector<int32_t>& b) {
        for (int32_t v : b)
            if (v != 0) return false;
        return true;
    }

    recording_test::TempDocuments documents;
    QvContext base{"Ravelox"};
    QssContext sound;
};

// Keeps every control call with the text of a synth FX request.
class RecordingRenderer : public QssMomR {
public:
    intptr_t control(int32_t code, intptr_t value) override {
        std::string text;
        if ((code == 16 || code == 17) && value) {
            const auto* r = reinterpret_cast<const SynthFxRequest*>(value);
            if (r->text) text.assign(r->text, static_cast<size_t>(r->textLength));
        }
        calls.emplace_back(code, text);
        return 0;
    }
    int count(int32_t code) const {
        int n = 0;
        for (const auto& c : calls) n += c.first == code;
        return n;
    }
    std::vector<std::pair<int32_t, std::string>> calls;
};

}  // namespace playerfix
