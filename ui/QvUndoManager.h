#pragma once
// The undo history of an editor: an owning list of undoable actions with their descriptions and the index of the
// last action in effect. Used on the user-interface thread only; it has no lock.

#include <memory>
#include <vector>

#include "base/QvString.h"

class IQvUndoableAction {
public:
    virtual ~IQvUndoableAction() = default;
    // Performs the action; notify is false on the first perform and true on a redo, so that only undo and redo
    // reach the editor that made the edit.
    virtual bool perform(bool notify) = 0;
    virtual bool undo() = 0;
};

class QvUndoManager {
public:
    QvUndoManager() = default;
    virtual ~QvUndoManager();
    QvUndoManager(const QvUndoManager&) = delete;
    QvUndoManager& operator=(const QvUndoManager&) = delete;

    // Takes ownership of the action. When it performs, the redo tail is dropped and the action recorded;
    // otherwise it is deleted. Answers what the action answered.
    bool perform(IQvUndoableAction* action, const char* description);
    // Deletes every action and description; the index becomes -1.
    void clear();

    bool canUndo() const { return current >= 0; }
    bool canRedo() const { return current + 1 < static_cast<int>(descriptions.size()); }
    // A failed undo drops the whole history: the actions before it may depend on the state it failed to restore.
    bool undo();
    // The index moves onto the action whatever it answers, so a failed redo can still be undone.
    bool redo();

    int getCurrentIndex() const { return current; }
    int getCount() const { return static_cast<int>(actions.size()); }
    // The description of the action at an index, or null.
    const char* descriptionAt(int index) const;

private:
    std::vector<std::unique_ptr<IQvUndoableAction>> actions;
    std::vector<QvString> descriptions;
    int current = -1;
};
