#include "editors/EffectsLineTable.h"

#include "editors/FxTextScan.h"
#include "editors/FxmText.h"
#include "synth/ModelText.h"

using fxtext::find;

void writeEffectsSet(const EffectsLineTable& table, QvString& out) {
    out = "<effects a=\"1\">";
    out.append(table.entries[EffectsLineTable::kMaster]);
    for (int entry = 1; entry < EffectsLineTable::kEntries; ++entry)
        if (table.entries[entry].isNotEmpty())
            modeltext::appendEffectsLine(out, entry - 1, table.entries[entry].c_str());
    out.append("</effects>");
}

int readEffectsSet(EffectsLineTable& table, const char* text, int length, void* soundContext) {
    if (!text || length <= 0) return 0;
    const char* end = text + length;
    const char* open = find(text, end, "<effects");
    if (!open) return 0;
    const char* close = find(open, end, "</effects>");
    if (!close) return QV_ERROR;
    const char* start[EffectsLineTable::kEntries] = {};
    int32_t size[EffectsLineTable::kEntries] = {};

    const char* p = open;
    const char* firstLine = find(open, end, "<fxline");
    const char* master = find(open, end, "<fxm>");
    if (master && (!firstLine || master < firstLine)) {
        const char* masterClose = find(master, end, "</fxm>");
        // The master ends before the lines begin: a master that ran on into them would be written back
        // holding them.
        if (!masterClose || masterClose >= close || (firstLine && masterClose > firstLine)) return QV_ERROR;
        const char* masterEnd = masterClose + 6;
        if (fxmNetworkBuilds(master, static_cast<int>(masterEnd - master), soundContext)) {
            start[EffectsLineTable::kMaster] = master;
            size[EffectsLineTable::kMaster] = static_cast<int32_t>(masterEnd - master);
        }
        p = masterClose;
    }
    while (const char* element = find(p, end, "<fxline")) {
        if (element >= close) break;
        const char* elementClose = find(element, end, "</fxline>");
        if (!elementClose || elementClose >= close) return QV_ERROR;
        const char* lineAttr = find(element, end, "line=");
        if (!lineAttr || lineAttr > elementClose) return QV_ERROR;
        const int line = qvAtolRange(lineAttr + 5 < end ? lineAttr + 6 : end, end);
        if (line < 0 || line > 15) return QV_ERROR;
        p = elementClose + 9;
        const char* fxm = find(element, end, "<fxm>");
        if (!fxm || fxm >= elementClose) continue;
        // A line's network is closed inside its line, or it would carry the lines after it.
        const char* fxmClose = find(fxm, end, "</fxm>");
        if (!fxmClose || fxmClose > elementClose) return QV_ERROR;
        const char* fxmEnd = fxmClose + 6;
        if (!fxmNetworkBuilds(fxm, static_cast<int>(fxmEnd - fxm), soundContext)) continue;
        const int entry = EffectsLineTable::entryOfLine(line);
        start[entry] = fxm;
        size[entry] = static_cast<int32_t>(fxmEnd - fxm);
    }
    for (int entry = 0; entry < EffectsLineTable::kEntries; ++entry) table.entries[entry].assign(start[entry], size[entry]);
    return 0;
}
