#include "mixer/RaveloxMixFiles.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/QvBase64.h"
#include "base/QvContext.h"
#include "base/QvFile.h"
#include "base/QvFileSystem.h"
#include "base/QvHosts.h"
#include "base/QvPlatform.h"
#include "base/QvReplaceFile.h"
#include "base/QvStream.h"
#include "base/QvZipFile.h"
#include "content/ListList.h"
#include "content/RulePresets.h"
#include "dsp/MixerMath.h"
#include "mixer/QssAppRavelox.h"
#include "mixer/RaveloxKits.h"
#include "mixer/RaveloxMixSteps.h"
#include "piece/OmbrileFile.h"

namespace mixfiles {

namespace {

bool endsWithNoCase(const std::string& text, const char* tail) {
    const size_t n = strlen(tail);
    return text.size() >= n && strncasecmp(text.c_str() + text.size() - n, tail, n) == 0;
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

std::string fileNameOf(const char* path) {
    const char* slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// The scheme forms of the share headers in their http forms.
std::string rewriteSchemeForms(const char* text, size_t length) {
    std::string copy(text, length);
    replaceAll(copy, "ravelox://?rvk3", sharePrefix(false));
    replaceAll(copy, "ravelox://?rvk4", sharePrefix(true));
    // The desktop hands the older scheme name in for the same mix URLs.
    replaceAll(copy, "wembric://?rvk3", sharePrefix(false));
    replaceAll(copy, "wembric://?rvk4", sharePrefix(true));
    return copy;
}

}  // namespace

std::string sharePrefix(bool rvk4) {
    return std::string("http://") + kQvHostMixes + (rvk4 ? "/?rvk4" : "/?rvk3");
}

bool checkMixUrlHeader(const char* text, int length, bool* rvk3, bool* rvk4, int* payloadOffset) {
    if (rvk3) *rvk3 = false;
    if (rvk4) *rvk4 = false;
    if (!text || length <= 0) return false;
    // Only the head can hold a header; the payload is found by its offset in the original text, which is
    // where the prefix of either form ends.
    const std::string scheme3 = "ravelox://?rvk3", scheme4 = "ravelox://?rvk4";
    const std::string http3 = sharePrefix(false), http4 = sharePrefix(true);
    const size_t n = static_cast<size_t>(length);
    auto starts = [&](const std::string& p) { return n >= p.size() && memcmp(text, p.data(), p.size()) == 0; };
    bool is4 = false;
    size_t offset = 0;
    const std::string older3 = "wembric://?rvk3", older4 = "wembric://?rvk4";
    if (starts(http3) || starts(scheme3) || starts(older3)) {
        offset = starts(http3) ? http3.size() : scheme3.size();
    } else if (starts(http4) || starts(scheme4) || starts(older4)) {
        is4 = true;
        offset = starts(http4) ? http4.size() : scheme4.size();
    } else {
        return false;
    }
    if (rvk3) *rvk3 = !is4;
    if (rvk4) *rvk4 = is4;
    if (payloadOffset) *payloadOffset = static_cast<int>(offset);
    return true;
}

bool isMixUrl(const char* text) {
    return text && checkMixUrlHeader(text, static_cast<int>(strlen(text)), nullptr, nullptr);
}

unsigned char* readContentFile(QssAppRavelox& app, const char* path, int* length, int* status) {
    *length = 0;
    *status = -999;
    if (!path || !*path) return nullptr;
    const std::string wbk = std::string("http://") + kQvHostSynthPieces + "/?wbk3";
    const std::string obk = std::string("http://") + kQvHostCompositions + "/?obk2";
    if (strncmp(path, wbk.c_str(), wbk.size()) == 0 || strncmp(path, obk.c_str(), obk.size()) == 0) {
        const size_t n = strlen(path);
        auto* copy = static_cast<unsigned char*>(qvMalloc(n + 1));
        if (!copy) return nullptr;
        memcpy(copy, path, n + 1);
        *length = static_cast<int>(n);
        *status = 0;
        return copy;
    }
    QvContext* context = app.getContext();
    if (!context || !context->getFileSystem()) return nullptr;
    int size = 0;
    unsigned char* bytes = context->getFileSystem()->loadFile(path, &size);
    if (!bytes) return nullptr;
    if (size <= 0) {
        qvFree(bytes);
        return nullptr;
    }
    *length = size;
    *status = 0;
    return bytes;
}

unsigned char* readContentFileCallback(void* owner, const char* path, int* length) {
    int status = 0;
    return owner ? readContentFile(*static_cast<QssAppRavelox*>(owner), path, length, &status) : nullptr;
}

}  // namespace mixfiles

using namespace mixfiles;

namespace {

// An FX or content cell of the grid, or null.
mm_cellinfo* trackCell(QssAppRavelox& app, int track, int index, int* column, int* row) {
    AudioGrid* grid = app.getGrid();
    if (!grid || track < 0 || track >= grid->trackCount || index < 0 || index >= grid->cellsPerTrack) return nullptr;
    *column = grid->firstTrackColumn + index;
    *row = grid->firstTrackRow + track;
    return app.cellAt(*column, *row);
}

void setTrackVolume(QssAppRavelox& app, int track, int volume) {
    volume = std::clamp(volume, 0, 127);
    app.trackVolume[static_cast<size_t>(track)] = volume;
    app.trackGain[static_cast<size_t>(track)] = volumeGainTable()[volume];
}

void rebuildFxCell(QssAppRavelox& app, int track, const char* text) {
    int column = 0, row = 0;
    if (!mixsteps::fxCellOf(app, track, &column, &row)) return;
    mm_cellinfo* cell = app.cellAt(column, row);
    if (!cell) return;
    cell->data.contentPath = text;
    app.loadFxNetwork(column, row, 1);
}

bool containsNoCase(const char* text, const char* part) { return text && strcasestr(text, part) != nullptr; }

bool isMixJson(const std::string& text) { return text.compare(0, 5, "{\"m\":") == 0; }

// The older form is not parsed as XML, so anything would read as an empty mix: only a text that opens with
// the XML declaration or the root element counts as one.
bool looksLikeLegacyMix(const std::string& text) {
    size_t at = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    while (at < text.size() && strchr(" \t\r\n", text[at])) ++at;
    const bool opens = text.compare(at, 5, "<?xml") == 0 || text.compare(at, 8, "<Ravelox") == 0;
    return opens && text.find("<Ravelox") != std::string::npos;
}

}  // namespace

// ---- Opening ----

bool RaveloxMixes::loadMixFromFile(const char* path, const char* data, int length) {
    if (!data) {
        QvContext* context = app.getContext();
        if (!path || !context || !context->getFileSystem() || !context->getFileSystem()->exists(path, 1)) return false;
    }
    return openMix(path, data, length, false) == 0;
}

int RaveloxMixes::openMix(const char* path, const char* data, int length, bool importConfirmation) {
    RaveloxMixDocument document;
    const int status = readMixDocument(path, data, length, document);
    // What does not open leaves the open mix alone, playing if it played.
    if (status != 0) return status;
    if (app.isPlaying()) app.stop();
    app.loading = 1;
    app.getUi()->repaint();
    const int result = applyMixDocument(path, document, importConfirmation);
    if (result < 0 && result >= -1024) {
        app.loading = 0;
        app.getUi()->repaint();
        return result;
    }
    if (app.templateMix) {
        makeNewMixPath();
        randomizeTempoAndRoot();
        if (app.options.random.usedcells)
            randomFillUsedCells();
        else
            randomFillMix(false, 0);
        app.getUi()->postEvent(QssAppRavelox::kEventCloseMenuAndPlay, 0, 10);
    }
    // Back to the mixer: the grid and the soft keys show the mix just opened.
    app.templateMix = 0;
    app.fromMix = 0;
    app.viewMode = 0;
    app.loading = 0;
    app.getUi()->repaint();
    app.getUi()->updateSoftKeys();
    return 0;
}

int RaveloxMixes::loadMixFile(const char* path, const char* data, int length, bool importConfirmation) {
    RaveloxMixDocument document;
    const int status = readMixDocument(path, data, length, document);
    return status != 0 ? status : applyMixDocument(path, document, importConfirmation);
}

int RaveloxMixes::readMixDocument(const char* path, const char* data, int length, RaveloxMixDocument& document) {
    if (!path) return -999;
    std::string working = path;
    const char* dot = strrchr(path, '.');
    if (!dot || (strcasecmp(dot, ".ravelox") != 0 && strcasecmp(dot, ".autosave") != 0)) working += ".ravelox";
    // Longer paths do not fit the mix's path fields.
    if (working.size() > kMaxMixPathBytes) return -999;

    unsigned char* owned = nullptr;
    if (!data) {
        QvFileSystem* fs = app.getContext() ? app.getContext()->getFileSystem() : nullptr;
        QvFileInfo info;
        if (fs && fs->getFileInfo(working.c_str(), &info) == 0 && info.size > static_cast<uint32_t>(kMaxMixBytes))
            return -999;
        int status = 0;
        owned = readContentFile(app, working.c_str(), &length, &status);
        if (!owned) return -999;
        data = reinterpret_cast<const char*>(owned);
    }
    const bool found = length > 0 && decodeMixData(data, length, document);
    qvFree(owned);
    if (!found) return -999;
    document.working = working;
    return 0;
}

int RaveloxMixes::applyMixDocument(const char* path, const RaveloxMixDocument& document, bool importConfirmation) {
    // The slot editor would edit a network of the mix that goes.
    app.closeFxSlotEditor();
    resetMix();
    app.visual = RaveloxVisualOptions();
    missing.clear();
    const bool complete = readMixText(path, document, &missing, importConfirmation);
    const std::string& working = document.working;

    if (!app.locationRead) {
        app.mixPath = working.c_str();
        const std::string file = fileNameOf(working.c_str());
        const std::string base = file.substr(0, file.rfind('.'));
        const size_t open = base.rfind('(');
        const size_t close = open == std::string::npos ? std::string::npos : base.find(')', open);
        if (close != std::string::npos) {
            const std::string folder = base.substr(open + 1, close - open - 1);
            for (const RaveloxPak& p : app.getPaks()) {
                if (p.folderName.compareNoCase(folder.c_str()) == 0) {
                    app.mixPath = (std::string(QssAppRavelox::kPaksFolder) + "/" + p.folderName.c_str() + "/" + file).c_str();
                    break;
                }
            }
        }
    }
    selectPakOfMixPath(app.mixPath.c_str());
    app.showPakSplash();

    std::string mixPath = app.mixPath.c_str();
    if (endsWithNoCase(mixPath, ".autosave")) {
        // The file opened is the one deleted: the document may name another path, which must stay.
        if (deleteFileOrFolder(app.getContext(), working.c_str()) != 0)
            deleteFileOrFolder(app.getContext(), userContentPathFor(working.c_str()).c_str());
        mixPath.replace(mixPath.size() - strlen(".autosave"), std::string::npos, ".ravelox");
        app.mixPath = mixPath.c_str();
    }
    updateMixDisplayName();

    if (!missing.empty() && !app.closing) {
        std::string message =
            "This mix references content not available to Ravelox, which is shown in red, from the following:";
        for (const std::string& name : missing) message += "\n" + name;
        app.getUi()->showAlert("Missing Content", message.c_str());
    }
    app.getUi()->repaint();
    return complete ? 0 : -1;
}

bool RaveloxMixes::decodeMixData(const char* data, int length, RaveloxMixDocument& document) {
    if (!data || length < 4 || data[0] == 0) return false;

    bool rvk3 = false, rvk4 = false;
    int offset = 0;
    std::string decoded;
    if (checkMixUrlHeader(data, length, &rvk3, &rvk4, &offset)) {
        std::string text(data + offset, static_cast<size_t>(length - offset));
        replaceAll(text, "%0A", "");
        std::vector<uint8_t> bytes;
        decodeBase64Url(bytes, text.c_str(), static_cast<ptrdiff_t>(text.size()));
        decoded.assign(bytes.begin(), bytes.end());
        if (decoded.size() < 4 || decoded[0] == 0) return false;
        data = decoded.data();
        length = static_cast<int>(decoded.size());
    }
    document.rvk4 = rvk4;

    if (data[0] == 'P' && data[1] == 'K') {
        QvStream_ReadOnly_MemoryBlock* stream = createMemoryBlockStream(data, length);
        QvZipFile* zip = stream ? QvZipFile::create(app.getContext(), stream) : nullptr;
        unsigned char* entry = nullptr;
        int size = 0;
        if (zip) {
            for (TQvElementListWalker<QvZipItem> walk(zip->entries()); QvZipItem* item = walk.next();) {
                if (!strstr(item->name.c_str(), ".ravelox")) continue;
                if (item->size >= 0 && item->size <= kMaxMixBytes) entry = zip->readItem(item, &size);
                break;
            }
            delete zip;
        }
        if (stream) stream->close();
        if (entry && size > 0) document.text.assign(reinterpret_cast<const char*>(entry), static_cast<size_t>(size));
        qvFree(entry);
        if (!entry || size <= 0) return false;
    } else {
        document.text.assign(data, static_cast<size_t>(length));
    }
    return isMixJson(document.text) ? mixJsonWellFormed(document.text.data(), static_cast<int>(document.text.size()))
                                    : looksLikeLegacyMix(document.text);
}

bool RaveloxMixes::readMixText(const char* path, const RaveloxMixDocument& document, RaveloxMissingPaks* missingPaks,
                               bool importConfirmation) {
    app.locationRead = 0;
    const char* data = document.text.data();
    const int length = static_cast<int>(document.text.size());
    if (!isMixJson(document.text)) return readLegacyMixXml(app, path, data, length, missingPaks);
    app.mixFormatVersion = 3;
    Ravelox_JsonParser parser(app, path, data, length, missingPaks, document.rvk4, importConfirmation);
    for (int kind : {20, 10, 5, 1}) app.getUi()->refreshControlButton(kind);
    const bool result = parser.ok();
    if (result && importConfirmation && (app.pendingCustomWords.isNotEmpty() || mixHasCustomPatterns())) {
        // The answer may come later; until then the words stay pending and nothing shows them.
        app.getUi()->showAlertOkCancel(new IQvAlertResult_RaveloxQueryUseCustomMessage(app), 0, app.appText(1365),
                                       app.appText(1366));
    }
    return result;
}

bool RaveloxMixes::loadMixFromBuffer(const char* path, const char* data, int length, RaveloxMissingPaks* missingPaks,
                                     bool importConfirmation) {
    app.locationRead = 0;
    RaveloxMixDocument document;
    return decodeMixData(data, length, document) && readMixText(path, document, missingPaks, importConfirmation);
}

void RaveloxMixes::resetMix() {
    app.unloadAllCells();
    app.missingTold.clear();
    app.pendingTempoChange = 0;
    app.pendingTempo = 0;
    app.pendingRoot = "";
    app.globalLockColumn = -1;
    rebuildFxCell(app, -1, "");
    const size_t tracks = app.trackVolume.size();
    for (size_t t = 0; t < tracks; ++t) {
        app.trackRule[t] = 0;
        app.trackMuteSolo[t] = 0;
        app.trackSavedMuteSolo[t] = 0;
    }
    app.msss = 0;
    app.msmt = 3;
    app.globalHarmony = 1;
    app.strictHarmony = 1;
    app.setRuleOverride(7, "", 0);
    app.setRuleOverride(5, "", 0);
    app.customWords = "";
    app.pendingCustomWords = "";
    app.visual = app.options.visd;
    app.mixRecordMode = 0;
    AudioGrid* grid = app.getGrid();
    for (size_t t = 0; t < tracks; ++t) {
        setTrackVolume(app, static_cast<int>(t), app.options.random.volmax86);
        app.trackPan[t] = 64;
        app.trackLocked[t] = -1;
        rebuildFxCell(app, static_cast<int>(t), "");
        for (int j = 0; grid && j < grid->cellsPerTrack; ++j) {
            int column = 0, row = 0;
            mm_cellinfo* cell = trackCell(app, static_cast<int>(t), j, &column, &row);
            if (!cell || cell->kind != kCellContent) continue;
            CellVariableData& d = cell->data;
            d.contentPath = "";
            d.missing = 0;
            d.streamSkipMs = d.streamFlag = d.skipState = 0;
            d.generativeLength = d.generativeRange = 0;
            d.repeatCount = 1;
            d.repeatRange = 0;
            d.value7 = d.value8 = d.position = 0;
            d.rule = OmbrileRule();
            d.networkSets.clear();
            d.effects.clear();
            d.pieceDocument.clear();
            app.loadCell(column, row);
        }
    }
    if (app.getAudioCache()) app.getAudioCache()->purgeUnused();
    makeNewMixPath();
    app.getUi()->repaint();
}

bool RaveloxMixes::selectPakOfMixPath(const char* mixPath) {
    const char* slash = mixPath ? strrchr(mixPath, '/') : nullptr;
    if (!slash) return false;
    const std::string folder(mixPath, static_cast<size_t>(slash - mixPath));
    if (!app.selectPak(folder.c_str(), 0) || !app.currentPak()) return false;
    app.pakLabel = (std::string(app.appText(1162)) + app.currentPak()->displayName.c_str()).c_str();
    return true;
}

int RaveloxMixes::importMixText(const char* text, bool importConfirmation) {
    if (!text) return 2;
    std::string copy = rewriteSchemeForms(text, strlen(text));
    size_t at = std::min(copy.find(sharePrefix(false)), copy.find(sharePrefix(true)));
    if (at == std::string::npos || !isMixUrl(copy.c_str() + at)) return 2;
    copy.erase(0, at);
    const int result = openMix("faked.ravelox", copy.c_str(), static_cast<int>(copy.size()), importConfirmation);
    if (result != 0) app.getUi()->showAlert("Import failed", "Format error");
    return result;
}

void IQvAlertResult_RaveloxQueryUseCustomMessage::alertResult(int, bool confirmed) {
    if (confirmed) app.customWords = app.pendingCustomWords;
    app.pendingCustomWords = "";
    // A showing visualiser takes the new words only when it is made again.
    if (confirmed) app.getUi()->recreateVisualiser();
    app.getUi()->repaint();
    delete this;
}

void RaveloxMixes::showOpenFailed(const char* path) {
    // The open mix stays: the user learns why nothing changed.
    const std::string file = fileNameOf(path ? path : "");
    app.getUi()->showAlert("Open failed", (file + "\nholds no mix that Ravelox can open.").c_str());
}

int RaveloxMixes::openMixData(const char* name, const char* data, int length) {
    if (data && length < 0) length = static_cast<int>(strlen(data));
    if (loadMixFromFile(name, data, length)) return 0;
    showOpenFailed(name);
    return -1;
}

int RaveloxMixes::openMixUrl(const char* text, bool playAfterOpen) {
    if (!text) return 2;
    const std::string copy = rewriteSchemeForms(text, strlen(text));
    if (!isMixUrl(copy.c_str())) return 2;
    if (importMixText(copy.c_str(), true) != 0) return -1;
    if (playAfterOpen) app.play(0, 1);
    return 0;
}

// ---- Saving ----

bool RaveloxMixes::exportMix(const char* mixPath, QvStream* out) {
    QvStream_ReadWrite_Memory* json = createMemoryStream(0);
    if (!json) return false;
    bool ok = writeMixJson(app, mixPath, json);
    QvStream_ReadWrite_Memory* zip = ok ? createMemoryStream(0) : nullptr;
    ok = ok && zip;
    if (ok) {
        const char* names[] = {"m.ravelox"};
        QvStream* streams[] = {json};
        ok = writeZipArchive(zip, "ravelox.zip", 1, names, streams);
    }
    QvString text;
    if (ok) ok = base64EncodeToString(zip, text, false, false) == 0;
    if (ok) {
        // The Base64 text goes without its "=" filling.
        std::string line = sharePrefix(app.customWords.isNotEmpty() || mixHasCustomPatterns()) + text.c_str();
        while (!line.empty() && line.back() == '=') line.pop_back();
        ok = out->write(line.data(), static_cast<int>(line.size())) == static_cast<int>(line.size());
    }
    if (zip) zip->close();
    json->close();
    return ok;
}

bool RaveloxMixes::saveMix(const char* mixPath, QvStream* out, bool autosave) {
    const QvString target = userContentPathFor(mixPath);
    const std::string finalPath = getDocumentsFilePath(app.getContext(), target.c_str()).c_str();
    app.busy = 1;
    app.getUi()->repaint();
    if (!autosave) app.mixListSelection = mixPath;
    bool ok = true;
    if (out) {
        ok = exportMix(mixPath, out);
    } else {
        QvStream_ReadWrite_Memory* text = createMemoryStream(0);
        ok = text && exportMix(mixPath, text);
        int size = 0;
        unsigned char* bytes = ok ? text->contents(&size) : nullptr;
        if (text) text->close();
        ok = ok && bytes && qvReplaceFile(finalPath.c_str(), bytes, static_cast<size_t>(size)) == 0;
        qvFree(bytes);
        if (!ok) app.getUi()->showAlert(app.appText(15), app.appText(16));
    }
    if (app.closing) return ok;
    refreshMixList();
    app.busy = 0;
    app.getUi()->repaint();
    return ok;
}

bool RaveloxMixes::saveMixAs(const char* extension, bool autosave) {
    const RaveloxPak* pak = app.currentPak();
    const std::string folder = pak ? pak->path.c_str() : kUserContentFolder;
    app.mixPath = (folder + "/" + app.saveAsName.c_str() + (extension ? extension : ".ravelox")).c_str();
    updateMixDisplayName();
    return saveMix(app.mixPath.c_str(), nullptr, autosave);
}

bool RaveloxMixes::autosaveMix() {
    std::string name = app.displayName.c_str();
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.erase(dot);
    app.saveAsName = name.c_str();
    return saveMixAs(".autosave", true);
}

void RaveloxMixes::makeNewMixPath() {
    const RaveloxPak* pak = app.currentPak();
    const std::string folder = pak ? pak->path.c_str() : kUserContentFolder;
    std::string base = app.mixBaseName.isNotEmpty() ? app.mixBaseName.c_str() : "My Mix";
    QvFileSystem* fs = app.getContext() ? app.getContext()->getFileSystem() : nullptr;
    std::string name = base;
    for (int n = 2; fs && fs->exists((std::string(kUserContentFolder) + "/" + name + ".ravelox").c_str(), 1); ++n)
        name = base + " " + std::to_string(n);
    app.mixPath = (folder + "/" + name + ".ravelox").c_str();
    app.displayName = name.c_str();
}

void RaveloxMixes::updateMixDisplayName() {
    const char* path = app.mixPath.c_str();
    const char* slash = strrchr(path, '/');
    const char* dot = slash ? strrchr(slash, '.') : nullptr;
    if (!slash || !dot) {
        makeNewMixPath();
        return;
    }
    app.displayName = std::string(slash + 1, static_cast<size_t>(dot - slash - 1)).c_str();
}

QvString RaveloxMixes::userContentPathFor(const char* path) {
    return (std::string(kUserContentFolder) + "/" + fileNameOf(path ? path : "")).c_str();
}

bool RaveloxMixes::mixHasCustomPatterns() {
    AudioGrid* grid = app.getGrid();
    if (!grid) return false;
    for (int t = 0; t < grid->trackCount; ++t) {
        for (int j = 0; j < grid->cellsPerTrack; ++j) {
            int column = 0, row = 0;
            mm_cellinfo* cell = trackCell(app, t, j, &column, &row);
            if (!cell || cell->kind != kCellContent || cell->data.pieceDocument.text.isEmpty()) continue;
            const QvString& text = cell->data.pieceDocument.text;
            Ombrile_File piece(app.getContext(), text.c_str(), static_cast<int>(text.length()));
            if (!piece.isOk()) continue;
            Ombrile_File_Object* voices = piece.objectByType(7);
            if (!voices) continue;
            for (TQvElementListWalker<Ombrile_File_ObjectInstance> walk(voices->getInstances());
                 Ombrile_File_ObjectInstance* voice = walk.next();) {
                Ombrile_File_ParameterInstance* pattern = voice->parameterInstanceById(51);
                if (pattern && strcmp(pattern->formatValue(), kDefaultPattern) != 0) return true;
            }
        }
    }
    return false;
}

int RaveloxMixes::renameFileByCopy(const char* from, const char* to, bool report) {
    QvContext* context = app.getContext();
    QvFileSystem* fs = context ? context->getFileSystem() : nullptr;
    IRaveloxUi* ui = app.getUi();
    if (!fs || fs->exists(to, 0)) {
        if (report || fs) ui->showAlert(app.appText(560), app.appText(529));
        return -999;
    }
    int size = 0;
    unsigned char* bytes = fs->loadFile(from, &size);
    if (!bytes) {
        ui->showAlert(app.appText(530), app.appText(531));
        return -999;
    }
    QvStream* out = createFileReplaceStream(QvFile(context, getDocumentsFilePath(context, to).c_str()), true);
    bool ok = out != nullptr;
    for (int at = 0; ok && at < size; at += 4000) {
        const int chunk = std::min(4000, size - at);
        ok = out->write(bytes + at, chunk) == chunk;
    }
    if (out) ok = out->close() == 0 && ok;
    qvFree(bytes);
    if (!ok) {
        ui->showAlert(app.appText(532), app.appText(533));
        return -999;
    }
    const bool deleted = deleteFileOrFolder(context, from) == 0;
    if (report) {
        if (!deleted)
            ui->showAlert(app.appText(534), app.appText(535));
        else
            ui->showAlert(app.appText(536), app.appText(537));
    }
    return 0;
}

// ---- New and random mixes ----

int RaveloxMixes::randomBetween(int a, int b) {
    int d = b - a;
    if (d < 0) d = -d;
    return d == 0 ? a : a + random.upTo(d);
}

bool RaveloxMixes::pickRandomCandidate(const std::vector<QvString>& list, QvString& out) {
    if (list.empty()) {
        out = "";
        return false;
    }
    out = list[static_cast<size_t>(random.nextBelow(static_cast<int>(list.size())))];
    return true;
}

int RaveloxMixes::randomVariation(int value, int percentage) {
    if (percentage < 1) return value;
    const int change = random.nextBelow(100) > 49 ? random.upTo(percentage) : -random.upTo(percentage);
    return value + static_cast<int>(static_cast<int64_t>(value) * change / 100);
}

int RaveloxMixes::synthTrack() const {
    const int tracks = app.getGrid() ? app.getGrid()->trackCount : 0;
    return tracks >= 12 ? 11 : tracks - 1;
}

void RaveloxMixes::randomizeTempoAndRoot() {
    const RaveloxRandomOptions& o = app.options.random;
    if (o.tempo > 0) {
        app.tempo.bpm = std::max(10, randomVariation(app.tempo.bpm, o.tempo));
        app.saveTempoState();
    }
    if (o.rmr) app.rootName = noteName(random.nextBelow(12), 0);
}

void RaveloxMixes::addAllPakKitCandidates(std::vector<QvString>& list) {
    for (const RaveloxPak& pak : app.getPaks()) {
        if (strcmp(pak.folderName.c_str(), "ZZZ_Rests") == 0 || !pak.inKitFlag) continue;
        addPakKitCandidates(list, pak, app.options.random, random);
    }
}

void RaveloxMixes::randomFillMix(bool volumeAndPan, int firstTrack) {
    AudioGrid* grid = app.getGrid();
    if (!grid) return;
    RaveloxRandomOptions& o = app.options.random;
    std::vector<QvString> candidates;
    addAllPakKitCandidates(candidates);
    const int synth = synthTrack();
    const int n = std::min(grid->trackCount, o.tracks);
    for (int i = std::max(0, firstTrack); i <= synth; ++i) {
        const size_t t = static_cast<size_t>(i);
        if (i < n) {
            if (volumeAndPan) {
                setTrackVolume(app, i, randomBetween(o.volmin, o.volmax86));
                app.trackPan[t] = std::clamp(randomVariation(app.trackPan[t], o.pan), 0, 127);
            }
            if (o.looptracks) {
                app.trackRule[t] = 4;
                app.trackLocked[t] = 0;
            }
        }
        int c = o.cells;
        if (i == synth) {
            app.trackRule[t] = 9;
            app.trackLocked[t] = 0;
            candidates.clear();
            if (o.ucf) {
                addDefaultSynthContent(candidates);
            } else {
                const int saved = o.genpercent;
                o.genpercent = 100;
                addAllPakKitCandidates(candidates);
                o.genpercent = saved;
            }
            c = 4;
        } else if (i >= n) {
            continue;
        }
        c = std::clamp(c, 0, grid->cellsPerTrack);
        for (int j = 0; j < c; ++j) {
            int column = 0, row = 0;
            mm_cellinfo* cell = trackCell(app, i, j, &column, &row);
            if (!cell || cell->data.skipState != 0) continue;
            CellVariableData& d = cell->data;
            const int draw = random.upTo(99);
            if (draw >= o.bcp || i == synth) {
                QvString picked;
                if (pickRandomCandidate(candidates, picked)) {
                    d.contentPath = picked;
                    d.skipState = 0;
                }
                if (!containsNoCase(d.contentPath.c_str(), ".wembric") &&
                    !containsNoCase(d.contentPath.c_str(), ".ombrile")) {
                    d.repeatCount = randomBetween(o.repmin, o.repmax);
                    d.repeatRange = randomBetween(0, o.reprange);
                } else if (i == synth) {
                    d.generativeLength = d.generativeRange = 0;
                } else if (o.gbmin > 0) {
                    d.generativeLength = randomBetween(o.gbmin, o.gbmax);
                    d.generativeRange = randomBetween(0, o.gbrange);
                }
                app.loadCell(column, row);
            } else {
                d.repeatCount = randomBetween(o.repmin, o.repmax);
                d.repeatRange = randomBetween(0, o.reprange);
                if (d.repeatCount != 0 && d.repeatRange != 0) app.loadCell(column, row);
            }
        }
    }
}

void RaveloxMixes::randomFillUsedCells() {
    AudioGrid* grid = app.getGrid();
    if (!grid) return;
    std::vector<QvString> candidates;
    addAllPakKitCandidates(candidates);
    const int synth = synthTrack();
    for (int i = 0; i < grid->trackCount; ++i) {
        for (int j = 0; j < grid->cellsPerTrack; ++j) {
            int column = 0, row = 0;
            mm_cellinfo* cell = trackCell(app, i, j, &column, &row);
            if (!cell || !strchr(cell->data.contentPath.c_str(), '/')) continue;
            if (cell->data.skipState != 0 && i != synth) continue;
            CellVariableData& d = cell->data;
            if (i == synth) {
                app.trackRule[static_cast<size_t>(i)] = 9;
                app.trackLocked[static_cast<size_t>(i)] = 0;
                candidates.clear();
                addDefaultSynthContent(candidates);
                d.generativeLength = d.generativeRange = 0;
                d.repeatCount = 1;
                d.repeatRange = 0;
            }
            QvString picked;
            if (pickRandomCandidate(candidates, picked)) {
                d.contentPath = picked;
                d.skipState = 0;
                app.loadCell(column, row);
            }
        }
    }
}

int RaveloxMixes::newMixFromPak(const RaveloxPak& pak, bool fullRandom, bool takeScale, bool synthTrackOnly) {
    if (app.isPlaying()) app.stop();
    if (!app.selectPak(pak.displayName.c_str(), 1)) return 0;
    app.pakLabel = (std::string(app.appText(1162)) + pak.displayName.c_str()).c_str();
    app.showPakSplash();
    resetMix();
    if (takeScale && pak.scaleName.isNotEmpty()) {
        const int preset = findRulePreset(7, pak.scaleName.c_str());
        if (preset >= 0) app.setRuleOverride(7, rulePresetValues(7, preset), preset);
    }
    if (fullRandom) {
        rebuildFxCell(app, -1, kAmbienceFx);
        randomizeTempoAndRoot();
        randomFillMix(true, 0);
    } else if (synthTrackOnly) {
        randomFillMix(false, synthTrack());
    }
    return 0;
}

int RaveloxMixes::onNewDialogResult(int result, const RaveloxPak* pak) {
    if (!pak || result == -1) return result;
    if (result == 3) {
        app.fromMix = 1;
        app.getUi()->closeMainMenu();
        showPakMixList();
        return 3;
    }
    if (result == 1) {
        newMixFromPak(*pak, false, true, true);
        rebuildFxCell(app, -1, kAmbienceFx);
    } else if (result == 2) {
        newMixFromPak(*pak, true, true, false);
    } else {
        return result;
    }
    // The new mix plays once the menu under the dialog has closed.
    app.getUi()->postEvent(QssAppRavelox::kEventCloseMenuAndPlay, 0, 10);
    return result;
}

// ---- The mix list ----

namespace {

int compareMixEntries(const ListList::Entry& a, const ListList::Entry& b, void* context) {
    return comparePakMixPaths(static_cast<QvContext*>(context), a.text.c_str(), b.text.c_str());
}

}  // namespace

int RaveloxMixes::fixedRowCount() const { return app.mixListMode == 1 ? 1 : (app.mixListOptionsUnfolded ? 2 : 1); }

void RaveloxMixes::refreshMixList() {
    ListList* list = app.mixList.get();
    if (!list) return;
    const std::string nbsp2 = "\xC2\xA0\xC2\xA0";
    std::vector<std::string> fixed;
    if (app.mixListMode == 1) {
        fixed.push_back(nbsp2 + app.appText(38));
    } else if (app.mixListOptionsUnfolded) {
        fixed.emplace_back(app.appText(36));
        fixed.push_back(nbsp2 + app.appText(35));
    } else {
        fixed.emplace_back(app.appText(33));
    }
    std::vector<const char*> table;
    for (const std::string& f : fixed) table.push_back(f.c_str());
    table.push_back(nullptr);
    std::vector<QvString> paths;
    listPakMixes(app.getContext(), paths, app.mixListMode == 1);
    QvStringArray names;
    for (const QvString& p : paths) names.append(p);
    list->beginUpdate();
    list->setSortFunction(&compareMixEntries, app.getContext());
    list->fillFromNames(table.data(), names, true);
    if (app.mixListSelection.isNotEmpty()) list->selectByName(app.mixListSelection.c_str(), false);
    list->endUpdate();
}

void RaveloxMixes::showPakMixList() {
    app.viewMode = 1;
    app.mixListMode = 0;
    refreshMixList();
    app.getUi()->repaint();
}

int RaveloxMixes::onMixListChosen() {
    ListList* list = app.mixList.get();
    const int row = list ? list->selectedIndex() : -1;
    const char* text = row >= 0 ? list->entryName(row) : nullptr;
    if (!text) return 2;
    if (app.mixListMode == 1) {
        if (row != 0) {
            deleteSelectedMix();
            return 0;
        }
        app.mixListMode = 0;
    } else if (row == 0) {
        app.mixListOptionsUnfolded = !app.mixListOptionsUnfolded;
    } else if (row == 1 && app.mixListOptionsUnfolded) {
        app.mixListMode = 1;
    } else {
        app.mixListSelection = text;
        if (openMix(app.mixListSelection.c_str()) < 0) showOpenFailed(app.mixListSelection.c_str());
        return 2;
    }
    refreshMixList();
    list->select(0, false);
    return 0;
}

int RaveloxMixes::onMixListEvent() {
    ListList* list = app.mixList.get();
    const int row = list ? list->selectedIndex() : -1;
    if (row != 0) return row;
    app.mixListOptionsUnfolded = !app.mixListOptionsUnfolded;
    refreshMixList();
    list->select(0, false);
    return 0;
}

void RaveloxMixes::deleteSelectedMix() {
    ListList* list = app.mixList.get();
    if (app.mixListMode != 1 || !list) return;
    // Only a mix row names a file: the fixed entries above the mixes are left alone.
    const int row = list->selectedIndex();
    if (row < fixedRowCount() || !list->entryName(row)) return;
    const std::string path = list->entryName(row);
    if (deleteFileOrFolder(app.getContext(), path.c_str()) != 0) app.getUi()->showAlert(app.appText(27), app.appText(28));
    refreshMixList();
    list->select(0, false);
}

// ---- The application's entry points ----

int QssAppRavelox::importMixText(const char* text, bool importConfirmation) {
    return mixFiles->importMixText(text, importConfirmation);
}

int QssAppRavelox::openMixData(const char* name, const char* data, int length) {
    return mixFiles->openMixData(name, data, length);
}

int QssAppRavelox::openMixUrl(const char* text, bool playAfterOpen) { return mixFiles->openMixUrl(text, playAfterOpen); }

int QssAppRavelox::onNewDialogResult(int result) { return mixFiles->onNewDialogResult(result, chosenPak); }
