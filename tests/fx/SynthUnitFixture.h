#pragma once
// A synthesised tone generator under test: made through the registry on a real sound-system
// context (its units take that lock), configured, then given its parameter text.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/QvContext.h"
#include "dsp/NoteRecords.h"
#include "fx/FxRegistry.h"
#include "sound/QssContext.h"

template <typename T> struct SynthUnit {
    SynthUnit(const char* path, const std::string& params, int rate, int frames, int channels)
        : frames(frames), channels(channels) {
        EXPECT_TRUE(sound.init(&base));
        QssFxPOpenRecord record;
        record.userData = &sound;
        const intptr_t made = createFxUnit(path, &record);
        EXPECT_FALSE(made == 0 || qvIsErrorResult(made)) << path;
        unit = reinterpret_cast<T*>(made);
        const QssBlockFormat f{24, rate, channels, frames, frames * channels, frames * channels * 4};
        unit->configure(&f);
        unit->setParameters(params.c_str());
    }
    ~SynthUnit() {
        if (unit) unit->release();
    }
    void note(int key, int velocity) {
        QSS_FXSYNTH_NOTEINFO n;
        n.key = key;
        n.velocity = velocity;
        EXPECT_EQ(unit->setParameter(512, reinterpret_cast<intptr_t>(&n)), 0);
    }
    std::vector<int32_t> block() {
        std::vector<int32_t> out(static_cast<size_t>(frames * channels), 0x5A5A5A5);
        unit->process(out.data(), nullptr);
        return out;
    }
    QvContext base{"Ravelox"};
    QssContext sound;
    T* unit = nullptr;
    int frames;
    int channels;
};
