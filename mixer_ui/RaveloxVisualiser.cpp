#include "mixer_ui/RaveloxVisualiser.h"

#include <algorithm>
#include <cstring>

#include "base/QvPlatform.h"
#include "mixer/IRaveloxMixerServer.h"
#include "content/RaveloxSkin.h"
#include "mixer/QssAppRavelox.h"
#include "sound/QssContext.h"
#include "sound/QssFxP.h"
#include "ui/QvGraphics.h"
#include "ui/QvGuiAdaptor.h"
#include "ui/QvHostSurface.h"
#include "ui/QvKeys.h"
#include "ui/StringResource.h"

namespace {
// The list font's size while there is no skin or it names none; the lyric font is twice it.
constexpr int kListFontSize = 20;

int listFontSize(const RaveloxSkin* skin) {
    return skin && skin->ui.fontlist > 0 ? skin->ui.fontlist : kListFontSize;
}
}  // namespace

RaveloxVisualiser::RaveloxVisualiser(QssAppRavelox* a, IRaveloxVisualiserHost* h, VisualiserKind k, QvWidget* parent)
    : QvWidget(parent ? parent->getHostSurface() : nullptr), app(a), host(h), kind(k) {
    attach();
    const int w = parent ? parent->getWidth() : 0, ht = parent ? parent->getHeight() : 0;
    if (parent) parent->addChild(this, 0);
    setBounds(0, 0, w, ht);
    QvHostSurface* s = getHostSurface();
    interactive = s && s->getWidth() == w && s->getHeight() == ht;
    QvGuiAdaptor* gui = getGuiAdaptor();
    picture = std::make_unique<RaveloxVisualiserPicture>(kind, w, ht, [gui](int bw, int bh) -> QvDrawableBitmap* {
        return gui ? gui->createBitmap(bw, bh, false) : nullptr;
    });
    const RaveloxSkin* skin = app->getSkin();
    const int listSize = listFontSize(skin);
    if (gui) {
        lyricFont = gui->getFont(2 * listSize, true);
        listFont = gui->getFont(listSize, true);
    }
    NoteParticles::Setup setup;
    setup.options = &app->visual;
    setup.customWords = &app->customWords;
    StringResource* strings = app->getStrings();
    const char* bank = strings ? strings->lookup("rv_vis_words") : nullptr;
    wordBank = bank ? bank : "";
    setup.wordBank = &wordBank;
    setup.makeWordFont = [gui, listSize]() -> QvFont* { return gui ? gui->getFont(2 * listSize, false) : nullptr; };
    setup.wordColour = [this] { return picture->cyclingColour(); };
    particles = std::make_unique<NoteParticles>(setup);
    if (skin) {
        boxX = skin->vis.x;
        boxY = skin->vis.y;
        boxW = skin->vis.w;
        boxH = skin->vis.h;
    }
    boxW = std::min(boxW, 100);
    boxH = std::min(boxH, 100);
}

RaveloxVisualiser::~RaveloxVisualiser() {
    particles.reset();
    if (lyricFont) lyricFont->release();
    if (listFont) listFont->release();
}

const char* RaveloxVisualiser::getName() const {
    switch (kind) {
        case VisualiserKind::Horizon: return "QvVisualiser_Horizon";
        case VisualiserKind::Vortex: return "QvVisualiser_Vortex";
        default: return "QvVisualiser";
    }
}

void RaveloxVisualiser::copyBlock() {
    IRaveloxMixerServer* server = app->getMixerServer();
    if (!server) return;
    // Under the sound-system lock the audio thread is between blocks: no frame shows a half-written one.
    SoundLock lock(getSoundContext());
    const std::vector<int32_t>& shared = server->visualiserBuffer();
    if (block.size() != shared.size()) block.assign(shared.size(), 0);
    if (!shared.empty()) std::memcpy(block.data(), shared.data(), shared.size() * sizeof(int32_t));
}

void RaveloxVisualiser::paint(QvGraphicsContext* g) {
    paintTime = qvGetTimeMs();
    ++paints;
    copyBlock();
    const int frames = std::min<int>(mixerBlockFormat(app).frames, static_cast<int>(block.size()));
    picture->drawBackground(g, frames > 0 ? block.data() : nullptr, frames, paintTime);
    // The message is set in the list font; the lyric font is the words' (their particles make their own).
    particles->drawOverlay(g, listFont, getWidth(), getHeight());
    if (interactive) {
        // The corners' pictures are the skin's menu and visual settings boxes of the top bar.
        const RaveloxSkin* skin = app->getSkin();
        const QvImage* menu = skin ? skin->imageSlot(kSkinMenuPicture).image : nullptr;
        const QvImage* settings = skin ? skin->imageSlot(kSkinVisualSettingsPicture).image : nullptr;
        if (menu) g->drawImageKeepAspect(menu, QvRect{boxX, boxY, boxW, boxH}, 1.0f);
        if (settings) g->drawImageKeepAspect(settings, QvRect{getWidth() - boxX - boxW, boxY, boxW, boxH}, 1.0f);
    }
    paintTime = qvGetTimeMs();
}

int RaveloxVisualiser::inCorner(int x, int y) const {
    if (y > boxY + boxH) return 0;
    if (x <= boxX + boxW) return 1;
    if (x >= getWidth() - boxX - boxW) return 2;
    return 0;
}

void RaveloxVisualiser::touchPlay(int x, int y, bool down) {
    auto send = [this](int status, int d1, int d2) { app->sendLiveMessage(status, d1, d2); };
    auto pan = [this](int p) {
        for (int t = 0; t < kTracks; ++t)
            if (app->isTapTrack(t)) app->trackPan[static_cast<size_t>(t)] = p;
        if (IRaveloxMixerServer* server = app->getMixerServer()) server->settingsChanged();
    };
    SoundLock lock(getSoundContext());
    if (down)
        touch.down(x, y, getWidth(), getHeight(), send, pan);
    else
        touch.move(x, y, getWidth(), getHeight(), send, pan);
}

bool RaveloxVisualiser::mouseDown(const QvMouseEvent& e) {
    if (!interactive) return true;
    if (int corner = inCorner(e.x, e.y)) {
        pending = corner;
        pressTime = qvGetTimeMs();
        if (QvHostSurface* s = getHostSurface()) s->queueEvent(getSerial(), kCornerEvent, 0, 50);
        return true;
    }
    grabFocus();
    pending = 0;
    NoteParticles::Tap tap{e.x, e.y};
    particles->hold(particles->noteOn(60, 127, &tap, getWidth(), getHeight()));
    touchPlay(e.x, e.y, true);
    return true;
}

void RaveloxVisualiser::mouseMove(const QvMouseEvent& e) {
    if (!interactive || touch.heldNote() < 0) return;
    touchPlay(e.x, e.y, false);
}

void RaveloxVisualiser::mouseUp(const QvMouseEvent&) {
    if (!interactive) return;
    const int corner = pending;
    pending = 0;
    if (corner == 1) {
        host->showMainMenuFromVisualiser();  // this widget is gone now
        return;
    }
    if (corner == 2) {
        host->showVisualSettingsFromVisualiser();
        return;
    }
    {
        SoundLock lock(getSoundContext());
        touch.up([this](int status, int d1, int d2) { app->sendLiveMessage(status, d1, d2); });
    }
    if (VisualNoteOnParticle* held = particles->held()) {
        held->retain();
        particles->releaseHeld();
        particles->addParticle(held);
    }
}

bool RaveloxVisualiser::handleEvent(QvKeyEvent* event) {
    if (!event) return false;
    if (event->code == kEscape || event->code == QV_KEY_ESCAPE) {
        host->closeVisualiser();
        return true;
    }
    if (event->code == kCornerEvent && pending != 0) {
        if (qvGetTimeMs() - pressTime <= static_cast<uint32_t>(kHoldMs)) {
            if (QvHostSurface* s = getHostSurface()) s->queueEvent(getSerial(), kCornerEvent, 0, 50);
            return true;
        }
        const int corner = pending;
        pending = 0;
        if (corner == 1)
            host->askNewRandomMix();
        else
            host->closeVisualiser();
        return true;
    }
    return true;
}

void RaveloxVisualiser::onMusicNoteOn(int packed) {
    particles->onMusicNoteOn(packed, getWidth(), getHeight());
}
