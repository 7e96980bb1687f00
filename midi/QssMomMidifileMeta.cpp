#include "midi/QssMomMidifileMeta.h"

bool QssMomMidifileMeta::initBase(QssMom*, QSSMOMMETA_ANALYSE*) {
    return QvBase::init();
}

bool QssMomMidifileMeta::getFxmsText(QvString& out) {
    out.clear();
    return false;
}

bool QssMomMidifileMeta::getEffectsText(QvString& out) {
    out.clear();
    return false;
}

bool QssMomMidifileMeta::getPieceText(QvString& out) {
    out.clear();
    return true;
}
