#pragma once
// Content packs ("paks"): one folder below "quorvane/ravelox/paks" each, described by its pak.xml, and the tempo
// side files that tell the tempo and root of a single content file.
//
// pak.xml is one element read with the attribute scanners:
//   <pak displayname="..." hidden="0" root="D" tempo="90" scale="Major" outside="1" export="1" recordings="1"
//        pitchshift="1" timestretch="1"> </pak>
// Absent values: the display name is the folder name, no tempo (0) and no root (""), every flag 1. The flags
// say whether the pak, while current, takes content of other paks (outside) and recordings (recordings), and
// whether its own content may go into other paks at all (export), into a pak of another root (pitchshift) or
// of another tempo (timestretch).
//
// A side file is "<ravelox_meta path=... tempo=... root=...> </ravelox_meta>", as the microphone recording
// writes it; only tempo and root are read.

#include <vector>

#include "base/QvString.h"

struct RaveloxPak {
    QvString folderName;
    QvString path;         // "quorvane/ravelox/paks/" and the folder name
    QvString displayName;
    QvString scaleName;
    QvString root;
    int tempo = 0;         // beats per minute; 0 when the pak gives none
    int hidden = 0;
    int outside = 1;
    int exportAllowed = 1;
    int recordings = 1;
    int pitchShift = 1;
    int timeStretch = 1;
    QvString infoLink;     // text 6 of the pak's own catalogue
    std::vector<QvString> contentNames;
    int inKitFlag = 0;
    int listVisible = 1;
};

struct RaveloxContentTempo {
    int bpm = 0;
    QvString tempoText;
    QvString root;
};

// Texts read from files are held to this many bytes, cut on a whole UTF-8 character.
constexpr int kRaveloxTextBytes = 255;

// Cuts the text to at most maxBytes bytes without splitting a UTF-8 sequence.
void cutOnWholeCharacters(QvString& text, int maxBytes);

// Fills the pak's description from a pak.xml text (null or empty: the defaults). The folder name and path
// must be set first. 0, or -999 when a text is given that holds no pak element (the defaults are set).
int readPakDescription(const char* text, int length, RaveloxPak& pak);

// Reads a side file's text. True when it gives a tempo above 0.
bool readTempoSideText(const char* text, int length, RaveloxContentTempo& out);

// The folder names of the packs built into the program.
bool isStandardPak(const char* folderName);
