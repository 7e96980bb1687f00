// The FX editor launcher over a unit that records what it is given: the texts it writes back, the lock it
// holds while the unit takes them, and what is left once the editor has finished.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editors/FxEditorModal.h"
#include "editors/QssFxDialog_Equaliser.h"
#include "editors/QssGadgetWrappers.h"
#include "sound/QssFxP.h"
#include "tests/editors/EditorHarness.h"
#include "ui/QvGadget.h"
#include "ui/QvKeys.h"

namespace {

// Answers an editor key (or none) and records every parameter text with the lock depth it came under.
class RecordingUnit : public QssFxP {
public:
    explicit RecordingUnit(const char* key, QssContext* sound) : key(key), sound(sound) {}
    intptr_t info(int code) override {
        if (code == kInfoEditorKey) return reinterpret_cast<intptr_t>(key);
        return QssFxP::info(code);
    }
    int setParameters(const char* text) override {
        texts.emplace_back(text ? text : "(null)");
        depths.push_back(sound->lockDepth());
        return 0;
    }
    const char* key;
    QssContext* sound;
    std::vector<std::string> texts;
    std::vector<int> depths;
};

class FxEditorLauncher : public edtest::EditorHarness {
protected:
    RecordingUnit* makeUnit(const char* key) {
        auto* unit = new RecordingUnit(key, sound.get());
        QssFxPOpenRecord record;
        record.userData = sound.get();
        EXPECT_TRUE(unit->init(&record));
        return unit;
    }
    // Band 0 one step up by the keys.
    void raiseBandZero(QvDialog* d) {
        ASSERT_EQ(d->focusGadget(gadget(d, "band0slider")), 0);
        key(juce::KeyPress::rightKey);
    }
};

TEST_F(FxEditorLauncher, BothOutputsHoldTheLastFullTextAndTheUnitGetsItUnderTheLock) {
    RecordingUnit* unit = makeUnit("quorvane/wembric/p/equaliser/gui2");
    QvString text("1050=3.");
    FxEditorModal* launcher = openFxEditorModal(unit, app(), &text);
    ASSERT_NE(launcher, nullptr);
    EXPECT_EQ(FxEditorModal::liveCount(), 1);
    auto* editor = dynamic_cast<QssFxDialog_Equaliser*>(launcher->editor());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->values().gain[0], 3 << 24) << "the start text";
    EXPECT_EQ(editor->values().rate, 22050) << "the launcher sends no rate";
    EXPECT_TRUE(unit->texts.empty());

    raiseBandZero(editor);
    raiseBandZero(editor);
    ASSERT_EQ(unit->texts.size(), 2u);
    EXPECT_NE(text.c_str(), std::string("1050=3.")) << "the changed-only text was overwritten";
    EXPECT_EQ(std::string(text.c_str()), unit->texts.back());
    EXPECT_NE(unit->texts.back().find("1050=4.;"), std::string::npos);
    EXPECT_EQ(unit->texts.back().rfind("1024=1;1028=1;", 0), 0u) << "the full text, not the changed-only one";
    for (int depth : unit->depths) EXPECT_EQ(depth, 1);

    // Separate outputs: each gets its own text.
    QvString nonDefault, full;
    clickGadget(editor, "okbutton");
    settle();
    EXPECT_EQ(FxEditorModal::liveCount(), 0);
    EXPECT_EQ(sound->topDialog(), nullptr);
    FxEditorModal* second = FxEditorModal::open(unit, app(), "1050=3.", &nonDefault, &full);
    ASSERT_NE(second, nullptr);
    raiseBandZero(second->editor());
    EXPECT_STREQ(nonDefault.c_str(), "1050=3.5");
    EXPECT_EQ(std::string(full.c_str()), unit->texts.back());
    clickGadget(second->editor(), "okbutton");
    settle();
    unit->release();
}

TEST_F(FxEditorLauncher, NoUnitOrNoEditorKeyOpensNothing) {
    RecordingUnit* withoutKey = makeUnit(nullptr);
    RecordingUnit* unknownKey = makeUnit("quorvane/wembric/p/nothing/gui2");
    QvString text("1050=3.");
    for (QssFxP* unit : {static_cast<QssFxP*>(nullptr), static_cast<QssFxP*>(withoutKey),
                         static_cast<QssFxP*>(unknownKey)}) {
        EXPECT_EQ(openFxEditorModal(unit, app(), &text), nullptr);
        EXPECT_EQ(FxEditorModal::liveCount(), 0);
        EXPECT_EQ(sound->topDialog(), nullptr);
    }
    EXPECT_STREQ(text.c_str(), "1050=3.");
    EXPECT_TRUE(withoutKey->texts.empty());
    withoutKey->release();
    unknownKey->release();
}

TEST_F(FxEditorLauncher, CancelGivesUnitAndTextTheOpeningText) {
    RecordingUnit* unit = makeUnit("quorvane/wembric/p/equaliser/gui2");
    QvString text("1050=3.;1028=2");
    FxEditorModal* launcher = openFxEditorModal(unit, app(), &text);
    ASSERT_NE(launcher, nullptr);
    auto* editor = dynamic_cast<QssFxEditor*>(launcher->editor());
    ASSERT_NE(editor, nullptr);
    const std::string opening = editor->openingFull().c_str();
    raiseBandZero(editor);
    clickGadget(editor, "_10band_radiobutton");
    ASSERT_EQ(unit->texts.size(), 2u);
    ASSERT_NE(unit->texts.back(), opening);
    key(juce::KeyPress::escapeKey);
    ASSERT_EQ(unit->texts.size(), 3u);
    EXPECT_EQ(unit->texts.back(), opening);
    EXPECT_EQ(std::string(text.c_str()), opening);
    EXPECT_NE(opening.find("1028=2;"), std::string::npos);
    settle();
    EXPECT_EQ(FxEditorModal::liveCount(), 0);
    EXPECT_EQ(sound->topDialog(), nullptr);
    unit->release();
}

}  // namespace
