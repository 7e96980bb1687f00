#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/QvUndoManager.h"

namespace {

// Records every call in a shared journal; answers are scripted per action.
struct Journal {
    std::vector<std::string> calls;
    int deleted = 0;
};

class FakeAction : public IQvUndoableAction {
public:
    FakeAction(Journal& j, const char* name, bool performOk = true, bool undoOk = true)
        : journal(j), name(name), performOk(performOk), undoOk(undoOk) {}
    ~FakeAction() override { ++journal.deleted; }
    bool perform(bool notify) override {
        journal.calls.push_back(name + (notify ? ":redo" : ":do"));
        bool ok = performOk;
        if (performFailsAfterFirst) performOk = false;
        return ok;
    }
    bool undo() override {
        journal.calls.push_back(name + ":undo");
        return undoOk;
    }
    Journal& journal;
    std::string name;
    bool performOk;
    bool undoOk;
    bool performFailsAfterFirst = false;
};

TEST(UndoManager, FreshManagerOffersNothing) {
    QvUndoManager m;
    EXPECT_FALSE(m.canUndo());
    EXPECT_FALSE(m.canRedo());
    EXPECT_FALSE(m.undo());
    EXPECT_FALSE(m.redo());
    EXPECT_EQ(m.getCurrentIndex(), -1);
    EXPECT_FALSE(m.perform(nullptr, "x"));
}

TEST(UndoManager, PerformUndoRedoWalkTheHistory) {
    Journal j;
    QvUndoManager m;
    EXPECT_TRUE(m.perform(new FakeAction(j, "a"), "Set A"));
    EXPECT_TRUE(m.perform(new FakeAction(j, "b"), "Set B"));
    EXPECT_TRUE(m.perform(new FakeAction(j, "c"), "Set C"));
    EXPECT_STREQ(m.descriptionAt(2), "Set C");
    EXPECT_EQ(m.descriptionAt(3), nullptr);
    EXPECT_TRUE(m.undo());
    EXPECT_TRUE(m.undo());
    EXPECT_TRUE(m.canUndo());
    EXPECT_TRUE(m.canRedo());
    EXPECT_TRUE(m.redo());  // the second action again
    EXPECT_EQ(j.calls, (std::vector<std::string>{"a:do", "b:do", "c:do", "c:undo", "b:undo", "b:redo"}));
    EXPECT_EQ(m.getCurrentIndex(), 1);
}

TEST(UndoManager, NewActionDropsTheRedoTail) {
    Journal j;
    QvUndoManager m;
    m.perform(new FakeAction(j, "a"), "A");
    m.perform(new FakeAction(j, "b"), "B");
    m.undo();
    EXPECT_TRUE(m.perform(new FakeAction(j, "c"), "C"));
    EXPECT_EQ(j.deleted, 1);  // b went
    EXPECT_EQ(m.getCount(), 2);
    EXPECT_STREQ(m.descriptionAt(1), "C");
    EXPECT_FALSE(m.canRedo());
}

TEST(UndoManager, FailedPerformIsNotRecorded) {
    Journal j;
    QvUndoManager m;
    m.perform(new FakeAction(j, "a"), "A");
    m.undo();  // a redo tail exists; a failed action must not drop it
    EXPECT_FALSE(m.perform(new FakeAction(j, "bad", false), "Bad"));
    EXPECT_EQ(j.deleted, 1);
    EXPECT_EQ(m.getCount(), 1);
    EXPECT_TRUE(m.canRedo());
}

TEST(UndoManager, FailedUndoEmptiesTheHistory) {
    Journal j;
    QvUndoManager m;
    m.perform(new FakeAction(j, "a"), "A");
    m.perform(new FakeAction(j, "b", true, false), "B");
    EXPECT_FALSE(m.undo());
    EXPECT_EQ(j.deleted, 2);  // a could have been undone, yet it is gone too
    EXPECT_FALSE(m.canUndo());
    EXPECT_FALSE(m.canRedo());
    EXPECT_EQ(m.getCount(), 0);
}

TEST(UndoManager, FailedRedoKeepsHistoryAndStandsOnTheAction) {
    Journal j;
    QvUndoManager m;
    auto* a = new FakeAction(j, "a");
    a->performFailsAfterFirst = true;
    m.perform(a, "A");
    m.undo();
    EXPECT_FALSE(m.redo());
    EXPECT_EQ(m.getCurrentIndex(), 0);
    EXPECT_TRUE(m.undo());  // asks the failed action to undo
    EXPECT_EQ(j.calls.back(), "a:undo");
    EXPECT_EQ(j.deleted, 0);
}

}  // namespace
