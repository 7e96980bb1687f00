// The sample key-mapping dialog, opened as the samples dialog opens it: every change reaches the owner at once,
// the rules hold the ranges in order and the loop inside the sample, and Cancel sends the opening record back.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "editors/QssAppWembricDialog_Samples_Key.h"
#include "editors/QssGadgetWrappers.h"
#include "fx/FxAdaptorAom.h"
#include "sound/QssWaveServer.h"
#include "synth/QssMomDls.h"
#include "synth/QssMomFileNode.h"
#include "synth/SampleModelBank.h"
#include "tests/WavBytes.h"
#include "tests/editors/EditorHarness.h"
#include "tests/editors/SamplesOwner.h"
#include "tests/synth/SynthFixtures.h"
#include "ui/QvGadget.h"

namespace {

using Key = QssAppWembricDialog_Samples_Key;

QvSampleRegion regionWith(int pitch = 60) {
    QvSampleRegion r;
    std::strncpy(r.file, "tone.wav", sizeof r.file - 1);
    r.pitch = pitch;
    // A word the dialog never edits, to see the record travel whole.
    r.articulation.eg1Attack = 321;
    return r;
}

// The eleven edited fields, for messages and comparisons.
std::vector<int32_t> edited(const QvSampleRegion& r) {
    return {r.pitch, r.keyMin, r.keyMax, r.velocityMin, r.velocityMax, r.start,
            r.end,   r.loop,   r.loopType, r.loopStart, r.loopLength};
}

class KeyDialog : public edtest::SamplesDialogHarness<Key> {
protected:
    Key* open(int32_t length, const QvSampleRegion& region) {
        owner->entry.length = length;
        owner->entry.region = region;
        return openWith(owner->params(0, sound.get()));
    }
    int position(const char* slider) { return gadgetGetPosition(gadget(dialog, slider)); }
    // Moves the slider by the keys, one change per step.
    void nudge(const char* slider, int steps) {
        ASSERT_EQ(dialog->focusGadget(gadget(dialog, slider)), 0);
        for (int i = 0; i < std::abs(steps); ++i) key(steps > 0 ? juce::KeyPress::rightKey : juce::KeyPress::leftKey);
    }
    void moveTo(const char* slider, int target) { nudge(slider, target - position(slider)); }
};

TEST_F(KeyDialog, OpensThroughTheFactoryOnTheStackWithItsSoftKeys) {
    const int stacked = sound->openDialogCount();
    softKeys.clear();
    ASSERT_NE(open(1000, regionWith()), nullptr);
    EXPECT_STREQ(dialog->getName(), "QssAppWembricDialog_Samples_Key");
    EXPECT_EQ(dialog->getParent(), owner);
    EXPECT_EQ(sound->openDialogCount(), stacked + 1);
    EXPECT_EQ(sound->topDialog(), dialog);
    ASSERT_FALSE(softKeys.empty());
    EXPECT_EQ(softKeys.back(), "7fff831d|OK|7fff831e|Cancel");
    EXPECT_STREQ(text("titletext"), "Sample Mapping");
    EXPECT_STREQ(text("loop_frame"), "Loop");

    // Without a region entry there is nothing to edit: no dialog.
    QssDialogOpenParams none = owner->params(0, sound.get());
    none.text = nullptr;
    EXPECT_EQ(createWembricDialog(Key::kPath, owner, nullptr, &none), nullptr);

    clickGadget(dialog, "okbutton");
    EXPECT_EQ(owner->log, std::vector<std::string>{"ok"});
    letOwnerClose();
    EXPECT_EQ(sound->openDialogCount(), stacked);
}

TEST_F(KeyDialog, AKeyMaximumBelowTheMinimumIsHeldAtItAndReportedOnlyWithAChange) {
    QvSampleRegion stored = regionWith();
    stored.keyMin = 50;
    stored.keyMax = 40;
    ASSERT_NE(open(1000, stored), nullptr);
    EXPECT_EQ(position("key_max_slider"), 50);
    EXPECT_STREQ(text("key_max_label"), "50");
    EXPECT_EQ(dialog->liveRegion().keyMax, 50);
    EXPECT_TRUE(owner->reported.empty());

    // OK without a change leaves the owner's region as it was stored.
    clickGadget(dialog, "okbutton");
    letOwnerClose();
    EXPECT_EQ(owner->log, (std::vector<std::string>{"ok", "closed"}));
    EXPECT_EQ(owner->entry.region.keyMax, 40);

    // The first change carries the held value along.
    ASSERT_NE(open(1000, stored), nullptr);
    nudge("vel_min_slider", 1);
    ASSERT_EQ(owner->reported.size(), 1u);
    EXPECT_EQ(owner->reported[0].keyMax, 50);
    EXPECT_EQ(owner->reported[0].velocityMin, 1);
    EXPECT_EQ(owner->entry.region.keyMax, 50);
}

TEST_F(KeyDialog, ReadKeepsRangesInOrderAndTheLoopInsideTheSample) {
    // At opening: the rules apply, the owner is told nothing.
    struct Case {
        const char* name;
        int32_t length;
        int32_t start, end, loopStart, loopLength;
        int32_t wantStart, wantEnd, wantLoopStart, wantLoopLength;
    } cases[] = {
        {"no start, no end", 1000, -1, -1, 0, 0, -1, -1, 0, 0},
        {"end before start", 1000, 300, 200, 0, 0, 300, 300, 0, 0},
        {"loop past the end", 1000, 900, 1000, 200, 50, 900, 1000, 100, 0},
        {"loop fits", 1000, 100, 500, 200, 300, 100, 500, 200, 300},
        // Too short a sample keeps the layout's 0..100; -1 cannot be shown there, and the rules use L all the same.
        {"one frame", 1, -1, -1, 2, 3, 0, 0, 1, 0},
        {"no sample", 0, -1, -1, 2, 3, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QvSampleRegion r = regionWith();
        r.start = c.start;
        r.end = c.end;
        r.loopStart = c.loopStart;
        r.loopLength = c.loopLength;
        ASSERT_NE(open(c.length, r), nullptr);
        const QvSampleRegion& live = dialog->liveRegion();
        EXPECT_EQ(live.start, c.wantStart);
        EXPECT_EQ(live.end, c.wantEnd);
        EXPECT_EQ(live.loopStart, c.wantLoopStart);
        EXPECT_EQ(live.loopLength, c.wantLoopLength);
        EXPECT_EQ(position("loop_start_slider"), std::max(c.wantLoopStart, 0));
        EXPECT_STREQ(text("loop_length_label"), std::to_string(c.wantLoopLength).c_str());
        auto* startSlider = asSlider(gadget(dialog, "start_slider"));
        auto* loopSlider = asSlider(gadget(dialog, "loop_length_slider"));
        EXPECT_EQ(startSlider->getMinimum(), c.length > 1 ? -1 : 0);
        EXPECT_EQ(startSlider->getSteps(), c.length > 1 ? c.length : 100);
        EXPECT_EQ(loopSlider->getSteps(), c.length > 1 ? c.length : 100);
        EXPECT_TRUE(owner->reported.empty());
        closeDialog();
    }

    // Moving the start past an end of -1 takes the end along.
    ASSERT_NE(open(1000, regionWith()), nullptr);
    moveTo("start_slider", 100);
    ASSERT_EQ(owner->reported.size(), 101u);
    EXPECT_EQ(owner->reported.back().start, 100);
    EXPECT_EQ(owner->reported.back().end, 100);
    EXPECT_EQ(position("end_slider"), 100);
    EXPECT_STREQ(text("end_label"), "100");
}

TEST_F(KeyDialog, TheLoopTypeRadiosExcludeEachOther) {
    QvSampleRegion r = regionWith();
    r.loop = 1;
    ASSERT_NE(open(1000, r), nullptr);
    QvGadget* forward = gadget(dialog, "loop_type_forward_radiobutton");
    QvGadget* release = gadget(dialog, "loop_type_release_radiobutton");
    EXPECT_EQ(gadgetGetChecked(forward), 1);
    EXPECT_EQ(gadgetGetChecked(release), 0);
    struct Step {
        const char* press;
        int32_t type;
        int forwardChecked, releaseChecked;
    } steps[] = {{"loop_type_release_radiobutton", 1, 0, 1}, {"loop_type_forward_radiobutton", 0, 1, 0}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.press);
        const size_t before = owner->reported.size();
        clickGadget(dialog, s.press);
        ASSERT_EQ(owner->reported.size(), before + 1);
        EXPECT_EQ(owner->reported.back().loopType, s.type);
        EXPECT_EQ(owner->reported.back().loop, 1);
        EXPECT_EQ(gadgetGetChecked(forward), s.forwardChecked);
        EXPECT_EQ(gadgetGetChecked(release), s.releaseChecked);
    }
    clickGadget(dialog, "loop_numberoflooppoints_checkbox");
    EXPECT_EQ(owner->reported.back().loop, 0);
}

TEST_F(KeyDialog, CancelReportsTheOpeningRecordThenTheCancel) {
    QvSampleRegion stored = regionWith(64);
    stored.keyMin = 10;
    stored.keyMax = 90;
    stored.velocityMin = 5;
    stored.start = 20;
    stored.end = 800;
    stored.loop = 1;
    stored.loopStart = 100;
    stored.loopLength = 200;
    const char* const ways[] = {"button", "soft key", "escape"};
    for (const char* way : ways) {
        SCOPED_TRACE(way);
        owner->reported.clear();
        owner->log.clear();
        ASSERT_NE(open(1000, stored), nullptr);
        nudge("pitch_slider", 3);
        nudge("key_max_slider", -5);
        nudge("loop_length_slider", 7);
        clickGadget(dialog, "loop_type_release_radiobutton");
        clickGadget(dialog, "loop_numberoflooppoints_checkbox");
        ASSERT_EQ(owner->reported.size(), 17u);
        EXPECT_NE(edited(owner->entry.region), edited(stored));

        if (std::string(way) == "button") {
            clickGadget(dialog, "cancelbutton");
        } else if (std::string(way) == "soft key") {
            sound->hostMenu()->press(0x7FFF831E);
            advance(1);
        } else {
            key(juce::KeyPress::escapeKey);
        }
        ASSERT_EQ(owner->reported.size(), 18u);
        EXPECT_EQ(edited(owner->reported.back()), edited(stored));
        EXPECT_STREQ(owner->reported.back().file, "tone.wav");
        EXPECT_EQ(owner->reported.back().articulation.eg1Attack, 321);
        ASSERT_GE(owner->log.size(), 2u);
        EXPECT_EQ(owner->log[owner->log.size() - 2], "change");
        EXPECT_EQ(owner->log.back(), "cancel");
        EXPECT_EQ(edited(owner->entry.region), edited(stored));
        EXPECT_EQ(position("pitch_slider"), 64);
        letOwnerClose();
    }
}

TEST_F(KeyDialog, ThePitchLabelNamesTheNote) {
    const std::pair<int, const char*> cases[] = {{60, "60-C4"}, {0, "0-C-1"}, {127, "127-G9"}, {61, "61-C#4"}};
    for (const auto& [pitch, label] : cases) {
        ASSERT_NE(open(1000, regionWith(pitch)), nullptr);
        EXPECT_STREQ(text("pitch_label"), label);
        closeDialog();
    }
}

TEST_F(KeyDialog, ReferencePicture) {
    QvSampleRegion r = regionWith(60);
    r.keyMin = 36;
    r.keyMax = 96;
    r.velocityMin = 20;
    r.start = 500;
    r.end = 40000;
    r.loop = 1;
    r.loopType = 1;
    r.loopStart = 2000;
    r.loopLength = 30000;
    ASSERT_NE(open(44100, r), nullptr);
    advance(1);
    expectMatchesReference(snapshot(), "sample_key");
}

// ---- Heard at once ----

constexpr int kRate = 44100;
constexpr int kPeriod = 100;  // frames of the sample's square wave: 441 Hz at its root

// The owner's sample synth: its region on a bank of its own with key 72 struck, rendered through the synth
// engine on the manual device. Applying builds the bank anew and strikes the key again, as the samples
// dialog's synth does after each edit.
class RegionSynth : public QssFxP {
public:
    explicit RegionSynth(QssContext* sound) : sound(sound) {
        std::vector<int16_t> square(kRate);
        for (size_t i = 0; i < square.size(); ++i) square[i] = (i % kPeriod) < kPeriod / 2 ? 8000 : -8000;
        const std::string wav = wavFileBytes(square, 1, kRate);
        files = std::make_unique<QssMomFileNodeCollection>(sound->getQvContext(), true);
        auto* node = new QssMomFileNode(sound->getQvContext());
        node->setName("tone.wav");
        node->setType(fileNodeTypeOfName("tone.wav"));
        void* copy = qvMalloc(wav.size());
        std::memcpy(copy, wav.data(), wav.size());
        node->setData(copy, static_cast<int32_t>(wav.size()), true);
        files->add(node);
    }
    ~RegionSynth() override { rig.reset(); }

    void apply(const QvSampleRegion& region, int blockFrames) {
        ++applied;
        QssMomDlsCustom model;
        SampleInstrumentDesc instrument;
        instrument.regionCount = 1;
        model.files = files.get();
        model.instrumentCount = 1;
        model.instruments = &instrument;
        model.regions = &region;
        DlsOpenRecord record;
        record.soundContext = sound;
        QssMomDls* bank = createMomDls(nullptr, 0, &record);
        ASSERT_NE(bank, nullptr);
        ASSERT_EQ(bank->buildFromSampleModel(&model), 0);
        synthfix::Options o;
        o.blockFrames = blockFrames;
        sound->lock();
        rig = std::make_unique<synthfix::Rig>(o, bank);
        rig->send(0x90, 72, 100);
        sound->unlock();
        bank->release();
    }
    int process(int32_t* block, void*) override {
        ++blocks;
        if (!rig) return 0;
        const std::vector<int32_t>& out = rig->block();
        std::copy(out.begin(), out.begin() + std::min<size_t>(out.size(), static_cast<size_t>(format.samples)), block);
        heard.insert(heard.end(), block, block + format.samples);
        return 0;
    }

    QssContext* sound;
    std::unique_ptr<QssMomFileNodeCollection> files;
    std::unique_ptr<synthfix::Rig> rig;
    std::vector<int32_t> heard;
    int applied = 0;
    int blocks = 0;
};

class KeyDialogHeard : public KeyDialog {
protected:
    void SetUp() override {
        qssForceWaveBackend(QssWaveBackend::Manual);
        KeyDialog::SetUp();
    }
    void TearDown() override {
        KeyDialog::TearDown();
        qssForceWaveBackend(QssWaveBackend::Automatic);
    }
    // Sign changes of the left channel over the device blocks after the strike's first.
    int crossingsHeard(RegionSynth& synth, int deviceBlocks) {
        synth.heard.clear();
        const int before = synth.blocks;
        for (int i = 0; i < deviceBlocks; ++i) EXPECT_TRUE(QssManualWave::playBlock());
        EXPECT_EQ(synth.blocks - before, deviceBlocks);
        int crossings = 0;
        const size_t skip = synth.heard.size() / static_cast<size_t>(deviceBlocks);
        for (size_t i = skip + 2; i < synth.heard.size(); i += 2)
            crossings += (synth.heard[i] >= 0) != (synth.heard[i - 2] >= 0);
        return crossings;
    }
};

TEST_F(KeyDialogHeard, ARootMovedFrom60To72SoundsAtOnceAndCancelBringsTheOpeningPitchBack) {
    RegionSynth synth(sound.get());
    ASSERT_TRUE(synth.init(nullptr));
    AomBufferDesc desc;
    desc.format = QssAudioFormat{0, kRate, 2, 0};
    QssFxAdaptorRecord ar;
    ar.buffer = &desc;
    ar.unit = &synth;
    QssFxAdaptorAom* adaptor = createFxAdaptor(sound.get(), &ar);
    ASSERT_NE(adaptor, nullptr);
    const int frames = adaptor->unitFormat().frames;
    ASSERT_GT(frames, 0);
    adaptor->start();
    ASSERT_TRUE(QssManualWave::outputRunning());

    owner->reapply = [&] { synth.apply(owner->entry.region, frames); };
    owner->entry.region = regionWith(60);
    synth.apply(owner->entry.region, frames);
    const int deviceBlocks = std::max(4, 8192 / frames);
    const int atOpening = crossingsHeard(synth, deviceBlocks);
    // Key 72 on a root of 60: an octave above the sample's 441 Hz.
    const double seconds = static_cast<double>((deviceBlocks - 1) * frames) / kRate;
    EXPECT_NEAR(atOpening / seconds / 2, 882.0, 60.0);

    ASSERT_NE(open(kRate, owner->entry.region), nullptr);
    EXPECT_EQ(synth.applied, 1) << "opening tells the owner nothing";
    moveTo("pitch_slider", 72);
    EXPECT_EQ(position("pitch_slider"), 72);
    EXPECT_STREQ(text("pitch_label"), "72-C5");
    EXPECT_EQ(synth.applied, 1 + 12);
    EXPECT_EQ(owner->entry.region.pitch, 72);
    const int atRoot = crossingsHeard(synth, deviceBlocks);
    EXPECT_NEAR(atRoot / seconds / 2, 441.0, 40.0);
    EXPECT_NEAR(static_cast<double>(atOpening) / atRoot, 2.0, 0.25);

    clickGadget(dialog, "cancelbutton");
    EXPECT_EQ(synth.applied, 1 + 12 + 1);
    EXPECT_EQ(owner->entry.region.pitch, 60);
    const int afterCancel = crossingsHeard(synth, deviceBlocks);
    EXPECT_NEAR(afterCancel, atOpening, atOpening / 20 + 2);
    letOwnerClose();

    adaptor->stop();
    adaptor->release();
}

}  // namespace
