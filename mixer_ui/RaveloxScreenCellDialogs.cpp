// The screen's openers of the cell dialogs. Each dialog brings soft keys of its own; the screen's come back
// when the last dialog has gone.
#include "mixer/QssAppRavelox.h"
#include "mixer_ui/RaveloxContentDialog.h"
#include "mixer_ui/RaveloxSampleBrowse.h"
#include "mixer_ui/RaveloxScreen.h"
#include "mixer_ui/RaveloxTempoRootDialog.h"

void RaveloxScreen::openContentDialog(const RaveloxContentDialogOpen& open) {
    if (!app || closingDown) return;
    keysOwed = true;
    showContentDialog(*this, open);
}

void RaveloxScreen::openSampleBrowser(int selectorId, QssAppRavelox* receiver) {
    if (!app || closingDown) return;
    keysOwed = true;
    showSampleBrowser(*this, receiver, selectorId);
}

bool RaveloxScreen::openCellDialog(int dialog) {
    if (dialog != IRaveloxUi::kTempoRootDialog) return false;
    if (app && !closingDown) {
        keysOwed = true;
        showTempoRootDialog(*this);
    }
    return true;
}
