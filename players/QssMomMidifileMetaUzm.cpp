#include "players/QssMomMidifileMetaUzm.h"

#include <cstring>
#include <new>

#include "base/QvStream.h"
#include "composer/FxPOmbrile.h"
#include "players/MusicContentSniffer.h"
#include "players/QssMomMidifileMetaOmbrile.h"
#include "piece/PieceJson.h"
#include "sound/QssContext.h"

namespace {

Ombrile_File* documentOf(QssFxP* unit) {
    auto* piece = dynamic_cast<FxPOmbrile*>(unit);
    return piece ? piece->getFile() : nullptr;
}

bool isComposition(const unsigned char* data, int32_t size) {
    uint8_t isUrl = 0;
    return data && size > 0 && isOmbrileContent(data, size, &isUrl);
}

QssMomMidifileMeta* newComposition() {
    return new (std::nothrow) QssMomMidifileMetaOmbrile();
}

QssMomMidifileMeta* newPackage(QssContext* sound) {
    return new (std::nothrow) QssMomMidifileMetaUzm(sound ? sound->getQvContext() : nullptr);
}

}  // namespace

QssMomMidifileMetaUzm::QssMomMidifileMetaUzm(QvContext* c) : context(c), model(c) {}

QssMomMidifileMetaUzm::~QssMomMidifileMetaUzm() {
    if (inner) {
        if (inner->getRefCount() > 0)
            inner->release();
        else
            delete inner;
        inner = nullptr;
    }
    unit = nullptr;
}

bool QssMomMidifileMetaUzm::load(const uint8_t* data, int32_t size, QssMom* target, QSSMOMMETA_ANALYSE* analysis) {
    if (!initBase(target, analysis)) return false;
    renderer = target;
    model.setRenderer(target);
    if (analysis && analysis->soundContext) model.setSoundContext(analysis->soundContext);
    const int32_t read = model.loadPackage(data, size, analysis, &unit, &inner);
    if (read != 0 || !unit) return false;
    fxmsText = model.networkSetsText();
    effectsText = model.effectsText();
    pieceUrlText.clear();
    if (Ombrile_File* document = documentOf(unit)) pieceUrlTextToString(document, pieceUrlText);
    return true;
}

bool QssMomMidifileMetaUzm::getFxmsText(QvString& out) {
    out = fxmsText;
    return true;
}

bool QssMomMidifileMetaUzm::getEffectsText(QvString& out) {
    out = effectsText;
    return true;
}

bool QssMomMidifileMetaUzm::getPieceText(QvString& out) {
    out = pieceUrlText;
    return true;
}

bool QssMomMidifileMetaUzm::setFxmsText(const char* text) {
    return model.setNetworkSetsText(text);
}

bool QssMomMidifileMetaUzm::setPieceText(const char* text) {
    auto* piece = dynamic_cast<FxPOmbrile*>(unit);
    if (!piece || !text || !*text) return false;
    piece->open(text, static_cast<int>(std::strlen(text)));
    return true;
}

bool QssMomMidifileMetaUzm::applyEffectsText(const char* text) {
    return model.synth().setEffectsText(text);
}

bool QssMomMidifileMetaUzm::exportPackage(QvStream* stream) {
    QssMomFileNodeCollection* files = model.files();
    QssMomFileNode* pieceNode = nullptr;
    for (int32_t i = 0; i < files->count() && !pieceNode; ++i) {
        if (files->node(i)->type() == kFileNodePiece) pieceNode = files->node(i);
    }
    if (!pieceNode || !isComposition(pieceNode->data(), pieceNode->size())) return false;
    Ombrile_File* document = documentOf(unit);
    if (!document) return false;
    QvStream_ReadWrite_Memory* piece = newMemoryStream(0);
    if (!piece) return false;
    if (!writePieceUrlForm(document, piece)) {
        piece->close();
        return false;
    }
    int length = 0;
    unsigned char* bytes = piece->contents(&length);
    piece->close();
    if (!bytes) return false;
    pieceNode->setData(bytes, length, true);

    QssMomFileNodeCollection selection(context, false);
    for (int32_t i = 0; i < files->count(); ++i) {
        QssMomFileNode* node = files->node(i);
        bool keep = false;
        switch (node->type()) {
            case kFileNodeSample:
                keep = model.usesWaveFile(node->name().c_str());
                break;
            case kFileNodeText:
            case kFileNodePiece:
                keep = true;
                break;
            case kFileNodeDls:
                keep = model.usesDlsFile(node->name().c_str());
                break;
            default:
                break;
        }
        if (keep) selection.add(node);
    }
    QvString error;
    return writeWembricPackage(stream, &selection, error);
}

void installPackagePlayer() {
    PackageCompositionHooks hooks;
    hooks.isComposition = &isComposition;
    hooks.createComposition = &newComposition;
    setPackageCompositionHooks(hooks);
    setPackageMaker(&newPackage);
}
