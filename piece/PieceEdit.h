#pragma once
// Undoable value edits of a piece document. The undo manager performs a new action with notify clear and redoes
// it with notify set, so the editor hears of undo and redo but not of its own edit.

#include "base/QvString.h"
#include "ui/QvUndoManager.h"

class Ombrile_File_ParameterInstance;

class OmbrileUndoParameterInstanceSetValue : public IQvUndoableAction {
public:
    // The old text is the value as formatted now, so weights and envelopes come back as they stand.
    OmbrileUndoParameterInstanceSetValue(Ombrile_File_ParameterInstance* value, const char* newText, int mode);
    bool perform(bool notify) override;
    bool undo() override;

    const QvString& getOldText() const { return oldText; }
    const QvString& getNewText() const { return newText; }

private:
    Ombrile_File_ParameterInstance* value;
    QvString newText;
    int mode;
    QvString oldText;
};

class OmbrileUndoParameterInstanceSetEnvelopeValueAtIndex : public IQvUndoableAction {
public:
    OmbrileUndoParameterInstanceSetEnvelopeValueAtIndex(Ombrile_File_ParameterInstance* value, int index,
                                                        double newValue);
    bool perform(bool notify) override;
    bool undo() override;

private:
    Ombrile_File_ParameterInstance* value;
    int index;
    double newValue;
    double oldValue;
};
