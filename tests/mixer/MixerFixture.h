#pragma once
// A started mixer application over a temporary Documents folder, with a user interface that records what it
// is asked to show, a catalogue of the texts the tests look for, and compositions that record what the mixer
// sets on them.

#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <memory>
#include <string>
#include <vector>

#include "mixer/QssAppRavelox.h"
#include "tests/content/ContentFixture.h"
#include "ui/StringResource.h"

namespace mixertest {

struct RecordingUi : IRaveloxUi {
    void showAlert(const char* title, const char* message) override {
        alerts.push_back(std::string(title) + "|" + message);
    }
    void openDialog(int dialog) override { dialogs.push_back(dialog); }
    void refreshControlButton(int kind) override { buttons.push_back(kind); }
    void openFxDialog(const char* unitName, bool enabled) override {
        fxDialogs.push_back(std::string(unitName) + (enabled ? " on" : " off"));
    }
    // Questions wait for the test's answer; those never answered go with the interface, as a closing screen
    // drops its boxes.
    void showAlertOkCancel(IQvAlertResult* result, int kind, const char* title, const char* message) override {
        questions.push_back({result, kind, std::string(title) + "|" + message});
    }
    // Answers the oldest open question.
    void answer(bool confirmed) {
        ASSERT_FALSE(questions.empty());
        const Question q = questions.front();
        questions.erase(questions.begin());
        q.result->alertResult(q.kind, confirmed);
    }
    ~RecordingUi() override {
        for (const Question& q : questions) delete q.result;
    }
    void postEvent(uint32_t id, intptr_t value, int delayMs) override {
        events.emplace_back(id, value);
        eventDelays.push_back(delayMs);
    }
    void closeMainMenu() override { ++menuClosed; }
    struct Question {
        IQvAlertResult* result;
        int kind;
        std::string text;  // title|message
    };
    std::vector<Question> questions;
    std::vector<std::pair<uint32_t, intptr_t>> events;
    std::vector<int> eventDelays;
    int menuClosed = 0;
    std::vector<std::string> fxDialogs;
    std::vector<std::string> alerts;
    std::vector<int> dialogs;
    std::vector<int> buttons;
};

// Every call as one line of text.
struct RecordingComposition : IRaveloxComposition {
    void setTempo(int bpm) override { add("tempo " + std::to_string(bpm)); }
    void setGlobalRoot(const char* root) override { add(std::string("root ") + root); }
    void setRootIndex(int n) override { add("rootindex " + std::to_string(n)); }
    void setPitchOffset(int n) override { add("pitch " + std::to_string(n)); }
    void setHarmonizeWithOthers(bool on) override { add(std::string("withothers ") + (on ? "1" : "0")); }
    void setOthersHarmonizeWithMe(bool on) override { add(std::string("withme ") + (on ? "1" : "0")); }
    void setScaleOverride(bool enable, const char* text) override {
        add(std::string("scale ") + (enable ? "1 " : "0 ") + text);
    }
    void setHarmonyOverride(bool enable, const char* text) override {
        add(std::string("harmony ") + (enable ? "1 " : "0 ") + text);
    }
    bool setPieceParameter(int id, const char* text) override {
        add("param " + std::to_string(id) + "=" + text);
        return true;
    }
    void refreshLength() override { add("refresh"); }
    void add(const std::string& line) { calls.push_back(line); }
    std::vector<std::string> calls;
};

class TestApp : public QssAppRavelox {
public:
    using QssAppRavelox::QssAppRavelox;
    IRaveloxComposition* cellComposition(mm_cellinfo* cell) override {
        auto it = compositions.find(cell);
        return it == compositions.end() ? nullptr : &it->second;
    }
    std::map<mm_cellinfo*, RecordingComposition> compositions;
};

inline const char* kCatalogue =
    "rv_25 \"Pak rules\"\n"
    "rv_162 \"no pitch shift\"\n"
    "rv_164 \"no time stretch\"\n"
    "rv_165 \"no outside content\"\n"
    "rv_166 \"no export\"\n"
    "rv_169 \"no recordings\"\n"
    "rv_480 \"\xC2\xA0\xC2\xA0-[CLEAR]\"\n";

class MixerFixture : public ContentFixture {
protected:
    void SetUp() override {
        ContentFixture::SetUp();
        app = std::make_unique<TestApp>(base.get(), 640, 920, nullptr, &ui);
        ASSERT_TRUE(app->start(sound));
        app->getStrings()->loadText(kCatalogue, static_cast<int>(strlen(kCatalogue)));
        app->useGridLayout(4, 4);
    }
    void TearDown() override {
        app.reset();
        ContentFixture::TearDown();
    }

    // A pak folder with its pak.xml (attributes inside the element) and the given files.
    void writePak(const std::string& folder, const std::string& attributes,
                  const std::vector<std::string>& files = {}) {
        writeFile("quorvane/ravelox/paks/" + folder + "/pak.xml", "<pak " + attributes + "> </pak>");
        for (const std::string& f : files) writeFile("quorvane/ravelox/paks/" + folder + "/" + f, "x");
    }

    // The content cell c (0-based) of track t.
    int column(int c) const { return app->getGrid()->firstTrackColumn + c; }
    int row(int t) const { return app->getGrid()->firstTrackRow + t; }

    RecordingUi ui;
    std::unique_ptr<TestApp> app;
};

}  // namespace mixertest
