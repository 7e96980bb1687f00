#include "mixer_ui/RaveloxRecordSettings.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/QvPlatform.h"
#include "base/QvString.h"
#include "mixer/QssAppRavelox.h"
#include "mixer/RaveloxRecorder.h"
#include "mixer_ui/FxSlotEditor.h"
#include "mixer_ui/RaveloxScreen.h"
#include "ui/QvGadget.h"
#include "ui/QvGadgetList.h"
#include "ui/QvKeys.h"

namespace {

const char* const kFormatRows[] = {"16-bit WAV", "8-bit WAV", "16-bit AU", "8-bit AU"};

std::string rateRow(int rate, bool stereo) {
    char row[48];
    std::snprintf(row, sizeof row, "%d %s", rate, stereo ? "Stereo" : "Mono");
    return row;
}

std::string formatRow(int bits, const QvString& primary) {
    char row[300];
    std::snprintf(row, sizeof row, "%d-bit %s", bits, primary.c_str());
    return row;
}

std::vector<std::string> formatRows() { return {std::begin(kFormatRows), std::end(kFormatRows)}; }

int leadingNumber(const char* text) { return text ? std::atoi(text) : 0; }

bool saysStereo(const char* row) { return row && strcasestr(row, "Stereo") != nullptr; }

}  // namespace

RaveloxRecordFormat raveloxParseFormatRow(const char* row) {
    RaveloxRecordFormat f;
    QvStringArray parts;
    parts.split(row ? row : "", " ");
    if (parts.count() > 0) f.bits = std::atoi(parts.at(0).c_str());
    if (parts.count() > 1) f.primary = parts.at(1).c_str();
    if (parts.count() > 2) f.secondary = parts.at(2).c_str();
    return f;
}

std::string raveloxPreface(const char* text) {
    std::string s = text ? text : "";
    const size_t dot = s.find('.');
    return dot == std::string::npos ? s : s.substr(0, dot);
}

// ---------------------------------------------------------------- the shared part

RaveloxRecordSettingsDialog::RaveloxRecordSettingsDialog(RaveloxScreen& s)
    : QvStdDialog(s.getHostSurface()), screen(s) {
    okSoftKey = nullptr;
    cancelSoftKey = nullptr;
}

bool RaveloxRecordSettingsDialog::load(const char* layout) {
    if (!screen.getApp() || !QvStdDialog::build(&screen, layout, nullptr)) return false;
    okButton = findButton("okbutton");
    prefaceText = findEditText("recordtotext");
    hideGadget("folderbutton");
    fill();
    return true;
}

void RaveloxRecordSettingsDialog::setUpHostSoftKeys() {
    if (qvDialogHostHooks().setSoftKeys)
        qvDialogHostHooks().setSoftKeys(this, nullptr, QV_KEY_SOFT_CANCEL, nullptr, QV_KEY_SOFT_OK);
}

bool RaveloxRecordSettingsDialog::handleEvent(QvKeyEvent* event) {
    if (!event || isClosing()) return false;
    // OK, cancel and back all keep the edits.
    if (event->code == QV_KEY_ESCAPE || event->code == QV_KEY_SOFT_OK || event->code == QV_KEY_SOFT_CANCEL) {
        apply();
        return true;
    }
    return QvDialog::handleEvent(event);
}

void RaveloxRecordSettingsDialog::handleGadgetEvent(QvGadget* gadget, int code) {
    if (!gadget || gadget != prefaceText) return;
    if (code != QV_STATUS_EDIT_COMMITTED && code != QV_STATUS_EDIT_CHANGED_LEFT) return;
    const std::string cut = raveloxPreface(prefaceText->getText());
    if (cut != prefaceText->getText()) prefaceText->setText(cut.c_str());
}

void RaveloxRecordSettingsDialog::fileDialogResult(int, const char* path) {
    if (path) setFolder(path);
}

void RaveloxRecordSettingsDialog::apply() {
    if (isClosing()) return;
    store();
    close();
}

void RaveloxRecordSettingsDialog::resetFolder() {
    setFolder(QssAppRavelox::kRecordingsFolder);
    // Made inside Documents: the relative path alone would land beside the working folder.
    const std::string inside = std::string(qvDocumentsFolderPath().c_str()) + "/" + QssAppRavelox::kRecordingsFolder;
    createDirectories(getContext(), inside.c_str());
}

QvGadget_List* RaveloxRecordSettingsDialog::list(const char* name) const { return findList(name); }

void RaveloxRecordSettingsDialog::fillList(const char* name, const std::vector<std::string>& rows,
                                           const std::string& selected) {
    QvGadget_List* l = findList(name);
    if (!l) return;
    l->clear();
    for (const std::string& row : rows) l->addItem(row.c_str());
    // A value the rows lack leaves the first row selected.
    if (l->findAndSelect(selected.c_str(), true) < 0 && l->getCount() > 0) l->select(0);
}

std::vector<std::string> RaveloxRecordSettingsDialog::numberRows(int first, int last) {
    std::vector<std::string> rows;
    for (int i = first; i <= last; ++i) rows.push_back(std::to_string(i));
    return rows;
}

const char* RaveloxRecordSettingsDialog::selectedText(const char* name) const {
    QvGadget_List* l = findList(name);
    return l ? l->getSelectedText() : nullptr;
}

// ---------------------------------------------------------------- the microphone

void RaveloxMicRecordSettingsDialog::setFolder(const char* folder) {
    screen.getApp()->options.micrec.folderpath = folder;
}

void RaveloxMicRecordSettingsDialog::fill() {
    QssAppRavelox* app = screen.getApp();
    RaveloxMicRecordOptions& o = app->options.micrec;
    AudioCapture* capture = app->recorder().capture();
    const int rate = capture ? capture->captureRate() : 8000;
    const int channels = capture ? capture->captureChannels() : 1;
    inputFxButton = findButton("inputfxbutton");
    sampleCheckbox = findCheckbox("micplayloopcheckbox");
    inputFxCheckbox = findCheckbox("inputfxcheckbox");

    resetFolder();
    if (prefaceText) prefaceText->setText(o.name.c_str());
    o.frequency = std::min(o.frequency, rate);
    o.channels = 1;
    std::vector<std::string> rates;
    for (int r : {48000, 44100, 32000, 22050, 11025, 8000})
        if (r <= rate && channels >= 1) rates.push_back(rateRow(r, false));
    fillList("sampleratelist", rates, rateRow(o.frequency, o.channels == 2));
    fillList("formatlist", formatRows(), formatRow(o.bitdepth, o.primaryformat));
    fillList("barsdurationlist", numberRows(1, 1000), std::to_string(o.recordbars));
    fillList("countinbarslist", numberRows(0, 3), std::to_string(o.countdownbarszero));
    if (sampleCheckbox) sampleCheckbox->setChecked(o.lemrl2 == 0 ? 1 : 0);
    if (inputFxCheckbox) inputFxCheckbox->setChecked(capture && capture->compressorEnabled() ? 1 : 0);
    for (const char* name : {"takeonecheckbox", "latencyslider", "latencysliderlabel", "defaultlatencycheckbox",
                             "miclooppitchedcheckbox"})
        hideGadget(name);
}

void RaveloxMicRecordSettingsDialog::store() {
    QssAppRavelox* app = screen.getApp();
    RaveloxMicRecordOptions& o = app->options.micrec;
    if (prefaceText) o.name = raveloxPreface(prefaceText->getText()).c_str();
    o.frequency = leadingNumber(selectedText("sampleratelist"));
    o.channels = 1;
    o.recordbars = leadingNumber(selectedText("barsdurationlist"));
    app->setMicRecordBars(o.recordbars);
    o.countdownbarszero = leadingNumber(selectedText("countinbarslist"));
    const RaveloxRecordFormat f = raveloxParseFormatRow(selectedText("formatlist"));
    o.bitdepth = f.bits;
    o.primaryformat = f.primary.c_str();
    o.subformat = f.secondary.c_str();
    if (sampleCheckbox) o.lemrl2 = sampleCheckbox->isChecked() ? 0 : 1;
    if (inputFxCheckbox) {
        if (AudioCapture* capture = app->recorder().capture()) capture->setCompressorEnabled(inputFxCheckbox->isChecked());
    }
}

void RaveloxMicRecordSettingsDialog::onGadgetPressed(QvWidget* gadget) {
    if (!gadget || isClosing()) return;
    if (gadget == okButton) {
        apply();
    } else if (gadget == inputFxButton) {
        AudioCapture* capture = screen.getApp()->recorder().capture();
        if (capture) editFxSlot(this, capture, capture->inputFxText());
    }
}

// ---------------------------------------------------------------- the mix

void RaveloxMixdownRecordSettingsDialog::setFolder(const char* folder) {
    screen.getApp()->options.mixrec.folderpath = folder;
}

void RaveloxMixdownRecordSettingsDialog::fill() {
    QssAppRavelox* app = screen.getApp();
    RaveloxMixRecordOptions& o = app->options.mixrec;
    const RaveloxMixdownOptions& d = app->options.mixdown;
    const int output = screen.outputLimits().rate;
    static const int rates[] = {96000, 48000, 44100, 32000, 22050, 11025, 8000};

    resetFolder();
    if (prefaceText) prefaceText->setText(o.name.c_str());
    o.frequency = std::min(o.frequency, output);
    std::vector<std::string> live, offline;
    for (int r : rates) {
        if (r <= output) {
            live.push_back(rateRow(r, true));
            live.push_back(rateRow(r, false));
        }
        offline.push_back(rateRow(r, true));
    }
    fillList("sampleratelist", live, rateRow(o.frequency, o.channels == 2));
    fillList("formatlist", formatRows(), formatRow(o.bitdepth, o.primaryformat));
    fillList("mixdownformatlist", formatRows(), formatRow(o.bitdepth, o.primaryformat));
    fillList("mixdownsampleratelist", offline, rateRow(d.frequency, d.channels == 2));
    fillList("barsdurationlist", numberRows(1, 1000), std::to_string(o.numberbars2));
    fillList("mixdownbarsdurationlist", numberRows(1, 1000), std::to_string(d.numberbars));
}

void RaveloxMixdownRecordSettingsDialog::store() {
    QssAppRavelox* app = screen.getApp();
    RaveloxMixRecordOptions& o = app->options.mixrec;
    RaveloxMixdownOptions& d = app->options.mixdown;
    if (prefaceText) o.name = raveloxPreface(prefaceText->getText()).c_str();
    const char* live = selectedText("sampleratelist");
    o.frequency = leadingNumber(live);
    o.channels = saysStereo(live) ? 2 : 1;
    o.numberbars2 = leadingNumber(selectedText("barsdurationlist"));
    const RaveloxRecordFormat f = raveloxParseFormatRow(selectedText("formatlist"));
    o.bitdepth = f.bits;
    o.primaryformat = f.primary.c_str();
    o.subformat = f.secondary.c_str();
    const char* offline = selectedText("mixdownsampleratelist");
    d.frequency = leadingNumber(offline);
    d.channels = saysStereo(offline) ? 2 : 1;
    d.numberbars = leadingNumber(selectedText("mixdownbarsdurationlist"));
}

void RaveloxMixdownRecordSettingsDialog::onGadgetPressed(QvWidget* gadget) {
    if (gadget && gadget == okButton && !isClosing()) apply();
}

RaveloxMicRecordSettingsDialog* createMicRecordSettingsDialog(RaveloxScreen& screen) {
    return openOverScreen<RaveloxMicRecordSettingsDialog>(screen);
}

RaveloxMixdownRecordSettingsDialog* createMixdownRecordSettingsDialog(RaveloxScreen& screen) {
    return openOverScreen<RaveloxMixdownRecordSettingsDialog>(screen);
}
