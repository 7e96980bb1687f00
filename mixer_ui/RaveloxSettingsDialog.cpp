#include "mixer_ui/RaveloxSettingsDialog.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mixer/QssAppRavelox.h"
#include "mixer_ui/RaveloxScreen.h"
#include "sound/QssContext.h"
#include "sound/QvDeviceAudio.h"
#include "ui/QvGadget.h"
#include "ui/QvGadgetList.h"
#include "ui/QvKeys.h"

namespace {
struct Format {
    int rate, channels;
};
constexpr Format kFormats[] = {{44100, 2}, {44100, 1}, {32000, 2}, {32000, 1},
                               {22050, 2}, {22050, 1}, {16000, 2}, {16000, 1}};
}  // namespace

RaveloxOutputRows raveloxOutputRows(const char* rowFormat, const char* mono, const char* stereo, int deviceRate,
                                    int deviceChannels, int currentRate, int currentChannels) {
    RaveloxOutputRows out;
    for (const Format& f : kFormats) {
        if (f.channels > deviceChannels || f.rate > deviceRate) continue;
        char row[128];
        std::snprintf(row, sizeof row, rowFormat && *rowFormat ? rowFormat : "%d Hz %s", f.rate,
                      f.channels == 1 ? mono : stereo);
        if (f.rate == currentRate && f.channels == currentChannels) out.selected = static_cast<int>(out.rows.size());
        out.rows.emplace_back(row);
    }
    return out;
}

bool raveloxParseOutputRow(const char* row, const char* mono, int* rate, int* channels) {
    if (!row) return false;
    const long r = std::strtol(row, nullptr, 10);
    if (r <= 0 || r > 1000000) return false;
    const char* first = std::strchr(row, ' ');
    const char* second = first ? std::strchr(first + 1, ' ') : nullptr;
    if (!second) return false;
    *rate = static_cast<int>(r);
    *channels = mono && strcasecmp(second + 1, mono) == 0 ? 1 : 2;
    return true;
}

RaveloxSettingsDialog::RaveloxSettingsDialog(RaveloxScreen& s) : QvStdDialog(s.getHostSurface()), screen(s) {
    okSoftKey = nullptr;
    cancelSoftKey = nullptr;
}

bool RaveloxSettingsDialog::build() {
    QssAppRavelox* app = screen.getApp();
    if (!app || !QvStdDialog::build(&screen, kLayout, nullptr)) return false;
    okButton = findButton("okbutton");
    hideGadget("cancelbutton");
    list = findList("audiooutputlist");
    hideGadget("full_contentautopreviewcheckbox");
    fullNames = findCheckbox("full_contentfullnamescheckbox");
    if (fullNames) fullNames->setChecked(app->fullContentNames == 1 ? 1 : 0);
    for (const char* name : {"ios_airplaycheckbox", "audioblocksampleframeslist", "audioblockcountlist",
                             "audioblocksampleframestext", "audioblockcounttext"})
        hideGadget(name);
    const RaveloxScreen::OutputLimits limits = screen.outputLimits();
    const RaveloxOutputRows rows = raveloxOutputRows(app->appText(419), app->appText(379), app->appText(380),
                                                     limits.rate, limits.channels, app->sampleRate,
                                                     app->channelCount);
    if (list) {
        list->clear();
        for (const std::string& row : rows.rows) list->addItem(row.c_str());
        // The list marks its first row as rows come: a format the table lacks leaves none marked.
        if (rows.selected >= 0)
            list->select(rows.selected);
        else
            list->clearSelection();
    }
    return true;
}

void RaveloxSettingsDialog::setUpHostSoftKeys() {
    if (qvDialogHostHooks().setSoftKeys)
        qvDialogHostHooks().setSoftKeys(this, nullptr, QV_KEY_SOFT_CANCEL, nullptr, QV_KEY_SOFT_OK);
}

void RaveloxSettingsDialog::onGadgetPressed(QvWidget* gadget) {
    QssAppRavelox* app = screen.getApp();
    if (!gadget || !app || isClosing()) return;
    if (gadget == okButton)
        close();
    else if (gadget == fullNames)
        app->fullContentNames = fullNames->isChecked();
}

void RaveloxSettingsDialog::onStatus(QvGadget* gadget, int code) {
    QssAppRavelox* app = screen.getApp();
    if (code != QV_STATUS_LIST_ACTIVATED || gadget != list || !list || !app) return;
    int rate = 0, channels = 0;
    if (raveloxParseOutputRow(list->getSelectedText(), app->appText(379), &rate, &channels))
        app->setAudioBlockFormat(rate, channels);
}

RaveloxSettingsDialog* createSettingsDialog(RaveloxScreen& screen) {
    return openOverScreen<RaveloxSettingsDialog>(screen);
}
