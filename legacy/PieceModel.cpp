#include "legacy/PieceModel.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "base/QvBase.h"
#include "legacy/EngineNumber.h"
#include "legacy/EngineTexts.h"
#include "legacy/Envelope.h"
#include "legacy/ModelTables.h"
#include "legacy/UlvString.h"
#include "legacy/ZEngine.h"

namespace {

constexpr int32_t kEnvelopeTextCapacity = 255;
constexpr int32_t kPlainTextCapacity = 6;
// What formatFloatList may write for 13 numbers, with room to spare.
constexpr int kNumberTextSize = 264;
constexpr int kNumberTextLimit = 255;

// The file's objects in the order that every walk over them follows.
const struct {
    int type;
    const char* name;
} kObjectOrder[] = {{kSSFObjectFile, "File"},
                    {kSSFObjectFrequencyJumpRule, "Frequency Jump Rule"},
                    {kSSFObjectHarmonyRule, "Harmony Rule"},
                    {kSSFObjectRhythmRule, "Rhythm Rule"},
                    {kSSFObjectScaleRule, "Scale Rule"},
                    {kSSFObjectPiece, "Piece"},
                    {kSSFObjectVoice, "Voice"}};

}  // namespace

SSFParameterInstance::SSFParameterInstance(ZEngine* engine, SSFParameter* parameter, const char* initial)
    : engine(engine), parameter(parameter) {
    int id = parameter ? parameter->parameterId : 0;
    int32_t minimum = 0;
    int32_t quantum = 0;
    bool isEnvelope = envelopeFormForParameter(id, &minimum, &quantum);
    if (!initial) initial = "";
    size_t length = std::strlen(initial);
    capacity = isEnvelope ? kEnvelopeTextCapacity : kPlainTextCapacity;
    if (length + 1 > static_cast<size_t>(capacity)) capacity = static_cast<int32_t>(length + 1);
    if (capacity <= kInlineTextSize) {
        capacity = kInlineTextSize;
        text = inlineText_;
    } else {
        text = static_cast<char*>(allocateZeroed(static_cast<size_t>(capacity), 1));
    }
    if (!text) capacity = 0;
    else std::memcpy(text, initial, length + 1);
    numberCount = numberCountForParameter(id);
    // A default text is read once per engine; its values start from a copy.
    const ZEngineModelTables::DefaultValue* known =
        numberCount > 0 || isEnvelope ? knownDefaultValue(engine, parameter, initial) : nullptr;
    if (numberCount > 0) {
        numbers = static_cast<float*>(allocateZeroed(static_cast<size_t>(numberCount), sizeof(float)));
        if (!numbers) numberCount = 0;
        if (known && numbers && known->numbers.size() == static_cast<size_t>(numberCount))
            std::memcpy(numbers, known->numbers.data(), sizeof(float) * static_cast<size_t>(numberCount));
        else readNumbers();
    } else if (isEnvelope) {
        if (known && known->envelope) envelope = new Envelope(*known->envelope);
        else envelope = new Envelope(initial, kEnvelopeLevelMaximum, minimum, quantum);
    }
}

SSFParameterInstance::~SSFParameterInstance() {
    if (text != inlineText_) qvFree(text);
    qvFree(numbers);
    delete envelope;
}

bool SSFParameterInstance::reserveText(size_t length) {
    if (text && length < static_cast<size_t>(capacity)) return true;
    if (length >= INT32_MAX) return false;
    char* grown;
    if (text == inlineText_) {
        grown = static_cast<char*>(allocateZeroed(length + 1, 1));
        if (grown) std::memcpy(grown, inlineText_, sizeof inlineText_);
    } else {
        grown = static_cast<char*>(reallocateZeroed(text, text ? static_cast<size_t>(capacity) : 0, length + 1));
    }
    text = grown;
    capacity = grown ? static_cast<int32_t>(length + 1) : 0;
    return grown != nullptr;
}

void SSFParameterInstance::readNumbers() {
    if (numbers && text) parseFloatList(numbers, numberCount, text);
}

const char* SSFParameterInstance::valueText(int mode) {
    if (numbers) {
        char scratch[kNumberTextSize];
        scratch[0] = 0;
        formatFloatList(numbers, numberCount, scratch, kNumberTextLimit);
        size_t length = std::strlen(scratch);
        if (!reserveText(length)) return "";
        std::memcpy(text, scratch, length + 1);
    } else if (envelope && text) {
        envelope->writeText(text, capacity, mode);
    }
    return text ? text : "";
}

void SSFParameterInstance::setValueText(const char* value) {
    if (!value) return;
    size_t length = std::strlen(value);
    if (!reserveText(length)) return;
    std::memcpy(text, value, length + 1);
    if (numbers) readNumbers();
    else if (envelope) envelope->readText(text);
}

void SSFParameterInstance::appendText(const char* more) {
    if (!more) return;
    size_t used = text ? std::strlen(text) : 0;
    size_t extra = std::strlen(more);
    if (!reserveText(used + extra)) return;
    std::memcpy(text + used, more, extra + 1);
}

SSFParameter::SSFParameter(ZEngine* engine, SSFParameterDefinition* definition, SSFObjectInstance* instance)
    : engine(engine), definition(definition), instance(instance), parameterId(definition ? definition->parameterId : 0) {}

SSFParameterInstance* SSFParameter::addInstance(int atBack) {
    return addInstance(atBack, nullptr);
}

SSFParameterInstance* SSFParameter::addInstance(int atBack, SSFBlock<SSFParameterInstance>* block) {
    const char* value = definition && definition->defaultText ? definition->defaultText : "";
    char patchName[256];
    if (parameterId == kParameterPatch) {
        int32_t length = 0;
        if (lookupPatchName(engine, value, patchName, &length) == 1) value = patchName;
    }
    SSFParameterInstance* instanceValue =
        block ? block->make(engine, this, static_cast<const char*>(value)) : new SSFParameterInstance(engine, this, value);
    if (atBack == 1) values.append(instanceValue);
    else values.prepend(instanceValue);
    return instanceValue;
}

SSFObjectInstance::SSFObjectInstance(ZEngine* engine, SSFObject* object, const char* instanceName)
    : engine(engine), object(object) {
    qvCopyBounded(name, instanceName, kNameSize);
}

const std::vector<SSFParameter*>* SSFObjectInstance::rowOrder() const {
    if (byPosition_.empty() || parameters.changeCount() != parametersVersion_) return nullptr;
    return &byPosition_;
}

namespace {

const ZEngineModelTables::TypeRows* rowsOfType(const ZEngine* engine, const SSFObject* object) {
    const ZEngineModelTables* t = existingModelTables(engine);
    if (!t || !object || object->objectType < 0 || object->objectType >= kSSFObjectEnd) return nullptr;
    return &t->types[object->objectType];
}

}  // namespace

SSFParameter* SSFObjectInstance::findParameter(int parameterId) {
    if (const std::vector<SSFParameter*>* byRow = rowOrder()) {
        if (const ZEngineModelTables::TypeRows* rows = rowsOfType(engine, object)) {
            int32_t position = rows->positionOf(parameterId);
            return position >= 0 ? (*byRow)[static_cast<size_t>(position)] : nullptr;
        }
    }
    UlvListWalker walker(&parameters);
    while (SSFParameter* p = nextAs<SSFParameter>(walker)) {
        if (p->parameterId == parameterId) return p;
    }
    return nullptr;
}

SSFParameter* SSFObjectInstance::findTextFormParameter(int textFormNumber) {
    if (const std::vector<SSFParameter*>* byRow = rowOrder()) {
        if (const ZEngineModelTables::TypeRows* rows = rowsOfType(engine, object)) {
            auto it = rows->lastPositionByTextForm.find(textFormNumber);
            return it != rows->lastPositionByTextForm.end() ? (*byRow)[static_cast<size_t>(it->second)] : nullptr;
        }
    }
    UlvListWalker walker;
    walker.setListFromTail(&parameters);
    while (SSFParameter* p = previousAs<SSFParameter>(walker)) {
        if (p->definition && p->definition->textFormNumber == textFormNumber) return p;
    }
    return nullptr;
}

SSFObject::SSFObject(ZEngine* engine, SSFile* file, int objectType, const char* objectName)
    : engine(engine), file(file), objectType(objectType) {
    qvCopyBounded(name, objectName, kNameSize);
}

void SSFObject::instanceAdded(SSFObjectInstance* instance, bool atFront) {
    if (!indexed_) return;
    if (instances.changeCount() != indexVersion_ + 1) {
        // Something else changed the list: the index goes, and the next look-up makes it afresh.
        indexed_ = false;
        return;
    }
    std::string_view key(instance->name);
    // The first instance of a name in list order is the one found.
    if (atFront) instancesByName_[key] = instance;
    else instancesByName_.emplace(key, instance);
    indexVersion_ = instances.changeCount();
}

SSFObjectInstance* SSFObject::findInstance(const char* wanted) {
    if (!wanted) return nullptr;
    if (!indexHolds() && instances.count >= kIndexFrom) {
        instancesByName_.clear();
        counterStem_.clear();
        nextCounter_ = 1;
        int32_t walked = 0;
        UlvListWalker walker(&instances);
        while (SSFObjectInstance* i = nextAs<SSFObjectInstance>(walker)) {
            instancesByName_.emplace(std::string_view(i->name), i);
            ++walked;
        }
        // A null entry ends every walk: names behind it are never found, so the list is searched as it is.
        indexed_ = walked == instances.count;
        indexVersion_ = instances.changeCount();
    }
    if (indexHolds()) {
        auto it = instancesByName_.find(std::string_view(wanted));
        return it != instancesByName_.end() ? it->second : nullptr;
    }
    UlvListWalker walker(&instances);
    while (SSFObjectInstance* i = nextAs<SSFObjectInstance>(walker)) {
        if (std::strcmp(i->name, wanted) == 0) return i;
    }
    return nullptr;
}

void SSFObject::uniqueInstanceName(char* out, const char* wanted, const char* prefix) {
    if (!out) return;
    if (wanted) {
        qvCopyBounded(out, wanted, SSFObjectInstance::kNameSize);
        if (!findInstance(out)) return;
    }
    // The prefix leaves room for the counter, so every candidate stays distinct after cutting.
    char stem[SSFObjectInstance::kNameSize - 3];
    qvCopyBounded(stem, prefix ? prefix : "", sizeof stem);
    // Counters found taken stay taken while no instance goes, so the search resumes where it stopped.
    int first = indexHolds() && counterStem_ == stem ? nextCounter_ : 1;
    int n = first;
    for (; n <= 999; ++n) {
        QvString candidate;
        candidate.format("%s%d", stem, n);
        qvCopyBounded(out, candidate.c_str(), SSFObjectInstance::kNameSize);
        if (!findInstance(out)) break;
    }
    if (indexHolds()) {
        counterStem_ = stem;
        nextCounter_ = n <= 999 ? n : 999;
    }
}

SSFile::SSFile(ZEngine* engine) : engine(engine) {
    for (const auto& o : kObjectOrder) {
        auto* object = new SSFObject(engine, this, o.type, o.name);
        objects.append(object);
        objectsByType_[o.type] = object;
    }
    objectsVersion_ = objects.changeCount();
    // Fetches the rows' names with the engine's first file.
    if (const ZEngineModelTables* t = modelTablesFor(engine)) {
        for (int type = 0; type < kSSFObjectEnd; ++type) {
            SSFObject* object = objectsByType_[type];
            const std::vector<SSFParameterDefinition*>& rows = t->types[type].rows;
            object->definitions.reserve(static_cast<int32_t>(rows.size()));
            object->definitionBlock_.reserve(rows.size());
            for (SSFParameterDefinition* row : rows) object->definitions.append(object->definitionBlock_.make(engine, row, nullptr));
        }
        return;
    }
    if (!engine || !engine->parameterTable) return;
    for (SSFParameterDefinition* row = engine->parameterTable; row->objectType != kSSFObjectEnd; ++row) {
        if (SSFObject* object = findObject(row->objectType))
            object->definitions.append(object->definitionBlock_.make(engine, row, nullptr));
    }
}

SSFObject* SSFile::findObject(int objectType) {
    // The seven objects the constructor made, while nothing changed the list.
    if (objectType >= 0 && objectType < kSSFObjectEnd && objects.changeCount() == objectsVersion_)
        return objectsByType_[objectType];
    UlvListWalker walker(&objects);
    while (SSFObject* o = nextAs<SSFObject>(walker)) {
        if (o->objectType == objectType) return o;
    }
    return nullptr;
}

SSFObject* SSFile::findObjectByName(const char* objectName) {
    if (!objectName) return nullptr;
    UlvListWalker walker(&objects);
    while (SSFObject* o = nextAs<SSFObject>(walker)) {
        if (std::strcmp(o->name, objectName) == 0) return o;
    }
    return nullptr;
}

SSFObjectInstance* SSFile::createObjectInstance(SSFObject* object, const char* instanceName, bool withDefaults,
                                                bool atFront) {
    if (!object) return nullptr;
    auto* instance = new SSFObjectInstance(engine, object, instanceName);
    if (atFront) object->instances.prepend(instance);
    else object->instances.append(instance);
    object->instanceAdded(instance, atFront);
    const ZEngineModelTables::TypeRows* rows = rowsOfType(engine, object);
    bool inRowOrder = rows && static_cast<size_t>(object->definitions.count) == rows->rows.size();
    if (inRowOrder) instance->byPosition_.reserve(rows->rows.size());
    instance->parameters.reserve(object->definitions.count);
    instance->parameterBlock_.reserve(static_cast<size_t>(object->definitions.count));
    if (withDefaults) instance->valueBlock_.reserve(static_cast<size_t>(object->definitions.count));
    UlvListWalker walker(&object->definitions);
    while (SSFParameter* definition = nextAs<SSFParameter>(walker)) {
        SSFParameter* parameter = instance->parameterBlock_.make(engine, definition->definition, instance);
        instance->parameters.append(parameter);
        if (inRowOrder) {
            size_t position = instance->byPosition_.size();
            inRowOrder = position < rows->rows.size() && definition->definition == rows->rows[position];
            if (inRowOrder) instance->byPosition_.push_back(parameter);
        }
        if (withDefaults && parameter->definition && parameter->definition->defaultText &&
            parameter->definition->defaultText[0])
            parameter->addInstance(0, &instance->valueBlock_);
    }
    if (!inRowOrder || instance->byPosition_.size() != rows->rows.size()) instance->byPosition_.clear();
    instance->parametersVersion_ = instance->parameters.changeCount();
    return instance;
}

void SSFile::fillDefaults() {
    UlvListWalker objectWalker(&objects);
    while (SSFObject* object = nextAs<SSFObject>(objectWalker)) {
        UlvListWalker instanceWalker(&object->instances);
        while (SSFObjectInstance* instance = nextAs<SSFObjectInstance>(instanceWalker)) {
            UlvListWalker parameterWalker(&instance->parameters);
            while (SSFParameter* parameter = nextAs<SSFParameter>(parameterWalker)) {
                const SSFParameterDefinition* d = parameter->definition;
                if (d && d->defaultText && d->defaultText[0] && parameter->values.count == 0) parameter->addInstance(0);
            }
        }
    }
}

int isExportedParameter(int parameterId) {
    static const int kLeftOut[] = {3, 4, 5, 6, 14, 15, 16, 20, 21, 22, 26, 27, 28, 33, 34, 35, 39, 40, 41, 42, 118};
    return std::find(std::begin(kLeftOut), std::end(kLeftOut), parameterId) == std::end(kLeftOut) ? 1 : 0;
}

namespace {

// Writes n in decimal at out (room for 11 bytes) and returns the end.
char* writeDecimal(char* out, int32_t n) {
    return std::to_chars(out, out + 11, n).ptr;
}

// Room for every level as a run of its own, "100-100%=-2147483648 " at the most.
constexpr size_t kEnvelopeRunsSize = Envelope::kLevels * 24;

// The envelope as runs of equal levels into text (kEnvelopeRunsSize bytes, no terminator); returns the length.
size_t writeEnvelopeRuns(const Envelope& e, char* text) {
    char* end = text;
    int start = 0;
    for (int i = 0; i < Envelope::kLevels; ++i) {
        int32_t v = e.levels[i];
        if (i + 1 < Envelope::kLevels && e.levels[i + 1] == v) continue;
        end = writeDecimal(end, start);
        if (start != i) {
            *end++ = '-';
            end = writeDecimal(end, i);
        }
        *end++ = '%';
        *end++ = '=';
        end = writeDecimal(end, v);
        *end++ = ' ';
        start = i + 1;
    }
    return static_cast<size_t>(end - text);
}

// Gathers the many small pieces of the details text and hands them to the string in large ones.
class TextBatch {
public:
    explicit TextBatch(QvString& out) : out_(out) {}
    ~TextBatch() { flush(); }
    TextBatch(const TextBatch&) = delete;
    TextBatch& operator=(const TextBatch&) = delete;

    void add(const char* text, size_t n) {
        if (n > sizeof buffer_ - used_) {
            flush();
            if (n > sizeof buffer_) {
                out_.append(text, static_cast<int>(n));
                return;
            }
        }
        std::memcpy(buffer_ + used_, text, n);
        used_ += n;
    }
    void add(const char* text) { add(text, std::strlen(text)); }
    void add(const QvString& text) { add(text.c_str(), static_cast<size_t>(text.length())); }
    void add(char c) {
        if (used_ == sizeof buffer_) flush();
        buffer_[used_++] = c;
    }
    void addInt(int n) {
        char digits[12];
        add(digits, static_cast<size_t>(writeDecimal(digits, n) - digits));
    }
    void addEnvelopeRuns(const Envelope& e) {
        if (kEnvelopeRunsSize > sizeof buffer_ - used_) flush();
        used_ += writeEnvelopeRuns(e, buffer_ + used_);
    }
    void flush() {
        if (used_ > 0) out_.append(buffer_, static_cast<int>(used_));
        used_ = 0;
    }

private:
    QvString& out_;
    char buffer_[8192];
    size_t used_ = 0;
};

// One parameter's line: its head, then its values in file order (from the back of the list, up to a
// null entry as a walk stops there).
void addParameterLine(TextBatch& out, const QvString& head, SSFParameter* p) {
    out.add(head);
    for (UlvListElement* e = p->values.tail; e; e = e->prev) {
        auto* v = static_cast<SSFParameterInstance*>(e->object);
        if (!v) break;
        out.add('\t');
        if (v->hasEnvelope()) out.addEnvelopeRuns(*v->envelope);
        else out.add(v->valueText(1));
    }
}

}  // namespace

QvString envelopeRunsText(const SSFParameterInstance* value) {
    QvString out;
    if (!value || !value->envelope) return out;
    char text[kEnvelopeRunsSize];
    out.assign(text, static_cast<int>(writeEnvelopeRuns(*value->envelope, text)));
    return out;
}

QvString SSFile::detailsText() {
    QvString out("Object Type\tObject Number\tObject Name\tParameter Number\tParameter Name\tValues\n");
    const ZEngineModelTables* tables = existingModelTables(engine);
    std::vector<SSFParameter*> exported;
    {
        TextBatch text(out);
        UlvListWalker objectWalker(&objects);
        while (SSFObject* object = nextAs<SSFObject>(objectWalker)) {
            text.add('\n');
            text.add(object->name);
            const ZEngineModelTables::TypeRows* rows = rowsOfType(engine, object);
            UlvListWalker instanceWalker(&object->instances);
            int number = 0;
            while (SSFObjectInstance* instance = nextAs<SSFObjectInstance>(instanceWalker)) {
                text.add("\n\t", 2);
                text.addInt(++number);
                text.add('\t');
                text.add(object->objectType == kSSFObjectFile ? "Piece Details" : instance->name);
                // Parameters made from the type's rows print in the order worked out once for the rows.
                const std::vector<SSFParameter*>* byRow = rows ? instance->rowOrder() : nullptr;
                if (byRow) {
                    for (int32_t position : rows->detailsOrder) {
                        SSFParameter* p = (*byRow)[static_cast<size_t>(position)];
                        auto row = static_cast<size_t>(p->definition - engine->parameterTable);
                        const ZEngineModelTables::DetailsHead& head = tables->detailsHeads[row];
                        if (head.made && head.source == p->definition->name) addParameterLine(text, head.text, p);
                        else addParameterLine(text, detailsLineHead(p->definition), p);
                    }
                    continue;
                }
                exported.clear();
                UlvListWalker parameterWalker(&instance->parameters);
                while (SSFParameter* p = nextAs<SSFParameter>(parameterWalker)) {
                    if (isExportedParameter(p->parameterId)) exported.push_back(p);
                }
                std::sort(exported.begin(), exported.end(),
                          [](const SSFParameter* a, const SSFParameter* b) { return a->fileNumber() < b->fileNumber(); });
                for (SSFParameter* p : exported) addParameterLine(text, detailsLineHead(p->definition), p);
            }
        }
    }
    return out;
}
