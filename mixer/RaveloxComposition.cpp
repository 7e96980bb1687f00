#include "mixer/RaveloxComposition.h"

#include "composer/FxPOmbrile.h"
#include "piece/OmbrileFile.h"

void RaveloxOmbrileComposition::setTempo(int bpm) { unit->setTempo(bpm); }
void RaveloxOmbrileComposition::setGlobalRoot(const char* root) { unit->setGlobalRoot(root); }
void RaveloxOmbrileComposition::setRootIndex(int n) { unit->setRootIndex(n); }
void RaveloxOmbrileComposition::setPitchOffset(int n) { unit->setPitchOffset(n); }
void RaveloxOmbrileComposition::setHarmonizeWithOthers(bool on) { unit->setHarmonizeWithOthers(on); }
void RaveloxOmbrileComposition::setOthersHarmonizeWithMe(bool on) { unit->setOthersHarmonizeWithMe(on); }
void RaveloxOmbrileComposition::setScaleOverride(bool enable, const char* text) { unit->setScaleOverride(enable, text); }
void RaveloxOmbrileComposition::setHarmonyOverride(bool enable, const char* text) {
    unit->setHarmonyOverride(enable, text);
}
bool RaveloxOmbrileComposition::setPieceParameter(int id, const char* text) { return unit->setPieceParameter(id, text); }
void RaveloxOmbrileComposition::refreshLength() {
    if (Ombrile_File* document = unit->getFile()) document->redrawPieceLength();
}
