#include "ui/QvUndoManager.h"

QvUndoManager::~QvUndoManager() {
    clear();
}

bool QvUndoManager::perform(IQvUndoableAction* action, const char* description) {
    if (!action) return false;
    std::unique_ptr<IQvUndoableAction> owned(action);
    if (!owned->perform(false)) return false;
    size_t keep = static_cast<size_t>(current + 1);
    if (actions.size() > keep) actions.resize(keep);
    if (descriptions.size() > keep) descriptions.resize(keep);
    actions.push_back(std::move(owned));
    descriptions.emplace_back(description);
    ++current;
    return true;
}

void QvUndoManager::clear() {
    // Actions may hold pointers into the document; drop them newest first, the reverse of their making.
    while (!actions.empty()) actions.pop_back();
    descriptions.clear();
    current = -1;
}

bool QvUndoManager::undo() {
    if (current < 0 || current >= static_cast<int>(actions.size())) return false;
    if (actions[static_cast<size_t>(current)]->undo()) {
        --current;
        return true;
    }
    clear();
    return false;
}

bool QvUndoManager::redo() {
    if (current + 1 >= static_cast<int>(actions.size())) return false;
    ++current;
    return actions[static_cast<size_t>(current)]->perform(true);
}

const char* QvUndoManager::descriptionAt(int index) const {
    if (index < 0 || index >= static_cast<int>(descriptions.size())) return nullptr;
    return descriptions[static_cast<size_t>(index)].c_str();
}
