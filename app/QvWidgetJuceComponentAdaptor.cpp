#include "app/QvWidgetJuceComponentAdaptor.h"

#include <atomic>
#include <memory>

#include "base/QvContext.h"
#include "mixer/QssAppRavelox.h"
#include "mixer_ui/RaveloxScreen.h"
#include "ui/QvHostSurface.h"
#include "ui/QvWidget.h"

// ---------------------------------------------------------------- the component adaptor

QvWidgetJuceComponentAdaptor::QvWidgetJuceComponentAdaptor(juce::Component* p, QvContext* c, const char*, int, int,
                                                           int w, int h)
    : parent(p), context(c), soundContext(c ? c->getSoundContext() : nullptr), width(w), height(h) {
    component = std::make_unique<Qv2dComponent_Juce>(context);
    if (parent) parent->addAndMakeVisible(component.get());
    component->setBounds(0, 0, width, height);
    if (context) context->setNativeWindow(component->getWindowHandle());
    component->setVisible(true);
}

QvWidgetJuceComponentAdaptor::~QvWidgetJuceComponentAdaptor() {
    releaseComponent();
}

void QvWidgetJuceComponentAdaptor::releaseComponent() {
    if (!component) return;
    if (parent) parent->removeChildComponent(component.get());
    component.reset();
}

void QvWidgetJuceComponentAdaptor::setSize(int w, int h) {
    if (component) component->setSize(w, h);
}

void QvWidgetJuceComponentAdaptor::setPosition(int x, int y) {
    if (component) component->setTopLeftPosition(x, y);
}

void QvWidgetJuceComponentAdaptor::setBounds(int x, int y, int w, int h) {
    if (component) component->setBounds(x, y, w, h);
}

void QvWidgetJuceComponentAdaptor::grabFocus() {
    if (component) component->grabKeyboardFocus();
}

QvHostSurface* QvWidgetJuceComponentAdaptor::markClosing() {
    QvHostSurface* surface = component ? component->getHostSurface() : nullptr;
    if (surface) surface->markQuitting();
    return surface;
}

void QvWidgetJuceComponentAdaptor::setVisible(bool visible) {
    if (component) component->setVisible(visible);
}

QvWidget* QvWidgetJuceComponentAdaptor::appWidget() const {
    QvHostSurface* surface = component ? component->getHostSurface() : nullptr;
    return surface ? surface->getApplication() : nullptr;
}

void QvWidgetJuceComponentAdaptor::relayoutApp() {
    if (QvWidget* widget = appWidget()) widget->resizeHook();
}

// ---------------------------------------------------------------- the screen

namespace {

QvWidget* makeMixerScreen(QvHostSurface* surface) {
    auto* screen = new RaveloxScreen(surface);
    screen->attach();
    return screen;
}

QssAppRavelox* startMixerScreen(QvWidget* widget) {
    auto* screen = static_cast<RaveloxScreen*>(widget);
    return screen->start() ? screen->getApp() : nullptr;
}

constexpr RaveloxScreenMaker kMixerScreen{&makeMixerScreen, &startMixerScreen};
std::atomic<const RaveloxScreenMaker*> gScreenMaker{nullptr};

}  // namespace

void raveloxSetScreenMaker(const RaveloxScreenMaker* maker) {
    gScreenMaker.store(maker, std::memory_order_release);
}

// ---------------------------------------------------------------- the application form

QvWidgetJuceComponentAdaptor_Ravelox::QvWidgetJuceComponentAdaptor_Ravelox(juce::Component* p, QvContext* c,
                                                                           const char* name, int w, int h,
                                                                           int holderFlag)
    : QvWidgetJuceComponentAdaptor(p, c, name, 0, 0, w, h), QvWidget_AppAdaptor(c, holderFlag) {
    // Attaching makes the surface and has this holder make the application on it, through createApp.
    if (!component->attach(this)) app = nullptr;
}

QvWidgetJuceComponentAdaptor_Ravelox::~QvWidgetJuceComponentAdaptor_Ravelox() {
    // The surface releases the screen, and the screen its mixer, with the component.
    releaseComponent();
    app = nullptr;
}

QvWidget* QvWidgetJuceComponentAdaptor_Ravelox::createApp(QvHostSurface* surface) {
    const RaveloxScreenMaker* maker = gScreenMaker.load(std::memory_order_acquire);
    if (!maker) maker = &kMixerScreen;
    QvWidget* screen = surface ? maker->make(surface) : nullptr;
    if (!screen) return nullptr;
    // While it starts, the mixer may look its screen up on the surface (a box it shows, say).
    screen->retain();
    surface->setApplication(screen);
    app = maker->start(screen);
    surface->setApplication(nullptr);  // gives the extra reference back
    if (!app) {
        screen->release();  // and the mixer made for it with it
        return nullptr;
    }
    return screen;
}
