#include "piece/PieceXml.h"

#include <charconv>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/QvAttributes.h"
#include "base/QvPlatform.h"
#include "base/QvStream.h"
#include "piece/OmbrileFile.h"
#include "piece/PieceJson.h"
#include "piece/PieceParameterTable.h"

namespace {

bool isHiddenRule(Ombrile_File_ObjectInstance* instance) {
    return std::strcmp(instance->getName(), kOmbrileOverrideRuleName) == 0;
}

void put(QvStream* stream, std::string_view text) {
    if (!text.empty()) stream->write(text.data(), static_cast<int>(text.size()));
}

char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// A tag to look for, ignoring ASCII case, prepared so that a candidate is checked a word at a time: letters of
// the pattern are compared with the case bit set on both sides, every other byte exactly. Only the two bytes
// of a letter differ in that bit alone, so this is the same test as comparing lower-cased bytes.
struct Needle {
    static constexpr size_t kWords = 3;
    static constexpr size_t kMaxSize = kWords * 8;
    size_t size = 0;
    bool tooLong = false;  // finds nothing; the names looked for are the layout's own and all fit
    char first = 0;  // lower case
    uint64_t lower[kWords] = {};
    uint64_t caseBits[kWords] = {};
    uint64_t used[kWords] = {};  // all ones over the pattern's bytes

    explicit Needle(std::string_view pattern) {
        tooLong = pattern.size() > kMaxSize;
        size = tooLong ? 0 : pattern.size();
        unsigned char bytes[kMaxSize] = {};
        unsigned char bits[kMaxSize] = {};
        unsigned char inside[kMaxSize] = {};
        for (size_t i = 0; i < size; ++i) {
            char c = lowerAscii(pattern[i]);
            bytes[i] = static_cast<unsigned char>(c);
            if (c >= 'a' && c <= 'z') bits[i] = 0x20;
            inside[i] = 0xFF;
        }
        std::memcpy(used, inside, sizeof used);
        std::memcpy(lower, bytes, sizeof lower);
        std::memcpy(caseBits, bits, sizeof caseBits);
        first = size ? static_cast<char>(bytes[0]) : 0;
    }

    // The pattern at p; p + size must lie inside the text, which ends at end. Whole words are read where the text
    // has them and the bytes past the pattern masked off, so that no word needs a copy of its own.
    bool at(const char* p, const char* end) const {
        if (end - p >= static_cast<ptrdiff_t>(kMaxSize)) {
            // Away from the end of the text (nearly always): straight through, one word after another.
            uint64_t word;
            std::memcpy(&word, p, 8);
            if (((word & used[0]) | caseBits[0]) != lower[0]) return false;
            if (size <= 8) return true;
            std::memcpy(&word, p + 8, 8);
            if (((word & used[1]) | caseBits[1]) != lower[1]) return false;
            if (size <= 16) return true;
            std::memcpy(&word, p + 16, 8);
            return ((word & used[2]) | caseBits[2]) == lower[2];
        }
        for (size_t w = 0; w * 8 < size; ++w) {
            uint64_t word = 0;
            const size_t n = size - w * 8 < 8 ? size - w * 8 : 8;
            if (end - (p + w * 8) >= 8) {
                std::memcpy(&word, p + w * 8, 8);
                word &= used[w];
            } else {
                std::memcpy(&word, p + w * 8, n);
            }
            if ((word | caseBits[w]) != lower[w]) return false;
        }
        return true;
    }
};

// First occurrence of the needle in [from, end), ignoring ASCII case; null when absent.
const char* findNoCase(const char* from, const char* end, const Needle& needle) {
    if (!from || needle.size == 0 || needle.tooLong || end - from < static_cast<ptrdiff_t>(needle.size)) return nullptr;
    const char* last = end - needle.size;
    const bool letter = needle.first >= 'a' && needle.first <= 'z';
    for (const char* p = from; p <= last; ++p) {
        // The tags looked for start with '<', which the C library finds far faster than a loop here.
        if (!letter) {
            p = static_cast<const char*>(std::memchr(p, needle.first, static_cast<size_t>(last - p) + 1));
            if (!p) return nullptr;
        } else if (lowerAscii(*p) != needle.first) {
            continue;
        }
        if (needle.at(p, end)) return p;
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

// The opening and closing tags of an element name.
struct ElementTags {
    Needle open;
    Needle close;
    explicit ElementTags(std::string_view name)
        : open(std::string("<").append(name)), close(std::string("</").append(name).append(">")) {}
};

// The elements inside the objects, prepared once.
struct LayoutTags {
    ElementTags param{"param"};
    ElementTags parinst{"parinst"};
    ElementTags objinst{"objinst"};
};

const LayoutTags& layoutTags() {
    static const LayoutTags tags;
    return tags;
}

// The element of each object type, in the order of pieceObjectTypeTable.
const ElementTags& objectElementTags(const PieceObjectTypeRow* row) {
    static const std::vector<ElementTags> tags = [] {
        std::vector<ElementTags> all;
        for (const PieceObjectTypeRow* r = pieceObjectTypeTable; r->name; ++r) all.emplace_back(r->elementName);
        return all;
    }();
    return tags[static_cast<size_t>(row - pieceObjectTypeTable)];
}

Span findElement(const char* from, const char* end, const ElementTags& tags) {
    Span span;
    const char* s = findNoCase(from, end, tags.open);
    if (!s) return span;
    const char* e = findNoCase(s + tags.open.size, end, tags.close);
    if (!e) return span;
    span.begin = s;
    span.end = e + tags.close.size;
    return span;
}

Span findElement(const char* from, const char* end, const char* name) {
    return findElement(from, end, ElementTags(name));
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

// The writers put each instance together in memory and hand it to the stream at once: a document is hundreds of
// short pieces, and every stream write has a cost of its own.
void appendValueLine(Ombrile_File_ParameterInstance* value, std::string& out) {
    char buffer[kPieceValueFormatBufferSize];
    const char* text = pieceValueTextForWriting(value, buffer);
    out += "        <parinst value=\"";
    appendXmlEscapedText(out, text);
    out += "\"> </parinst>\n";
}

void buildParamOpen(const PieceParameterDefinition* row, std::string& out) {
    char digits[16];
    auto printed = std::to_chars(digits, digits + sizeof digits, row->id);
    out += "      <param id=\"";
    out.append(digits, static_cast<size_t>(printed.ptr - digits));
    out += "\" name=\"";
    out += row->name;
    out += "\">\n";
}

// Every document writes the same opening line for a row, so each is made once.
void appendParamOpen(const PieceParameterDefinition* row, std::string& out) {
    static const std::vector<std::string> lines = [] {
        std::vector<std::string> all(kPieceParameterCount);
        for (int i = 0; i < kPieceParameterCount; ++i) buildParamOpen(&pieceParameterTable[i], all[size_t(i)]);
        return all;
    }();
    if (row >= pieceParameterTable && row < pieceParameterTable + kPieceParameterCount)
        out += lines[static_cast<size_t>(row - pieceParameterTable)];
    else
        buildParamOpen(row, out);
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

const char* pieceValueTextForWriting(Ombrile_File_ParameterInstance* value, char* buffer) {
    const PieceParameterDefinition* row = value->getDefinition();
    int kind = row ? row->kind : 0;
    if (kind == kPieceKindRuleWeights || kind == kPieceKindEnvelope) {
        if (const char* unchanged = value->formattedDefault()) return unchanged;
        buffer[0] = 0;
        const char* formatted = value->formatValue(buffer, kPieceValueFormatBufferSize);
        return formatted ? formatted : "";
    }
    const char* text = value->formatValue();
    if (!text) text = "";
    // Older files carry the unit under a misspelt name; the value-text table knows only the right one.
    if (kind == kPieceKindChoice && std::strcmp(text, "Seconds (thousands of a)") == 0)
        return "Seconds (thousandths of a)";
    return text;
}

QvString pieceValueTextForWriting(Ombrile_File_ParameterInstance* value) {
    char buffer[kPieceValueFormatBufferSize];
    return QvString(pieceValueTextForWriting(value, buffer));
}

bool writeValueXml(Ombrile_File_ParameterInstance* value, QvStream* stream, int* count, bool json) {
    if (json) return writeValueJson(value, stream, count);
    std::string out;
    appendValueLine(value, out);
    put(stream, out);
    if (count) ++*count;
    return true;
}

bool writeParameterXml(Ombrile_File_ParameterInstance* value, QvStream* stream, bool json) {
    if (json) {
        int count = 0;
        return writeValueJson(value, stream, &count);
    }
    std::string out;
    appendParamOpen(value->getDefinition(), out);
    appendValueLine(value, out);
    out += "      </param>\n";
    put(stream, out);
    return true;
}

bool writeInstanceXml(Ombrile_File_ObjectInstance* instance, QvStream* stream, bool json) {
    if (json) return writeInstanceJson(instance, stream);
    // Kept from call to call: an instance is tens of kilobytes, and fresh memory for each costs more than the
    // writing.
    thread_local std::string out;
    out.clear();
    out += "    <objinst type=\"";
    out += instance->getObject()->getTypeRow()->elementName;
    out += "\" id=\"";
    appendXmlEscapedText(out, instance->getName());
    out += "\">\n";
    for (Ombrile_File_Parameter& parameter : instance->parameters()) {
        appendParamOpen(parameter.getDefinition(), out);
        if (Ombrile_File_ParameterInstance* value = parameter.firstValue()) appendValueLine(value, out);
        out += "      </param>\n";
    }
    out += "    </objinst>\n";
    put(stream, out);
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
    while (Span param = findElement(from, end, layoutTags().param)) {
        from = param.end;
        std::string_view idText;
        if (!attribute(param, "id=\"", &idText)) break;
        Ombrile_File_Parameter* parameter = instance->parameterById(decimalValue(idText));
        if (!parameter) continue;
        const char* valueFrom = param.begin;
        while (Span parinst = findElement(valueFrom, param.end, layoutTags().parinst)) {
            valueFrom = parinst.end;
            std::string_view valueText;
            if (!attribute(parinst, "value=\"", &valueText)) break;
            parameter->addValue(decoded(valueText).c_str());
        }
    }

    for (Ombrile_File_Parameter& parameter : instance->parameters()) {
        if (parameter.valueCount() == 0) parameter.addDefaultValue();
    }
    bindIfPlaying(object->getDocument(), instance);
    return instance;
}

int readPieceXml(Ombrile_File* document, const char* text, int length) {
    if (!text || length <= 0) return 0;
    const char* end = text + length;
    for (const PieceObjectTypeRow* row = pieceObjectTypeTable; row->name; ++row) {
        Span element = findElement(text, end, objectElementTags(row));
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
        while (Span objinst = findElement(from, element.end, layoutTags().objinst)) {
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
