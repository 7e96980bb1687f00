#pragma once
// The constant tables every piece document is built from: the parameters each object type's instances carry
// (addressed by ids that are unique over all types), and the enumerated value texts that the choice parameters
// draw from and that the compact file form uses as numbers.
//
// The tables are compiled in and never change. Look-ups answer as a scan from the first row would: where two rows
// share a key the first in table order wins (the same text appears under several value ids).

#include <cstdint>

class ObRuntimeClass;
class Ombrile_File_ParameterInstance;

// The object-type table (pieceObjectTypeTable, the kPieceType* ids) belongs to the document model:
// composer/OmbrileFile.h.

// ---- Value kinds: how a parameter's text is read, written and edited ----

enum PieceValueKind : int {
    kPieceKindText = 1,              // any text (titles, devices, yes/no switches kept as text)
    kPieceKindInteger = 2,           // decimal number within minimum..maximum
    kPieceKindMutation = 3,          // "Mutation factor", 0..1000
    kPieceKindPitch = 4,             // "Pitch", 0..127
    kPieceKindChoice = 5,            // one of the value texts first..last
    kPieceKindPatch = 6,             // "Patch": General MIDI program or drum key, value texts 32..220
    kPieceKindRoots = 7,             // root names, value texts first..last
    kPieceKindController = 8,        // MIDI controller number
    kPieceKindRuleWeights = 9,       // blank-separated decimal fractions
    kPieceKindEnvelope = 10,         // 0-100% envelope text
    kPieceKindHarmonyRuleRef = 11,   // name of a Harmony Rule instance, or "?"
    kPieceKindScaleRuleRef = 12,     // name of a Scale Rule instance, or "?"
    kPieceKindNextNoteRuleRef = 13,  // name of a Frequency Jump Rule instance, or "?"
    kPieceKindRhythmRuleRef = 14,    // name of a Rhythm Rule instance, or "?"
    kPieceKindVoiceRef = 15,         // name of a Voice instance, or "?"
    kPieceKindVoiceType = 16,        // "Voice Type", value texts 6..11
    kPieceKindNotes = 18,            // free text of several lines
    kPieceKindPatterns = 19,         // pattern text
    kPieceKindScript = 20,           // Lua trigger script
};

// True for kinds 5, 6, 7 and 16, whose first/last are value ids rather than numeric bounds.
bool pieceKindUsesValueIds(int kind);
// The object type an instance reference of kinds 11-15 names (3, 5, 2, 4, 7); 0 for every other kind.
int pieceReferencedObjectType(int kind);

// ---- Apply callbacks ----

// Pushes a changed value into the runtime object bound to its instance.
using PieceApplyCallback = void (*)(ObRuntimeClass* runtime, Ombrile_File_ParameterInstance* value);

// Who receives a row's changes: the voice setter, the piece setter, the rule setter (which parses the weights),
// the runtime object's change hook (a no-op in every runtime class), or nobody (the File rows).
enum class PieceApplier : uint8_t { None, Voice, Piece, Rule, ChangeHook };

// The runtime classes live above this layer; they install the setters that the rows' callbacks forward to.
// Each handler receives every change of its applier kind and tells parameters apart by the value's row id.
// A handler left null swallows the change. Install them once, before any document plays.
struct PieceApplyHandlers {
    PieceApplyCallback voice = nullptr;
    PieceApplyCallback piece = nullptr;
    PieceApplyCallback rule = nullptr;
    PieceApplyCallback changeHook = nullptr;
};
void setPieceApplyHandlers(const PieceApplyHandlers& handlers);
PieceApplyHandlers pieceApplyHandlers();

// ---- Parameter definitions ----

struct PieceParameterDefinition {
    int objectType;            // 1-7
    int id;                    // unique over the table
    const char* name;          // full name; null in the end row
    const char* defaultText;   // a new value's text; never null ("" for the scripts)
    int kind;                  // PieceValueKind
    int first;                 // kinds 5, 6, 7, 16: first value id; otherwise the minimum (0 when unbounded)
    int last;                  // kinds 5, 6, 7, 16: last value id; otherwise the maximum (0 when unbounded)
    PieceApplyCallback apply;  // null for the File rows
    const char* shortName;     // null when the editors show the full name
    PieceApplier appliedBy;

    const char* displayName() const { return shortName ? shortName : name; }
};

inline constexpr int kPieceParameterCount = 176;
// 176 rows in table order (an instance's parameters are created in this order), then an end row whose name is null.
extern const PieceParameterDefinition pieceParameterTable[kPieceParameterCount + 1];

// ---- Value texts ----

struct PieceValueText {
    int id;            // 1..299; 0 in the end row
    const char* text;  // null in the end row
};

inline constexpr int kPieceValueTextCount = 299;
// 299 rows (not in id order), then an end row whose id is 0.
extern const PieceValueText pieceValueTextTable[kPieceValueTextCount + 1];

// Well-known value ids.
inline constexpr int kValueIdFirstProgram = 32;   // "001-Acoustic Grand Piano"; programs run to 159
inline constexpr int kValueIdFirstDrumKey = 160;  // "D027-High Q"; drum keys run to 220
inline constexpr int kValueIdLastDrumKey = 220;

// ---- Look-ups ----

// The row with that parameter id, or null.
const PieceParameterDefinition* lookupParameterDefinition(int parameterId);
// The text of a value id; "" for an id that is not in the table; null for 0 (the end row).
const char* lookupOptionText(int valueId);
// The id of the first row, in table order, whose text equals the text exactly; -1 when none (or null).
int lookupValueId(const char* text);
// The first type whose name, legacy name or element name equals the text exactly; 0 when none.
int objectTypeByName(const char* text);
// The type's display name, or null.
const char* objectTypeName(int typeId);

// The choice offset the compact form writes for kinds 5 and 6: i - first for the first value id i in
// first..last whose text equals the text exactly; -1 when none matches or the row is not a choice.
int pieceChoiceOffset(const PieceParameterDefinition* row, const char* text);
// The text of value id first + offset for a choice row; null when the offset leaves first..last.
const char* pieceChoiceText(const PieceParameterDefinition* row, int offset);

// ---- "Patch" values ----

struct PiecePatchText {
    bool drum = false;  // a leading "D" or "d"
    int program = 0;    // 0-based program, or the drum key as written; 0..127
    int bankMsb = 0;    // number after the first "."; 0..127
    bool bankMsbGiven = false;
    int bankLsb = 0;  // number after the second "."; 0..127
    bool bankLsbGiven = false;
};

// "098-FX 2 (soundtrack)" gives program 97; "D036-Kick Drum 1" drum key 36; null reads as "".
PiecePatchText parsePatchText(const char* text);
