#include "composer/ObPiece.h"

#include "base/QvRandom.h"
#include "base/QvString.h"
#include "composer/ObComposer.h"
#include "composer/ObRule.h"
#include "composer/ObTime.h"
#include "piece/OmbrileFile.h"
#include "piece/PieceParameterTable.h"

namespace {

const char* textOf(const Ombrile_File_ParameterInstance* value) {
    const char* t = value ? value->getText() : nullptr;
    return t ? t : "";
}

bool startsWith(const char* text, char lower) {
    return (text[0] | 0x20) == lower;
}

int parameterIdOf(const Ombrile_File_ParameterInstance* value) {
    const Ombrile_File_Parameter* parameter = value ? value->getParameter() : nullptr;
    return parameter ? parameter->getId() : -1;
}

}  // namespace

int32_t obClampedParameterValue(const Ombrile_File_ParameterInstance* value) {
    int32_t n = qvAtol(textOf(value));
    const PieceParameterDefinition* row = value ? value->getDefinition() : nullptr;
    if (row && !pieceKindUsesValueIds(row->kind) && (row->first != 0 || row->last != 0)) {
        if (n < row->first) n = row->first;
        if (n > row->last) n = row->last;
    }
    return n;
}

Piece::Piece(Composer* composer, Ombrile_File_ObjectInstance* instance)
    : ObRuntimeClass(instance, composer ? composer->getPlayingFile() : nullptr), composer(composer) {}

int64_t Piece::timeBase() const {
    const Ombrile_File* document = getDocument();
    const int64_t tb = document ? document->getTimeBase() : kObTimeBase;
    return tb > 0 ? tb : kObTimeBase;
}

void Piece::recomputeTempo() {
    const int r = qvEngineRandom().upTo(tempoRange);
    effectiveTempo = static_cast<float>(tempo + r);
    unitsPerMinute = static_cast<int64_t>(static_cast<float>(effectiveTempo) * static_cast<float>(timeBase()));
    // Tempo and range are clamped to at least 1 and 0, so this only guards a time base gone wrong.
    if (unitsPerMinute < 1) unitsPerMinute = 1;
}

void Piece::setTempo(Ombrile_File_ParameterInstance* value) {
    tempo = obClampedParameterValue(value);
    if (tempo < 1) tempo = 1;
    recomputeTempo();
}

void Piece::setTempoRange(Ombrile_File_ParameterInstance* value) {
    tempoRange = obClampedParameterValue(value);
    if (tempoRange < 0) tempoRange = 0;
    recomputeTempo();
}

void Piece::setMetre(Ombrile_File_ParameterInstance* value) {
    metre = parseMetre(textOf(value));
}

void Piece::setLength(Ombrile_File_ParameterInstance* value) {
    pieceLength = obClampedParameterValue(value);
    if (pieceLength < 1) pieceLength = 1;
}

void Piece::setLengthRange(Ombrile_File_ParameterInstance* value) {
    pieceLengthRange = obClampedParameterValue(value);
    if (pieceLengthRange < 0) pieceLengthRange = 0;
}

void Piece::setGap(Ombrile_File_ParameterInstance* value) {
    pieceGap = obClampedParameterValue(value);
    if (pieceGap < 0) pieceGap = 0;
}

void Piece::setGapRange(Ombrile_File_ParameterInstance* value) {
    pieceGapRange = obClampedParameterValue(value);
    if (pieceGapRange < 0) pieceGapRange = 0;
}

void Piece::setRoots(Ombrile_File_ParameterInstance* value) {
    root = noteNumberOfName(pickRandomWord(textOf(value)));
}

void Piece::setNextNoteRules(Ombrile_File_ParameterInstance* value) {
    nextNoteRule =
        composer ? static_cast<FJRule*>(composer->findRule(textOf(value), kPieceTypeFrequencyJumpRule)) : nullptr;
}

void Piece::setHarmonyRules(Ombrile_File_ParameterInstance* value) {
    harmonyRule = composer ? static_cast<HRule*>(composer->findRule(textOf(value), kPieceTypeHarmonyRule)) : nullptr;
}

void Piece::setScaleRules(Ombrile_File_ParameterInstance* value) {
    scaleRule = composer ? static_cast<SRule*>(composer->findRule(textOf(value), kPieceTypeScaleRule)) : nullptr;
}

void Piece::setTempoEnvelopeRange(Ombrile_File_ParameterInstance* value) {
    tempoEnvelopeRange = obClampedParameterValue(value);
}

void Piece::setTempoEnvelope(Ombrile_File_ParameterInstance* value) {
    tempoEnvelope = value ? value->getEnvelope() : nullptr;
}

void Piece::setTempoChange(Ombrile_File_ParameterInstance* value) {
    tempoChange = startsWith(textOf(value), 'y') ? 1 : 0;
}

void Piece::setAutoRestart(Ombrile_File_ParameterInstance* value) {
    (void)value;
}

void Piece::setLengthUnits(Ombrile_File_ParameterInstance* value) {
    lengthInBars = startsWith(textOf(value), 'b') ? 1 : 0;
}

void Piece::apply(Ombrile_File_ParameterInstance* value) {
    switch (parameterIdOf(value)) {
        case 10:
            setTempo(value);
            break;
        case 11:
            setTempoRange(value);
            break;
        case 14:
            setMetre(value);
            break;
        case 15:
            setLength(value);
            break;
        case 16:
            setLengthRange(value);
            break;
        case 17:
            setGap(value);
            break;
        case 18:
            setGapRange(value);
            break;
        case 19:
            setRoots(value);
            break;
        case 25:
            setNextNoteRules(value);
            break;
        case 26:
            setHarmonyRules(value);
            break;
        case 27:
            setScaleRules(value);
            break;
        case 71:
            setTempoEnvelopeRange(value);
            break;
        case 72:
            setTempoEnvelope(value);
            break;
        case 73:
            setTempoChange(value);
            break;
        case 291:
            setAutoRestart(value);
            break;
        case 324:
            setLengthUnits(value);
            break;
        default:
            break;
    }
}

void applyPieceParameter(ObRuntimeClass* runtime, Ombrile_File_ParameterInstance* value) {
    if (!runtime || !value || runtime->runtimeKind() != 1) return;
    static_cast<Piece*>(runtime)->apply(value);
}

void applyRuntimeChangeHook(ObRuntimeClass* runtime, Ombrile_File_ParameterInstance* value) {
    if (runtime) runtime->notifyChanged(value);
}

void installPieceApplyHandlers() {
    PieceApplyHandlers handlers = pieceApplyHandlers();
    handlers.piece = applyPieceParameter;
    handlers.rule = applyRuleParameter;
    handlers.changeHook = applyRuntimeChangeHook;
    setPieceApplyHandlers(handlers);
}
