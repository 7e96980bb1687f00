#include "mixer/RaveloxMixJson.h"

#include <cstring>
#include <memory>

#include "base/QvAttributes.h"
#include "base/QvContext.h"
#include "base/QvFile.h"
#include "base/QvFileSystem.h"
#include "base/QvStream.h"
#include "content/RulePresets.h"
#include "dsp/MixerMath.h"
#include "mixer/QssAppRavelox.h"
#include "mixer/RaveloxMixSteps.h"

namespace {

constexpr const char* kPaksPrefix = "quorvane/ravelox/paks/";
constexpr int kJsonFormatVersion = 3;
constexpr int kCustomWordsChars = 140;
constexpr int kDocumentPathBytes = 254;

int clampTo(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// One record's pairs, each with a leading comma.
struct Pairs {
    std::string text;
    void integer(int id, int value) {
        text += ',';
        text += std::to_string(id);
        text += ',';
        text += std::to_string(value);
    }
    // The text must already be escaped.
    void string(int id, const char* escaped) {
        text += ',';
        text += std::to_string(id);
        text += ",\"";
        text += escaped;
        text += '"';
    }
    void plain(int id, const char* raw) { string(id, escapeMixJsonText(raw).c_str()); }
    void fx(int id, const char* raw) {
        QvString t(raw);
        compactFxText(t);
        string(id, t.c_str());
    }
    // Head, the pairs without their first comma, and the close.
    void writeRecord(std::string& out, const std::string& head) const {
        if (text.empty()) return;
        out += head;
        out.append(text, 1, std::string::npos);
        out += "]}";
    }
};

const char* fileNameOf(const char* path) {
    if (!path) return "";
    const char* slash = std::strrchr(path, '/');
    const char* back = std::strrchr(path, '\\');
    if (back && (!slash || back > slash)) slash = back;
    return slash ? slash + 1 : path;
}

QvString xmlDecoded(const char* text, int length) { return QvString(xmlUnescapeText(text, length).c_str()); }

void cellPairs(Pairs& p, mm_cellinfo& cell) {
    CellVariableData& d = cell.data;
    d.resetWhenEmpty();
    const OmbrileRule& r = d.rule;
    if (d.contentPath.isNotEmpty()) p.plain(0, d.contentPath.c_str());
    if (d.contentPath.isEmpty() && d.skipState != 0) p.integer(1, d.skipState);
    if (d.streamSkipMs != 0) p.integer(2, d.streamSkipMs);
    if (d.streamFlag == 1) p.integer(3, 1);
    if (d.repeatCount > 1) p.integer(5, d.repeatCount);
    if (d.generativeLength != 0) p.integer(6, d.generativeLength);
    if (d.value7 != 0) p.integer(7, d.value7);
    if (d.value8 != 0) p.integer(8, d.value8);
    if (d.repeatRange != 0) p.integer(9, d.repeatRange);
    if (d.generativeRange != 0) p.integer(10, d.generativeRange);
    if (!r.harmonizeWithOthers) p.integer(11, 0);
    if (!r.othersHarmonizeWithMe) p.integer(12, 0);
    if (r.scaleRulePreset != 0) p.integer(13, r.scaleRulePreset);
    if (r.scaleRulePreset == kRulePresetCustom) p.plain(14, r.scaleRuleValues.c_str());
    if (r.harmonyRulePreset != 0) p.integer(15, r.harmonyRulePreset);
    if (r.harmonyRulePreset == kRulePresetCustom) p.plain(16, r.harmonyRuleValues.c_str());
    if (r.pitchOffset != 0) p.integer(17, r.pitchOffset);
    if (r.rootChoice != 0) p.integer(18, r.rootChoice);
    if (d.networkSets.enabled) p.fx(19, d.networkSets.text.c_str());
    if (d.effects.enabled) p.fx(20, d.effects.text.c_str());
    if (d.pieceDocument.enabled) p.plain(21, d.pieceDocument.text.c_str());
}

const char* fxTextOf(QssAppRavelox& app, int track) {
    int column = 0, row = 0;
    if (!mixsteps::fxCellOf(app, track, &column, &row)) return "";
    mm_cellinfo* cell = app.cellAt(column, row);
    return cell ? cell->data.contentPath.c_str() : "";
}

int fxDisabledOf(const QssAppRavelox& app, int slot) {
    return slot >= 0 && slot < static_cast<int>(app.fxDisabled.size()) ? app.fxDisabled[static_cast<size_t>(slot)] : 0;
}

}  // namespace

void compactFxText(QvString& text) {
    text.replaceAll("\"", "'");
    text.replaceAll("\r", "");
    text.replaceAll("\n", "");
    text.replaceAll("  ", " ");
    text.replaceAll("> <", "><");
    text.replaceAll("' p='", "'p='");
    jsonEscapeText(text);
}

void restoreFxText(QvString& text, int version, bool force) {
    if (!force && version >= 3) {
        text.replaceAll("'", "\"");
    } else if (version > 1 || force) {
        text = xmlDecoded(text.c_str(), text.length());
    } else {
        text.replaceAll("'", "\"");
        text.replaceAll("{", "<");
        text.replaceAll("}", ">");
    }
}

void jsonEscapeText(QvString& text) { text = escapeMixJsonText(text.c_str()); }

bool writeMixJson(QssAppRavelox& app, const char* mixPath, QvStream* out) {
    std::string doc = "{\"m\":[";
    Pairs g;
    g.integer(0, app.pendingTempoChange ? app.pendingTempo : app.tempo.bpm);
    g.plain(1, (app.pendingTempoChange ? app.pendingRoot : app.rootName).c_str());
    // Without a current pak there is no folder to name; the reader then keeps the path it opened.
    if (const RaveloxPak* pak = app.currentPak(); pak && pak->folderName.isNotEmpty()) {
        QvString location(kPaksPrefix);
        location.append(pak->folderName);
        location.appendByte('/');
        location.append(fileNameOf(mixPath));
        g.plain(2, location.c_str());
    }
    if (app.msmt != 3) g.integer(3, app.msmt);
    if (app.msss != 0) g.integer(4, app.msss);
    if (app.globalLockColumn != -1) g.integer(5, app.globalLockColumn);
    const char* globalFx = fxTextOf(app, -1);
    if (globalFx[0]) {
        g.fx(7, globalFx);
        if (fxDisabledOf(app, 0) != 0) g.integer(8, fxDisabledOf(app, 0));
    }
    if (!app.globalHarmony) g.integer(9, 0);
    if (app.scaleRulePreset != 0) g.integer(10, app.scaleRulePreset);
    if (app.scaleRulePreset == kRulePresetCustom) g.plain(11, app.scaleRuleText.c_str());
    if (app.harmonyRulePreset != 0) g.integer(12, app.harmonyRulePreset);
    if (app.harmonyRulePreset == kRulePresetCustom) g.plain(13, app.harmonyRuleText.c_str());
    // A reset turns strict harmony on, so only its being off needs saying.
    if (!app.strictHarmony) g.integer(14, 0);
    if (app.customWords.isNotEmpty()) g.plain(15, app.customWords.c_str());
    const RaveloxVisualOptions& v = app.visual;
    if (!v.mwwyw) g.integer(16, 0);
    if (v.wdm != 0) g.integer(17, v.wdm);
    if (!v.wd) g.integer(18, 0);
    if (!v.gwwsm) g.integer(19, 0);
    if (!v.rm) g.integer(20, 0);
    if (v.me != 1) g.integer(21, v.me);
    if (v.te != 1) g.integer(22, v.te);
    if (v.name.compare("Vortex") != 0) g.plain(23, v.name.c_str());
    if (v.shape.compare("Rain") != 0) g.plain(24, v.shape.c_str());
    g.writeRecord(doc, "{\"g\":[");

    AudioGrid* grid = app.getGrid();
    const int tracks = grid ? grid->trackCount : 0;
    const int cells = grid ? grid->cellsPerTrack : 0;
    for (int t = 0; t < tracks && t < static_cast<int>(app.trackVolume.size()); ++t) {
        const size_t i = static_cast<size_t>(t);
        Pairs tp;
        if (app.trackVolume[i] != 86) tp.integer(0, app.trackVolume[i]);
        if (app.trackPan[i] != 64) tp.integer(1, app.trackPan[i]);
        if (app.trackRule[i] != 0) tp.integer(2, app.trackRule[i]);
        if (app.trackMuteSolo[i] != 0) tp.integer(3, app.trackMuteSolo[i]);
        if (app.trackSavedMuteSolo[i] != 0) tp.integer(4, app.trackSavedMuteSolo[i]);
        if (app.trackLocked[i] != -1) tp.integer(5, app.trackLocked[i]);
        const char* trackFx = fxTextOf(app, t);
        if (trackFx[0]) {
            tp.fx(6, trackFx);
            if (fxDisabledOf(app, t + 1) != 0) tp.integer(7, fxDisabledOf(app, t + 1));
        }
        for (int c = 0; c < cells; ++c) {
            mm_cellinfo* cell = app.cellAt(grid->firstTrackColumn + c, grid->firstTrackRow + t);
            if (!cell) continue;
            Pairs cp;
            cellPairs(cp, *cell);
            if (cp.text.empty()) continue;
            tp.text += ",{\"c" + std::to_string(c) + "\":[";
            tp.text.append(cp.text, 1, std::string::npos);
            tp.text += "]}";
        }
        tp.writeRecord(doc, ",{\"t" + std::to_string(t) + "\":[");
    }
    doc += "]}";
    if (out) out->write(doc.data(), static_cast<int>(doc.size()));
    return true;
}

bool isSafeDocumentPath(const char* path, int length) {
    if (!path || length <= 0 || length > kDocumentPathBytes) return false;
    if (isAbsolutePath(path) || path[0] == '\\') return false;
    const std::string p(path, static_cast<size_t>(length));
    for (size_t start = 0; start <= p.size();) {
        size_t end = p.find_first_of("/\\", start);
        if (end == std::string::npos) end = p.size();
        if (p.compare(start, end - start, "..") == 0) return false;
        start = end + 1;
    }
    return true;
}

// ---- Reading ----

namespace {

JsonConfig mixJsonConfig() {
    JsonConfig config;
    jsonConfigInit(&config);
    config.depth = 19;
    config.allowComments = 1;
    config.handleFloatsManually = 0;
    return config;
}

}  // namespace

bool mixJsonWellFormed(const char* data, int length) {
    const JsonConfig config = mixJsonConfig();
    return data && length > 0 && jsonParseText(&config, data, static_cast<size_t>(length));
}

Ravelox_JsonParser::Ravelox_JsonParser(QssAppRavelox& app, const char* mixPath, const char* data, int length,
                                       RaveloxMissingPaks* missingPaks, bool rvk4, bool importConfirmation)
    : app(app), mixPath(mixPath), missingPaks(missingPaks), rvk4(rvk4), importConfirmation(importConfirmation) {
    if (AudioGrid* grid = app.getGrid()) {
        trackCount = grid->trackCount;
        if (trackCount > static_cast<int>(app.trackVolume.size())) trackCount = static_cast<int>(app.trackVolume.size());
        cellsPerTrack = grid->cellsPerTrack;
        firstColumn = grid->firstTrackColumn;
        firstRow = grid->firstTrackRow;
    }
    app.mixFormatVersion = kJsonFormatVersion;
    JsonConfig config = mixJsonConfig();
    config.callback = &Ravelox_JsonParser::onMixJsonValue;
    config.callbackContext = this;
    JsonParser* parser = jsonParserNew(&config);
    if (!parser) {
        okFlag = false;
    } else {
        for (int i = 0; data && i < length && data[i] != 0; ++i) {
            if (!jsonParserFeedChar(parser, static_cast<unsigned char>(data[i]))) {
                okFlag = false;
                break;
            }
        }
        if (okFlag && !jsonParserDone(parser)) okFlag = false;
        jsonParserDelete(parser);
    }
    mixsteps::saveTempoState(app);
    mixsteps::recreateMixerServer(app);
    mixsteps::reloadGridCells(app);
    missingContentPass();
}

int Ravelox_JsonParser::onMixJsonValue(void* context, int type, const JsonValue* value) {
    auto* self = static_cast<Ravelox_JsonParser*>(context);
    switch (type) {
        case JSON_T_ARRAY_BEGIN:
        case JSON_T_OBJECT_BEGIN:
            ++self->depth;
            break;
        case JSON_T_ARRAY_END:
        case JSON_T_OBJECT_END:
            if (self->depth > 0) --self->depth;
            break;
        case JSON_T_KEY:
            if (value) self->onKey(value->str.value);
            break;
        case JSON_T_INTEGER:
            if (!self->accepting || !value) break;
            if (self->expectId) {
                self->currentId = value->integerValue;
                self->expectId = false;
            } else {
                self->expectId = true;
                if (self->currentId != -1) self->applyMixIntField(value->integerValue);
            }
            break;
        case JSON_T_STRING:
            if (!self->accepting || self->expectId || !value) break;
            self->expectId = true;
            if (self->currentId != -1)
                self->applyMixTextField(value->str.value, static_cast<int>(value->str.length));
            break;
        default:
            break;
    }
    return 1;
}

namespace {

// The decimal number right after the key's letter: 0 without digits, saturated far above any grid.
int keyNumber(const char* key) {
    int n = 0;
    for (const char* p = key + 1; *p >= '0' && *p <= '9'; ++p) {
        n = n * 10 + (*p - '0');
        if (n > 100000) return 100000;
    }
    return n;
}

}  // namespace

void Ravelox_JsonParser::onKey(const char* key) {
    const char k = key ? key[0] : 0;
    switch (k) {
        case 'm':
            accepting = true;
            return;
        case 'g':
            currentTrack = -1;
            trackValid = true;
            skipCell = false;
            currentCell = nullptr;
            currentCellIndex = -1;
            break;
        case 't': {
            currentTrack = keyNumber(key);
            trackValid = currentTrack < trackCount;
            skipCell = false;
            currentCell = nullptr;
            currentCellIndex = -1;
            break;
        }
        case 'c': {
            currentCellIndex = keyNumber(key);
            currentCell = nullptr;
            // A cell outside a track record, or past the track's cells, is skipped with its pairs.
            skipCell = currentTrack < 0 || !trackValid || currentCellIndex >= cellsPerTrack;
            if (!skipCell) currentCell = app.cellAt(firstColumn + currentCellIndex, firstRow + currentTrack);
            if (currentCell) currentCell->data.skipState = 0;
            else skipCell = true;
            break;
        }
        default:
            accepting = false;
            currentTrack = -1;
            trackValid = true;
            skipCell = false;
            currentCell = nullptr;
            return;
    }
    accepting = true;
    expectId = true;
}

void Ravelox_JsonParser::applyMixIntField(int value) {
    if (!trackValid || skipCell) return;
    if (currentCell) applyCellInt(currentId, value);
    else if (currentTrack == -1) applyGlobalInt(currentId, value);
    else {
        const size_t t = static_cast<size_t>(currentTrack);
        switch (currentId) {
            case 0: {
                const int v = clampTo(value, 0, 127);
                app.trackVolume[t] = v;
                app.trackGain[t] = volumeGainTable()[v];
                break;
            }
            case 1: app.trackPan[t] = clampTo(value, 0, 127); break;
            case 2: app.trackRule[t] = value; break;
            case 3: app.trackMuteSolo[t] = value; break;
            case 4: app.trackSavedMuteSolo[t] = value; break;
            case 5: app.trackLocked[t] = value >= -1 && value < cellsPerTrack ? value : -1; break;
            case 7:
                if (t + 1 < app.fxDisabled.size()) app.fxDisabled[t + 1] = value;
                break;
            default: break;
        }
    }
}

void Ravelox_JsonParser::applyCellInt(int id, int value) {
    CellVariableData& d = currentCell->data;
    OmbrileRule& r = d.rule;
    switch (id) {
        case 1: d.skipState = value >= 0 && value <= 2 ? value : 0; break;
        case 2: d.streamSkipMs = value; break;
        case 3: d.streamFlag = value; break;
        case 5: d.repeatCount = value; break;
        case 6: d.generativeLength = value; break;
        case 7: d.value7 = value; break;
        case 8: d.value8 = value; break;
        case 9: d.repeatRange = value; break;
        case 10: d.generativeRange = value; break;
        case 11: r.harmonizeWithOthers = value > 0; break;
        case 12: r.othersHarmonizeWithMe = value > 0; break;
        case 13:
            r.scaleRulePreset = value;
            r.scaleRuleValues = rulePresetValues(RulePresetKind::kScale, value);
            break;
        case 15:
            r.harmonyRulePreset = value;
            r.harmonyRuleValues = rulePresetValues(RulePresetKind::kHarmony, value);
            break;
        case 17: r.pitchOffset = clampTo(value, -24, 23); break;
        case 18: r.rootChoice = clampTo(value, 0, 12); break;
        default: break;
    }
}

void Ravelox_JsonParser::applyGlobalInt(int id, int value) {
    RaveloxVisualOptions& v = app.visual;
    switch (id) {
        case 0:
            if (value > 0 && value != app.tempo.bpm) app.tempo.bpm = value;
            break;
        case 3: app.msmt = value; break;
        case 4: app.msss = value; break;
        case 5:
            if (value >= 0 && value < cellsPerTrack) app.globalLockColumn = value;
            break;
        case 8:
            if (!app.fxDisabled.empty()) app.fxDisabled[0] = value;
            break;
        case 9: app.setGlobalHarmony(value > 0); break;
        case 10:
            app.scaleRulePreset = value;
            app.scaleRuleText = rulePresetValues(RulePresetKind::kScale, value);
            break;
        case 12:
            app.harmonyRulePreset = value;
            app.harmonyRuleText = rulePresetValues(RulePresetKind::kHarmony, value);
            break;
        case 14: app.setStrictHarmony(value > 0); break;
        case 16: v.mwwyw = value > 0; break;
        case 17: v.wdm = value >= 0 && value <= 1 ? value : 0; break;
        case 18: v.wd = value > 0; break;
        case 19: v.gwwsm = value > 0; break;
        case 20: v.rm = value > 0; break;
        case 21: v.me = value > 0; break;
        case 22: v.te = value > 0; break;
        default: break;
    }
}

void Ravelox_JsonParser::applyMixTextField(const char* text, int length) {
    if (!trackValid || skipCell || !text) return;
    QvString value(text, length);
    if (currentCell) applyCellText(currentId, value);
    else if (currentTrack == -1) applyGlobalText(currentId, value);
    else if (currentId == 6) installFxText(currentTrack, value);
}

void Ravelox_JsonParser::applyCellText(int id, QvString& text) {
    CellVariableData& d = currentCell->data;
    switch (id) {
        case 0:
            if (!isSafeDocumentPath(text.c_str(), text.length())) break;
            if (app.checkPakPath(text.c_str(), 1) == 0) {
                d.contentPath = text;
                pathCells.emplace_back(currentCellIndex, currentTrack);
            }
            break;
        case 14:
            d.rule.scaleRulePreset = kRulePresetCustom;
            d.rule.scaleRuleValues = xmlDecoded(text.c_str(), text.length());
            break;
        case 16:
            d.rule.harmonyRulePreset = kRulePresetCustom;
            d.rule.harmonyRuleValues = xmlDecoded(text.c_str(), text.length());
            break;
        case 19:
        case 20: {
            restoreFxText(text, app.mixFormatVersion, false);
            CellOverride& o = id == 19 ? d.networkSets : d.effects;
            o.text = text;
            o.enabled = 1;
            break;
        }
        case 21:
            d.pieceDocument.text = xmlDecoded(text.c_str(), text.length());
            d.pieceDocument.enabled = 1;
            break;
        default: break;
    }
}

void Ravelox_JsonParser::applyGlobalText(int id, QvString& text) {
    switch (id) {
        case 1: app.rootName = text; break;
        case 2: {
            // A location that could point outside the Documents tree never becomes the mix path: the
            // autosave is deleted by it.
            if (!isSafeDocumentPath(text.c_str(), text.length())) break;
            app.locationRead = 1;
            app.mixPath = text;
            QvFileSystem* fs = app.getContext() ? app.getContext()->getFileSystem() : nullptr;
            if (fs && mixPath.isNotEmpty() && fs->isInArchive(mixPath.c_str()) && mixPath.compare(text) != 0)
                app.mixPath = mixPath;
            break;
        }
        case 7: installFxText(-1, text); break;
        case 11:
            app.scaleRulePreset = kRulePresetCustom;
            app.scaleRuleText = xmlDecoded(text.c_str(), text.length());
            break;
        case 13:
            app.harmonyRulePreset = kRulePresetCustom;
            app.harmonyRuleText = xmlDecoded(text.c_str(), text.length());
            break;
        case 15: {
            if (!rvk4) break;
            QvString words;
            const QvString decoded = xmlDecoded(text.c_str(), text.length());
            words.assignChars(decoded.c_str(), kCustomWordsChars);
            if (importConfirmation) {
                app.pendingCustomWords = words;
                app.customWords.clear();
            } else {
                app.customWords = words;
                app.pendingCustomWords.clear();
            }
            break;
        }
        case 23: app.visual.name = xmlDecoded(text.c_str(), text.length()); break;
        case 24: {
            app.visual.shape = xmlDecoded(text.c_str(), text.length());
            if (app.visual.shape.compare("Circle") == 0) app.visual.shape = "Rain";
            break;
        }
        default: break;
    }
}

void Ravelox_JsonParser::installFxText(int track, QvString& text) {
    restoreFxText(text, app.mixFormatVersion, false);
    int column = 0, row = 0;
    if (!mixsteps::fxCellOf(app, track, &column, &row)) return;
    if (mixsteps::setCellFxText(app, column, row, text.c_str()) != 0) return;
    app.loadFxNetwork(column, row, 0);
}

void Ravelox_JsonParser::missingContentPass() { addMissingPaks(app, pathCells, missingPaks); }

void addMissingPaks(QssAppRavelox& app, const std::vector<std::pair<int, int>>& cells, RaveloxMissingPaks* missing) {
    AudioGrid* grid = app.getGrid();
    if (!missing || !grid) return;
    for (const auto& [c, t] : cells) {
        mm_cellinfo* cell = app.cellAt(grid->firstTrackColumn + c, grid->firstTrackRow + t);
        if (!cell || !cell->data.missing) continue;
        const std::string path = cell->data.contentPath.c_str();
        const size_t at = path.find("/paks/");
        if (at == std::string::npos) continue;
        const size_t nameStart = at + 6;
        const size_t slash = path.find('/', nameStart);
        if (slash == std::string::npos || slash == nameStart) continue;
        const QvString folder = resolveDocumentsFile(app.getContext(), path.substr(0, slash).c_str(), false);
        QvStatInfo info;
        if (statPath(folder.c_str(), &info) == 0 && (info.mode & QvStatInfo::kFolder)) continue;
        missing->insert(path.substr(nameStart, slash - nameStart));
    }
}
