#pragma once
// The mixer application object: the grid of tracks and cells, the mix's settings, the content packs and what
// puts content into a cell and loads it. It is headless: everything it shows goes through IRaveloxUi, and
// the screen that hosts it supplies one. Message thread only; what the audio thread shares (the cells' cache
// entries and the slots' FX networks) changes under the sound-system lock, and the mix settings reach it as
// the snapshot the mixer server takes when told of a change (settingsChanged) and at every update.
//
// Mixer commands answer -999 while there is no mixer server.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/QvBase.h"
#include "base/QvString.h"
#include "composer/SharedClock.h"
#include "content/AudioCache.h"
#include "content/AudioGrid.h"
#include "mixer/IRaveloxMixerServer.h"
#include "mixer/IRaveloxUi.h"
#include "mixer/RaveloxComposition.h"
#include "mixer/RaveloxOptions.h"
#include "mixer/RaveloxPak.h"
#include "mixer/RaveloxRequests.h"

class QvContext;
class QssContext;
class QssHostMenuClass;
class QssAppLibHostinfo;
class QssFxM;
class QssMomDls;
struct StreamOpenRecord;
class QvGuiAdaptor;
class ListList;
class RaveloxMixes;
class RaveloxSkin;
class StringResource;
class QssAppLibGenericstream;
struct QssBlockFormat;
struct StreamOpenRecord;
class RaveloxRecorder;
class RaveloxNoteQueue;
class QssMomRLive;
class AudioCapture;
class QssRecordQueue;

struct QvTempo {
    int32_t bpm = 120;
    int32_t beats = 4;
    int32_t unit = 4;
};

// A grid laid out without a skin: row 0 holds the global FX cell (column 0) and the mix settings cell (column
// 1); each track is a row below it with its volume cell, its mute/solo cell, its content cells and its FX
// cell, in that order.
class RaveloxGridLayout : public AudioGrid {
public:
    void layout(int tracks, int cellsPerTrack);
};

// The application answers the item selectors it opens (IDialogItemSelector): the content browser reports as
// selector 3, which needs nothing more, since the browser has set the cell's file by then.
class QssAppRavelox : public QvBase, public IDialogItemSelector {
public:
    static constexpr const char* kPaksFolder = "quorvane/ravelox/paks";
    static constexpr const char* kRecordingsFolder = "quorvane/ravelox/recordings";
    static constexpr const char* kStringsPath = "quorvane/ravelox/strings.xml";
    static constexpr int kClearTextId = 480;

    // Composition parameters of the generative length.
    enum PieceParameter : int { kParamLengthUnit = 324, kParamLength = 15, kParamLengthRange = 16 };

    // Mixer commands that cells give.
    enum CellCommand : int {
        kCellCommandNone = 1,
        kCellCommandClear = 2,
        kCellCommandBrowse = 3,
        kCellCommandLock = 8,
        kCellCommandMenu = 12,
        kCellCommandTrigger = 13,
    };

    // The application for a surface; the adaptor (may be null) is where the skin draws.
    QssAppRavelox(QvContext* context, int width, int height, QvGuiAdaptor* adaptor = nullptr, IRaveloxUi* ui = nullptr);
    ~QssAppRavelox() override;

    // Start-up without an options file: one-shot prefix files, skin, host information, shared clock, audio
    // cache, the sound-system context's application list, the built-in and content archives, the pak scan and
    // the default pak. False when the mixer cannot start; on success the process-wide pointer is this.
    bool start(QssContext* soundContext);

    void setUi(IRaveloxUi* u) { ui = u ? u : &silentUi; }
    IRaveloxUi* getUi() const { return ui; }

    // ---- The surface and its skin ----
    // A new size loads the skin for it; the skin replaces the current one only when its grid has the same
    // geometry, and the cells keep their content. The same size does nothing. True when the skin changed.
    bool setSize(int width, int height);
    int getWidth() const { return width; }
    int getHeight() const { return height; }
    // The installed skin, or null when the grid is laid out without one.
    RaveloxSkin* getSkin() const { return skin.get(); }
    // How many skins were read (start-up and new sizes), whether installed or not.
    int skinLoadCount() const { return skinLoads; }
    // Loads the installed skin's pictures, unless the application is closing.
    void loadSkinImages();

    // ---- Grid ----
    // Without a skin the grid is laid out plainly (see RaveloxGridLayout); the track state follows the grid.
    void useGridLayout(int tracks, int cellsPerTrack);
    AudioGrid* getGrid() const { return grid; }
    mm_cellinfo* cellAt(int column, int row);
    int cellKind(int column, int row);
    // The track of a cell's row, or -1.
    int trackOfRow(int row) const;
    void selectCell(int column, int row) {
        selectedColumn = column;
        selectedRow = row;
    }
    mm_cellinfo* selectedCell() { return cellAt(selectedColumn, selectedRow); }

    // ---- Cell content ----
    // After leading blanks (and no-break spaces), a text starting with "[" or "-[" clears the content path;
    // any other text becomes it. The stream skip and skip state are cleared, a cell set while the microphone
    // dialog is open takes the micrec stream flag, and a content cell is reloaded. 2.
    int setCellFile(int column, int row, const char* path);
    // A content cell is unloaded, emptied, loses its track's loop lock and takes the skip state; a volume cell
    // goes back to volume 86, pan 64; an FX cell loses its text and network.
    void clearCell(int column, int row, int skipState);
    // Loads the cell's content through the audio cache; while the mix plays the cell also gets its units and is
    // bound again, so that it plays from its next bar line. 0; -999 when it cannot be loaded (the cell is marked
    // missing and "Problem loading file" shown, once per cell and file until the next mix opens: playing
    // loads every cell again).
    int loadCell(int column, int row);
    // The cells whose missing file was told since the mix opened, as "column,row,path".
    std::set<std::string> missingTold;
    void unloadCell(mm_cellinfo* cell);
    void unloadAllCells();
    // Tempo ratio (mix bpm / content bpm) and pitch change (-6..+5) for a content cell; 1 and 0 when its
    // content gives no tempo or root.
    void cellAdaptation(int column, int row, double* tempoRatio, int* pitchChange);
    // Builds the FX network of the cell's slot from the cell's text ("<..." inline, else a file) and installs
    // it; flag 1 also enables the slot. 0, or -999 when the text does not build (the slot is left empty).
    int loadFxNetwork(int column, int row, int flag);
    QssFxM* slotNetwork(int slot) const;
    // The FX slot of an FX cell of that kind (0 the global one, t + 1 track t), or -1.
    int fxSlotOfCell(int column, int row, int kind) const;
    // The DLS bank the user chose (options dls file), not owned here; null for the General MIDI bank.
    QssMomDls* userDlsBank = nullptr;
    // 0 when content of the path may be used in the current mix, else -999 (with alertFlag 1 after an alert).
    int checkPakPath(const char* path, int alertFlag, int ignored = 0);
    // The side files' tempo and root of a content file. False when none gives a tempo, and always for a
    // cell that streams.
    bool readContentTempo(RaveloxContentTempo& out, const char* path, int column = -1, int row = -1);
    // The audio cache's bar-length callback: owner is the application, tempo a QvTempo or null.
    static int barLengthCallback(void* owner, const void* tempo, const char* path, int frames, int32_t gain);
    // The audio cache's decode test.
    static int shouldDecodeContent(void* owner, const char* path, int column, int row);
    // The content list's file filter: owner is the application.
    static int contentFileFilter(void* owner, const char* name);

    // What tapping the selected cell opens: the tempo and root dialog, the master equaliser, the content
    // dialog, or the FX dialog of an FX cell's slot (the preset list when the slot has no unit).
    void runSelectedCellAction();
    // The content dialog of the selected cell, over the scratch values (copied from the cell).
    void openContentDialog();
    // The FX dialog's answer for the selected FX cell: 1 clears the slot, 2 and 3 open the slot editor on its
    // unit or its network, 4 turns the slot's FX on or off, 5 shows the preset list.
    void onFxDialogResult(int result);
    void editCellEffects();
    void editCellNetworkSets();
    void editCellComposition();
    // Releases the cells, takes the new format for the mixer and the cache, and loads the cells again.
    void setAudioBlockFormat(int rate, int channels);

    // ---- Cell settings ----
    void setSelectedCellHarmonizeWithOthers(int flag);
    void setSelectedCellOthersHarmonizeWithMe(int flag);
    void setSelectedCellPitchOffset(int offset);
    void setSelectedCellPitchValue(int rootChoice);
    // kind 7 scale rule, 5 harmony rule; cell null: the selected cell.
    void setCellRuleOverride(int kind, const char* text, int presetIndex, mm_cellinfo* cell = nullptr);
    int runCellContentCommand(int command);
    // Gives a cell's composition every mix setting: tempo, roots, pitch offset, harmonize flags, rule
    // overrides and generative length.
    void applyMixSettings(mm_cellinfo* cell);
    // Sets the cell's generative length on the composition, the playing piece included.
    void applyCellGenerativeLength(mm_cellinfo* cell, IRaveloxComposition* composition);
    // Gives a cell's new content unit the edits saved with the cell (its enabled network sets, effects and
    // piece document overrides).
    void applyCellOverrides(mm_cellinfo* cell);
    // The composition of a cell's content unit, or null.
    virtual IRaveloxComposition* cellComposition(mm_cellinfo* cell);

    // ---- Mix-wide settings ----
    void setTempoAndRoot(int bpm, const char* root);
    void setGlobalHarmony(int flag);
    void setStrictHarmony(int flag);
    bool isGlobalHarmony() const { return globalHarmony != 0; }
    bool isStrictHarmony() const { return strictHarmony != 0; }
    void setRuleOverride(int kind, const char* text, int presetIndex);
    void getRuleOverride(int kind, QvString* text, int* presetIndex) const;
    void setMasterVolume(int volume);
    // A track's level (0..127, with its gain from volumeGainTable) or pan (0..127, 64 the centre), clamped;
    // the server takes it from its next block.
    void setTrackVolume(int track, int volume);
    void setTrackPan(int track, int pan);
    int getMasterVolume() const { return masterVolume; }
    int32_t getMasterGain() const { return masterGain; }
    void setMicRecordBars(int bars);
    int sendMixerCommand(int command, intptr_t value = 0);
    // The catalogue text "rv_n"; empty when missing.
    const char* appText(int n) const;
    // The catalogue text of a name of our own (the program's own alerts); empty when missing.
    const char* namedText(const char* name) const;
    StringResource* getStrings() const { return strings.get(); }

    // ---- Mute, solo and the application's events ----
    // The track's mute/solo cell: its state goes between 0 and msmt (3 mute, 2 solo).
    void toggleMuteSolo(int track);
    // The store/recall cell: saves the tracks' states while msss is 0, gives them back while it is 1.
    void storeRecallMuteSolo();
    // A track sounds unless muted or another track is soloed; its cells go on in time either way.
    bool trackSounds(int track) const;
    // The periodic update: a mix recording that has run out ends, its queued audio
    // goes to the encoder, the microphone's input to its file, and the note-ons the server queued while a
    // visualiser was shown reach the user interface as 0x7FFF86FB events (note * 256 + velocity).
    void update();
    // The waiting open request (RaveloxPendingOpen.h), when there is one: a mix URL opens as one, playing
    // when the request asks for it; anything else opens as mix data under the request's name.
    void takePendingOpen();
    // 0x7FFF86F4 (1 plays, 0 stops with force), 0x7FFF86F9 (closes the main menu, then plays) and 0x7FFF86FB
    // (a note for the visualiser). True when the event was one of these.
    bool handleEvent(int code, intptr_t data);
    // Posts 0x7FFF86F4 with the value to the application through the user interface: true.
    bool postValueEvent(intptr_t value);
    static constexpr int kEventPlayStop = 0x7FFF86F4;
    static constexpr int kEventCloseMenuAndPlay = 0x7FFF86F9;
    static constexpr int kEventNoteOn = 0x7FFF86FB;
    static constexpr int kNoteQueueLength = 256;
    // The cells' note-ons on their way from the audio thread (made with the application).
    RaveloxNoteQueue* noteQueue() const { return notes.get(); }
    // The MIDI renderer that plays touches (made at start): what it holds up to the render time plus one block
    // goes to the tap tracks each block. The render time (ms on the renderer's time base) is written by the
    // user interface.
    QssMomRLive* liveRenderer() const { return liveInput; }
    void setRenderTime(int32_t ms) { renderTime.store(ms, std::memory_order_relaxed); }
    int32_t currentRenderTime() const { return renderTime.load(std::memory_order_relaxed); }
    // A short message for channel 1 of the live renderer at the current render time; false before start.
    bool sendLiveMessage(int status, int data1, int data2);
    static constexpr int kTapTrackRule = 9;
    bool isTapTrack(int t) const { return t >= 0 && static_cast<size_t>(t) < trackRule.size() && trackRule[static_cast<size_t>(t)] == kTapTrackRule; }
    // The recording operations; made on first use.
    RaveloxRecorder& recorder();
    // The mix recording's queue and the encoder's frames per block while an audio recording runs, else null
    // and 0 (the mixer server fills its blocks when playback starts).
    QssRecordQueue* mixRecordQueue() const;
    int mixRecordEncoderFrames() const;
    // The microphone capture while one exists (the mixer server releases its hold after the count-in).
    AudioCapture* micCapture() const;

    // ---- Paks ----
    void scanPaks();
    const std::vector<RaveloxPak>& getPaks() const { return paks; }
    // The records themselves, for the new-mix dialog's check marks and list flags.
    std::vector<RaveloxPak>& editPaks() { return paks; }
    const RaveloxPak* findPakByFolder(const char* folderName) const;
    // Makes the pak named (display name, folder path or folder name) current; when none matches, the default
    // pak (or none) becomes current and the answer is false.
    bool selectPak(const char* name, int takeRootAndTempo);
    const RaveloxPak* currentPak() const { return hasCurrentPak ? &pak : nullptr; }
    const char* defaultPakPath() const;

    // ---- Playback and the mixer server ----
    // Applies a pending tempo and root, reloads every cell, makes a server when there is none, binds every cell
    // to it and starts it. The arguments are kept for the callers and not used.
    void play(int flags = 0, int second = 0);
    // Fades out (the audio thread renders the fading block first), resets and releases the server when playing,
    // or always when forced.
    void stop(int force = 0);
    bool isPlaying() const { return playing != 0; }
    IRaveloxMixerServer* getMixerServer() const { return mixerServer; }
    // The server through the factory, initialised for this application; null when none can be made.
    IRaveloxMixerServer* createMixerServer();
    void deleteMixerServer();
    // 0, or -1 when no server could be made.
    int recreateMixerServer();
    // The master equaliser: one unit, made with the first server (or the first edit, if that comes first) from
    // the kept fxeq text, and installed in every server. Its editor's changes reach it directly. Null only when
    // it cannot be made.
    QssFxP* getMasterEqualiser() const { return masterEqualiser; }
    QssFxP* masterEqualiserUnit();
    void installMasterEqualiser(IRaveloxMixerServer* server);
    // Every cell, in grid order and selected in turn, bound to the server: FX slots installed, content cells
    // given fresh units and bound (empty ones too).
    void preparePlayback();
    // A content cell's units for play: a stream unit of its raw entry with the adaptation to the mix, or a file
    // stream of a streamed file.
    void prepareContentCell(int column, int row);
    // Rewinds the cell's stream unit, or makes one from its raw cache entry with the adaptation; a new unit gets
    // the cell's overrides and the mix settings.
    void prepareStreamUnit(mm_cellinfo* cell, int32_t gain, double tempoRatio, int pitchChange);
    // A new file stream over the cell's streamed file, at its stream skip; the old one released.
    void prepareSampleUnit(mm_cellinfo* cell);
    // The stream unit of a raw cache entry's bytes; null when none can be made.
    virtual QssFxP* createStreamUnit(AudioCacheEntry* entry, int32_t gain, double tempoRatio, int pitchChange);
    void saveTempoState();
    // Every FX cell's network rebuilt from its text (disabled flags kept), every content cell emptied of its
    // overrides when it has no content, and loaded.
    void reloadGridCells();
    // The cell's FX text: inline ("<...", or empty) as it stands, else read from the file it names. 0, or -999
    // when the file cannot be read (the cell keeps its text).
    int setCellFxText(mm_cellinfo* cell, const char* text, int length);

    // ---- Content handling ----
    // Fills the list from a folder: the given one, else the list's own (takeListFolder 1), else the last
    // content folder or, when that is gone, the current pak's. The pak-home row leads.
    void listPakFolder(ListList* list, const char* folder, int takeListFolder, int flags);
    // The one-entry, null-terminated extra-entry table (the pak-home label).
    const char* const* makePakFolderExtraEntries(const char* folder);
    // 0 for the "messages" folder directly inside a pak, else 1.
    static int hidePakMessagesFilter(void* context, const char* path);
    int startContentPreview(const char* path);
    // True when a preview was playing (it is stopped and gone).
    static bool stopContentPreview();
    static const char* contentPreviewPath();
    void openSampleBrowser();
    void browseCellContent();
    void setSelectedCellFile(const char* path);
    void reloadCellContent(int column, int row);
    // A file moved (a recording renamed): every content cell that named it names the new path, and a loaded
    // one is loaded from there. How many cells did.
    int moveCellContent(const char* from, const char* to);
    void showCellContentMenu();
    // Opens a pop-up menu; without a callback the items' texts are resolved first.
    void showPopupMenu(int menuId, const RaveloxMenuItem* items, int titleTextId, intptr_t valueA, intptr_t valueB,
                       const int* position, RaveloxMenuCallback callback, int dialog = 0);
    void resolveMenuTexts(std::vector<RaveloxMenuItem>& items);
    static int cellContentMenuHandler(RaveloxMenuCall& call);
    static const RaveloxMenuItem* cellContentMenuItems();
    const char* pakHomeLabel();

    // ---- Mixes from outside: the shells, the plug-in, dropped texts and the new-mix dialog ----
    // The mix files' operations over this application (opening, saving, new mixes, the mix list).
    RaveloxMixes& mixes() const { return *mixFiles; }
    // A share-URL text found anywhere in the text; with importConfirmation a mix that carries words or tunes
    // asks whether to take its words. 0, a negative code ("Import failed" shown), 2 when it holds no mix URL.
    int importMixText(const char* text, bool importConfirmation);
    // A mix from its bytes (a negative length: a NUL-terminated text) under the name; 0 or -1.
    int openMixData(const char* name, const char* data, int length = -1);
    // 0 opened (and playing with playAfterOpen), -1 refused, 2 no mix URL.
    int openMixUrl(const char* text, bool playAfterOpen);
    // What the new-mix dialog ended with, for the pak it left in chosenPak: 1 an empty mix with a synth track,
    // 2 a random mix, 3 the mix list to take a template from; -1, or no pak, nothing. The result.
    int onNewDialogResult(int result);
    // The pak the new-mix dialog chose, one of getPaks(); a scan of the paks clears it.
    const RaveloxPak* chosenPak = nullptr;

    // ---- The application's state and the first start (QssAppRaveloxState.cpp) ----
    // The state text, which a host keeps for the application (the plug-in's chunk), is one element:
    //     <rvstate mode="0" path="quorvane/ravelox/paks/QV_GenMix1_DMaj/Example-GenMix1-A.ravelox"
    //              pack="quorvane/ravelox/paks/QV_GenMix1_DMaj"/>
    // mode is the view (0 the mixer, 1 the pak's mix list), path the mix path and pack the current pak's
    // folder path (empty without one); both texts are XML-escaped.
    QvString saveAppState() const;
    // A state text (length bytes; it comes from outside): its three attributes are read wherever they stand.
    // The mix of path opens when path names a ".ravelox" inside the Documents tree or the mounted archives
    // (its User_Content copy, where every mix is saved, when the path itself is not found); otherwise pack is
    // selected (the default pak when it names none). Then the mode is restored. A path that is absolute, has
    // a ".." part, a backslash or a colon, or is over mixfiles::kMaxMixPathBytes bytes opens nothing.
    // A null or empty text is the first start: stand-alone the newest autosave opens (loadAutosave), else
    // the starter mix opens and plays; in the plug-in form the starter opens stopped and the autosave stays.
    // Before start the text waits for it.
    void readAppState(const char* text, int length);
    // Opens the newest ".autosave" of User_Content, which opening deletes, without playing. False when there
    // is none or it does not open.
    bool loadAutosave();
    // Set by the window's plug-in form: a host owns the state, so there is no autosave and nothing plays by
    // itself.
    bool pluginForm = false;
    // Set by a null or empty state text.
    bool noState = false;
    static constexpr const char* kStarterMix = "quorvane/ravelox/paks/QV_GenMix1_DMaj/Example-GenMix1-A.ravelox";

    const char* getName() const override { return "QssAppRavelox"; }

    // ---- Soft keys, the More menu's texts, the open editors ----
    // While 1 the application drives the host's soft keys; start sets it.
    int hostMenuFlag = 0;
    // The soft-key menu of the sound-system context (null before start).
    QssHostMenuClass* getHostMenu() const;
    // With a host menu and the flag set, the six values go to its setSoftKeys, whose answer comes back;
    // otherwise the keys stay as they were (0). The screen sets the application's own keys through this.
    intptr_t setHostSoftKeys(const char* name1, const char* label1, int command1, const char* name2,
                             const char* label2, int command2);
    // Clears the host's soft keys (before an editor of the application sets its own).
    void clearHostSoftKeys();
    // The text of an item of the More menu: the catalogue entry of its text id; "" when there is none.
    const char* moreMenuItemText(const RaveloxMenuItem& item) const;
    // The editors that stand in for the grid while open, each recorded by the user interface that opens it
    // and cleared when it closes (not owned): the FX slot editor and the master equaliser's editor. Painting,
    // the periodic tick, keys and soft keys leave the grid alone while one is open.
    QvBase* fxSlotEditor = nullptr;
    QvBase* equaliserEditor = nullptr;
    bool isEditorOpen() const { return fxSlotEditor != nullptr || equaliserEditor != nullptr; }
    // The open FX slot editor goes without its text; nothing when none is open.
    void closeFxSlotEditor() {
        if (fxSlotEditor) ui->closeFxSlotEditor();
    }
    static constexpr int kContentBrowserSelector = 3;
    void dialogItemSelected(int selectorId, int row, const char* text) override;

    // Shows the current pak's splash images.
    void showPakSplash();

    // ---- Fields of the mix ----
    QvTempo tempo;
    QvString rootName = "C";
    // A tempo and root change the tempo and root dialog leaves for the next start of playback.
    int pendingTempoChange = 0;
    int pendingTempo = 0;
    QvString pendingRoot;
    int64_t samplesPerBarValue = 0;  // at the mixer's rate and the mix tempo
    int32_t ticksPerBarValue = 0;
    int locationRead = 0;
    int mixFormatVersion = 0;
    int loading = 0, busy = 0, templateMix = 0, fromMix = 0;
    int viewMode = 0;
    int mixRecordMode = 0;
    // The mix's visual settings (new mixes copy the visd options).
    RaveloxVisualOptions visual;
    QvString customWords, pendingCustomWords;
    int fullContentNames = 0;
    int touch = 0, keyboard = 0;
    QvString versionText;
    int offlineMixdown = 0;
    // Set here and counted down by the mixer server's blocks.
    std::atomic<int> countInFrames{0};
    std::atomic<int> recordFramesLeft{0};
    RaveloxPak pak;
    bool hasCurrentPak = false;
    QvString pakLabel;
    QvString mixBaseName, mixPath, displayName, saveAsName;
    int msmt = 3;
    // The volume cells show and set the pan in place of the volume (the volume/pan toggle of row 0).
    bool volumeCellsShowPan = false;
    int msss = 0;
    int globalLockColumn = -1;
    int globalHarmony = 1;
    int strictHarmony = 0;
    QvString scaleRuleText, harmonyRuleText;
    int scaleRulePreset = 0, harmonyRulePreset = 0;
    int sampleRate = 22050;  // the audio setting's until a format is set
    int channelCount = 2;
    int blockFrames = 1024;
    int playing = 0;
    int masterVolume = 127;
    int32_t masterGain = 1 << 24;
    int closing = 0;
    int selectedColumn = -1, selectedRow = -1;
    int micDialogOpen = 0;
    int gridMode = 0;
    RaveloxOptions options;
    QvString skinPrefix, fixedOptionsPrefix;
    QvString lastContentFolder;
    int pendingContentAction = -1;
    int64_t playPosition[3] = {}, savedPlayPosition[3] = {};

    // Lists: the mix list, the content list and the one shown; the list row remembered per grid row; the
    // content browser's last choice per track (-1: none).
    std::unique_ptr<ListList> mixList, contentList;
    ListList* currentList = nullptr;
    // The mix list's mode (0 normal, 1 delete), whether its options entry is unfolded, and the mix it selects
    // after every refresh (the one last opened from it or saved). Its rows and their selection are those of
    // the gadget the screen gives it (ListList::setListGadget); without one nothing is selected.
    int mixListMode = 0;
    bool mixListOptionsUnfolded = false;
    QvString mixListSelection;
    std::vector<int> rememberedListRows;
    std::vector<int> lastBrowserIndex;

    // Tracks (track count entries; the FX slots one more: 0 global, t + 1 track t).
    std::vector<int> trackVolume, trackGain, trackPan, trackRule, trackMuteSolo, trackSavedMuteSolo, trackLocked;
    std::vector<int> fxDisabled;

    // The content dialog's scratch values: generative bars and range, repeat count and range.
    int scratchGenerativeBars = 0, scratchGenerativeRange = 0, scratchRepeatCount = 1, scratchRepeatRange = 0;

    QvContext* getContext() const { return context; }
    QssContext* getSoundContext() const { return sound; }
    AudioCache* getAudioCache() const { return cache.get(); }
    SharedClock* getSharedClock() const;

private:
    std::unique_ptr<RaveloxSkin> loadSkinForSurface();
    void installSkin(std::unique_ptr<RaveloxSkin> fresh);
    void resizeTracks();
    void readOneShotPrefixes();
    void loadStrings();
    void mountContentZips();
    void refuse(int alertFlag, int messageId);
    void updateBarFigures();
    void awaitFade();
    void openCellEditor(int dialog);
    void installSlotNetwork(int slot, QssFxM* network);
    void applyRules(mm_cellinfo* cell, IRaveloxComposition* composition);
    void forEachComposition(void (*apply)(QssAppRavelox* app, mm_cellinfo* cell, IRaveloxComposition* c));
    // The pak a path lies in ("quorvane/ravelox/paks/<folder>/..."), or null.
    const RaveloxPak* pakOfPath(const char* path) const;
    void toggleTrackLock(int column, int row);
    void applyAppState(const std::string& text);
    // Whether some content cell names content: a mix worth an autosave.
    bool mixHasContent();

    QvContext* context;
    QssContext* sound = nullptr;
    QvGuiAdaptor* adaptor;
    int width, height;
    IRaveloxUi silentUi;
    IRaveloxUi* ui;
    std::unique_ptr<RaveloxSkin> skin;
    int skinLoads = 0;
    std::unique_ptr<RaveloxGridLayout> plainGrid;
    AudioGrid* grid = nullptr;
    std::unique_ptr<StringResource> strings;
    QssAppLibHostinfo* hostinfo = nullptr;
    // The clock is made final here so that owning it by value needs no virtual destructor.
    struct OwnClock final : SharedClock {
        using SharedClock::SharedClock;
    };
    std::optional<OwnClock> ownClock;
    AudioCacheFormat cacheFormat;
    std::unique_ptr<AudioCache> cache;
    std::vector<QssFxM*> slotNetworks;
    std::vector<RaveloxPak> paks;
    RaveloxOmbrileComposition ombrile;
    bool started = false;
    QvString defaultBaseMixName;  // the fixed options' base name of new mixes
    IRaveloxMixerServer* mixerServer = nullptr;
    QssFxP* masterEqualiser = nullptr;
    bool startingPlayback = false;
    // Binds a cell's slot of the server to what the cell holds now.
    void bindCellToServer(mm_cellinfo* cell);
    struct FileDialogReceiver final : IFileDialogResult {
        QssAppRavelox* app = nullptr;
        void fileDialogResult(int result, const char* path) override;
    } fileDialogReceiver;
    QvString pakHome;
    const char* pakExtraTable[21] = {};
    std::unique_ptr<RaveloxNoteQueue> notes;
    QssMomRLive* liveInput = nullptr;
    std::atomic<int32_t> renderTime{0};
    std::unique_ptr<RaveloxRecorder> recording;
    std::unique_ptr<RaveloxMixes> mixFiles;
    // A state text read before start, applied at its end.
    std::optional<std::string> pendingState;
};

// The open record of a stream unit from the mixer's audio format and sound context; with a bank of the user's
// own, its bank fields too (so the players skip the General MIDI bank).
void fillStreamOpenParams(const QssAppRavelox* app, StreamOpenRecord* out);

// The running mixer application (of several, the one started last that still runs), or null. An application's
// own window asks for its own mixer, never this.
QssAppRavelox* raveloxApplication();

// The mixer's block format: its rate, channels and frames per block in 32-bit samples.
QssBlockFormat mixerBlockFormat(const QssAppRavelox* app);
// XML-escapes an FX text for an options-file attribute.
void escapeOptionsText(QvString& text);
// A generic stream unit over a content file the audio cache left to be streamed; null when it cannot be made.
QssAppLibGenericstream* createCachedContentStream(QssAppRavelox* app, const char* path);
