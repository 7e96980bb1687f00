#include "legacy/BodyParser.h"

#include <cstdlib>
#include <cstring>

#include "legacy/CompactValues.h"
#include "legacy/PieceModel.h"
#include "legacy/UlvString.h"
#include "legacy/ZEngine.h"

namespace {

constexpr int kVoiceTypeFileNumber = 69;
constexpr int kFirstSynthEffectFileNumber = 258;
constexpr int kLastSynthEffectFileNumber = 279;
// "Synth Effect Unit 2" to "Synth Effect Unit 9".
constexpr int kSynthEffectFileNumbers[] = {260, 262, 264, 266, 268, 270, 272, 278};

// The end of the element that starts at text: the first character of the set, or the terminator.
int elementEnd(ZEngine* engine, ZEngineSeparatorSet set, const char* text) {
    CharacterPredicate* predicate = engine->separatorSets[set];
    if (predicate) return predicate->find(1, text, -1);
    return static_cast<int>(std::strlen(text));
}

std::string field(const char* text, int length) {
    return std::string(text, static_cast<size_t>(length));
}

}  // namespace

std::string unescapeField(ZEngine*, const char* text) {
    std::string out;
    if (!text) return out;
    for (const char* p = text; *p; ++p) {
        if (*p != '%') {
            out.push_back(*p);
            continue;
        }
        // A '%' whose two characters are missing takes what is left of the field, and nothing beyond it.
        int high = p[1] ? hexDigitValue(p[1]) : -1;
        int low = p[1] && p[2] ? hexDigitValue(p[2]) : -1;
        out.push_back(static_cast<char>(high < 0 || low < 0 ? 0xFF : high * 16 + low));
        if (!p[1]) break;
        if (!p[2]) break;
        p += 2;
    }
    size_t zero = out.find('\0');
    if (zero != std::string::npos) out.resize(zero);
    for (char& c : out) {
        switch (c) {
            case ' ': c = '_'; break;
            case '_': c = ' '; break;
            case '<': c = '['; break;
            case '[': c = '<'; break;
            case '>': c = ']'; break;
            case ']': c = '>'; break;
            default: break;
        }
    }
    return out;
}

int selectorFileNumber(const char* selector) {
    if (selector[0] == ')') return kVoiceTypeFileNumber;
    if (selector[0] == '@') {
        if (selector[1] == 0) return kFirstSynthEffectFileNumber;
        long n = std::atol(selector + 1);
        if (n >= 2 && n <= 9) return kSynthEffectFileNumbers[n - 2];
        return kLastSynthEffectFileNumber;
    }
    return static_cast<int>(std::atol(selector));
}

void applyParameterText(ZEngine* engine, SSFObjectInstance* instance, const char* text, int length) {
    if (!engine || !instance || !text || length < 0) return;
    std::string work = field(text, length);
    const char* p = work.c_str();
    int end = elementEnd(engine, kSeparatorSelector, p);
    std::string selector = unescapeField(engine, field(p, end).c_str());
    int parameterId = parameterIdForFileNumber(engine, selectorFileNumber(selector.c_str()));
    SSFParameter* parameter = instance->findParameter(parameterId);
    if (!parameter) return;
    UlvListWalker walker(&parameter->values);
    bool walkEnded = false;
    p += end;
    while (*p == ';') {
        ++p;
        end = elementEnd(engine, kSeparatorValue, p);
        std::string value = unescapeField(engine, field(p, end).c_str());
        if (std::optional<std::string> full = expandCompactValue(engine, value.c_str(), parameter)) value = *full;
        p += end;
        SSFParameterInstance* existing = walkEnded ? nullptr : nextAs<SSFParameterInstance>(walker);
        if (existing) {
            existing->setValueText(value.c_str());
        } else {
            walkEnded = true;
            parameter->values.prepend(new SSFParameterInstance(engine, parameter, value.c_str()));
        }
    }
}

int parseRecord(ZEngine* engine, SSFile* file, const char* record, int length) {
    if (!engine || !file || !record || length < 0) return 1;
    std::string work = field(record, length);
    const char* p = work.c_str();
    int end = elementEnd(engine, kSeparatorObjectCode, p);
    std::string code = unescapeField(engine, field(p, end).c_str());
    int objectType = objectTypeForCode(static_cast<int>(std::atol(code.c_str())));
    if (objectType < 0) return 1;
    p += end;
    std::string wanted = "1";
    if (*p == ':') {
        ++p;
        end = elementEnd(engine, kSeparatorParameterOrRecord, p);
        wanted = unescapeField(engine, field(p, end).c_str());
        p += end;
    }
    SSFObject* object = file->findObject(objectType);
    if (!object) return 2;
    char name[SSFObjectInstance::kNameSize];
    object->uniqueInstanceName(name, wanted.c_str(), "New ");
    SSFObjectInstance* instance = file->createObjectInstance(object, name, true, false);
    if (!instance) return 2;
    while (*p == '!') {
        ++p;
        end = elementEnd(engine, kSeparatorParameter, p);
        applyParameterText(engine, instance, p, end);
        p += end;
    }
    return 0;
}

int parseBody(ZEngine* engine, SSFile* file, const char* text) {
    if (!engine || !file || !text) return 1;
    const char* p = text + elementEnd(engine, kSeparatorRecord, text);
    while (*p == '^') {
        ++p;
        int length = elementEnd(engine, kSeparatorRecord, p);
        if (parseRecord(engine, file, p, length) != 0) return 1;
        p += length;
    }
    UlvListWalker walker(&file->objects);
    while (SSFObject* object = nextAs<SSFObject>(walker)) {
        if (object->instances.count == 0) file->createObjectInstance(object, "1", true, false);
    }
    return 0;
}
