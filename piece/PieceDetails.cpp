#include "piece/PieceDetails.h"

#include <string>
#include <string_view>

#include "base/QvString.h"
#include "piece/OmbrileFile.h"
#include "piece/PieceParameterTable.h"

namespace {

// Envelope values are listed as pairs of fields, a label then the value.
bool isEnvelopeParameter(int id) {
    switch (id) {
        case 59:
        case 65:
        case 66:
        case 67:
        case 68:
        case 70:
        case 72:
            return true;
        default:
            return false;
    }
}

char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    }
    return true;
}

size_t findNoCase(std::string_view text, std::string_view pattern) {
    for (size_t i = 0; i + pattern.size() <= text.size(); ++i) {
        if (equalsNoCase(text.substr(i, pattern.size()), pattern)) return i;
    }
    return std::string_view::npos;
}

// The decimal number at the start of the field as the C runtime reads it, saturated instead of overflowing.
int fieldNumber(std::string_view field) {
    size_t i = 0;
    while (i < field.size() && qvIsSpace(field[i])) ++i;
    bool negative = false;
    if (i < field.size() && (field[i] == '-' || field[i] == '+')) negative = field[i++] == '-';
    int64_t v = 0;
    for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i) {
        v = v * 10 + (field[i] - '0');
        if (v > 0x7FFFFFFFLL) v = 0x7FFFFFFFLL;
    }
    return static_cast<int>(negative ? -v : v);
}

// Splits off the text up to the next TAB; `rest` keeps what follows it. False when there is no TAB.
bool nextField(std::string_view& rest, std::string_view* field) {
    size_t tab = rest.find('\t');
    if (tab == std::string_view::npos) {
        *field = rest;
        rest = std::string_view();
        return false;
    }
    *field = rest.substr(0, tab);
    rest = rest.substr(tab + 1);
    return true;
}

void readParameterLine(Ombrile_File_ObjectInstance* instance, std::string_view line) {
    std::string_view rest = line.substr(3);
    std::string_view idField, nameField;
    if (!nextField(rest, &idField) || idField.empty()) return;
    if (!nextField(rest, &nameField) || nameField.empty()) return;
    Ombrile_File_Parameter* parameter = instance->parameterById(fieldNumber(idField));
    if (!parameter || !equalsNoCase(nameField, parameter->getDefinition()->name)) return;
    bool envelope = isEnvelopeParameter(parameter->getId());
    bool more = true;
    while (more) {
        std::string_view field;
        more = nextField(rest, &field);
        if (field.empty()) return;
        if (envelope) {
            if (!more) return;
            more = nextField(rest, &field);
            if (field.empty()) return;
        }
        parameter->addValue(std::string(field).c_str());
    }
}

}  // namespace

int readPieceDetailsText(Ombrile_File* document, const char* textIn, int length) {
    if (!textIn || length <= 0) return 0;
    std::string_view text(textIn, static_cast<size_t>(length));
    size_t start = findNoCase(text, "File");
    if (start == std::string_view::npos) return -1;
    text = text.substr(start);

    Ombrile_File_Object* object = nullptr;
    Ombrile_File_ObjectInstance* instance = nullptr;
    while (!text.empty()) {
        size_t end = text.find_first_of("\r\n");
        std::string_view line = text.substr(0, end);
        if (end == std::string_view::npos) {
            text = std::string_view();
        } else {
            size_t next = end + 1;
            if (text[end] == '\r' && next < text.size() && text[next] == '\n') ++next;
            text = text.substr(next);
        }
        if (line.empty()) continue;
        if (line[0] != '\t') {
            object = nullptr;
            instance = nullptr;
            for (const PieceObjectTypeRow* row = pieceObjectTypeTable; row->name; ++row) {
                if (equalsNoCase(line, row->name)) {
                    object = document->objectByType(row->typeId);
                    break;
                }
            }
            continue;
        }
        if (!object) continue;
        if (line.size() >= 3 && line[1] == '\t' && line[2] == '\t') {
            if (instance) readParameterLine(instance, line);
            continue;
        }
        std::string_view rest = line.substr(1), number;
        if (!nextField(rest, &number) || number.empty() || rest.empty()) continue;
        std::string name(rest);
        if (Ombrile_File_ObjectInstance* added = object->addInstance(name.c_str(), false, false, nullptr))
            instance = added;
    }
    return 0;
}
