#pragma once
// What the program's command line and the texts handed in from outside mean: the size words of the window,
// and the URL or file that becomes the request to open a mix.

#include <string>
#include <vector>

class QvContext;
class QvString;
struct PendingOpenRequest;

struct RaveloxWindowSize {
    int width = 480;
    int height = 690;
};

struct RaveloxCommandLine {
    RaveloxWindowSize size;
    std::string openText;  // the arguments that are no size words, parted by spaces
};

// The arguments of a start (the program's path not among them). An argument that is "w=<n>" or "h=<n>" (lower
// case only) as a whole sets the width or the height from the decimal number that starts after the "=",
// at most the largest screen's (a screen of 0 × 0: not measured); a number below 1 leaves what was there, and a later word wins. Words inside
// an argument (a file's own name) are never size words.
RaveloxCommandLine readCommandLine(const std::vector<std::string>& args, RaveloxWindowSize largestScreen);

// The arguments as one text that a later start hands over, and back: each is followed by a NUL byte, which no
// argument can hold.
std::string packArguments(const std::vector<std::string>& args);
std::vector<std::string> unpackArguments(const std::string& packed);

// The desktop's and the command line's forms of a text brought to the one the mixer reads: quotes
// removed, "ravelox:///?" and "wembric:///?" without their third slash, and a file:// URL as its decoded path.
void normaliseOpenText(QvString& text);

// Normalises the text and, when it is a mix URL or a ".ravelox" or ".wembric" file of the context's file
// system, leaves it in the slot: a URL to play under the name "Ravelox", a file's bytes under its name
// without playing. Only a regular file of at most 16 MiB is read, without waiting for anything; another kind
// (a folder, a pipe, a device) or a larger one leaves its name with no bytes, which the mixer reports as a
// failed open. Anything else, a missing file included, leaves the slot as it was.
void handleOpenText(QvContext* context, QvString& text, PendingOpenRequest& slot);
