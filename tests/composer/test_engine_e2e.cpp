// The whole composition engine, block by block through its FX unit, for minutes of document time.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/QvContext.h"
#include "base/QvRandom.h"
#include "composer/FxPOmbrile.h"
#include "piece/OmbrileFile.h"
#include "composer/SharedClock.h"
#include "composer/VoiceHarmony.h"
#include "midi/QssMomR.h"
#include "legacy/PieceFileIo.h"
#include "tests/composer/PieceUnitSetup.h"
#include "tests/legacy/LegacyPieceWriter.h"
#include "tests/sound/RecordingTestSupport.h"

namespace {

// Document seconds of the four stress pieces: two minutes unless RAVELOX_E2E_STRESS_SECONDS asks otherwise.
int stressSeconds() {
    if (const char* text = std::getenv("RAVELOX_E2E_STRESS_SECONDS")) {
        const int n = std::atoi(text);
        if (n > 0) return n;
    }
    return 120;
}

struct UnitDeleter {
    void operator()(FxPOmbrile* unit) const { unit->release(); }
};
using UnitPtr = std::unique_ptr<FxPOmbrile, UnitDeleter>;

// What left one unit over a whole run.
struct Tally {
    int64_t events = 0;
    int64_t noteOns = 0;
    int64_t badBytes = 0;
    int64_t timeReversals = 0;
    int32_t lastTime = INT32_MIN;
    int held[16][128] = {};

    void take(const MomEvent* e) {
        ++events;
        if (e->time < lastTime) ++timeReversals;
        lastTime = e->time;
        const int n = e->length < 4 ? e->length : 4;
        for (int i = 1; i < n; ++i) badBytes += e->bytes[i] >= 128;
        const int kind = e->bytes[0] & 0xF0;
        const int channel = e->bytes[0] & 0x0F;
        if (e->length < 3 || e->bytes[1] >= 128) return;
        if (kind == 0x90 && e->bytes[2] > 0) {
            ++noteOns;
            ++held[channel][e->bytes[1]];
        } else if ((kind == 0x80 || kind == 0x90) && held[channel][e->bytes[1]] > 0) {
            --held[channel][e->bytes[1]];
        }
    }
    int64_t stillHeld() const {
        int64_t n = 0;
        for (const auto& channel : held)
            for (int count : channel) n += count;
        return n;
    }
};

class EngineTest : public ::testing::Test {
protected:
    void TearDown() override { obSetGlobalHarmony(false); }

    UnitPtr makeUnit(int seconds, int frames) {
        UnitPtr unit(new FxPOmbrile(&context));
        QssFxPOpenRecord record;
        EXPECT_TRUE(unit->init(&record));
        EXPECT_TRUE(unit->open(nullptr, 0));
        EXPECT_TRUE(setPlainPiece(unit.get(), seconds));
        format.sampleRate = 44100;
        format.channels = 2;
        format.frames = frames;
        format.samples = frames * 2;
        format.bytes = frames * 2 * 4;
        buffer.assign(static_cast<size_t>(format.samples), 0);
        unit->configure(&format);
        return unit;
    }

    // 16 voices with chords of 8 on 15-tick rhythms.
    static void makeStress(FxPOmbrile* unit) {
        Ombrile_File* doc = unit->getFile();
        Ombrile_File_Object* voices = doc->objectByType(kPieceTypeVoice);
        while (voices->instanceCount() < 16) ASSERT_NE(doc->addNewInstance(voices, "Voice", nullptr), nullptr);
        for (int i = 1; i <= voices->instanceCount(); ++i) {
            Ombrile_File_ObjectInstance* v = voices->instanceAt(i);
            for (auto [name, text] : {std::pair<const char*, const char*>{"Chord Depth", "8"},
                                      {"Chord Depth Percent", "100"},
                                      {"Phrase Note Rest %", "0"}}) {
                Ombrile_File_ParameterInstance* value = v->parameterInstanceByName(name);
                ASSERT_NE(value, nullptr) << name;
                value->setValue(text);
            }
        }
        Ombrile_File_Object* rhythms = doc->objectByType(kPieceTypeRhythmRule);
        ASSERT_GT(rhythms->instanceCount(), 0);
        for (int i = 1; i <= rhythms->instanceCount(); ++i)
            rhythms->instanceAt(i)->parameterInstanceById(8)->setValue("0 0 0 0 0 0 0 0 1");
        // A harmony rule that silences no class: with the default one, four dense pieces that harmonise with each
        // other leave the later ones no pitch at all, and the load would be that of one piece.
        Ombrile_File_Object* harmonies = doc->objectByType(kPieceTypeHarmonyRule);
        ASSERT_GT(harmonies->instanceCount(), 0);
        for (int i = 1; i <= harmonies->instanceCount(); ++i)
            harmonies->instanceAt(i)->parameterInstanceById(5)->setValue("1 1 1 1 1 1 1 1 1 1 1 1 1");
    }

    // Blocks until every unit reports the end (or the limit); one tally per unit.
    std::vector<Tally> run(std::vector<UnitPtr>& units, int maxBlocks) {
        std::vector<Tally> tallies(units.size());
        for (UnitPtr& u : units) EXPECT_EQ(u->setParameter(FxPOmbrile::kParamStart, 1), 0);
        for (int b = 0; b < maxBlocks; ++b) {
            bool allDone = true;
            for (size_t i = 0; i < units.size(); ++i) {
                FxPOmbrile* unit = units[i].get();
                if (unit->info(FxPOmbrile::kInfoFinished) == 1) continue;
                allDone = false;
                OmbrileProcessRecord record;
                EXPECT_EQ(unit->process(buffer.data(), &record), 0);
                for (MomEvent* e = record.outgoing; e; e = e->next) tallies[i].take(e);
                if (record.outgoing) unit->getRenderer()->freeEvents(record.outgoing);
            }
            if (allDone) break;
        }
        return tallies;
    }

    static void expectSound(const Tally& t, const char* what) {
        // No notes at all means the composer never reached the note composition (Voice::composeNotes).
        EXPECT_GT(t.noteOns, 100) << what;
        EXPECT_EQ(t.badBytes, 0) << what;
        EXPECT_EQ(t.timeReversals, 0) << what;
        EXPECT_EQ(t.stillHeld(), 0) << what;
    }

    QvContext context{"Ravelox"};
    QssBlockFormat format;
    std::vector<int32_t> buffer;
};

TEST_F(EngineTest, DefaultPiecePlaysToItsEndAndReleasesEveryNote) {
    qvEngineRandom().setSeed(2024);
    std::vector<UnitPtr> units;
    units.push_back(makeUnit(180, 1024));
    // 180 s of 1024-frame blocks at 44.1 kHz, with room for the end.
    const std::vector<Tally> tallies = run(units, 8000);
    EXPECT_EQ(units[0]->info(FxPOmbrile::kInfoFinished), 1);
    expectSound(tallies[0], "default piece");
}

TEST_F(EngineTest, FourStressPiecesShareOneClockWithGlobalHarmony) {
    SharedClock clock(&context);
    ASSERT_EQ(context.getSharedService(), &clock);
    obSetGlobalHarmony(true);
    qvEngineRandom().setSeed(77);
    std::vector<UnitPtr> units;
    const int seconds = stressSeconds();
    for (int i = 0; i < 4; ++i) {
        units.push_back(makeUnit(seconds, 1024));
        makeStress(units.back().get());
    }
    const std::vector<Tally> tallies = run(units, (seconds + 2) * 44100 / 1024);
    for (size_t i = 0; i < units.size(); ++i) {
        EXPECT_EQ(units[i]->info(FxPOmbrile::kInfoFinished), 1) << i;
        expectSound(tallies[i], "stress piece");
    }
    // The pool does not grow without bound while nothing trims it but the units.
    EXPECT_LE(clock.noteCount(), SharedClock::kPoolCapacity);
}

TEST_F(EngineTest, StoppingMidwayReleasesEveryNote) {
    qvEngineRandom().setSeed(5);
    std::vector<UnitPtr> units;
    units.push_back(makeUnit(180, 256));
    makeStress(units[0].get());
    std::vector<Tally> tallies = run(units, 600);
    ASSERT_EQ(units[0]->info(FxPOmbrile::kInfoFinished), 0);
    EXPECT_EQ(units[0]->setParameter(FxPOmbrile::kParamStop, 1), 0);
    // The silencing messages leave with the next block.
    for (int b = 0; b < 4; ++b) {
        OmbrileProcessRecord record;
        units[0]->process(buffer.data(), &record);
        for (MomEvent* e = record.outgoing; e; e = e->next) tallies[0].take(e);
        if (record.outgoing) units[0]->getRenderer()->freeEvents(record.outgoing);
    }
    expectSound(tallies[0], "stopped stress piece");
}

TEST_F(EngineTest, OldPieceImportedThroughTheLoaderPlaysAMinuteWithNotes) {
    recording_test::TempDocuments documents;  // the import writes its log there
    qvEngineRandom().setSeed(31);
    // A play piece, scrambled and packed, that names its own tempo, length and voices in the older spellings.
    const std::string records =
        "^6:Old Piece!10;120!11;0!15;60"
        "^7:Lead!69;rhythmic!43;60"
        "^7:Bass!69;REPEATBAR!43;36";
    const std::string data = legacy_test::writeBodyForm(kLegacyPackedPlay, records);
    std::vector<UnitPtr> units;
    units.push_back(makeUnit(600, 1024));
    // The old piece replaces the plain one, with its own settings.
    ASSERT_TRUE(units[0]->open(data.data(), static_cast<int>(data.size())));

    Ombrile_File* doc = units[0]->getFile();
    Ombrile_File_Object* voices = doc->objectByType(kPieceTypeVoice);
    ASSERT_EQ(voices->instanceCount(), 2);
    EXPECT_STREQ(voices->instanceAt(1)->getName(), "Lead");
    EXPECT_STREQ(voices->instanceAt(2)->getName(), "Bass");
    EXPECT_STREQ(voices->instanceAt(1)->parameterInstanceById(69)->getText(), "Rhythmic");
    EXPECT_STREQ(voices->instanceAt(2)->parameterInstanceById(69)->getText(), "Repeat Bar");
    EXPECT_STREQ(voices->instanceAt(1)->parameterInstanceById(43)->getText(), "60");
    Ombrile_File_ObjectInstance* piece = doc->objectByType(kPieceTypePiece)->instanceAt(1);
    EXPECT_STREQ(piece->parameterInstanceById(10)->getText(), "120");
    EXPECT_STREQ(piece->parameterInstanceById(15)->getText(), "60");
    EXPECT_EQ(recording_test::filesIn(documents.path + "/Zell UZD Import Logs").size(), 1u);

    // A minute of 1024-frame blocks at 44.1 kHz, with room for the end.
    const std::vector<Tally> tallies = run(units, 62 * 44100 / 1024);
    EXPECT_EQ(units[0]->info(FxPOmbrile::kInfoFinished), 1);
    EXPECT_GT(tallies[0].lastTime, 50000);  // the imported length, not a piece that ends at once
    expectSound(tallies[0], "imported piece");
}

}  // namespace
