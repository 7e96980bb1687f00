#include "editors/FxmsLineTable.h"

#include "editors/FxTextScan.h"
#include "editors/FxmText.h"
#include "synth/ModelText.h"

using fxtext::find;

void writeFxmsSet(const FxmsLineTable& table, QvString& out) {
    out.clear();
    for (int line = 0; line < FxmsLineTable::kLines; ++line) {
        const FxmsLine& l = table.lines[line];
        if (l.networkLength() > 0 && l.polyphony != 0)
            modeltext::appendNetworkSetBlock(out, line, l.polyphony, l.networkText.c_str());
    }
}

QvString fxmsLineBlock(int line, int polyphony, const char* network) {
    QvString block;
    modeltext::appendNetworkSetBlock(block, line, polyphony, network);
    return block;
}

int readFxmsSet(FxmsLineTable& table, const char* text, int length, void* soundContext) {
    if (!text || length <= 0) {
        if (text) table = FxmsLineTable();
        return 0;
    }
    const char* end = text + length;
    int32_t polyphony[FxmsLineTable::kLines] = {};
    const char* start[FxmsLineTable::kLines] = {};
    int32_t size[FxmsLineTable::kLines] = {};
    const char* p = text;
    while (const char* block = find(p, end, "<fxms")) {
        const char* close = find(block, end, "</fxms>");
        if (!close) return QV_ERROR;
        const char* lineAttr = find(block, end, "l=");
        const char* polyAttr = find(block, end, "p=");
        if (!lineAttr || lineAttr > close || !polyAttr || polyAttr > close) return QV_ERROR;
        const int line = qvAtolRange(lineAttr + 2 < end ? lineAttr + 3 : end, end);
        const int poly = qvAtolRange(polyAttr + 2 < end ? polyAttr + 3 : end, end);
        p = close + 7;
        // The table has no row for another line: such a block is someone else's, not a fault.
        if (poly <= 0 || line < 0 || line >= FxmsLineTable::kLines) continue;
        polyphony[line] = poly;
        start[line] = nullptr;
        size[line] = 0;
        const char* fxm = find(block, end, "<fxm>");
        if (!fxm || fxm > close) continue;
        const char* fxmClose = find(block, end, "</fxm>");
        if (!fxmClose || fxmClose >= close) return QV_ERROR;
        const char* fxmEnd = fxmClose + 6;
        if (!fxmNetworkBuilds(fxm, static_cast<int>(fxmEnd - fxm), soundContext)) {
            polyphony[line] = 0;
            continue;
        }
        start[line] = fxm;
        size[line] = static_cast<int32_t>(fxmEnd - fxm);
    }
    for (int line = 0; line < FxmsLineTable::kLines; ++line) {
        table.lines[line].polyphony = polyphony[line];
        table.lines[line].networkText.assign(start[line], size[line]);
    }
    return 0;
}
