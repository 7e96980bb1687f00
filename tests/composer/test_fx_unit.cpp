#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/QvContext.h"
#include "composer/FxPOmbrile.h"
#include "composer/ObPlayingFile.h"
#include "piece/OmbrileFile.h"
#include "composer/SharedClock.h"
#include "fx/FxRegistry.h"
#include "midi/QssMomR.h"
#include "sound/QssContext.h"
#include "tests/composer/PieceUnitSetup.h"

namespace {

struct Out {
    int32_t time;
    int status, d1, d2;
    bool operator==(const Out& o) const { return time == o.time && status == o.status && d1 == o.d1 && d2 == o.d2; }
};

struct UnitDeleter {
    void operator()(FxPOmbrile* unit) const { unit->release(); }
};
using UnitPtr = std::unique_ptr<FxPOmbrile, UnitDeleter>;

class FxUnitTest : public ::testing::Test {
protected:
    UnitPtr makeUnit(int sampleRate = 44100, int frames = 1024) {
        UnitPtr unit(new FxPOmbrile(&context));
        QssFxPOpenRecord record;
        EXPECT_TRUE(unit->init(&record));
        EXPECT_TRUE(unit->open(nullptr, 0));
        EXPECT_TRUE(setPlainPiece(unit.get(), 60));  // long enough for every test
        format.sampleRate = sampleRate;
        format.channels = 2;
        format.frames = frames;
        format.samples = frames * 2;
        format.bytes = frames * 2 * 4;
        buffer.assign(static_cast<size_t>(format.samples), 0x1234);
        unit->configure(&format);
        return unit;
    }

    // One block; the events that left it (the record's outgoing chain is consumed here).
    std::vector<Out> block(FxPOmbrile* unit, MomEvent* incoming = nullptr, bool drivesVoices = false) {
        record.incoming = incoming;
        record.inputDrivesVoices = drivesVoices ? 1 : 0;
        EXPECT_EQ(unit->process(buffer.data(), &record), 0);
        std::vector<Out> out;
        for (MomEvent* e = record.outgoing; e; e = e->next)
            out.push_back({e->time, e->bytes[0], e->bytes[1], e->bytes[2]});
        if (record.outgoing) unit->getRenderer()->freeEvents(record.outgoing);
        record.outgoing = nullptr;
        return out;
    }

    bool bufferIsZero() const {
        for (int32_t s : buffer)
            if (s != 0) return false;
        return true;
    }

    QvContext context{"Ravelox"};
    QssBlockFormat format;
    OmbrileProcessRecord record;
    std::vector<int32_t> buffer;
};

TEST_F(FxUnitTest, BlocksBecomeContiguousSpansOfDocumentTime) {
    UnitPtr unit = makeUnit();
    EXPECT_NEAR(unit->getBlockDuration(), 23.2199546485, 1e-9);
    ASSERT_EQ(unit->setParameter(FxPOmbrile::kParamStart, 1), 0);
    int64_t previousEnd = 0;
    for (int i = 0; i < 100; ++i) {
        block(unit.get());
        EXPECT_EQ(unit->lastSpanStart(), previousEnd) << "block " << i;
        EXPECT_GE(unit->lastSpanEnd(), unit->lastSpanStart());
        previousEnd = unit->lastSpanEnd();
    }
    EXPECT_NEAR(unit->getPosition(), 2321.9954648526, 1e-9);

    // Blocks of exactly one second at 120 beats a minute: 1920 units (120 ticks) a block, 3840 a 4:4 bar.
    UnitPtr second = makeUnit(1000, 1000);
    second->setParameter(FxPOmbrile::kParamStart, 1);
    const struct { int64_t spanStart, barStart; } expected[] = {{0, 0}, {1920, 0}, {3840, 3840}, {5760, 3840}};
    for (const auto& e : expected) {
        block(second.get());
        EXPECT_EQ(second->lastSpanStart(), e.spanStart);
        EXPECT_EQ(second->lastBarStart(), e.barStart);
    }
}

TEST_F(FxUnitTest, NothingLeavesBeforeStartAndTheFinishedFlagFollowsThePlayState) {
    UnitPtr unit = makeUnit();
    EXPECT_EQ(unit->info(FxPOmbrile::kInfoFinished), 0);  // opened and configured, never started
    EXPECT_FALSE(unit->isStarted());
    EXPECT_EQ(unit->info(FxPOmbrile::kInfoPieceLength), 60000);
    EXPECT_EQ(unit->info(FxPOmbrile::kInfoUnit), reinterpret_cast<intptr_t>(unit.get()));
    EXPECT_EQ(unit->setParameter(FxPOmbrile::kParamIgnored, 12345), 0);
    EXPECT_FALSE(unit->isStarted());

    MomEvent* sentinel = unit->getRenderer()->takeEvents(-1, 0, 0);  // null: the renderer is empty
    EXPECT_EQ(sentinel, nullptr);
    record.outgoing = reinterpret_cast<MomEvent*>(&record);  // must stay untouched
    EXPECT_EQ(unit->process(buffer.data(), &record), 0);
    EXPECT_TRUE(bufferIsZero());
    EXPECT_EQ(record.outgoing, reinterpret_cast<MomEvent*>(&record));
    EXPECT_EQ(unit->getPosition(), 0.0);
    record.outgoing = nullptr;

    unit->setParameter(FxPOmbrile::kParamStart, 1);
    EXPECT_TRUE(unit->isStarted());
    EXPECT_EQ(unit->info(FxPOmbrile::kInfoFinished), 0);
    block(unit.get());
    EXPECT_GT(unit->getPosition(), 0.0);
    unit->setParameter(FxPOmbrile::kParamStop, 1);
    EXPECT_FALSE(unit->isStarted());
    EXPECT_EQ(unit->info(FxPOmbrile::kInfoFinished), 0);  // no playing file, not ended
    EXPECT_EQ(unit->info(FxPOmbrile::kInfoElapsed), 0);
}

TEST_F(FxUnitTest, FirstBlockCarriesTheChannelResetsAtTimeZero) {
    UnitPtr unit = makeUnit();
    unit->setParameter(FxPOmbrile::kParamStart, 1);
    std::vector<Out> out = block(unit.get());
    std::vector<Out> resets;
    for (const Out& o : out)
        if ((o.status & 0xF0) == 0xB0 && (o.d1 == 123 || o.d1 == 121)) resets.push_back(o);
    std::vector<Out> expected;
    for (int c = 0; c < 16; ++c) {
        expected.push_back({0, 0xB0 | c, 123, 0});
        expected.push_back({0, 0xB0 | c, 121, 0});
    }
    EXPECT_EQ(resets, expected);
    for (const Out& o : out) {
        EXPECT_LT(o.d1, 128);
        EXPECT_LT(o.d2, 128);
    }
}

TEST_F(FxUnitTest, PitchBendAndSystemInputPassThroughOnChannelOne) {
    UnitPtr unit = makeUnit(1000, 1000);
    unit->setParameter(FxPOmbrile::kParamStart, 1);
    block(unit.get());  // the span of the second block starts at 1000 ms
    MomEvent events[3]{};
    const uint8_t messages[3][3] = {{0xE4, 0x10, 0x40}, {0xB2, 0x07, 0x50}, {0xF8, 0x00, 0x00}};
    for (int i = 0; i < 3; ++i) {
        events[i].time = 5;
        events[i].length = i == 2 ? 1 : 3;
        std::memcpy(events[i].bytes, messages[i], 3);
        events[i].next = i < 2 ? &events[i + 1] : nullptr;
    }
    std::vector<Out> out = block(unit.get(), events);
    std::vector<Out> passed;
    for (const Out& o : out)
        if (o.status >= 0xE0) passed.push_back(o);
    EXPECT_EQ(passed, (std::vector<Out>{{1000, 0xE0, 0x10, 0x40}, {1000, 0xF0, 0, 0}}));
}

TEST_F(FxUnitTest, NotesNeverHangWhenPlayStopsOrThePieceEnds) {
    for (bool stopEarly : {true, false}) {
        SCOPED_TRACE(stopEarly ? "stop" : "end");
        UnitPtr unit = makeUnit();
        unit->setPieceParameter(15, "4");  // ends after 4 s
        unit->setParameter(FxPOmbrile::kParamStart, 1);
        std::map<std::pair<int, int>, int> held;
        int noteOns = 0;
        auto track = [&](const std::vector<Out>& out) {
            for (const Out& o : out) {
                const int kind = o.status & 0xF0;
                const auto key = std::pair{o.status & 0x0F, o.d1};
                if (kind == 0x90 && o.d2 > 0) {
                    ++held[key];
                    ++noteOns;
                }
                if (kind == 0x80 || (kind == 0x90 && o.d2 == 0)) held[key] = 0;
                if (kind == 0xB0 && o.d1 == 123)
                    for (auto& [k, n] : held)
                        if (k.first == (o.status & 0x0F)) n = 0;
            }
        };
        int blocks = 0;
        for (; blocks < 400 && unit->info(FxPOmbrile::kInfoFinished) == 0; ++blocks) {
            if (blocks == 10) {
                // Notes as a voice would leave them in the queue, never answered by a note-off of their own.
                unit->getPendingEvents()->addMessage(unit->lastSpanEnd(), 0x90, 60, 100, 3);
                unit->getPendingEvents()->addMessage(unit->lastSpanEnd() + 1, 0x93, 64, 90, 3);
            }
            track(block(unit.get()));
            if (stopEarly && blocks == 60) unit->setParameter(FxPOmbrile::kParamStop, 1);
        }
        track(block(unit.get()));  // the block after a stop carries its silence
        if (!stopEarly) {
            EXPECT_EQ(unit->info(FxPOmbrile::kInfoFinished), 1);
            EXPECT_FALSE(unit->isStarted());
            EXPECT_NEAR(blocks * unit->getBlockDuration(), 4000.0, 3 * unit->getBlockDuration());
        }
        EXPECT_GE(noteOns, 2);  // the two queued by hand, and whatever the default piece's voices compose
        for (const auto& [key, n] : held) EXPECT_EQ(n, 0) << "channel " << key.first << " note " << key.second;
        // Once silent the unit stays silent and leaves the record alone.
        record.outgoing = reinterpret_cast<MomEvent*>(&record);
        unit->process(buffer.data(), &record);
        EXPECT_EQ(record.outgoing, reinterpret_cast<MomEvent*>(&record));
        record.outgoing = nullptr;
    }
}

TEST_F(FxUnitTest, OpenReplacesTheDocumentOnlyWhenTheDataMakesOne) {
    UnitPtr unit = makeUnit();
    Ombrile_File* first = unit->getFile();
    ASSERT_NE(first, nullptr);
    const char junk[] = "\x01\x02 this is not a piece at all \xff\xfe";
    Ombrile_File probe(&context, junk, sizeof junk - 1);
    if (!probe.isOk()) {
        EXPECT_FALSE(unit->open(junk, sizeof junk - 1));
        EXPECT_EQ(unit->getFile(), first);
    }
    unit->setParameter(FxPOmbrile::kParamStart, 1);
    EXPECT_TRUE(unit->open(nullptr, 0));
    EXPECT_NE(unit->getFile(), nullptr);
    EXPECT_EQ(fxPOmbrileGetFile(unit.get()), unit->getFile());
    EXPECT_FALSE(unit->isStarted());  // a new document drops the playing state
}

TEST_F(FxUnitTest, OversizedRecordsAreReadOnlyAsFarAsTheUnitKeeps) {
    UnitPtr unit(new FxPOmbrile(&context));
    QssFxPOpenRecord open;
    open.size = 4096;
    ASSERT_TRUE(unit->init(&open));
    EXPECT_TRUE(unit->open(nullptr, 0));
    QssBlockFormat fmt{4096, 44100, 2, 1024, 2048, 8192};
    EXPECT_EQ(unit->configure(&fmt), 0);
    EXPECT_EQ(unit->getFormat().size, 24);
    EXPECT_EQ(unit->getFormat().frames, 1024);
    EXPECT_NEAR(unit->getBlockDuration(), 23.2199546485, 1e-9);
}

TEST_F(FxUnitTest, UnitDrivesTheSharedClockUnlessTheMixerDoes) {
    SharedClock clock(&context);
    ASSERT_EQ(context.getSharedService(), &clock);
    UnitPtr unit = makeUnit(1000, 1000);
    unit->setParameter(FxPOmbrile::kParamStart, 1);
    block(unit.get());
    block(unit.get());
    EXPECT_EQ(clock.getPosition(), 120);
    EXPECT_EQ(clock.getTempo(), 120);
    clock.start(true);
    block(unit.get());
    EXPECT_EQ(clock.getPosition(), 120);
}

TEST_F(FxUnitTest, TempoAndRootReachThePiece) {
    UnitPtr unit = makeUnit();
    unit->setTempo(90);
    Ombrile_File_ObjectInstance* piece = unit->getFile()->objectByType(kPieceTypePiece)->instanceAt(1);
    EXPECT_STREQ(piece->parameterInstanceById(10)->getText(), "90");
    EXPECT_STREQ(piece->parameterInstanceById(11)->getText(), "0");
    EXPECT_FALSE(unit->setPieceParameter(99999, "1"));

    Ombrile_File_Object* voices = unit->getFile()->objectByType(kPieceTypeVoice);
    voices->addInstance("Voice", true, true, nullptr);
    ASSERT_EQ(voices->instanceCount(), 2);
    voices->instanceAt(1)->parameterInstanceById(303)->setValue("?");
    voices->instanceAt(2)->parameterInstanceById(303)->setValue("C");
    unit->setGlobalRoot("D");
    EXPECT_STREQ(piece->parameterInstanceById(19)->getText(), "D");
    EXPECT_STREQ(voices->instanceAt(1)->parameterInstanceById(303)->getText(), "?");
    EXPECT_STREQ(voices->instanceAt(2)->parameterInstanceById(303)->getText(), "D");
}

}  // namespace

namespace {

// A network names the composition unit by its class path: once the runtime is installed the registry makes a
// real unit, bound to the process-wide context of the record's sound system.
TEST(CompositionUnitRow, TheRegistryMakesCompositionUnits) {
    installCompositionRuntime();
    QvContext base{"Ravelox"};
    QssContext sound;
    ASSERT_TRUE(sound.init(&base));
    QssFxPOpenRecord record;
    record.userData = &sound;
    const intptr_t made = createFxUnit("qss/fx/p/ombrile/class", &record);
    ASSERT_FALSE(made == 0 || qvIsErrorResult(made));
    auto* unit = dynamic_cast<FxPOmbrile*>(reinterpret_cast<QssFxP*>(made));
    ASSERT_NE(unit, nullptr);
    EXPECT_TRUE(unit->open(nullptr, 0));
    EXPECT_NE(unit->getFile(), nullptr);
    unit->release();
}

}  // namespace
