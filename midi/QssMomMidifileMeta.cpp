#include "midi/QssMomMidifileMeta.h"

bool QssMomMidifileMeta::initBase(QssMom*, QSSMOMMETA_ANALYSE*) {
    return QvBase::init();
}

intptr_t QssMomMidifileMeta::configure(const void*) {
    return 0;
}
intptr_t QssMomMidifileMeta::process(int32_t*, void*) {
    return 0;
}
intptr_t QssMomMidifileMeta::query(int32_t) {
    return 0;
}
intptr_t QssMomMidifileMeta::setParameter(int32_t, intptr_t) {
    return 0;
}
QssFxP* QssMomMidifileMeta::compositionUnit() {
    return nullptr;
}

bool QssMomMidifileMeta::getFxmsText(QvString& out) {
    out.clear();
    return false;
}
bool QssMomMidifileMeta::getEffectsText(QvString& out) {
    out.clear();
    return false;
}
// Every object has a piece text, if only an empty one.
bool QssMomMidifileMeta::getPieceText(QvString& out) {
    out.clear();
    return true;
}
bool QssMomMidifileMeta::setFxmsText(const char*) {
    return false;
}
bool QssMomMidifileMeta::setEffectsText(const char*) {
    return false;
}
bool QssMomMidifileMeta::setPieceText(const char*) {
    return false;
}
bool QssMomMidifileMeta::exportPackage(QvStream*) {
    return false;
}
int32_t QssMomMidifileMeta::kind() {
    return 0;
}
QvSampleSynthModel* QssMomMidifileMeta::sampleSynthModel() {
    return nullptr;
}
