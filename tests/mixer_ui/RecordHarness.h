#pragma once
// The recording dialogs over the mixer screen: recordings written into the test's Documents folder, the
// microphone fed a tone through the manual device's input, and what the lists and boxes show.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "mixer/RaveloxRecorder.h"
#include "mixer_ui/RaveloxRecordDialogs.h"
#include "mixer_ui/RaveloxRecordSettings.h"
#include "tests/mixer_ui/MixerHarness.h"
#include "ui/QvGadget.h"
#include "ui/QvGadgetList.h"
#include "ui/QvKeys.h"
#include "ui/QvStdDialogs.h"

namespace mixeruitest {

class RecordHarness : public MixerHarness {
protected:
    static constexpr const char* kFolder = "quorvane/ravelox/recordings";

    std::string recordingsDir() const { return root + "/" + kFolder; }
    bool exists(const std::string& relative) const { return std::filesystem::exists(root + "/" + relative); }
    // A short recording of a tone, and its side file.
    void writeRecording(const std::string& name, bool withMeta = false, int bars = 1) {
        write(std::string(kFolder) + "/" + name, wavFileBytes(sine(bars, 440), 1, kRate));
        if (withMeta) {
            const size_t dot = name.rfind('.');
            write(std::string(kFolder) + "/" + name.substr(0, dot) + "_ravelox.xml", "<ravelox_meta tempo=\"120\"/>");
        }
    }
    // The rows of a dialog's list and its selected row.
    static std::vector<std::string> rows(QvGadget_List* list) {
        std::vector<std::string> out;
        for (int i = 0; list && i < list->getCount(); ++i) out.emplace_back(list->getItemText(i));
        return out;
    }
    static std::string fileName(const std::string& row) {
        const size_t slash = row.rfind('/');
        return slash == std::string::npos ? row : row.substr(slash + 1);
    }
    static std::vector<std::string> fileNames(QvGadget_List* list) {
        std::vector<std::string> out;
        for (const std::string& r : rows(list)) out.push_back(fileName(r));
        return out;
    }
    // Device blocks of a tone into the input, then the application's update writes them.
    void feedInput(int blocks) {
        QvDeviceAudio* device = sound->getAudioDevice();
        const int frames = device->blockFrames(), channels = device->channels();
        std::vector<int16_t> in(static_cast<size_t>(frames * channels));
        for (int b = 0; b < blocks; ++b) {
            for (int i = 0; i < frames; ++i)
                for (int c = 0; c < channels; ++c)
                    in[static_cast<size_t>(i * channels + c)] =
                        static_cast<int16_t>(8000 * std::sin((b * frames + i) * 440.0 * 6.2832 / device->sampleRate()));
            ASSERT_TRUE(QssManualWave::recordBlock(in.data()));
        }
        mixer()->update();
    }
    bool sendKey(QvDialog* d, uint32_t code) {
        QvKeyEvent e;
        e.code = code;
        return d->handleEvent(&e);
    }
    // The open message box, answered; false when none is on top.
    bool answerBox(bool confirmed) {
        auto* box = dynamic_cast<QvDialog_Alert*>(topDialog());
        if (!box) return false;
        box->answer(confirmed);
        advance(5);
        return true;
    }
    // A few ticks: a closed dialog goes on the ticks after its close.
    void settle() {
        for (int i = 0; i < 4; ++i) advance(2);
    }
    std::string boxText(const char* name) {
        QvDialog* box = topDialog();
        QvGadget* g = box ? box->findGadget(name) : nullptr;
        return g ? g->getText() : "";
    }
    // The rename box, given the text and answered.
    bool answerEditText(const char* text, bool confirmed = true) {
        auto* box = dynamic_cast<QvDialog_EditTextDialog*>(topDialog());
        if (!box) return false;
        for (int i = 0; i < box->getGadgetCount(); ++i)
            if (box->getGadget(i)->getKind() == QvGadgetKind::EditText) box->getGadget(i)->setText(text);
        box->answer(confirmed);
        advance(5);
        return true;
    }
    AudioCapture* capture() { return mixer()->recorder().capture(); }
    void closeAll() {
        for (int i = 0; i < 8 && topDialog(); ++i) {
            topDialog()->close();
            settle();
        }
    }
};

}  // namespace mixeruitest
