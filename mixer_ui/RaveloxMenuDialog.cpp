#include "mixer_ui/RaveloxMenuDialog.h"

#include <algorithm>
#include <vector>

#include "mixer/QssAppRavelox.h"
#include "mixer_ui/RaveloxScreen.h"
#include "mixer_ui/RaveloxSettingsDialog.h"
#include "mixer_ui/RaveloxHelpDialog.h"
#include "ui/QvGadget.h"
#include "ui/QvKeys.h"

namespace {
// The open menus, the latest last; one per screen at most.
std::vector<RaveloxMenuDialog*> openMenus;
void forget(RaveloxMenuDialog* menu) {
    openMenus.erase(std::remove(openMenus.begin(), openMenus.end(), menu), openMenus.end());
}
}  // namespace

RaveloxMenuDialog* RaveloxMenuDialog::current() { return openMenus.empty() ? nullptr : openMenus.back(); }

RaveloxMenuDialog* RaveloxMenuDialog::current(const RaveloxScreen& s) {
    for (RaveloxMenuDialog* menu : openMenus)
        if (&menu->screen == &s) return menu;
    return nullptr;
}

RaveloxMenuDialog::RaveloxMenuDialog(RaveloxScreen& s) : QvStdDialog(s.getHostSurface()), screen(s) {
    okSoftKey = nullptr;
    cancelSoftKey = nullptr;
    openMenus.push_back(this);
}

RaveloxMenuDialog::~RaveloxMenuDialog() { forget(this); }

bool RaveloxMenuDialog::build(const char* layout) {
    if (!QvStdDialog::build(&screen, layout ? layout : kLayout, nullptr)) return false;
    struct Named {
        const char* name;
        QvGadget_Button** button;
    } const buttons[] = {
        {"visualiserbutton", &visualiserButton}, {"mixerbutton", &mixerButton},
        {"newbutton", &newButton},               {"openbutton", &openButton},
        {"savebutton", &saveButton},             {"importbutton", &importButton},
        {"exportbutton", &exportButton},         {"morebutton", &moreButton},
        {"helpbutton", &helpButton},             {"settingsbutton", &settingsButton},
        {"previewbutton", &previewButton},       {"vizsettingsbutton", &vizSettingsButton},
        {"playbutton", &playButton},             {"stopbutton", &stopButton},
    };
    for (const Named& b : buttons) *b.button = findButton(b.name);
    volume = findSlider("volume");
    QssAppRavelox* app = screen.getApp();
    if (volume) {
        volume->setStepRange(0, 127);
        volume->setPosition(app ? app->getMasterVolume() : 127, false);
    }
    for (const char* name : {"appsbutton", "appstext", "exitbutton", "exittext", "tidybutton", "tidytext"})
        hideGadget(name);
    if (playButton) showPlaying(app && app->isPlaying());
    return true;
}

void RaveloxMenuDialog::close() {
    forget(this);
    QvStdDialog::close();
}

void RaveloxMenuDialog::showPlaying(bool playing) {
    if (!stopButton) return;
    if (playing) {
        showGadget("stopbutton");
        hideGadget("playbutton");
    } else {
        showGadget("playbutton");
        hideGadget("stopbutton");
    }
}

void RaveloxMenuDialog::setUpHostSoftKeys() {
    // No keys while the menu is on top.
    if (qvDialogHostHooks().setSoftKeys)
        qvDialogHostHooks().setSoftKeys(this, nullptr, QV_KEY_SOFT_CANCEL, nullptr, QV_KEY_SOFT_OK);
}

bool RaveloxMenuDialog::handleEvent(QvKeyEvent* event) {
    if (!event || isClosing()) return false;
    if (event->code == QV_KEY_ESCAPE || event->code == QV_KEY_SOFT_CANCEL) {
        visualiserAction();
        return true;
    }
    return QvDialog::handleEvent(event);
}

void RaveloxMenuDialog::visualiserAction() {
    // The chooser (1) opens over the menu; the visualiser itself replaces it.
    if (screen.selectVisualiserOrChoose() != 1) close();
}

void RaveloxMenuDialog::onGadgetPressed(QvWidget* widget) {
    QssAppRavelox* app = screen.getApp();
    if (!app || isClosing() || !widget) return;
    if (widget == visualiserButton) {
        visualiserAction();
    } else if (widget == mixerButton) {
        close();
    } else if (widget == newButton) {
        screen.runMenuAction(1);
    } else if (widget == openButton) {
        screen.runMenuAction(2);
        close();
    } else if (widget == saveButton) {
        screen.runMenuAction(3);
    } else if (widget == importButton) {
        screen.runMenuAction(4);
    } else if (widget == exportButton) {
        screen.runMenuAction(5);
    } else if (widget == moreButton) {
        screen.runMenuAction(6);
    } else if (widget == helpButton) {
        createHelpDialog(screen);
    } else if (widget == settingsButton) {
        createSettingsDialog(screen);
    } else if (widget == previewButton) {
        screen.runMenuAction(10);
        close();
    } else if (widget == vizSettingsButton) {
        screen.openPart(RaveloxScreen::kVisualSettings);
        close();
    } else if (widget == playButton) {
        if (stopButton) {
            app->play();
            showPlaying(true);
        } else if (app->isPlaying()) {
            app->stop();
        } else {
            app->play();
        }
        screen.updateSoftKeys();
    } else if (widget == stopButton) {
        app->stop();
        showPlaying(false);
        screen.updateSoftKeys();
    }
}

void RaveloxMenuDialog::onSliderMoved(QvGadget* gadget, int) {
    QssAppRavelox* app = screen.getApp();
    if (app && gadget && gadget == volume) app->setMasterVolume(volume->getPosition());
}

RaveloxMenuDialog* createMainMenuDialog(RaveloxScreen& screen, const char* layout) {
    return openOverScreen<RaveloxMenuDialog>(screen, layout);
}

void closeMainMenu() {
    if (RaveloxMenuDialog* menu = RaveloxMenuDialog::current()) menu->close();
}

void closeMainMenu(const RaveloxScreen& screen) {
    if (RaveloxMenuDialog* menu = RaveloxMenuDialog::current(screen)) menu->close();
}
