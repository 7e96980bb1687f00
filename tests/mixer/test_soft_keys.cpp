// The soft keys between the dialogs, the application and the host: what the host is handed, what a press
// reaches, and the application's own keys and More-menu texts.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sound/QssContext.h"
#include "tests/mixer/MixerFixture.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/QvDialog.h"
#include "ui/QvHostSurface.h"
#include "ui/QvKeys.h"

namespace {

using mixertest::MixerFixture;

constexpr int kOk = QV_KEY_SOFT_OK, kCancel = QV_KEY_SOFT_CANCEL;

// The keys a widget received, as "<who> <code in hex> <data>".
struct KeyLog {
    std::vector<std::string> lines;
    void add(const char* who, const QvKeyEvent* e) {
        char line[64];
        std::snprintf(line, sizeof line, "%s %x %ld", who, e->code, static_cast<long>(e->data));
        lines.push_back(line);
    }
};

// A dialog that offers OK and Cancel, as the framework's dialogs do, and writes down its keys.
class KeyDialog : public QvDialog {
public:
    KeyDialog(QvHostSurface* s, KeyLog* log, const char* name) : QvDialog(s), log(log), name(name) {}
    bool handleEvent(QvKeyEvent* e) override {
        log->add(name, e);
        return true;
    }
    void setUpHostSoftKeys() override {
        if (QssHostMenuClass* menu = getSoundContext()->hostMenu()) menu->setSoftKeys("OK", "OK", kOk, "Cancel", "Cancel", kCancel);
    }
    KeyLog* log;
    const char* name;
};

class FocusedWidget : public QvWidget {
public:
    FocusedWidget(QvHostSurface* s, KeyLog* log) : QvWidget(s), log(log) {}
    bool handleEvent(QvKeyEvent* e) override {
        log->add("focused", e);
        return true;
    }
    KeyLog* log;
};

class SoftKeys : public MixerFixture {
protected:
    void SetUp() override {
        MixerFixture::SetUp();
        sound->setHostCallback(&SoftKeys::record, this);
        adaptor = std::make_unique<uitest::RecordingGuiAdaptor>(base.get(), 640, 920);
        surface = std::make_unique<QvHostSurface>(base.get(), adaptor.get());
        auto* root = new QvWidget(surface.get());
        root->attach();
        surface->setApplication(root);
        dialog = new KeyDialog(surface.get(), &keys, "dialog");
        below = new KeyDialog(surface.get(), &keys, "below");
        focused = new FocusedWidget(surface.get(), &keys);
        for (QvWidget* w : std::initializer_list<QvWidget*>{dialog, below, focused}) {
            w->attach();
            root->addChild(w);
        }
        menu = sound->hostMenu();
        const char* texts = "rv_1333 \"Share\"\n";
        app->getStrings()->loadText(texts, static_cast<int>(strlen(texts)));
    }
    void TearDown() override {
        while (sound->topDialog()) sound->popDialog(sound->topDialog());
        surface.reset();
        adaptor.reset();
        MixerFixture::TearDown();
    }

    // "<press callback?><this menu?>|id 1|text 1|id 2|text 2", ids in hex, a missing text as "null".
    static intptr_t record(void* self, void* a, void* b, int32_t c, const char* d, int32_t e, const char* f) {
        auto* t = static_cast<SoftKeys*>(self);
        char line[160];
        std::snprintf(line, sizeof line, "%d%d|%x|%s|%x|%s", a == reinterpret_cast<void*>(&QssHostMenuClass::pressCallback),
                      b == t->menu, c, d ? d : "null", e, f ? f : "null");
        t->host.push_back(line);
        t->pressFunction = a;
        return 7;
    }
    // What the host does when the user picks a key: the callback and menu it was handed, then the surface's
    // next tick.
    void hostPicks(int id) {
        QssHostMenuClass::pressFromHost(pressFunction, menu, id);
        surface->tick();
    }

    std::vector<std::string> host;
    void* pressFunction = reinterpret_cast<void*>(&QssHostMenuClass::pressCallback);
    KeyLog keys;
    std::unique_ptr<uitest::RecordingGuiAdaptor> adaptor;
    std::unique_ptr<QvHostSurface> surface;
    KeyDialog* dialog = nullptr;
    KeyDialog* below = nullptr;
    FocusedWidget* focused = nullptr;
    QssHostMenuClass* menu = nullptr;
};

TEST_F(SoftKeys, WhatTheHostIsHandedAndWhatAPressReaches) {
    RaveloxMenuItem share{5, 1333, {}}, missing{6, 1399, {}};
    struct Row {
        const char* what;
        std::function<std::string()> act;  // its visible answer, when it has one
        std::vector<std::string> host;
        std::vector<std::string> keys;
        std::string answer;
    } rows[] = {
        {"both keys pass: the texts, not the labels",
         [&] { return std::to_string(menu->setSoftKeys("OK", "ok label", kOk, "Cancel", "cancel label", kCancel)); },
         {"11|7fff831d|OK|7fff831e|Cancel"}, {}, "7"},
        {"a lone second key moves first",
         [&] { return std::to_string(menu->setSoftKeys(nullptr, "OK", kOk, "Cancel", "Cancel", kCancel)); },
         {"11|7fff831e|Cancel|0|null"}, {}, "7"},
        {"a lone first key keeps its place",
         [&] { return std::to_string(menu->setSoftKeys("OK", "OK", kOk, nullptr, "Cancel", kCancel)); },
         {"11|7fff831d|OK|0|null"}, {}, "7"},
        {"no texts: ids 0 and no texts in both places",
         [&] { return std::to_string(menu->setSoftKeys(nullptr, nullptr, kOk, nullptr, nullptr, kOk)); },
         {"11|0|null|0|null"}, {}, "7"},
        {"clearing", [&] { return std::to_string(menu->clearSoftKeys()); }, {"11|0||0|"}, {}, "7"},
        {"the last dialog closing clears them",
         [&] {
             sound->pushDialog(dialog);
             sound->popDialog(dialog);
             return std::string();
         },
         {"11|0||0|"}, {}, ""},
        {"a dialog above closing: the one below sets its keys again",
         [&] {
             sound->pushDialog(below);
             sound->pushDialog(dialog);
             sound->popDialog(dialog);
             return std::string();
         },
         {"11|7fff831d|OK|7fff831e|Cancel"}, {}, ""},
        {"a press reaches the top dialog as a key event, though another widget has the focus",
         [&] {
             sound->pushDialog(dialog);
             surface->setFocusedWidget(focused);
             hostPicks(kCancel);
             sound->popDialog(dialog);
             sound->popDialog(below);
             return std::string();
         },
         {"11|7fff831d|OK|7fff831e|Cancel", "11|0||0|"}, {"dialog 7fff831e 0"}, ""},
        {"a press with no dialog open does nothing",
         [&] {
             hostPicks(kOk);
             return std::to_string(surface->pendingEventCount());
         },
         {}, {}, "0"},
        {"the application's keys, while it drives the host's",
         [&] { return std::to_string(app->setHostSoftKeys("Menu", "Menu", kOk, "Play", "Play", kCancel)); },
         {"11|7fff831d|Menu|7fff831e|Play"}, {}, "7"},
        {"the application's Done key alone",
         [&] { return std::to_string(app->setHostSoftKeys("Done", "Done", kOk, nullptr, nullptr, 0)); },
         {"11|7fff831d|Done|0|null"}, {}, "7"},
        {"with the host-menu flag 0 the keys stay as they were",
         [&] {
             app->hostMenuFlag = 0;
             const intptr_t answer = app->setHostSoftKeys("Menu", "Menu", kOk, "Stop", "Stop", kCancel);
             app->hostMenuFlag = 1;
             return std::to_string(answer);
         },
         {}, {}, "0"},
        {"the application clears them", [&] { app->clearHostSoftKeys(); return std::string(); }, {"11|0||0|"}, {}, ""},
        {"and does so before it opens the FX slot editor",
         [&] {
             app->selectCell(column(4), row(0));  // the track's FX cell
             app->onFxDialogResult(2);
             return std::to_string(ui.dialogs.empty() ? 0 : ui.dialogs.back());
         },
         {"11|0||0|"}, {}, std::to_string(IRaveloxUi::kFxSlotEditorUnit)},
        {"a More-menu item shows its text id's entry", [&] { return std::string(app->moreMenuItemText(share)); }, {}, {},
         "Share"},
        {"a missing entry shows nothing", [&] { return std::string(app->moreMenuItemText(missing)); }, {}, {}, ""},
    };
    EXPECT_EQ(app->hostMenuFlag, 1);  // start set it
    ASSERT_EQ(app->getHostMenu(), menu);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        host.clear();
        keys.lines.clear();
        EXPECT_EQ(row.act(), row.answer);
        EXPECT_EQ(host, row.host);
        EXPECT_EQ(keys.lines, row.keys);
    }
}

// The screen opens the content browser with the application as the selector's receiver; its report, as
// selector 3, leaves the cell as the browser set it.
TEST_F(SoftKeys, TheContentBrowserReportsToTheApplication) {
    struct Browsers : mixertest::RecordingUi {
        void openSampleBrowser(int id, QssAppRavelox* receiver) override {
            opened.push_back(id);
            selector = receiver;
        }
        std::vector<int> opened;
        IDialogItemSelector* selector = nullptr;
    } browsers;
    app->setUi(&browsers);
    app->selectCell(column(0), row(0));
    app->openSampleBrowser();
    app->setUi(&ui);
    ASSERT_EQ(browsers.opened, std::vector<int>{QssAppRavelox::kContentBrowserSelector});
    ASSERT_EQ(browsers.selector, static_cast<IDialogItemSelector*>(app.get()));
    browsers.selector->dialogItemSelected(QssAppRavelox::kContentBrowserSelector, 2, "quorvane/x/other.wav");
    EXPECT_STREQ(app->cellAt(column(0), row(0))->data.contentPath.c_str(), "");
    EXPECT_TRUE(browsers.alerts.empty());
    EXPECT_TRUE(browsers.dialogs.empty());
}

}  // namespace
