// The MIDI file player's transport, its end of the piece and the event feed.

#include <gtest/gtest.h>

#include <vector>

#include "players/QssMomMidifilePlayer.h"
#include "midi/QssMomR.h"
#include "tests/players/PlayerFixture.h"
#include "tests/midi/MidiFileBuilder.h"
#include "tests/synth/ModWriter.h"

namespace {

struct Seen {
    int32_t time;
    uint8_t status, data1, data2;
};

std::vector<Seen> drain(QssMom* m) {
    std::vector<Seen> seen;
    MomEvent* chain = m->takeEvents(-1, 0, 0);
    for (const MomEvent* e = chain; e; e = e->next)
        if (e->length <= 4) seen.push_back({e->time, e->bytes[0], e->bytes[1], e->bytes[2]});
    if (chain) m->freeEventChain(chain);
    return seen;
}

bool has(const std::vector<Seen>& seen, uint8_t status, uint8_t data1, int32_t time = INT32_MIN) {
    for (const Seen& s : seen)
        if (s.status == status && s.data1 == data1 && (time == INT32_MIN || s.time == time)) return true;
    return false;
}

class Player : public playerfix::PlayerTest {
protected:
    void TearDown() override {
        if (player) player->release();
    }
    void load(const std::vector<uint8_t>& file) {
        bytes = file;
        StreamOpenRecord r = record();
        player = createMidifilePlayer(&r, bytes.data(), static_cast<int32_t>(bytes.size()), nullptr);
        ASSERT_NE(player, nullptr);
    }
    // One millisecond per tick.
    static std::vector<uint8_t> file(MidiTrackBytes& t) { return midiFile(0, 1000, {t.end()}); }
    void blocks(int n) {
        std::vector<int32_t> out(playerfix::kFrames * 2);
        for (int i = 0; i < n; ++i) {
            MomBlockInfo info{};
            info.size = sizeof(info);
            player->renderer()->processBlock(out.data(), &info);
        }
    }

    std::vector<uint8_t> bytes;
    QssMomMidifilePlayer* player = nullptr;
};

TEST_F(Player, PlayResumesWhereItPausedWithControllersAndWithoutEarlierNotes) {
    MidiTrackBytes t;
    t.tempo(0, 1000000).event(0, {0xB0, 7, 90}).event(0, {0xC0, 5});
    t.event(1000, {0x90, 60, 100}).event(500, {0x80, 60, 0}).event(2500, {0x90, 62, 100}).event(500, {0x80, 62, 0});
    load(file(t));
    EXPECT_TRUE(player->isPlain());
    EXPECT_EQ(player->duration(), 4500);
    ASSERT_EQ(player->play(), 0);
    EXPECT_EQ(player->state(), QssMomMidifilePlayer::kPlaying);
    blocks(300);
    EXPECT_EQ(player->position(), 3000);
    ASSERT_EQ(player->pause(), 0);
    EXPECT_EQ(player->state(), QssMomMidifilePlayer::kPaused);
    EXPECT_EQ(player->position(), 3000);
    EXPECT_TRUE(drain(player->renderer()).empty()) << "nothing plays on while paused";

    // A stop keeps the position.
    ASSERT_EQ(player->stop(), 0);
    EXPECT_EQ(player->state(), QssMomMidifilePlayer::kStopped);
    ASSERT_EQ(player->play(), 0);
    EXPECT_EQ(player->position(), 3000);
    const std::vector<Seen> queued = drain(player->renderer());
    EXPECT_TRUE(has(queued, 0xB0, 7));
    EXPECT_TRUE(has(queued, 0xC0, 5));
    EXPECT_TRUE(has(queued, 0xB0, 123)) << "all notes off first";
    EXPECT_FALSE(has(queued, 0x90, 60));
    EXPECT_FALSE(has(queued, 0x80, 60));
    EXPECT_TRUE(has(queued, 0x90, 62, 1000));

    // A seek while paused only stores the position.
    ASSERT_EQ(player->pause(), 0);
    EXPECT_EQ(player->seek(4200), 4200);
    EXPECT_EQ(player->position(), 4200);
    EXPECT_TRUE(drain(player->renderer()).empty());
    ASSERT_EQ(player->play(), 0);
    const std::vector<Seen> later = drain(player->renderer());
    EXPECT_FALSE(has(later, 0x90, 62));
    EXPECT_TRUE(has(later, 0x80, 62, 300));
}

TEST_F(Player, AFinishedPieceRestsPausedAtItsEndOrStartsAgainWithLoop) {
    MidiTrackBytes t;
    t.tempo(0, 1000000).event(0, {0x90, 60, 100}).event(200, {0x80, 60, 0});
    load(file(t));
    ASSERT_EQ(player->duration(), 200);
    ASSERT_EQ(player->play(), 0);
    int n = 0;
    for (; n < 100 && !player->endPending(); ++n) blocks(1);
    ASSERT_TRUE(player->endPending());
    // The notification only marks the end; the transport acts on the message thread.
    EXPECT_EQ(player->playerState()->playState, QssMomMidifilePlayer::kPlaying);
    EXPECT_EQ(player->state(), QssMomMidifilePlayer::kPaused);
    EXPECT_EQ(player->position(), player->duration());

    ASSERT_EQ(player->seek(0), 0);
    MidifilePlayOptions options;
    options.loop = 1;
    ASSERT_EQ(player->playWithOptions(&options), 0);
    for (n = 0; n < 100 && !player->endPending(); ++n) blocks(1);
    ASSERT_TRUE(player->handleEndOfPiece());
    EXPECT_EQ(player->state(), QssMomMidifilePlayer::kPlaying);
    EXPECT_EQ(player->position(), 0);
    EXPECT_TRUE(has(drain(player->renderer()), 0x90, 60));
}

TEST_F(Player, ARecordTooShortForTheValueLeavesTheRendererAlone) {
    MidiTrackBytes t;
    t.tempo(0, 1000000).event(0, {0x90, 60, 100}).event(200, {0x80, 60, 0});
    load(file(t));
    EXPECT_EQ(player->playWithOptions(nullptr), -999);
    // 12 bytes carry the loop but stop short of a 64-bit value.
    MidifilePlayOptions options;
    options.size = 12;
    options.loop = 1;
    options.value = 12345;
    ASSERT_EQ(player->playWithOptions(&options), 0);
    EXPECT_EQ(player->state(), QssMomMidifilePlayer::kPlaying);
    EXPECT_EQ(player->control(5, 0), 0);

    // Text slots are asked for by index; one outside them answers nothing.
    MidifileTextRecord text{7, 5, "stale"};
    EXPECT_EQ(player->queryItem(43, reinterpret_cast<intptr_t>(&text)), 0);
    EXPECT_EQ(text.text, nullptr);
    EXPECT_EQ(text.length, 0);
    EXPECT_EQ(player->queryItem(44, 0), 0);
}

TEST_F(Player, CollectEventsCopiesTheKindsTheFlagsAskFor) {
    MidiTrackBytes t;
    t.tempo(0, 1000000).event(0, {0xB0, 0, 1}).event(0, {0xB0, 32, 2}).event(0, {0xB0, 7, 90}).event(0, {0xC0, 5});
    t.meta(0, 1, "words").event(100, {0x90, 60, 100}).event(100, {0x90, 61, 0}).event(100, {0x80, 60, 0});
    load(file(t));
    QssMomR* target = createMomRenderer(&sound, nullptr);
    ASSERT_NE(target, nullptr);
    struct Case {
        int32_t flags;
        int32_t count;
        std::vector<std::pair<uint8_t, uint8_t>> expected;
    };
    const std::vector<Case> cases = {
        {1, 1, {{0x90, 60}}},
        {4, 2, {{0x80, 61}, {0x80, 60}}},
        {8, 3, {{0xB0, 0}, {0xB0, 32}, {0xC0, 5}}},
        {2, 1, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(player->collectEvents(target, 0, c.flags), 0) << "time 0 rewinds";
        EXPECT_EQ(player->collectEvents(target, 1000, c.flags), c.count) << c.flags;
        MomEvent* chain = target->takeEvents(-1, 0, 0);
        std::vector<std::pair<uint8_t, uint8_t>> got;
        int longOnes = 0;
        for (const MomEvent* e = chain; e; e = e->next) {
            if (e->length > 4)
                ++longOnes;
            else
                got.emplace_back(e->bytes[0], e->bytes[1]);
        }
        if (chain) target->freeEventChain(chain);
        EXPECT_EQ(got, c.expected) << c.flags;
        EXPECT_EQ(longOnes, c.flags == 2 ? 1 : 0) << c.flags;
    }
    // Only what is due by the time is copied, and the cursor moves on.
    EXPECT_EQ(player->collectEvents(target, 0, 1), 0);
    EXPECT_EQ(player->collectEvents(target, 50, 5), 0);
    EXPECT_EQ(player->collectEvents(target, 1000, 5), 3);
    target->release();
}

std::vector<int32_t> noteOnTimes(const std::vector<Seen>& seen) {
    std::vector<int32_t> times;
    for (const Seen& s : seen)
        if ((s.status & 0xF0) == 0x90 && s.data2 > 0) times.push_back(s.time);
    return times;
}

// A module is converted once; its events become the song, replayed into the renderer from the position.
TEST_F(Player, ConvertedContentReplaysItsSongFromThePosition) {
    modwriter::Module m;
    m.samples.push_back(modwriter::burst(400));
    for (int row : {0, 16, 32, 48}) m.at(0, row, 0) = modwriter::Cell{1, 428, 0, 0};
    const std::string module = modwriter::write(m);
    load(std::vector<uint8_t>(module.begin(), module.end()));
    EXPECT_FALSE(player->isPlain());
    EXPECT_FALSE(player->hasLive());
    EXPECT_EQ(player->query(7), 3);
    ASSERT_NE(player->playerState()->song, nullptr);
    EXPECT_TRUE(drain(player->renderer()).empty()) << "the song left the renderer";
    EXPECT_GT(player->duration(), 0);

    ASSERT_EQ(player->play(), 0);
    const std::vector<int32_t> all = noteOnTimes(drain(player->renderer()));
    ASSERT_EQ(all.size(), 4u);
    ASSERT_EQ(player->pause(), 0);
    ASSERT_EQ(player->seek(1000), 1000);
    ASSERT_EQ(player->play(), 0);
    std::vector<int32_t> expected;
    for (int32_t t : all)
        if (t >= 1000) expected.push_back(t - 1000);
    EXPECT_EQ(noteOnTimes(drain(player->renderer())), expected);
    EXPECT_EQ(player->stop(), 0);
    EXPECT_TRUE(drain(player->renderer()).empty());
}

// A composition plays live: the player follows its unit, and the feed collects what the synth played.
TEST_F(Player, LiveContentFollowsItsUnitAndFeedsWhatThePieceComposed) {
    const std::string url = compositionBytes(8);
    load(std::vector<uint8_t>(url.begin(), url.end()));
    EXPECT_TRUE(player->hasLive());
    ASSERT_NE(player->liveUnit(), nullptr);
    EXPECT_EQ(player->duration(), 8000);
    QssMomR* target = createMomRenderer(&sound, nullptr);
    EXPECT_EQ(player->collectEvents(target, 1, 1), 0);
    ASSERT_EQ(player->play(), 0);
    EXPECT_TRUE(player->liveUnit()->isStarted());
    blocks(200);
    EXPECT_GT(player->position(), 0);
    // The default piece chooses its notes at random and may rest for seconds: look on through the piece.
    int collectedCount = 0;
    for (int tries = 0; tries < 5 && collectedCount == 0; ++tries) {
        blocks(100);
        collectedCount = player->collectEvents(target, 1, 1);
    }
    EXPECT_GT(collectedCount, 0);
    const std::vector<Seen> collected = drain(target);
    for (const Seen& s : collected) EXPECT_EQ(s.status & 0xF0, 0x90);
    // A unit stopped behind the player's back takes the player with it.
    player->liveUnit()->setParameter(FxPOmbrile::kParamStop, 1);
    EXPECT_EQ(player->state(), QssMomMidifilePlayer::kStopped);
    target->release();
}

TEST_F(Player, ContentNothingCanPlayMakesNoPlayer) {
    bytes = {'M', 'M', 'M', 'D', 0, 0, 0, 0};
    StreamOpenRecord r = record();
    EXPECT_EQ(createMidifilePlayer(&r, bytes.data(), static_cast<int32_t>(bytes.size()), nullptr), nullptr);
    EXPECT_EQ(createMidifilePlayer(nullptr, bytes.data(), static_cast<int32_t>(bytes.size()), nullptr), nullptr);
}

}  // namespace
