#pragma once
// The piece editor's tree as data: which objects it lists, the groups of each object, the parameters of each
// group, where it starts, which editor a parameter gets and the rows of the choice editors. The dialog shows
// these through its gadgets; tests read them without any.

#include <string>
#include <vector>

#include "ui/QvColour.h"

class Ombrile_File;
class Ombrile_File_ObjectInstance;
class Ombrile_File_ParameterInstance;
struct PieceParameterDefinition;

// The object types in list order: voices, then the scale, harmony, next-note and rhythm rules.
inline constexpr int kOmbrileTreeTypes[] = {7, 5, 3, 2, 4};

// The type's name in the tree ("Next Note Rule" for type 2); null for a type the tree does not show.
const char* ombrileTreeTypeName(int type);

struct OmbrileObjectRow {
    std::string text;  // "<type name> - <instance name>"
    Ombrile_File_ObjectInstance* instance = nullptr;
};
// One row per instance, types in tree order, the hidden override rules left out.
std::vector<OmbrileObjectRow> ombrileObjectRows(Ombrile_File* document);
// Voice rows stand out in their own colour; false leaves a row in the list's.
bool ombrileObjectRowColour(const char* rowText, QvColour* colour);

// The groups of an object type as shown ("Basics", ..., "Env - Vel Ch Range"; "Scale Rule" for a scale rule).
std::vector<std::string> ombrileGroupsOf(int type);
// The group a freshly selected instance opens on: for a voice by its Voice Type, else the first.
int ombrileInitialGroup(Ombrile_File_ObjectInstance* instance);

struct OmbrileParameterRows {
    std::vector<std::string> names;
    std::vector<int> ids;  // parallel to names
    int selected = 0;
};
// The parameters a group lists for the instance (an empty group name counts as Basics).
OmbrileParameterRows ombrileParameterRows(Ombrile_File_ObjectInstance* instance, const std::string& group);

enum class OmbrileEditor { None, Text, Slider, Choice, Rule, Envelope, Patterns };
OmbrileEditor ombrileEditorOf(int kind);

// The slider of a number parameter spreads its range in four segments when its maximum is this large.
bool ombrileSliderSegmented(const PieceParameterDefinition* definition);

struct OmbrileChoiceRows {
    std::vector<std::string> rows;
    int selected = 0;
    bool appended = false;  // the value was none of the rows and was added as the last one
};
// The rows of a choice editor for the value and the row showing it.
OmbrileChoiceRows ombrileChoiceRows(Ombrile_File_ParameterInstance* value);

// What a number typed into the number field commits: the text as typed when its number lies in the
// definition's range, else the clamped number. *clamped tells which.
std::string ombrileTypedNumber(const PieceParameterDefinition* definition, const char* typed, bool* clamped);
