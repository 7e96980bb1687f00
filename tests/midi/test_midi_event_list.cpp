#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "midi/QvMidiEventList.h"

namespace {

// Time stamps and tags of a chain, in chain order.
std::vector<std::pair<int64_t, int32_t>> walk(const qv_midi_event* e) {
    std::vector<std::pair<int64_t, int32_t>> out;
    for (; e; e = e->next) out.emplace_back(e->time, e->tag);
    return out;
}

qv_midi_event* add(QvMidiEventList& list, int64_t time, int32_t tag) {
    qv_midi_event* e = list.addMessage(time, 0x90, 60, 100, 3);
    if (e) e->tag = tag;
    return e;
}

using Chain = std::vector<std::pair<int64_t, int32_t>>;

TEST(MidiEventList, InsertKeepsTimeOrderAndInsertionOrderForEqualTimes) {
    QvMidiEventList list;
    add(list, 10, 1);
    add(list, 20, 2);
    add(list, 20, 3);
    add(list, 30, 4);
    add(list, 20, 5);  // between the second 20 and 30
    add(list, 30, 6);  // same as the tail: appended
    add(list, 5, 7);   // earlier than the head: new head
    EXPECT_EQ(list.getCount(), 7);
    EXPECT_EQ(walk(list.getHead()), (Chain{{5, 7}, {10, 1}, {20, 2}, {20, 3}, {20, 5}, {30, 4}, {30, 6}}));
}

TEST(MidiEventList, TakeUntil) {
    struct Case {
        int64_t t;
        Chain taken;
        Chain left;
    };
    const Case cases[] = {
        {25, {{10, 1}, {20, 2}, {20, 3}}, {{30, 4}}},   {9, {}, {{10, 1}, {20, 2}, {20, 3}, {30, 4}}},
        {-5, {}, {{10, 1}, {20, 2}, {20, 3}, {30, 4}}}, {30, {{10, 1}, {20, 2}, {20, 3}, {30, 4}}, {}},
        {-1, {{10, 1}, {20, 2}, {20, 3}, {30, 4}}, {}},
    };
    for (const Case& c : cases) {
        QvMidiEventList list;
        add(list, 10, 1);
        add(list, 20, 2);
        add(list, 20, 3);
        add(list, 30, 4);
        qv_midi_event* chain = list.takeUntil(c.t);
        EXPECT_EQ(walk(chain), c.taken) << c.t;
        EXPECT_EQ(walk(list.getHead()), c.left) << c.t;
        EXPECT_EQ(list.getCount(), static_cast<int32_t>(c.left.size())) << c.t;
        QvMidiEventList::deleteEvents(chain);
        // What is left is still a proper list.
        add(list, 40, 9);
        EXPECT_EQ(list.getCount(), static_cast<int32_t>(c.left.size()) + 1);
    }
    QvMidiEventList empty;
    EXPECT_EQ(empty.takeUntil(-1), nullptr);
    EXPECT_EQ(empty.takeUntil(100), nullptr);
}

TEST(MidiEventList, ShortAndLongMessages) {
    QvMidiEventList list;
    const uint8_t five[5] = {0xF0, 0x7E, 0x7F, 0x09, 0x01};
    EXPECT_EQ(list.addShortEvent(0, five, 5), nullptr);
    EXPECT_EQ(list.getCount(), 0);

    qv_midi_event* longEvent = list.addEvent(7, five, 5);
    ASSERT_NE(longEvent, nullptr);
    ASSERT_NE(longEvent->data, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(longEvent->data, longEvent->data + 5), std::vector<uint8_t>(five, five + 5));
    EXPECT_EQ(std::vector<uint8_t>(longEvent->bytes, longEvent->bytes + 4), std::vector<uint8_t>(five, five + 4));

    qv_midi_event* shortEvent = list.addEvent(3, five, 2);
    ASSERT_NE(shortEvent, nullptr);
    EXPECT_EQ(shortEvent->data, nullptr);
    EXPECT_EQ(shortEvent->length, 2);
    EXPECT_EQ(shortEvent->bytes[0], 0xF0);
    EXPECT_EQ(shortEvent->bytes[1], 0x7E);
    EXPECT_EQ(shortEvent->bytes[2], 0);

    qv_midi_event* message = list.addMessage(1, 0xC2, 5, 0, 2);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->bytes[0], 0xC2);
    EXPECT_EQ(message->bytes[1], 5);
    EXPECT_EQ(list.addMessage(1, 0x90, 1, 2, 5), nullptr);
    EXPECT_EQ(list.getCount(), 3);
}

TEST(MidiEventList, MoveAllToFollowsEqualTimesOfTheTarget) {
    QvMidiEventList from, to, empty;
    empty.moveAllTo(&to);
    EXPECT_EQ(to.getCount(), 0);
    add(to, 10, 1);
    add(to, 20, 2);
    add(from, 20, 3);
    add(from, 5, 4);
    add(from, 20, 5);
    from.moveAllTo(&to);
    EXPECT_EQ(from.getCount(), 0);
    EXPECT_EQ(from.getHead(), nullptr);
    EXPECT_EQ(to.getCount(), 5);
    EXPECT_EQ(walk(to.getHead()), (Chain{{5, 4}, {10, 1}, {20, 2}, {20, 3}, {20, 5}}));
    add(from, 1, 6);  // the emptied list works again
    EXPECT_EQ(walk(from.getHead()), (Chain{{1, 6}}));
}

struct Counted : QvMidiEventAttachment {
    explicit Counted(int* d) : deleted(d) {}
    ~Counted() override { ++*deleted; }
    int* deleted;
};

TEST(MidiEventList, AttachmentIsDeletedWithItsEventUnlessTakenOver) {
    int deleted = 0;
    QvMidiEventList list;
    add(list, 1, 0)->attachment = new Counted(&deleted);
    qv_midi_event* kept = add(list, 2, 0);
    auto* takenOver = new Counted(&deleted);
    kept->attachment = takenOver;
    qv_midi_event* chain = list.takeUntil(-1);
    chain->next->attachment = nullptr;  // the consumer takes the second one over
    QvMidiEventList::deleteEvents(chain);
    EXPECT_EQ(deleted, 1);
    delete takenOver;
    add(list, 3, 0)->attachment = new Counted(&deleted);
    list.clear();
    EXPECT_EQ(deleted, 3);
}

TEST(MidiEventList, EventsBeyondThePoolStillWork) {
    QvMidiEventList list;
    for (int i = 6000; i > 0; --i) ASSERT_NE(add(list, i, i), nullptr);
    EXPECT_EQ(list.getCount(), 6000);
    qv_midi_event* chain = list.takeUntil(3000);
    int64_t expected = 1;
    for (qv_midi_event* e = chain; e; e = e->next) EXPECT_EQ(e->time, expected++);
    EXPECT_EQ(expected, 3001);
    QvMidiEventList::deleteEvents(chain);
    EXPECT_EQ(list.getCount(), 3000);
}

TEST(MidiNoteStateTable, CountsFollowStateChanges) {
    MidiNoteStateTable table;
    table.clear();
    const uint8_t on[] = {0x93, 60, 100}, onAgain[] = {0x93, 60, 90}, onVel0[] = {0x93, 60, 0}, off[] = {0x83, 62, 0},
                  other[] = {0xB3, 60, 100}, on2[] = {0x93, 62, 1}, broken[] = {0x93, 200, 1};
    table.trackMessage(on);
    table.trackMessage(onAgain);
    EXPECT_EQ(table.counts[3], 1);
    table.trackMessage(other);
    table.trackMessage(broken);
    EXPECT_EQ(table.counts[3], 1);
    table.trackMessage(on2);
    EXPECT_EQ(table.counts[3], 2);
    table.trackMessage(onVel0);
    EXPECT_EQ(table.states[3][60], 0);
    table.trackMessage(off);
    table.trackMessage(off);
    EXPECT_EQ(table.counts[3], 0);
    EXPECT_EQ(table.states[3][62], 0);
    // A count never drops below 0, even when states and counts disagree.
    table.states[5][1] = 1;
    table.setNoteState(0, 5, 1);
    EXPECT_EQ(table.counts[5], 0);
}

TEST(MidiNoteName, Table) {
    const std::pair<int, std::string> cases[] = {{0, "C-1"},  {12, "C0"}, {60, "C4"}, {61, "C#4"},
                                                 {127, "G9"}, {128, "?"}, {-1, "?"}};
    for (const auto& [note, name] : cases) EXPECT_EQ(midiNoteName(note), name) << note;
}

}  // namespace
