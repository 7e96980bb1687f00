// The older XML-like mix form: not parsed as XML, but searched. An element runs from its opening text to the
// end of the next closing text; an attribute is the first whole name followed by '="' anywhere in the span,
// children included, and its value runs to the next double quote.
#include <algorithm>
#include <cstring>
#include <string>

#include "base/QvAttributes.h"
#include "dsp/MixerMath.h"
#include "mixer/QssAppRavelox.h"
#include "mixer/RaveloxMixJson.h"
#include "mixer/RaveloxMixSteps.h"

namespace {

constexpr int kLegacyFileBytes = 255;

struct Span {
    const char* text = nullptr;
    int length = 0;

    // The value of the attribute, or null when absent or empty.
    const char* value(const char* name, int* valueLength) const {
        if (!text) return nullptr;
        const std::string pattern = std::string(name) + "=\"";
        return findAttributeValue(text, length, pattern.c_str(), static_cast<int>(pattern.size()), valueLength);
    }
    bool integer(const char* name, int* out) const {
        int n = 0;
        const char* v = value(name, &n);
        if (!v) return false;
        *out = qvAtolRange(v, v + n);
        return true;
    }
};

// The element from "<name" to the end of the next "</name>" at or after from; its end offset goes to next.
Span element(const char* text, int length, int from, const char* name, int* next) {
    Span s;
    if (from >= length) return s;
    const std::string open = std::string("<") + name;
    const std::string close = std::string("</") + name + ">";
    int spanLength = 0;
    const char* start = findTextBetween(text + from, length - from, open.c_str(), close.c_str(), &spanLength);
    if (!start) return s;
    s.text = start;
    s.length = spanLength;
    if (next) *next = static_cast<int>(start - text) + spanLength;
    return s;
}

// Restores and installs an FX attribute in the cell of the track (-1 global). False when it cannot be stored.
bool installLegacyFx(QssAppRavelox& app, const Span& span, int track) {
    const int slot = track + 1;
    if (slot < static_cast<int>(app.fxDisabled.size())) app.fxDisabled[static_cast<size_t>(slot)] = 0;
    int n = 0;
    const char* fx = span.value("fx", &n);
    bool stored = false;
    int column = 0, row = 0;
    if (fx) {
        QvString text(fx, n);
        restoreFxText(text, app.mixFormatVersion, false);
        if (!mixsteps::fxCellOf(app, track, &column, &row) ||
            mixsteps::setCellFxText(app, column, row, text.c_str()) != 0)
            return false;
        stored = true;
    }
    int disabled = 0;
    if (span.integer("fxd", &disabled) && slot < static_cast<int>(app.fxDisabled.size()))
        app.fxDisabled[static_cast<size_t>(slot)] = disabled;
    if (stored) app.loadFxNetwork(column, row, 0);
    return true;
}

int clampTo(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

int volumeFromGain(int32_t gain) {
    if (gain < 1) return 0;
    if (gain >= 0x1000000) return 127;
    const int32_t* table = volumeGainTable();
    for (int v = 0; v <= 127; ++v)
        if (table[v] >= gain) return v;
    return 127;
}

bool readLegacyMixXml(QssAppRavelox& app, const char*, const char* text, int length, RaveloxMissingPaks* missingPaks) {
    if (!text || length < 0) length = 0;
    AudioGrid* grid = app.getGrid();
    const int trackCount = grid ? std::min(grid->trackCount, static_cast<int>(app.trackVolume.size())) : 0;
    const int cellsPerTrack = grid ? grid->cellsPerTrack : 0;

    app.mixFormatVersion = 0;
    element(text, length, 0, "version", nullptr).integer("value", &app.mixFormatVersion);

    const Span global = element(text, length, 0, "global", nullptr);
    global.integer("msmt", &app.msmt);
    global.integer("msss", &app.msss);
    app.tempo.beats = 4;
    app.tempo.unit = 4;
    int n = 0;
    if (global.integer("tstop", &n) && n > 0) app.tempo.beats = n;
    if (global.integer("tsbottom", &n) && n > 0) app.tempo.unit = n;
    if (global.integer("tempo", &n) && n > 0 && n != app.tempo.bpm) app.tempo.bpm = n;
    int rootLength = 0;
    if (const char* root = global.value("root", &rootLength)) app.rootName = QvString(root, rootLength);
    if (global.integer("lock", &n) && n >= 0 && n < cellsPerTrack) app.globalLockColumn = n;
    if (!installLegacyFx(app, global, -1)) return false;

    std::vector<std::pair<int, int>> pathCells;
    for (int from = 0;;) {
        int next = 0;
        const Span track = element(text, length, from, "track", &next);
        if (!track.text) break;
        from = next;
        int t = 0;
        track.integer("id", &t);
        if (t < 0 || t >= trackCount) continue;
        const size_t i = static_cast<size_t>(t);
        int volume = 127;
        if (!track.integer("midivol", &volume) && track.integer("volume", &n)) volume = volumeFromGain(n);
        volume = clampTo(volume, 0, 127);
        app.trackVolume[i] = volume;
        app.trackGain[i] = volumeGainTable()[volume];
        int pan = 64;
        track.integer("pan", &pan);
        app.trackPan[i] = clampTo(pan, 0, 127);
        track.integer("rule", &app.trackRule[i]);
        track.integer("mutesolo", &app.trackMuteSolo[i]);
        track.integer("mutesolosaved", &app.trackSavedMuteSolo[i]);
        if (track.integer("celllock", &n)) app.trackLocked[i] = n >= -1 && n < cellsPerTrack ? n : -1;
        if (!installLegacyFx(app, track, t)) return false;

        const int trackStart = static_cast<int>(track.text - text);
        for (int cellFrom = trackStart;;) {
            int cellNext = 0;
            const Span cellSpan = element(text, trackStart + track.length, cellFrom, "cell", &cellNext);
            if (!cellSpan.text) break;
            cellFrom = cellNext;
            int c = 0;
            cellSpan.integer("id", &c);
            if (c < 0 || c >= cellsPerTrack) continue;
            mm_cellinfo* cell = app.cellAt(grid->firstTrackColumn + c, grid->firstTrackRow + t);
            if (!cell) continue;
            CellVariableData& d = cell->data;
            d.skipState = 0;
            int fileLength = 0;
            const char* file = cellSpan.value("file", &fileLength);
            if (file && fileLength <= kLegacyFileBytes && isSafeDocumentPath(file, fileLength)) {
                const QvString path(file, fileLength);
                if (app.checkPakPath(path.c_str(), 1) == 0) {
                    d.contentPath = path;
                    pathCells.emplace_back(c, t);
                }
            }
            if (cellSpan.integer("type", &n)) d.skipState = n >= 0 && n <= 2 ? n : 0;
            cellSpan.integer("sskip", &d.streamSkipMs);
            cellSpan.integer("mrl2", &d.streamFlag);
        }
    }

    mixsteps::saveTempoState(app);
    if (!mixsteps::recreateMixerServer(app)) return false;
    mixsteps::reloadGridCells(app);
    // Legacy mixes report their missing packs as JSON mixes do, once the cells have tried to load.
    addMissingPaks(app, pathCells, missingPaks);
    return true;
}
