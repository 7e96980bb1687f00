#include "synth/SynthLineFx.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>

#include "base/QvString.h"
#include "base/QvThread.h"
#include "fx/FxNetwork.h"
#include "fx/FxRegistry.h"
#include "legacy/EngineNumber.h"
#include "synth/SynthEngine.h"
#include "synth/SynthFxQueue.h"

namespace {

using View = std::string_view;
constexpr size_t npos = View::npos;

constexpr const char* kNetworkClass = "quorvane/wembric/m/class";
constexpr const char* kNetworkSetClass = "quorvane/wembric/m/s/class";

// The engine lock is recursive, so the render path may run these too.
using EngineLock = ZSynthEngine::Lock;

int readInt(View text, size_t at) {
    if (at >= text.size()) return 0;
    return qvAtolRange(text.data() + at, text.data() + text.size());
}

QssFxP* createNetwork(const char* classPath, View text, QssContext* context) {
    QssFxPOpenRecord record;
    record.data = text.data();
    record.dataLength = static_cast<int32_t>(text.size());
    record.userData = context;
    const intptr_t made = createFxUnit(classPath, &record);
    return qvIsErrorResult(made) || made == 0 ? nullptr : reinterpret_cast<QssFxP*>(made);
}

// The engine keeps its own reference; a line out of range takes none.
void installLineNetwork(ZSynthEngine& engine, int line, QssFxP* network) {
    EngineLock guard(engine);
    if (line == -1)
        engine.setMasterNetwork(network);
    else
        engine.setLineNetwork(line, network);
    if (network) network->release();
}

void installLineSet(ZSynthEngine& engine, int line, QssFxP* set) {
    {
        EngineLock guard(engine);
        engine.setLineSet(line, set);
    }
    if (set) set->release();
}

QssFxP* lineNetworkOrMaster(ZSynthEngine& engine, int line) {
    return line == -1 ? engine.masterNetworkOf() : engine.lineNetworkOf(line);
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool startsWith(View text, View prefix) {
    return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

// "<fxm" + 'i' (a line network) or 's' (a line set) + 'c', 'i' or 'p', and v="target,value,...".
void runNetworkEdit(ZSynthEngine& engine, View text) {
    const char where = static_cast<char>(std::tolower(static_cast<unsigned char>(text[4])));
    const char what = static_cast<char>(std::tolower(static_cast<unsigned char>(text[5])));
    int code = 0, count = 0;
    if (what == 'c') {
        code = QssFxM::kControllerLink;
        count = 4;
    } else if (what == 'i') {
        code = QssFxM::kJunctionInput;
        count = 3;
    } else if (what == 'p') {
        code = QssFxM::kUnitCall;
        count = 3;
    } else {
        return;
    }
    const size_t v = text.find("v=\"");
    if (v == npos) return;
    const size_t close = text.find("/>", v);
    if (close == npos) return;
    const View values = text.substr(v + 3, close - (v + 3));
    if (values.empty() || !(std::isdigit(static_cast<unsigned char>(values[0])) || values[0] == '-')) return;
    const int target = readInt(values, 0);
    int32_t numbers[4] = {};
    size_t at = 0;
    for (int k = 0; k < count; ++k) {
        at = values.find(',', at);
        if (at == npos) return;
        ++at;
        if (k + 1 < count) {
            numbers[k] = readInt(values, at);
        } else {
            char number[40] = {};
            const size_t end = values.find_first_of(",\"", at);
            const size_t n = (end == npos ? values.size() : end) - at;
            std::memcpy(number, values.data() + at, n < sizeof(number) - 1 ? n : sizeof(number) - 1);
            numbers[k] = parseEngineNumber(number, 0);
        }
    }
    QssFxP* unit = where == 'i' ? lineNetworkOrMaster(engine, target) : engine.lineSetOf(target);
    if (!unit) return;
    if (code == QssFxM::kUnitCall) {
        QssFxMUnitRecord r;
        r.node = numbers[0];
        r.code = numbers[1];
        r.value = numbers[2];
        unit->setParameter(code, reinterpret_cast<intptr_t>(&r));
    } else if (code == QssFxM::kJunctionInput) {
        QssFxMInputRecord r;
        r.junction = numbers[0];
        r.index = numbers[1];
        r.gain = numbers[2];
        unit->setParameter(code, reinterpret_cast<intptr_t>(&r));
    } else {
        QssFxMLinkRecord r;
        r.target = numbers[0];
        r.index = numbers[1];
        r.parameter = numbers[2];
        r.scale = numbers[3];
        unit->setParameter(code, reinterpret_cast<intptr_t>(&r));
    }
}

void runDrumLineAssign(ZSynthEngine& engine, View text) {
    constexpr View kPrefix = "QuorvaneDrumLineAssign:";
    const View rest = text.substr(kPrefix.size());
    if (rest.empty() || !(std::isdigit(static_cast<unsigned char>(rest[0])) || rest[0] == '-')) return;
    const int line = readInt(rest, 0);
    const size_t comma = rest.find(',');
    if (comma == npos) return;
    const int flag = readInt(rest, comma + 1);
    ZSynthInstrument* l = engine.line(line);
    if (!l) return;
    l->patch.resetChannelState(flag == 1 ? 1 : 0);
    engine.resolveInstrument(l->patch, l->forceCustomLookup, l->lookup);
}

}  // namespace

int synthReadEffectsText(QssContext* context, const char* data, int length, const std::function<void()>& clearAll,
                         const std::function<void(int line, QssFxP* network)>& install) {
    if (!data || length <= 0) return QV_ERROR;
    const View text(data, static_cast<size_t>(length));
    constexpr View kOpen = "<effects";
    if (!startsWith(text, kOpen)) return QV_ERROR;
    const size_t end = text.find("</effects>", kOpen.size());
    if (end == npos) return QV_ERROR;

    if (text.find(" a=\"1\"", kOpen.size()) != npos) clearAll();
    size_t master = text.find("<fxm", kOpen.size());
    size_t masterEnd = npos;
    if (master != npos) {
        masterEnd = text.find("/fxm>", master);
        if (masterEnd == npos || masterEnd + 5 > end) return QV_ERROR;
        masterEnd += 5;
    }
    size_t at = kOpen.size();
    for (;;) {
        const size_t element = text.find("<fxline", at);
        if (element == npos) break;
        if (element > end) return QV_ERROR;
        const size_t elementEnd = text.find("</fxline>", element);
        if (elementEnd == npos || elementEnd > end) return QV_ERROR;
        const size_t lineAttr = text.find("line=\"", element);
        if (lineAttr == npos || lineAttr > elementEnd) return QV_ERROR;
        const int line = readInt(text, lineAttr + 6);
        View network = "<fxm></fxm>";
        const size_t fxm = text.find("<fxm", element);
        if (fxm != npos) {
            const size_t fxmEnd = text.find("/fxm>", fxm);
            if (fxmEnd == npos || fxmEnd + 5 > elementEnd) return QV_ERROR;
            network = text.substr(fxm, fxmEnd + 5 - fxm);
            if (fxm == master) master = npos;
        }
        if (QssFxP* made = createNetwork(kNetworkClass, network, context)) install(line, made);
        at = elementEnd + 9;
    }
    if (master != npos) {
        if (QssFxP* made = createNetwork(kNetworkClass, text.substr(master, masterEnd - master), context))
            install(-1, made);
    }
    return 0;
}

int synthSetEffectsText(ZSynthEngine& engine, const char* data, int length) {
    EngineLock guard(engine);
    return synthReadEffectsText(
        engine.soundContext(), data, length,
        [&] {
            installLineNetwork(engine, -1, nullptr);
            for (int i = 0; i < engine.lineCount(); ++i) installLineNetwork(engine, i, nullptr);
        },
        [&](int line, QssFxP* network) { installLineNetwork(engine, line, network); });
}

int synthReadLineSetText(QssContext* context, const char* data, int length,
                         const std::function<void(int line, QssFxP* set)>& install) {
    if (!data || length < 12) return QV_ERROR;
    const View text(data, static_cast<size_t>(length));
    if (!startsWith(text, "<fxms") || !isBlank(text[5])) return QV_ERROR;
    size_t l = text.find('l', 6);
    if (l == npos) l = text.find('L', 6);
    if (l == npos || text.substr(l + 1, 2) != "=\"") return QV_ERROR;
    const int line = readInt(text, l + 3);
    if (line < 0) return QV_ERROR;
    size_t p = text.find('p', 6);
    if (p == npos) p = text.find('P', 6);
    int poly = 0;
    if (p != npos) {
        poly = readInt(text, p + 3);
        if (poly < 0) return QV_ERROR;
    }
    const size_t unit = text.find("unit t=");
    const bool hasUnits = unit != npos && unit + 7 < text.size() && (text[unit + 7] == '"' || text[unit + 7] == '\'');
    if (poly > 0 && hasUnits) {
        if (QssFxP* set = createNetwork(kNetworkSetClass, text, context)) install(line, set);
    } else {
        install(line, nullptr);
    }
    return 0;
}

int synthSetLineSetText(ZSynthEngine& engine, const char* data, int length) {
    return synthReadLineSetText(engine.soundContext(), data, length,
                                [&](int line, QssFxP* set) { installLineSet(engine, line, set); });
}

void synthEditLineUnit(ZSynthEngine& engine, int line, int node, const char* text, int network) {
    QssFxP* target = network ? lineNetworkOrMaster(engine, line)
                             : (line == -1 ? engine.postUnitOf() : engine.lineUnitOf(line));
    if (target) target->editParameter(node, text);
}

void synthEditLineSet(ZSynthEngine& engine, int line, int node, const char* text) {
    if (QssFxP* set = engine.lineSetOf(line)) set->editParameter(node, text);
}

void synthSetNetworkParameter(ZSynthEngine& engine, int line, int id, const void* record) {
    if (QssFxP* network = lineNetworkOrMaster(engine, line)) network->setParameter(id, reinterpret_cast<intptr_t>(record));
}

void synthSetSetParameter(ZSynthEngine& engine, int line, int id, const void* record) {
    if (QssFxP* set = engine.lineSetOf(line)) set->setParameter(id, reinterpret_cast<intptr_t>(record));
}

bool synthHandleMarker(ZSynthEngine& engine, const uint8_t* data, int length) {
    if (!data || length < 2 || data[0] != 0xFF || data[1] != 0x06) return false;
    View text(reinterpret_cast<const char*>(data) + 2, static_cast<size_t>(length - 2));
    // Marker texts from a MIDI file arrive with a terminating NUL.
    if (const size_t nul = text.find('\0'); nul != npos) text = text.substr(0, nul);
    if (QvAudioThreadScope::active())
        if (SynthFxQueue* queue = engine.fxQueue(); queue && queue->offer(text.data(), static_cast<int>(text.size())))
            return true;
    synthHandleMarkerText(engine, text.data(), static_cast<int>(text.size()));
    return true;
}

void synthHandleMarkerText(ZSynthEngine& engine, const char* data, int length) {
    const View text(data, static_cast<size_t>(std::max(length, 0)));
    if (text.size() > 5 && startsWith(text, "<fxm")) {
        const char where = static_cast<char>(std::tolower(static_cast<unsigned char>(text[4])));
        if ((where == 'i' || where == 's') && !isBlank(text[5])) {
            runNetworkEdit(engine, text);
            return;
        }
    }
    if (text.size() > 5 && startsWith(text, "<fxms") && isBlank(text[5])) {
        synthSetLineSetText(engine, text.data(), static_cast<int>(text.size()));
    } else if (text.size() > 8 && startsWith(text, "<effects")) {
        synthSetEffectsText(engine, text.data(), static_cast<int>(text.size()));
    } else if (startsWith(text, "QuorvaneDrumLineAssign:")) {
        runDrumLineAssign(engine, text);
    }
}
