#pragma once
// The screen's answer to the grid's equaliser cell: the editor of the application's master equaliser over
// the screen, started from the kept fxeq text, every change written into that text and heard in the next
// blocks. The options file keeps the text at shutdown. A kept text that is no parameter text (one starting
// with "<") opens the editor on its defaults and is replaced by their text.

class FxEditorModal;
class RaveloxScreen;

// Null when nothing opens.
FxEditorModal* openMasterEqualiserEditor(RaveloxScreen* screen);
