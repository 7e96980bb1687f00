#pragma once
// What random mixes draw from: per pak the candidate content files (filtered by the pak's in-kit flag, a fixed
// table of files that sound wrong in random kits and one draw per file), the fixed list of synth content for
// the synth track, and the mixes that the paks carry.

#include <vector>

#include "base/QvString.h"
#include "mixer/RaveloxOptions.h"
#include "mixer/RaveloxPak.h"

class QvContext;
class QvRandom;

// Whether (pak folder, file name) is one of the files kept out of random kits; exact, case-sensitive.
bool isRandomKitExclusion(const char* pakFolder, const char* fileName);
int randomKitExclusionCount();

// Appends the 18 paths of the default synth list.
void addDefaultSynthContent(std::vector<QvString>& list);

// Appends the pak's candidates, one draw of the generator per file considered; the number of the pak's content
// names, or 0 when the pak is skipped ("ZZZ_Rests", not in kits, or hidden from the pak list).
int addPakKitCandidates(std::vector<QvString>& list, const RaveloxPak& pak, const RaveloxRandomOptions& random,
                        QvRandom& generator);

// "k" and the folder name in URL-safe Base64: the pak's attribute in the options file's kitrand2 element.
QvString pakKitKey(const char* folderName);

// Appends "quorvane/ravelox/paks/<folder>/<file>" for every ".ravelox" file of every pak folder (only
// "User_Content" with userOnly).
void listPakMixes(QvContext* context, std::vector<QvString>& list, bool userOnly);

// The mix list's order: user mixes first, newest first among them; the others by plain text comparison.
int comparePakMixPaths(QvContext* context, const char* a, const char* b);
