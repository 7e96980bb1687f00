// Binding the grid to the mixer server, play and stop, and the units the cells play through.

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "base/QvAttributes.h"
#include "base/QvContext.h"
#include "base/QvFileSystem.h"
#include "dsp/MixerMath.h"
#include "fx/FxNetwork.h"
#include "mixer/QssAppRavelox.h"
#include "sound/QssContext.h"
#include "sound/QssStreamRecord.h"
#include "sound/QssStreamUnit.h"

namespace {

RaveloxMixerServerFactory serverFactory = nullptr;

constexpr int32_t kUnity = 1 << 24;

// How long stop waits, beyond a few blocks, for the audio thread to render the fading block.
constexpr int kFadeWaitMs = 500;

// A Standard MIDI File, which plays at its own tempo and key unless the mixer adapts it; compositions and
// synth-layer pieces follow the mix's tempo and root through their settings.
bool isMidiFile(const AudioCacheEntry* entry) {
    return entry->size >= 4 && std::memcmp(entry->raw, "MThd", 4) == 0;
}

}  // namespace

RaveloxMixerServerFactory setMixerServerFactory(RaveloxMixerServerFactory factory) {
    RaveloxMixerServerFactory previous = serverFactory;
    serverFactory = factory;
    return previous;
}

RaveloxMixerServerFactory mixerServerFactory() { return serverFactory; }

// ---- The server ----

IRaveloxMixerServer* QssAppRavelox::createMixerServer() {
    IRaveloxMixerServer* server = serverFactory ? serverFactory() : nullptr;
    if (!server) return nullptr;
    server->init();
    if (!server->initServer(this)) {
        delete server;
        return nullptr;
    }
    installMasterEqualiser(server);
    return server;
}

void QssAppRavelox::deleteMixerServer() {
    stop(0);
    if (IRaveloxMixerServer* server = mixerServer) {
        {
            SoundLock hold(sound);
            mixerServer = nullptr;
        }
        server->release();
    }
}

int QssAppRavelox::recreateMixerServer() {
    deleteMixerServer();
    IRaveloxMixerServer* server = createMixerServer();
    if (!server) return -1;
    SoundLock hold(sound);
    mixerServer = server;
    return 0;
}

int QssAppRavelox::sendMixerCommand(int command, intptr_t value) {
    if (!mixerServer) return -999;
    // A network is configured before the lock is taken; the command only swaps it in.
    if (command == IRaveloxMixerServer::kInstallFxSlot) mixerServer->prepareNetwork(slotNetwork(static_cast<int>(value)));
    SoundLock hold(sound);
    return mixerServer->command(command, value);
}

void QssAppRavelox::bindCellToServer(mm_cellinfo* cell) {
    if (!mixerServer || !grid || grid->cells.empty() || grid->columns <= 0) return;
    const mm_cellinfo* first = grid->cells.data();
    if (cell < first || cell >= first + grid->cells.size()) return;
    const ptrdiff_t index = cell - first;
    const int savedColumn = selectedColumn, savedRow = selectedRow;
    selectCell(static_cast<int>(index % grid->columns), static_cast<int>(index / grid->columns));
    sendMixerCommand(IRaveloxMixerServer::kBindSelectedCell, 0);
    selectCell(savedColumn, savedRow);
}

// ---- Play and stop ----

void QssAppRavelox::play(int, int) {
    // Every cell is loaded and bound below; loading must not bind each one on its own as well.
    startingPlayback = true;
    if (pendingTempoChange && pendingTempo > 0) {
        tempo.bpm = pendingTempo;
        saveTempoState();
        deleteMixerServer();
    }
    unloadAllCells();
    if (pendingTempoChange && pendingRoot.isNotEmpty()) rootName = pendingRoot;
    pendingTempoChange = 0;
    pendingTempo = 0;
    pendingRoot.clear();
    reloadGridCells();
    // Every start binds the cells: a mix read leaves a fresh server whose cells were never bound.
    if (!mixerServer) recreateMixerServer();
    if (!mixerServer) {
        startingPlayback = false;
        return;
    }
    preparePlayback();
    startingPlayback = false;
    playing = 1;
    sendMixerCommand(IRaveloxMixerServer::kStart, 0);
    ui->refreshControlButton(3);
    ui->repaint();
}

void QssAppRavelox::stop(int force) {
    if (!playing && !force) return;
    sendMixerCommand(IRaveloxMixerServer::kFadeOut, 0);
    awaitFade();
    sendMixerCommand(IRaveloxMixerServer::kReset, 0);
    playing = 0;
    if (IRaveloxMixerServer* server = mixerServer) {
        {
            SoundLock hold(sound);
            mixerServer = nullptr;
        }
        server->release();
    }
    if (closing) return;
    ui->refreshControlButton(3);
    ui->repaint();
}

void QssAppRavelox::awaitFade() {
    // Stopping resets the server, which cuts the sound where it stands: the block that fades it out is rendered
    // first, and played by the device (the blocks queued before it, then it). A device that has stopped asking
    // for blocks is not waited for long.
    if (!mixerServer) return;
    const int rate = sampleRate > 0 ? sampleRate : 44100;
    // The fade block and the blocks the device holds ahead of it (its ring and the backend's buffers).
    constexpr int blocks = 4 + 4 * 32;
    const auto limit = std::chrono::milliseconds(kFadeWaitMs + int64_t{blocks} * 1000 * std::max(1, blockFrames) / rate);
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!mixerServer->fadeDone() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void QssAppRavelox::saveTempoState() {
    for (int i = 0; i < 3; ++i) savedPlayPosition[i] = playPosition[i];
    samplesPerBarValue = samplesPerBar(sampleRate, tempo.bpm, tempo.beats, tempo.unit);
    ticksPerBarValue = ticksPerBar(tempo.beats, tempo.unit);
}

void QssAppRavelox::preparePlayback() {
    if (!grid) return;
    // The cells are bound through the selection; the user's comes back after (a dialog open on it acts on it).
    const int savedColumn = selectedColumn, savedRow = selectedRow;
    for (int row = 0; row < grid->rows; ++row) {
        for (int column = 0; column < grid->columns; ++column) {
            selectCell(column, row);
            mm_cellinfo* cell = cellAt(column, row);
            switch (cell->kind) {
                case kCellGlobalFx:
                    sendMixerCommand(IRaveloxMixerServer::kInstallFxSlot, 0);
                    break;
                case kCellTrackFx: {
                    const int slot = fxSlotOfCell(column, row, cell->kind);
                    if (slot >= 0) sendMixerCommand(IRaveloxMixerServer::kInstallFxSlot, slot);
                    break;
                }
                case kCellContent:
                    prepareContentCell(column, row);
                    sendMixerCommand(IRaveloxMixerServer::kBindSelectedCell, 0);
                    break;
                default:
                    break;
            }
        }
    }
    selectCell(savedColumn, savedRow);
}

void QssAppRavelox::prepareContentCell(int column, int row) {
    mm_cellinfo* cell = cellAt(column, row);
    AudioCacheEntry* entry = cell ? cell->data.cacheEntry : nullptr;
    if (!entry || (entry->kind != AudioCacheEntry::kRaw && entry->kind != AudioCacheEntry::kPlaceholder)) return;
    double ratio = 1.0;
    int pitch = 0;
    cellAdaptation(column, row, &ratio, &pitch);
    if (entry->kind == AudioCacheEntry::kRaw)
        prepareStreamUnit(cell, kUnity, ratio, pitch);
    else
        prepareSampleUnit(cell);
}

// ---- Units of the cells ----

QssBlockFormat mixerBlockFormat(const QssAppRavelox* app) {
    QssBlockFormat format;
    format.sampleRate = app->sampleRate;
    format.channels = app->channelCount;
    format.frames = app->blockFrames;
    format.samples = app->blockFrames * app->channelCount;
    format.bytes = format.samples * 4;
    return format;
}

QssFxP* QssAppRavelox::createStreamUnit(AudioCacheEntry* entry, int32_t gain, double tempoRatio, int pitchChange) {
    if (!entry || entry->kind != AudioCacheEntry::kRaw || !entry->raw || entry->size <= 0) return nullptr;
    StreamOpenRecord player{};
    fillStreamOpenParams(this, &player);
    QssFxPOpenRecord fxOpen;
    fxOpen.userData = sound;
    const QssBlockFormat format = mixerBlockFormat(this);
    QssAudioFormat target{32, sampleRate, channelCount, 0};
    QssGenericstreamOpenRecord record;
    record.memory = entry->raw;
    record.memorySize = entry->size;
    record.path = entry->path;
    record.midiPlayerRecord = &player;
    record.fxOpen = &fxOpen;
    record.blockFormat = &format;
    record.context = sound;
    record.targetFormat = &target;
    record.midiLevel = gain;
    record.audioLevel = gain;
    // A MIDI file from a pak of another tempo plays at the mix's, so that it keeps to the mix's bars, and is
    // moved into the mix's key.
    if (isMidiFile(entry)) {
        if (tempoRatio != 1.0 && tempo.bpm > 0) player.tempoOverride = tempo.bpm;
        player.transpose = pitchChange;
    }
    return createGenericstream(&record);
}

void QssAppRavelox::prepareStreamUnit(mm_cellinfo* cell, int32_t gain, double tempoRatio, int pitchChange) {
    if (!cell) return;
    CellVariableData& data = cell->data;
    if (data.contentUnit) {
        SoundLock hold(sound);
        if (auto* stream = dynamic_cast<QssAppLibGenericstream*>(data.contentUnit)) stream->seek(0);
        return;
    }
    QssFxP* unit = createStreamUnit(data.cacheEntry, gain, tempoRatio, pitchChange);
    {
        SoundLock hold(sound);
        data.contentUnit = unit;
    }
    // A new unit knows only its content: the cell's saved edits go first (a piece document replaces the
    // piece the settings are kept in), then every setting of the mix and the cell.
    applyCellOverrides(cell);
    applyMixSettings(cell);
}

void QssAppRavelox::prepareSampleUnit(mm_cellinfo* cell) {
    if (!cell) return;
    CellVariableData& data = cell->data;
    QssAppLibGenericstream* fresh =
        data.cacheEntry && data.cacheEntry->kind == AudioCacheEntry::kPlaceholder
            ? createCachedContentStream(this, data.cacheEntry->path)
            : nullptr;
    if (fresh && data.streamSkipMs > 0) fresh->seek(data.streamSkipMs);
    QssFxP* old = nullptr;
    {
        SoundLock hold(sound);
        old = data.memorySample;
        data.memorySample = fresh;
    }
    // The old unit goes only once the server holds the new one.
    if (old) {
        bindCellToServer(cell);
        old->release();
    }
}

// ---- FX texts ----

int QssAppRavelox::setCellFxText(mm_cellinfo* cell, const char* text, int length) {
    if (!cell) return -999;
    if (!text) text = "";
    const size_t available = std::strlen(text);
    const size_t n = length < 0 || static_cast<size_t>(length) > available ? available : static_cast<size_t>(length);
    if (n == 0 || std::memchr(text, '<', n)) {
        cell->data.contentPath = QvString(text, static_cast<int>(n));
        return 0;
    }
    const std::string name(text, n);
    int size = 0;
    unsigned char* bytes = context ? context->getFileSystem()->loadFile(name.c_str(), &size) : nullptr;
    if (!bytes) return -999;
    if (qvIsErrorResult(bytes)) return -999;
    cell->data.contentPath = QvString(reinterpret_cast<const char*>(bytes), size);
    qvFree(bytes);
    return 0;
}

void escapeOptionsText(QvString& text) { text = xmlEscapeText(text.c_str()).c_str(); }
