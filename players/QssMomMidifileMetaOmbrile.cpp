#include "players/QssMomMidifileMetaOmbrile.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "fx/FxRegistry.h"
#include "midi/QssMomMidifile.h"
#include "midi/QssMomR.h"
#include "synth/SynthLineFx.h"

QssMomMidifileMetaOmbrile::~QssMomMidifileMetaOmbrile() {
    if (unit) {
        if (record.outgoing && unit->getRenderer()) unit->getRenderer()->freeEvents(record.outgoing);
        record.outgoing = nullptr;
        unit->release();
        unit = nullptr;
    }
}

bool QssMomMidifileMetaOmbrile::load(const uint8_t* bytes, int32_t count, QssMom* target,
                                     QSSMOMMETA_ANALYSE* analysis) {
    std::memset(format, 0, sizeof(format));
    renderer = target;
    if (analysis && analysis->options && renderer) renderer->control(36, analysis->transpose());
    data = bytes;
    size = count;
    if (!initBase(target, analysis)) return false;

    QssFxPOpenRecord open;
    open.userData = analysis ? analysis->soundContext : nullptr;
    const intptr_t made = createFxUnit(FxPOmbrile::kClassPath, &open);
    if (made == 0 || qvIsErrorResult(made)) return false;
    auto* fx = reinterpret_cast<QssFxP*>(made);
    unit = dynamic_cast<FxPOmbrile*>(fx);
    if (!unit || !unit->open(bytes, count)) {
        fx->release();
        unit = nullptr;
        return false;
    }
    if (analysis) analysis->rendererDriven = this;
    return true;
}

intptr_t QssMomMidifileMetaOmbrile::configure(const void* formatRecord) {
    if (!formatRecord) return 0;
    int32_t n = 0;
    std::memcpy(&n, formatRecord, sizeof(n));
    std::memset(format, 0, sizeof(format));
    if (n > 0) std::memcpy(format, formatRecord, static_cast<size_t>(n) < sizeof(format) ? static_cast<size_t>(n) : sizeof(format));
    if (!unit) return 0;
    QssBlockFormat blockFormat;
    std::memcpy(&blockFormat, format, sizeof(blockFormat));
    return unit->configure(&blockFormat);
}

intptr_t QssMomMidifileMetaOmbrile::process(int32_t* buffer, void* blockInfo) {
    if (!unit) return QV_ERROR;
    auto* info = static_cast<MomBlockInfo*>(blockInfo);
    record.incoming = info ? info->events : nullptr;
    record.inputDrivesVoices = info && info->inputDrivesVoices == 1 ? 1 : 0;
    const int result = unit->process(buffer, &record);
    record.incoming = nullptr;
    record.inputDrivesVoices = 0;
    if (info)
        info->events = record.outgoing;
    else if (record.outgoing && renderer)
        renderer->sendEventChain(record.outgoing);  // without a block record the synth plays from its queue
    return result;
}

intptr_t QssMomMidifileMetaOmbrile::query(int32_t code) {
    if (!unit) return 0;
    if (code == FxPOmbrile::kInfoUnit) return reinterpret_cast<intptr_t>(unit);
    return unit->info(code);
}

intptr_t QssMomMidifileMetaOmbrile::setParameter(int32_t code, intptr_t value) {
    return unit ? unit->setParameter(code, value) : 0;
}

bool QssMomMidifileMetaOmbrile::getPieceText(QvString& out) {
    out = text;
    return true;
}

namespace {

// The number behind ` l="` in a block; what does not begin with a digit counts as 0.
int lineOfBlock(std::string_view block) {
    const size_t at = block.find(" l=\"");
    if (at == std::string_view::npos) return -1;
    size_t i = at + 4;
    bool negative = false;
    if (i < block.size() && (block[i] == '-' || block[i] == '+')) negative = block[i++] == '-';
    int value = 0;
    for (; i < block.size() && block[i] >= '0' && block[i] <= '9'; ++i) {
        value = value * 10 + (block[i] - '0');
        if (value > 1000) return -1;  // far beyond any line
    }
    return negative ? -value : value;
}

void sendText(QssMom* renderer, int32_t code, int line, const char* text, size_t length) {
    if (!renderer) return;
    SynthFxRequest request;
    request.line = line;
    request.text = text;
    request.textLength = static_cast<int32_t>(length);
    renderer->control(code, reinterpret_cast<intptr_t>(&request));
}

}  // namespace

bool QssMomMidifileMetaOmbrile::setFxmsText(const char* fxms) {
    std::string_view lines[16];
    const std::string_view all = fxms ? std::string_view(fxms) : std::string_view();
    size_t from = 0;
    for (;;) {
        const size_t start = all.find("<fxms", from);
        if (start == std::string_view::npos) break;
        const size_t close = all.find("</fxms>", start);
        if (close == std::string_view::npos) break;
        const size_t end = close + 7;
        const std::string_view block = all.substr(start, end - start);
        const int line = lineOfBlock(block);
        if (line >= 0 && line < 16) lines[line] = block;
        from = end;
    }
    for (int line = 0; line < 16; ++line) {
        if (lines[line].empty()) {
            char empty[48];
            const int n = std::snprintf(empty, sizeof(empty), kEmptyLineSet, line);
            sendText(renderer, 17, line, empty, static_cast<size_t>(n));
        } else {
            sendText(renderer, 17, line, lines[line].data(), lines[line].size());
        }
    }
    return true;
}

bool QssMomMidifileMetaOmbrile::setEffectsText(const char* effects) {
    const std::string_view all = effects ? std::string_view(effects) : std::string_view();
    sendText(renderer, 16, -1, all.data(), all.size());
    return true;
}

bool QssMomMidifileMetaOmbrile::setPieceText(const char* piece) {
    if (!unit) return false;
    const bool wasPlaying = unit->isStarted();
    unit->open(piece, piece ? static_cast<int>(std::strlen(piece)) : 0);
    if (wasPlaying) unit->setParameter(FxPOmbrile::kParamStart, 1);
    return true;
}
