#include "fx/FxNetwork.h"

#include <cstddef>
#include <cstring>
#include <new>
#include <string_view>
#include <type_traits>

#include "base/QvAttributes.h"
#include "base/QvString.h"
#include "dsp/NoteRecords.h"
#include "fx/FxJunction.h"
#include "fx/FxRegistry.h"
#include "legacy/EngineNumber.h"

namespace {

constexpr const char* kJunctionPath = "quorvane/wembric/m/j/class";
constexpr const char* kControlJunctionPath = "quorvane/wembric/m/j/c/class";

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// First occurrence of pattern lying wholly inside [begin, end), or null.
const char* findIn(const char* begin, const char* end, std::string_view pattern) {
    if (begin >= end) return nullptr;
    std::string_view range(begin, static_cast<size_t>(end - begin));
    size_t at = range.find(pattern);
    return at == std::string_view::npos ? nullptr : begin + at;
}

const char* findChar(const char* begin, const char* end, char c) {
    if (begin >= end) return nullptr;
    return static_cast<const char*>(std::memchr(begin, c, static_cast<size_t>(end - begin)));
}

// An attribute value inside [begin, end): the name must start the range or follow a blank, '<',
// '{', ';' or a closing quote (so "alt=" is not "t="), and the value's closing quote must lie
// inside the range. An empty value counts as present.
struct Span {
    const char* begin = nullptr;
    const char* end = nullptr;
    explicit operator bool() const { return begin != nullptr; }
};

Span findAttribute(const char* begin, const char* end, std::string_view name) {
    char pattern[16];
    size_t n = name.size();
    std::memcpy(pattern, name.data(), n);
    pattern[n] = '=';
    pattern[n + 1] = '"';
    std::string_view pat(pattern, n + 2);
    for (const char* p = begin; p < end;) {
        const char* at = findIn(p, end, pat);
        if (!at) return {};
        char before = at > begin ? at[-1] : ' ';
        if (at == begin || isBlank(before) || before == '<' || before == '{' || before == ';' || before == '"') {
            const char* value = at + pat.size();
            const char* quote = findChar(value, end, '"');
            if (!quote) return {};
            return {value, quote};
        }
        p = at + 1;
    }
    return {};
}

// An 8.24 number of [p, end), read as the engine reads fixed-point texts.
int32_t readFixed(const char* p, const char* end) {
    char buffer[64];
    size_t n = p < end ? static_cast<size_t>(end - p) : 0;
    if (n >= sizeof(buffer)) n = sizeof(buffer) - 1;
    std::memcpy(buffer, p, n);
    buffer[n] = '\0';
    return parseEngineNumber(buffer, 1);
}

char* copyText(const char* begin, size_t length) {
    char* copy = static_cast<char*>(qvMalloc(length + 1));
    if (!copy) return nullptr;
    if (length) std::memcpy(copy, begin, length);
    copy[length] = '\0';
    return copy;
}

char* copyText(const char* text) {
    return text ? copyText(text, std::strlen(text)) : nullptr;
}

// Records from callers: only the bytes their size field claims are read or written.
template <typename R> size_t readRecord(intptr_t argument, R& out, size_t needed) {
    static_assert(std::is_trivially_copyable_v<R>);
    if (!argument) return 0;
    int32_t size = 0;
    std::memcpy(&size, reinterpret_cast<const void*>(argument), sizeof(size));
    if (size < 0 || static_cast<size_t>(size) < needed) return 0;
    size_t n = static_cast<size_t>(size) < sizeof(R) ? static_cast<size_t>(size) : sizeof(R);
    std::memset(static_cast<void*>(&out), 0, sizeof(R));
    std::memcpy(&out, reinterpret_cast<const void*>(argument), n);
    return n;
}

template <typename R> void writeRecord(intptr_t argument, const R& record, size_t n) {
    std::memcpy(reinterpret_cast<void*>(argument), &record, n);
}

#define QSS_FIELD_END(type, field) (offsetof(type, field) + sizeof(type::field))

}  // namespace

intptr_t callUnitInfo2(QssFxP* unit, int code, intptr_t argument) {
    if (!unit) return 0;
    if (auto* query = dynamic_cast<IQssFxQuery*>(unit)) return query->info2(code, argument);
    return unit->queryIndexed(code, qvPtrToInt(argument));
}

// The reader of the fxm text. Works on the network's lower-cased copy.
struct QssFxM::Parser {
    QssFxM& net;
    const char* text;
    const char* end;

    int run();
    int readUnit(const char* element, const char** after);
    bool readLinks(QssFxMNode* node, Span value);
    bool readInputs(QssFxMNode* node, Span value);
};

int QssFxM::Parser::run() {
    const char* p = text;
    const char* knownGt = nullptr;  // a '>' already found, so that runs of '<' stay linear
    for (;;) {
        const char* lt = findChar(p, end, '<');
        if (!lt) return QV_OK;
        if (!knownGt || knownGt < lt) knownGt = findChar(lt, end, '>');
        if (!knownGt) return QV_ERROR;
        std::string_view rest(lt + 1, static_cast<size_t>(end - lt - 1));
        if (rest.starts_with('!')) {
            const char* close = findIn(lt + 2, end, "-->");
            if (!close) return QV_ERROR;
            p = close + 3;
        } else if (rest.starts_with('?')) {
            const char* close = findIn(lt + 2, end, "?>");
            if (!close) return QV_ERROR;
            p = close + 2;
        } else if (rest.size() > 4 && rest.starts_with("unit") && isBlank(rest[4])) {
            const char* after = nullptr;
            int result = readUnit(lt, &after);
            if (result != QV_OK) return result;
            p = after;
        } else {
            p = lt + 1;
        }
    }
}

int QssFxM::Parser::readUnit(const char* element, const char** after) {
    const int n = static_cast<int>(net.table.size());
    const char* inside = element + 5;  // the blank after "unit"
    const char* close = findIn(inside, end, "/>");
    const char* firstGt = findChar(inside, end, '>');
    if (!close || firstGt != close + 1) return QV_ERROR;

    Span path = findAttribute(inside, close, "t");
    if (!path) path = findAttribute(inside, close, "type");
    if (!path) return QV_ERROR;
    std::string_view cls(path.begin, static_cast<size_t>(path.end - path.begin));
    bool audioJunction = cls == "j";
    bool controlJunction = cls == "j/c";
    bool controller = controlJunction || (cls.size() >= 2 && cls[0] == 'c' && cls[1] == '/');

    const char* rest = path.end + 1;
    Span param = findAttribute(rest, close, "p");
    if (!param) param = findAttribute(rest, close, "param");
    Span inputs = findAttribute(rest, close, "i");
    if (inputs && !audioJunction && !controlJunction) return QV_ERROR;
    Span links = findAttribute(rest, close, "c");

    auto* node = new (std::nothrow) QssFxMNode();
    if (!node) return QV_NO_MEMORY;
    node->number = n;
    node->controller = controller ? 1 : 0;
    node->junction = (audioJunction || controlJunction) ? 1 : 0;
    node->classPath = copyText(cls.data(), cls.size());
    // An empty p is kept as an empty text, so that the editor writes it back as it was read.
    if (param) node->parameterText = copyText(param.begin, static_cast<size_t>(param.end - param.begin));
    // From here the node belongs to the table, so a failure below frees it with the network.
    try {
        net.table.push_back(node);
    } catch (const std::bad_alloc&) {
        qvFree(node->classPath);
        qvFree(node->parameterText);
        delete node;
        throw;
    }
    if (!node->classPath || (param && !node->parameterText)) return QV_NO_MEMORY;
    if (links && !readLinks(node, links)) return QV_ERROR;
    if (inputs && !readInputs(node, inputs)) return QV_ERROR;

    QssFxPOpenRecord open;
    std::memset(static_cast<void*>(&open), 0, sizeof(open));
    open.size = static_cast<int32_t>(sizeof(open));
    open.userData = net.soundContext;
    const char* createPath = audioJunction ? kJunctionPath : controlJunction ? kControlJunctionPath : node->classPath;
    intptr_t made = net.createNodeUnit(createPath, &open);
    if (made && !qvIsErrorResult(made)) {
        node->unit = reinterpret_cast<QssFxP*>(made);
        if (audioJunction) node->audioJunction = dynamic_cast<QssFxMJ*>(node->unit);
        if (controlJunction) node->controlJunction = dynamic_cast<QssFxMJC*>(node->unit);
        if (node->parameterText && *node->parameterText) node->unit->setParameters(node->parameterText);
    }
    *after = close + 2;
    return QV_OK;
}

// "source#parameter,scale" entries separated by ';'. The source must be an earlier controller.
bool QssFxM::Parser::readLinks(QssFxMNode* node, Span value) {
    const int n = node->number;
    int index = 0;
    for (const char* p = value.begin; p < value.end;) {
        const char* stop = findChar(p, value.end, ';');
        if (!stop) stop = value.end;
        const char* q = p;
        while (q < stop && isBlank(*q)) ++q;
        if (q < stop) {
            const char* hash = findChar(p, stop, '#');
            const char* comma = hash ? findChar(hash + 1, stop, ',') : nullptr;
            if (!comma) return false;
            int32_t source = qvAtolRange(p, hash);
            int32_t parameter = qvAtolRange(hash + 1, comma);
            int32_t scale = readFixed(comma + 1, stop);
            if (source < 1 || source >= n || parameter < 0) return false;
            QssFxMNode* from = net.table[static_cast<size_t>(source)];
            if (!from->controller) return false;
            int32_t sumIndex = -1;
            for (size_t s = 0; s < node->sums.size(); ++s)
                if (node->sums[s].id == parameter) sumIndex = static_cast<int32_t>(s);
            if (sumIndex < 0) {
                node->sums.push_back({parameter, 0});
                sumIndex = static_cast<int32_t>(node->sums.size() - 1);
            }
            auto* link = new (std::nothrow) QssFxMCtrlLink{index, scale, source, n, parameter, sumIndex, nullptr};
            if (!link) return false;
            try {
                net.ctrlLinks.push_back(link);
            } catch (const std::bad_alloc&) {
                delete link;
                throw;
            }
            from->linksOut.push_back(link);
            node->linksIn.push_back(link);
            ++index;
        }
        p = stop + 1;
    }
    return true;
}

// "node,gain" entries ended or separated by ';'. Audio junctions take audio nodes (node 0
// included), controller junctions take controllers.
bool QssFxM::Parser::readInputs(QssFxMNode* node, Span value) {
    const int n = node->number;
    int index = 0;
    for (const char* p = value.begin; p < value.end;) {
        const char* stop = findChar(p, value.end, ';');
        if (!stop) stop = value.end;
        const char* q = p;
        while (q < stop && isBlank(*q)) ++q;
        if (q < stop) {
            const char* comma = findChar(p, stop, ',');
            if (!comma) return false;
            int32_t source = qvAtolRange(p, comma);
            int32_t gain = readFixed(comma + 1, stop);
            if (source < 0 || source >= n) return false;
            if (source == 0 && node->controller) return false;
            QssFxMNode* from = net.table[static_cast<size_t>(source)];
            if (from->controller != node->controller) return false;
            auto* input = new (std::nothrow) QssFxMInputLink{index, gain, source, n};
            if (!input) return false;
            try {
                net.inputLinks.push_back(input);
            } catch (const std::bad_alloc&) {
                delete input;
                throw;
            }
            from->tapsOut.push_back(input);
            node->inputs.push_back(input);
            ++index;
        }
        p = stop + 1;
    }
    return true;
}

intptr_t QssFxM::createNodeUnit(const char* classPath, const QssFxPOpenRecord* record) {
    return createFxUnit(classPath, record);
}

QssFxM::~QssFxM() {
    freeAll();
}

void QssFxM::freeAll() {
    for (QssFxMNode* node : table) {
        if (node->unit) node->unit->release();
        qvFree(node->classPath);
        qvFree(node->parameterText);
        delete node;
    }
    for (QssFxMCtrlLink* link : ctrlLinks) delete link;
    for (QssFxMInputLink* input : inputLinks) delete input;
    table.clear();
    controllerOrder.clear();
    audioOrder.clear();
    audioJunctions.clear();
    controlJunctions.clear();
    ctrlLinks.clear();
    inputLinks.clear();
}

bool QssFxM::init(const QssFxPOpenRecord* record) {
    freeAll();
    if (!QssFxP::init(record)) return false;
    soundContext = reinterpret_cast<void*>(info(kInfoUserData));
    if (!record) return false;
    QssFxPOpenRecord open;
    std::memset(static_cast<void*>(&open), 0, sizeof(open));
    size_t n = record->size > 0 ? static_cast<size_t>(record->size) : 0;
    std::memcpy(&open, record, n < sizeof(open) ? n : sizeof(open));
    if (!open.data || open.dataLength <= 0) return false;
    if (readText(static_cast<const char*>(open.data), open.dataLength) != QV_OK) {
        freeAll();
        return false;
    }
    return true;
}

int QssFxM::readText(const char* source, int length) {
    freeAll();
    if (!source || length <= 0) return QV_ERROR;
    size_t n = static_cast<size_t>(length);
    char* copy = copyText(source, n);
    if (!copy) return QV_NO_MEMORY;
    for (size_t i = 0; i < n; ++i)
        if (copy[i] >= 'A' && copy[i] <= 'Z') copy[i] = static_cast<char>(copy[i] + ('a' - 'A'));

    int result = QV_OK;
    try {
        auto* input = new (std::nothrow) QssFxMNode();
        if (!input) {
            result = QV_NO_MEMORY;
        } else {
            table.push_back(input);
            Parser parser{*this, copy, copy + n};
            result = parser.run();
            if (result == QV_OK) buildTables();
        }
    } catch (const std::bad_alloc&) {
        result = QV_NO_MEMORY;
    }
    qvFree(copy);
    if (result != QV_OK) freeAll();
    return result == QV_NO_MEMORY ? QV_NO_MEMORY : result == QV_OK ? QV_OK : QV_ERROR;
}

void QssFxM::buildTables() {
    for (QssFxMNode* node : table) {
        if (node->controller) {
            controllerOrder.push_back(node);
            if (node->junction) controlJunctions.push_back(node);
        } else {
            audioOrder.push_back(node);
            if (node->junction) audioJunctions.push_back(node);
        }
    }
    for (QssFxMCtrlLink* link : ctrlLinks)
        link->sum = &table[static_cast<size_t>(link->target)]->sums[static_cast<size_t>(link->sumIndex)].sum;
}

const QssFxMNode* QssFxM::node(int number) const {
    return badNode(number) ? nullptr : table[static_cast<size_t>(number)];
}

int QssFxM::configure(const QssBlockFormat* newFormat) {
    if (!newFormat) return QV_ERROR;
    own = *newFormat;
    format = *newFormat;
    for (QssFxMNode* node : table)
        if (node->unit) node->unit->configure(&own);
    return 0;
}

void QssFxM::handSums(QssFxMNode* node) {
    for (QssFxMParamSum& s : node->sums) {
        if (node->unit) node->unit->setParameter(s.id, s.sum);
        s.sum = 0;
    }
}

int QssFxM::process(int32_t* block, void* info) {
    if (!controllerOrder.empty()) {
        for (QssFxMNode* j : controlJunctions)
            if (j->controlJunction) j->controlJunction->clear();
        int32_t v = 0;
        for (QssFxMNode* node : controllerOrder) {
            handSums(node);
            if (node->unit) node->unit->process(&v, info);
            for (QssFxMInputLink* tap : node->tapsOut) {
                QssFxP* junction = table[static_cast<size_t>(tap->junction)]->unit;
                if (junction) junction->addInput(&v, tap->gain);
            }
            for (QssFxMCtrlLink* link : node->linksOut) {
                int32_t add = static_cast<int32_t>((static_cast<int64_t>(v) * link->scale) >> 24);
                *link->sum = static_cast<int32_t>(static_cast<uint32_t>(*link->sum) + static_cast<uint32_t>(add));
            }
        }
    }
    for (QssFxMNode* j : audioJunctions)
        if (j->audioJunction) j->audioJunction->clear();
    int ran = 0;
    for (QssFxMNode* node : audioOrder) {
        if (node->unit) {
            handSums(node);
            node->unit->process(block, info);
            ++ran;
        } else {
            handSums(node);
        }
        for (QssFxMInputLink* tap : node->tapsOut) {
            QssFxP* junction = table[static_cast<size_t>(tap->junction)]->unit;
            if (junction) junction->addInput(block, tap->gain);
        }
    }
    return ran ? 0 : QV_FAIL;
}

QssFxMInputLink* QssFxM::findInput(int junction, int index) const {
    if (badNode(junction) || index < 0) return nullptr;
    const QssFxMNode* j = table[static_cast<size_t>(junction)];
    return static_cast<size_t>(index) < j->inputs.size() ? j->inputs[static_cast<size_t>(index)] : nullptr;
}

QssFxMCtrlLink* QssFxM::findLink(int target, int index) const {
    if (badNode(target) || index < 0) return nullptr;
    const QssFxMNode* t = table[static_cast<size_t>(target)];
    return static_cast<size_t>(index) < t->linksIn.size() ? t->linksIn[static_cast<size_t>(index)] : nullptr;
}

int QssFxM::editInput(intptr_t value) {
    QssFxMInputRecord r;
    if (!readRecord(value, r, QSS_FIELD_END(QssFxMInputRecord, junction))) return QV_ERROR;
    QssFxMInputLink* input = findInput(r.junction, r.index);
    if (!input) return QV_ERROR;
    input->gain = r.gain;
    return 0;
}

int QssFxM::editLink(intptr_t value) {
    QssFxMLinkRecord r;
    if (!readRecord(value, r, QSS_FIELD_END(QssFxMLinkRecord, target))) return QV_ERROR;
    QssFxMCtrlLink* link = findLink(r.target, r.index);
    if (!link || r.parameter < 0) return QV_ERROR;
    // The connection keeps feeding the sum it was read with; the new id is recorded for queries
    // and for the text written from them.
    link->scale = r.scale;
    link->parameter = r.parameter;
    return 0;
}

int QssFxM::callUnit(intptr_t value) {
    QssFxMUnitRecord r;
    if (!readRecord(value, r, QSS_FIELD_END(QssFxMUnitRecord, value))) return QV_ERROR;
    if (badNode(r.node)) return QV_ERROR;
    QssFxP* unit = table[static_cast<size_t>(r.node)]->unit;
    if (unit) unit->setParameter(r.code, r.value);
    return 0;
}

int QssFxM::setParameter(int id, intptr_t value) {
    switch (id) {
        case kJunctionInput:
            return editInput(value);
        case kControllerLink:
            return editLink(value);
        case kUnitCall:
            return callUnit(value);
        case kNoteOn:
        case kNoteOff: {
            // The tone generators read the record: without one there is no note to pass on.
            if (!value) return QV_ERROR;
            // One copy per call, on the stack, shared by every unit.
            QSS_FXSYNTH_NOTEINFO note(*reinterpret_cast<const QSS_FXSYNTH_NOTEINFO*>(value));
            for (QssFxMNode* node : table)
                if (node->unit) node->unit->setParameter(id, reinterpret_cast<intptr_t>(&note));
            return 0;
        }
        default:
            break;
    }
    for (QssFxMNode* node : table)
        if (node->unit) node->unit->setParameter(id, value);
    return 0;
}

intptr_t QssFxM::info(int code) {
    if (code == kInfoNodeCount) return nodeCount();
    return QssFxP::info(code);
}

intptr_t QssFxM::queryNode(intptr_t argument) {
    QssFxMNodeInfo r;
    size_t n = readRecord(argument, r, QSS_FIELD_END(QssFxMNodeInfo, node));
    if (!n || badNode(r.node)) return QV_ERROR;
    const QssFxMNode* node = table[static_cast<size_t>(r.node)];
    r.unit = node->unit;
    r.classPath = n >= QSS_FIELD_END(QssFxMNodeInfo, classPath) ? copyText(node->classPath) : nullptr;
    r.parameterText = n >= QSS_FIELD_END(QssFxMNodeInfo, parameterText) ? copyText(node->parameterText) : nullptr;
    r.controller = node->controller;
    r.inputCount = static_cast<int32_t>(node->inputs.size());
    r.controllerLinkCount = static_cast<int32_t>(node->linksIn.size());
    r.parameterDescription = node->unit ? node->unit->info(kInfoParamDescription) : 0;
    writeRecord(argument, r, n);
    return 0;
}

intptr_t QssFxM::queryInput(intptr_t argument) {
    QssFxMInputRecord r;
    size_t n = readRecord(argument, r, QSS_FIELD_END(QssFxMInputRecord, index));
    if (!n) return QV_ERROR;
    const QssFxMInputLink* input = findInput(r.node, r.index);
    if (!input) return QV_ERROR;
    r.source = input->source;
    r.gain = input->gain;
    writeRecord(argument, r, n);
    return 0;
}

intptr_t QssFxM::queryLink(intptr_t argument) {
    QssFxMLinkRecord r;
    size_t n = readRecord(argument, r, QSS_FIELD_END(QssFxMLinkRecord, index));
    if (!n) return QV_ERROR;
    const QssFxMCtrlLink* link = findLink(r.node, r.index);
    if (!link) return QV_ERROR;
    r.source = link->source;
    r.parameter = link->parameter;
    r.scale = link->scale;
    writeRecord(argument, r, n);
    return 0;
}

intptr_t QssFxM::queryUnit(intptr_t argument) {
    QssFxMUnitRecord r;
    if (!readRecord(argument, r, QSS_FIELD_END(QssFxMUnitRecord, code))) return QV_ERROR;
    if (badNode(r.node)) return QV_ERROR;
    QssFxP* unit = table[static_cast<size_t>(r.node)]->unit;
    if (!unit) return 0;
    return r.useInfo2 == 1 ? callUnitInfo2(unit, r.code, r.argument) : unit->info(r.code);
}

intptr_t QssFxM::info2(int code, intptr_t argument) {
    switch (code) {
        case kQueryNodeUnit: {
            if (argument < 0 || argument >= nodeCount()) return QV_ERROR;
            QssFxP* unit = table[static_cast<size_t>(argument)]->unit;
            if (unit) unit->retain();
            return reinterpret_cast<intptr_t>(unit);
        }
        case kQueryNode:
            return queryNode(argument);
        case kJunctionInput:
            return queryInput(argument);
        case kControllerLink:
            return queryLink(argument);
        case kUnitCall:
            return queryUnit(argument);
        case kQueryClassPath:
            if (argument < 0 || argument >= nodeCount()) return QV_ERROR;
            return reinterpret_cast<intptr_t>(table[static_cast<size_t>(argument)]->classPath);
        default:
            return 0;
    }
}

intptr_t QssFxM::queryIndexed(int code, int index) {
    if (code == kQueryNodeUnit || code == kQueryClassPath) return info2(code, index);
    // The other network queries take records, which an int cannot carry.
    if (code >= kQueryNode && code <= kUnitCall) return QV_ERROR;
    return 0;
}

int QssFxM::editParameter(int number, const char* text) {
    if (badNode(number)) return QV_ERROR;
    QssFxMNode* node = table[static_cast<size_t>(number)];
    char* copy = nullptr;
    if (text) {
        copy = copyText(text);
        if (!copy) return QV_NO_MEMORY;
    }
    qvFree(node->parameterText);
    node->parameterText = copy;
    return node->unit ? node->unit->setParameters(text) : 0;
}

QvString QssFxM::writeText() const {
    QvString out;
    out.append("<fxm>");
    char number[64];
    for (size_t n = 1; n < table.size(); ++n) {
        const QssFxMNode* node = table[n];
        out.append("<unit t=\"");
        out.append(node->classPath ? node->classPath : "");
        out.append("\"");
        if (node->controller && !node->junction) out.append(" r=\"c\"");
        if (node->parameterText && *node->parameterText) {
            out.append(" p=\"");
            out.append(node->parameterText);
            out.append("\"");
        }
        if (node->junction && !node->inputs.empty()) {
            out.append(" i=\"");
            for (size_t i = 0; i < node->inputs.size(); ++i) {
                if (i) out.append(";");
                formatFixed24(number, node->inputs[i]->gain, 3);
                out.appendFormat("%d,%s", node->inputs[i]->source, number);
            }
            out.append("\"");
        }
        if (!node->linksIn.empty()) {
            out.append(" c=\"");
            for (size_t i = 0; i < node->linksIn.size(); ++i) {
                if (i) out.append(";");
                const QssFxMCtrlLink* link = node->linksIn[i];
                formatFixed24(number, link->scale, 3);
                out.appendFormat("%d#%d,%s", link->source, link->parameter, number);
            }
            out.append("\"");
        }
        out.append("/>");
    }
    out.append("</fxm>\n");
    return out;
}
