#include "mixer_ui/RaveloxVisualSettingsDialog.h"

#include <cstring>
#include <string>
#include <vector>

#include "base/QvHosts.h"
#include "base/QvPlatform.h"
#include "mixer/IRaveloxMixerServer.h"
#include "mixer/QssAppRavelox.h"
#include "mixer_ui/RaveloxMenuDialog.h"
#include "mixer_ui/RaveloxScreen.h"
#include "mixer_ui/RaveloxVisualiserHost.h"
#include "mixer_ui/RaveloxVisualiserPicture.h"
#include "ui/QvGadget.h"
#include "ui/QvGadgetList.h"
#include "ui/QvHostSurface.h"
#include "ui/QvKeys.h"

namespace {

RaveloxVisualSettingsDialog* openDialog = nullptr;

constexpr int kSynthTrack = 11;

// The rule the last track has when taps do not play it.
constexpr int kTapRule = QssAppRavelox::kTapTrackRule;

bool tapAutoOf(const QssAppRavelox& app) {
    return app.trackRule.size() <= static_cast<size_t>(kSynthTrack) || app.trackRule[kSynthTrack] == 0;
}

// The server reads which tracks taps play from its published settings: a rule changed here reaches it at once.
void setTapAuto(QssAppRavelox& app, bool on) {
    if (app.trackRule.size() <= static_cast<size_t>(kSynthTrack)) return;
    app.trackRule[kSynthTrack] = on ? 0 : kTapRule;
    if (IRaveloxMixerServer* server = app.getMixerServer()) server->settingsChanged();
}

void showShortenedAlert(RaveloxScreen& screen) {
    screen.showAlert("Text shortened to 140 characters", "Your custom text has been shortened to 140 characters.");
}

// The number of code points of a UTF-8 text, and the byte length of its first n.
size_t codePoints(const char* s) {
    size_t n = 0;
    for (; *s; ++s)
        if ((static_cast<unsigned char>(*s) & 0xC0) != 0x80) ++n;
    return n;
}
size_t prefixBytes(const char* s, size_t points) {
    size_t i = 0, n = 0;
    for (; s[i]; ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            if (n == points) break;
            ++n;
        }
    }
    return i;
}

void fillList(QvGadget_List* list, const QvStringArray& names, const char* current) {
    if (!list) return;
    list->clear();
    int selected = 0;
    for (int i = 0; i < names.count(); ++i) {
        list->addItem(names.at(i).c_str());
        if (current && names.at(i).compare(current) == 0) selected = i;
    }
    if (names.count() > 0) list->select(selected);
}

}  // namespace

RaveloxVisualSettingsDialog* RaveloxVisualSettingsDialog::current() { return openDialog; }

RaveloxVisualSettingsDialog::RaveloxVisualSettingsDialog(RaveloxScreen& s) : QvStdDialog(s.getHostSurface()), screen(s) {
    okSoftKey = nullptr;
    cancelSoftKey = nullptr;
    if (QssAppRavelox* app = screen.getApp()) {
        saved = app->visual;
        savedTapAuto = tapAutoOf(*app);
    }
}

RaveloxVisualSettingsDialog::~RaveloxVisualSettingsDialog() {
    if (openDialog == this) openDialog = nullptr;
    closePreview();
}

void RaveloxVisualSettingsDialog::closePreview() {
    // The preview lives in the panel: it goes before the panel does, however the dialog closes.
    RaveloxVisualiserHost* host = screen.getVisualisers();
    RaveloxVisualiser* shown = host ? host->current() : nullptr;
    if (shown && panel && shown->getParent() == panel) host->closeVisualiser();
}

void RaveloxVisualSettingsDialog::close() {
    if (openDialog == this) openDialog = nullptr;
    closePreview();
    QvStdDialog::close();
}

bool RaveloxVisualSettingsDialog::build() {
    QssAppRavelox* app = screen.getApp();
    RaveloxVisualiserHost* host = screen.getVisualisers();
    if (!app || !host) return false;
    openDialog = this;
    if (!QvStdDialog::build(&screen, kLayout, nullptr)) {
        openDialog = nullptr;
        return false;
    }
    struct NamedButton {
        const char* name;
        QvGadget_Button** button;
        bool holds;
    } const buttons[] = {
        {"visbutton", &visButton, true},          {"mixerbutton", &mixerButton, true},
        {"playbutton", &playButton, false},       {"stopbutton", &stopButton, false},
        {"openbutton", &openButton, true},        {"tweetbutton", &tweetButton, true},
        {"savebutton", &saveButton, true},        {"cancelbutton", &cancelButton, false},
        {"saveasdefaultsbutton", &defaultsButton, false}, {"importbutton", &importButton, false},
        {"exportbutton", &exportButton, false},   {"clearbutton", &clearButton, false},
    };
    for (const NamedButton& b : buttons) {
        *b.button = findButton(b.name);
        if (*b.button && b.holds) (*b.button)->enableLongPress();
    }
    // Radios are boxes of their own kind; the lookup by kind would miss them.
    auto box = [this](const char* name) -> QvGadget_Checkbox* {
        QvGadget* g = findGadget(name);
        if (!g || (g->getKind() != QvGadgetKind::Checkbox && g->getKind() != QvGadgetKind::Radio)) return nullptr;
        return static_cast<QvGadget_Checkbox*>(g);
    };
    wordbank = box("raveloxwordswithyourwordscheckbox");
    showLyric = box("showlyriccheckbox");
    messageRadio = box("messageradio");
    wordsRadio = box("wordsradio");
    extraWords = box("generatewordswhenshowingmessagecheckbox");
    jumbled = box("randomisemessage");
    musicEvents = box("musicevents");
    tapEvents = box("tapevents");
    tapAuto = box("tapautoplaycheckbox");
    visualiserList = findList("visualiserlist");
    shapeList = findList("shapelist");
    panel = findGadget("visualpanel");
    if (QvGadget* g = findGadget("lyricwordpooltextarea"); g && g->getKind() == QvGadgetKind::TextArea)
        words = static_cast<QvGadget_TextArea*>(g);
    if (!visualiserList || !shapeList || !panel || !words) {
        openDialog = nullptr;
        return false;
    }
    hideGadget("savethisvisualiserinmixcheckbox");
    hideGadgetByText("Display Mode for Messages");

    words->setMaxChars(kMaxWords);
    words->setEditable(true);
    words->setText("");
    setBox(tapAuto, savedTapAuto ? 1 : 0);

    QvStringArray names;
    appendVisualiserNames(&names, true);
    fillList(visualiserList, names, app->visual.name.c_str());
    QvStringArray shapes;
    appendParticleShapeNames(&shapes);
    fillList(shapeList, shapes, app->visual.shape.c_str());

    setBox(wordbank, saved.mwwyw);
    words->setText(app->customWords.c_str());
    setBox(messageRadio, saved.wdm == 1 ? 1 : 0);
    setBox(wordsRadio, saved.wdm == 1 ? 0 : 1);
    setBox(showLyric, saved.wd);
    setBox(extraWords, saved.gwwsm);
    setBox(jumbled, saved.rm);
    setBox(musicEvents, saved.me);
    setBox(tapEvents, saved.te);
    if (QvGadget_Text* title = findText("titletext")) title->setText(app->displayName.c_str());

    host->createVisualiser(panel);
    showPlaying(app->isPlaying());
    frameClockRunning = true;
    built = true;
    if (QvHostSurface* surface = getHostSurface()) surface->queueEvent(getSerial(), kFrameEvent, 0, kFrameMs);
    return true;
}

void RaveloxVisualSettingsDialog::setBox(QvGadget_Checkbox* b, int state) {
    if (b) b->setChecked(state == 1 ? 1 : 0);
}

bool RaveloxVisualSettingsDialog::ticked(QvGadget_Checkbox* b) const { return b && b->isChecked() == 1; }

void RaveloxVisualSettingsDialog::setFlag(int RaveloxVisualOptions::*field, int state) {
    QssAppRavelox* app = screen.getApp();
    if (!app) return;
    app->visual.*field = state;
    app->options.visd.*field = state;
}

void RaveloxVisualSettingsDialog::showPlaying(bool playing) {
    if (!stopButton || !playButton) return;
    stopButton->setVisible(playing);
    playButton->setVisible(!playing);
}

void RaveloxVisualSettingsDialog::recreatePreview() {
    if (RaveloxVisualiserHost* host = screen.getVisualisers(); host && panel) host->createVisualiser(panel);
    showPlaying(true);
}

void RaveloxVisualSettingsDialog::addChild(QvWidget* child, int layer) {
    // Boxes, selectors and editors over the whole dialog; its own gadgets come while it builds.
    const bool covers = built && child && child->isPopup() && child->getWidth() >= getWidth() &&
                        child->getHeight() >= getHeight();
    QvGadget* focused = covers ? getFocusedGadget() : nullptr;
    QvStdDialog::addChild(child, layer);
    if (!covers || isClosing()) return;
    ++covering;
    if (RaveloxVisualiserHost* host = screen.getVisualisers()) host->closeVisualiser();
    // Closing the preview must not move the keys away from the widget that had them.
    if (focused) focusGadget(focused);
}

void RaveloxVisualSettingsDialog::removeChild(QvWidget* child) {
    const bool covers = built && child && covering > 0 && child->isPopup() && child->getParent() == this &&
                        child->getWidth() >= getWidth() && child->getHeight() >= getHeight();
    QvStdDialog::removeChild(child);
    if (!covers) return;
    if (--covering == 0 && !isClosing()) recreatePreview();
}

void RaveloxVisualSettingsDialog::setUpHostSoftKeys() {
    // No keys of its own; the host's keys still arrive as their codes.
    if (qvDialogHostHooks().setSoftKeys)
        qvDialogHostHooks().setSoftKeys(this, nullptr, QV_KEY_SOFT_OK, nullptr, QV_KEY_SOFT_OK);
}

bool RaveloxVisualSettingsDialog::handleEvent(QvKeyEvent* event) {
    if (!event || isClosing()) return false;
    if (event->code >= QV_KEY_ESCAPE && event->code <= QV_KEY_SOFT_CANCEL) {
        closeWith(kToVisualiser);
        return true;
    }
    if (event->code == kFrameEvent) {
        RaveloxVisualiserHost* host = screen.getVisualisers();
        // The clock stops on the first tick that finds no visualiser and is not started again.
        if (frameClockRunning && host && host->current()) {
            host->current()->repaint();
            if (QvHostSurface* surface = getHostSurface())
                surface->queueEvent(getSerial(), kFrameEvent, 0, kFrameMs);
        } else {
            frameClockRunning = false;
        }
        return true;
    }
    return QvStdDialog::handleEvent(event);
}

void RaveloxVisualSettingsDialog::onGadgetPressed(QvWidget* widget) {
    QssAppRavelox* app = screen.getApp();
    if (!widget || !app || isClosing()) return;
    auto held = [widget](QvGadget_Button* b) { return b && widget == b && b->wasLongPress(); };
    if (widget == mixerButton) {
        if (held(mixerButton))
            ::showAlertYesNo(this, new IQvAlertResult_NewRandomNoDialog(screen, true, true), 0, "New mix?",
                             "Do you want to create a new random mix?");
        else
            closeWith(kToMixer);
    } else if (widget == cancelButton) {
        revert();
    } else if (widget == openButton) {
        if (held(openButton))
            openUrl(getContext(), (std::string("http://") + kQvHostMixes + "/raveloxs.html").c_str());
        else
            closeWith(kToOwnMixes);
    } else if (widget == tweetButton) {
        screen.shareMix(held(tweetButton) ? 2 : 0);
    } else if (widget == saveButton) {
        closeWith(held(saveButton) ? kToMixdownRecording : kToSaveMix);
    } else if (widget == stopButton) {
        app->stop();
        showPlaying(false);
    } else if (widget == playButton) {
        if (!stopButton && app->isPlaying()) {
            app->stop();
        } else {
            recreatePreview();
        }
    } else if (widget == visButton) {
        closeWith(held(visButton) ? kToMainMenu : kToVisualiser);
    } else if (widget == importButton) {
        int length = 0;
        char* text = getClipboardText(&length);
        if (!text || !*text)
            ::showAlert(this, "Nothing to import",
                        "No text found in the clipboard; first use another app to copy text to the clipboard!");
        else if (std::strncmp(text, "http:", 5) == 0)
            ::showAlert(this, "Data in clipboard is a URL",
                        "The data in the clipboard is a URL; please use another app to copy suitable text to the "
                        "clipboard!");
        else {
            // The area keeps 140 characters; a longer import is cut there, and the user told so.
            words->setText(text);
            if (codePoints(text) > static_cast<size_t>(kMaxWords)) showShortenedAlert(screen);
        }
        qvFree(text);
    } else if (widget == exportButton) {
        const char* text = words->getText();
        if (!text || !*text) {
            ::showAlert(this, "Nothing to export", "You have no words to export...");
        } else {
            setClipboardText(text);
            ::showAlert(this, "Exported!", "Your words have been exported to the clipboard!");
        }
    } else if (widget == clearButton) {
        words->setText("");
    } else if (widget == wordbank) {
        setFlag(&RaveloxVisualOptions::mwwyw, wordbank->isChecked());
    } else if (widget == messageRadio || widget == wordsRadio) {
        QvGadget_Checkbox* pressed = static_cast<QvGadget_Checkbox*>(widget);
        QvGadget_Checkbox* other = pressed == messageRadio ? wordsRadio : messageRadio;
        setBox(other, pressed->isChecked() ? 0 : 1);
        setFlag(&RaveloxVisualOptions::wdm, ticked(messageRadio) ? 1 : 0);
    } else if (widget == showLyric) {
        setFlag(&RaveloxVisualOptions::wd, showLyric->isChecked());
    } else if (widget == extraWords) {
        setFlag(&RaveloxVisualOptions::gwwsm, extraWords->isChecked());
    } else if (widget == jumbled) {
        setFlag(&RaveloxVisualOptions::rm, jumbled->isChecked());
    } else if (widget == musicEvents) {
        setFlag(&RaveloxVisualOptions::me, musicEvents->isChecked());
    } else if (widget == tapEvents) {
        setFlag(&RaveloxVisualOptions::te, tapEvents->isChecked());
    } else if (widget == tapAuto) {
        setTapAuto(*app, tapAuto->isChecked() == 1);
    } else if (widget == defaultsButton) {
        ::showAlertOkCancel(this, new IQvAlertResult_VisSettingsSaveAsDefaults(this), 0,
                            "Save settings as new defaults?",
                            "Do you want to save the current visualiser settings as the default settings for new "
                            "mixes?");
    }
}

void RaveloxVisualSettingsDialog::onStatus(QvGadget* gadget, int code) {
    QssAppRavelox* app = screen.getApp();
    if (code != QV_STATUS_LIST_ACTIVATED || !app || isClosing() || !gadget) return;
    QvGadget_List* list = gadget == visualiserList ? visualiserList : gadget == shapeList ? shapeList : nullptr;
    const char* text = list ? list->getSelectedText() : nullptr;
    if (!text) return;
    QvString& setting = list == visualiserList ? app->visual.name : app->visual.shape;
    QvString& fallback = list == visualiserList ? app->options.visd.name : app->options.visd.shape;
    setting = text;
    fallback = text;
    recreatePreview();
}

void RaveloxVisualSettingsDialog::closeWith(int type) {
    QssAppRavelox* app = screen.getApp();
    if (!app || isClosing()) return;
    closePreview();
    std::string text = words->getText() ? words->getText() : "";
    const bool cut = codePoints(text.c_str()) > static_cast<size_t>(kMaxWords);
    if (cut) text.resize(prefixBytes(text.c_str(), kMaxWords));
    app->customWords = text.c_str();
    if (cut) showShortenedAlert(screen);
    // The screen outlives the dialog, which is released after close: nothing of the dialog is read below.
    RaveloxScreen& s = screen;
    close();
    switch (type) {
        case kToMainMenu: s.showMainMenu(); break;
        case kToVisualiser:
            if (RaveloxVisualiserHost* host = s.getVisualisers()) host->createVisualiser(nullptr);
            break;
        case kToSaveMix: s.runMenuAction(3); break;
        case kToOwnMixes: s.runMenuAction(2); break;
        case kToMixdownRecording: s.runMenuAction(10); break;
        default: break;
    }
}

void RaveloxVisualSettingsDialog::revert() {
    QssAppRavelox* app = screen.getApp();
    if (!app || isClosing()) return;
    app->visual = saved;
    setTapAuto(*app, savedTapAuto);
    RaveloxScreen& s = screen;
    close();
    if (RaveloxVisualiserHost* host = s.getVisualisers()) host->createVisualiser(nullptr);
}

void RaveloxVisualSettingsDialog::saveAsDefaults() {
    QssAppRavelox* app = screen.getApp();
    if (!app) return;
    RaveloxVisualOptions& d = app->options.visd;
    d.mwwyw = ticked(wordbank);
    d.wdm = ticked(messageRadio) ? 1 : 0;
    d.wd = ticked(showLyric);
    d.gwwsm = ticked(extraWords);
    d.rm = ticked(jumbled);
    d.me = ticked(musicEvents);
    d.te = ticked(tapEvents);
    if (const char* name = visualiserList->getSelectedText()) d.name = name;
    if (const char* shape = shapeList->getSelectedText()) d.shape = shape;
}

RaveloxVisualSettingsDialog* openVisualSettingsDialog(RaveloxScreen& screen) {
    // One at a time: a second opening brings nothing new.
    if (RaveloxVisualSettingsDialog* open = RaveloxVisualSettingsDialog::current()) return open;
    return openOverScreen<RaveloxVisualSettingsDialog>(screen);
}

void closeVisualSettingsDialog() {
    if (RaveloxVisualSettingsDialog* dialog = RaveloxVisualSettingsDialog::current())
        dialog->closeWith(RaveloxVisualSettingsDialog::kToMainMenu);
}

void IQvAlertResult_NewRandomNoDialog::alertResult(int, bool confirmed) {
    RaveloxScreen& s = screen;
    const bool show = showVisualiser, closeSettings = closeVisualSettings;
    delete this;
    QssAppRavelox* app = s.getApp();
    if (!confirmed || !app) return;
    if (closeSettings) {
        closeVisualSettingsDialog();
        closeMainMenu(s);
    }
    // The pak the mix came from, else the first one installed.
    const RaveloxPak* pak = nullptr;
    const RaveloxPak* current = app->currentPak();
    for (const RaveloxPak& p : app->getPaks()) {
        if (!pak) pak = &p;
        if (current && p.folderName.compare(current->folderName.c_str()) == 0) {
            pak = &p;
            break;
        }
    }
    app->chosenPak = pak;
    app->onNewDialogResult(2);
    if (show) s.selectVisualiserOrChoose();
}

void IQvAlertResult_VisSettingsSaveAsDefaults::alertResult(int, bool confirmed) {
    RaveloxVisualSettingsDialog* d = dialog;
    delete this;
    // The dialog may have closed under its question.
    if (confirmed && d && d == RaveloxVisualSettingsDialog::current()) d->saveAsDefaults();
}
