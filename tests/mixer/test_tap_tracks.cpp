// Tap tracks: each block the server hands a copy of the application's live notes to every tap track that plays
// a stream, flagged as input for the voices; a composition there plays them as held notes.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/QvString.h"
#include "composer/FxPOmbrile.h"
#include "midi/QssMomR.h"
#include "piece/OmbrileFile.h"
#include "piece/PieceJson.h"
#include "sound/QssStreamUnit.h"
#include "tests/composer/PieceUnitSetup.h"
#include "tests/mixer/ServerFixture.h"

namespace {

using servertest::FakeStream;

// Keeps what each block's record carried when it reached the unit.
class WatchingStream : public FakeStream {
public:
    struct Seen {
        std::vector<uint32_t> words;
        intptr_t flag = -1;
    };
    int process(int32_t* block, void* info) override {
        if (playing && info) {
            const auto* record = static_cast<const MomBlockInfo*>(info);
            Seen s;
            s.flag = record->inputDrivesVoices;
            for (const MomEvent* e = record->events; e; e = e->next) s.words.push_back(e->word & 0xFFFFFF);
            seen.push_back(s);
        }
        return FakeStream::process(block, info);
    }
    std::vector<Seen> seen;
};

class TapTracks : public servertest::ServerFixture {
protected:
    void SetUp() override { setUpGrid(3, 1); }

    WatchingStream* putWatching(int t) {
        auto* unit = new WatchingStream();
        unit->QvBase::init();
        unit->configure(&format);
        mm_cellinfo* x = cell(t, 0);
        x->data.contentPath = "test.mid";
        x->data.skipState = 0;
        x->data.contentUnit = unit;
        bind(t, 0);
        return unit;
    }
    static uint32_t word(int status, int d1, int d2) { return uint32_t(status) | uint32_t(d1) << 8 | uint32_t(d2) << 16; }
    static int64_t energy(const std::vector<int32_t>& b) {
        int64_t sum = 0;
        for (int32_t v : b) sum += v < 0 ? -int64_t{v} : v;
        return sum;
    }
};

TEST_F(TapTracks, OnlyTapTracksGetTheLiveNotesFlaggedForTheVoices) {
    app->trackRule[1] = QssAppRavelox::kTapTrackRule;
    WatchingStream* plain = putWatching(0);
    WatchingStream* tap = putWatching(1);
    start();
    renderBlock();
    ASSERT_EQ(tap->seen.size(), 1u);
    EXPECT_TRUE(tap->seen[0].words.empty());

    app->setRenderTime(1000);
    ASSERT_TRUE(app->sendLiveMessage(0x90, 60, 100));
    ASSERT_TRUE(app->sendLiveMessage(0x9F, 64, 90));  // always channel 1
    // A note for two blocks ahead waits; one for within the next block comes now.
    const int32_t blockMs = format.frames * 1000 / kRate;
    ASSERT_EQ(app->liveRenderer()->sendMessageBytes(0x80, 60, 0, 0, 1000 + 2 * blockMs + 5), 0);
    renderBlock();
    ASSERT_EQ(tap->seen.size(), 2u);
    EXPECT_EQ(tap->seen[1].words, (std::vector<uint32_t>{word(0x90, 60, 100), word(0x90, 64, 90)}));
    EXPECT_EQ(tap->seen[1].flag, 1);
    EXPECT_TRUE(plain->seen[1].words.empty());
    EXPECT_EQ(plain->seen[1].flag, 0);
    // Once handed on the notes are gone from the renderer; the later one is still queued.
    EXPECT_EQ(app->liveRenderer()->query(0), 1);

    app->setRenderTime(1000 + 2 * blockMs);
    renderBlock();
    EXPECT_EQ(tap->seen[2].words, (std::vector<uint32_t>{word(0x80, 60, 0)}));
    renderBlock();
    EXPECT_TRUE(tap->seen[3].words.empty());
    EXPECT_EQ(server->droppedTapEvents(), 0);

    // Without a tap track the notes are freed all the same, never piling up.
    app->trackRule[1] = 0;
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(app->sendLiveMessage(0x90, 60, 100));
    renderBlock();
    EXPECT_EQ(app->liveRenderer()->query(0), 0);
    EXPECT_TRUE(tap->seen.back().words.empty());
    EXPECT_EQ(tap->seen.back().flag, 0);
}

TEST_F(TapTracks, APoolRunDryDropsAndCounts) {
    app->trackRule[0] = app->trackRule[1] = QssAppRavelox::kTapTrackRule;
    WatchingStream* first = putWatching(0);
    WatchingStream* second = putWatching(1);
    start();
    const int sent = RaveloxSvr::kTapEventsPerBlock - 10;
    for (int i = 0; i < sent; ++i) ASSERT_TRUE(app->sendLiveMessage(0x90, i & 0x7F, 100));
    renderBlock();
    ASSERT_EQ(first->seen.size(), 1u);
    EXPECT_EQ(first->seen[0].words.size(), static_cast<size_t>(sent));
    EXPECT_EQ(second->seen[0].words.size(), 10u);
    EXPECT_EQ(server->droppedTapEvents(), sent - 10);
    // The pool is whole again with the next block.
    ASSERT_TRUE(app->sendLiveMessage(0x90, 60, 100));
    renderBlock();
    EXPECT_EQ(first->seen[1].words.size(), 1u);
    EXPECT_EQ(second->seen[1].words.size(), 1u);
}

// A piece whose only voice listens: it makes nothing until input comes.
std::string listeningPiece(QvContext* context, QssContext* sound) {
    FxPOmbrile unit(context);
    QssFxPOpenRecord open;
    open.userData = sound;
    EXPECT_TRUE(unit.init(&open));
    EXPECT_TRUE(unit.open(nullptr, 0));
    EXPECT_TRUE(setPlainPiece(&unit, 60));
    Ombrile_File_ObjectInstance* voice = unit.getFile()->objectByType(kPieceTypeVoice)->instanceAt(1);
    EXPECT_NE(voice, nullptr);
    if (voice) voice->parameterInstanceByName("Voice Type")->setValue("Listening");
    QvString url;
    EXPECT_TRUE(pieceUrlTextToString(unit.getFile(), url));
    return std::string(url.c_str());
}

TEST_F(TapTracks, ACompositionOnATapTrackSoundsWhileTheLiveNoteIsHeld) {
    const std::string piece = listeningPiece(base.get(), sound);
    StreamOpenRecord player;
    fillStreamOpenParams(app.get(), &player);
    player.format.sampleRate = kRate;
    player.format.channels = 2;
    player.format.blockFrames = format.frames;
    QssFxPOpenRecord fx;
    fx.userData = sound;
    QssGenericstreamOpenRecord r;
    r.memory = piece.data();
    r.memorySize = static_cast<int32_t>(piece.size());
    r.path = "tap.ombrile";
    r.midiPlayerRecord = &player;
    r.fxOpen = &fx;
    r.blockFormat = &format;
    r.context = sound;
    QssAppLibGenericstream* stream = createGenericstream(&r);
    ASSERT_NE(stream, nullptr);
    ASSERT_NE(stream->midiCompositionUnit(), nullptr);
    mm_cellinfo* x = cell(2, 0);
    x->data.contentPath = "tap.ombrile";
    x->data.skipState = 0;
    x->data.contentUnit = stream;
    bind(2, 0);
    app->trackRule[2] = QssAppRavelox::kTapTrackRule;
    start();

    const int second = kRate / format.frames;
    int64_t before = 0;
    for (int i = 0; i < second / 2; ++i) before += energy(renderBlock());
    EXPECT_EQ(before, 0) << "a listening voice is silent without input";

    ASSERT_TRUE(app->sendLiveMessage(0x90, 64, 110));
    int64_t held = 0;
    for (int i = 0; i < second; ++i) held += energy(renderBlock());
    EXPECT_GT(held, 0) << "the held note sounds";
    // Still sounding after longer than its release takes: the note lasts as long as it is held.
    for (int i = 0; i < 3 * second; ++i) renderBlock();
    int64_t late = 0;
    for (int i = 0; i < 4; ++i) late += energy(renderBlock());
    EXPECT_GT(late, 0);

    ASSERT_TRUE(app->sendLiveMessage(0x80, 64, 0));
    // The instrument's release rings on for a while; within four seconds a quarter second passes in silence.
    int quiet = 0;
    for (int i = 0; i < 4 * second && quiet < second / 4; ++i) quiet = energy(renderBlock()) == 0 ? quiet + 1 : 0;
    EXPECT_GE(quiet, second / 4) << "silent after the note-off";
}

}  // namespace
