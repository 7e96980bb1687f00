#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/QvBase.h"
#include "base/QvBuiltinArchives.h"
#include "base/QvContext.h"
#include "base/QvFileSystem.h"
#include "dsp/NoteRecords.h"
#include "midi/QssMom.h"
#include "sound/QssBuiltinArchives.h"
#include "sound/QssContext.h"
#include "synth/DlsArticulation.h"
#include "synth/QssMomDls.h"

namespace {

struct CoreData : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(sound.init(&base));
        ASSERT_TRUE(base.getFileSystem());
        registerBuiltinArchives(&base);
    }
    unsigned char* load(const char* path, int* size) { return base.getFileSystem()->loadFile(path, size, false); }

    QvContext base{"Ravelox"};
    QssContext sound;
};

}  // namespace

TEST_F(CoreData, RegistrationMountsTheCoreDataOnce) {
    EXPECT_TRUE(builtinArchivesRegistered(&base));
    // The program carries its default pack, so the built-in content counts as registered.
    EXPECT_TRUE(sound.builtinContentRegistered);
    ASSERT_TRUE(qvFindBuiltinArchive("ravelox_core_data_zip"));
    const int mounts = base.getFileSystem()->mountCount();
    EXPECT_GE(mounts, 1);
    registerBuiltinArchives(&base);
    EXPECT_EQ(base.getFileSystem()->mountCount(), mounts) << "nothing twice";
    registerSkinArchive(&base);
    registerSkinArchive(&base);
    EXPECT_EQ(base.getFileSystem()->mountCount(), mounts + 1) << "the skin archive, once";
    EXPECT_TRUE(sound.skinArchiveRegistered);
}

TEST_F(CoreData, SettingsAreAsShipped) {
    int size = 0;
    unsigned char* text = load("quorvane/ravelox/data/qv_gm.xml", &size);
    ASSERT_TRUE(text);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text), static_cast<size_t>(size)), "<data r=\"0\" g=\"-8\"></data>");
    qvFree(text);
}

TEST_F(CoreData, TheGeneralMidiBankPlaysEveryProgramAndTheDrumKit) {
    int size = 0;
    unsigned char* bytes = load("quorvane/ravelox/data/qv_gm.dls", &size);
    ASSERT_TRUE(bytes);
    EXPECT_LE(size, 16 * 1024 * 1024);
    DlsOpenRecord record;
    record.gainOffset = -8;
    QssMomDls* bank = createMomDls(bytes, size, &record);
    ASSERT_TRUE(bank);
    DlsCollection* c = bank->getCollection();
    int melodic = 0, drums = 0;
    for (uint32_t i = 0; i < c->instrumentCount; ++i) {
        const DlsInstrument& in = c->instruments[i];
        EXPECT_EQ(in.bank & 0x7FFFFFFF, 0u) << "bank MSB and LSB 0 only";
        (in.bank & kDlsDrumBank ? drums : melodic)++;
        for (uint32_t r = 0; r < in.regionCount; ++r) {
            const DlsRegion& g = in.regions[r];
            ASSERT_TRUE(g.ownSettings) << "every region carries its own wave-sample chunk";
            ASSERT_TRUE(g.wave);
            EXPECT_EQ(g.wave->format.formatTag, kDlsFormatPcm);
            EXPECT_EQ(g.wave->format.channels, 1);
            EXPECT_EQ(g.wave->format.bitsPerSample, 16);
            EXPECT_EQ(g.wave->format.samplesPerSecond, 22050u);
            if (g.settings->loopCount)
                EXPECT_LE(static_cast<uint64_t>(g.settings->loopStart) + g.settings->loopLength,
                          static_cast<uint64_t>(g.wave->frames));
        }
    }
    EXPECT_EQ(melodic, 128);
    EXPECT_EQ(drums, 1);
    for (int program = 0; program < 128; ++program) {
        PatchKey k{static_cast<uint8_t>(program), 0, 0, 0, nullptr};
        DlsInstrument* in = bank->findInstrument(&k, 0);
        ASSERT_TRUE(in) << "program " << program;
        for (int key = 21; key <= 108; ++key) {
            DlsNoteData note;
            DlsNoteArticulationInfo a;
            ASSERT_EQ(bank->fillNote(in, key, 100, &note, kDlsFillSynth, &a), 0) << program << " key " << key;
            EXPECT_TRUE(note.sampleData && note.sampleFrames > 0) << program << " key " << key;
            EXPECT_GT(a.gain, 0) << program << " key " << key;
            EXPECT_NE(a.eg1Sustain, kDlsNotGiven);
        }
    }
    PatchKey kit{0, 0, 0, 1, nullptr};
    DlsInstrument* drumKit = bank->findInstrument(&kit, 0);
    ASSERT_TRUE(drumKit);
    for (int key = 35; key <= 81; ++key) {
        DlsNoteData note;
        DlsNoteArticulationInfo a;
        EXPECT_EQ(bank->fillNote(drumKit, key, 100, &note, kDlsFillSynth, &a), 0) << "drum key " << key;
        EXPECT_TRUE(note.sampleData && note.sampleFrames > 0) << "drum key " << key;
    }
    bank->release();
    qvFree(bytes);
}
