#include "editors/OmbrileParameterTree.h"

#include <cstdio>
#include <cstring>

#include "base/QvString.h"
#include "piece/OmbrileFile.h"
#include "piece/PieceParameterTable.h"

namespace {

// The groups with the parameter ids they list, in order. Voice groups other than Basics and Articulation begin
// with Mute (50), which only Basics shows; ids of kinds the tree never lists (MIDI CC, notes, scripts) stay in
// the rows and are skipped by kind, as a new definition of such a kind would be.
struct GroupRow {
    const char* name;
    std::vector<int> ids;
};
const std::vector<GroupRow>& groupTable() {
    static const std::vector<GroupRow> table = {
        {"Voice - Basics", {69, 50, 48, 296, 49, 43, 44, 53, 54, 56, 57, 139}},
        {"Voice - Ambient", {50, 33, 36, 37, 34, 35, 53, 54, 56, 57, 139}},
        {"Voice - Following", {50, 41, 102, 101, 99, 100, 103, 42, 98}},
        {"Voice - Repeat", {50, 138, 38, 135, 136, 137, 39}},
        {"Voice - Patterns", {50, 51, 52, 80, 81, 82, 104, 97}},
        {"Voice - Chords", {50, 192, 200, 195, 201, 197, 194, 199, 202, 203, 193, 198}},
        {"Voice - Rules", {50, 62, 61, 63, 64, 46, 303}},
        {"Voice - Articulation", {325, 326, 327, 328}},
        {"Voice - Controllers", {50, 86, 165, 58, 40, 109, 55, 60}},
        {"Voice - Micro Controller 1", {50, 184, 185, 186, 187, 188, 189, 190, 191, 304, 212, 306}},
        {"Voice - Micro Controller 2", {50, 204, 205, 206, 207, 208, 209, 210, 211, 305, 213, 307}},
        {"Voice - Micro Note Delay", {50, 148, 146, 147}},
        {"Voice - Micro Pitch", {50, 157, 140, 150, 149, 151, 152}},
        {"Voice - Micro User Envelope 1", {50, 154, 153, 155, 156}},
        {"Voice - Note to MIDI CC Map", {50, 297, 298, 299, 300, 301, 302}},
        {"Voice - User Env 1 - Volume", {50, 292, 293, 70}},
        {"Voice - User Env 2 - Pan", {50, 294, 295, 59}},
        {"Voice - Env - Velocity", {50, 65}},
        {"Voice - Env - Vel Range", {50, 66}},
        {"Voice - Env - Vel Change", {50, 67}},
        {"Voice - Env - Vel Ch Range", {50, 68}},
        {"Scale Rule", {7}},
        {"Harmony Rule", {5}},
        {"Next Note Rule", {6}},
        {"Rhythm Rule", {8}},
    };
    return table;
}

// "Voice - User Env 1 - Volume" shows as "User Env 1 - Volume"; "Scale Rule" whole.
std::string shownGroupName(const char* name) {
    const char* dash = std::strchr(name, '-');
    if (!dash) return name;
    ++dash;
    if (*dash == ' ') ++dash;
    return dash;
}

bool isPreselected(int id) {
    return id == 36 || id == 41 || id == 48 || id == 51 || id == 135 || id == 192;
}

bool isListedKind(int kind) {
    return kind >= 1 && kind <= 20 && kind != 8 && kind != 17 && kind != 18 && kind != 20;
}

bool isHidden(const Ombrile_File_ObjectInstance* instance) {
    return std::strcmp(instance->getName(), kOmbrileOverrideRuleName) == 0;
}

}  // namespace

const char* ombrileTreeTypeName(int type) {
    for (int t : kOmbrileTreeTypes)
        if (t == type) {
            const PieceObjectTypeRow* row = pieceObjectTypeRow(type);
            return row ? row->legacyName : nullptr;
        }
    return nullptr;
}

std::vector<OmbrileObjectRow> ombrileObjectRows(Ombrile_File* document) {
    std::vector<OmbrileObjectRow> rows;
    if (!document) return rows;
    for (int type : kOmbrileTreeTypes) {
        Ombrile_File_Object* object = document->objectByType(type);
        if (!object) continue;
        for (int i = 1; i <= object->instanceCount(); ++i) {
            Ombrile_File_ObjectInstance* instance = object->instanceAt(i);
            if (!instance || isHidden(instance)) continue;
            rows.push_back({std::string(ombrileTreeTypeName(type)) + " - " + instance->getName(), instance});
        }
    }
    return rows;
}

bool ombrileObjectRowColour(const char* rowText, QvColour* colour) {
    if (!rowText || std::strncmp(rowText, "Voice - ", 8) != 0) return false;
    if (colour) *colour = 0x000000FF;
    return true;
}

std::vector<std::string> ombrileGroupsOf(int type) {
    std::vector<std::string> groups;
    const char* typeName = ombrileTreeTypeName(type);
    if (!typeName) return groups;
    const size_t length = std::strlen(typeName);
    for (const GroupRow& row : groupTable())
        if (std::strncmp(row.name, typeName, length) == 0) groups.push_back(shownGroupName(row.name));
    return groups;
}

int ombrileInitialGroup(Ombrile_File_ObjectInstance* instance) {
    if (!instance || instance->getObjectType() != kPieceTypeVoice) return 0;
    const Ombrile_File_ParameterInstance* type = instance->parameterInstanceById(69);
    const char* text = type ? type->getText() : "";
    static const struct {
        const char* type;
        const char* group;
    } kOpening[] = {{"Rhythmic", "Basics"},   {"Ambient", "Ambient"},         {"Follows", "Following"},
                    {"Repeat Bar", "Repeat"}, {"Fixed Pattern", "Patterns"}, {"FixedPattern", "Patterns"}};
    const std::vector<std::string> groups = ombrileGroupsOf(kPieceTypeVoice);
    for (const auto& o : kOpening) {
        if (std::strcmp(text, o.type) != 0) continue;
        for (size_t i = 0; i < groups.size(); ++i)
            if (groups[i] == o.group) return static_cast<int>(i);
    }
    return 0;
}

OmbrileParameterRows ombrileParameterRows(Ombrile_File_ObjectInstance* instance, const std::string& group) {
    OmbrileParameterRows rows;
    if (!instance) return rows;
    const char* typeName = ombrileTreeTypeName(instance->getObjectType());
    if (!typeName) return rows;
    const std::string wanted = group.empty() ? "Basics" : group;
    const GroupRow* found = nullptr;
    for (const GroupRow& row : groupTable())
        if (std::strncmp(row.name, typeName, std::strlen(typeName)) == 0 && shownGroupName(row.name) == wanted)
            found = &row;
    if (!found) return rows;
    int preselected = -1;
    for (int id : found->ids) {
        if (id == 50 && wanted != "Basics") continue;
        const Ombrile_File_Parameter* parameter = instance->parameterById(id);
        const PieceParameterDefinition* def = parameter ? parameter->getDefinition() : nullptr;
        if (!def || !isListedKind(def->kind)) continue;
        if (isPreselected(id)) preselected = static_cast<int>(rows.names.size());
        rows.names.push_back(def->name);
        rows.ids.push_back(id);
    }
    rows.selected = preselected >= 0 ? preselected : 0;
    return rows;
}

OmbrileEditor ombrileEditorOf(int kind) {
    switch (kind) {
        case 1: return OmbrileEditor::Text;
        case 2: case 3: case 4: return OmbrileEditor::Slider;
        case 5: case 6: case 7: case 16: case 11: case 12: case 13: case 14: case 15: return OmbrileEditor::Choice;
        case 9: return OmbrileEditor::Rule;
        case 10: return OmbrileEditor::Envelope;
        case 19: return OmbrileEditor::Patterns;
        default: return OmbrileEditor::None;
    }
}

bool ombrileSliderSegmented(const PieceParameterDefinition* definition) {
    return definition && (definition->last == 32000 || definition->last == 10000);
}

OmbrileChoiceRows ombrileChoiceRows(Ombrile_File_ParameterInstance* value) {
    OmbrileChoiceRows choice;
    const PieceParameterDefinition* def = value ? value->getDefinition() : nullptr;
    if (!def) return choice;
    if (pieceKindUsesValueIds(def->kind)) {
        for (int id = def->first; id <= def->last; ++id) {
            const char* text = lookupOptionText(id);
            if (text && *text) choice.rows.emplace_back(text);
        }
    } else if (const int type = pieceReferencedObjectType(def->kind)) {
        choice.rows.emplace_back("?");
        Ombrile_File_ParameterInstance* self = value;
        Ombrile_File_ObjectInstance* edited = self->getParameter()->getInstance();
        Ombrile_File_Object* object = value->getDocument() ? value->getDocument()->objectByType(type) : nullptr;
        for (int i = 1; object && i <= object->instanceCount(); ++i) {
            Ombrile_File_ObjectInstance* instance = object->instanceAt(i);
            if (!instance || isHidden(instance)) continue;
            // A voice does not follow itself; it may repeat itself.
            if (def->id == 41 && instance == edited) continue;
            choice.rows.emplace_back(instance->getName());
        }
    }
    const std::string current = value->getText() ? value->getText() : "";
    for (size_t i = 0; i < choice.rows.size(); ++i)
        if (choice.rows[i] == current) {
            choice.selected = static_cast<int>(i);
            return choice;
        }
    choice.rows.push_back(current);
    choice.selected = static_cast<int>(choice.rows.size()) - 1;
    choice.appended = true;
    return choice;
}

std::string ombrileTypedNumber(const PieceParameterDefinition* definition, const char* typed, bool* clamped) {
    const char* text = typed ? typed : "";
    const int number = qvAtol(text);
    int shown = number;
    if (definition) {
        if (shown < definition->first) shown = definition->first;
        if (shown > definition->last) shown = definition->last;
    }
    if (clamped) *clamped = shown != number;
    if (shown == number) return text;
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%d", shown);
    return buffer;
}
