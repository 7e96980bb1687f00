#include "editors/EditorSoftKeys.h"

#include "sound/QssContext.h"
#include "ui/QvKeys.h"
#include "ui/QvWidget.h"

EditorAnswer editorAnswerOf(const QvKeyEvent* event) {
    if (!event) return EditorAnswer::None;
    switch (event->code) {
    case QV_KEY_SOFT_OK: return EditorAnswer::Ok;
    case QV_KEY_ESCAPE:
    case QV_KEY_SOFT_CANCEL: return EditorAnswer::Cancel;
    default: return EditorAnswer::None;
    }
}

void setEditorSoftKeys(const QvWidget* widget) {
    QssContext* sound = widget ? widget->getSoundContext() : nullptr;
    if (QssHostMenuClass* menu = sound ? sound->hostMenu() : nullptr)
        menu->setSoftKeys("OK", "OK", QV_KEY_SOFT_OK, "Cancel", "Cancel", QV_KEY_SOFT_CANCEL);
}
