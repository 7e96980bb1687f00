#include "mixer_ui/RaveloxVisualiserHost.h"

#include <vector>

#include "base/QvPlatform.h"
#include "mixer/IRaveloxMixerServer.h"
#include "mixer/QssAppRavelox.h"

RaveloxVisualiserHost::RaveloxVisualiserHost(QssAppRavelox* a, QvWidget* s, Links l)
    : app(a), screen(s), links(std::move(l)) {}

RaveloxVisualiserHost::~RaveloxVisualiserHost() { dropVisualiser(); }

void RaveloxVisualiserHost::dropVisualiser() {
    shown = false;
    if (visualiser) {
        if (QvWidget* parent = visualiser->getParent()) parent->removeChild(visualiser);
        visualiser->release();
        visualiser = nullptr;
    }
    dropRetired();
}

void RaveloxVisualiserHost::dropRetired() {
    if (retired) retired->release();
    retired = nullptr;
}

int RaveloxVisualiserHost::createVisualiser(QvWidget* parent) {
    if (!parent) parent = screen;
    if (!app->isPlaying()) app->play();
    closeVisualiser();
    if (app->visual.name.compare("None") != 0) {
        VisualiserKind kind;
        if (!visualiserKindByName(app->visual.name.c_str(), &kind)) return 0;
        if (IRaveloxMixerServer* server = app->getMixerServer()) server->showVisualiser(true);
        // The parent holds the reference; a close takes it back.
        visualiser = new RaveloxVisualiser(app, this, kind, parent);
        // Full-screen, it takes the keys: Escape closes it.
        if (visualiser->isInteractive()) visualiser->grabFocus();
        shown = true;
    }
    screen->repaint();
    return 1;
}

void RaveloxVisualiserHost::closeVisualiser() {
    shown = false;
    if (visualiser) {
        if (IRaveloxMixerServer* server = app->getMixerServer()) server->showVisualiser(false);
        // A corner of the visualiser may be closing it from its own handler: it goes on the next tick.
        dropRetired();
        retired = visualiser;
        visualiser = nullptr;
        if (retired->hasFocus()) screen->grabFocus();
        if (QvWidget* parent = retired->getParent()) parent->removeChild(retired);
    }
    screen->repaint();
}

void RaveloxVisualiserHost::recreate() {
    if (!shown || !visualiser) return;
    createVisualiser(visualiser->getParent());
}

int RaveloxVisualiserHost::selectVisualiserOrChoose() {
    if (visualiserKindByName(app->visual.name.c_str(), nullptr)) {
        createVisualiser(nullptr);
        return 0;
    }
    chooseVisualiser();
    return 1;
}

void RaveloxVisualiserHost::chooseVisualiser() {
    if (app->visual.name.compare("None") != 0 && !visualiserKindByName(app->visual.name.c_str(), nullptr))
        app->visual.name = "Wave";
    QvStringArray names;
    appendVisualiserNames(&names, true);
    std::vector<const char*> rows;
    for (int i = 0; i < names.count(); ++i) rows.push_back(names.at(i).c_str());
    showItemSelector(screen, kChooserId, rows.data(), static_cast<int>(rows.size()), -1, "Glimra Visualiser...",
                     app->visual.name.c_str(), this);
}

void RaveloxVisualiserHost::setVisualiserByName(int, const char* text) {
    if (!text || !*text) return;
    app->visual.name = text;
    createVisualiser(nullptr);
}

void RaveloxVisualiserHost::dialogItemSelected(int selectorId, int row, const char* text) {
    if (selectorId == kChooserId) setVisualiserByName(row, text);
}

bool RaveloxVisualiserHost::handleEvent(uint32_t code, intptr_t data) {
    if (code == RaveloxVisualiser::kEscape && coversScreen()) {
        closeVisualiser();
        return true;
    }
    if (code != static_cast<uint32_t>(QssAppRavelox::kEventNoteOn)) return false;
    if (visualiser) visualiser->onMusicNoteOn(static_cast<int>(data));
    return true;
}

bool RaveloxVisualiserHost::tick() {
    dropRetired();
    if (!shown || !visualiser) return false;
    // A signed difference: the clock wraps.
    if (static_cast<int32_t>(qvGetTimeMs() - visualiser->lastPaintTime()) < static_cast<int32_t>(kRepaintMs))
        return false;
    visualiser->repaint();
    return true;
}

void RaveloxVisualiserHost::showMainMenuFromVisualiser() {
    closeVisualiser();
    if (links.showMainMenu) links.showMainMenu();
}

void RaveloxVisualiserHost::showVisualSettingsFromVisualiser() {
    closeVisualiser();
    if (links.showVisualSettings) links.showVisualSettings();
}

void RaveloxVisualiserHost::askNewRandomMix() {
    if (links.askNewRandomMix) links.askNewRandomMix();
}
