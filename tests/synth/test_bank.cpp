#include <gtest/gtest.h>

#include <vector>

#include "dsp/NoteRecords.h"
#include "midi/QssMom.h"
#include "midi/QssMomHooks.h"
#include "synth/DlsArticulation.h"
#include "synth/QssMomDls.h"
#include "tests/synth/DlsFixtures.h"

using namespace fixtures;

TEST(QssMomDls, CreationRefusesShortAndForeignData) {
    const uint8_t riff[] = {'R', 'I', 'F', 'F'};
    EXPECT_EQ(createMomDls(riff, 3, nullptr), nullptr);
    const uint8_t list[] = {'L', 'I', 'S', 'T', 0, 0, 0, 0, 'D', 'L', 'S', ' '};
    EXPECT_EQ(createMomDls(list, sizeof list, nullptr), nullptr);
    EXPECT_EQ(createMomDls(nullptr, 12, nullptr), nullptr);
    const uint8_t brokenRiff[] = {'R', 'I', 'F', 'F', 0xFF, 0xFF, 0, 0, 'D', 'L', 'S', ' '};
    EXPECT_EQ(createMomDls(brokenRiff, sizeof brokenRiff, nullptr), nullptr);

    QssMomDls* empty = createMomDls(nullptr, 0, nullptr);
    ASSERT_TRUE(empty);
    ASSERT_TRUE(empty->getCollection());
    EXPECT_EQ(empty->getCollection()->instrumentCount, 0u);
    EXPECT_TRUE(empty->getCollection()->findDefault(0, 0, 0x20A)) << "an empty bank holds the default connections";
    PatchKey k{0, 0, 0, 0, nullptr};
    EXPECT_EQ(empty->findInstrument(&k, 1), nullptr);
    EXPECT_EQ(empty->describe(0), 0);
    empty->release();
}

TEST(QssMomDls, GainOffsetLowersOnlyRegionsWithTheirOwnSettings) {
    dlswriter::Bank b = oneWaveBank(monoWave16({1, 2, 3}));
    b.instruments[0].regions = {region(0, 63, 0, false), region(64, 127, 0)};
    const std::vector<uint8_t> bytes = dlswriter::writeDls(b);
    DlsOpenRecord record;
    record.gainOffset = -6;
    QssMomDls* bank = createMomDls(bytes.data(), static_cast<int>(bytes.size()), &record);
    ASSERT_TRUE(bank);
    PatchKey k{0, 0, 0, 0, nullptr};
    DlsInstrument* in = bank->findInstrument(&k, 0);
    ASSERT_TRUE(in);
    EXPECT_EQ(in->regions[1].ownSettings->gain, -6 * 655360);
    EXPECT_EQ(in->regions[0].settings->gain, 0);
    DlsNoteData note;
    DlsNoteArticulationInfo a;
    ASSERT_EQ(bank->fillNote(in, 100, 100, &note, kDlsFillSynth, &a), 0);
    EXPECT_EQ(a.gain, 0x800000);
    ASSERT_EQ(bank->fillNote(in, 10, 100, &note, kDlsFillSynth, &a), 0);
    EXPECT_EQ(a.gain, 0x1000000);
    EXPECT_EQ(bank->fillNote(nullptr, 10, 100, &note, kDlsFillSynth, &a), -999);
    bank->release();

    record.size = 4;  // a record that ends before its gain offset
    bank = createMomDls(bytes.data(), static_cast<int>(bytes.size()), &record);
    ASSERT_TRUE(bank);
    in = bank->findInstrument(&k, 0);
    EXPECT_EQ(in->regions[1].ownSettings->gain, 0);
    bank->release();
}

TEST(QssMomDls, TheMusicObjectLayerFindsInstrumentsThroughTheBank) {
    const std::vector<uint8_t> bytes = dlswriter::writeDls(oneWaveBank(monoWave16({1})));
    QssMomDls* bank = createMomDls(bytes.data(), static_cast<int>(bytes.size()), nullptr);
    ASSERT_TRUE(bank);
    PatchKey k{80, 0, 0, 0, nullptr};
    EXPECT_EQ(momBankFindInstrument(bank, &k, 1), &bank->getCollection()->instruments[0]);
    EXPECT_EQ(momBankFindInstrument(bank, &k, 0), nullptr);
    bank->release();
}
