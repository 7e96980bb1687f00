#include "editors/EditorClipboard.h"

#include "base/QvPlatform.h"
#include "ui/QvStdDialogs.h"

void exportTextToClipboard(QvWidget* over, const char* text, const char* doneMessage) {
    if (text && *text && setClipboardText(text) == 0)
        showAlert(over, "Done!", doneMessage);
    else
        showAlert(over, "Export failed", "The clipboard did not take the data: nothing was exported.");
}
