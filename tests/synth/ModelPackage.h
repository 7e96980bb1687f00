#pragma once
// A sample-synth model on the package fixture's contexts, with the recording renderer, and the small files
// its pieces are made of.

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ModelFixture.h"
#include "SynthFixtures.h"
#include "synth/QvSampleSynthModel.h"
#include "tests/synth/PackageFixture.h"

class ModelPackage : public PackageFixture {
protected:
    void SetUp() override {
        PackageFixture::SetUp();
        renderer.init();
        model = std::make_unique<QvSampleSynthModel>(base.get());
        model->setRenderer(&renderer);
        model->setSoundContext(sound);
    }
    void TearDown() override {
        model.reset();
        PackageFixture::TearDown();
    }

    // A node owning a copy of the bytes, appended to the model's files.
    QssMomFileNode* addNode(const std::string& name, const std::string& bytes) {
        auto* node = new QssMomFileNode(base.get());
        node->setName(name.c_str());
        node->setType(fileNodeTypeOfName(name.c_str()));
        void* copy = qvMalloc(bytes.size() + 1);
        std::memcpy(copy, bytes.data(), bytes.size());
        static_cast<char*>(copy)[bytes.size()] = 0;
        node->setData(copy, static_cast<int32_t>(bytes.size()), true);
        model->files()->add(node);
        return node;
    }

    int32_t readText(const std::string& text) {
        return model->readSettingsText(text.c_str(), static_cast<int32_t>(text.size()));
    }
    std::string written(int32_t* result = nullptr) {
        QvStream_ReadWrite_Memory* s = newMemoryStream(0);
        const int32_t r = model->samples().writeSampleText(s);
        if (result) *result = r;
        std::string out = streamBytes(s);
        s->close();
        return out;
    }

    static std::string wav16(const std::vector<int16_t>& samples, int rate = 22050) {
        auto le = [](uint32_t v, int n) {
            std::string s;
            for (int i = 0; i < n; ++i) s += static_cast<char>(v >> (8 * i));
            return s;
        };
        const uint32_t bytes = static_cast<uint32_t>(samples.size() * 2);
        std::string w = "RIFF" + le(36 + bytes, 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(1, 2) + le(rate, 4) +
                        le(rate * 2, 4) + le(2, 2) + le(16, 2) + "data" + le(bytes, 4);
        w.append(reinterpret_cast<const char*>(samples.data()), bytes);
        return w;
    }
    static std::string squareWav(int16_t level = 8000) {
        std::vector<int16_t> s(2000);
        for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>((i / 50) % 2 ? level : -level);
        return wav16(s);
    }
    static std::string dlsBank() {
        const std::vector<uint8_t> b = synthfix::fixtureBankBytes();
        return std::string(b.begin(), b.end());
    }

    modelfix::TextRecorder renderer;
    std::unique_ptr<QvSampleSynthModel> model;
};
