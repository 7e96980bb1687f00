#pragma once
// How the mixer tells content files apart by extension and name. Pack content names follow a scheme: a kind
// letter (b, c, d, l or u) and '_', an optional count ("4-"; 0 is unlimited), the display name up to the next
// '-', then flag letters up to the extension. All extension comparisons ignore case.

#include <cstdint>

class Codecs;

// The kind word of a content file: 0 not playable here (audio files report isContent instead), 1 MIDI-side
// content (MIDI files, ".mxmf", ".mod"), 5 a composition or synth-layer piece, 5 with flag bits for a
// synth-layer piece named with flag letters (a: 2 and not 1, k: 4, s: 8, o: 16, m: 32). `extension` points at
// the '.' of the path's extension or is null; count is -1 without a count. `codecs` gives the decoder
// extensions (null: the system's au, wav and ogg).
int contentFlagsFromName(const Codecs* codecs, const char* path, const char* extension, bool* isContent, int* count);

int isAudioCacheExtension(const Codecs* codecs, const char* extension);
int isMidiFile(const char* extension);
int isOmbrileFile(const char* extension);
int isWembricFile(const char* extension);
int isStreamableExtension(const Codecs* codecs, const char* extension);

// The name shown for a content file: a pointer into `name` with its length in bytes and in UTF-8 characters,
// or null (the lengths then 0). skipCount 1 leaves a count prefix ("4-") out.
const char* contentDisplayName(const char* name, int* length, int* characters, int skipCount);

// The unit an FX network text is named after (its first unit that is not a controller, else its first unit,
// else ""), or for a file path its base name without a kind prefix. Points into the text, never null; a class
// name runs up to its closing double quote.
const char* fxTextUnitName(const char* text);

// The extension of a path: a pointer at the last '.' after the last '/', or null.
const char* contentExtension(const char* path);
