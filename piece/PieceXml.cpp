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

// Bytes with ASCII letters in lower case, by look-up: the searches below run over whole documents, and a look-up
// is cheaper there than two comparisons.
struct LowerTable {
    unsigned char bytes[256];
    constexpr LowerTable() : bytes() {
        for (int i = 0; i < 256; ++i) bytes[i] = static_cast<unsigned char>(i >= 'A' && i <= 'Z' ? i + 32 : i);
    }
};
constexpr LowerTable kLower;

// A tag to look for (it starts with '<'), ignoring ASCII case, prepared so that a candidate is checked a word at a
// time: letters of the pattern are compared with the case bit set on both sides, every other byte exactly. Only
// the two bytes of a letter differ in that bit alone, so this is the same test as comparing lower-cased bytes.
struct Needle {
    static constexpr size_t kWords = 3;
    static constexpr size_t kMaxSize = kWords * 8;
    size_t size = 0;
    bool tooLong = false;  // finds nothing; the names looked for are the layout's own and all fit
    unsigned char second = 0;  // the byte after the '<' every tag starts with, in lower case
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
            const unsigned char c = kLower.bytes[static_cast<unsigned char>(pattern[i])];
            bytes[i] = c;
            if (c >= 'a' && c <= 'z') bits[i] = 0x20;
            inside[i] = 0xFF;
        }
        std::memcpy(used, inside, sizeof used);
        std::memcpy(lower, bytes, sizeof lower);
        std::memcpy(caseBits, bits, sizeof caseBits);
        second = size > 1 ? bytes[1] : 0;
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

// The first '<' in [p, last], or null. Tags of a layout are a few dozen bytes apart, too near for the C library's
// search to pay for its call: this one reads eight bytes at a time.
const char* nextTagStart(const char* p, const char* last) {
    while (last - p >= 7) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        if (const uint64_t marks = qvByteMarks(word, '<')) return p + qvFirstMarkedByte(marks);
        p += 8;
    }
    for (; p <= last; ++p)
        if (*p == '<') return p;
    return nullptr;
}

// First occurrence of the needle in [from, end), ignoring ASCII case; null when absent. Every tag looked for
// starts with '<'; most '<' are then told apart by the byte after them alone, before the whole tag is compared.
const char* findNoCase(const char* from, const char* end, const Needle& needle) {
    if (!from || needle.size < 2 || needle.tooLong || end - from < static_cast<ptrdiff_t>(needle.size)) return nullptr;
    const char* last = end - needle.size;
    const unsigned char second = needle.second;
    for (const char* p = from; p <= last; ++p) {
        p = nextTagStart(p, last);
        if (!p) return nullptr;
        if (kLower.bytes[static_cast<unsigned char>(p[1])] == second && needle.at(p, end)) return p;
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
};

const LayoutTags& layoutTags() {
    static const LayoutTags tags;
    return tags;
}

// ---- The document's outline, found in one pass ----
//
// Each object type's element is looked for from the start of the text, and the end of each objinst after its
// whole content, so searching the text for them would cross nearly the whole document once per type. Instead
// the text is walked once, and every '<' at which an opening or closing tag of a type element or of objinst
// starts is noted; the searches then step along that short list and find what the same search in the text
// would find: the first tag that lies wholly inside the range searched.

// The tags of the outline, one bit each: objinst, then one per object type in the order of pieceObjectTypeTable.
constexpr int kOutlineObjinst = 0;
int outlineTagOf(const PieceObjectTypeRow* row) {
    return 1 + static_cast<int>(row - pieceObjectTypeTable);
}

struct OutlineTags {
    std::vector<ElementTags> tags;  // by outline tag
    // The outline tags whose opening (or, after "</", closing) tag can start with a pair of bytes, lower case,
    // as a bit set: most tags of a document start with a pair that none of them does.
    std::vector<uint16_t> opensByPair;
    std::vector<uint16_t> closesByPair;

    OutlineTags() : opensByPair(1 << 16), closesByPair(1 << 16) {
        std::vector<std::string> names = {"objinst"};
        for (const PieceObjectTypeRow* r = pieceObjectTypeTable; r->name; ++r) names.emplace_back(r->elementName);
        for (size_t i = 0; i < names.size(); ++i) {
            tags.emplace_back(names[i]);
            const unsigned key = kLower.bytes[static_cast<unsigned char>(names[i][0])] |
                                 kLower.bytes[static_cast<unsigned char>(names[i][1])] << 8;
            opensByPair[key] = static_cast<uint16_t>(opensByPair[key] | 1u << i);
            closesByPair[key] = static_cast<uint16_t>(closesByPair[key] | 1u << i);
        }
    }
};

const OutlineTags& outlineTags() {
    static const OutlineTags tags;
    return tags;
}

class Outline {
public:
    struct Mark {
        const char* at;
        uint16_t opens;   // the outline tags whose opening tag starts here
        uint16_t closes;  // and whose closing tag does
    };
    struct Found {
        Span span;
        size_t inside = 0;  // the mark after the opening tag's
        size_t close = 0;   // the mark of the closing tag
        explicit operator bool() const { return static_cast<bool>(span); }
    };

    void build(const char* text, const char* end) {
        marks.clear();
        const OutlineTags& outline = outlineTags();
        // Every tag of the outline is at least four bytes, so no '<' nearer the end can start one.
        if (end - text < 4) return;
        const char* last = end - 4;
        for (const char* p = text; p <= last; ++p) {
            p = nextTagStart(p, last);
            if (!p) break;
            const auto* u = reinterpret_cast<const unsigned char*>(p);
            const unsigned opensKey = kLower.bytes[u[1]] | kLower.bytes[u[2]] << 8;
            const unsigned closesKey = kLower.bytes[u[2]] | kLower.bytes[u[3]] << 8;
            const unsigned openCandidates = outline.opensByPair[opensKey];
            const unsigned closeCandidates = u[1] == '/' ? outline.closesByPair[closesKey] : 0;
            if ((openCandidates | closeCandidates) == 0) continue;
            Mark mark{p, 0, 0};
            for (size_t tag = 0; tag < outline.tags.size(); ++tag) {
                const ElementTags& tags = outline.tags[tag];
                if ((openCandidates >> tag & 1) && end - p >= static_cast<ptrdiff_t>(tags.open.size) &&
                    tags.open.at(p, end))
                    mark.opens = static_cast<uint16_t>(mark.opens | 1u << tag);
                if ((closeCandidates >> tag & 1) && end - p >= static_cast<ptrdiff_t>(tags.close.size) &&
                    tags.close.at(p, end))
                    mark.closes = static_cast<uint16_t>(mark.closes | 1u << tag);
            }
            if (mark.opens | mark.closes) marks.push_back(mark);
        }
    }

    // The first element of the tag whose opening tag is at or after from, with both its tags before end. from
    // is a mark's place: 0, or one past the mark of a tag found before (no '<' lies inside a tag of the outline).
    Found find(size_t from, const char* end, int tag) const {
        Found found;
        const ElementTags& tags = outlineTags().tags[static_cast<size_t>(tag)];
        const uint32_t bit = 1u << tag;
        size_t i = from;
        while (i < marks.size() && marks[i].at + tags.open.size <= end && !(marks[i].opens & bit)) ++i;
        if (i >= marks.size() || marks[i].at + tags.open.size > end) return found;
        size_t j = i + 1;
        while (j < marks.size() && marks[j].at + tags.close.size <= end && !(marks[j].closes & bit)) ++j;
        if (j >= marks.size() || marks[j].at + tags.close.size > end) return found;
        found.span.begin = marks[i].at;
        found.span.end = marks[j].at + tags.close.size;
        found.close = j;
        // The search for what lies inside starts after the opening tag's mark.
        found.inside = i + 1;
        return found;
    }

private:
    std::vector<Mark> marks;
};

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
    // The writers put the attribute looked for right after the element's name, and there the general search
    // below would find it too: no earlier place can hold it (the name and the blank hold no '=') and the tag
    // reaches past it (no '>' before it, and the element ends with one). Only the value's end is left to find.
    const size_t patternLength = std::strlen(pattern);
    const char* name = element.begin + 1;
    while (name < element.end && ((*name >= 'a' && *name <= 'z') || (*name >= 'A' && *name <= 'Z'))) ++name;
    if (element.end - name > static_cast<ptrdiff_t>(patternLength) && *name == ' ' && element.end[-1] == '>' &&
        std::memcmp(name + 1, pattern, patternLength) == 0) {
        const char* v = name + 1 + patternLength;
        const void* quote = std::memchr(v, '"', static_cast<size_t>(element.end - v));
        if (!quote) return false;
        *out = std::string_view(v, static_cast<size_t>(static_cast<const char*>(quote) - v));
        return true;
    }
    int n = 0;
    const char* v =
        findQuotedAttribute(element.begin, element.length(), pattern, static_cast<int>(patternLength), &n);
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
void appendValueLine(const char* text, std::string& out) {
    out += "        <parinst value=\"";
    appendXmlEscapedText(out, text);
    out += "\"> </parinst>\n";
}

void appendValueLine(Ombrile_File_ParameterInstance* value, std::string& out) {
    char buffer[kPieceValueFormatBufferSize];
    appendValueLine(pieceValueTextForWriting(value, buffer), out);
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

// A parameter's lines. Nearly every value of a document is written as its row writes an unchanged value (the
// default text, or the numbers and envelope of the default formatted once), so each row keeps its lines for that
// text and copies them whole. Only texts that live as long as the program are kept: the default texts, the
// formatted defaults and the written forms of fixed texts; a value's own copy or a formatting buffer never is.
// buffer (kPieceValueFormatBufferSize bytes) is the caller's, made once for a whole instance.
void appendParameter(Ombrile_File_Parameter& parameter, std::string& out, char* buffer) {
    const PieceParameterDefinition* row = parameter.getDefinition();
    Ombrile_File_ParameterInstance* value = parameter.firstValue();
    if (!value || row < pieceParameterTable || row >= pieceParameterTable + kPieceParameterCount) {
        appendParamOpen(row, out);
        if (value) appendValueLine(pieceValueTextForWriting(value, buffer), out);
        out += "      </param>\n";
        return;
    }
    struct Kept {
        const char* text = nullptr;
        std::string lines;
    };
    thread_local std::vector<Kept> kept(kPieceParameterCount);
    Kept& rowLines = kept[static_cast<size_t>(row - pieceParameterTable)];
    const char* text = pieceValueTextForWriting(value, buffer);
    if (text == rowLines.text) {
        out += rowLines.lines;
        return;
    }
    const size_t start = out.size();
    appendParamOpen(row, out);
    appendValueLine(text, out);
    out += "      </param>\n";
    const bool lasting = text != buffer && !(value->hasOwnCopy() && text == value->getText());
    if (lasting) {
        rowLines.text = text;
        rowLines.lines.assign(out, start, std::string::npos);
    }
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
    char buffer[kPieceValueFormatBufferSize];
    for (Ombrile_File_Parameter& parameter : instance->parameters()) appendParameter(parameter, out, buffer);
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
    // Made once per thread and refilled for each text.
    thread_local Outline outline;
    outline.build(text, end);
    for (const PieceObjectTypeRow* row = pieceObjectTypeTable; row->name; ++row) {
        Outline::Found element = outline.find(0, end, outlineTagOf(row));
        if (!element.span) return -1;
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
        size_t from = element.inside;
        while (Outline::Found objinst = outline.find(from, element.span.end, kOutlineObjinst)) {
            from = objinst.close + 1;
            readObjinst(object, objinst.span.begin, objinst.span.length(), nullptr);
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
