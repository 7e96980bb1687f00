#include "piece/PieceXml.h"

#include <cstring>
#include <string>
#include <string_view>

#include "base/QvAttributes.h"
#include "base/QvPlatform.h"
#include "base/QvStream.h"
#include "piece/OmbrileFile.h"
#include "piece/PieceJson.h"
#include "piece/PieceParameterTable.h"

namespace {

constexpr size_t kFormatBufferSize = 1000;

bool isHiddenRule(Ombrile_File_ObjectInstance* instance) {
    return std::strcmp(instance->getName(), kOmbrileOverrideRuleName) == 0;
}

void put(QvStream* stream, std::string_view text) {
    if (!text.empty()) stream->write(text.data(), static_cast<int>(text.size()));
}

char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// First occurrence of pattern in [from, end), ignoring ASCII case; null when absent.
const char* findNoCase(const char* from, const char* end, std::string_view pattern) {
    if (!from || pattern.empty() || end - from < static_cast<ptrdiff_t>(pattern.size())) return nullptr;
    const char first = lowerAscii(pattern[0]);
    const char* last = end - pattern.size();
    const bool caseless = first < 'a' || first > 'z';
    for (const char* p = from; p <= last; ++p) {
        // The tags looked for start with '<', which the C library finds far faster than a loop here.
        if (caseless) {
            p = static_cast<const char*>(std::memchr(p, first, static_cast<size_t>(last - p) + 1));
            if (!p) return nullptr;
        } else if (lowerAscii(*p) != first) {
            continue;
        }
        size_t i = 1;
        while (i < pattern.size() && lowerAscii(p[i]) == lowerAscii(pattern[i])) ++i;
        if (i == pattern.size()) return p;
    }
    return nullptr;
}

// An element from "<name" through the first "</name>" after it.
struct Span {
    const char* begin = nullptr;
    const char* end = nullptr;
    explicit operator bool() const { return begin != nullptr; }
    int length() const { return static_cast<int>(end - begin); }
};

Span findElement(const char* from, const char* end, const char* name) {
    std::string open = std::string("<") + name;
    std::string close = std::string("</") + name + ">";
    Span span;
    const char* s = findNoCase(from, end, open);
    if (!s) return span;
    const char* e = findNoCase(s + open.size(), end, close);
    if (!e) return span;
    span.begin = s;
    span.end = e + close.size();
    return span;
}

// The quoted attribute inside the element's first tag; false when absent.
bool attribute(const Span& element, const char* pattern, std::string_view* out) {
    int n = 0;
    const char* v =
        findQuotedAttribute(element.begin, element.length(), pattern, static_cast<int>(std::strlen(pattern)), &n);
    if (!v) return false;
    *out = std::string_view(v, static_cast<size_t>(n));
    return true;
}

// The decimal number at the start of a field, as the C runtime reads it (0 when there is none), without
// overflowing on long digit runs.
int decimalValue(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && qvIsSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    int64_t v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        v = v * 10 + (text[i] - '0');
        if (v > 0x7FFFFFFFLL) v = 0x80000000LL;
    }
    if (negative) v = -v;
    if (v > 0x7FFFFFFFLL) v = 0x7FFFFFFFLL;
    return static_cast<int>(v);
}

std::string decoded(std::string_view text) {
    return xmlUnescapeText(text.data(), static_cast<int>(text.size()));
}

void writeValueLine(Ombrile_File_ParameterInstance* value, QvStream* stream) {
    QvString text = pieceValueTextForWriting(value);
    put(stream, "        <parinst value=\"");
    put(stream, xmlEscapeText(text.c_str()));
    put(stream, "\"> </parinst>\n");
}

void writeParamOpen(const PieceParameterDefinition* row, QvStream* stream) {
    put(stream, "      <param id=\"");
    stream->printf("%d", row->id);
    put(stream, "\" name=\"");
    put(stream, row->name);
    put(stream, "\">\n");
}

bool finishClipboard(QvStream_ReadWrite_Memory* stream, QvString* outText) {
    int size = 0;
    unsigned char* bytes = stream->contents(&size);
    stream->close();
    if (!bytes) return false;
    if (outText)
        outText->assign(reinterpret_cast<const char*>(bytes), size);
    else
        setClipboardText(reinterpret_cast<const char*>(bytes));
    qvFree(bytes);
    return true;
}

void bindIfPlaying(Ombrile_File* document, Ombrile_File_ObjectInstance* instance) {
    if (!document->isPlaying()) return;
    const OmbrilePlayingHooks& hooks = getOmbrilePlayingHooks();
    if (!hooks.addRuntimeObject) return;
    document->lockSoundSystem();
    hooks.addRuntimeObject(document->getPlayingFile(), instance);
    document->unlockSoundSystem();
}

}  // namespace

QvString pieceValueTextForWriting(Ombrile_File_ParameterInstance* value) {
    const PieceParameterDefinition* row = value->getDefinition();
    int kind = row ? row->kind : 0;
    if (kind == kPieceKindRuleWeights || kind == kPieceKindEnvelope) {
        char buffer[kFormatBufferSize];
        buffer[0] = 0;
        return QvString(value->formatValue(buffer, sizeof buffer));
    }
    const char* text = value->formatValue();
    if (!text) text = "";
    // Older files carry the unit under a misspelt name; the value-text table knows only the right one.
    if (kind == kPieceKindChoice && std::strcmp(text, "Seconds (thousands of a)") == 0)
        return QvString("Seconds (thousandths of a)");
    return QvString(text);
}

bool writeValueXml(Ombrile_File_ParameterInstance* value, QvStream* stream, int* count, bool json) {
    if (json) return writeValueJson(value, stream, count);
    writeValueLine(value, stream);
    if (count) ++*count;
    return true;
}

bool writeParameterXml(Ombrile_File_ParameterInstance* value, QvStream* stream, bool json) {
    if (json) {
        int count = 0;
        return writeValueJson(value, stream, &count);
    }
    writeParamOpen(value->getDefinition(), stream);
    writeValueLine(value, stream);
    put(stream, "      </param>\n");
    return true;
}

bool writeInstanceXml(Ombrile_File_ObjectInstance* instance, QvStream* stream, bool json) {
    if (json) return writeInstanceJson(instance, stream);
    const char* element = instance->getObject()->getTypeRow()->elementName;
    put(stream, "    <objinst type=\"");
    put(stream, element);
    put(stream, "\" id=\"");
    put(stream, xmlEscapeText(instance->getName()));
    put(stream, "\">\n");
    int count = 0;
    TQvElementListWalker<Ombrile_File_Parameter> parameters(instance->getParameters());
    while (Ombrile_File_Parameter* parameter = parameters.next()) {
        writeParamOpen(parameter->getDefinition(), stream);
        if (Ombrile_File_ParameterInstance* value = parameter->firstValue())
            writeValueXml(value, stream, &count, false);
        put(stream, "      </param>\n");
    }
    put(stream, "    </objinst>\n");
    return true;
}

bool writePieceXml(Ombrile_File* document, QvStream* stream, bool json) {
    if (json) return writePieceJson(document, stream);
    put(stream, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ombrile>\n <objects>\n");
    TQvElementListWalker<Ombrile_File_Object> objects(document->getObjects());
    while (Ombrile_File_Object* object = objects.next()) {
        const char* element = object->getTypeRow()->elementName;
        put(stream, "  <");
        put(stream, element);
        put(stream, ">\n");
        TQvElementListWalker<Ombrile_File_ObjectInstance> instances(object->getInstances());
        while (Ombrile_File_ObjectInstance* instance = instances.next()) {
            if (!isHiddenRule(instance)) writeInstanceXml(instance, stream, false);
        }
        put(stream, "  </");
        put(stream, element);
        put(stream, ">\n");
    }
    put(stream, " </objects>\n</ombrile>\n");
    return true;
}

Ombrile_File_ObjectInstance* readObjinst(Ombrile_File_Object* object, const char* text, int length,
                                         Ombrile_File_ObjectInstance* after) {
    if (!object || !text || length <= 0) return nullptr;
    Span element{text, text + length};
    std::string_view id;
    if (!attribute(element, "id=\"", &id)) return nullptr;
    Ombrile_File_ObjectInstance* instance = object->addInstance(decoded(id).c_str(), false, false, after);
    if (!instance) return nullptr;

    const char* end = element.end;
    const char* from = element.begin;
    while (Span param = findElement(from, end, "param")) {
        from = param.end;
        std::string_view idText;
        if (!attribute(param, "id=\"", &idText)) break;
        Ombrile_File_Parameter* parameter = instance->parameterById(decimalValue(idText));
        if (!parameter) continue;
        const char* valueFrom = param.begin;
        while (Span parinst = findElement(valueFrom, param.end, "parinst")) {
            valueFrom = parinst.end;
            std::string_view valueText;
            if (!attribute(parinst, "value=\"", &valueText)) break;
            parameter->addValue(decoded(valueText).c_str());
        }
    }

    TQvElementListWalker<Ombrile_File_Parameter> parameters(instance->getParameters());
    while (Ombrile_File_Parameter* parameter = parameters.next()) {
        if (parameter->valueCount() == 0) parameter->addValue(parameter->getDefinition()->defaultText);
    }
    bindIfPlaying(object->getDocument(), instance);
    return instance;
}

int readPieceXml(Ombrile_File* document, const char* text, int length) {
    if (!text || length <= 0) return 0;
    const char* end = text + length;
    for (const PieceObjectTypeRow* row = pieceObjectTypeTable; row->name; ++row) {
        Span element = findElement(text, end, row->elementName);
        if (!element) return -1;
        Ombrile_File_Object* object = nullptr;
        TQvElementListWalker<Ombrile_File_Object> objects(document->getObjects());
        while (Ombrile_File_Object* o = objects.next()) {
            if (qvStricmp(o->getTypeRow()->elementName, row->elementName) == 0) {
                object = o;
                break;
            }
        }
        if (!object) return -1;
        // The element's own opening tag is "<File>" and the like; objinst elements lie inside it.
        const char* from = element.begin + 1;
        while (Span objinst = findElement(from, element.end, "objinst")) {
            from = objinst.end;
            readObjinst(object, objinst.begin, objinst.length(), nullptr);
        }
    }
    return 0;
}

bool copyInstanceToClipboard(Ombrile_File_ObjectInstance* instance, QvString* outText) {
    QvStream_ReadWrite_Memory* stream = createMemoryStream(0);
    if (!stream) return false;
    put(stream, "<ombrileclipboard>");
    writeInstanceXml(instance, stream, false);
    put(stream, "</ombrileclipboard>");
    return finishClipboard(stream, outText);
}

bool copyValueToClipboard(Ombrile_File_ParameterInstance* value, QvString* outText) {
    QvStream_ReadWrite_Memory* stream = createMemoryStream(0);
    if (!stream) return false;
    put(stream, "<ombrileclipboard>");
    writeParameterXml(value, stream, false);
    put(stream, "</ombrileclipboard>");
    return finishClipboard(stream, outText);
}

namespace {

// What a clipboard text holds, with the spans the paste operations read.
struct ClipboardContent {
    int kind = 0;
    int type = 0;
    int parameterId = 0;
    Span objinst;
    Span parinst;
    std::string_view instanceName;
};

ClipboardContent classify(const char* text) {
    ClipboardContent c;
    if (!text || !*text) return c;
    const char* end = text + std::strlen(text);
    Span clip = findElement(text, end, "ombrileclipboard");
    if (!clip) return c;
    if (Span objinst = findElement(clip.begin, clip.end, "objinst")) {
        std::string_view typeText, id;
        if (!attribute(objinst, "type=\"", &typeText)) return c;
        int type = objectTypeByName(std::string(typeText).c_str());
        if (type == 0) return c;
        if (!attribute(objinst, "id=\"", &id) || id.empty()) return c;
        c.kind = 1;
        c.type = type;
        c.objinst = objinst;
        c.instanceName = id;
        return c;
    }
    Span param = findElement(clip.begin, clip.end, "param");
    if (!param) return c;
    std::string_view idText;
    if (!attribute(param, "id=\"", &idText)) return c;
    const PieceParameterDefinition* row = lookupParameterDefinition(decimalValue(idText));
    if (!row) return c;
    Span parinst = findElement(clip.begin, clip.end, "parinst");
    std::string_view value;
    if (!parinst || !attribute(parinst, "value=\"", &value) || value.empty()) return c;
    c.kind = 2;
    c.type = row->objectType;
    c.parameterId = row->id;
    c.parinst = parinst;
    return c;
}

}  // namespace

int classifyClipboardText(const char* text, int* type, int* parameterId, QvString* name) {
    ClipboardContent c = classify(text);
    if (c.kind == 0) return 0;
    if (type) *type = c.type;
    if (c.kind == 1) {
        if (name) name->assign(c.instanceName.data(), static_cast<int>(c.instanceName.size()));
    } else {
        if (parameterId) *parameterId = c.parameterId;
        if (name) name->set(lookupParameterDefinition(c.parameterId)->name);
    }
    return c.kind;
}

bool queryClipboard(QvString* outName, int* kind, int* type, int* parameterId) {
    int length = 0;
    char* text = getClipboardText(&length);
    QvString name;
    int t = 0, id = 0;
    int k = text ? classifyClipboardText(text, &t, &id, &name) : 0;
    qvFree(text);
    if (kind) *kind = k;
    if (k != 1 && k != 2) return false;
    if (type) *type = t;
    if (parameterId) *parameterId = id;
    if (outName) *outName = name;
    return true;
}

bool pasteValue(Ombrile_File_ParameterInstance* value, const char* text) {
    if (!value) return false;
    ClipboardContent c = classify(text);
    if (c.kind != 2 || c.parameterId != value->getParameter()->getId()) return false;
    std::string_view v;
    if (!attribute(c.parinst, "value=\"", &v) || v.empty()) return false;
    value->setValue(decoded(v).c_str(), 0);
    return true;
}

Ombrile_File_ObjectInstance* pasteInstance(Ombrile_File* document, const char* text,
                                           Ombrile_File_ObjectInstance* after) {
    if (!document) return nullptr;
    ClipboardContent c = classify(text);
    if (c.kind != 1) return nullptr;
    Ombrile_File_Object* object = document->objectByType(c.type);
    if (!object) return nullptr;
    return readObjinst(object, c.objinst.begin, c.objinst.length(), after);
}
