#include "piece/PieceJson.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "base/QvAttributes.h"
#include "base/QvBase64.h"
#include "base/QvHosts.h"
#include "base/QvStream.h"
#include "base/QvZipFile.h"
#include "piece/OmbrileFile.h"
#include "piece/PieceParameterTable.h"
#include "piece/PieceXml.h"

namespace {

bool isHiddenRule(Ombrile_File_ObjectInstance* instance) {
    return std::strcmp(instance->getName(), kOmbrileOverrideRuleName) == 0;
}

void put(QvStream* stream, std::string_view text) {
    if (!text.empty()) stream->write(text.data(), static_cast<int>(text.size()));
}

// The escaped text appended; a text with nothing to escape (nearly all of them) goes in as it stands.
void appendJsonText(std::string& out, const char* text) {
    static const char kSpecial[] = "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10"
                                   "\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1a\x1b\x1c\x1d\x1e\x1f\"\\";
    size_t plain = std::strcspn(text, kSpecial);
    if (text[plain] == '\0')
        out.append(text, plain);
    else
        out += escapePieceJsonText(text);
}

void appendInt(std::string& out, int value) {
    char digits[16];
    auto printed = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, static_cast<size_t>(printed.ptr - digits));
}

// The integer a kind-2 text stands for, when the text is exactly how "%d" prints it. Any other text ("1.5",
// "abc", "007") would not read back as it was, so it travels as a string.
bool canonicalInteger(const char* text, int* out) {
    if (!text || !*text) return false;
    const char* p = text;
    bool negative = *p == '-';
    if (negative) ++p;
    if (!*p) return false;
    int64_t v = 0;
    for (; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        v = v * 10 + (*p - '0');
        if (v > 0x80000000LL) return false;
    }
    if (negative) v = -v;
    if (v < -0x80000000LL || v > 0x7FFFFFFFLL) return false;
    char printed[16];
    std::snprintf(printed, sizeof printed, "%d", static_cast<int>(v));
    if (std::strcmp(printed, text) != 0) return false;
    *out = static_cast<int>(v);
    return true;
}

// The 0-based index the JSON form writes for a reference: the position among the written instances of the type
// (the hidden override rules are never written, so they never count), or -1.
int referenceIndex(Ombrile_File* document, int type, const char* name) {
    Ombrile_File_Object* object = document->objectByType(type);
    if (!object) return -1;
    int index = 0;
    TQvElementListWalker<Ombrile_File_ObjectInstance> walker(object->getInstances());
    while (Ombrile_File_ObjectInstance* instance = walker.next()) {
        if (isHiddenRule(instance)) continue;
        if (std::strcmp(instance->getName(), name) == 0) return index;
        ++index;
    }
    return -1;
}

}  // namespace

const char* pieceShareUrlPrefix() {
    static const std::string prefix = std::string("http://") + kQvHostCompositions + "/?obk2";
    return prefix.c_str();
}

namespace {

// The writers put each instance together in memory and hand it to the stream at once. buffer (of
// kPieceValueFormatBufferSize bytes) is the caller's, made once for a whole instance rather than once a value.
bool appendValueJson(Ombrile_File_ParameterInstance* value, std::string& out, int* count, char* buffer) {
    const PieceParameterDefinition* row = value->getDefinition();
    if (!row) return false;
    // Nearly every value of a document holds its row's default text, which is left out; only numbers and
    // envelopes are written from what they hold rather than from their text.
    if (value->writesRowDefault()) return true;
    const char* text = pieceValueTextForWriting(value, buffer);
    if (std::strcmp(text, row->defaultText) == 0) return true;

    bool numeric = false;
    int number = 0;
    switch (row->kind) {
        case kPieceKindText:
        case kPieceKindRuleWeights:
        case kPieceKindEnvelope:
            number = lookupValueId(text);
            numeric = number != -1;
            break;
        case kPieceKindInteger:
            numeric = canonicalInteger(text, &number);
            break;
        case kPieceKindChoice:
        case kPieceKindPatch:
            number = pieceChoiceOffset(row, text);
            numeric = number >= 0;
            break;
        case kPieceKindHarmonyRuleRef:
        case kPieceKindScaleRuleRef:
        case kPieceKindNextNoteRuleRef:
        case kPieceKindRhythmRuleRef:
        case kPieceKindVoiceRef:
            // A reference to no instance is kept by name: an index would read back as the first instance.
            number = referenceIndex(value->getDocument(), pieceReferencedObjectType(row->kind), text);
            numeric = number >= 0;
            break;
        default:
            break;
    }
    if (count && *count > 0) out += ',';
    appendInt(out, row->id);
    out += ',';
    if (numeric) {
        appendInt(out, number);
    } else {
        out += '"';
        appendJsonText(out, text);
        out += '"';
    }
    if (count) ++*count;
    return true;
}

}  // namespace

bool writeValueJson(Ombrile_File_ParameterInstance* value, QvStream* stream, int* count) {
    std::string out;
    char buffer[kPieceValueFormatBufferSize];
    bool written = appendValueJson(value, out, count, buffer);
    put(stream, out);
    return written;
}

bool writeInstanceJson(Ombrile_File_ObjectInstance* instance, QvStream* stream) {
    int type = instance->getObjectType();
    thread_local std::string out;  // kept from call to call, as the layout writer's
    out.clear();
    out += "{\"";
    if (type == kPieceTypeFile) {
        out += 'F';
    } else if (type == kPieceTypePiece) {
        out += 'p';
    } else {
        char key = instance->getObject()->getTypeRow()->elementName[0];
        if (key >= 'A' && key <= 'Z') key = static_cast<char>(key - 'A' + 'a');
        out += key;
        if (std::strcmp(instance->getName(), "Default") != 0) appendJsonText(out, instance->getName());
    }
    out += "\":[";
    int count = 0;
    char buffer[kPieceValueFormatBufferSize];
    for (Ombrile_File_Parameter& parameter : instance->parameters()) {
        if (Ombrile_File_ParameterInstance* value = parameter.firstValue())
            appendValueJson(value, out, &count, buffer);
    }
    out += "]}";
    put(stream, out);
    return true;
}

bool writePieceJson(Ombrile_File* document, QvStream* stream) {
    put(stream, "{\"n\":[");
    bool first = true;
    TQvElementListWalker<Ombrile_File_Object> objects(document->getObjects());
    while (Ombrile_File_Object* object = objects.next()) {
        TQvElementListWalker<Ombrile_File_ObjectInstance> instances(object->getInstances());
        while (Ombrile_File_ObjectInstance* instance = instances.next()) {
            if (isHiddenRule(instance)) continue;
            if (!first) put(stream, ",");
            first = false;
            writeInstanceJson(instance, stream);
        }
    }
    put(stream, "]}");
    return true;
}

// ---- Reading ----

ObjectNameParameterLookUp::ObjectNameParameterLookUp(Ombrile_File* d, int t, Ombrile_File_Parameter* p, int i,
                                                     Ombrile_File_ParameterInstance* v)
    : document(d), objectType(t), parameter(p), index(i), value(v) {}

bool ObjectNameParameterLookUp::resolve() {
    Ombrile_File_Object* object = document ? document->objectByType(objectType) : nullptr;
    if (!object) return false;
    std::vector<Ombrile_File_ObjectInstance*> instances;
    TQvElementListWalker<Ombrile_File_ObjectInstance> walker(object->getInstances());
    while (Ombrile_File_ObjectInstance* instance = walker.next()) instances.push_back(instance);
    return resolveAmong(instances);
}

bool ObjectNameParameterLookUp::resolveAmong(const std::vector<Ombrile_File_ObjectInstance*>& instances) {
    if (!parameter) return false;
    int64_t position = index == -1 ? 0 : static_cast<int64_t>(index);
    if (position < 0 || position >= static_cast<int64_t>(instances.size())) return false;
    Ombrile_File_ObjectInstance* instance = instances[static_cast<size_t>(position)];
    Ombrile_File_ParameterInstance* target = value ? value : parameter->firstValue();
    if (!instance || !target) return false;
    target->setValue(instance->getName(), 0);
    return true;
}

Ombrile_JsonParser::Ombrile_JsonParser(Ombrile_File* doc, const char* text, int length) : document(doc) {
    JsonConfig config;
    jsonConfigInit(&config);
    config.callback = &Ombrile_JsonParser::parserCallback;
    config.callbackContext = this;
    config.depth = 19;
    config.allowComments = 1;
    config.handleFloatsManually = 0;
    if (!document || !text || length < 0) {
        ok = false;
        return;
    }
    if (!jsonParseText(&config, text, static_cast<size_t>(length))) ok = false;
    if (ok) {
        // The instances of each type in list order, gathered once: a piece may hold many references.
        std::vector<Ombrile_File_ObjectInstance*> byType[kPieceTypeVoice + 1];
        for (int type = kPieceTypeFile; type <= kPieceTypeVoice; ++type) {
            Ombrile_File_Object* object = document->objectByType(type);
            if (!object) continue;
            TQvElementListWalker<Ombrile_File_ObjectInstance> walker(object->getInstances());
            while (Ombrile_File_ObjectInstance* instance = walker.next()) byType[type].push_back(instance);
        }
        for (ObjectNameParameterLookUp* lookUp : pending) {
            int type = lookUp->objectType;
            bool resolved = type >= kPieceTypeFile && type <= kPieceTypeVoice ? lookUp->resolveAmong(byType[type])
                                                                              : lookUp->resolve();
            if (!resolved) {
                ok = false;
                break;
            }
        }
    }
}

Ombrile_JsonParser::~Ombrile_JsonParser() {
    for (ObjectNameParameterLookUp* lookUp : pending) delete lookUp;
}

int Ombrile_JsonParser::parserCallback(void* context, int type, const JsonValue* value) {
    return static_cast<Ombrile_JsonParser*>(context)->onEvent(type, value);
}

int Ombrile_JsonParser::onEvent(int type, const JsonValue* value) {
    switch (type) {
        case JSON_T_ARRAY_BEGIN:
        case JSON_T_OBJECT_BEGIN:
            ++depth;
            break;
        case JSON_T_ARRAY_END:
        case JSON_T_OBJECT_END:
            if (depth > 0) --depth;
            break;
        case JSON_T_KEY:
            if (value) onKey(value->str.value, value->str.length);
            break;
        case JSON_T_INTEGER:
            if (currentObject && value && !onInteger(value->integerValue)) return 0;
            break;
        case JSON_T_STRING:
            if (currentObject && value) onString(value->str.value, value->str.length);
            break;
        default:
            break;
    }
    return 1;
}

void Ombrile_JsonParser::onKey(const char* key, size_t length) {
    keySeen = true;
    if (!key || length == 0) {
        currentObject = nullptr;
        currentInstance = previousInstance = nullptr;
        expectId = true;
        return;
    }
    int type = 0;
    switch (key[0]) {
        case 'F':
            type = kPieceTypeFile;
            break;
        case 'f':
            type = kPieceTypeFrequencyJumpRule;
            break;
        case 'h':
            type = kPieceTypeHarmonyRule;
            break;
        case 'r':
            type = kPieceTypeRhythmRule;
            break;
        case 's':
            type = kPieceTypeScaleRule;
            break;
        case 'p':
            type = kPieceTypePiece;
            break;
        case 'v':
            type = kPieceTypeVoice;
            break;
        case 'n':
            return;
        default:
            currentObject = nullptr;
            currentInstance = previousInstance = nullptr;
            expectId = true;
            return;
    }
    std::string name;
    if (type == kPieceTypeFile)
        name = "File";
    else if (type == kPieceTypePiece)
        name = "Piece";
    else if (length == 1)
        name = "Default";
    else
        name.assign(key + 1, length - 1);
    currentType = type;
    currentObject = document->objectByType(type);
    previousInstance = currentInstance;
    currentInstance =
        currentObject ? currentObject->addInstance(name.c_str(), false, false, previousInstance) : nullptr;
    if (!currentInstance) currentObject = nullptr;
    expectId = true;
}

bool Ombrile_JsonParser::onInteger(int n) {
    if (expectId) {
        expectId = false;
        currentId = n;
        const PieceParameterDefinition* row = lookupParameterDefinition(n);
        currentRow = row;
        currentParameter = nullptr;
        if (!row) {
            currentId = 0;
            return true;
        }
        currentParameter = currentInstance->parameterById(n);
        if (!currentParameter) return false;
        currentKind = row->kind;
        return true;
    }
    expectId = true;
    if (currentId == 0 || !currentParameter) return true;
    const PieceParameterDefinition* row = static_cast<const PieceParameterDefinition*>(currentRow);
    char printed[16];
    std::snprintf(printed, sizeof printed, "%d", n);
    switch (currentKind) {
        case kPieceKindText:
        case kPieceKindRuleWeights:
        case kPieceKindEnvelope:
            if (n != 0) {
                const char* text = lookupOptionText(n);
                currentParameter->addValue(text ? text : "");
            }
            break;
        case kPieceKindChoice:
        case kPieceKindPatch: {
            int64_t id = static_cast<int64_t>(row->first) + n;
            const char* text = (id > 0 && id <= 0x7FFFFFFF) ? lookupOptionText(static_cast<int>(id)) : "";
            if (text) currentParameter->addValue(text);
            break;
        }
        case kPieceKindHarmonyRuleRef:
        case kPieceKindScaleRuleRef:
        case kPieceKindNextNoteRuleRef:
        case kPieceKindRhythmRuleRef:
        case kPieceKindVoiceRef: {
            Ombrile_File_ParameterInstance* value = currentParameter->addValue(printed);
            if (value) {
                pending.push_back(new ObjectNameParameterLookUp(document, pieceReferencedObjectType(currentKind),
                                                                currentParameter, n, value));
            }
            break;
        }
        default:
            currentParameter->addValue(printed);
            break;
    }
    return true;
}

void Ombrile_JsonParser::onString(const char* text, size_t length) {
    if (expectId) return;
    expectId = true;
    if (currentId == 0 || !currentParameter) return;
    // The parser's texts end with a NUL; one escaped inside the text ends the value there.
    currentParameter->addValue(std::string(text ? text : "", text ? length : 0).c_str());
}

// ---- Text and URL forms ----

namespace {

char* streamToHeapText(QvStream_ReadWrite_Memory* stream, int* length) {
    int size = 0;
    unsigned char* bytes = stream->contents(&size);
    stream->close();
    if (length) *length = bytes ? size : 0;
    return reinterpret_cast<char*>(bytes);
}

}  // namespace

char* makePieceJsonText(Ombrile_File* document, int* length) {
    if (length) *length = 0;
    QvStream_ReadWrite_Memory* stream = createMemoryStream(0);
    if (!stream) return nullptr;
    writePieceJson(document, stream);
    return streamToHeapText(stream, length);
}

bool writePieceUrlForm(Ombrile_File* document, QvStream* stream) {
    int jsonLength = 0;
    char* json = makePieceJsonText(document, &jsonLength);
    if (!json) return false;
    QvMemoryBuffer jsonBuffer(reinterpret_cast<unsigned char*>(json), jsonLength, true);

    QvStream_ReadWrite_Memory* zip = createMemoryStream(0);
    if (!zip) return false;
    const char* names[1] = {"n.ombrile"};
    const QvMemoryBuffer* buffers[1] = {&jsonBuffer};
    if (!writeZipArchive(zip, "ombrile.zip", 1, names, buffers)) {
        zip->close();
        return false;
    }
    int zipLength = 0;
    unsigned char* zipBytes = zip->contents(&zipLength);
    zip->close();
    if (!zipBytes) return false;
    QvMemoryBuffer zipBuffer(zipBytes, zipLength, true);
    QvString base64;
    if (base64EncodeToString(zipBuffer, base64, false, false) != 0) return false;
    put(stream, pieceShareUrlPrefix());
    put(stream, std::string_view(base64.c_str(), static_cast<size_t>(base64.length())));
    return true;
}

char* makePieceUrlText(Ombrile_File* document, int* length) {
    if (length) *length = 0;
    QvStream_ReadWrite_Memory* stream = createMemoryStream(0);
    if (!stream) return nullptr;
    if (!writePieceUrlForm(document, stream)) {
        stream->close();
        return nullptr;
    }
    return streamToHeapText(stream, length);
}

bool pieceUrlTextToString(Ombrile_File* document, QvString& out) {
    QvStream_ReadWrite_Memory* stream = createMemoryStream(0);
    if (!stream) return false;
    bool ok = writePieceUrlForm(document, stream);
    if (ok) {
        int size = 0;
        unsigned char* bytes = readStreamToBuffer(stream, &size);
        if (bytes) {
            out.assign(reinterpret_cast<const char*>(bytes), size);
            qvFree(bytes);
        } else {
            ok = false;
        }
    }
    stream->close();
    return ok;
}
