// The older engine's object list: order, ownership by removal mode, snapshots and walkers.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "base/QvBase.h"
#include "legacy/UlvList.h"

namespace {

struct Tracked : ZBaseObject {
    explicit Tracked(int id, std::vector<int>* deleted = nullptr) : id(id), deleted(deleted) {}
    ~Tracked() override {
        if (deleted) deleted->push_back(id);
    }
    int id;
    std::vector<int>* deleted;
};

std::vector<int> forward(UlvList& list) {
    std::vector<int> ids;
    UlvListWalker w(&list);
    while (Tracked* t = nextAs<Tracked>(w)) ids.push_back(t->id);
    return ids;
}

std::vector<int> backward(UlvList& list) {
    std::vector<int> ids;
    UlvListWalker w;
    w.setListFromTail(&list);
    while (Tracked* t = previousAs<Tracked>(w)) ids.push_back(t->id);
    return ids;
}

TEST(UlvList, PrependAppendOrderBothWays) {
    Tracked a(1), b(2), c(3);
    UlvList list;
    list.prepend(&a);
    list.prepend(&b);
    list.append(&c);
    EXPECT_EQ(forward(list), (std::vector<int>{2, 1, 3}));
    EXPECT_EQ(backward(list), (std::vector<int>{3, 1, 2}));
    EXPECT_EQ(list.count, 3);
    list.removeAll();  // a list without a delete operation only unlinks
    EXPECT_EQ(list.head, nullptr);
    EXPECT_EQ(list.tail, nullptr);
}

TEST(UlvList, ModeNDeletesAnyOtherModeOnlyUnlinks) {
    std::vector<int> deleted;
    auto* x = new Tracked(1, &deleted);
    auto* y = new Tracked(2, &deleted);
    auto* z = new Tracked(3, &deleted);
    {
        UlvList owning(deleteEngineObject);
        owning.append(x);
        owning.append(y);
        owning.append(z);
        owning.remove(y, 'F');
        EXPECT_TRUE(deleted.empty());
        EXPECT_EQ(forward(owning), (std::vector<int>{1, 3}));
        owning.remove(x, 'N');
        EXPECT_EQ(deleted, (std::vector<int>{1}));
        EXPECT_EQ(owning.count, 1);
        owning.remove(x, 'N');  // no longer held: nothing happens
        owning.removeElement(nullptr, 'N');
        EXPECT_EQ(deleted.size(), 1u);
    }
    EXPECT_EQ(deleted, (std::vector<int>{1, 3}));  // destroying the list deleted what it still held
    delete y;

    Tracked kept(4, &deleted);
    UlvList borrowing;
    borrowing.append(&kept);
    borrowing.remove(&kept, 'N');
    EXPECT_EQ(deleted.size(), 3u);
    EXPECT_EQ(borrowing.count, 0);
}

TEST(UlvList, SameObjectTwiceRemovesTheOneNearerTheHead) {
    Tracked a(1), b(2);
    UlvList list;
    list.append(&a);
    list.append(&b);
    list.append(&a);
    list.remove(&a, 'F');
    EXPECT_EQ(forward(list), (std::vector<int>{2, 1}));
    EXPECT_EQ(list.head->prev, nullptr);
    EXPECT_EQ(list.tail->next, nullptr);
}

// Long lists keep their order and their ownership through removals anywhere and through new elements
// that take the places of removed ones.
TEST(UlvList, LongListsRemoveFromAnywhereAndGrowAgain) {
    std::vector<int> deleted;
    std::vector<int> expected;
    {
        UlvList list(deleteEngineObject);
        list.reserve(10);
        std::vector<Tracked*> items;
        for (int id = 0; id < 300; ++id) {
            items.push_back(new Tracked(id, &deleted));
            if (id % 2 == 0) list.append(items.back());
            else list.prepend(items.back());
        }
        for (int id = 299; id >= 1; id -= 2) expected.push_back(id);
        for (int id = 0; id < 300; id += 2) expected.push_back(id);
        ASSERT_EQ(forward(list), expected);
        // Every third from the middle outwards, then the ends.
        std::vector<int> gone;
        for (size_t i = 1; i < expected.size() - 1; i += 3) gone.push_back(expected[i]);
        gone.push_back(expected.front());
        gone.push_back(expected.back());
        for (int id : gone) list.remove(items[static_cast<size_t>(id)], 'N');
        std::vector<int> kept;
        for (int id : expected) {
            if (std::find(gone.begin(), gone.end(), id) == gone.end()) kept.push_back(id);
        }
        EXPECT_EQ(deleted, gone);
        EXPECT_EQ(list.count, static_cast<int32_t>(kept.size()));
        EXPECT_EQ(forward(list), kept);
        EXPECT_EQ(backward(list), std::vector<int>(kept.rbegin(), kept.rend()));
        for (int id = 300; id < 400; ++id) {
            list.append(new Tracked(id, &deleted));
            kept.push_back(id);
        }
        EXPECT_EQ(forward(list), kept);
        EXPECT_EQ(list.head->prev, nullptr);
        EXPECT_EQ(list.tail->next, nullptr);
        deleted.clear();
        expected = kept;
    }
    EXPECT_EQ(deleted, expected);  // the list deletes what it holds from head to tail

    // Emptied and filled again, a list behaves as a new one.
    UlvList reused(deleteEngineObject);
    for (int round = 0; round < 3; ++round) {
        deleted.clear();
        for (int id = 0; id < 20; ++id) reused.append(new Tracked(id, &deleted));
        reused.removeAll();
        EXPECT_EQ(deleted.size(), 20u);
        EXPECT_EQ(reused.count, 0);
        EXPECT_EQ(reused.head, nullptr);
    }
}

TEST(UlvList, ArraySnapshotEndsWithNull) {
    UlvList list;
    list.buildArray();
    ASSERT_NE(list.array, nullptr);
    EXPECT_EQ(list.array[0], nullptr);
    Tracked a(1), b(2), c(3);
    list.append(&a);
    list.append(&b);
    list.append(&c);
    list.buildArray();  // releases the first snapshot (the sanitizer would see a leak otherwise)
    EXPECT_EQ(list.array[0], &a);
    EXPECT_EQ(list.array[2], &c);
    EXPECT_EQ(list.array[3], nullptr);
}

TEST(UlvListWalker, SurvivesRemovalOfCurrentAndCopiesStepIndependently) {
    Tracked a(1), b(2), c(3);
    UlvList list;
    list.append(&a);
    list.append(&b);
    list.append(&c);
    UlvListWalker w(&list);
    EXPECT_EQ(w.next(), &a);
    EXPECT_EQ(w.next(), &b);
    list.remove(&b, 'F');
    EXPECT_EQ(w.next(), &c);
    EXPECT_EQ(w.next(), nullptr);

    w.rewind();
    EXPECT_EQ(w.next(), &a);
    UlvListWalker copy;
    copy.copyFrom(w);
    EXPECT_EQ(copy.next(), &c);
    EXPECT_EQ(copy.next(), nullptr);
    EXPECT_EQ(w.next(), &c);

    UlvListWalker unattached;
    unattached.rewind();
    EXPECT_EQ(unattached.next(), nullptr);
    unattached.setListFromTail(nullptr);
    EXPECT_EQ(unattached.previous(), nullptr);
}

TEST(UlvListWalker, StopsAtANullObject) {
    Tracked a(1), c(3);
    UlvList list;
    list.append(&a);
    list.append(nullptr);
    list.append(&c);
    EXPECT_EQ(forward(list), (std::vector<int>{1}));
}

}  // namespace
