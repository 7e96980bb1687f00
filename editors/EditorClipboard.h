#pragma once
// The Export of the editors: a text onto the clipboard, and a box that tells whether it went there.

class QvWidget;

// "Done!" with doneMessage when the clipboard took the text; "Export failed" and why when it did not, or when
// there was no text to give it.
void exportTextToClipboard(QvWidget* over, const char* text, const char* doneMessage);
