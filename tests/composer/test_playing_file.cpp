#include <gtest/gtest.h>

#include <vector>

#include "composer/FxPOmbrile.h"
#include "composer/ObComposer.h"
#include "composer/ObLua.h"
#include "composer/ObPiece.h"
#include "composer/ObPlayingFile.h"
#include "composer/ObVoice.h"
#include "piece/OmbrileFile.h"

namespace {

struct Msg {
    int64_t time;
    int status, d1, d2;
    bool operator==(const Msg& o) const { return time == o.time && status == o.status && d1 == o.d1 && d2 == o.d2; }
};

std::vector<Msg> messages(const QvMidiEventList* list) {
    std::vector<Msg> out;
    for (qv_midi_event* e = list ? list->getHead() : nullptr; e; e = e->next)
        out.push_back({e->time, e->bytes[0], e->bytes[1], e->bytes[2]});
    return out;
}

class PlayingFileTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        installCompositionRuntime();
    }

    void SetUp() override {
        // 3 s at 120 beats a minute: two 4:4 bars, the end at 7680 units.
        Ombrile_File_ObjectInstance* p = doc.objectByType(kPieceTypePiece)->instanceAt(1);
        for (auto [id, text] : {std::pair{10, "120"},
                                {11, "0"},
                                {15, "3"},
                                {16, "0"},
                                {17, "0"},
                                {18, "0"},
                                {324, "Seconds"},
                                {14, "4:4"}})
            p->parameterInstanceById(id)->setValue(text);
    }

    PlayingFile* play() {
        doc.startPlaying();
        return doc.getPlayingFile();
    }

    Ombrile_File doc{nullptr, nullptr, 0};
};

TEST_F(PlayingFileTest, StartPostsChannelResetsLast) {
    EXPECT_EQ(firstUsedChannel(&doc), -1);
    PlayingFile* file = play();
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->playState(), PlayingFile::kPlaying);
    ASSERT_NE(file->getComposer(), nullptr);
    EXPECT_EQ(file->getComposer()->getPlayingFile(), file);
    std::vector<Msg> all = messages(file->getPostedEvents());
    ASSERT_GE(all.size(), 32u);
    std::vector<Msg> expected;
    for (int c = 0; c < 16; ++c) {
        expected.push_back({0, 0xB0 | c, 123, 0});
        expected.push_back({0, 0xB0 | c, 121, 0});
    }
    // Whatever the runtime posted while it was built comes first.
    EXPECT_EQ(std::vector<Msg>(all.end() - 32, all.end()), expected);
    EXPECT_EQ(file->pieceEndMs(), 4000);
    EXPECT_EQ(firstUsedChannel(&doc), 0);
    for (int c : {0, 9, 15}) EXPECT_EQ(file->bendSensitivity(c), 2);
}

TEST_F(PlayingFileTest, TheSpanThatReachesTheEndEndsPlayWithoutHangingNotes) {
    PlayingFile* file = play();
    ASSERT_NE(file, nullptr);
    Composer* composer = file->getComposer();
    QvMidiEventList queue;
    int64_t t = 0;
    for (; t + 1920 < 7680; t += 1920) {
        file->renderSpan(0, t, t + 1920, &queue, false);
        EXPECT_EQ(file->playState(), PlayingFile::kPlaying);
    }
    EXPECT_EQ(file->getPostedEvents()->getCount(), 0);  // moved into the queue span by span

    // Left behind by earlier blocks: a note still sounding (its note-off comes after the end), a note-on that
    // would only start after the end, and a note already emitted and held.
    queue.addMessage(8000, 0x81, 50, 64, 3);
    queue.addMessage(9000, 0x91, 52, 100, 3);
    composer->emittedHeldNotes().setNoteState(1, 4, 70);

    file->renderSpan(0, t, t + 1920, &queue, false);  // 5760..7680 reaches the end at 7680
    EXPECT_EQ(file->playState(), PlayingFile::kEnded);
    // Composed up to the end: the last step lies before it.
    EXPECT_EQ(composer->time, 7680);
    std::vector<Msg> all = messages(&queue);
    for (const Msg& m : all) EXPECT_LE(m.time, t + 1920);
    auto has = [&](int status, int note) {
        for (const Msg& m : all)
            if (m.status == status && m.d1 == note) return true;
        return false;
    };
    EXPECT_TRUE(has(0x81, 50));
    EXPECT_FALSE(has(0x91, 52));
    EXPECT_TRUE(has(0x84, 70));
    EXPECT_EQ(composer->emittedHeldNotes().counts[4], 0);

    // Once ended, a span only passes on what was posted.
    queue.clear();
    file->postMidiEvent(100, 0xB2, 7, 99, 3);
    file->renderSpan(0, 7680, 9600, &queue, false);
    EXPECT_EQ(messages(&queue), (std::vector<Msg>{{100, 0xB2, 7, 99}}));
    EXPECT_EQ(composer->time, 7680);
    EXPECT_EQ(file->getLastSpanStart(), 7680);
}

TEST_F(PlayingFileTest, StopHandsOverTheNoteOffs) {
    PlayingFile* file = play();
    ASSERT_NE(file, nullptr);
    QvMidiEventList queue;
    file->renderSpan(0, 0, 1920, &queue, false);
    file->getComposer()->emittedHeldNotes().setNoteState(1, 3, 61);
    file->postMidiEvent(10, 0xB0, 20, 1, 3);  // not a silencing message
    file->postMidiEvent(10, 0x93, 62, 90, 3);
    file->postMidiEvent(10, 0x83, 50, 0, 3);  // posted before the stop: stale

    QvMidiEventList sink;
    file->stop(&sink);
    EXPECT_EQ(file->playState(), PlayingFile::kNotStarted);
    EXPECT_EQ(file->getComposer(), nullptr);
    EXPECT_EQ(file->getPostedEvents(), nullptr);
    std::vector<Msg> all = messages(&sink);
    bool noteOff = false;
    for (const Msg& m : all) {
        EXPECT_TRUE((m.status & 0xF0) == 0x80 || ((m.status & 0xF0) == 0xB0 && m.d1 != 20)) << m.status;
        noteOff |= m.status == 0x83 && m.d1 == 61;
        EXPECT_FALSE(m.status == 0x83 && m.d1 == 50);  // the stale one; voices may sound note 50 themselves
        EXPECT_GT(m.time, 0);  // none of the start's resets
    }
    EXPECT_TRUE(noteOff);
    // Without a composer every operation is inert.
    file->renderSpan(0, 0, 1920, &queue, false);
    file->postMidiEvent(0, 0x90, 1, 1, 3);
    file->recomputeLength();
    EXPECT_EQ(file->pieceEndMs(), 0);
    EXPECT_EQ(firstUsedChannel(&doc), -1);
}

TEST_F(PlayingFileTest, PostedBytesAreSevenBit) {
    PlayingFile* file = play();
    ASSERT_NE(file, nullptr);
    file->getPostedEvents()->clear();
    file->postMidiEvent(5, 0xB1, 130, 255, 3);
    file->postMidiEvent(5, 0x7F, 1, 1, 3);
    EXPECT_EQ(messages(file->getPostedEvents()), (std::vector<Msg>{{5, 0xB1, 2, 127}}));
}

TEST_F(PlayingFileTest, LengthChangeDuringPlayIsRecomputed) {
    PlayingFile* file = play();
    ASSERT_NE(file, nullptr);
    doc.objectByType(kPieceTypePiece)->instanceAt(1)->parameterInstanceById(15)->setValue("5");
    doc.redrawPieceLength();
    EXPECT_EQ(file->getComposer()->lengthTicks, 720);  // 600 ticks up to three bars
    EXPECT_EQ(file->pieceEndMs(), 6000);
}

}  // namespace
