#include "piece/OmbrileFile.h"

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/QvContext.h"
#include "dsp/FixedMath.h"
#include "piece/PieceLoader.h"
#include "piece/PieceParameterTable.h"

// ---------------------------------------------------------------------------------------------------------
// Tables and process-wide state

const PieceObjectTypeRow pieceObjectTypeTable[8] = {
    {1, "File", "File", "File"},
    {2, "Frequency Jump Rule", "FrequencyJumpRule", "Next Note Rule"},
    {3, "Harmony Rule", "HarmonyRule", "Harmony Rule"},
    {4, "Rhythm Rule", "RhythmRule", "Rhythm Rule"},
    {5, "Scale Rule", "ScaleRule", "Scale Rule"},
    {6, "Piece", "Piece", "Piece"},
    {7, "Voice", "Voice", "Voice"},
    {0, nullptr, nullptr, nullptr},
};

const PieceObjectTypeRow* pieceObjectTypeRow(int typeId) {
    for (const PieceObjectTypeRow* row = pieceObjectTypeTable; row->name; ++row) {
        if (row->typeId == typeId) return row;
    }
    return nullptr;
}

namespace {

// Composers and voices on other threads take ids from the same counter.
std::atomic<int> documentIdCounter{0};

OmbrilePlayingHooks playingHooks;
OmbrileSoundLockFn soundLock = nullptr;
OmbrileSoundLockFn soundUnlock = nullptr;

bool equalsNoCase(const char* a, const char* b) {
    a = a ? a : "";
    b = b ? b : "";
    // Only ASCII letters fold, so texts of different lengths never match; most texts compared carry the case of
    // the text they are compared with.
    if (std::strcmp(a, b) == 0) return true;
    if (std::strlen(a) != std::strlen(b)) return false;
    return qvStricmp(a, b) == 0;
}
bool equalsExact(const char* a, const char* b) {
    return std::strcmp(a ? a : "", b ? b : "") == 0;
}

char* copyText(const char* text) {
    size_t n = std::strlen(text);
    char* copy = static_cast<char*>(qvMalloc(n + 1));
    if (copy) std::memcpy(copy, text, n + 1);
    return copy;
}

// Lua string literal: the texts come from files and must not end the literal or the line.
void appendLuaString(QvString& out, const char* text) {
    out.appendByte('"');
    for (const char* p = text ? text : ""; *p; ++p) {
        switch (*p) {
            case '"':
                out.append("\\\"");
                break;
            case '\\':
                out.append("\\\\");
                break;
            case '\n':
                out.append("\\n");
                break;
            case '\r':
                out.append("\\r");
                break;
            default:
                out.appendByte(*p);
                break;
        }
    }
    out.appendByte('"');
}

bool isReferenceParameter(int id) {
    switch (id) {
        case 25:
        case 26:
        case 27:
        case 41:
        case 61:
        case 62:
        case 63:
        case 64:
        case 138:
            return true;
        default:
            return false;
    }
}

// Where each table row sits among the parameters of its type's instances, so that a look-up by id needs no walk.
// Every instance of a type carries the type's rows, so the rows of each type are gathered once.
struct ParameterPositions {
    static constexpr int kMaxId = 1024;
    int16_t positionOfId[kMaxId] = {};  // position + 1 within its type; 0 for ids the table lacks
    int countOfType[kPieceTypeVoice + 1] = {};
    const PieceParameterDefinition* rowsOfType[kPieceTypeVoice + 1][kPieceParameterCount] = {};
};

const ParameterPositions& parameterPositions() {
    static const ParameterPositions positions = [] {
        ParameterPositions p;
        for (const PieceParameterDefinition* row = pieceParameterTable; row->name; ++row) {
            if (row->objectType < kPieceTypeFile || row->objectType > kPieceTypeVoice) continue;
            int position = p.countOfType[row->objectType]++;
            p.rowsOfType[row->objectType][position] = row;
            if (row->id > 0 && row->id < ParameterPositions::kMaxId && p.positionOfId[row->id] == 0)
                p.positionOfId[row->id] = static_cast<int16_t>(position + 1);
        }
        return p;
    }();
    return positions;
}

// How many rule weights a row's values carry: the three 12-note rules and the 9-step rhythm rule.
int numberCountOf(const PieceParameterDefinition* def) {
    if (!def) return 0;
    if (def->id == 5 || def->id == 6 || def->id == 7) return 12;
    if (def->id == 8) return 9;
    return 0;
}

// The numbers and envelope of each row's default text, read once.
struct ParsedDefault {
    int32_t numbers[Ombrile_File_ParameterInstance::kMaxNumbers] = {};
    int32_t envelope[Ombrile_File_ParameterInstance::kEnvelopePoints] = {};
};

const ParsedDefault* parsedDefaultOf(const PieceParameterDefinition* def);

// Appends text to a bounded buffer, keeping it terminated; *used counts the bytes written.
void putText(char* buffer, size_t size, size_t* used, const char* text) {
    for (const char* p = text; *p && *used + 1 < size; ++p) buffer[(*used)++] = *p;
    buffer[*used] = '\0';
}

void putInt(char* buffer, size_t size, size_t* used, int value) {
    char digits[16];
    auto r = std::to_chars(digits, digits + sizeof(digits) - 1, value);
    *r.ptr = '\0';
    putText(buffer, size, used, digits);
}

}  // namespace

int nextDocumentId() {
    return documentIdCounter.fetch_add(1, std::memory_order_relaxed) + 1;
}

void setOmbrilePlayingHooks(const OmbrilePlayingHooks& hooks) {
    playingHooks = hooks;
}
const OmbrilePlayingHooks& getOmbrilePlayingHooks() {
    return playingHooks;
}

void setOmbrileSoundLockHooks(OmbrileSoundLockFn lock, OmbrileSoundLockFn unlock) {
    soundLock = lock;
    soundUnlock = unlock;
}

// ---------------------------------------------------------------------------------------------------------
// Value

Ombrile_File_ParameterInstance::Ombrile_File_ParameterInstance(Ombrile_File_Parameter* parameter, const char* text)
    : parameter(parameter) {
    const PieceParameterDefinition* def = getDefinition();
    if (def) {
        numberCount = numberCountOf(def);
        allocateNumbers();
        if (def->kind == 10) {
            envelope = static_cast<int32_t*>(qvCalloc(kEnvelopePoints, sizeof(int32_t)));
        }
        this->text = def->defaultText ? def->defaultText : "";
    }
    setValue(text, 0);
}

Ombrile_File_ParameterInstance::Ombrile_File_ParameterInstance(Ombrile_File_Parameter* parameter)
    : parameter(parameter) {
    const PieceParameterDefinition* def = getDefinition();
    if (!def) return;
    text = def->defaultText ? def->defaultText : "";
    numberCount = numberCountOf(def);
    if (numberCount == 0 && def->kind != kPieceKindEnvelope) {
        applyToRuntimeObject(def);
        return;
    }
    allocateNumbers();
    if (def->kind == kPieceKindEnvelope) envelope = static_cast<int32_t*>(qvMalloc(kEnvelopePoints * sizeof(int32_t)));
    readNumbers(def, true);
    applyToRuntimeObject(def);
}

void Ombrile_File_ParameterInstance::allocateNumbers() {
    if (numberCount == 0) return;
    numbers = static_cast<int32_t*>(qvCalloc(kMaxNumbers, sizeof(int32_t)));
    // Without the memory the value carries no numbers, rather than a count that promises some.
    if (!numbers) numberCount = 0;
}

void Ombrile_File_ParameterInstance::readNumbers(const PieceParameterDefinition* def, bool defaultText) {
    // Every new document starts from the defaults: their numbers are read once, not once a value.
    const ParsedDefault* parsed = defaultText ? parsedDefaultOf(def) : nullptr;
    if (numberCount > 0) {
        if (parsed)
            std::memcpy(numbers, parsed->numbers, sizeof parsed->numbers);
        else
            parseRuleValues(text, numbers, numberCount);
    }
    if (envelope) {
        if (parsed)
            std::memcpy(envelope, parsed->envelope, sizeof parsed->envelope);
        else
            parsePieceEnvelope(text, envelope);
    }
}

void Ombrile_File_ParameterInstance::applyToRuntimeObject(const PieceParameterDefinition* def) {
    Ombrile_File_ObjectInstance* instance = parameter ? parameter->getInstance() : nullptr;
    if (def && def->apply && instance && instance->getRuntimeObject()) def->apply(instance->getRuntimeObject(), this);
}

Ombrile_File_ParameterInstance::~Ombrile_File_ParameterInstance() {
    qvFree(ownCopy);
    qvFree(numbers);
    qvFree(envelope);
}

const PieceParameterDefinition* Ombrile_File_ParameterInstance::getDefinition() const {
    return parameter ? parameter->getDefinition() : nullptr;
}

bool Ombrile_File_ParameterInstance::setValue(const char* newText, int /*mode*/) {
    const PieceParameterDefinition* def = getDefinition();
    if (!newText) newText = "";
    // The new text may be our own copy (a value set to itself): copy before freeing.
    char* oldCopy = ownCopy;
    ownCopy = nullptr;
    const char* defaultText = def && def->defaultText ? def->defaultText : "";
    const bool isDefault = newText == defaultText || equalsNoCase(newText, defaultText);
    if (isDefault) {
        text = defaultText;
    } else {
        ownCopy = copyText(newText);
        text = ownCopy ? ownCopy : defaultText;
    }
    qvFree(oldCopy);
    if (numberCount > 0 || envelope) readNumbers(def, text == defaultText);
    applyToRuntimeObject(def);
    return true;
}

namespace {

const ParsedDefault* parsedDefaultOf(const PieceParameterDefinition* def) {
    static const std::vector<ParsedDefault> parsed = [] {
        std::vector<ParsedDefault> all(kPieceParameterCount);
        for (int i = 0; i < kPieceParameterCount; ++i) {
            const PieceParameterDefinition* row = &pieceParameterTable[i];
            const char* text = row->defaultText ? row->defaultText : "";
            if (int count = numberCountOf(row)) parseRuleValues(text, all[i].numbers, count);
            if (row->kind == kPieceKindEnvelope) parsePieceEnvelope(text, all[i].envelope);
        }
        return all;
    }();
    if (!def || def < pieceParameterTable || def >= pieceParameterTable + kPieceParameterCount) return nullptr;
    return &parsed[static_cast<size_t>(def - pieceParameterTable)];
}

void formatEnvelopePoints(const int32_t* envelope, char* buffer, size_t size) {
    size_t used = 0;
    buffer[0] = '\0';
    int i = 0;
    while (i <= 100) {
        int value = envelope[i] >> 16;
        if (used > 0) putText(buffer, size, &used, " ");
        if (i == 100) {
            putText(buffer, size, &used, "100%=");
            putInt(buffer, size, &used, value);
            break;
        }
        int end = i;
        while (end < 100 && (envelope[end + 1] >> 16) == value) ++end;
        putInt(buffer, size, &used, i);
        if (end > i) {
            putText(buffer, size, &used, "-");
            putInt(buffer, size, &used, end);
        }
        putText(buffer, size, &used, "%=");
        putInt(buffer, size, &used, value);
        if (end >= 100) break;
        i = end + 1;
    }
}

void formatRuleNumbers(const int32_t* numbers, int numberCount, char* buffer, size_t size) {
    size_t used = 0;
    buffer[0] = '\0';
    for (int i = 0; i < numberCount; ++i) {
        char digits[64];
        float weight = static_cast<float>(numbers[i]) * (1.0f / 16777216.0f);
        // to_chars is independent of the locale, which printf's "%.4f" is not.
        auto r = std::to_chars(digits, digits + sizeof(digits) - 1, static_cast<double>(weight),
                               std::chars_format::fixed, 4);
        *r.ptr = '\0';
        size_t len = static_cast<size_t>(r.ptr - digits);
        char* point = std::strchr(digits, '.');
        if (point) {
            while (len > static_cast<size_t>(point - digits) + 1 && digits[len - 1] == '0') digits[--len] = '\0';
            if (digits + len - 1 == point) digits[--len] = '\0';
        }
        const char* shown = digits;
        if (digits[0] == '0' && digits[1] == '.') shown = digits + 1;
        if (i > 0) putText(buffer, size, &used, " ");
        putText(buffer, size, &used, shown);
    }
}

// What the writers print for each row's default numbers or envelope, made once.
const std::vector<std::string>& formattedDefaults() {
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> all(kPieceParameterCount);
        char buffer[1000];
        for (int i = 0; i < kPieceParameterCount; ++i) {
            const PieceParameterDefinition* row = &pieceParameterTable[i];
            const ParsedDefault* parsed = parsedDefaultOf(row);
            buffer[0] = '\0';
            if (row->kind == kPieceKindRuleWeights) {
                formatRuleNumbers(parsed->numbers, numberCountOf(row), buffer, sizeof buffer);
            } else if (row->kind == kPieceKindEnvelope) {
                formatEnvelopePoints(parsed->envelope, buffer, sizeof buffer);
            }
            all[static_cast<size_t>(i)] = buffer;
        }
        return all;
    }();
    return texts;
}

}  // namespace

const char* Ombrile_File_ParameterInstance::formattedDefault() const {
    const PieceParameterDefinition* def = getDefinition();
    const ParsedDefault* parsed = parsedDefaultOf(def);
    if (!parsed) return nullptr;
    if (def->kind == kPieceKindRuleWeights) {
        if (numbers && std::memcmp(numbers, parsed->numbers, sizeof parsed->numbers) != 0) return nullptr;
    } else if (def->kind == kPieceKindEnvelope && envelope) {
        if (std::memcmp(envelope, parsed->envelope, sizeof parsed->envelope) != 0) return nullptr;
    } else {
        return nullptr;
    }
    return formattedDefaults()[static_cast<size_t>(def - pieceParameterTable)].c_str();
}

bool Ombrile_File_ParameterInstance::writesRowDefault() const {
    const PieceParameterDefinition* def = getDefinition();
    return def && text == def->defaultText && def->kind != kPieceKindRuleWeights && def->kind != kPieceKindEnvelope;
}

const char* Ombrile_File_ParameterInstance::formatValue(char* buffer, size_t bufferSize) const {
    if (!buffer || bufferSize == 0) return text;
    const PieceParameterDefinition* def = getDefinition();
    if (!def) return text;
    if (def->kind == 9) {
        formatRuleNumbers(numbers, numberCount, buffer, bufferSize);
        return buffer;
    }
    if (def->kind == 10 && envelope) {
        formatEnvelopePoints(envelope, buffer, bufferSize);
        return buffer;
    }
    return text;
}

double Ombrile_File_ParameterInstance::envelopeValueAt(int index) const {
    if (!envelope || index < 0 || index > 100) return 0.0;
    return envelope[index] / 65536.0;
}

void Ombrile_File_ParameterInstance::setEnvelopeValueAt(int index, double value) {
    if (!envelope || index < 0 || index > 100) return;
    envelope[index] = truncateToInt32(value * 65536.0);
}

double Ombrile_File_ParameterInstance::numberAt(int index) const {
    if (index < 0 || index >= numberCount) return 0.0;
    return numbers[index] / 16777216.0;
}

void Ombrile_File_ParameterInstance::setNumberAt(int index, double value) {
    if (index < 0 || index >= numberCount) return;
    numbers[index] = truncateToInt32(value * 16777216.0);
}

const char* Ombrile_File_ParameterInstance::getName() const {
    const PieceParameterDefinition* def = getDefinition();
    if (!def) return "";
    return def->shortName ? def->shortName : def->name;
}

Ombrile_File* Ombrile_File_ParameterInstance::getDocument() const {
    Ombrile_File_ObjectInstance* instance = parameter ? parameter->getInstance() : nullptr;
    return instance ? instance->getDocument() : nullptr;
}

// ---------------------------------------------------------------------------------------------------------
// Parameter

Ombrile_File_Parameter::Ombrile_File_Parameter(Ombrile_File_ObjectInstance* instance,
                                               const PieceParameterDefinition* definition)
    : definition(definition), instance(instance) {}

Ombrile_File_Parameter::~Ombrile_File_Parameter() = default;

Ombrile_File_ParameterInstance* Ombrile_File_Parameter::valueAt(int index) const {
    if (index < 0 || !first) return nullptr;
    if (index == 0) return const_cast<Ombrile_File_ParameterInstance*>(&*first);
    size_t alternative = static_cast<size_t>(index) - 1;
    return alternatives && alternative < alternatives->size() ? (*alternatives)[alternative].get() : nullptr;
}

template <typename... Text>
Ombrile_File_ParameterInstance* Ombrile_File_Parameter::append(Text... text) {
    Ombrile_File* document = instance ? instance->getDocument() : nullptr;
    if (document && !document->admitLoadedValue()) return nullptr;
    if (!first) return &first.emplace(this, text...);
    if (!alternatives) alternatives = std::make_unique<Alternatives>();
    alternatives->push_back(std::make_unique<Ombrile_File_ParameterInstance>(this, text...));
    return alternatives->back().get();
}

Ombrile_File_ParameterInstance* Ombrile_File_Parameter::addValue(const char* text) {
    return append(text);
}

Ombrile_File_ParameterInstance* Ombrile_File_Parameter::addDefaultValue() {
    return append();
}

int Ombrile_File_Parameter::getId() const {
    return definition ? definition->id : 0;
}

// ---------------------------------------------------------------------------------------------------------
// Instance

Ombrile_File_ObjectInstance::Ombrile_File_ObjectInstance(Ombrile_File_Object* object, const char* name)
    : object(object) {
    int type = object ? object->getType() : 0;
    if (type == kPieceTypeFile || type == kPieceTypePiece)
        this->name = object->getTypeRow()->legacyName;
    else
        this->name = name ? name : "";
    if (type < kPieceTypeFile || type > kPieceTypeVoice) return;
    const ParameterPositions& positions = parameterPositions();
    const int count = positions.countOfType[type];
    if (count == 0) return;
    parameterArray = static_cast<Ombrile_File_Parameter*>(::operator new(sizeof(Ombrile_File_Parameter) * count));
    for (; parameterTotal < count; ++parameterTotal)
        new (&parameterArray[parameterTotal]) Ombrile_File_Parameter(this, positions.rowsOfType[type][parameterTotal]);
}

Ombrile_File_ObjectInstance::~Ombrile_File_ObjectInstance() {
    detachRuntimeObject();
    for (int i = parameterTotal; i-- > 0;) parameterArray[i].~Ombrile_File_Parameter();
    ::operator delete(parameterArray);
}

void Ombrile_File_ObjectInstance::detachRuntimeObject() {
    if (!runtimeObject) return;
    Ombrile_File* document = getDocument();
    PlayingFile* playing = document ? document->getPlayingFile() : nullptr;
    if (playing) {
        document->lockSoundSystem();
        if (playingHooks.removeRuntimeObject) playingHooks.removeRuntimeObject(playing, this);
    }
    ObRuntimeClass* owned = runtimeObject;
    runtimeObject = nullptr;
    if (playingHooks.deleteRuntimeObject) playingHooks.deleteRuntimeObject(owned);
    if (playing) document->unlockSoundSystem();
}

Ombrile_File* Ombrile_File_ObjectInstance::getDocument() const {
    return object ? object->getDocument() : nullptr;
}
int Ombrile_File_ObjectInstance::getObjectType() const {
    return object ? object->getType() : 0;
}

bool Ombrile_File_ObjectInstance::rename(const char* newName, int mode) {
    if (!newName) newName = "";
    if (mode == 1 || mode == 2) {
        if (!*newName || equalsExact(newName, "?")) return false;
        if (object && !object->isNameUnique(newName)) return false;
    }
    int type = getObjectType();
    if (mode == 1 && type >= kPieceTypeFrequencyJumpRule && type != kPieceTypePiece && type <= kPieceTypeVoice) {
        Ombrile_File* document = getDocument();
        QvString oldName(name);
        for (auto* on = document->getObjects().firstNode(); on; on = on->next) {
            Ombrile_File_Object* o = on->element;
            if (!o || o->getType() == kPieceTypeFile) continue;
            for (auto* in = o->getInstances().firstNode(); in; in = in->next) {
                Ombrile_File_ObjectInstance* other = in->element;
                if (!other || other == this) continue;
                for (Ombrile_File_Parameter& p : other->parameters()) {
                    if (!isReferenceParameter(p.getId())) continue;
                    Ombrile_File_ParameterInstance* v = p.firstValue();
                    if (v && equalsExact(v->getText(), oldName.c_str())) v->setValue(newName, 0);
                }
            }
        }
    }
    name = newName;
    return true;
}

Ombrile_File_Parameter* Ombrile_File_ObjectInstance::parameterByName(const char* fullName) const {
    for (Ombrile_File_Parameter& p : parameters()) {
        if (equalsNoCase(p.getDefinition()->name, fullName)) return &p;
    }
    return nullptr;
}

Ombrile_File_Parameter* Ombrile_File_ObjectInstance::parameterById(int id) const {
    if (id <= 0 || id >= ParameterPositions::kMaxId) return nullptr;
    int position = parameterPositions().positionOfId[id] - 1;
    Ombrile_File_Parameter* parameter = parameterAt(position);
    return parameter && parameter->getId() == id ? parameter : nullptr;
}

Ombrile_File_ParameterInstance* Ombrile_File_ObjectInstance::parameterInstanceByName(const char* fullName) const {
    Ombrile_File_Parameter* p = parameterByName(fullName);
    return p ? p->firstValue() : nullptr;
}

Ombrile_File_ParameterInstance* Ombrile_File_ObjectInstance::parameterInstanceById(int id) const {
    Ombrile_File_Parameter* p = parameterById(id);
    return p ? p->firstValue() : nullptr;
}

void Ombrile_File_ObjectInstance::generateAlternativeScript(Ombrile_File_Parameter* parameter) {
    Ombrile_File* document = getDocument();
    int type = getObjectType();
    Ombrile_File_ParameterInstance* target = nullptr;
    QvString script;
    if (type == kPieceTypeVoice) {
        Ombrile_File_Parameter* start = parameterById(313);
        if (start) {
            target = start->firstValue();
            if (!target) target = start->addValue("");
        }
        if (target) script = target->getText();
    }
    document->scriptsGenerated = true;
    int position = 1;
    if (type >= kPieceTypeFrequencyJumpRule && type <= kPieceTypeScaleRule) {
        int index = object->getInstances().count();
        int i = 0;
        for (auto* n = object->getInstances().firstNode(); n; n = n->next, ++i) {
            if (n->element == this) {
                index = i;
                break;
            }
        }
        position = index + 1;
    }
    for (int v = 0; v < parameter->valueCount(); ++v) {
        script.append("  if (ombrile_GetRandomFromTo(0,100) > 50)\n");
        script.append("  then\n");
        if (type >= kPieceTypeFrequencyJumpRule && type <= kPieceTypeScaleRule) {
            script.append("    ombrile_Trigger_Object_Parameter_Set(");
            appendLuaString(script, object->getTypeRow()->name);
            script.append(", ");
            script.appendInt(position);
            script.append(", ");
        } else {
            script.append("    ombrile_Trigger_Parameter_Set(");
        }
        appendLuaString(script, parameter->getDefinition()->name);
        script.append(", ");
        appendLuaString(script, parameter->valueAt(v)->getText());
        script.append(")\n");
        script.append("  end\n");
    }
    if (type == kPieceTypeVoice) {
        if (target) target->setValue(script.c_str(), 0);
    } else {
        document->pieceStartScript.append(script);
    }
}

void Ombrile_File_ObjectInstance::completeParameters() {
    for (Ombrile_File_Parameter& p : parameters()) {
        Ombrile_File_Parameter* parameter = &p;
        int count = parameter->valueCount();
        if (count == 0) {
            parameter->addDefaultValue();
            continue;
        }
        if (count == 1) continue;
        Ombrile_File_ParameterInstance* first = parameter->firstValue();
        int id = parameter->getId();
        if (id == 313) {
            // A voice's own start script is where alternatives of its other values go; it has none itself.
        } else if (id == 19) {
            QvString roots;
            for (int v = 0; v < count; ++v) {
                roots.appendByte(' ');
                roots.append(parameter->valueAt(v)->getText());
            }
            QvString trimmed = roots.trimmed();
            first->setValue(trimmed.c_str(), 0);
        } else {
            generateAlternativeScript(parameter);
        }
        parameter->dropAlternatives();
    }
}

// ---------------------------------------------------------------------------------------------------------
// Object

Ombrile_File_Object::Ombrile_File_Object(Ombrile_File* document, const PieceObjectTypeRow* typeRow)
    : typeRow(typeRow), document(document) {}

Ombrile_File_Object::~Ombrile_File_Object() = default;

Ombrile_File_ObjectInstance* Ombrile_File_Object::instanceByName(const char* name) const {
    for (auto* n = instances.firstNode(); n; n = n->next) {
        if (n->element && equalsNoCase(n->element->getName(), name)) return n->element;
    }
    return nullptr;
}

Ombrile_File_ObjectInstance* Ombrile_File_Object::instanceAt(int oneBasedIndex) const {
    if (oneBasedIndex < 1) return nullptr;
    int i = 1;
    for (auto* n = instances.firstNode(); n; n = n->next, ++i) {
        if (i == oneBasedIndex) return n->element;
    }
    return nullptr;
}

int Ombrile_File_Object::indexOfInstance(const char* name) const {
    int i = 0;
    for (auto* n = instances.firstNode(); n; n = n->next, ++i) {
        if (n->element && equalsExact(n->element->getName(), name)) return i;
    }
    return -1;
}

bool Ombrile_File_Object::hasWrittenInstance() const {
    for (auto* n = instances.firstNode(); n; n = n->next) {
        if (n->element && !equalsExact(n->element->getName(), kOmbrileOverrideRuleName)) return true;
    }
    return false;
}

bool Ombrile_File_Object::isNameUnique(const char* name) const {
    return indexOfInstance(name) < 0;
}

void Ombrile_File_Object::makeUniqueName(QvString& name) const {
    QvString base(name);
    int baseLength = base.length();
    int count = 0;
    for (auto* n = instances.firstNode(); n; n = n->next) {
        if (n->element && std::strncmp(n->element->getName(), base.c_str(), static_cast<size_t>(baseLength)) == 0)
            ++count;
    }
    int number = count + 1;
    QvString candidate;
    for (;;) {
        candidate = base;
        candidate.appendByte(' ');
        candidate.appendInt(number);
        if (isNameUnique(candidate.c_str())) break;
        ++number;
    }
    name = candidate;
}

Ombrile_File_ObjectInstance* Ombrile_File_Object::addInstance(const char* name, bool forceUnique, bool complete,
                                                              Ombrile_File_ObjectInstance* after) {
    if (document && !document->admitLoadedInstance(this)) return nullptr;
    // Names are kept whole: a name longer than any fixed buffer must still find the references that use it. An
    // empty one (a file may give one, or one that starts with a NUL) becomes "Default": the compact form writes
    // an empty name as its type's key alone, which reads back as "Default", and the document must not change
    // between its forms.
    QvString unique(name && *name ? name : "Default");
    if (forceUnique || !isNameUnique(unique.c_str())) makeUniqueName(unique);
    auto* instance = new Ombrile_File_ObjectInstance(this, unique.c_str());
    if (instances.insertAfter(instance, after) != 0) {
        delete instance;
        return nullptr;
    }
    if (complete) {
        instance->completeParameters();
        if (document && document->isPlaying() && playingHooks.addRuntimeObject) {
            document->lockSoundSystem();
            playingHooks.addRuntimeObject(document->getPlayingFile(), instance);
            document->unlockSoundSystem();
        }
    }
    return instance;
}

Ombrile_File_ObjectInstance* Ombrile_File_Object::findOrAddInstance(const char* name, bool create) {
    int index = indexOfInstance(name);
    if (index >= 0) return instanceAt(index + 1);
    if (!create) return nullptr;
    return addInstance(name, false, true, nullptr);
}

void Ombrile_File_Object::completeInstances() {
    for (auto* n = instances.firstNode(); n; n = n->next) {
        if (n->element) n->element->completeParameters();
    }
}

// ---------------------------------------------------------------------------------------------------------
// Document

Ombrile_File::Ombrile_File(QvContext* context, const void* data, int length) : context(context), id(nextDocumentId()) {
    for (const PieceObjectTypeRow* row = pieceObjectTypeTable; row->name; ++row) {
        objects.append(new Ombrile_File_Object(this, row));
    }
    loading = true;
    loadResult = loadPiece(this, data, length);
    loading = false;
    if (loadBudgetExceeded) loadResult = -1;
    for (auto* n = objects.firstNode(); n; n = n->next) {
        Ombrile_File_Object* object = n->element;
        // A type that a file gave only instances of the hidden override name would be written without any and
        // read back with a "Default": it gets that instance now, so that what is written reads back the same.
        if (!object->hasWrittenInstance()) object->addInstance("Default", false, false, nullptr);
        // Completing an instance touches no other instance, so one pass over each settles the document.
        object->completeInstances();
    }
    finishGeneratedScripts();
}

bool Ombrile_File::admitLoadedValue() {
    if (!loading) return true;
    if (loadedValues >= kPieceLoadMaxValues) {
        loadBudgetExceeded = true;
        return false;
    }
    ++loadedValues;
    return true;
}

bool Ombrile_File::admitLoadedInstance(const Ombrile_File_Object* object) {
    if (!loading || !object) return true;
    if (object->instanceCount() >= kPieceLoadMaxInstancesPerObject) {
        loadBudgetExceeded = true;
        return false;
    }
    return true;
}

void Ombrile_File::finishGeneratedScripts() {
    if (!scriptsGenerated) return;
    scriptsGenerated = false;
    static const char kHead[] = "function ob_trigger_start()\n";
    if (Ombrile_File_Object* voices = objectByType(kPieceTypeVoice)) {
        for (auto* n = voices->getInstances().firstNode(); n; n = n->next) {
            Ombrile_File_ParameterInstance* start = n->element ? n->element->parameterInstanceById(313) : nullptr;
            if (!start || std::strncmp(start->getText(), "  if ", 5) != 0) continue;
            QvString wrapped(kHead);
            wrapped.append(start->getText());
            wrapped.append("end\n");
            start->setValue(wrapped.c_str(), 0);
        }
    }
    if (pieceStartScript.isNotEmpty()) {
        QvString wrapped(kHead);
        wrapped.append(pieceStartScript);
        wrapped.append("end\n");
        if (Ombrile_File_Object* pieces = objectByType(kPieceTypePiece)) {
            for (auto* n = pieces->getInstances().firstNode(); n; n = n->next) {
                Ombrile_File_ParameterInstance* start = n->element ? n->element->parameterInstanceById(312) : nullptr;
                if (start) start->setValue(wrapped.c_str(), 0);
            }
        }
        pieceStartScript.clear();
    }
}

Ombrile_File::~Ombrile_File() {
    if (playingFile) {
        PlayingFile* file = playingFile;
        playingFile = nullptr;
        if (playingHooks.stopPlayingFile) playingHooks.stopPlayingFile(file);
    }
    // The actions point at values; they go before the objects.
    undoManager.clear();
    objects.clear();
}

Ombrile_File_Object* Ombrile_File::objectByType(int type) const {
    for (auto* n = objects.firstNode(); n; n = n->next) {
        if (n->element && n->element->getType() == type) return n->element;
    }
    return nullptr;
}

Ombrile_File_Object* Ombrile_File::findObject(const char* name) const {
    for (auto* n = objects.firstNode(); n; n = n->next) {
        const PieceObjectTypeRow* row = n->element ? n->element->getTypeRow() : nullptr;
        if (row && (equalsExact(row->name, name) || equalsExact(row->legacyName, name))) return n->element;
    }
    return nullptr;
}

int Ombrile_File::indexOfInstance(int type, const char* name) const {
    Ombrile_File_Object* object = objectByType(type);
    return object ? object->indexOfInstance(name) : -1;
}

Ombrile_File_ObjectInstance* Ombrile_File::findOrAddInstance(int type, const char* name, bool create) {
    Ombrile_File_Object* object = objectByType(type);
    return object ? object->findOrAddInstance(name, create) : nullptr;
}

void Ombrile_File::deleteInstance(Ombrile_File_ObjectInstance* instance) {
    if (!instance) return;
    if (Ombrile_File_Object* object = instance->getObject()) object->unlinkInstance(instance);
    delete instance;
}

void Ombrile_File::completeObjects() {
    for (auto* n = objects.firstNode(); n; n = n->next) {
        if (n->element) n->element->completeInstances();
    }
}

void Ombrile_File::lockSoundSystem() {
    if (soundLock && context && context->getSoundContext()) soundLock(context->getSoundContext());
}

void Ombrile_File::unlockSoundSystem() {
    if (soundUnlock && context && context->getSoundContext()) soundUnlock(context->getSoundContext());
}

void Ombrile_File::startPlaying() {
    started = false;
    lockSoundSystem();
    if (playingFile) {
        if (playingHooks.stopPlayingFile) playingHooks.stopPlayingFile(playingFile);
        playingFile = nullptr;
    }
    if (playingHooks.startPlayingFile) playingFile = playingHooks.startPlayingFile(this);
    unlockSoundSystem();
}

void Ombrile_File::stopPlaying() {
    if (!playingFile) return;
    lockSoundSystem();
    if (playingHooks.stopPlayingFile) playingHooks.stopPlayingFile(playingFile);
    playingFile = nullptr;
    unlockSoundSystem();
}

void Ombrile_File::redrawPieceLength() {
    if (playingFile && playingHooks.computeLength) playingHooks.computeLength(playingFile);
}

void Ombrile_File::notifyChanged(Ombrile_File_ParameterInstance* value) {
    if (changeListener) changeListener->changed(value);
}
