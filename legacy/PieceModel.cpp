#include "legacy/PieceModel.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/QvBase.h"
#include "legacy/EngineNumber.h"
#include "legacy/EngineTexts.h"
#include "legacy/Envelope.h"
#include "legacy/UlvString.h"
#include "legacy/ZEngine.h"

namespace {

constexpr int32_t kEnvelopeMaximum = 127;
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
    text = static_cast<char*>(allocateZeroed(static_cast<size_t>(capacity), 1));
    if (!text) capacity = 0;
    else std::memcpy(text, initial, length + 1);
    numberCount = numberCountForParameter(id);
    if (numberCount > 0) {
        numbers = static_cast<float*>(allocateZeroed(static_cast<size_t>(numberCount), sizeof(float)));
        if (!numbers) numberCount = 0;
        readNumbers();
    } else if (isEnvelope) {
        envelope = new Envelope(initial, kEnvelopeMaximum, minimum, quantum);
    }
}

SSFParameterInstance::~SSFParameterInstance() {
    qvFree(text);
    qvFree(numbers);
    delete envelope;
}

bool SSFParameterInstance::reserveText(size_t length) {
    if (text && length < static_cast<size_t>(capacity)) return true;
    if (length >= INT32_MAX) return false;
    char* grown = static_cast<char*>(reallocateZeroed(text, text ? static_cast<size_t>(capacity) : 0, length + 1));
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
    const char* value = definition && definition->defaultText ? definition->defaultText : "";
    char patchName[256];
    if (parameterId == kParameterPatch) {
        int32_t length = 0;
        if (lookupPatchName(engine, value, patchName, &length) == 1) value = patchName;
    }
    auto* instanceValue = new SSFParameterInstance(engine, this, value);
    if (atBack == 1) values.append(instanceValue);
    else values.prepend(instanceValue);
    return instanceValue;
}

SSFObjectInstance::SSFObjectInstance(ZEngine* engine, SSFObject* object, const char* instanceName)
    : engine(engine), object(object) {
    qvCopyBounded(name, instanceName, kNameSize);
}

SSFParameter* SSFObjectInstance::findParameter(int parameterId) {
    UlvListWalker walker(&parameters);
    while (SSFParameter* p = nextAs<SSFParameter>(walker)) {
        if (p->parameterId == parameterId) return p;
    }
    return nullptr;
}

SSFObject::SSFObject(ZEngine* engine, SSFile* file, int objectType, const char* objectName)
    : engine(engine), file(file), objectType(objectType) {
    qvCopyBounded(name, objectName, kNameSize);
}

SSFObjectInstance* SSFObject::findInstance(const char* wanted) {
    if (!wanted) return nullptr;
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
    for (int n = 1; n <= 999; ++n) {
        QvString candidate;
        candidate.format("%s%d", stem, n);
        qvCopyBounded(out, candidate.c_str(), SSFObjectInstance::kNameSize);
        if (!findInstance(out)) return;
    }
}

SSFile::SSFile(ZEngine* engine) : engine(engine) {
    for (const auto& o : kObjectOrder) objects.append(new SSFObject(engine, this, o.type, o.name));
    if (!engine || !engine->parameterTable) return;
    for (SSFParameterDefinition* row = engine->parameterTable; row->objectType != kSSFObjectEnd; ++row) {
        if (!row->name) {
            char buffer[kEngineTextBufferSize + 1];
            zellEngineGetText(engine, buffer, kEngineTextBufferSize, row->nameTextId);
            size_t n = std::strlen(buffer);
            row->name = static_cast<char*>(qvMalloc(n + 1));
            if (row->name) std::memcpy(row->name, buffer, n + 1);
        }
        if (SSFObject* object = findObject(row->objectType)) object->definitions.append(new SSFParameter(engine, row, nullptr));
    }
}

SSFObject* SSFile::findObject(int objectType) {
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
    UlvListWalker walker(&object->definitions);
    while (SSFParameter* definition = nextAs<SSFParameter>(walker)) {
        auto* parameter = new SSFParameter(engine, definition->definition, instance);
        instance->parameters.append(parameter);
        if (withDefaults && parameter->definition && parameter->definition->defaultText &&
            parameter->definition->defaultText[0])
            parameter->addInstance(0);
    }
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

QvString envelopeRunsText(const SSFParameterInstance* value) {
    QvString out;
    if (!value || !value->envelope) return out;
    const Envelope& e = *value->envelope;
    int start = 0;
    for (int i = 0; i <= 100; ++i) {
        int32_t v = e.envelopeValueAt(i);
        int32_t w = e.envelopeValueAt(i + 1);
        if (w != v || i == 100) {
            if (start == i) out.appendFormat("%d%%=%d ", i, static_cast<int>(v));
            else out.appendFormat("%d-%d%%=%d ", start, i, static_cast<int>(v));
            start = i + 1;
        }
    }
    return out;
}

QvString SSFile::detailsText() {
    QvString out("Object Type\tObject Number\tObject Name\tParameter Number\tParameter Name\tValues\n");
    UlvListWalker objectWalker(&objects);
    while (SSFObject* object = nextAs<SSFObject>(objectWalker)) {
        out.appendFormat("\n%s", object->name);
        UlvListWalker instanceWalker(&object->instances);
        int number = 0;
        while (SSFObjectInstance* instance = nextAs<SSFObjectInstance>(instanceWalker)) {
            out.appendFormat("\n\t%d\t%s", ++number,
                             object->objectType == kSSFObjectFile ? "Piece Details" : instance->name);
            std::vector<SSFParameter*> exported;
            UlvListWalker parameterWalker(&instance->parameters);
            while (SSFParameter* p = nextAs<SSFParameter>(parameterWalker)) {
                if (isExportedParameter(p->parameterId)) exported.push_back(p);
            }
            std::sort(exported.begin(), exported.end(),
                      [](const SSFParameter* a, const SSFParameter* b) { return a->fileNumber() < b->fileNumber(); });
            for (SSFParameter* p : exported) {
                QvString name(p->definition && p->definition->name ? p->definition->name : "?");
                if (const char* comma = name.findChar(',')) name = name.substring(0, static_cast<int>(comma - name.c_str()));
                out.appendFormat("\n\t\t\t%d\t", p->fileNumber());
                out += name;
                UlvListWalker valueWalker;
                valueWalker.setListFromTail(&p->values);
                while (SSFParameterInstance* v = previousAs<SSFParameterInstance>(valueWalker)) {
                    out += "\t";
                    if (v->hasEnvelope()) out += envelopeRunsText(v);
                    else out += v->valueText(1);
                }
            }
        }
    }
    return out;
}
