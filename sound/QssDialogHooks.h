#pragma once
// The framework dialogs' way onto the sound-system context's open-dialog stack and to the host's soft keys.

// Installs the hooks of the dialog framework (idempotent).
void qssInstallDialogHostHooks();
