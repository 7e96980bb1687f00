#pragma once
// What the program's command line and the texts handed in from outside mean: the size words of the window,
// and the URL or file that becomes the request to open a mix.

class QvContext;
class QvString;
struct PendingOpenRequest;

struct RaveloxWindowSize {
    int width = 480;
    int height = 690;
};

// The size words of a command line: words are parted by spaces; "w=<n>" and "h=<n>" (lower case only) set
// the width and the height from the decimal number the word starts with after the "="; a number below 1
// leaves what was there, and a later word wins.
RaveloxWindowSize readWindowSize(const char* commandLine);

// The desktop's and the command line's forms of a text brought to the one the mixer reads: quotes
// removed, "ravelox:///?" and "wembric:///?" without their third slash, and a file:// URL as its decoded path.
void normaliseOpenText(QvString& text);

// Normalises the text and, when it is a mix URL or a readable ".ravelox" or ".wembric" file of the context's
// file system, leaves it in the slot: a URL to play under the name "Ravelox", a file's bytes under its name
// without playing. Anything else leaves the slot as it was.
void handleOpenText(QvContext* context, QvString& text, PendingOpenRequest& slot);
