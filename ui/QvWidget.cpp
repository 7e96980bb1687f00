#include "ui/QvWidget.h"

#include <algorithm>

#include "base/QvContext.h"
#include "ui/QvGuiAdaptor.h"
#include "ui/QvHostSurface.h"
#include "ui/QvKeys.h"

QvWidget::QvWidget(QvHostSurface* s) : surface(s), serial(s ? s->registerWidget(this) : 0) {
    refCount = 1;
}

QvWidget::~QvWidget() {
    std::vector<QvWidget*> kids;
    kids.swap(children);
    for (QvWidget* child : kids) {
        child->parent = nullptr;
        child->release();
    }
    unlinkFromParent();
    if (surface) surface->forgetWidget(this);
}

bool QvWidget::attach() {
    if (refCount <= 0) refCount = 1;
    if (surface) surface->markWidgetsChanged();
    return true;
}

void QvWidget::getSize(int* w, int* h) const {
    if (w) *w = width;
    if (h) *h = height;
}

void QvWidget::setBounds(int nx, int ny, int w, int h) {
    setSize(w, h);
    setPosition(nx, ny);
}

void QvWidget::setSize(int w, int h) {
    if (w < 0) w = 0;
    if (h < 0) h = 0;
    if (w == width && h == height) return;
    width = w;
    height = h;
    resizeHook();
    repaint();
}

void QvWidget::setPosition(int nx, int ny) {
    if (nx == x && ny == y) return;
    x = nx;
    y = ny;
    repaint();
}

QvPoint QvWidget::surfaceOrigin() const {
    QvPoint p;
    for (const QvWidget* w = this; w; w = w->parent) {
        p.x += w->x;
        p.y += w->y;
    }
    return p;
}

bool QvWidget::coversSurface() const {
    return surface && width == surface->getWidth() && height == surface->getHeight();
}

void QvWidget::addChild(QvWidget* child, int childLayer) {
    if (!child || child == this) return;
    if (child->parent) child->parent->removeChild(child);
    child->layer = childLayer;
    // After every child of the same or a lower layer: later children of a layer lie above earlier ones.
    auto at = std::find_if(children.begin(), children.end(), [&](QvWidget* c) { return c->layer > childLayer; });
    children.insert(at, child);
    child->parent = this;
    if (surface) surface->markWidgetsChanged();
    child->repaint();
}

void QvWidget::removeChild(QvWidget* child) {
    auto it = std::find(children.begin(), children.end(), child);
    if (it == children.end()) return;
    children.erase(it);
    child->parent = nullptr;
    if (surface) surface->markWidgetsChanged();
    repaint();
}

void QvWidget::unlinkFromParent() {
    if (parent) parent->removeChild(this);
}

void QvWidget::setVisible(bool v) {
    if (visible == v) return;
    visible = v;
    if (surface) surface->invalidate();
}

bool QvWidget::isShowing() const {
    for (const QvWidget* w = this; w; w = w->parent) {
        if (!w->visible) return false;
    }
    return true;
}

void QvWidget::repaint() {
    if (surface) surface->invalidate();
}

QvContext* QvWidget::getContext() const {
    return surface ? surface->getContext() : nullptr;
}

QvGuiAdaptor* QvWidget::getGuiAdaptor() const {
    return surface ? surface->getGuiAdaptor() : nullptr;
}

QssContext* QvWidget::getSoundContext() const {
    QvGuiAdaptor* adaptor = getGuiAdaptor();
    QvContext* context = adaptor ? adaptor->getContext() : getContext();
    return context ? context->getSoundContext() : nullptr;
}

bool QvWidget::hasFocus() const {
    return surface && surface->getFocusedWidget() == this;
}

void QvWidget::grabFocus() {
    if (surface) surface->setFocusedWidget(this);
}

bool QvWidget::postEvent(const QvWidgetHandle& target, uint32_t code, intptr_t data) {
    return target.surface && target.surface->queueEvent(target.serial, code, data, 0);
}

bool QvWidget::postEvent(QvWidget* widget, uint32_t code, intptr_t data) {
    return widget && postEvent(widget->getHandle(), code, data);
}

bool QvWidget::postDelayedKeyEvent(QvWidget* widget, uint32_t code, int delayMs) {
    return widget && widget->surface && widget->surface->queueEvent(widget->serial, code, 0, delayMs);
}

bool QvWidget::postReleaseEvent(QvWidget* widget) {
    return widget && widget->surface && widget->surface->queueEvent(widget->serial, QV_EVENT_RELEASE, 0, kReleaseDelayMs);
}
