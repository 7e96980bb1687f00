#include "synth/QvSynthModel.h"

#include <cstring>

#include "midi/QssMom.h"
#include "synth/ModelText.h"
#include "synth/SynthLineFx.h"

using namespace modeltext;

namespace {

constexpr int32_t kControlEffects = 16;
constexpr int32_t kControlNetworkSet = 17;

bool validLine(int line) {
    return line >= 0 && line < QvSynthModel::kLines;
}

// The start tag of the element beginning at begin: up to its first '>' (or the end).
const char* tagEnd(const char* begin, const char* end) {
    const char* gt = find(begin, end, ">");
    return gt ? gt : end;
}

}  // namespace

QvSynthModel::QvSynthModel(QssMomFileNodeCollection* f) : files(f) {}

QvSynthModel::~QvSynthModel() = default;

void QvSynthModel::clear() {
    for (int i = 0; i < kLines; ++i) {
        lineNetworkSet[i].clear();
        linePolyphony[i] = 0;
        lineEffects[i].clear();
    }
    masterEffects.clear();
    networkSetsText.clear();
    effectsText.clear();
}

void QvSynthModel::send(int32_t code, const char* text, int length) {
    if (!renderer) return;
    SynthFxRequest request;
    request.text = text;
    request.textLength = length;
    renderer->control(code, reinterpret_cast<intptr_t>(&request));
}

bool QvSynthModel::setNetworkSetsText(const char* text) {
    QvString working[kLines];
    for (int i = 0; i < kLines; ++i) {
        linePolyphony[i] = 0;
        lineNetworkSet[i].clear();
    }
    if (text) {
        const char* end = text + std::strlen(text);
        const char* p = text;
        while (const char* open = find(p, end, "<fxms")) {
            const char* close = find(open, end, "</fxms>");
            if (!close) break;
            const char* elementEnd = close + 7;
            p = elementEnd;
            const char* tag = tagEnd(open, elementEnd);
            const char* lineValue = findAttribute(open, tag, "l");
            if (!lineValue) continue;
            const int line = parseDecimal(lineValue, tag);
            if (!validLine(line)) continue;
            working[line].assign(open, static_cast<int>(elementEnd - open));
            if (const char* pValue = findAttribute(open, tag, "p")) linePolyphony[line] = parseDecimal(pValue, tag);
            // The line's network is kept as well, so that the text built afterwards (and the settings
            // document committed from it) still holds what the renderer plays.
            lineNetworkSet[line].clear();
            if (const char* fxm = findNoCase(open, elementEnd, "<fxm>")) {
                const char* fxmClose = findNoCase(fxm, elementEnd, "</fxm>");
                if (fxmClose) lineNetworkSet[line].assign(fxm, static_cast<int>(fxmClose + 6 - fxm));
            }
        }
    }
    for (int i = 0; i < kLines; ++i) {
        if (working[i].isEmpty()) working[i].format("<fxms l=\"%d\" p=\"0\"> </fxms>", i);
        send(kControlNetworkSet, working[i].c_str(), working[i].length());
    }
    return true;
}

void QvSynthModel::applyNetworkSetText(const char* element, int length) {
    if (!element || length <= 0) return;
    const char* end = element + length;
    const char* tag = tagEnd(element, end);
    const char* lineValue = findAttribute(element, tag, "l");
    if (!lineValue) return;
    const int line = parseDecimal(lineValue, tag);
    if (!validLine(line)) return;
    const char* pValue = findAttribute(element, tag, "p");
    if (!pValue) return;
    int polyphony = parseDecimal(pValue, tag);
    if (polyphony < 0 || polyphony > 100) return;
    QvString network;
    if (const char* fxm = findNoCase(element, end, "<fxm>")) {
        const char* close = findNoCase(element, end, "</fxm>");
        if (!close || close < fxm) return;
        network.assign(fxm, static_cast<int>(close + 6 - fxm));
    } else {
        polyphony = 0;
    }
    lineNetworkSet[line] = network;
    linePolyphony[line] = polyphony;
    send(kControlNetworkSet, element, length);
}

bool QvSynthModel::setLineNetworkSet(int line, int polyphony, const char* network) {
    if (!validLine(line)) return false;
    QvString element;
    appendNetworkSetBlock(element, line, polyphony, network);
    applyNetworkSetText(element.c_str(), element.length());
    return true;
}

bool QvSynthModel::setEffectsText(const char* text) {
    if (!text) return false;
    const char* textEnd = text + std::strlen(text);
    if (!startsWithNoCase(text, textEnd, "<effects")) return false;
    effectsText = text;
    masterEffects.clear();
    for (auto& s : lineEffects) s.clear();

    const char* body = text + 8;
    const char* end = findNoCase(body, textEnd, "</effects>");
    if (!end) return false;
    const char* master = findNoCase(body, textEnd, "<fxm");
    const char* masterClose = nullptr;
    if (master) {
        masterClose = findNoCase(master, textEnd, "/fxm>");
        if (!masterClose || masterClose + 5 > end) return false;
    }
    const char* p = body;
    while (const char* entry = findNoCase(p, textEnd, "<fxline")) {
        if (entry >= end) break;
        const char* close = findNoCase(entry, textEnd, "</fxline>");
        if (!close || close >= end) return false;
        const char* lineValue = findAttribute(entry, close, "line");
        if (!lineValue) return false;
        const int line = parseDecimal(lineValue, close);
        if (!validLine(line)) return false;
        const char* fxm = findNoCase(entry, textEnd, "<fxm");
        if (!fxm || fxm >= end) return false;
        const char* fxmClose = findNoCase(fxm, textEnd, "/fxm>");
        if (!fxmClose || fxmClose + 5 > close) return false;
        lineEffects[line].assign(fxm, static_cast<int>(fxmClose + 5 - fxm));
        if (master == fxm) master = nullptr;
        p = close + 9;
    }
    if (master) masterEffects.assign(master, static_cast<int>(masterClose + 5 - master));
    send(kControlEffects, text, static_cast<int>(textEnd - text));
    return true;
}

bool QvSynthModel::setMasterEffects(const char* network) {
    masterEffects = network;
    QvString shape;
    shape.format("<effects>%s</effects>", masterEffects.c_str());
    send(kControlEffects, shape.c_str(), shape.length());
    return true;
}

bool QvSynthModel::setLineEffects(int line, const char* network) {
    if (!validLine(line)) return false;
    lineEffects[line] = network;
    QvString shape;
    shape = "<effects>";
    appendEffectsLine(shape, line, lineEffects[line].c_str());
    shape.append("</effects>");
    send(kControlEffects, shape.c_str(), shape.length());
    return true;
}

bool QvSynthModel::sendEffectsText(const char* text) {
    send(kControlEffects, text, text ? static_cast<int>(std::strlen(text)) : 0);
    return true;
}

const QvString& QvSynthModel::buildEffectsText() {
    effectsText = "<effects a=\"1\">";
    effectsText.append(masterEffects);
    for (int i = 0; i < kLines; ++i) {
        if (lineEffects[i].isEmpty()) continue;
        appendEffectsLine(effectsText, i, lineEffects[i].c_str());
    }
    effectsText.append("</effects>");
    return effectsText;
}

const QvString& QvSynthModel::buildNetworkSetsText() {
    networkSetsText.clear();
    for (int i = 0; i < kLines; ++i) {
        if (lineNetworkSet[i].isEmpty()) continue;
        appendNetworkSetBlock(networkSetsText, i, linePolyphony[i], lineNetworkSet[i].c_str());
    }
    return networkSetsText;
}
