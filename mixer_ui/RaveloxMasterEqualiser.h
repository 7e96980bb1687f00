#pragma once
// The screen's answer to the grid's equaliser cell: the editor of the application's master equaliser over
// the screen, started from the kept fxeq text, every change written into that text and heard in the next
// blocks. The options file keeps the text at shutdown. A kept text that is no parameter text (one starting
// with "<") opens the editor on its defaults and is replaced by their text. While the editor is open the
// application counts it as its equaliser editor.

class FxEditorModal;
class QssAppRavelox;
class RaveloxScreen;

// Null when nothing opens (also while the editor is open already).
FxEditorModal* openMasterEqualiserEditor(RaveloxScreen* screen);
// The open editor's launcher, else null.
FxEditorModal* masterEqualiserLauncher(QssAppRavelox* app);
// The screen closing down: the open editor, if any, goes without an answer.
void discardMasterEqualiserEditor(QssAppRavelox* app);
