#include "ui/QvHostSurface.h"

#include <mutex>

#include "base/QvPlatform.h"
#include "ui/QvGraphics.h"
#include "ui/QvGuiAdaptor.h"
#include "ui/QvKeys.h"

namespace {

size_t ringSizeFor(size_t capacity) {
    size_t n = 2;
    while (n < capacity) n <<= 1;
    return n;
}

// Every showing widget under the point that takes the mouse, topmost first.
void collectUnder(QvWidget* w, int lx, int ly, std::vector<QvWidget*>& out) {
    if (!w || !w->isVisible() || !w->containsLocal(lx, ly)) return;
    const auto& kids = w->getChildren();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) collectUnder(*it, lx - (*it)->getX(), ly - (*it)->getY(), out);
    if (w->takesMouse()) out.push_back(w);
}

// The same below the application, where the topmost popup is modal: it and what lies above it take the
// pointer, nothing below it does, wherever the point is.
void collectUnderApplication(QvWidget* app, const QvWidget* modal, int x, int y, std::vector<QvWidget*>& out) {
    if (!app) return;
    const int lx = x - app->getX(), ly = y - app->getY();
    if (!app->isVisible() || !app->containsLocal(lx, ly)) return;
    const auto& kids = app->getChildren();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
        collectUnder(*it, lx - (*it)->getX(), ly - (*it)->getY(), out);
        if (*it == modal) return;
    }
    if (app->takesMouse()) out.push_back(app);
}

QvMouseEvent localEvent(const QvWidget* w, int sx, int sy, uint32_t modifiers) {
    QvPoint o = w->surfaceOrigin();
    QvMouseEvent e;
    e.x = sx - o.x;
    e.y = sy - o.y;
    e.modifiers = modifiers;
    return e;
}

}  // namespace

QvHostSurface::QvHostSurface(QvContext* c, QvGuiAdaptor* a, size_t queueCapacity)
    : context(c), adaptor(a), mask(ringSizeFor(queueCapacity) - 1) {
    size_t n = mask + 1;
    ring.reset(new Cell[n]);
    for (size_t i = 0; i < n; ++i) ring[i].sequence.store(i, std::memory_order_relaxed);
    waiting.reserve(n);
}

QvHostSurface::~QvHostSurface() {
    markClosing();
    // Widgets waiting for their deferred release are released now; every other event goes unheard.
    Posted p;
    while (pop(p)) {
        if (waiting.size() < waiting.capacity()) waiting.push_back(p);
    }
    for (const Posted& w : waiting) {
        if (w.code != QV_EVENT_RELEASE) continue;
        if (QvWidget* target = resolve(w.serial)) target->release();
    }
    waiting.clear();
    setApplication(nullptr);
}

int QvHostSurface::getWidth() const {
    return adaptor ? adaptor->getSurfaceWidth() : 0;
}

int QvHostSurface::getHeight() const {
    return adaptor ? adaptor->getSurfaceHeight() : 0;
}

void QvHostSurface::setApplication(QvWidget* app) {
    if (app == application) return;
    QvWidget* old = application;
    application = app;
    if (old) old->release();
    invalidate();
}

// ---------------------------------------------------------------- events

bool QvHostSurface::push(const Posted& posted) {
    size_t pos = enqueuePos.load(std::memory_order_relaxed);
    Cell* cell;
    for (;;) {
        cell = &ring[pos & mask];
        size_t seq = cell->sequence.load(std::memory_order_acquire);
        intptr_t diff = static_cast<intptr_t>(seq) - static_cast<intptr_t>(pos);
        if (diff == 0) {
            if (enqueuePos.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) break;
        } else if (diff < 0) {
            dropped.fetch_add(1, std::memory_order_relaxed);
            return false;
        } else {
            pos = enqueuePos.load(std::memory_order_relaxed);
        }
    }
    cell->posted = posted;
    cell->sequence.store(pos + 1, std::memory_order_release);
    return true;
}

bool QvHostSurface::pop(Posted& out) {
    size_t pos = dequeuePos.load(std::memory_order_relaxed);
    Cell* cell;
    for (;;) {
        cell = &ring[pos & mask];
        size_t seq = cell->sequence.load(std::memory_order_acquire);
        intptr_t diff = static_cast<intptr_t>(seq) - static_cast<intptr_t>(pos + 1);
        if (diff == 0) {
            if (dequeuePos.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) break;
        } else if (diff < 0) {
            return false;
        } else {
            pos = dequeuePos.load(std::memory_order_relaxed);
        }
    }
    out = cell->posted;
    cell->sequence.store(pos + mask + 1, std::memory_order_release);
    return true;
}

bool QvHostSurface::queueEvent(uint64_t serial, uint32_t code, intptr_t data, int delayMs) {
    if (isClosing()) return false;
    return push(Posted{serial, code, data, qvGetTimeMs() + static_cast<uint32_t>(delayMs > 0 ? delayMs : 0)});
}

size_t QvHostSurface::pendingEventCount() const {
    size_t queued = enqueuePos.load(std::memory_order_acquire) - dequeuePos.load(std::memory_order_acquire);
    return queued + waiting.size();
}

void QvHostSurface::tick() {
    if (isClosing()) return;
    deliverDue();
    if (isClosing() || !application) return;
    withTarget(application, [](QvWidget* w) { w->surfaceTick(); });
}

void QvHostSurface::deliverDue() {
    Posted p;
    while (waiting.size() < waiting.capacity() && pop(p)) waiting.push_back(p);
    if (waiting.empty()) return;
    const uint32_t now = qvGetTimeMs();
    // Take out what is due before delivering: handlers post and release, and the list must not move under them.
    std::vector<Posted> due;
    size_t kept = 0;
    for (size_t i = 0; i < waiting.size(); ++i) {
        if (static_cast<int32_t>(now - waiting[i].due) >= 0)
            due.push_back(waiting[i]);
        else
            waiting[kept++] = waiting[i];
    }
    waiting.resize(kept);
    for (const Posted& d : due) {
        if (isClosing()) break;
        deliver(d);
    }
}

template <typename Call> void QvHostSurface::withTarget(QvWidget* widget, Call call) {
    // The reference keeps a widget that is released inside its own handler alive until the handler returns.
    widget->retain();
    call(widget);
    widget->release();
}

void QvHostSurface::deliver(const Posted& posted) {
    QvWidget* target = resolve(posted.serial);
    if (!target) return;
    if (posted.code == QV_EVENT_RELEASE) {
        target->release();
        return;
    }
    withTarget(target, [&](QvWidget* w) {
        QvKeyEvent event{posted.code, posted.data, w};
        w->handleEvent(&event);
    });
}

// ---------------------------------------------------------------- input

QvWidget* QvHostSurface::topPopup() const {
    if (!application) return nullptr;
    const auto& kids = application->getChildren();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
        if ((*it)->isVisible() && (*it)->isPopup()) return *it;
    }
    return nullptr;
}

QvWidget* QvHostSurface::widgetAt(int x, int y) const {
    std::vector<QvWidget*> under;
    collectUnderApplication(application, topPopup(), x, y, under);
    return under.empty() ? nullptr : under.front();
}

void QvHostSurface::pointerDown(int x, int y, uint32_t modifiers, int clicks) {
    captured = nullptr;
    std::vector<QvWidget*> under;
    collectUnderApplication(application, topPopup(), x, y, under);
    // A handler may release widgets further down the list: each is checked by its serial before its turn.
    std::vector<uint64_t> serials;
    for (QvWidget* w : under) serials.push_back(w->getSerial());
    for (size_t i = 0; i < under.size(); ++i) {
        QvWidget* w = under[i];
        if (!knows(w, serials[i])) continue;
        bool accepted = false;
        withTarget(w, [&](QvWidget* t) {
            QvMouseEvent e = localEvent(t, x, y, modifiers);
            e.clicks = clicks;
            accepted = t->mouseDown(e);
        });
        if (accepted) {
            if (knows(w, serials[i])) captured = w;
            break;
        }
    }
}

void QvHostSurface::pointerDrag(int x, int y, uint32_t modifiers) {
    // The widget the press landed on, wherever the focus is: a gadget that takes no focus drags too.
    QvWidget* target = captured;
    if (!target || !target->isShowing()) return;
    withTarget(target, [&](QvWidget* t) { t->mouseDrag(localEvent(t, x, y, modifiers)); });
}

void QvHostSurface::pointerUp(int x, int y, uint32_t modifiers) {
    QvWidget* target = captured;
    captured = nullptr;
    if (!target || !target->isShowing()) return;
    withTarget(target, [&](QvWidget* t) { t->mouseUp(localEvent(t, x, y, modifiers)); });
}

void QvHostSurface::pointerMove(int x, int y, uint32_t modifiers) {
    if (QvWidget* target = widgetAt(x, y))
        withTarget(target, [&](QvWidget* t) { t->mouseMove(localEvent(t, x, y, modifiers)); });
}

void QvHostSurface::pointerWheel(int x, int y, float dx, float dy, uint32_t modifiers) {
    if (QvWidget* target = widgetAt(x, y)) {
        withTarget(target, [&](QvWidget* t) {
            QvMouseEvent e = localEvent(t, x, y, modifiers);
            e.wheelX = dx;
            e.wheelY = dy;
            t->mouseWheel(e);
        });
    }
}

bool QvHostSurface::dispatchKey(uint32_t code, intptr_t data) {
    QvWidget* w = focused && focused->isShowing() ? focused : application;
    if (!w) return false;
    w->retain();
    while (w) {
        QvKeyEvent event{code, data, w};
        bool consumed = w->handleEvent(&event);
        QvWidget* next = consumed ? nullptr : w->getParent();
        if (next) next->retain();
        w->release();
        if (consumed) return true;
        w = next;
    }
    return false;
}

void QvHostSurface::setFocusedWidget(QvWidget* widget) {
    if (widget == focused) return;
    if (widget && !knows(widget, widget->getSerial())) return;
    QvWidget* old = focused;
    focused = widget;
    if (old) old->focusChanged(false);
    if (widget && focused == widget) widget->focusChanged(true);
}

// ---------------------------------------------------------------- painting

void QvHostSurface::paintTree(QvWidget* w, QvGraphicsContext* g) {
    if (!w->isVisible()) return;
    g->saveAndClip(QvRect{w->getX(), w->getY(), w->getWidth(), w->getHeight()});
    g->translate(w->getX(), w->getY());
    w->paint(g);
    // The list may change while painting (a painter that adds a child); walk a copy.
    std::vector<QvWidget*> kids = w->getChildren();
    for (QvWidget* child : kids) paintTree(child, g);
    g->restore();
}

void QvHostSurface::paint(QvGraphicsContext* g) {
    if (!g || !application) return;
    repaintWanted.store(false, std::memory_order_relaxed);
    paintTree(application, g);
}

void QvHostSurface::invalidate() {
    repaintWanted.store(true, std::memory_order_relaxed);
}

bool QvHostSurface::takeRepaintRequest() {
    return repaintWanted.exchange(false, std::memory_order_relaxed);
}

void QvHostSurface::markWidgetsChanged() {
    std::lock_guard<QvMutex> guard(lock);
    widgetsChanged = true;
}

bool QvHostSurface::takeQuitRequest() {
    if (closeState != 1) return false;
    closeState = 2;
    return true;
}

// ---------------------------------------------------------------- widget bookkeeping

uint64_t QvHostSurface::registerWidget(QvWidget* widget) {
    uint64_t serial = nextSerial++;
    widgets[serial] = widget;
    return serial;
}

void QvHostSurface::forgetWidget(QvWidget* widget) {
    widgets.erase(widget->getSerial());
    if (focused == widget) focused = nullptr;
    if (captured == widget) captured = nullptr;
    if (application == widget) application = nullptr;
}

bool QvHostSurface::knows(const QvWidget* widget, uint64_t serial) const {
    return widget && resolve(serial) == widget;
}

QvWidget* QvHostSurface::resolve(uint64_t serial) const {
    auto it = widgets.find(serial);
    return it == widgets.end() ? nullptr : it->second;
}
