#include "piece/PieceEdit.h"

#include "piece/OmbrileFile.h"
#include "piece/PieceParameterTable.h"

// ---------------------------------------------------------------------------------------------------------
// Undo actions

OmbrileUndoParameterInstanceSetValue::OmbrileUndoParameterInstanceSetValue(Ombrile_File_ParameterInstance* value,
                                                                           const char* newText, int mode)
    : value(value), newText(newText), mode(mode) {
    if (value) {
        char buffer[1000];
        oldText = value->formatValue(buffer, sizeof(buffer));
    }
}

bool OmbrileUndoParameterInstanceSetValue::perform(bool notify) {
    if (!value) return false;
    bool ok = value->setValue(newText.c_str(), mode);
    if (notify) {
        if (Ombrile_File* document = value->getDocument()) document->notifyChanged(value);
    }
    return ok;
}

bool OmbrileUndoParameterInstanceSetValue::undo() {
    if (!value) return false;
    bool ok = value->setValue(oldText.c_str(), mode);
    if (Ombrile_File* document = value->getDocument()) document->notifyChanged(value);
    return ok;
}

OmbrileUndoParameterInstanceSetEnvelopeValueAtIndex::OmbrileUndoParameterInstanceSetEnvelopeValueAtIndex(
    Ombrile_File_ParameterInstance* value, int index, double newValue)
    : value(value), index(index), newValue(newValue), oldValue(value ? value->envelopeValueAt(index) : 0.0) {}

bool OmbrileUndoParameterInstanceSetEnvelopeValueAtIndex::perform(bool notify) {
    if (!value) return false;
    value->setEnvelopeValueAt(index, newValue);
    if (notify) {
        if (Ombrile_File* document = value->getDocument()) document->notifyChanged(value);
    }
    return true;
}

bool OmbrileUndoParameterInstanceSetEnvelopeValueAtIndex::undo() {
    if (!value) return false;
    value->setEnvelopeValueAt(index, oldValue);
    if (Ombrile_File* document = value->getDocument()) document->notifyChanged(value);
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// Edits of the document

namespace {

QvString editDescription(Ombrile_File_ParameterInstance* value) {
    QvString description("Set ");
    description.append(value->getName());
    return description;
}

}  // namespace

Ombrile_File_ObjectInstance* Ombrile_File::addNewInstance(Ombrile_File_Object* object, const char* baseName,
                                                          Ombrile_File_ObjectInstance* after) {
    undoManager.clear();
    if (!object) return nullptr;
    return object->addInstance(baseName, true, true, after);
}

bool Ombrile_File::renameInstance(Ombrile_File_ObjectInstance* instance, const char* name) {
    undoManager.clear();
    if (!instance) return false;
    return instance->rename(name, 1);
}

void Ombrile_File::removeInstance(Ombrile_File_ObjectInstance* instance) {
    undoManager.clear();
    deleteInstance(instance);
}

bool Ombrile_File::setValueUndoable(Ombrile_File_ParameterInstance* value, const char* text, int mode) {
    if (!value) return false;
    if (mode == 2) return value->setValue(text, mode);
    QvString description = editDescription(value);
    return undoManager.perform(new OmbrileUndoParameterInstanceSetValue(value, text, mode), description.c_str());
}

bool Ombrile_File::setEnvelopeValueUndoable(Ombrile_File_ParameterInstance* value, int index, double newValue) {
    if (!value) return false;
    QvString description = editDescription(value);
    return undoManager.perform(new OmbrileUndoParameterInstanceSetEnvelopeValueAtIndex(value, index, newValue),
                               description.c_str());
}

// ---------------------------------------------------------------------------------------------------------
// Rule overrides

void Ombrile_File::applyOverride(bool on, const char* valueText, int ruleType, int valueParameterId,
                                 int voiceParameterId, bool& switchField) {
    lockSoundSystem();
    if (on) {
        Ombrile_File_ObjectInstance* hidden = findOrAddInstance(ruleType, kOmbrileOverrideRuleName, true);
        Ombrile_File_ParameterInstance* value = hidden ? hidden->parameterInstanceById(valueParameterId) : nullptr;
        if (value) value->setValue(valueText, 0);
    }
    if (on != switchField) {
        switchField = on;
        // Setting each voice's rule reference to itself makes its setter bind anew: to the hidden rule while the
        // switch is on, to the named rule once it is off.
        if (Ombrile_File_Object* voices = objectByType(kPieceTypeVoice)) {
            for (auto* n = voices->getInstances().firstNode(); n; n = n->next) {
                Ombrile_File_ParameterInstance* reference =
                    n->element ? n->element->parameterInstanceById(voiceParameterId) : nullptr;
                if (!reference) continue;
                QvString current(reference->getText());
                reference->setValue(current.c_str(), 0);
            }
        }
    }
    unlockSoundSystem();
}

void Ombrile_File::setHarmonyRuleOverride(bool on, const char* valueText) {
    applyOverride(on, valueText, kPieceTypeHarmonyRule, 5, 62, harmonyOverride);
}

void Ombrile_File::setScaleRuleOverride(bool on, const char* valueText) {
    // While the mixer holds the lock, no scale may be forced on the piece.
    if (scaleOverrideLock) on = false;
    applyOverride(on, valueText, kPieceTypeScaleRule, 7, 64, scaleOverride);
}
