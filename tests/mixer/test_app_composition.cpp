#include <gtest/gtest.h>

#include <cstring>

#include "composer/FxPOmbrile.h"
#include "piece/OmbrileFile.h"
#include "sound/QssStreamRecord.h"
#include "tests/mixer/MixerFixture.h"

namespace mixertest {
namespace {

class AppComposition : public ContentFixture {};

// A cell whose content unit is a composition unit: the mixer reaches its document through it.
TEST_F(AppComposition, MixSettingsReachARealCompositionUnit) {
    QssAppRavelox app(base.get(), 640, 920);
    ASSERT_TRUE(app.start(sound));
    app.useGridLayout(2, 2);
    const int c = app.getGrid()->firstTrackColumn, r = app.getGrid()->firstTrackRow;
    auto* unit = new FxPOmbrile(base.get());
    QssFxPOpenRecord record;
    ASSERT_TRUE(unit->init(&record));
    ASSERT_TRUE(unit->open(nullptr, 0));
    mm_cellinfo* cell = app.cellAt(c, r);
    cell->data.contentUnit = unit;  // the cell owns it now
    cell->data.rule.rootChoice = 7;
    cell->data.rule.pitchOffset = -2;
    app.applyMixSettings(cell);
    ASSERT_NE(unit->getFile(), nullptr);
    EXPECT_EQ(unit->getFile()->rootChoice, 7);
    EXPECT_EQ(unit->getFile()->pitchOffset, -2);
    app.selectCell(c, r);
    app.setSelectedCellPitchOffset(3);
    EXPECT_EQ(unit->getFile()->pitchOffset, 3);
    EXPECT_NE(app.cellComposition(cell), nullptr);
    app.clearCell(c, r, 0);
    EXPECT_EQ(cell->data.contentUnit, nullptr);
    EXPECT_EQ(app.cellComposition(cell), nullptr);
}

TEST_F(AppComposition, BarFiguresFollowTempoAndRate) {
    QssAppRavelox app(base.get(), 640, 920);
    ASSERT_TRUE(app.start(sound));
    app.setAudioBlockFormat(44100, 2);
    app.setTempoAndRoot(120, "D");
    EXPECT_EQ(app.samplesPerBarValue, 88200);
    EXPECT_EQ(app.ticksPerBarValue, 3840);
}

TEST_F(AppComposition, StreamOpenParamsFromTheMixerFormat) {
    QssAppRavelox app(base.get(), 640, 920);
    ASSERT_TRUE(app.start(sound));
    app.setAudioBlockFormat(44100, 1);
    StreamOpenRecord record;
    std::memset(&record, 0x5A, sizeof record);
    fillStreamOpenParams(&app, &record);
    EXPECT_EQ(record.size, static_cast<int32_t>(sizeof record));
    EXPECT_EQ(record.format.bitsPerSample, 16);
    EXPECT_EQ(record.format.sampleRate, 44100);
    EXPECT_EQ(record.format.channels, 1);
    EXPECT_EQ(record.format.blockFrames, app.blockFrames);
    EXPECT_EQ(record.soundContext, sound);
    EXPECT_EQ(record.dlsBank, nullptr);
    EXPECT_EQ(record.hasDls, 0);
    EXPECT_EQ(record.mode, 0);

    // A bank of the user's own goes with its settings.
    app.userDlsBank = reinterpret_cast<QssMomDls*>(&record);  // only carried, never used here
    app.options.dls.red = 1;
    fillStreamOpenParams(&app, &record);
    EXPECT_EQ(record.hasDls, 1);
    EXPECT_EQ(record.reducedGm, 1);
    EXPECT_EQ(record.spMidi, 1);
    app.userDlsBank = nullptr;
}

}  // namespace
}  // namespace mixertest
