#include "app/QvWidgetJuceComponentAdaptor.h"

#include <atomic>
#include <memory>

#include "base/QvContext.h"
#include "mixer/QssAppRavelox.h"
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

// Until the mixer's screen draws it, the mixer runs behind a blank widget as large as the surface, which
// owns it.
class HeadlessMixerWidget : public QvWidget {
public:
    explicit HeadlessMixerWidget(QvHostSurface* surface)
        : QvWidget(surface),
          mixer(std::make_unique<QssAppRavelox>(surface->getContext(), surface->getWidth(), surface->getHeight(),
                                                surface->getGuiAdaptor())) {}
    QssAppRavelox* app() const { return mixer.get(); }

private:
    std::unique_ptr<QssAppRavelox> mixer;
};

RaveloxScreenParts makeHeadlessScreen(QvHostSurface* surface) {
    auto* widget = new HeadlessMixerWidget(surface);
    widget->attach();
    return {widget, widget->app()};
}

std::atomic<RaveloxScreenFactory> gScreenFactory{nullptr};

}  // namespace

void raveloxSetScreenFactory(RaveloxScreenFactory factory) {
    gScreenFactory.store(factory, std::memory_order_release);
}

RaveloxScreenParts raveloxMakeScreen(QvHostSurface* surface) {
    RaveloxScreenFactory factory = gScreenFactory.load(std::memory_order_acquire);
    return factory ? factory(surface) : makeHeadlessScreen(surface);
}

// ---------------------------------------------------------------- the application form

QvWidgetJuceComponentAdaptor_Ravelox::QvWidgetJuceComponentAdaptor_Ravelox(juce::Component* p, QvContext* c,
                                                                           const char* name, int w, int h,
                                                                           int holderFlag)
    : QvWidgetJuceComponentAdaptor(p, c, name, 0, 0, w, h), QvWidget_AppAdaptor(c, holderFlag), appContext(c) {
    // Attaching makes the surface and has this holder make the application on it, through createApp.
    if (!component->attach(this)) app = nullptr;
}

QvWidgetJuceComponentAdaptor_Ravelox::~QvWidgetJuceComponentAdaptor_Ravelox() {
    // The surface releases the screen, and the screen its mixer, with the component.
    releaseComponent();
    app = nullptr;
}

QvWidget* QvWidgetJuceComponentAdaptor_Ravelox::createApp(QvHostSurface* surface) {
    if (!surface) return nullptr;
    RaveloxScreenParts made = raveloxMakeScreen(surface);
    if (!made.widget) return nullptr;
    if (!made.app) {
        made.widget->release();
        return nullptr;
    }
    app = made.app;
    // While it starts, the mixer may look its screen up on the surface (a box it shows, say).
    made.widget->retain();
    surface->setApplication(made.widget);
    QssContext* sound = appContext ? appContext->getSoundContext() : soundContext;
    const bool started = app->start(sound);
    surface->setApplication(nullptr);  // gives the extra reference back
    if (!started) {
        made.widget->release();
        app = nullptr;
        return nullptr;
    }
    return made.widget;
}
