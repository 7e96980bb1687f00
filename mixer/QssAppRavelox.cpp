#include "mixer/QssAppRavelox.h"

#include <algorithm>
#include <vector>

#include "mixer/RaveloxMixFiles.h"
#include "mixer/RaveloxOptionsFile.h"
#include "sound/QvDeviceAudio.h"
#include "mixer/RaveloxSvr.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>

#include "base/QvContext.h"
#include "base/QvFile.h"
#include "base/QvFileSystem.h"
#include "base/QvPlatform.h"
#include "players/QssAppLibMidistream.h"
#include "players/QssMomMidifileMetaUzm.h"
#include "composer/FxPOmbrile.h"
#include "composer/SharedClock.h"
#include "composer/VoiceHarmony.h"
#include "content/ContentNames.h"
#include "content/ListList.h"
#include "content/RaveloxSkin.h"
#include "dsp/MixerMath.h"
#include "fx/FxNetwork.h"
#include "fx/FxSoundServices.h"
#include "sound/QssFxServices.h"
#include "midi/QssMomRLive.h"
#include "mixer/RaveloxControls.h"
#include "mixer/RaveloxRecorder.h"
#include "sound/QssBuiltinArchives.h"
#include "sound/QssContext.h"
#include "sound/QssHostinfo.h"
#include "sound/QssStreamRecord.h"
#include "synth/ContentFolders.h"
#include "ui/StringResource.h"

namespace {

// The started applications, the latest last: a host may run several instances of the plug-in, and one going
// must not take the other's away.
std::vector<QssAppRavelox*> runningApps;

constexpr int32_t kUnityGain = 1 << 24;
constexpr const char* kPaksPrefix = "quorvane/ravelox/paks/";
constexpr const char* kDefaultPak = "quorvane/ravelox/paks/QV_GenMix1_DMaj";
constexpr const char* kRestsPak = "quorvane/ravelox/paks/ZZZ_Rests";

bool startsWithNoCase(const char* text, const char* prefix) {
    const size_t n = std::strlen(prefix);
    return text && strncasecmp(text, prefix, n) == 0;
}

const char* skipLeadingSlash(const char* path) { return path && path[0] == '/' ? path + 1 : path; }

// The root difference folded into -6..+5.
int foldPitch(int difference) {
    int d = ((difference % 12) + 12) % 12;
    return d > 5 ? d - 12 : d;
}

// The MIDI side of a cell's content unit, or null.
QssMidistreamUnit* midiSideOf(QssFxP* unit) {
    if (auto* stream = dynamic_cast<QssAppLibGenericstream*>(unit)) return stream->midiUnit();
    return dynamic_cast<QssMidistreamUnit*>(unit);
}

// The composition a cell's content unit plays (a composition file, or the one a synth-layer piece carries).
FxPOmbrile* compositionUnitOf(QssFxP* unit) {
    if (QssMidistreamUnit* midi = midiSideOf(unit)) return midi->compositionUnit();
    return dynamic_cast<FxPOmbrile*>(unit);
}

// The music object of composition or synth-layer content, through which its piece and FX texts are replaced.
QssMomMidifileMeta* contentObjectOf(QssFxP* unit) {
    QssMidistreamUnit* midi = midiSideOf(unit);
    const intptr_t object = midi ? midi->info(18) : 0;
    return object && !qvIsErrorResult(object) ? reinterpret_cast<QssMomMidifileMeta*>(object) : nullptr;
}

}  // namespace

QssAppRavelox* raveloxApplication() { return runningApps.empty() ? nullptr : runningApps.back(); }

void fillStreamOpenParams(const QssAppRavelox* app, StreamOpenRecord* out) {
    if (!out) return;
    std::memset(out, 0, sizeof *out);
    out->size = static_cast<int32_t>(sizeof *out);
    out->format.size = static_cast<int32_t>(sizeof out->format);
    if (!app) return;
    out->format.bitsPerSample = 16;
    out->format.sampleRate = app->sampleRate;
    out->format.channels = app->channelCount;
    out->format.blockFrames = app->blockFrames;
    out->soundContext = app->getSoundContext();
    if (app->userDlsBank) {
        out->dlsBank = app->userDlsBank;
        out->reducedGm = app->options.dls.red;
        out->spMidi = app->options.dls.spmidi;
        out->hasDls = 1;
    }
}

void RaveloxGridLayout::layout(int tracks, int cells) {
    if (tracks < 1) tracks = 1;
    if (cells < 1) cells = 1;
    columns = visibleColumns = serverColumns = cells + 3;
    rows = tracks + 1;
    createCells(columns, rows);
    trackCount = tracks;
    cellsPerTrack = serverCellsPerTrack = cells;
    trackSlots = tracks + 1;
    firstTrackColumn = 2;
    firstTrackRow = 1;
    setCellKind(0, 0, kCellGlobalFx);
    setCellKind(1, 0, kCellMixSettings);
    for (int t = 0; t < tracks; ++t) {
        const int row = firstTrackRow + t;
        setCellKind(0, row, kCellTrackVolume);
        setCellKind(1, row, kCellTrackMuteSolo);
        for (int c = 0; c < cells; ++c) setCellKind(firstTrackColumn + c, row, kCellContent);
        setCellKind(firstTrackColumn + cells, row, kCellTrackFx);
    }
}

namespace {

bool postAppValue(QvBase* app, intptr_t value) {
    auto* mixer = dynamic_cast<QssAppRavelox*>(app);
    return mixer && mixer->postValueEvent(value);
}

// The sound system reaches the application's play/stop event through its hooks; the first
// application object installs the entry.
void installAppHooks() {
    static std::once_flag once;
    std::call_once(once, [] {
        QssContextHooks hooks = qssContextHooks();
        if (!hooks.postAppValue) {
            hooks.postAppValue = postAppValue;
            qssSetContextHooks(hooks);
        }
        // The microphone plays its input through FX units of the registry (its input FX chain).
        if (!qssFxServices().createUnit) installFxSoundServices();
    });
}

}  // namespace

QssAppRavelox::QssAppRavelox(QvContext* context, int width, int height, QvGuiAdaptor* adaptor, IRaveloxUi* u)
    : context(context), adaptor(adaptor), width(width), height(height), ui(u ? u : &silentUi),
      strings(std::make_unique<StringResource>()), mixFiles(std::make_unique<RaveloxMixes>(*this)) {
    setMasterVolume(127);
    updateBarFigures();
    notes = std::make_unique<RaveloxNoteQueue>(kNoteQueueLength);
    installAppHooks();
}

QssAppRavelox::~QssAppRavelox() {
    closing = 1;
    // The stand-alone program keeps the mix for its next start (the plug-in's host keeps its state itself).
    if (started && !pluginForm && mixHasContent()) mixFiles->autosaveMix();
    // The options the user changed are written at shutdown, through a temporary file renamed over the old one.
    if (started) writeApplicationOptions(*this);
    // Recordings finish while the application they ask still stands.
    recording.reset();
    runningApps.erase(std::remove(runningApps.begin(), runningApps.end(), this), runningApps.end());
    stopContentPreview();
    deleteMixerServer();
    if (masterEqualiser) masterEqualiser->release();
    masterEqualiser = nullptr;
    // The server took from it; it goes once no server runs.
    if (liveInput) liveInput->release();
    liveInput = nullptr;
    unloadAllCells();
    for (size_t slot = 0; slot < slotNetworks.size(); ++slot) installSlotNetwork(static_cast<int>(slot), nullptr);
    cache.reset();
    currentList = nullptr;
    mixList.reset();
    contentList.reset();
    if (sound) sound->removeApp(this);
    if (hostinfo) hostinfo->release();
    ownClock.reset();
}

bool QssAppRavelox::sendLiveMessage(int status, int data1, int data2) {
    if (!liveInput) return false;
    return liveInput->sendMessageBytes(status & 0xF0, data1 & 0x7F, data2 & 0x7F, 0, currentRenderTime()) >= 0;
}

// ---- Start-up ----

void QssAppRavelox::readOneShotPrefixes() {
    // Each file gives its prefix once: it goes as soon as it has been read.
    const std::string documents = qvDocumentsFolderPath().c_str();
    struct {
        const char* name;
        QvString* target;
    } files[] = {{"mm_forceskinprefix.tmp", &skinPrefix}, {"mm_forcefixedoptionsprefix.tmp", &fixedOptionsPrefix}};
    for (auto& f : files) {
        const std::filesystem::path p = std::filesystem::path(documents) / f.name;
        std::error_code error;
        if (!std::filesystem::is_regular_file(p, error)) continue;
        if (FILE* in = std::fopen(p.c_str(), "rb")) {
            char buffer[kRaveloxTextBytes + 1];
            const size_t n = std::fread(buffer, 1, kRaveloxTextBytes, in);
            std::fclose(in);
            QvString text(buffer, static_cast<int>(n));
            *f.target = text.trimmed();
            cutOnWholeCharacters(*f.target, kRaveloxTextBytes);
        }
        std::filesystem::remove(p, error);
    }
}

void QssAppRavelox::loadStrings() {
    if (context && context->getFileSystem()->exists(kStringsPath, 1)) strings->load(kStringsPath, context);
}

void QssAppRavelox::mountContentZips() {
    registerSkinArchive(context);
    registerBuiltinArchives(context);
    mountContentFolders(context, qvDocumentsFolderPath().c_str(), 0);
}

bool QssAppRavelox::start(QssContext* soundContext) {
    if (!context || !soundContext || started) return false;
    sound = soundContext;
    readOneShotPrefixes();
    mountContentZips();
    loadStrings();
    if (std::unique_ptr<RaveloxSkin> loaded = loadSkinForSurface()) installSkin(std::move(loaded));
    if (!grid) useGridLayout(6, 4);
    resizeTracks();
    // The options file: the documents file over the fixed options, within what the sound device can play.
    RaveloxOptionsFile optionsFile(context);
    {
        int rate = 44100, channels = 2, inRate = 0, inChannels = 0, frames = 0, buffers = 0;
        sound->audioFormat(&rate, &channels, &inRate, &inChannels, &frames, &buffers);
        readStartupOptions(*this, optionsFile, RaveloxDeviceLimits{rate > 48000 ? rate : 48000, channels},
                           defaultBaseMixName);
    }
    hostinfo = createHostinfo(context);
    if (!context->getSharedService()) ownClock.emplace(context);
    sampleRate = options.audioRate;
    channelCount = options.audioChannels;
    updateBarFigures();
    cacheFormat = AudioCacheFormat{16, sampleRate, channelCount, 0};
    AudioCacheParams params;
    params.length = &QssAppRavelox::barLengthCallback;
    params.decodeTest = &QssAppRavelox::shouldDecodeContent;
    // Content through the file system, and share URLs of pieces as their own data.
    params.load = &mixfiles::readContentFileCallback;
    params.format = &cacheFormat;
    params.owner = this;
    params.soundContext = sound;
    cache = std::make_unique<AudioCache>(params);
    installMidiPlayers();  // the composition runtime, the sniffer, the General MIDI factory and the MIDI stream unit
    liveInput = createLiveRenderer(sound);
    mixList = std::make_unique<ListList>(6, nullptr, context);
    contentList = std::make_unique<ListList>(0, nullptr, context);
    currentList = contentList.get();
    sound->addApp(this);
    scanPaks();
    optionsFile.readKitRandOptions(paks);
    selectPak(defaultPakPath(), 1);
    // The mixer server plays through RaveloxSvr unless another factory was set (the tests' fakes).
    if (!mixerServerFactory()) installRaveloxServer();
    started = true;
    hostMenuFlag = 1;
    runningApps.erase(std::remove(runningApps.begin(), runningApps.end(), this), runningApps.end());
    runningApps.push_back(this);
    if (pendingState) {
        const std::string state = std::move(*pendingState);
        pendingState.reset();
        applyAppState(state);
    }
    return true;
}

SharedClock* QssAppRavelox::getSharedClock() const { return context ? context->getSharedService() : nullptr; }

const char* QssAppRavelox::defaultPakPath() const {
    return sound && sound->builtinContentRegistered ? kDefaultPak : kRestsPak;
}

// ---- Grid and tracks ----

void QssAppRavelox::useGridLayout(int tracks, int cellsPerTrack) {
    unloadAllCells();
    plainGrid = std::make_unique<RaveloxGridLayout>();
    plainGrid->layout(tracks, cellsPerTrack);
    grid = plainGrid.get();
    resizeTracks();
}

void QssAppRavelox::resizeTracks() {
    const size_t n = grid ? static_cast<size_t>(grid->trackCount > 0 ? grid->trackCount : 0) : 0;
    trackVolume.assign(n, 86);
    trackGain.assign(n, volumeGainTable()[86]);
    trackPan.assign(n, 64);
    trackRule.assign(n, 0);
    trackMuteSolo.assign(n, 0);
    trackSavedMuteSolo.assign(n, 0);
    trackLocked.assign(n, -1);
    lastBrowserIndex.assign(n, -1);
    rememberedListRows.assign(grid ? static_cast<size_t>(grid->rows > 0 ? grid->rows : 0) : 0, -1);
    fxDisabled.assign(n + 1, 0);
    for (size_t slot = 0; slot < slotNetworks.size(); ++slot) installSlotNetwork(static_cast<int>(slot), nullptr);
    slotNetworks.assign(n + 1, nullptr);
}

mm_cellinfo* QssAppRavelox::cellAt(int column, int row) {
    if (!grid || column < 0 || row < 0 || column >= grid->columns || row >= grid->rows) return nullptr;
    return grid->cellRecord(column, row);
}

int QssAppRavelox::cellKind(int column, int row) {
    mm_cellinfo* cell = cellAt(column, row);
    return cell ? cell->kind : 0;
}

int QssAppRavelox::trackOfRow(int row) const {
    if (!grid) return -1;
    const int t = row - grid->firstTrackRow;
    return t >= 0 && t < grid->trackCount && t < static_cast<int>(trackLocked.size()) ? t : -1;
}

// ---- Cell content ----

int QssAppRavelox::setCellFile(int column, int row, const char* path) {
    mm_cellinfo* cell = cellAt(column, row);
    if (!cell) return 2;
    const char* p = path ? path : "";
    for (;;) {
        const unsigned char b = static_cast<unsigned char>(*p);
        if (b == 9 || b == 10 || b == 11 || b == 13 || b == 32) {
            ++p;
        } else if (b == 0xC2 && static_cast<unsigned char>(p[1]) == 0xA0) {
            // The clear text of the catalogue starts with no-break spaces: they count as blanks here.
            p += 2;
        } else {
            break;
        }
    }
    CellVariableData& data = cell->data;
    if (p[0] == '[' || (p[0] == '-' && p[1] == '[')) {
        data.contentPath.clear();
    } else {
        data.contentPath = path;
    }
    data.streamSkipMs = 0;
    if (micDialogOpen) data.streamFlag = options.micrec.lemrl2;
    data.skipState = 0;
    if (cell->kind == kCellContent) loadCell(column, row);
    return 2;
}

void QssAppRavelox::unloadCell(mm_cellinfo* cell) {
    if (!cell) return;
    CellVariableData& data = cell->data;
    if (data.contentUnit && !closing && grid && grid->columns > 0 && cell >= grid->cells.data() &&
        cell < grid->cells.data() + grid->cells.size()) {
        const auto index = static_cast<int>(cell - grid->cells.data());
        ui->closeCellEditors(index % grid->columns, index / grid->columns);
    }
    if (sound) sound->lock();
    AudioCacheEntry* entry = data.cacheEntry;
    QssFxP* unit = data.contentUnit;
    QssFxP* sample = data.memorySample;
    data.cacheEntry = nullptr;
    data.contentUnit = nullptr;
    data.memorySample = nullptr;
    if (sound) sound->unlock();
    // The server lets go of the old units before they go.
    if (entry || unit || sample) bindCellToServer(cell);
    if (entry && cache) cache->release(entry, 1);
    if (unit) unit->release();
    if (sample) sample->release();
    data.position = 0;
}

void QssAppRavelox::unloadAllCells() {
    if (!grid) return;
    // Play, a new mix and a new audio format all come here: the editors go before the units they edit.
    if (!closing) ui->closeCellEditors(-1, -1);
    for (size_t slot = 0; slot < slotNetworks.size(); ++slot) installSlotNetwork(static_cast<int>(slot), nullptr);
    for (mm_cellinfo& cell : grid->cells) {
        unloadCell(&cell);
        if (cell.kind == kCellContent) cell.data.missing = 0;
    }
}

void QssAppRavelox::clearCell(int column, int row, int skipState) {
    mm_cellinfo* cell = cellAt(column, row);
    if (!cell) return;
    const int track = trackOfRow(row);
    switch (cell->kind) {
        case kCellContent:
            unloadCell(cell);
            cell->data.contentPath.clear();
            cell->data.missing = 0;
            if (track >= 0 && trackLocked[track] == column - grid->firstTrackColumn) trackLocked[track] = -1;
            cell->data.skipState = skipState;
            break;
        case kCellTrackVolume:
            if (track >= 0) {
                trackVolume[track] = 86;
                trackGain[track] = volumeGainTable()[86];
                trackPan[track] = 64;
            }
            break;
        case kCellGlobalFx:
        case kCellTrackFx: {
            const int slot = fxSlotOfCell(column, row, cell->kind);
            cell->data.contentPath.clear();
            if (slot >= 0) installSlotNetwork(slot, nullptr);
            break;
        }
        default:
            break;
    }
}

int QssAppRavelox::loadCell(int column, int row) {
    mm_cellinfo* cell = cellAt(column, row);
    if (!cell || cell->kind != kCellContent) return -999;
    unloadCell(cell);
    CellVariableData& data = cell->data;
    data.missing = 0;
    if (data.contentPath.isEmpty() || !cache) return 0;
    AudioCacheEntry* entry = cache->acquire(data.contentPath.c_str(), 0, &tempo, column, row);
    if (!entry || qvIsErrorResult(entry)) {
        data.missing = 1;
        if (missingTold.insert(std::to_string(column) + "," + std::to_string(row) + "," + data.contentPath.c_str()).second)
            ui->showAlert("Problem loading file", data.contentPath.c_str());
        return -999;
    }
    if (sound) sound->lock();
    data.cacheEntry = entry;
    if (sound) sound->unlock();
    // Before play the units are made when the cells are bound; a cell set while the mix plays gets them now
    // and is bound again, so that it sounds from its next bar line.
    if (playing && mixerServer && !startingPlayback) {
        prepareContentCell(column, row);
        bindCellToServer(cell);
    }
    return 0;
}

const RaveloxPak* QssAppRavelox::findPakByFolder(const char* folderName) const {
    if (!folderName) return nullptr;
    for (const RaveloxPak& p : paks)
        if (p.folderName.compareNoCase(folderName) == 0) return &p;
    return nullptr;
}

const RaveloxPak* QssAppRavelox::pakOfPath(const char* path) const {
    path = skipLeadingSlash(path);
    if (!startsWithNoCase(path, kPaksPrefix)) return nullptr;
    const char* name = path + std::strlen(kPaksPrefix);
    const char* end = std::strchr(name, '/');
    if (!end) return nullptr;
    const std::string folder(name, static_cast<size_t>(end - name));
    return findPakByFolder(folder.c_str());
}

bool QssAppRavelox::readContentTempo(RaveloxContentTempo& out, const char* path, int column, int row) {
    out = RaveloxContentTempo();
    path = skipLeadingSlash(path);
    if (!path || !context) return false;
    if (mm_cellinfo* cell = cellAt(column, row); cell && cell->data.streamFlag == 1) return false;
    const char* slash = std::strrchr(path, '/');
    const char* dot = std::strrchr(path, '.');
    const std::string whole(path);
    const std::string folder = slash ? whole.substr(0, static_cast<size_t>(slash - path) + 1) : std::string();
    const std::string base =
        dot && (!slash || dot > slash) ? whole.substr(0, static_cast<size_t>(dot - path)) : whole;
    const std::string candidates[] = {folder + "ravelox.xml", base + "_ravelox.xml", whole + ".ravelox.xml"};
    for (const std::string& candidate : candidates) {
        int size = 0;
        unsigned char* bytes = context->getFileSystem()->loadFile(candidate.c_str(), &size);
        if (!bytes) continue;
        const bool found = readTempoSideText(reinterpret_cast<const char*>(bytes), size, out);
        qvFree(bytes);
        if (found) return true;
    }
    out = RaveloxContentTempo();
    return false;
}

void QssAppRavelox::cellAdaptation(int column, int row, double* tempoRatio, int* pitchChange) {
    double ratio = 1.0;
    int pitch = 0;
    mm_cellinfo* cell = cellAt(column, row);
    if (cell && cell->kind == kCellContent && cell->data.contentPath.isNotEmpty()) {
        RaveloxContentTempo content;
        int contentBpm = 0;
        QvString contentRoot;
        if (readContentTempo(content, cell->data.contentPath.c_str(), column, row)) {
            contentBpm = content.bpm;
            contentRoot = content.root;
        } else if (const RaveloxPak* p = pakOfPath(cell->data.contentPath.c_str())) {
            contentBpm = p->tempo;
            contentRoot = p->root;
        }
        if (contentBpm > 0 && tempo.bpm > 0) ratio = static_cast<double>(tempo.bpm) / contentBpm;
        if (contentRoot.isNotEmpty() && rootName.isNotEmpty())
            pitch = foldPitch(rootNoteNumber(rootName.c_str()) - rootNoteNumber(contentRoot.c_str()));
    }
    if (tempoRatio) *tempoRatio = ratio;
    if (pitchChange) *pitchChange = pitch;
}

int QssAppRavelox::barLengthCallback(void* owner, const void* tempoRecord, const char* path, int frames,
                                     int32_t gain) {
    auto* app = static_cast<QssAppRavelox*>(owner);
    if (!app || frames <= 0) return frames;
    const QvTempo current = tempoRecord ? *static_cast<const QvTempo*>(tempoRecord) : app->tempo;
    const int rate = app->cache ? app->cache->format().rate : app->cacheFormat.rate;
    int fileBpm = current.bpm;
    RaveloxContentTempo content;
    if (app->readContentTempo(content, path)) {
        fileBpm = content.bpm;
    } else if (const RaveloxPak* p = app->pakOfPath(path); p && p->tempo > 0) {
        fileBpm = p->tempo;
    }
    const int64_t fileBar = samplesPerBar(rate, fileBpm, current.beats, current.unit);
    const int64_t bar = samplesPerBar(rate, current.bpm, current.beats, current.unit);
    if (fileBar <= 0 || bar <= 0) return frames;
    int64_t bars = (static_cast<int64_t>(frames) + fileBar / 2) / fileBar;
    if (bars < 1) bars = 1;
    int64_t result = bars * bar;
    if (result > INT32_MAX) return frames;
    // A loop already in tempo that falls a little short keeps its length: its tail is silence to the bar line.
    const bool unity = gain == 0 || gain == kUnityGain;
    if (unity && fileBpm == current.bpm && frames >= result * 15 / 16 && frames <= result) return frames;
    return static_cast<int>(result);
}

int QssAppRavelox::shouldDecodeContent(void* owner, const char* path, int column, int row) {
    auto* app = static_cast<QssAppRavelox*>(owner);
    path = skipLeadingSlash(path);
    if (!app || !path) return 0;
    std::string copy(path);
    if (copy.find('.') == std::string::npos || copy.find('/') == std::string::npos) return 0;
    if (mm_cellinfo* cell = app->cellAt(column, row); cell && cell->data.streamFlag == 1) return 0;
    if (startsWithNoCase(path, kPaksPrefix)) return 1;
    const std::string pakXml = copy.substr(0, copy.rfind('/')) + "/pak.xml";
    QvFileInfo info;
    if (app->context && app->context->getFileSystem()->getFileInfo(pakXml.c_str(), &info) == 0) return 1;
    RaveloxContentTempo content;
    return app->readContentTempo(content, path, column, row) && content.tempoText.isNotEmpty() ? 1 : 0;
}

int QssAppRavelox::contentFileFilter(void*, const char* name) {
    const char* extension = contentExtension(name);
    return extension && extension[1] && isPlayableFile(extension) && strcasecmp(extension, ".mxmf") != 0 ? 1 : 0;
}

// ---- FX slots ----

int QssAppRavelox::fxSlotOfCell(int, int row, int kind) const {
    if (kind == kCellGlobalFx) return 0;
    if (kind == kCellTrackFx) {
        // Slots count from the first FX row, which a skin may place apart from the first track row.
        const int first = grid && grid->trackFxFirstRow > 0 ? grid->trackFxFirstRow : grid ? grid->firstTrackRow : 0;
        const int slot = row - first + 1;
        return slot >= 1 && slot < static_cast<int>(slotNetworks.size()) ? slot : -1;
    }
    return -1;
}

QssFxM* QssAppRavelox::slotNetwork(int slot) const {
    return slot >= 0 && slot < static_cast<int>(slotNetworks.size()) ? slotNetworks[static_cast<size_t>(slot)] : nullptr;
}

void QssAppRavelox::installSlotNetwork(int slot, QssFxM* network) {
    if (slot < 0 || slot >= static_cast<int>(slotNetworks.size())) {
        if (network) network->release();
        return;
    }
    if (mixerServer) mixerServer->prepareNetwork(network);
    if (sound) sound->lock();
    QssFxM* old = slotNetworks[static_cast<size_t>(slot)];
    slotNetworks[static_cast<size_t>(slot)] = network;
    // The server takes the slot's new network (an empty slot's first one too) before the old one is released.
    if (mixerServer && (old || network)) mixerServer->command(IRaveloxMixerServer::kInstallFxSlot, slot);
    if (sound) sound->unlock();
    if (old) old->release();
}

int QssAppRavelox::loadFxNetwork(int column, int row, int flag) {
    mm_cellinfo* cell = cellAt(column, row);
    if (!cell) return -999;
    const int slot = fxSlotOfCell(column, row, cell->kind);
    if (slot < 0 || slot >= static_cast<int>(slotNetworks.size())) return -999;
    if (flag == 1) fxDisabled[static_cast<size_t>(slot)] = 0;
    const QvString& text = cell->data.contentPath;
    if (text.isEmpty()) {
        installSlotNetwork(slot, nullptr);
        return 0;
    }
    std::string fxText;
    if (text.c_str()[0] == '<') {
        fxText = text.c_str();
    } else {
        int size = 0;
        unsigned char* bytes = context ? context->getFileSystem()->loadFile(text.c_str(), &size) : nullptr;
        if (!bytes) {
            installSlotNetwork(slot, nullptr);
            return -999;
        }
        fxText.assign(reinterpret_cast<const char*>(bytes), static_cast<size_t>(size));
        qvFree(bytes);
    }
    auto* network = new QssFxM;
    QssFxPOpenRecord record;
    record.data = fxText.c_str();
    record.dataLength = static_cast<int32_t>(fxText.size());
    record.userData = sound;
    if (fxText.empty() || !network->init(&record)) {
        delete network;
        installSlotNetwork(slot, nullptr);
        return -999;
    }
    QssBlockFormat format;
    format.sampleRate = sampleRate;
    format.channels = channelCount;
    format.frames = blockFrames;
    format.samples = blockFrames * channelCount;
    format.bytes = format.samples * 4;
    network->configure(&format);
    installSlotNetwork(slot, network);
    return 0;
}

// ---- Paks ----

void QssAppRavelox::scanPaks() {
    chosenPak = nullptr;
    paks.clear();
    if (!context) return;
    QvFileSystem* fs = context->getFileSystem();
    QV_DIR* dir = fs->openDir(kPaksFolder);
    if (!dir) return;
    while (const QV_DIR_Entry* e = dir->next()) {
        if (!e->isDirectory || e->name.compare(".") == 0 || e->name.compare("..") == 0) continue;
        RaveloxPak p;
        p.folderName = e->name;
        p.path.format("%s/%s", kPaksFolder, e->name.c_str());
        QvString xmlPath;
        xmlPath.format("%s/pak.xml", p.path.c_str());
        int size = 0;
        unsigned char* bytes = fs->loadFile(xmlPath.c_str(), &size);
        readPakDescription(reinterpret_cast<const char*>(bytes), bytes ? size : 0, p);
        if (bytes) qvFree(bytes);
        QvString messages;
        messages.format("%s/messages", p.path.c_str());
        if (fs->exists(messages.c_str(), 2)) {
            StringResource catalogue;
            if (catalogue.load(messages.c_str(), context) > 0) {
                p.infoLink = catalogue.lookup(6);
                cutOnWholeCharacters(p.infoLink, kRaveloxTextBytes);
            }
        }
        if (QV_DIR* files = fs->openDir(p.path.c_str())) {
            while (const QV_DIR_Entry* f = files->next()) {
                if (f->isDirectory) continue;
                const char* extension = contentExtension(f->name.c_str());
                if (extension && isPlayableFile(extension)) p.contentNames.push_back(f->name);
            }
            files->release();
        }
        p.inKitFlag = isStandardPak(p.folderName.c_str()) ? 1 : 0;
        p.listVisible = p.hidden ? 0 : 1;
        paks.push_back(std::move(p));
    }
    dir->release();
}

bool QssAppRavelox::selectPak(const char* name, int takeRootAndTempo) {
    const RaveloxPak* found = nullptr;
    if (name && name[0]) {
        for (const RaveloxPak& p : paks) {
            if (p.displayName.compareNoCase(name) == 0 || p.path.compareNoCase(skipLeadingSlash(name)) == 0 ||
                p.folderName.compareNoCase(name) == 0) {
                found = &p;
                break;
            }
        }
    }
    const bool matched = found != nullptr;
    if (!found) {
        for (const RaveloxPak& p : paks)
            if (p.path.compareNoCase(defaultPakPath()) == 0) found = &p;
    }
    if (!found) {
        hasCurrentPak = false;
        pak = RaveloxPak();
        pakLabel.clear();
        return false;
    }
    pak = *found;
    hasCurrentPak = true;
    pakLabel = pak.displayName;
    if (takeRootAndTempo) {
        if (pak.tempo > 0) tempo.bpm = pak.tempo;
        if (pak.root.isNotEmpty()) rootName = pak.root;
        updateBarFigures();
    }
    return matched;
}

void QssAppRavelox::refuse(int alertFlag, int messageId) {
    if (alertFlag == 1) ui->showAlert(appText(25), appText(messageId));
}

int QssAppRavelox::checkPakPath(const char* path, int alertFlag, int) {
    path = skipLeadingSlash(path);
    if (!path || path[0] == '[' || !std::strchr(path, '/')) return 0;
    const RaveloxPak* current = currentPak();
    if (current && current->recordings == 0 && startsWithNoCase(path, kRecordingsFolder)) {
        refuse(alertFlag, 169);
        return -999;
    }
    const RaveloxPak* owner = pakOfPath(path);
    if (!owner || !current || owner->folderName.compareNoCase(current->folderName.c_str()) == 0) return 0;
    if (current->outside == 0) {
        refuse(alertFlag, 165);
        return -999;
    }
    // Whether a pak lets its content out at all is asked only where the user is told why not.
    if (alertFlag == 1 && owner->exportAllowed == 0) {
        refuse(alertFlag, 166);
        return -999;
    }
    if (owner->pitchShift == 0 && owner->root.isNotEmpty() && current->root.isNotEmpty() &&
        foldPitch(rootNoteNumber(owner->root.c_str()) - rootNoteNumber(current->root.c_str())) != 0) {
        refuse(alertFlag, 162);
        return -999;
    }
    if (owner->timeStretch == 0 && owner->tempo > 0 && current->tempo > 0 && owner->tempo != current->tempo) {
        refuse(alertFlag, 164);
        return -999;
    }
    return 0;
}

void QssAppRavelox::reloadGridCells() {
    if (!grid) return;
    for (int row = 0; row < grid->rows; ++row) {
        for (int column = 0; column < grid->columns; ++column) {
            const int kind = cellKind(column, row);
            if (kind == kCellContent) {
                cellAt(column, row)->data.resetWhenEmpty();
                loadCell(column, row);
            }
            if (kind == kCellGlobalFx || kind == kCellTrackFx) loadFxNetwork(column, row, 0);
        }
    }
}

void QssAppRavelox::setAudioBlockFormat(int rate, int channels) {
    if (rate <= 0 || channels < 1 || channels > 2) return;
    const bool wasPlaying = playing != 0;
    // The server renders at the old rate until it is gone.
    stop(1);
    // An open slot editor holds units of the old rate.
    closeFxSlotEditor();
    unloadAllCells();
    sampleRate = rate;
    channelCount = channels;
    updateBarFigures();
    cacheFormat = AudioCacheFormat{16, rate, channels, 0};
    if (cache) cache->setFormat(cacheFormat);
    reloadGridCells();
    if (wasPlaying) play();
}

// ---- Cell actions ----

void QssAppRavelox::runSelectedCellAction() {
    mm_cellinfo* cell = selectedCell();
    if (!cell) return;
    switch (cell->kind) {
        case kCellMixSettings:
            ui->openDialog(IRaveloxUi::kTempoRootDialog);
            break;
        case kCellEqualiser:
            ui->openDialog(IRaveloxUi::kMasterEqualiser);
            break;
        case kCellContent:
            openContentDialog();
            break;
        case kCellGlobalFx:
        case kCellTrackFx: {
            const int slot = fxSlotOfCell(selectedColumn, selectedRow, cell->kind);
            if (slot < 0 || slot >= static_cast<int>(fxDisabled.size())) return;
            const char* name = fxTextUnitName(cell->data.contentPath.c_str());
            const char* quote = std::strchr(name, '"');
            const std::string unit = quote ? std::string(name, static_cast<size_t>(quote - name)) : std::string(name);
            if (unit.empty()) {
                ui->openDialog(IRaveloxUi::kFxPresetList);
            } else {
                ui->openFxDialog(unit.c_str(), fxDisabled[static_cast<size_t>(slot)] != 1);
            }
            break;
        }
        default:
            break;
    }
}

void QssAppRavelox::onFxDialogResult(int result) {
    mm_cellinfo* cell = selectedCell();
    if (!cell) return;
    const int slot = fxSlotOfCell(selectedColumn, selectedRow, cell->kind);
    if (slot < 0 || slot >= static_cast<int>(fxDisabled.size())) return;
    switch (result) {
        case 1:
            cell->data.contentPath.clear();
            loadFxNetwork(selectedColumn, selectedRow, 0);
            break;
        case 2:
        case 3:
            // The editor sets keys of its own.
            clearHostSoftKeys();
            ui->openDialog(result == 2 ? IRaveloxUi::kFxSlotEditorUnit : IRaveloxUi::kFxSlotEditorNetwork);
            break;
        case 4: {
            // Both buttons of the dialog send 4: it turns the slot over.
            int& disabled = fxDisabled[static_cast<size_t>(slot)];
            disabled = disabled == 1 ? 0 : 1;
            if (mixerServer) mixerServer->settingsChanged();
            break;
        }
        case 5:
            ui->openDialog(IRaveloxUi::kFxPresetList);
            break;
        default:
            break;
    }
    ui->repaint();
}

void QssAppRavelox::openCellEditor(int dialog) {
    mm_cellinfo* cell = selectedCell();
    if (cell && cell->data.contentUnit) ui->openDialog(dialog);
}

void QssAppRavelox::editCellEffects() { openCellEditor(IRaveloxUi::kEffectsEditor); }
void QssAppRavelox::editCellNetworkSets() { openCellEditor(IRaveloxUi::kNetworkSetsEditor); }
void QssAppRavelox::editCellComposition() { openCellEditor(IRaveloxUi::kPieceEditor); }

// ---- Compositions ----

IRaveloxComposition* QssAppRavelox::cellComposition(mm_cellinfo* cell) {
    FxPOmbrile* unit = cell ? compositionUnitOf(cell->data.contentUnit) : nullptr;
    if (!unit) return nullptr;
    ombrile.retarget(unit);
    return &ombrile;
}

void QssAppRavelox::applyCellOverrides(mm_cellinfo* cell) {
    QssMomMidifileMeta* content = cell ? contentObjectOf(cell->data.contentUnit) : nullptr;
    if (!content) return;
    const CellVariableData& data = cell->data;
    if (data.pieceDocument.enabled && data.pieceDocument.text.isNotEmpty())
        content->setPieceText(data.pieceDocument.text.c_str());
    if (data.networkSets.enabled) content->setFxmsText(data.networkSets.text.c_str());
    if (data.effects.enabled) {
        // A synth-layer piece takes effects through its model, which keeps them for the editors.
        if (auto* package = dynamic_cast<QssMomMidifileMetaUzm*>(content))
            package->applyEffectsText(data.effects.text.c_str());
        else
            content->setEffectsText(data.effects.text.c_str());
    }
}

void QssAppRavelox::applyRules(mm_cellinfo* cell, IRaveloxComposition* composition) {
    // The cell's own rule wins over the mix's; a preset index of 0 means no rule.
    const OmbrileRule& rule = cell->data.rule;
    if (rule.scaleRulePreset != 0)
        composition->setScaleOverride(true, rule.scaleRuleValues.c_str());
    else
        composition->setScaleOverride(scaleRulePreset != 0, scaleRuleText.c_str());
    if (rule.harmonyRulePreset != 0)
        composition->setHarmonyOverride(true, rule.harmonyRuleValues.c_str());
    else
        composition->setHarmonyOverride(harmonyRulePreset != 0, harmonyRuleText.c_str());
}

void QssAppRavelox::applyCellGenerativeLength(mm_cellinfo* cell, IRaveloxComposition* composition) {
    if (!cell || !composition) return;
    // The playing piece reads its length on the audio thread.
    SoundLock hold(sound);
    char bars[16], range[16];
    if (cell->data.generativeLength != 0) {
        std::snprintf(bars, sizeof bars, "%d", cell->data.generativeLength);
        std::snprintf(range, sizeof range, "%d", cell->data.generativeRange);
        composition->setPieceParameter(kParamLengthUnit, "Bars");
        composition->setPieceParameter(kParamLength, bars);
        composition->setPieceParameter(kParamLengthRange, range);
    } else {
        composition->setPieceParameter(kParamLengthUnit, "Seconds");
        composition->setPieceParameter(kParamLength, "32000");
        composition->setPieceParameter(kParamLengthRange, "0");
    }
    composition->refreshLength();
}

void QssAppRavelox::applyMixSettings(mm_cellinfo* cell) {
    IRaveloxComposition* composition = cellComposition(cell);
    if (!composition) return;
    const OmbrileRule& rule = cell->data.rule;
    composition->setTempo(tempo.bpm);
    composition->setGlobalRoot(rootName.c_str());
    composition->setRootIndex(rule.rootChoice);
    composition->setPitchOffset(rule.pitchOffset);
    composition->setHarmonizeWithOthers(rule.harmonizeWithOthers != 0);
    composition->setOthersHarmonizeWithMe(rule.othersHarmonizeWithMe != 0);
    applyRules(cell, composition);
    applyCellGenerativeLength(cell, composition);
}

void QssAppRavelox::forEachComposition(void (*apply)(QssAppRavelox*, mm_cellinfo*, IRaveloxComposition*)) {
    if (!grid) return;
    for (mm_cellinfo& cell : grid->cells) {
        if (cell.kind != kCellContent) continue;
        if (IRaveloxComposition* c = cellComposition(&cell)) apply(this, &cell, c);
    }
}

void QssAppRavelox::setSelectedCellHarmonizeWithOthers(int flag) {
    mm_cellinfo* cell = selectedCell();
    if (!cell) return;
    cell->data.rule.harmonizeWithOthers = flag;
    if (IRaveloxComposition* c = cellComposition(cell)) c->setHarmonizeWithOthers(flag != 0);
}

void QssAppRavelox::setSelectedCellOthersHarmonizeWithMe(int flag) {
    mm_cellinfo* cell = selectedCell();
    if (!cell) return;
    cell->data.rule.othersHarmonizeWithMe = flag;
    if (IRaveloxComposition* c = cellComposition(cell)) c->setOthersHarmonizeWithMe(flag != 0);
}

void QssAppRavelox::setSelectedCellPitchOffset(int offset) {
    mm_cellinfo* cell = selectedCell();
    if (!cell) return;
    cell->data.rule.pitchOffset = offset;
    if (IRaveloxComposition* c = cellComposition(cell)) c->setPitchOffset(offset);
}

void QssAppRavelox::setSelectedCellPitchValue(int rootChoice) {
    mm_cellinfo* cell = selectedCell();
    if (!cell) return;
    if (rootChoice < 0) rootChoice = 0;
    if (rootChoice > 12) rootChoice = 12;
    cell->data.rule.rootChoice = rootChoice;
    if (IRaveloxComposition* c = cellComposition(cell)) c->setRootIndex(rootChoice);
}

void QssAppRavelox::setCellRuleOverride(int kind, const char* text, int presetIndex, mm_cellinfo* cell) {
    if (!cell) cell = selectedCell();
    if (!cell || (kind != 7 && kind != 5)) return;
    OmbrileRule& rule = cell->data.rule;
    if (kind == 7) {
        rule.scaleRuleValues = text;
        rule.scaleRulePreset = presetIndex;
    } else {
        rule.harmonyRuleValues = text;
        rule.harmonyRulePreset = presetIndex;
    }
    if (IRaveloxComposition* c = cellComposition(cell)) applyRules(cell, c);
}

void QssAppRavelox::toggleTrackLock(int column, int row) {
    const int track = trackOfRow(row);
    if (track < 0) return;
    const int relative = column - grid->firstTrackColumn;
    trackLocked[track] = trackLocked[track] == relative ? -1 : relative;
    if (mixerServer) mixerServer->settingsChanged();
    ui->refreshControlButton(kCellColumnLock);
}

int QssAppRavelox::runCellContentCommand(int command) {
    mm_cellinfo* cell = selectedCell();
    if (!cell) return -999;
    CellVariableData& data = cell->data;
    const bool generativeChanged =
        data.generativeLength != scratchGenerativeBars || data.generativeRange != scratchGenerativeRange;
    data.generativeLength = scratchGenerativeBars;
    data.generativeRange = scratchGenerativeRange;
    data.repeatCount = scratchRepeatCount;
    data.repeatRange = scratchRepeatRange;
    if (generativeChanged) applyCellGenerativeLength(cell, cellComposition(cell));
    // A playing mix takes the new repeats at the cell's next bar line, not at the next Play.
    bindCellToServer(cell);
    switch (command) {
        case kCellCommandNone:
            break;
        case kCellCommandClear:
            clearCell(selectedColumn, selectedRow, 0);
            break;
        case kCellCommandBrowse:
            openSampleBrowser();
            break;
        case kCellCommandLock:
            toggleTrackLock(selectedColumn, selectedRow);
            break;
        case kCellCommandMenu:
            showCellContentMenu();
            break;
        case kCellCommandTrigger: {
            const int track = trackOfRow(selectedRow);
            // On automatic tracks a trigger queues the cell with the mixer server.
            if (track >= 0 && trackRule[track] != 0) {
                toggleTrackLock(selectedColumn, selectedRow);
            } else if (track >= 0 && mixerServer) {
                if (sound) sound->lock();
                mixerServer->queueCell(track, selectedColumn - grid->firstTrackColumn);
                if (sound) sound->unlock();
            }
            break;
        }
        default:
            return -999;
    }
    ui->repaint();
    return 0;
}

// ---- Mix-wide settings ----

void QssAppRavelox::updateBarFigures() {
    samplesPerBarValue = samplesPerBar(sampleRate, tempo.bpm, tempo.beats, tempo.unit);
    ticksPerBarValue = ticksPerBar(tempo.beats, tempo.unit);
}

void QssAppRavelox::showPakSplash() {
    if (hasCurrentPak) ui->showSplash(pak.path.c_str());
}

void QssAppRavelox::setTempoAndRoot(int bpm, const char* root) {
    if (bpm > 0) tempo.bpm = bpm;
    if (root && root[0]) rootName = root;
    updateBarFigures();
    forEachComposition([](QssAppRavelox* app, mm_cellinfo*, IRaveloxComposition* c) {
        c->setTempo(app->tempo.bpm);
        c->setGlobalRoot(app->rootName.c_str());
    });
    // Loops are cut to bars and the server counts them, so the mix starts over in the new tempo: at once while
    // playing, else at the next play.
    pendingTempoChange = 1;
    pendingTempo = tempo.bpm;
    pendingRoot = rootName;
    if (playing) play();
}

void QssAppRavelox::setGlobalHarmony(int flag) {
    globalHarmony = flag ? 1 : 0;
    obSetGlobalHarmony(globalHarmony != 0);
}

void QssAppRavelox::setStrictHarmony(int flag) {
    strictHarmony = flag ? 1 : 0;
    obSetStrictHarmony(strictHarmony != 0);
}

void QssAppRavelox::setRuleOverride(int kind, const char* text, int presetIndex) {
    if (kind != 7 && kind != 5) return;
    QvString& storedText = kind == 7 ? scaleRuleText : harmonyRuleText;
    int& storedIndex = kind == 7 ? scaleRulePreset : harmonyRulePreset;
    if (storedIndex == 0 && presetIndex == 0) return;
    if (storedIndex == presetIndex && storedText.compare(text ? text : "") == 0) return;
    storedText = text;
    storedIndex = presetIndex;
    forEachComposition([](QssAppRavelox* app, mm_cellinfo* cell, IRaveloxComposition* c) { app->applyRules(cell, c); });
}

void QssAppRavelox::getRuleOverride(int kind, QvString* text, int* presetIndex) const {
    if (text) *text = kind == 7 ? scaleRuleText : harmonyRuleText;
    if (presetIndex) *presetIndex = kind == 7 ? scaleRulePreset : harmonyRulePreset;
}

void QssAppRavelox::setMasterVolume(int volume) {
    if (volume < 0) volume = 0;
    if (volume > 127) volume = 127;
    masterVolume = volume;
    masterGain = volumeGainTable()[volume];
    if (mixerServer) mixerServer->settingsChanged();
}

void QssAppRavelox::setTrackVolume(int track, int volume) {
    if (track < 0 || static_cast<size_t>(track) >= trackVolume.size()) return;
    volume = std::clamp(volume, 0, 127);
    trackVolume[static_cast<size_t>(track)] = volume;
    trackGain[static_cast<size_t>(track)] = volumeGainTable()[volume];
    if (mixerServer) mixerServer->settingsChanged();
}

void QssAppRavelox::setTrackPan(int track, int pan) {
    if (track < 0 || static_cast<size_t>(track) >= trackPan.size()) return;
    trackPan[static_cast<size_t>(track)] = std::clamp(pan, 0, 127);
    if (mixerServer) mixerServer->settingsChanged();
}

void QssAppRavelox::setMicRecordBars(int bars) { options.micrec.recordbars = bars < 1 ? 1 : bars; }


const char* QssAppRavelox::appText(int n) const { return strings ? strings->lookup(n) : ""; }

const char* QssAppRavelox::namedText(const char* name) const {
    const char* text = strings && name ? strings->lookup(name) : nullptr;
    return text ? text : "";
}
