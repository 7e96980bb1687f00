#include "players/MusicContentSniffer.h"

#include <atomic>
#include <cstring>
#include <new>
#include <string_view>

#include "players/QssMomMidifileMetaOmbrile.h"
#include "legacy/PieceFileIo.h"
#include "midi/QssMom.h"
#include "piece/PieceJson.h"
#include "synth/QssMomFileNode.h"
#include "synth/QssMomMidifileMetaMod.h"

namespace {

std::atomic<MetaObjectMaker> gPackageMaker{nullptr};

std::string_view view(const uint8_t* data, int32_t size) {
    return {reinterpret_cast<const char*>(data), static_cast<size_t>(size)};
}

bool startsWith(const uint8_t* data, int32_t size, const char* prefix) {
    if (!prefix) return false;
    const size_t n = std::strlen(prefix);
    return n > 0 && static_cast<size_t>(size) >= n && std::memcmp(data, prefix, n) == 0;
}

bool magic(const uint8_t* data, const char* four) {
    return std::memcmp(data, four, 4) == 0;
}

}  // namespace

void setPackageMaker(MetaObjectMaker maker) {
    gPackageMaker.store(maker);
}

bool isOmbrileContent(const uint8_t* data, int32_t size, uint8_t* isUrl) {
    if (isUrl) *isUrl = 0;
    if (!data || size <= 0) return false;
    if (startsWith(data, size, pieceShareUrlPrefix())) {
        if (isUrl) *isUrl = 1;
        return true;
    }
    const std::string_view text = view(data, size);
    if (text.substr(0, 5) == "<?xml" && text.find("<ombrile>") != std::string_view::npos) return true;
    return isLegacyPieceText(reinterpret_cast<const char*>(data), size);
}

int32_t isRtttlText(int32_t size, const uint8_t* data) {
    if (!data || size <= 0) return 0;
    const std::string_view text = view(data, size);
    size_t colons = 0;
    for (char c : text) colons += c == ':';
    if (colons != 2) return 0;
    const size_t first = text.find(':');
    if (first + 1 < text.size() && text[first + 1] == ':') return 1;
    const size_t second = text.find(':', first + 1);
    const std::string_view settings = text.substr(first + 1, second - first - 1);
    return settings.find('=') != std::string_view::npos ? 1 : 0;
}

int32_t isImelodyText(int32_t size, const uint8_t* data) {
    return data && size >= 14 && std::memcmp(data + 6, "IMELODY", 7) == 0 ? 1 : 0;
}

int32_t sniffMusicData(QSSMOMMETA_ANALYSE* analysis, int32_t size, const uint8_t* data, QssMom* renderer,
                       const MidifileLoadOptions*) {
    if (!analysis || !data || size < 4) return QV_ERROR;
    if (magic(data, "MThd")) {
        analysis->contentType = kContentMidiFile;
        return 0;
    }
    // Packages, modules and compositions play without the synth's dry filter.
    auto dryFilterOff = [renderer] {
        if (renderer) renderer->control(11, 0);
    };
    uint8_t isUrl = 0;
    int32_t type;
    if (isOmbrileContent(data, size, &isUrl)) {
        type = kContentComposition;
        dryFilterOff();
    } else if (magic(data, "UZM2") || magic(data, "WEM2") || startsWith(data, size, wembricUrlPrefix())) {
        type = kContentPackage;
        dryFilterOff();
    } else if (magic(data, "MMMD")) {
        type = kContentSmaf;
    } else if (magic(data, "melo")) {
        type = kContentMfi;
    } else if (magic(data, "XMF_")) {
        type = size > 4 && data[4] == '1' ? kContentXmf1 : kContentXmfOther;
    } else if (isTrackerModule(size, data)) {
        type = kContentModule;
        dryFilterOff();
    } else if (isRtttlText(size, data)) {
        type = kContentRtttl;
    } else if (isImelodyText(size, data)) {
        type = kContentImelody;
    } else {
        return -996;
    }
    analysis->contentType = type;

    QssMomMidifileMeta* meta = nullptr;
    switch (type) {
        case kContentPackage:
            if (MetaObjectMaker make = gPackageMaker.load()) meta = make(analysis->soundContext);
            break;
        case kContentModule:
            analysis->metaPlays = 1;
            meta = new (std::nothrow) QssMomMidifileMetaMod();
            break;
        case kContentComposition:
            analysis->metaPlays = 1;
            meta = new (std::nothrow) QssMomMidifileMetaOmbrile();
            break;
        default:
            return QV_ERROR;  // recognised, but nothing here plays it
    }
    if (!meta) return QV_ERROR;
    analysis->meta = nullptr;
    analysis->rendererDriven = nullptr;
    if (!meta->load(data, size, renderer, analysis)) {
        // A load that failed before its initialisation leaves nothing to count down.
        if (meta->getRefCount() > 0)
            meta->release();
        else
            delete meta;
        analysis->rendererDriven = nullptr;
        return QV_ERROR;
    }
    analysis->meta = meta;
    if (analysis->rendererDriven) analysis->metaPlays = 1;
    return 0;
}

void installMusicContentSniffer() {
    setMidifileSniffer(&sniffMusicData);
}
