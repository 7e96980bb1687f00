#include "mixer_ui/RaveloxRecordDialogs.h"

#include <cstring>
#include <vector>

#include "base/QvFile.h"
#include "base/QvPlatform.h"
#include "content/ContentNames.h"
#include "content/AudioGrid.h"
#include "midi/QssMom.h"
#include "midi/QssMomR.h"
#include "mixer/QssAppRavelox.h"
#include "mixer/RaveloxMixFiles.h"
#include "mixer/RaveloxOfflineMixdown.h"
#include "mixer/RaveloxRecorder.h"
#include "mixer_ui/RaveloxListView.h"
#include "mixer_ui/RaveloxRecordSettings.h"
#include "mixer_ui/RaveloxScreen.h"
#include "sound/QssContext.h"
#include "sound/QssRecordingNames.h"
#include "sound/QssStreamRecord.h"
#include "ui/QvEmail.h"
#include "ui/QvGadget.h"
#include "ui/QvGadgetList.h"
#include "ui/QvGraphics.h"
#include "ui/QvGuiAdaptor.h"
#include "ui/QvHostSurface.h"
#include "ui/QvKeys.h"
#include "ui/StringResource.h"

namespace {

bool isCloseKey(uint32_t code) {
    return code == QV_KEY_ESCAPE || code == QV_KEY_SOFT_OK || code == QV_KEY_SOFT_CANCEL;
}

// A recording the decoders can read (the microphone's list).
int audioFileFilter(void*, const char* name) {
    const char* dot = name ? std::strrchr(name, '.') : nullptr;
    return dot && dot[1] && isAudioCacheExtension(nullptr, dot) ? 1 : 0;
}

// The dialog a confirmation answers, looked up again when the answer comes: a dialog gone meanwhile (its
// screen closing) is not touched.
template <class Dialog>
Dialog* resolveDialog(const QvWidgetHandle& handle) {
    QvWidget* w = handle.surface ? handle.surface->resolve(handle.serial) : nullptr;
    auto* d = dynamic_cast<Dialog*>(w);
    return d && !d->isClosing() ? d : nullptr;
}

struct StopNow final : IQvAlertResult {
    explicit StopNow(QvWidgetHandle h) : dialog(h) {}
    void alertResult(int, bool confirmed) override {
        RaveloxMicRecordDialog* d = confirmed ? resolveDialog<RaveloxMicRecordDialog>(dialog) : nullptr;
        delete this;
        if (!d) return;
        d->stopRecording();
        if (QssAppRavelox* app = d->app()) app->recorder().stopPreview();
        d->close();
    }
    QvWidgetHandle dialog;
};

struct Unlink final : IQvAlertResult {
    Unlink(QvWidgetHandle h, std::string path) : dialog(h), path(std::move(path)) {}
    void alertResult(int, bool confirmed) override {
        RaveloxRecordingsDialog* d = confirmed ? resolveDialog<RaveloxRecordingsDialog>(dialog) : nullptr;
        const std::string p = path;
        delete this;
        if (d) d->deleteConfirmed(p);
    }
    QvWidgetHandle dialog;
    std::string path;
};

struct ReadyToMixdown final : IQvAlertResult {
    explicit ReadyToMixdown(QvWidgetHandle h) : dialog(h) {}
    void alertResult(int, bool confirmed) override {
        RaveloxMixdownRecordDialog* d = resolveDialog<RaveloxMixdownRecordDialog>(dialog);
        delete this;
        if (d) d->runOfflineMixdown(confirmed);
    }
    QvWidgetHandle dialog;
};

struct LiveRecord final : IQvAlertResult {
    explicit LiveRecord(QvWidgetHandle h) : dialog(h) {}
    void alertResult(int, bool confirmed) override {
        RaveloxMixdownRecordDialog* d = confirmed ? resolveDialog<RaveloxMixdownRecordDialog>(dialog) : nullptr;
        delete this;
        if (d) d->startLiveRecording();
    }
    QvWidgetHandle dialog;
};

// The part of a path after its last '/'.
std::string fileNameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A name a recording may be renamed to: not empty, and staying in its folder.
bool acceptableName(const char* text) {
    return text && *text && !std::strchr(text, '/') && !std::strstr(text, "..");
}

}  // namespace

// ---------------------------------------------------------------- the shared part

RaveloxRecordingsDialog::RaveloxRecordingsDialog(RaveloxScreen& s)
    : QvStdDialog(s.getHostSurface()), screen(s), list(4, nullptr, s.getContext(), "[NONE]", "[RANDOM]", "[RECORD]") {
    okSoftKey = nullptr;
    cancelSoftKey = nullptr;
}

RaveloxRecordingsDialog::~RaveloxRecordingsDialog() {
    list.setListGadget(nullptr);
    view.reset();
    if (rowFont) rowFont->release();
}

QssAppRavelox* RaveloxRecordingsDialog::app() const { return screen.getApp(); }

void RaveloxRecordingsDialog::setUpHostSoftKeys() {
    // The host shows no keys while a recordings dialog is on top.
    if (qvDialogHostHooks().setSoftKeys)
        qvDialogHostHooks().setSoftKeys(this, nullptr, QV_KEY_SOFT_OK, nullptr, QV_KEY_SOFT_OK);
}

bool RaveloxRecordingsDialog::handleEvent(QvKeyEvent* event) {
    if (!event || isClosing()) return false;
    if (isCloseKey(event->code)) {
        closeRequest();
        return true;
    }
    return QvDialog::handleEvent(event);
}

void RaveloxRecordingsDialog::hideClipboard() {
    hideGadget("clipboardbutton");
    hideGadget("clipboardtext");
}

void RaveloxRecordingsDialog::bindList() {
    recordingsList = findList("recordingslist");
    if (recordingsList) {
        view = std::make_unique<RaveloxListView>(recordingsList, ContentListKind::Other, app()->getSkin());
        // The rows are drawn in the list's own size, which the layout scales with the dialog.
        if (QvGuiAdaptor* adaptor = getGuiAdaptor()) rowFont = adaptor->getFont(recordingsList->getFontSize(), true);
        view->setFonts(rowFont, rowFont);
        list.setListGadget(view.get());
    }
    list.setSortByDate(1);
    if (folderPath().isEmpty()) folderPath() = QssAppRavelox::kRecordingsFolder;
    refill();
    list.select(0, false);
}

void RaveloxRecordingsDialog::refill() {
    list.fillFromFolder(folderPath().c_str(), fileFilter(), app(), nullptr,
                        ListList::kRescan | ListList::kNoParent | ListList::kNoSubfolders, nullptr);
}

void RaveloxRecordingsDialog::onStatus(QvGadget* gadget, int code) {
    if (code != QV_STATUS_LIST_ACTIVATED || !gadget || gadget != recordingsList) return;
    const char* name = list.selectedName();
    if (name && name[0] == '(') list.selectParentEntry();
}

void RaveloxRecordingsDialog::deleteSelected() {
    QssAppRavelox* a = app();
    if (!a || list.selectedIndex() < 0) return;
    a->recorder().stopPreview();
    QvString path;
    if (!list.selectedPath(path)) return;
    const QvString absolute = getDocumentsFilePath(getContext(), path.c_str());
    confirmDeleteFile(screen, new Unlink(getHandle(), absolute.c_str()));
}

void RaveloxRecordingsDialog::deleteConfirmed(const std::string& absolutePath) {
    QssAppRavelox* a = app();
    if (!a) return;
    if (deleteFileOrFolder(getContext(), absolutePath.c_str()) != 0) {
        a->getUi()->showAlert(a->appText(27), a->appText(28));
        return;
    }
    // The side file's tempo and root belong to the recording alone.
    const std::string meta = recordingMetaPath(absolutePath.c_str());
    if (!meta.empty()) deleteFileOrFolder(getContext(), meta.c_str());
    const int row = list.selectedIndex();
    refill();
    const int rows = list.itemCount();
    if (rows <= 0) return;
    list.select(row < rows ? row : rows - 1, false);
}

void RaveloxRecordingsDialog::renameSelected() {
    QssAppRavelox* a = app();
    QvString path;
    if (!a || !list.selectedPath(path)) return;
    QvString base, extension;
    splitFileNameExtension(fileNameOf(path.c_str()).c_str(), base, extension);
    QvEditTextRequest request;
    request.title = a->appText(93);
    request.text = base.c_str();
    request.result = this;
    showEditTextDialog(renameParent(), request);
}

void RaveloxRecordingsDialog::editTextDialogResult(bool confirmed, int, const char* text) {
    QssAppRavelox* a = app();
    if (!confirmed || !text || !a || isClosing()) return;
    QvString path;
    if (!list.selectedPath(path)) return;
    const std::string from = path.c_str();
    const size_t slash = from.rfind('/');
    // A name that would leave the folder, or none, moves nothing: the recording stays where it is.
    if (!acceptableName(text) || slash == std::string::npos) {
        a->getUi()->showAlert(a->appText(532), a->appText(529));
        return;
    }
    QvString base, extension;
    splitFileNameExtension(fileNameOf(from).c_str(), base, extension);
    std::string to = from.substr(0, slash + 1) + text;
    if (extension.isNotEmpty()) to += std::string(".") + extension.c_str();
    a->recorder().stopPreview();
    const QvString oldAbsolute = getDocumentsFilePath(getContext(), from.c_str());
    const QvString newAbsolute = getDocumentsFilePath(getContext(), to.c_str());
    // The copy refuses a name that is taken, so a rename never overwrites another recording.
    if (to != from && a->mixes().renameFileByCopy(oldAbsolute.c_str(), newAbsolute.c_str(), false) == 0) {
        const std::string oldMeta = recordingMetaPath(oldAbsolute.c_str());
        const std::string newMeta = recordingMetaPath(newAbsolute.c_str());
        QvStatInfo info;
        if (!oldMeta.empty() && !newMeta.empty() && statPath(oldMeta.c_str(), &info) == 0)
            renameFile(getContext(), oldMeta.c_str(), newMeta.c_str());
        // The cells that play the recording follow it.
        a->moveCellContent(from.c_str(), to.c_str());
    }
    refill();
    list.selectByName(to.c_str(), true);
}

void RaveloxRecordingsDialog::togglePreview() {
    QssAppRavelox* a = app();
    if (!a || a->recorder().stopPreview()) return;
    QvString path;
    if (list.selectedPath(path))
        a->recorder().previewRecording(getDocumentsFilePath(getContext(), path.c_str()).c_str());
}

void confirmDeleteFile(RaveloxScreen& screen, IQvAlertResult* result) {
    QssAppRavelox* app = screen.getApp();
    if (!app) {
        if (result) result->alertResult(0, false);
        return;
    }
    screen.showAlertOkCancel(result, 0, app->appText(512), app->appText(513));
}

bool canSendEmail() { return true; }

// ---------------------------------------------------------------- the microphone

RaveloxMicRecordDialog::RaveloxMicRecordDialog(RaveloxScreen& s) : RaveloxRecordingsDialog(s) {
    if (QssAppRavelox* a = app()) a->micDialogOpen = 1;
}

RaveloxMicRecordDialog::~RaveloxMicRecordDialog() { leaveGrid(); }

void RaveloxMicRecordDialog::close() {
    // The grid is the user's again as soon as the dialog closes, not a tick later when it goes.
    leaveGrid();
    RaveloxRecordingsDialog::close();
}

void RaveloxMicRecordDialog::leaveGrid() {
    if (QssAppRavelox* a = app()) {
        a->micDialogOpen = 0;
        a->gridMode = 0;
    }
}

QvString& RaveloxMicRecordDialog::folderPath() { return app()->options.micrec.folderpath; }
ListList::FileFilter RaveloxMicRecordDialog::fileFilter() const { return &audioFileFilter; }
QvWidget* RaveloxMicRecordDialog::renameParent() { return &screen; }

bool RaveloxMicRecordDialog::build() {
    QssAppRavelox* a = app();
    if (!a || !QvStdDialog::build(&screen, kLayout, nullptr)) return false;
    titleGadget = findText("titletext");
    if (titleGadget) savedTitle = titleGadget->getText();
    okButton = findButton("okbutton");
    recordButton = findButton("recordbutton");
    stopButton = findButton("stopbutton");
    deleteButton = findButton("deletebutton");
    clipboardButton = findButton("clipboardbutton");
    renameButton = findButton("renamebutton");
    previewButton = findButton("previewbutton");
    settingsButton = findButton("settingsbutton");
    hideClipboard();
    bindList();
    // A recording left running belongs to no cell.
    a->recorder().stopMicRecording(0);
    showIdle();
    return true;
}

void RaveloxMicRecordDialog::showIdle() {
    showGadget("recordbutton");
    hideGadget("stopbutton");
    if (titleGadget) titleGadget->setText(savedTitle.c_str());
    recordingShown = false;
}

void RaveloxMicRecordDialog::closeRequest() {
    QssAppRavelox* a = app();
    if (!a || isClosing()) return;
    AudioCapture* capture = a->recorder().capture();
    if (capture && capture->isRecording()) {
        screen.showAlertOkCancel(new StopNow(getHandle()), 0, "Closing the dialog now will stop the recording",
                                 "Do you want to stop your recording early?");
        return;
    }
    a->recorder().stopPreview();
    close();
}

void RaveloxMicRecordDialog::recordToggle() {
    QssAppRavelox* a = app();
    AudioCapture* capture = a->recorder().capture();
    if (capture && capture->isRecording()) {
        stopRecording();
        return;
    }
    // A start that failed leaves the dialog idle: it does not show a recording that is not there.
    if (a->recorder().toggleMicRecording() != 0 || !capture || !capture->isRecording()) {
        screen.showAlert(a->namedText("mic_not_started"), a->namedText("mic_not_started_why"));
        return;
    }
    hideGadget("recordbutton");
    showGadget("stopbutton");
    if (titleGadget) titleGadget->setText(kRecordingTitle);
    recordingShown = true;
}

void RaveloxMicRecordDialog::stopRecording() {
    QssAppRavelox* a = app();
    if (!a) return;
    a->recorder().stopMicRecording(1);
    showIdle();
    refill();
    screen.repaint();
}

void RaveloxMicRecordDialog::onGadgetPressed(QvWidget* gadget) {
    if (!gadget || isClosing() || !app()) return;
    if (gadget == okButton)
        closeRequest();
    else if (gadget == recordButton)
        recordToggle();
    else if (gadget == stopButton)
        stopRecording();
    else if (gadget == deleteButton)
        deleteSelected();
    else if (gadget == renameButton)
        renameSelected();
    else if (gadget == previewButton)
        togglePreview();
    else if (gadget == settingsButton)
        createMicRecordSettingsDialog(screen);
}

RaveloxMicRecordDialog* createMicRecordDialog(RaveloxScreen& screen) {
    return openOverScreen<RaveloxMicRecordDialog>(screen);
}

// ---------------------------------------------------------------- the mix

RaveloxMixdownRecordDialog::RaveloxMixdownRecordDialog(RaveloxScreen& s) : RaveloxRecordingsDialog(s) {}

QvString& RaveloxMixdownRecordDialog::folderPath() { return app()->options.mixrec.folderpath; }
ListList::FileFilter RaveloxMixdownRecordDialog::fileFilter() const { return &QssAppRavelox::contentFileFilter; }

bool RaveloxMixdownRecordDialog::build() {
    QssAppRavelox* a = app();
    if (!a || !QvStdDialog::build(&screen, kLayout, nullptr)) return false;
    okButton = findButton("okbutton");
    mixdownButton = findButton("mixdownbutton");
    stopButton = findButton("stopbutton");
    recordButton = findButton("recordbutton");
    deleteButton = findButton("deletebutton");
    clipboardButton = findButton("clipboardbutton");
    emailButton = findButton("emailbutton");
    renameButton = findButton("renamebutton");
    previewButton = findButton("previewbutton");
    settingsButton = findButton("settingsbutton");
    midiCheckbox = findCheckbox("midirecord");
    audioCheckbox = findCheckbox("audiorecord");
    hideClipboard();
    if (!canSendEmail()) {
        hideGadget("emailbutton");
        hideGadget("emailtext");
    }
    syncRecordMode();
    bindList();
    a->recorder().stopMixdownIfRecording();
    showAsking(false);
    return true;
}

void RaveloxMixdownRecordDialog::syncRecordMode() {
    const bool midi = app()->options.mixrec.recmode == 1;
    if (midiCheckbox) midiCheckbox->setChecked(midi ? 1 : 0);
    if (audioCheckbox) audioCheckbox->setChecked(midi ? 0 : 1);
}

void RaveloxMixdownRecordDialog::showAsking(bool on) {
    if (on) {
        showGadget("stopbutton");
        hideGadget("mixdownbutton");
    } else {
        showGadget("mixdownbutton");
        hideGadget("stopbutton");
    }
}

bool RaveloxMixdownRecordDialog::asking() const { return stopButton && stopButton->isVisible(); }

void RaveloxMixdownRecordDialog::closeRequest() {
    if (QssAppRavelox* a = app()) a->recorder().stopPreview();
    close();
}

void RaveloxMixdownRecordDialog::email() {
    QvString path;
    if (!canSendEmail() || !recordings().selectedPath(path)) return;
    const QvString absolute = getDocumentsFilePath(getContext(), path.c_str());
    openEmailWithAttachments("", "Ravelox recording", "Attached recording made by Ravelox", {absolute.c_str()});
}

void RaveloxMixdownRecordDialog::onGadgetPressed(QvWidget* gadget) {
    QssAppRavelox* a = app();
    if (!gadget || isClosing() || !a) return;
    RaveloxMixRecordOptions& o = a->options.mixrec;
    if (gadget == okButton) {
        closeRequest();
    } else if (gadget == mixdownButton) {
        showAsking(true);
        screen.showAlertOkCancel(new ReadyToMixdown(getHandle()), 0, "Ready to Mixdown",
                                 "Press OK to start the Mixdown.");
    } else if (gadget == stopButton) {
        showAsking(false);
        screen.showAlert("Mixdown stop!", "This feature is coming soon!");
        showAsking(true);
    } else if (gadget == recordButton) {
        screen.showAlertOkCancel(new LiveRecord(getHandle()), 0, "Make Live Recording?",
                                 "Live recordings might glitch when using complex content. If this happens, either "
                                 "make a Mixdown recording, or reduce Sample Rate and/or Channels through the "
                                 "Settings button.");
    } else if (gadget == deleteButton) {
        deleteSelected();
    } else if (gadget == emailButton) {
        email();
    } else if (gadget == renameButton) {
        renameSelected();
    } else if (gadget == previewButton) {
        togglePreview();
    } else if (gadget == settingsButton) {
        createMixdownRecordSettingsDialog(screen);
    } else if (gadget == midiCheckbox) {
        o.recmode = midiCheckbox->isChecked() ? 1 : 0;
        syncRecordMode();
    } else if (gadget == audioCheckbox) {
        o.recmode = audioCheckbox->isChecked() ? 0 : 1;
        syncRecordMode();
    }
}

void RaveloxMixdownRecordDialog::runOfflineMixdown(bool confirmed) {
    QssAppRavelox* a = app();
    if (!confirmed || !a) {
        showAsking(false);
        return;
    }
    RaveloxMixRecordOptions& rec = a->options.mixrec;
    const RaveloxMixdownOptions& down = a->options.mixdown;
    rendered = 0;
    a->offlineMixdown = 1;
    clearOfflineMixdownPrepared();
    const int savedBars = rec.numberbars2, savedRate = a->sampleRate, savedChannels = a->channelCount;
    const int savedFrequency = rec.frequency, savedRecChannels = rec.channels;
    rec.frequency = down.frequency;
    rec.channels = down.channels;
    a->setAudioBlockFormat(down.frequency, down.channels);
    rec.numberbars2 = down.numberbars;
    a->recorder().startMixdownRecording(rec.recmode);

    const bool started = offlineMixdownPrepared() && offlineRenderBinding() && offlineRenderBinding()->observer;
    if (started) {
        const QssBlockFormat& format = offlineBlockFormat();
        std::vector<int32_t> block(static_cast<size_t>(format.samples > 0 ? format.samples : 1));
        StreamOpenRecord config{};
        config.size = static_cast<int32_t>(sizeof(StreamOpenRecord));
        config.mode = 1;
        config.soundContext = a->getSoundContext();
        QssMom* mom = createMomProxy(a->getSoundContext(), &config);
        if (!mom) mom = createMomRenderer(a->getSoundContext(), nullptr);
        MomBlockInfo request{};
        request.size = static_cast<int32_t>(sizeof(request));
        const int64_t total = a->recordFramesLeft > 0 ? a->recordFramesLeft.load() : 1;
        // A server that stops counting down must not keep the loop going: two blocks beyond the length end it.
        const int64_t frames = format.frames > 0 ? format.frames : 1;
        const int64_t limit = total / frames + 2;
        QssFxP* observer = offlineRenderBinding()->observer;
        while (rendered < limit) {
            request.events = nullptr;
            const int status = observer->process(block.data(), &request);
            ++rendered;
            if (request.events) {
                if (mom) mom->freeEventChain(request.events);
                request.events = nullptr;
            }
            a->recorder().flushRecordedAudio();
            if (status < 0 || a->recordFramesLeft <= 0) break;
        }
        if (mom) mom->release();
    }
    a->recorder().stopMixdownRecording();
    a->recorder().stopMixdownIfRecording();
    a->stop(1);
    a->offlineMixdown = 0;
    a->setAudioBlockFormat(savedRate, savedChannels);
    rec.numberbars2 = savedBars;
    rec.frequency = savedFrequency;
    rec.channels = savedRecChannels;
    clearOfflineMixdownPrepared();
    refill();
    showAsking(false);
    if (!started) {
        screen.showAlert(a->namedText("mixdown_not_started"), a->namedText("mixdown_not_started_why"));
    }
}

void RaveloxMixdownRecordDialog::startLiveRecording() {
    QssAppRavelox* a = app();
    if (!a) return;
    const int status = a->recorder().startMixdownRecording(a->options.mixrec.recmode);
    a->recorder().stopPreview();
    // A recording that cannot be written says so, and the dialog stays for another folder.
    if (status != 0) {
        screen.showAlert(a->namedText("mixdown_not_started"), a->namedText("mixdown_not_started_why"));
        return;
    }
    close();
}

RaveloxMixdownRecordDialog* createMixdownRecordDialog(RaveloxScreen& screen) {
    return openOverScreen<RaveloxMixdownRecordDialog>(screen);
}

RaveloxMixdownRecordDialog* showMixdownRecordDialog(RaveloxScreen& screen) {
    QssAppRavelox* app = screen.getApp();
    if (!app) return nullptr;
    app->stop();
    screen.updateSoftKeys();
    return createMixdownRecordDialog(screen);
}

// ---------------------------------------------------------------- the microphone's road on the grid

void IQvAlertResult_VoiceSelectCell::alertResult(int, bool confirmed) {
    RaveloxScreen& s = screen;
    delete this;
    QssAppRavelox* app = s.getApp();
    if (!confirmed || !app) return;
    app->gridMode = 9;
    s.refreshControlButton(kCellClear);
    s.refreshControlButton(kCellTools);
}

void askRecordCell(RaveloxScreen& screen) {
    QssAppRavelox* app = screen.getApp();
    if (!app || !app->recorder().hasInput()) return;
    screen.showAlertOkCancel(new IQvAlertResult_VoiceSelectCell(screen), 0, "Mic Record",
                             "Select the cell to which you wish to record");
}

bool takeRecordTargetTap(RaveloxScreen& screen, int column, int row) {
    QssAppRavelox* app = screen.getApp();
    if (!app || app->gridMode != 9) return false;
    if (app->cellKind(column, row) != kCellContent) {
        app->gridMode = 0;
        screen.refreshControlButton(kCellClear);
        screen.refreshControlButton(kCellTools);
        screen.repaint();
        return true;
    }
    app->selectCell(column, row);
    // The cell's stream flag becomes what the settings' Sample box shows.
    if (const mm_cellinfo* cell = app->cellAt(column, row)) app->options.micrec.lemrl2 = cell->data.streamFlag;
    if (!createMicRecordDialog(screen)) app->gridMode = 0;
    return true;
}
